// The persons' perception on a 200 x 200-cell level of walled rooms with 64 and
// 255 persons of two hostile tribes (sight 15, hearing 10, random cells and
// facings). The first case times every person's scan for one frame against a
// plain all-pairs loop of the truncated distances in the same run (goals: at
// most 1.5 times the loop at 64, half of it at 255) and reports the walk over
// the whole table as well. The second times one frame of every computer-
// controlled person's own update, senses and decisions with their path searches
// (goals: under 2 % of a 35 fps frame, 0.57 ms, at 64; under 10 %, 2.86 ms, at
// 255).
#include "BenchClock.h"
#include "FakeEngine.h"
#include "PersonFakes.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"
#include "tools/datatool/LocationWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
using benchclock::Clock;
using benchclock::Ms;

constexpr int32_t SUB_CELLS = 200;
// Rooms of 25 cells a side, each wall with a door gap of 4 cells.
constexpr int32_t ROOM = 25;
constexpr int32_t SIGHT = 15;
constexpr int32_t HEARING = 10;
constexpr double FRAME_MS = 1000.0 / 35.0;

struct SPerceptionBench
{
    explicit SPerceptionBench(int32_t count)
    {
        // Silent fighters: the bench times senses and decisions, not the sound words.
        for (int32_t& sound : resource.data.m_sounds)
            sound = -1;
        GetServerAPI(&fake.m_engine, &table);
        table.m_pfnInit();
        server = g_pGameServer;
        fake.m_files.Add("scripts\\tribes.scr", "Tribes: { hero bandits }\n[hero] { bandits \"EVIL\" }\n"
                                                "[bandits] { hero \"EVIL\" }\n");
        SSefFile sef;
        sef.pack = "field";
        for (const char* kind : {"multiplayer", "single"})
            fake.m_files.Add(std::string("levels\\") + kind + "\\field\\field.sef", BuildSef(sef));
        DrawRooms();
        server->ResetGame();
        server->EnterLevel("field", 0);
        std::mt19937 random(146);
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t id = server->Objects().AllocId();
            auto* person = new CPerson;
            person->m_state.m_id = id;
            person->m_pResource = &resource.data;
            person->m_controlMode = 2;
            person->BindResource(id, 2);
            for (int32_t attribute = ROLE_STRENGTH; attribute <= ROLE_LUCK; ++attribute)
                person->m_role.m_words[attribute] = 10 + i % 5;
            person->m_role.m_words[ROLE_SIGHT_RADIUS] = SIGHT;
            person->m_role.m_words[ROLE_HEARING_RADIUS] = HEARING;
            person->m_radiusSee = SIGHT;
            person->m_radiusHear = HEARING;
            person->m_tribe = i % 2;
            // The fights go on all run long.
            person->m_immortal = 1;
            int32_t x = 0, y = 0;
            do
            {
                x = 1 + static_cast<int32_t>(random() % (SUB_CELLS - 2));
                y = 1 + static_cast<int32_t>(random() % (SUB_CELLS - 2));
            } while (IsWall(x, y) || g_pPathFinder->GetCellOwner(x, y) != -1);
            person->SetCell(x, y, static_cast<int32_t>(random() % 8));
            server->Objects().Register(id, person);
            person->RestoreVitals();
            persons.push_back(person);
        }
        g_frameTime = 1000;
        server->SetPostLoad();
        server->Frame();
    }
    ~SPerceptionBench()
    {
        persons.clear();
        ShutdownServer(table);
    }
    static bool IsWall(int32_t x, int32_t y)
    {
        const bool column = x % ROOM == 0 && (y % ROOM < 10 || y % ROOM > 13);
        const bool row = y % ROOM == 0 && (x % ROOM < 10 || x % ROOM > 13);
        return column || row;
    }
    void DrawRooms()
    {
        fake.m_location.Resize(SUB_CELLS / 2, SUB_CELLS / 2);
        for (int32_t y = 0; y < SUB_CELLS; ++y)
            for (int32_t x = 0; x < SUB_CELLS; ++x)
                if (IsWall(x, y))
                    fake.m_location.SetCellFlags(x, y, CELL_BLOCKS_WALKING | CELL_BLOCKS_SIGHT);
    }

    CFakeEngine fake;
    SServerApi table{};
    CGameServer* server = nullptr;
    // The person tests' guard-like body: stands, walks, a run, blows, pain and death.
    persontest::SResource resource{"fighter"};
    std::vector<CPerson*> persons;
};

// The distances of every pair, truncated, against the sight: what a scan over
// all persons cannot do with less.
int64_t PlainDistances(const std::vector<SCellPoint>& cells, int32_t sight)
{
    int64_t within = 0;
    for (std::size_t i = 0; i < cells.size(); ++i)
        for (std::size_t j = 0; j < cells.size(); ++j)
        {
            if (i == j)
                continue;
            const int32_t dx = cells[i].x - cells[j].x;
            const int32_t dy = cells[i].y - cells[j].y;
            const int32_t distance =
                static_cast<int32_t>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
            within += distance <= sight ? 1 : 0;
        }
    return within;
}

void BM_PerceptionScan(benchmark::State& state)
{
    SPerceptionBench bench(static_cast<int32_t>(state.range(0)));
    std::vector<SCellPoint> cells;
    for (const CPerson* person : bench.persons)
        cells.push_back(SCellPoint{person->m_cellX, person->m_cellY});
    Clock::duration scans{}, plain{}, table{};
    int64_t listed = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (CPerson* person : bench.persons)
            bench.server->ScanForEnemies(person);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(PlainDistances(cells, SIGHT));
        const auto t2 = Clock::now();
        for (CPerson* person : bench.persons)
            bench.server->ScanForEnemiesAllPairs(person);
        const auto t3 = Clock::now();
        scans += t1 - t0;
        plain += t2 - t1;
        table += t3 - t2;
        for (const CPerson* person : bench.persons)
            listed += person->m_seenCount;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["scan_ms"] = Ms(scans) / n;
    state.counters["plain_ms"] = Ms(plain) / n;
    state.counters["ratio"] = Ms(scans) / Ms(plain);
    state.counters["ratio_goal"] = state.range(0) <= 64 ? 1.5 : 0.5;
    state.counters["table_walk_ms"] = Ms(table) / n;
    state.counters["listed_per_person"] =
        static_cast<double>(listed) / (n * static_cast<double>(bench.persons.size()));
}
BENCHMARK(BM_PerceptionScan)->Arg(64)->Arg(255)->Unit(benchmark::kMicrosecond);

void BM_ComputerPersonsFrame(benchmark::State& state)
{
    SPerceptionBench bench(static_cast<int32_t>(state.range(0)));
    Clock::duration updates{};
    for (auto _ : state)
    {
        g_frameTime += static_cast<uint32_t>(FRAME_MS);
        g_pPathFinder->BeginFrame();
        const auto t0 = Clock::now();
        for (CPerson* person : bench.persons)
            if (person->m_controlMode == 2)
                person->Update();
        updates += Clock::now() - t0;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = Ms(updates) / n;
    state.counters["share_of_frame"] = Ms(updates) / n / FRAME_MS;
    state.counters["share_goal"] = state.range(0) <= 64 ? 0.02 : 0.10;
}
BENCHMARK(BM_ComputerPersonsFrame)->Arg(64)->Arg(255)->Unit(benchmark::kMicrosecond);
} // namespace
