// One server frame of 64 persons of a guard-like resource, each walking a long way
// of its own lane to and fro on a 128 x 128 sub-cell level (the orders back are
// given between the timed frames), against a plain loop over 64 records doing the
// same state work: the float step, the cell and the occupancy when the cell
// changes, the frame wrap and the 15 state words with the same rules calls, and
// the regeneration's: life and energy held to their maxima, the two skills asked
// and the spans since the person's stamps.
// Goals: the frame under 1 % of a 35 fps frame (0.286 ms), at most twice the loop.
#include "BenchClock.h"
#include "ClientStandIns.h"
#include "runtime/Services.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/LocationMap.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
using benchclock::Clock;
using benchclock::Ms;

constexpr int32_t PERSONS = 64;
constexpr int32_t SUB_CELLS = 128;
constexpr int32_t LEFT_END = 1;
constexpr int32_t RIGHT_END = SUB_CELLS - 2;
// A 35 fps server frame.
constexpr uint32_t FRAME_MS = 28;

// Stands and walks of 8 frames at 4 pixels a frame sideways and 3 up or down, a
// frame each 45 ms (28 ms at the default animation speed), one body cell.
struct SGuardResource
{
    SPersonData data{};
    SPersonAnim anims[PERSON_ANIMATION_COUNT]{};
    SCellPoint footprint[1] = {{0, 0}};

    SGuardResource()
    {
        auto set = [&](int n, uint16_t count, float sx, float sy)
        {
            anims[n].m_frameTime = 45;
            anims[n].m_frameCount = count;
            anims[n].m_speedX = sx;
            anims[n].m_speedY = sy;
            data.m_anims[n] = &anims[n];
            data.m_animMask |= 1u << n;
        };
        set(PERSON_ANIMATION_RT_STAY, 4, 0, 0);
        set(PERSON_ANIMATION_TB_STAY, 4, 0, 0);
        set(PERSON_ANIMATION_RT_GO, 8, 4.0f, 3.0f);
        set(PERSON_ANIMATION_TB_GO, 8, 4.0f, 3.0f);
        data.m_footprintCount = 1;
        data.m_pFootprint = footprint;
        for (int32_t& sound : data.m_sounds)
            sound = -1;
        data.m_name.Assign("guard");
    }
};

struct SPersonsBench
{
    SPersonsBench() : cells(static_cast<std::size_t>(SUB_CELLS / 2) * (SUB_CELLS / 2)), columns(SUB_CELLS / 2)
    {
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &memory;
        GetServerAPI(&engine, &table);
        server = g_pGameServer;
        server->Init();
        for (int32_t c = 0; c < SUB_CELLS / 2; ++c)
            columns[static_cast<std::size_t>(c)] = &cells[static_cast<std::size_t>(c) * (SUB_CELLS / 2)];
        g_pPathFinder->Init(columns.data(), SUB_CELLS, SUB_CELLS);
        g_frameTime = 1000;
        for (int32_t i = 0; i < PERSONS; ++i)
        {
            const int32_t id = server->Objects().AllocId();
            auto* person = new CPerson;
            person->m_state.m_id = id;
            person->m_pResource = &resource.data;
            person->m_controlMode = 2;
            person->BindResource(id, 2);
            for (int32_t attribute = ROLE_STRENGTH; attribute <= ROLE_LUCK; ++attribute)
                person->m_role.m_words[attribute] = 10 + i % 5;
            person->SetCell(LEFT_END, 2 * i, 6);
            server->Objects().Register(id, person);
            person->RestoreVitals();
            persons.push_back(person);
        }
        server->SetPostLoad();
        server->Frame();
        for (CPerson* person : persons)
            person->QueueGoTo(RIGHT_END, person->m_cellY, false);
    }
    ~SPersonsBench()
    {
        persons.clear();
        table.m_pfnShutdown();
        g_pMemoryManager = nullptr;
    }
    // An arrived person walks back to the other end of its lane.
    void OrderArrivals()
    {
        for (CPerson* person : persons)
        {
            if (!person->m_actions.IsEmpty() || person->m_personState != PERSON_STATE_RT_STAY)
                continue;
            if (person->m_cellX == RIGHT_END)
                person->QueueGoTo(LEFT_END, person->m_cellY, false);
            else if (person->m_cellX == LEFT_END)
                person->QueueGoTo(RIGHT_END, person->m_cellY, false);
        }
    }

    CHeapManager memory;
    SEngineApi engine;
    SServerApi table{};
    CGameServer* server = nullptr;
    std::vector<SMapCell> cells;
    std::vector<SMapCell*> columns;
    SGuardResource resource;
    std::vector<CPerson*> persons;
};

