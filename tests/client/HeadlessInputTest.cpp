// The headless client's input commands: the events they queue, their refusals, the
// wait for the first frame of a game, and the line on the own person's cell.
#include "../server/FakeLocation.h"
#include "CountingManager.h"
#include "client/HeadlessRecord.h"
#include "runtime/ArgList.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>

extern "C" void GetClientAPI(SEngineApi* engine, SClientApi* table);
extern "C" SHeadlessRecord* GetHeadlessRecord();

namespace
{
class CCommandRecorder final : public CCmdSystem
{
  public:
    int32_t RegisterVariable(const char*, CCVar*) override { return 0; }
    int32_t RegisterCommand(const char* name, PFN_CmdHandler handler, uint32_t) override
    {
        handlers[name] = handler;
        return static_cast<int32_t>(handlers.size());
    }
    const char* Complete(const char*, int32_t) override { return nullptr; }
    void ExecFile(const char*) override {}
    int32_t ExecuteCmd(const char*, int32_t) override { return CMD_UNKNOWN; }

    // What the command printed.
    std::string Run(const char* command, const char* arguments)
    {
        CArgList args;
        args.Parse(arguments);
        testing::internal::CaptureStdout();
        handlers.at(command)(&args);
        return testing::internal::GetCapturedStdout();
    }

    std::map<std::string, PFN_CmdHandler> handlers;
};

class HeadlessInputTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::memset(&m_engine, 0, sizeof(m_engine));
        m_engine.m_pCmdSystem = &m_commands;
        std::memset(&m_table, 0, sizeof(m_table));
        GetClientAPI(&m_engine, &m_table);
        testing::internal::CaptureStdout();
        m_table.m_pfnInit();
        testing::internal::GetCapturedStdout();
        m_game = m_table.m_pGame;
        GetHeadlessRecord()->m_inputEvents.clear();
        GetHeadlessRecord()->m_transfers.clear();
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        m_table.m_pfnShutdown();
        testing::internal::GetCapturedStdout();
    }
    void Join(int32_t client)
    {
        m_game->OnGameStatus();
        m_game->SetClientNumber(client);
        testing::internal::CaptureStdout();
        m_game->OnFrameReceived();
        testing::internal::GetCapturedStdout();
    }
    // The next event the host would send; type 0 when none waits.
    SInputEvent Next()
    {
        SInputEvent event{};
        m_game->GetInputEvent(&event);
        return event;
    }
    std::string Update(int32_t id, int32_t x, int32_t y)
    {
        SObjectState state{};
        state.m_id = id;
        state.m_x = x;
        state.m_y = y;
        testing::internal::CaptureStdout();
        m_game->UpdateObject(&state);
        return testing::internal::GetCapturedStdout();
    }

    CManagerScope m_manager;
    CCommandRecorder m_commands;
    SEngineApi m_engine;
    SClientApi m_table;
    IClientGame* m_game = nullptr;
};

bool Same(const SInputEvent& a, const SInputEvent& b)
{
    return a.m_type == b.m_type && a.m_first == b.m_first && a.m_second == b.m_second &&
           a.m_third == b.m_third;
}

TEST_F(HeadlessInputTest, CommandsQueueTheEventsOfClicksAndRefuseWhatTheWireCannotCarry)
{
    Join(0);
    const struct
    {
        const char* command;
        const char* arguments;
        SInputEvent event; // type 0: refused with the usage line
    } cases[] = {
        {"headless_click", "66 58", {1, 66, 58, 0}},
        {"headless_click", "-5 7 run", {1, -5, 7, 1}},
        {"headless_click", "66", {}},
        {"headless_click", "66 58 walk", {}},
        {"headless_click", "40000 1", {}},
        {"headless_use", "3", {2, 3, 0, -1}},
        {"headless_use", "3 run", {2, 3, 1, -1}},
        {"headless_use", "3x", {}},
        {"headless_event", "1 5000 100", {1, 5000, 100, -1}},
        {"headless_event", "12 -1 0 77", {12, -1, 0, 77}},
        {"headless_event", "0 1 1", {}},
        {"headless_event", "256 1 1", {}},
        {"headless_event", "4 1", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.command) + " " + c.arguments);
        const std::string printed = m_commands.Run(c.command, c.arguments);
        EXPECT_EQ(printed.rfind("usage: " + std::string(c.command), 0) == 0, c.event.m_type == 0) << printed;
        const SInputEvent sent = Next();
        EXPECT_TRUE(Same(sent, c.event))
            << sent.m_type << " " << sent.m_first << " " << sent.m_second << " " << sent.m_third;
    }
}

