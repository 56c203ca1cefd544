// The trigger zones' share of one server frame: 16 active zones, each testing the
// 208 objects of the level (8 players' persons, 100 persons of the computer and 100
// item piles) against its run-length coded mask, one player standing in each of
// the first 8 zones. Baseline, in the same run: a plain loop of the same tests (the
// kind, the controller, the strict box and the pixel) over plain records and masks
// decoded to bits. Goals: under 0.5 % of a 35 fps frame (0.14 ms), at most 4 times
// the baseline.
#include "ClientStandIns.h"
#include "runtime/Services.h"
#include "runtime/Sprite.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/LocationMap.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/world/Person.h"
#include "server/world/Trigger.h"
#include "server/world/WorldItem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int32_t TRIGGERS = 16;
constexpr int32_t PLAYERS = 8;
constexpr int32_t COMPUTER_PERSONS = 100;
constexpr int32_t PILES = 100;
constexpr int32_t MASK_WIDTH = 48;
constexpr int32_t MASK_HEIGHT = 27;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// An opaque oval on a transparent ground, as the demo's zone has.
bool OvalAt(int32_t x, int32_t y)
{
    const int32_t dx = 2 * x + 1 - MASK_WIDTH;
    const int32_t dy = 2 * y + 1 - MASK_HEIGHT;
    return dx * dx * MASK_HEIGHT * MASK_HEIGHT + dy * dy * MASK_WIDTH * MASK_WIDTH <=
           MASK_WIDTH * MASK_WIDTH * MASK_HEIGHT * MASK_HEIGHT;
}

// The zone's corner on the level, in pixels: a row of 16 zones.
STriggerDesc ZoneAt(int32_t i)
{
    STriggerDesc desc;
    desc.m_x = 60 * i;
    desc.m_y = 100;
    desc.m_bitmap = i;
    return desc;
}

struct STriggerBench
{
    STriggerBench()
    {
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &memory;
        GetServerAPI(&engine, &table);
        server = g_pGameServer;
        server->Init();
        g_frameTime = 1000;
        const uint32_t palette[2] = {0xFF00FF, 0x40C040};
        for (int32_t i = 0; i < TRIGGERS; ++i)
        {
            CSprite& mask = masks[i];
            mask.Create(MASK_WIDTH, MASK_HEIGHT, 2, palette, 2, 0xFF00FF);
            for (int32_t y = 0; y < MASK_HEIGHT; ++y)
                for (int32_t x = 0; x < MASK_WIDTH; ++x)
                    mask.m_pPixels[y * MASK_WIDTH + x] = OvalAt(x, y) ? 1 : 0;
            mask.Compress();
            descs[i] = ZoneAt(i);
        }
        // The zones first, then the objects they test.
        for (int32_t i = 0; i < TRIGGERS; ++i)
        {
            auto* trigger = new CTrigger;
            trigger->m_state.m_type = OBJECT_TRIGGER | TRIGGER_ACTIVE;
            trigger->m_pDesc = &descs[i];
            trigger->m_pMask = &masks[i];
            Add(trigger);
            triggers.push_back(trigger);
        }
        for (int32_t i = 0; i < PLAYERS + COMPUTER_PERSONS; ++i)
        {
            auto* person = new CPerson;
            person->m_state.m_type = OBJECT_PERSON;
            person->m_controlMode = i < PLAYERS ? 0 : 2;
            // Each player in the middle of its zone, the others between the zones.
            person->m_state.m_x = i < PLAYERS ? 60 * i + MASK_WIDTH / 2 : 60 * (i % TRIGGERS) + 52;
            person->m_state.m_y = 100 + MASK_HEIGHT / 2;
            Add(person);
        }
        for (int32_t i = 0; i < PILES; ++i)
        {
            auto* pile = new CWorldItem;
            pile->m_state.m_type = OBJECT_ITEM;
            pile->m_state.m_x = 60 * (i % TRIGGERS) + 10;
            pile->m_state.m_y = 100 + 10;
            Add(pile);
        }
    }
    ~STriggerBench()
    {
        triggers.clear();
        table.m_pfnShutdown();
        g_pMemoryManager = nullptr;
    }
    void Add(CServerObject* object)
    {
        const int32_t id = server->Objects().AllocId();
        object->m_state.m_id = id;
        server->Objects().Register(id, object);
    }

