#include "host/DefaultAllocator.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/GameServer.h"
#include "runtime/api/Records.h"
#include "runtime/api/ServerApi.h"
#include "runtime/api/Timer.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"

#include <gtest/gtest.h>

#include <cstring>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

TEST(ServerEntryTest, FillsTheTableAndGuardsInitAndShutdown)
{
    CreateDefaultAllocator();
    SEngineApi engine;
    std::memset(&engine, 0, sizeof(engine));
    engine.m_pMemoryManager = g_pMemoryManager;
    SServerApi table;
    std::memset(&table, 0xff, sizeof(table));
    GetServerAPI(&engine, &table);
    EXPECT_EQ(table.m_reserved, nullptr);
    ASSERT_NE(table.m_pfnInit, nullptr);
    ASSERT_NE(table.m_pGameServer, nullptr);
    EXPECT_EQ(g_pEngine, &engine);

    auto* server = static_cast<CGameServer*>(table.m_pGameServer);
    table.m_pfnInit();
    EXPECT_TRUE(server->IsInitialised());
    server->Init(); // a second init changes nothing
    EXPECT_TRUE(server->IsInitialised());

    struct FakeTimer
    {
        uint32_t ms;
    };
    static_assert(sizeof(uint32_t) <= sizeof(CTimer));
    CTimer timer;
    table.m_pfnFrame(&timer);
    EXPECT_EQ(g_frameTime, timer.GetTime());

    // The queries answer "nothing there" until the world exists.
    int32_t xy[2] = {5, 5};
    server->PollCameraPosition(xy, 0);
    EXPECT_EQ(xy[0], -1);
    EXPECT_EQ(server->GetFirstObjectId(), -1);
    EXPECT_EQ(server->PollSfx(0), -1);

    table.m_pfnShutdown();
    EXPECT_EQ(g_pGameServer, nullptr);
    DestroyDefaultAllocator();
}
