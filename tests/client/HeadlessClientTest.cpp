/*
 * Drives the client library as a host would: a zeroed engine table and a zeroed client table go
 * into GetClientAPI, and the calls then run through the filled client table. What the client did
 * is read back from the shared record of GetHeadlessRecord, which also holds the queues the test
 * fills for the host to collect. GetClientAPI comes first in each test, because the client table
 * holds only nulls until then.
 */
#include "client/HeadlessRecord.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IMainWindow.h"
#include "runtime/api/Records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
    // Copies the start of the table as plain pointer words, so that an entry left null is found by
    // its index whatever its type is.
    std::memcpy(words, &table, sizeof(words));
    for (int i = 0; i < 22; ++i)
    {
        if (i == 0 || i == 4)
            EXPECT_EQ(words[i], nullptr) << i;
        else
            EXPECT_NE(words[i], nullptr) << i;
    }
    table.m_pfnInit();
    // The engine table was zeroed, so a non-null pointer here was stored by the client's own
    // calls.
    ASSERT_NE(engine.m_pPixelFormat, nullptr);
    EXPECT_EQ(engine.m_pPixelFormat->m_redShift, 11u);
    EXPECT_EQ(engine.m_pPixelFormat->m_greenMask, 0x3fu);
    EXPECT_EQ(engine.m_pPixelFormat->m_blueMask, 0x1fu);

    table.m_pfnConsolePrint("%s %d", "value", 5);
    EXPECT_EQ(GetHeadlessRecord()->m_printed.back(), "value 5");
    // A long run keeps the recent lines in bounded memory.
    for (std::size_t i = 0; i < MAX_RECORDED_EVENTS + 10; ++i)
        table.m_pfnConsolePrint("line %zu", i);
    // One line came before the loop and MAX_RECORDED_EVENTS + 10 within it, so a record that
    // dropped nothing would exceed the bound. The newest line must survive the dropping: i ends at
    // MAX_RECORDED_EVENTS + 9.
    EXPECT_LE(GetHeadlessRecord()->m_printed.size(), MAX_RECORDED_EVENTS);
    EXPECT_EQ(GetHeadlessRecord()->m_printed.back(), "line " + std::to_string(MAX_RECORDED_EVENTS + 9));
    EXPECT_EQ(table.m_pSound->LoadSound("step", -1), 0);
    EXPECT_EQ(table.m_pSound->LoadSound("hit", 7), 7);
    table.m_pfnShutdown();
    EXPECT_EQ(GetHeadlessRecord()->m_shutdownCalls, 1);
}

TEST(HeadlessClientTest, ReportsItsJoinAndHandsOverQueuedRequestsOnce)
{
    SEngineApi engine;
    std::memset(&engine, 0, sizeof(engine));
    SClientApi table;
    std::memset(&table, 0, sizeof(table));
    GetClientAPI(&engine, &table);
    SHeadlessRecord& record = *GetHeadlessRecord();
    IClientGame* game = table.m_pGame;

    game->OnGameStatus();
    game->SetClientNumber(3);
    game->OnFrameReceived();
    EXPECT_EQ(record.m_joinedClient, 3);
    game->SetClientNumber(4);
    game->OnFrameReceived(); // not a join: no game status came in between
    EXPECT_EQ(record.m_joinedClient, 3);

    record.m_inputEvents.push_back(SInputEvent{1, 2, 3, 4});
    SInputEvent event{};
    game->GetInputEvent(&event);
    EXPECT_EQ(event.m_type, 1);
    EXPECT_EQ(event.m_third, 4);
    // The event still holds type 1 from the first call, so a 0 shows that the client writes an
    // empty event when its queue has run out.
    game->GetInputEvent(&event);
    EXPECT_EQ(event.m_type, 0);

    record.m_itemTransactions.push_back(std::vector<uint8_t>(17, 9));
    uint8_t buffer[8448];
    // The result is the number of bytes handed over, 17 for the queued transaction and 0 once none
    // is left.
    EXPECT_EQ(game->GetItemTransaction(buffer), 17);
    EXPECT_EQ(game->GetItemTransaction(buffer), 0);

    // The chooser takes the queued answer and keeps the list it showed.
    auto* window = static_cast<IMainWindow*>(table.m_pfnGetMainWindow());
    const char* entries[] = {"Air", "Fire"};
    record.m_choices.push_back(1);
    EXPECT_EQ(window->ChooseFromList("Choice magic", entries, 2, 0), 1);
    EXPECT_EQ(record.m_chooserEntries, (std::vector<std::string>{"Air", "Fire"}));
}

TEST(HeadlessClientTest, MagicSoundsRecordTheirNumbersAndReleaseTheirHandle)
{
    SEngineApi engine;
    std::memset(&engine, 0, sizeof(engine));
    SClientApi table;
    std::memset(&table, 0, sizeof(table));
    GetClientAPI(&engine, &table);
    int32_t handle = table.m_pSound->LoadSoundEx("sounds\\magic\\fireball", 0, 1, 0, 1);
    EXPECT_GE(handle, 0);
    const auto& events = GetHeadlessRecord()->m_events;
    bool recorded = false;
    for (const std::string& event : events)
        recorded = recorded || event == "LoadSoundEx sounds\\magic\\fireball 0 1 0 1";
    EXPECT_TRUE(recorded);
    // Release overwrites the handle with -1, so the number is kept for the comparison with the
    // recorded line.
    int32_t loaded = handle;
    table.m_pSound->Release(&handle);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(events.back(), "ReleaseSound " + std::to_string(loaded));
}
