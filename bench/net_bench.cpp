// Delta coding of one server frame for eight clients: 256 object states and 1000
// item states, each client's written against the frame it acknowledged last (eight
// different ones) and read back as a client would. The fair peer does the same work
// without a wire format: a field-by-field compare of each record with the client's
// frame and a copy of what changed; a memcpy of the frame per client is the limit.
// Also the network server's frame for eight spawned clients (collect, status,
// frame) against a fake server object holding the same states.
#include "NullGameServer.h"
#include "host/DefaultAllocator.h"
#include "net/MsgBuffer.h"
#include "net/NetServer.h"
#include "net/NetSockets.h"
#include "runtime/CVarList.h"
#include "runtime/HostLink.h"
#include "runtime/ObjectArray.h"
#include "runtime/Random.h"
#include "runtime/api/IGameServer.h"
#include "runtime/api/Records.h"
#include "runtime/api/ServerApi.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int CLIENTS = 8;
constexpr int OBJECTS = 256;
constexpr int ITEMS = 1000;

struct SFrame
{
    SObjectState objects[OBJECTS];
    SItemInfo items[ITEMS];
};

constexpr int HISTORY = CLIENTS + 1;

// A frame of a busy level.
void MakeFirstFrame(SFrame* frame)
{
    SeedRandom(7);
    for (int i = 0; i < OBJECTS; ++i)
    {
        SObjectState& o = frame->objects[i];
        o = SObjectState{};
        o.m_id = i;
        o.m_hSprite = 1000 + i;
        o.m_type = 2;
        o.m_x = Random() % 2000;
        o.m_y = Random() % 2000;
        o.m_values[0] = 100;
    }
    for (int i = 0; i < ITEMS; ++i)
    {
        SItemInfo& it = frame->items[i];
        it = SItemInfo{};
        it.m_number = i;
        it.m_techIndex = Random() % 500;
        it.m_inventoryId = i / 20;
        it.m_quantity = 1 + Random() % 10;
    }
}

// The next frame: a third of the objects walk and animate, one item in forty
// changes its quantity, half of those their place too; another share each step.
void MakeNextFrame(const SFrame& previous, SFrame* next, int step)
{
    *next = previous;
    for (int i = 0; i < OBJECTS; ++i)
    {
        if (i % 3 != step % 3)
            continue;
        next->objects[i].m_x += 3;
        next->objects[i].m_frame = (previous.objects[i].m_frame + 1) & 15;
        next->objects[i].m_animation = 4;
    }
    for (int i = 0; i < ITEMS; ++i)
    {
        if (i % 40 != step % 40)
            continue;
        next->items[i].m_quantity += 1;
        if (i % 80 < 40)
            next->items[i].m_inventoryId += 1;
    }
}

// One delta list read back the way the client's frame parser does it: the base
// list is walked in step, states without a delta are kept as they were, and the
// number from the header replaces the state's own.
template <typename State, typename Result>
void ReadDeltaList(CMsgBuffer* msg, const State* base, State* decoded, int count, int32_t State::*number,
                   Result (CMsgBuffer::*readDelta)(State*, const State*, const int*))
{
    int bits = 0;
    int at = 0;
    for (int n; (n = msg->ReadDeltaHeader(&bits)) != -1;)
    {
        while (at < count && base[at].*number < n)
        {
            decoded[at] = base[at];
            ++at;
        }
        (msg->*readDelta)(&decoded[at], &base[at], &bits);
        decoded[at].*number = n;
        ++at;
    }
}

// One client's part of a frame: both delta lists written, then decoded.
void CodeForClient(const SFrame& base, const SFrame& next, SFrame* decoded, CMsgBuffer* msg)
{
    msg->Clear();
    msg->m_readCount = 0;
    for (int i = 0; i < OBJECTS; ++i)
        msg->WriteObjectDelta(&base.objects[i], &next.objects[i], 0, nullptr);
    msg->WriteDeltaListEnd();
    for (int i = 0; i < ITEMS; ++i)
        msg->WriteItemDelta(&base.items[i], &next.items[i], 0, nullptr);
    msg->WriteDeltaListEnd();

    ReadDeltaList(msg, base.objects, decoded->objects, OBJECTS, &SObjectState::m_id,
                  &CMsgBuffer::ReadObjectDelta);
    ReadDeltaList(msg, base.items, decoded->items, ITEMS, &SItemInfo::m_number, &CMsgBuffer::ReadItemDelta);
}