    CHeapManager memory;
    SEngineApi engine;
    SServerApi table{};
    CGameServer* server = nullptr;
    CSprite masks[TRIGGERS];
    STriggerDesc descs[TRIGGERS];
    std::vector<CTrigger*> triggers;
};

// The plain loop's records: what a zone reads of an object, and a zone with its
// mask decoded to one bit a pixel.
struct SPlainObject
{
    int32_t type, controlMode, x, y;
};

struct SPlainZone
{
    int32_t left, top, width, height;
    std::vector<uint64_t> bits;
    int32_t inside = 0;

    bool Opaque(int32_t x, int32_t y) const
    {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x;
        return ((bits[at >> 6] >> (at & 63)) & 1) != 0;
    }
};

int32_t PlainFrame(std::vector<SPlainZone>& zones, const std::vector<SPlainObject>& objects)
{
    int32_t total = 0;
    for (SPlainZone& zone : zones)
    {
        int32_t inside = 0;
        for (const SPlainObject& o : objects)
        {
            if ((o.type & 0x3e) != OBJECT_PERSON || o.controlMode != 0)
                continue;
            if (!(zone.left < o.x && o.x < zone.left + zone.width && zone.top < o.y &&
                  o.y < zone.top + zone.height))
                continue;
            // The same pixel the zone reads: one column to the left of the point.
            if (zone.Opaque(o.x - zone.left - 1, o.y - zone.top))
                ++inside;
        }
        zone.inside = inside > 0 ? 1 : zone.inside;
        total += inside;
    }
    return total;
}

void BM_TriggerFrame(benchmark::State& state)
{
    STriggerBench bench;
    std::vector<SPlainZone> zones;
    for (int32_t i = 0; i < TRIGGERS; ++i)
    {
        SPlainZone zone{bench.descs[i].m_x, bench.descs[i].m_y, MASK_WIDTH, MASK_HEIGHT, {}};
        zone.bits.assign((MASK_WIDTH * MASK_HEIGHT + 63) / 64, 0);
        for (int32_t y = 0; y < MASK_HEIGHT; ++y)
            for (int32_t x = 0; x < MASK_WIDTH; ++x)
                if (OvalAt(x, y))
                {
                    const std::size_t at = static_cast<std::size_t>(y * MASK_WIDTH + x);
                    zone.bits[at >> 6] |= uint64_t(1) << (at & 63);
                }
        zones.push_back(std::move(zone));
    }
    std::vector<SPlainObject> objects;
    CObjectTable& table = bench.server->Objects();
    for (int32_t id = table.First(); id >= 0; id = table.Next(id))
    {
        const CServerObject* object = table.Get(id);
        const CPerson* person = CPerson::FromObject(const_cast<CServerObject*>(object));
        objects.push_back({object->m_state.m_type, person != nullptr ? person->m_controlMode : 2,
                           object->m_state.m_x, object->m_state.m_y});
    }
    Clock::duration frames{}, plain{};
    int64_t found = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (CTrigger* trigger : bench.triggers)
            trigger->Update();
        const auto t1 = Clock::now();
        found += PlainFrame(zones, objects);
        benchmark::DoNotOptimize(zones.data());
        const auto t2 = Clock::now();
        frames += t1 - t0;
        plain += t2 - t1;
    }
    int32_t zonesHolding = 0;
    for (CTrigger* trigger : bench.triggers)
        zonesHolding += trigger->m_inside;
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = Ms(frames) / n;
    state.counters["plain_ms"] = Ms(plain) / n;
    state.counters["ratio"] = Ms(frames) / Ms(plain);
    state.counters["frame_goal_ms"] = 1000.0 / 35.0 * 0.005;
    // Both sides must see the same players: 8 zones hold one each.
    state.counters["zones_holding"] = zonesHolding;
    state.counters["plain_found"] = static_cast<double>(found) / n;
}
BENCHMARK(BM_TriggerFrame)->Unit(benchmark::kMicrosecond);
} // namespace