TEST_F(HeadlessInputTest, EventsTypedBeforeTheJoinWaitForTheGamesFirstFrame)
{
    m_commands.Run("headless_click", "66 58");
    m_commands.Run("headless_use", "2");
    EXPECT_EQ(Next().m_type, 0);
    m_game->OnGameStatus();
    m_commands.Run("headless_event", "18 0 0");
    EXPECT_EQ(Next().m_type, 0) << "the game's first frame has not come";
    Join(0);
    EXPECT_TRUE(Same(Next(), SInputEvent{1, 66, 58, 0}));
    EXPECT_EQ(Next().m_type, 2);
    EXPECT_EQ(Next().m_type, 18);
    EXPECT_EQ(Next().m_type, 0);
    // A new game status waits again.
    m_game->OnGameStatus();
    m_commands.Run("headless_event", "18 0 0");
    EXPECT_EQ(Next().m_type, 0);
}

TEST_F(HeadlessInputTest, TheOwnPersonsCellIsPrintedWhenItChanges)
{
    Join(1);
    SClientInfo other{};
    other.m_personId = 4;
    m_game->SetClientInfo(0, &other); // another client's person
    EXPECT_EQ(Update(4, 66, 58), "");
    SClientInfo own{};
    own.m_personId = 5;
    m_game->SetClientInfo(1, &own);
    EXPECT_EQ(Update(5, 42, 31), "Headless client: person 5 at cell 3,3\n");
    EXPECT_EQ(Update(5, 45, 35), "") << "the same cell";
    EXPECT_EQ(Update(5, 66, 58), "Headless client: person 5 at cell 5,6\n");
    EXPECT_EQ(Update(4, 0, 0), "");
}
SClientApi* s_pTable = nullptr;

TEST_F(HeadlessInputTest, ADoorOrATriggerIsUsedByItsMapNameAndADoorSeenOpenOrShut)
{
    CFakeLocation map;
    map.AddDoor("side", "");
    map.AddDoor("gate", "");
    m_engine.m_pLocation = &map;
    s_pTable = &m_table;
    m_engine.m_pfnGetClientApi = [] { return s_pTable; };
    const auto put = [&](int32_t id, int32_t type, int32_t sprite, int32_t open)
    {
        SObjectState state{};
        state.m_id = id;
        state.m_type = type;
        state.m_hSprite = sprite;
        state.m_animation = open;
        testing::internal::CaptureStdout();
        m_game->UpdateObject(&state);
        return testing::internal::GetCapturedStdout();
    };
    // Typed before the join, the name is looked up at the game's first frame, when
    // no door is known yet: nothing goes out.
    m_commands.Run("headless_use", "gate run");
    Join(0);
    EXPECT_EQ(Next().m_type, 0);
    EXPECT_EQ(put(3, OBJECT_TRIGGER, 1, 0), "") << "another kind with the same picture";
    EXPECT_EQ(put(4, OBJECT_DOOR, 0, 1), "Headless client: door 4 open\n");
    EXPECT_EQ(put(6, OBJECT_DOOR | 0x200, 1, 0), "Headless client: door 6 shut\n");
    EXPECT_EQ(put(6, OBJECT_DOOR | 0x200, 1, 0), "") << "no change";
    EXPECT_EQ(put(6, OBJECT_DOOR | 0x200, 1, 1), "Headless client: door 6 open\n");
    m_commands.Run("headless_use", "gate");
    EXPECT_TRUE(Same(Next(), SInputEvent{2, 6, 0, -1}));
    // A trigger zone by the name of its description; a door's name comes first.
    map.AddTrigger("chest", 0, 0, 0);
    map.AddTrigger("gate", 0, 0, 0);
    EXPECT_EQ(put(9, OBJECT_TRIGGER, 0, 0), "");
    m_commands.Run("headless_use", "chest");
    EXPECT_TRUE(Same(Next(), SInputEvent{2, 9, 0, -1}));
    m_commands.Run("headless_use", "gate");
    EXPECT_TRUE(Same(Next(), SInputEvent{2, 6, 0, -1}));
    EXPECT_EQ(m_commands.Run("headless_use", "nowhere"), "headless_use: no object \"nowhere\"\n");
    EXPECT_EQ(Next().m_type, 0);
    m_engine.m_pLocation = nullptr;
    EXPECT_EQ(m_commands.Run("headless_use", "gate"), "headless_use: no object \"gate\"\n");
    EXPECT_EQ(Next().m_type, 0);
}

