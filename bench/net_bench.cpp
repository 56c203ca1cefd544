// Delta coding of one server frame for eight clients: 256 object states and 1000
// item states each, written against the previous frame and read back as a client
// would, compared with a plain copy of the same states.
#include "host/DefaultAllocator.h"
#include "net/MsgBuffer.h"
#include "runtime/Random.h"
#include "runtime/api/Records.h"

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

// A frame of a busy level and the next one: a third of the objects walk and
// animate, one item in ten changes its quantity or place.
void MakeFrames(SFrame* base, SFrame* next)
{
    SeedRandom(7);
    for (int i = 0; i < OBJECTS; ++i)
    {
        SObjectState& o = base->objects[i];
        o = SObjectState{};
        o.m_id = i;
        o.m_hSprite = 1000 + i;
        o.m_type = 2;
        o.m_x = Random() % 2000;
        o.m_y = Random() % 2000;
        o.m_values[0] = 100;
        next->objects[i] = o;
        if (i % 3 == 0)
        {
            next->objects[i].m_x += 3;
            next->objects[i].m_frame = (o.m_frame + 1) & 15;
            next->objects[i].m_animation = 4;
        }
    }
    for (int i = 0; i < ITEMS; ++i)
    {
        SItemInfo& it = base->items[i];
        it = SItemInfo{};
        it.m_number = i;
        it.m_techIndex = Random() % 500;
        it.m_inventoryId = i / 20;
        it.m_quantity = 1 + Random() % 10;
        next->items[i] = it;
        if (i % 10 == 0)
        {
            next->items[i].m_quantity += 1;
            if (i % 20 == 0)
                next->items[i].m_inventoryId += 1;
        }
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

struct SBenchData
{
    SBenchData()
    {
        CreateDefaultAllocator();
        base = std::make_unique<SFrame>();
        next = std::make_unique<SFrame>();
        decoded = std::make_unique<SFrame>();
        MakeFrames(base.get(), next.get());
        msg = std::make_unique<CMsgBuffer>();
        msg->Init(CMsgBuffer::MAX_SIZE);
    }
    std::unique_ptr<SFrame> base, next, decoded;
    std::unique_ptr<CMsgBuffer> msg;
};

SBenchData& Data()
{
    static SBenchData s_data;
    return s_data;
}

void CopyForClient(const SFrame& next, SFrame* copy)
{
    std::memcpy(copy, &next, sizeof(SFrame));
    benchmark::ClobberMemory();
}

double CopyNanosecondsPerFrame()
{
    SBenchData& d = Data();
    constexpr int ROUNDS = 2000;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < ROUNDS; ++r)
        for (int c = 0; c < CLIENTS; ++c)
            CopyForClient(*d.next, d.decoded.get());
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return ns / ROUNDS;
}

void BM_DeltaFrame(benchmark::State& state)
{
    SBenchData& d = Data();
    double copyNs = CopyNanosecondsPerFrame();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int c = 0; c < CLIENTS; ++c)
            CodeForClient(*d.base, *d.next, d.decoded.get(), d.msg.get());
        benchmark::DoNotOptimize(d.decoded->objects[0].m_x);
    }
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_per_client"] = d.msg->m_curSize;
    state.counters["x_plain_copy"] = ns / static_cast<double>(state.iterations()) / copyNs;
}
BENCHMARK(BM_DeltaFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainCopyFrame(benchmark::State& state)
{
    SBenchData& d = Data();
    for (auto _ : state)
    {
        for (int c = 0; c < CLIENTS; ++c)
            CopyForClient(*d.next, d.decoded.get());
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainCopyFrame)->Unit(benchmark::kMicrosecond);
} // namespace