// The fair peer for one record: the client's state, then each field that changed.
int CompareAndCopy(const SObjectState& from, const SObjectState& to, SObjectState* out)
{
    *out = from;
    int changed = 0;
    auto field = [&](int32_t SObjectState::*member)
    {
        if (from.*member != to.*member)
        {
            out->*member = to.*member;
            ++changed;
        }
    };
    field(&SObjectState::m_id);
    field(&SObjectState::m_hSprite);
    field(&SObjectState::m_extraInventoryId);
    field(&SObjectState::m_inventoryId);
    field(&SObjectState::m_type);
    field(&SObjectState::m_x);
    field(&SObjectState::m_y);
    field(&SObjectState::m_frame);
    field(&SObjectState::m_animation);
    field(&SObjectState::m_direction);
    for (int v = 0; v < 5; ++v)
    {
        if (from.m_values[v] != to.m_values[v])
        {
            out->m_values[v] = to.m_values[v];
            ++changed;
        }
    }
    return changed;
}

int CompareAndCopy(const SItemInfo& from, const SItemInfo& to, SItemInfo* out)
{
    *out = from;
    int changed = 0;
    auto field = [&](auto SItemInfo::*member)
    {
        if (from.*member != to.*member)
        {
            out->*member = to.*member;
            ++changed;
        }
    };
    field(&SItemInfo::m_number);
    field(&SItemInfo::m_techIndex);
    field(&SItemInfo::m_inventoryId);
    field(&SItemInfo::m_flags);
    field(&SItemInfo::m_quantity);
    field(&SItemInfo::m_specialCount);
    for (int v = 0; v < 3; ++v)
    {
        if (from.m_values[v] != to.m_values[v])
        {
            out->m_values[v] = to.m_values[v];
            ++changed;
        }
    }
    return changed;
}

int CompareAndCopyForClient(const SFrame& base, const SFrame& next, SFrame* decoded)
{
    int changed = 0;
    for (int i = 0; i < OBJECTS; ++i)
        changed += CompareAndCopy(base.objects[i], next.objects[i], &decoded->objects[i]);
    for (int i = 0; i < ITEMS; ++i)
        changed += CompareAndCopy(base.items[i], next.items[i], &decoded->items[i]);
    return changed;
}

struct SBenchData
{
    SBenchData()
    {
        CreateDefaultAllocator();
        for (auto& frame : history)
            frame = std::make_unique<SFrame>();
        MakeFirstFrame(history[0].get());
        for (int k = 1; k < HISTORY; ++k)
            MakeNextFrame(*history[k - 1], history[k].get(), k);
        decoded = std::make_unique<SFrame>();
        msg = std::make_unique<CMsgBuffer>();
        msg->Init(CMsgBuffer::MAX_SIZE);
    }
    // Client c acknowledged the frame c + 1 frames before the newest.
    const SFrame& BaseOf(int client) const { return *history[HISTORY - 2 - client]; }
    const SFrame& Newest() const { return *history[HISTORY - 1]; }

    std::unique_ptr<SFrame> history[HISTORY];
    std::unique_ptr<SFrame> decoded;
    std::unique_ptr<CMsgBuffer> msg;
};

SBenchData& Data()
{
    static SBenchData s_data;
    return s_data;
}

// Each iteration codes the frame for all clients each way in turn, so that the
// ratios come from the same run.
void BM_DeltaFrame(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    SBenchData& d = Data();
    Clock::duration delta{}, compare{}, copy{};
    int64_t bytes = 0;
    int changed = 0;
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        for (int c = 0; c < CLIENTS; ++c)
        {
            CodeForClient(d.BaseOf(c), d.Newest(), d.decoded.get(), d.msg.get());
            bytes += d.msg->m_curSize;
            if (d.msg->m_overflowed)
                state.SkipWithError("a client's frame does not fit a message");
        }
        benchmark::DoNotOptimize(d.decoded->objects[0].m_x);
        auto t1 = Clock::now();
        for (int c = 0; c < CLIENTS; ++c)
            changed += CompareAndCopyForClient(d.BaseOf(c), d.Newest(), d.decoded.get());
        benchmark::DoNotOptimize(d.decoded->objects[0].m_x);
        auto t2 = Clock::now();
        for (int c = 0; c < CLIENTS; ++c)
        {
            std::memcpy(d.decoded.get(), &d.Newest(), sizeof(SFrame));
            benchmark::ClobberMemory();
        }
        auto t3 = Clock::now();
        delta += t1 - t0;
        compare += t2 - t1;
        copy += t3 - t2;
    }
    benchmark::DoNotOptimize(changed);
    double n = static_cast<double>(state.iterations());
    auto us = [&](Clock::duration t) { return std::chrono::duration<double, std::micro>(t).count() / n; };
    state.counters["bytes_per_client"] = static_cast<double>(bytes) / n / CLIENTS;
    state.counters["delta_us"] = us(delta);
    state.counters["compare_copy_us"] = us(compare);
    state.counters["memcpy_us"] = us(copy);
    // The goals: within 2x of the compare-and-copy and within 5x of the memcpy.
    state.counters["x_compare_copy"] = us(delta) / us(compare);
    state.counters["x_memcpy"] = us(delta) / us(copy);
}
BENCHMARK(BM_DeltaFrame)->Unit(benchmark::kMicrosecond);