TEST_F(HeadlessInputTest, ACellShowsItsMapBits)
{
    EXPECT_EQ(m_commands.Run("headless_cell", "8 6"), "headless_cell 8 6: no level\n");
    CFakeLocation map;
    map.Draw({"#ws.", "...."});
    m_engine.m_pLocation = &map;
    const struct
    {
        const char* arguments;
        const char* printed;
    } cases[] = {
        {"0 0", "headless_cell 0 0: walking blocked, sight blocked\n"},
        {"1 0", "headless_cell 1 0: walking blocked\n"},
        {"2 0", "headless_cell 2 0: sight blocked\n"},
        {"3 1", "headless_cell 3 1: free\n"},
        {"4 0", "headless_cell 4 0: outside the grid\n"},
        {"0 -1", "headless_cell 0 -1: outside the grid\n"},
        {"99 0", "headless_cell 99 0: outside the grid\n"},
        {"8", "usage: headless_cell <x> <y>\n"},
        {"8 six", "usage: headless_cell <x> <y>\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_commands.Run("headless_cell", c.arguments), c.printed) << c.arguments;
}

TEST_F(HeadlessInputTest, TakeAllMovesBetweenInventoriesAndHeroIsTheOwnPersonsMainOne)
{
    auto next = [&]
    {
        std::array<int32_t, 3> transfer{-9, -9, -9};
        const int32_t sent = m_game->GetTransferAll(&transfer[0], &transfer[1], &transfer[2]);
        return sent != 0 ? transfer : std::array<int32_t, 3>{-9, -9, -9};
    };
    const std::array<int32_t, 3> none{-9, -9, -9};
    m_commands.Run("headless_take_all", "12 hero");
    EXPECT_EQ(next(), none) << "typed before the join";
    Join(0);
    EXPECT_EQ(next(), none) << "the own person is not known yet";
    SClientInfo own{};
    own.m_personId = 5;
    m_game->SetClientInfo(0, &own);
    SObjectState state{};
    state.m_id = 5;
    state.m_inventoryId = 31;
    testing::internal::CaptureStdout();
    m_game->UpdateObject(&state);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(next(), (std::array<int32_t, 3>{12, 31, 0}));
    EXPECT_EQ(m_commands.Run("headless_take_all", "hero 7 1"), "");
    EXPECT_EQ(next(), (std::array<int32_t, 3>{31, 7, 1}));
    for (const char* refused : {"12", "12 x", "hero 7 256", "-1 7", "1 2 3 4"})
    {
        SCOPED_TRACE(refused);
        EXPECT_EQ(m_commands.Run("headless_take_all", refused).rfind("usage: headless_take_all", 0), 0u);
        EXPECT_EQ(next(), none);
    }
}
} // namespace
