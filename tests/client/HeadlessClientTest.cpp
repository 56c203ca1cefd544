#include "client/HeadlessRecord.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/EngineApi.h"

#include <gtest/gtest.h>

#include <cstring>

extern "C" void GetClientAPI(SEngineApi* engine, SClientApi* table);
extern "C" SHeadlessRecord* GetHeadlessRecord();

TEST(HeadlessClientTest, FillsEveryWordTheHostCallsAndStoresA565Format)
{
    SEngineApi engine;
    std::memset(&engine, 0, sizeof(engine));
    SClientApi table;
    std::memset(&table, 0, sizeof(table));
    GetClientAPI(&engine, &table);

    void* words[22];
    std::memcpy(words, &table, sizeof(words));
    for (int i = 0; i < 22; ++i)
    {
        if (i == 0 || i == 4)
            EXPECT_EQ(words[i], nullptr) << i;
        else
            EXPECT_NE(words[i], nullptr) << i;
    }
    table.m_pfnInit();
    ASSERT_NE(engine.m_pPixelFormat, nullptr);
    EXPECT_EQ(engine.m_pPixelFormat->m_redShift, 11u);
    EXPECT_EQ(engine.m_pPixelFormat->m_greenMask, 0x3fu);
    EXPECT_EQ(engine.m_pPixelFormat->m_blueMask, 0x1fu);

    table.m_pfnConsolePrint("%s %d", "value", 5);
    EXPECT_EQ(GetHeadlessRecord()->m_printed.back(), "value 5");
    EXPECT_EQ(table.m_pSound->LoadSound("step", -1), 0);
    EXPECT_EQ(table.m_pSound->LoadSound("hit", 7), 7);
    table.m_pfnShutdown();
    EXPECT_EQ(GetHeadlessRecord()->m_shutdownCalls, 1);
}