// A plain copy of the newest frame for every client, the figure the network
// server's frame is set against.
double CopyNanosecondsPerFrame()
{
    SBenchData& d = Data();
    constexpr int ROUNDS = 2000;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < ROUNDS; ++r)
        for (int c = 0; c < CLIENTS; ++c)
        {
            std::memcpy(d.decoded.get(), &d.Newest(), sizeof(SFrame));
            benchmark::ClobberMemory();
        }
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return ns / ROUNDS;
}

// The server object of a busy level: the states of this file's two frames in
// turn, nothing else to tell.
class CBenchGameServer final : public CNullGameServer
{
  public:
    const SFrame* m_frame = nullptr;

    int32_t GetObjectStates(int32_t, SObjectState* out) override
    {
        std::memcpy(out, m_frame->objects, sizeof(m_frame->objects));
        return OBJECTS;
    }
    int32_t BuildItemList(int32_t, CObjectArray<SItemInfo>* list) override
    {
        list->Resize(ITEMS);
        for (int i = 0; i < ITEMS; ++i)
            list->SetObject(static_cast<uint32_t>(i), m_frame->items[i]);
        return ITEMS;
    }
};

// Eight spawned clients that acknowledge every frame; each frame goes out as
// the clients' datagrams would be composed, without the channel's sending.
struct SServerBench
{
    SServerBench()
    {
        SBenchData& d = Data();
        m_api.m_pGameServer = &m_game;
        SetHostLink(SHostLink{nullptr, nullptr, nullptr, &m_api, nullptr});
        m_server = std::make_unique<CNetServer>();
        // Eight slots; the network counts as configured, so no socket is opened.
        gv_tcpip_ok = new CCVar("gv_tcpip_ok", 1, 0u);
        gv_is_multiplayer = new CCVar("gv_is_multiplayer", 1, 0u);
        g_nNetMode = 8;
        m_server->SpawnServer(0);
        for (int i = 0; i < CLIENTS; ++i)
        {
            SClientConnection& c = m_server->m_pConnections[i];
            c.m_connState = CONN_SPAWNED;
            c.m_lastAckFrame = -1;
            c.m_channel.Setup(NETSOCK_SERVER, SNetAddress{}, 0);
        }
        for (const SObjectState& state : d.history[0]->objects)
            m_server->m_objectBaselines.Store(state);
        m_datagram = std::make_unique<CMsgBuffer>();
        m_datagram->Init(CMsgBuffer::MAX_SIZE);
        m_datagram->m_allowOverflow = 1;
    }
    // One server frame: every client's frame collected and written with its status.
    int Frame()
    {
        SBenchData& d = Data();
        CNetServer& s = *m_server;
        ++s.m_frameNum;
        m_game.m_frame = (s.m_frameNum & 1) ? d.history[1].get() : d.history[0].get();
        int bytes = 0;
        for (int i = 0; i < CLIENTS; ++i)
        {
            SClientConnection& c = s.m_pConnections[i];
            m_datagram->Clear();
            s.CollectClientFrame(&c);
            s.WriteClientStatus(&c, m_datagram.get());
            s.WriteClientFrame(&c, m_datagram.get());
            c.m_lastAckFrame = s.m_frameNum;
            c.m_channel.m_message.Clear();
            bytes += m_datagram->m_curSize;
        }
        return bytes;
    }
    CBenchGameServer m_game;
    SServerApi m_api{};
    std::unique_ptr<CNetServer> m_server;
    std::unique_ptr<CMsgBuffer> m_datagram;
};

void BM_ServerFrame(benchmark::State& state)
{
    SBenchData& d = Data();
    static SServerBench s_bench;
    double copyNs = CopyNanosecondsPerFrame();
    int bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        bytes = s_bench.Frame();
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const double perFrame = ns / static_cast<double>(state.iterations());
    state.counters["bytes_per_frame"] = bytes;
    state.counters["x_plain_copy"] = perFrame / copyNs;
    // A 35 fps frame lasts 28.57 ms; the goal is under 5% of it.
    state.counters["pct_of_frame"] = perFrame / 285714.0;
    benchmark::DoNotOptimize(d.decoded->objects[0].m_x);
}
BENCHMARK(BM_ServerFrame)->Unit(benchmark::kMicrosecond);
} // namespace
