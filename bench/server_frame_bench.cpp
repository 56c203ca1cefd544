// One server frame over 256 objects whose updates move their state words (one
// object is replaced each frame), plus the object states for eight clients,
// against a plain loop over the same objects calling the same updates and copying
// the same states.
#include "ClientStandIns.h"
#include "runtime/Services.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/MemoryManager.h"
#include "runtime/api/Records.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// Sets the time of a server frame against the bare work inside it. BM_ServerFrame queues a
// removal, runs the frame, places a new walker and fetches the states for each client, while
// BM_PlainLoop calls the same Update directly and copies the state records. The difference is what
// the server's own object handling costs. Both use g_pMemoryManager and leave it null, so they
// must not overlap.
extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
constexpr int OBJECTS = 256;
constexpr int CLIENTS = 8;

class CWalker final : public CServerObject
{
  public:
    void Update() override
    {
        m_state.m_x += 3;
        // The mask makes the frame count from 0 to 15 and start again.
        m_state.m_frame = (m_state.m_frame + 1) & 15;
        m_state.m_values[2] = m_state.m_x ^ m_state.m_y;
    }
    void Release() override {}
};

struct SServerBench
{
    SServerBench()
    {
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &memory;
        GetServerAPI(&engine, &table);
        // Can be read only after GetServerAPI, which runs just above.
        server = g_pGameServer;
        server->Init();
        for (int id = 0; id < OBJECTS; ++id)
            Place(server->Objects().AllocId());
    }
    ~SServerBench()
    {
        table.m_pfnShutdown();
        g_pMemoryManager = nullptr;
    }
    // Fills the state before registering the walker. m_y depends on the id, 45 for id 5, so the
    // states differ between objects.
    void Place(int32_t id)
    {
        auto* walker = new CWalker;
        walker->m_state.m_id = id;
        walker->m_state.m_type = OBJECT_PERSON;
        walker->m_state.m_y = id * 9;
        server->Objects().Register(id, walker);
    }

    CHeapManager memory;
    SEngineApi engine;
    SServerApi table{};
    CGameServer* server = nullptr;
    // One buffer that each client's states overwrite in turn; it must have room for every object.
    std::vector<SObjectState> states = std::vector<SObjectState>(OBJECTS);
};

void BM_ServerFrame(benchmark::State& state)
{
    SServerBench bench;
    int replaced = 0;
    for (auto _ : state)
    {
        // One object finishes and another takes its place each frame.
        const int32_t victim = replaced++ % OBJECTS;
        // Queued before the frame and replaced after it, so the number of objects is back at 256
        // when the states are fetched.
        bench.server->Objects().QueueRemoval(victim);
        bench.server->Frame();
        bench.Place(bench.server->Objects().AllocId());
        for (int client = 0; client < CLIENTS; ++client)
            benchmark::DoNotOptimize(bench.server->GetObjectStates(client, bench.states.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ServerFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainLoop(benchmark::State& state)
{
    CHeapManager memory;
    // The global holds the local heap from before the first walker is made until after the last
    // one is deleted.
    g_pMemoryManager = &memory;
    std::vector<CWalker*> walkers;
    for (int id = 0; id < OBJECTS; ++id)
    {
        walkers.push_back(new CWalker);
        walkers.back()->m_state.m_id = id;
    }
    std::vector<SObjectState> states(OBJECTS);
    for (auto _ : state)
    {
        for (CWalker* walker : walkers)
            walker->Update();
        // Every client gets a full copy into the same array, 8 * 256 = 2048 records a frame.
        for (int client = 0; client < CLIENTS; ++client)
            for (int id = 0; id < OBJECTS; ++id)
                states[id] = walkers[id]->m_state;
        benchmark::DoNotOptimize(states.data());
        benchmark::ClobberMemory();
    }
    for (CWalker* walker : walkers)
        delete walker;
    g_pMemoryManager = nullptr;
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);
} // namespace
