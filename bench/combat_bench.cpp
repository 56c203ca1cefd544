// Combat on Server's own code. The turn manager's frames over 64 persons of the
// computer in turn-based rounds, every turn ended at once so that a round ends
// every 64 frames: the frame that ends a round rebuilds the order (64 initiatives
// from the rules object and their sort), against a plain sort of the same 64
// initiatives. Goal: the rebuild frame under 1 % of a 35 fps frame (0.286 ms).
#include "ClientStandIns.h"
#include "runtime/Services.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/TurnManager.h"
#include "server/world/Person.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int32_t PERSONS = 64;
// Frames that far apart give the next turn in each frame: the pause between turns
// (200 ms without a console) has passed.
constexpr uint32_t FRAME_MS = 201;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct STurnsBench
{
    STurnsBench()
    {
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &memory;
        GetServerAPI(&engine, &table);
        server = g_pGameServer;
        server->Init();
        g_frameTime = 1000;
        for (int32_t i = 0; i < PERSONS; ++i)
        {
            const int32_t id = server->Objects().AllocId();
            auto* person = new CPerson;
            person->m_state.m_id = id;
            person->m_controlMode = 2;
            // Attributes of 10 to 17: initiatives from 19 to 32, with ties.
            for (int32_t attribute = ROLE_STRENGTH; attribute <= ROLE_LUCK; ++attribute)
                person->m_role.m_words[attribute] = 10 + (i * 5 + attribute) % 8;
            server->Objects().Register(id, person);
            ids.push_back(id);
        }
        server->SetTurnBased(1);
    }
    ~STurnsBench()
    {
        table.m_pfnShutdown();
        g_pMemoryManager = nullptr;
    }

    CHeapManager memory;
    SEngineApi engine;
    SServerApi table{};
    CGameServer* server = nullptr;
    std::vector<int32_t> ids;
};

void BM_TurnManagerRounds(benchmark::State& state)
{
    STurnsBench bench;
    std::vector<STurnOrderEntry> entries;
    for (const int32_t id : bench.ids)
        entries.push_back(STurnOrderEntry{id, g_pRoleSystem->GetInitiativeOf(id), 0});
    std::vector<STurnOrderEntry> sorted(entries.size());
    Clock::duration rebuild{}, turns{}, plain{};
    int64_t rounds = 0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        g_frameTime += FRAME_MS;
        if (g_pTurnManager->m_currentActor != -1)
            g_pTurnManager->EndTurn(1);
        const auto t0 = Clock::now();
        g_pTurnManager->Update();
        const auto t1 = Clock::now();
        if (g_pTurnManager->IsNewRound())
        {
            rebuild += t1 - t0;
            ++rounds;
            // The same 64 initiatives, taken once, sorted the plain way.
            const auto t2 = Clock::now();
            std::copy(entries.begin(), entries.end(), sorted.begin());
            std::sort(sorted.begin(), sorted.end(), [](const STurnOrderEntry& a, const STurnOrderEntry& b)
                      { return a.m_initiative > b.m_initiative; });
            benchmark::DoNotOptimize(sorted.data());
            plain += Clock::now() - t2;
        }
        else
        {
            turns += t1 - t0;
            ++frames;
        }
    }
    state.counters["rounds"] = static_cast<double>(rounds);
    state.counters["rebuild_frame_ms"] = rounds != 0 ? Ms(rebuild) / static_cast<double>(rounds) : 0.0;
    state.counters["turn_frame_ms"] = frames != 0 ? Ms(turns) / static_cast<double>(frames) : 0.0;
    state.counters["plain_sort_ms"] = rounds != 0 ? Ms(plain) / static_cast<double>(rounds) : 0.0;
    state.counters["ratio"] = Ms(plain) > 0.0 ? Ms(rebuild) / Ms(plain) : 0.0;
    state.counters["rebuild_goal_ms"] = 1000.0 / 35.0 * 0.01;
}
BENCHMARK(BM_TurnManagerRounds)->Unit(benchmark::kMicrosecond)->Iterations(64 * 200);
} // namespace