// The plain loop's record of one walker.
struct SWalker
{
    float x, y, vx;
    int32_t cellX, cellY;
    int32_t frame;
    SObjectState state;
    int32_t life = 100, energy = 50, skills = 0;
    int64_t days = 0;
    SGameTime now{1000, 1, 10, 0, 12, 0, 0, 0};
    SGameTime stamp{1000, 1, 9, 0, 12, 0, 0, 0};
};

void PlainStep(std::vector<SWalker>& walkers, std::vector<int32_t>& occupancy,
               const std::vector<CPerson*>& ids)
{
    for (std::size_t i = 0; i < walkers.size(); ++i)
    {
        SWalker& w = walkers[i];
        w.x += w.vx;
        if (w.x > 12.0f * RIGHT_END + 6 || w.x < 12.0f * LEFT_END + 6)
            w.vx = -w.vx;
        const int32_t cellX = static_cast<int32_t>(w.x * (1.0f / 12.0f));
        const int32_t cellY = static_cast<int32_t>(w.y * (1.0f / 9.0f));
        if (cellX != w.cellX || cellY != w.cellY)
        {
            occupancy[static_cast<std::size_t>(w.cellY * SUB_CELLS + w.cellX)] = -1;
            w.cellX = cellX;
            w.cellY = cellY;
            occupancy[static_cast<std::size_t>(cellY * SUB_CELLS + cellX)] = static_cast<int32_t>(i);
        }
        w.frame = w.frame + 1 >= 8 ? 0 : w.frame + 1;
        const int32_t id = ids[i]->m_state.m_id;
        w.state.m_id = id;
        w.state.m_x = static_cast<int32_t>(w.x);
        w.state.m_y = static_cast<int32_t>(w.y);
        w.state.m_frame = w.frame;
        w.state.m_animation = PERSON_ANIMATION_RT_GO;
        w.state.m_direction = w.vx > 0 ? 22 : 14;
        w.state.m_values[0] = 100;
        w.state.m_values[1] = 50;
        w.state.m_values[2] = 10;
        w.state.m_values[3] = g_pRoleSystem->GetMaxLife(id);
        w.state.m_values[4] = g_pRoleSystem->GetMaxEnergy(id);
        // The regeneration after the update: the maxima asked again, the two
        // skills, and the days since the stamps.
        w.life = std::clamp(w.life, 0, g_pRoleSystem->GetMaxLife(id));
        w.energy = std::clamp(w.energy, 0, g_pRoleSystem->GetMaxEnergy(id));
        w.skills = g_pRoleSystem->GetSkill(id, SKILL_HEALING) + g_pRoleSystem->GetSkill(id, SKILL_MAGICUSE);
        w.days = CGameClock::DayNumber(&w.now) - CGameClock::DayNumber(&w.stamp);
    }
}

void BM_PersonsFrame(benchmark::State& state)
{
    SPersonsBench bench;
    std::vector<SWalker> walkers(PERSONS);
    std::vector<int32_t> occupancy(static_cast<std::size_t>(SUB_CELLS) * SUB_CELLS, -1);
    for (int32_t i = 0; i < PERSONS; ++i)
    {
        SWalker& w = walkers[static_cast<std::size_t>(i)];
        w.x = 18.0f;
        w.y = 9.0f * 2 * i + 4;
        w.vx = 4.0f;
        w.cellX = 1;
        w.cellY = 2 * i;
        w.frame = 0;
        w.state = {};
    }
    Clock::duration frames{}, plain{};
    int64_t walking = 0;
    for (auto _ : state)
    {
        g_frameTime += FRAME_MS;
        const auto t0 = Clock::now();
        bench.server->Frame();
        const auto t1 = Clock::now();
        PlainStep(walkers, occupancy, bench.persons);
        benchmark::DoNotOptimize(walkers.data());
        const auto t2 = Clock::now();
        frames += t1 - t0;
        plain += t2 - t1;
        for (CPerson* person : bench.persons)
            walking += person->m_currentAnimation == PERSON_ANIMATION_RT_GO ? 1 : 0;
        bench.OrderArrivals();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = Ms(frames) / n;
    state.counters["plain_ms"] = Ms(plain) / n;
    state.counters["ratio"] = Ms(frames) / Ms(plain);
    state.counters["frame_goal_ms"] = 1000.0 / 35.0 * 0.01;
    // The share of persons walking in a frame: the rest turn or stand at an end.
    state.counters["walking"] = static_cast<double>(walking) / (n * PERSONS);
}
BENCHMARK(BM_PersonsFrame)->Unit(benchmark::kMicrosecond);
} // namespace
