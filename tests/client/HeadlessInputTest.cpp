// The headless client's input commands: the events they queue (casts among them),
// their refusals, the wait for the first frame of a game, the lines on the own
// person's cell and turn, and the calls recorded since the last look at them.
#include "../server/FakeLocation.h"
#include "CountingManager.h"
#include "client/HeadlessRecord.h"
#include "runtime/ArgList.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IPersonData.h"
#include "runtime/api/MagicDataContainer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

extern "C" void GetClientAPI(SEngineApi* engine, SClientApi* table);
extern "C" SHeadlessRecord* GetHeadlessRecord();

namespace
{
// Takes the place of the engine's command system: it keeps the handler of each command the client
// registers, so that a test can run a command by its name without a console.
class CCommandRecorder final : public CCmdSystem
{
  public:
    int32_t RegisterVariable(const char*, CCVar*) override { return 0; }
    int32_t RegisterCommand(const char* name, PFN_CmdHandler handler, uint32_t) override
    {
        // A second registration under the same name replaces the first, and the count returned
        // then stays as it was.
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
        // Only the arguments are parsed, so a handler sees the first argument at the front of the
        // list and not the command's name.
        args.Parse(arguments);
        testing::internal::CaptureStdout();
        // An unregistered command makes at() throw, which fails the test instead of passing as a
        // command that printed nothing.
        handlers.at(command)(&args);
        return testing::internal::GetCapturedStdout();
    }

    std::map<std::string, PFN_CmdHandler> handlers;
};

// Gives each test an initialised client that has not joined a game. Tests call Join when they need
// events to flow, then feed states through m_game and collect what the client would send.
class HeadlessInputTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::memset(&m_engine, 0, sizeof(m_engine));
        // Set before GetClientAPI and the init call, since the commands the tests run are
        // registered with it during this set-up.
        m_engine.m_pCmdSystem = &m_commands;
        std::memset(&m_table, 0, sizeof(m_table));
        GetClientAPI(&m_engine, &m_table);
        testing::internal::CaptureStdout();
        m_table.m_pfnInit();
        testing::internal::GetCapturedStdout();
        m_game = m_table.m_pGame;
        // The record is reached through a global function and not owned by the fixture, so both
        // queues are emptied to keep earlier entries out of this test's results.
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
        // The order matters: the game status opens a new game, the number says which client this
        // is, and the first frame after them completes the join and lets waiting events go. The
        // lines printed by that frame are dropped.
        m_game->OnGameStatus();
        m_game->SetClientNumber(client);
        testing::internal::CaptureStdout();
        m_game->OnFrameReceived();
        testing::internal::GetCapturedStdout();
    }
    // The next event the host would send; type 0 when none waits.
    SInputEvent Next()
    {
        // Zeroed first, so the result is type 0 even if the client leaves the event untouched.
        SInputEvent event{};
        m_game->GetInputEvent(&event);
        return event;
    }
    // Sends a state that has only an id and a position, and returns what the client printed for
    // it.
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

// Compares all four fields, so an unused field must also hold its expected filler, such as the -1
// at the end of a use event.
bool Same(const SInputEvent& a, const SInputEvent& b)
{
    return a.m_type == b.m_type && a.m_first == b.m_first && a.m_second == b.m_second &&
           a.m_third == b.m_third;
}

TEST_F(HeadlessInputTest, CommandsQueueTheEventsOfClicksAndRefuseWhatTheWireCannotCarry)
{
    Join(0);
    // Each row pairs a typed line with the event it must queue. The word "run" becomes a 1 and is
    // the only word accepted there, and a missing last number of headless_event becomes -1.
    // Refused are a coordinate of 40000, which is above the signed 16-bit limit of 32767, and the
    // event types 0 and 256, which lie outside 1 to 255.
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
        // rfind with position 0 tests for a prefix. The usage line must appear exactly when the
        // row expects no event, so both a silent refusal and a needless complaint fail.
        EXPECT_EQ(printed.rfind("usage: " + std::string(c.command), 0) == 0, c.event.m_type == 0) << printed;
        // Taken in each round, for refused rows too, so an event queued by mistake shows up in its
        // own row and not in the next one.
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
    // The game status alone releases nothing. The event typed after it joins the same queue behind
    // the two earlier ones.
    m_game->OnGameStatus();
    m_commands.Run("headless_event", "18 0 0");
    EXPECT_EQ(Next().m_type, 0) << "the game's first frame has not come";
    // Join sends a second game status before its frame, and the waiting events survive it. They
    // come out in the order typed: 1, 2, 18.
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
    // Person 4 was named for client 0 while this client is number 1, so its moves print nothing.
    EXPECT_EQ(Update(4, 66, 58), "");
    SClientInfo own{};
    own.m_personId = 5;
    m_game->SetClientInfo(1, &own);
    // The line gives the cell and not the position: 42,31 and 45,35 both fall in cell 3,3, so the
    // second update is silent, while 66,58 is in cell 5,6.
    EXPECT_EQ(Update(5, 42, 31), "Headless client: person 5 at cell 3,3\n");
    EXPECT_EQ(Update(5, 45, 35), "") << "the same cell";
    EXPECT_EQ(Update(5, 66, 58), "Headless client: person 5 at cell 5,6\n");
    EXPECT_EQ(Update(4, 0, 0), "");
    // A new game (a load) may show another person under the old id: nothing is
    // the own person until the host names it again, the same id or another.
    Join(1);
    // Nothing is printed, but the state is kept: the naming below reports cell 4,8 from this
    // position, 54,76.
    EXPECT_EQ(Update(5, 54, 76), "") << "the old game's person";
    // Its state came first: the cell is told once the host names it.
    testing::internal::CaptureStdout();
    m_game->SetClientInfo(1, &own);
    // Named twice with the same id, within one capture: the line must come once only.
    m_game->SetClientInfo(1, &own);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Headless client: person 5 at cell 4,8\n");
    EXPECT_EQ(Update(5, 54, 76), "");
}

TEST_F(HeadlessInputTest, TheOwnPersonsTurnIsPrintedEachTimeItComes)
{
    Join(0);
    SClientInfo own{};
    own.m_personId = 5;
    m_game->SetClientInfo(0, &own);
    // Sends a state at a fixed position, so after the first cell line all further output depends
    // on the type word. 0x842 is 0x42 with the bit 0x800 added, the mark of the person whose turn
    // it is.
    const auto put = [&](int32_t id, int32_t type)
    {
        SObjectState state{};
        state.m_id = id;
        state.m_type = type;
        state.m_x = 42;
        state.m_y = 31;
        testing::internal::CaptureStdout();
        m_game->UpdateObject(&state);
        return testing::internal::GetCapturedStdout();
    };
    const std::string turn = "Headless client: your turn\n";
    EXPECT_EQ(put(5, 0x42), "Headless client: person 5 at cell 3,3\n");
    // The mark on the frame that ends the rounds is no turn.
    EXPECT_EQ(put(5, 0x842), "") << "in real time";
    // Takes the mark off again before turn-based mode starts, so that the next marked state of
    // this person is a fresh turn.
    EXPECT_EQ(put(5, 0x42), "");
    testing::internal::CaptureStdout();
    m_game->SetTurnBased(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Headless client: turn-based 1\n");
    // The mark counts only on the own person. This state belongs to person 4, while client 0 was
    // given person 5.
    EXPECT_EQ(put(4, 0x842), "") << "another person's turn";
    EXPECT_EQ(put(5, 0x842), turn);
    // The line belongs to the change from unmarked to marked, so a repeated marked state is silent
    // until an unmarked one has come between.
    EXPECT_EQ(put(5, 0x842), "") << "the same turn";
    // A blow takes the turn away while it plays; it comes back after.
    EXPECT_EQ(put(5, 0x42), "");
    EXPECT_EQ(put(5, 0x842), turn);
    // A new game starts outside any turn: the person's turn is told once more.
    Join(0);
    testing::internal::CaptureStdout();
    m_game->SetClientInfo(0, &own);
    // The turn may be told when the host names the person or at the next state. Both outputs are
    // joined, and the line must occur in them exactly once.
    std::string named = testing::internal::GetCapturedStdout();
    named += put(5, 0x842);
    const std::size_t first = named.find(turn);
    EXPECT_NE(first, std::string::npos) << named;
    EXPECT_EQ(named.find(turn, first + 1), std::string::npos) << named;
    testing::internal::CaptureStdout();
    m_game->SetTurnBased(0);
    testing::internal::GetCapturedStdout();
}
// The engine's m_pfnGetClientApi takes a plain function, and a lambda that converts to one cannot
// capture the fixture. The table is therefore passed through this variable, which a test sets
// before it installs the lambda.
SClientApi* s_pTable = nullptr;

TEST_F(HeadlessInputTest, ADoorOrATriggerIsUsedByItsMapNameAndADoorSeenOpenOrShut)
{
    CFakeLocation map;
    // The order of adding matters: "side" becomes door 0 and "gate" door 1. An object belongs to a
    // map entry when its kind fits and its m_hSprite is the entry's index, so the state of object
    // 6 with picture 1 makes it the gate.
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
    // The name was accepted when typed and is resolved only now, so a name that finds no object
    // drops its event without holding up the queue.
    EXPECT_EQ(Next().m_type, 0);
    EXPECT_EQ(put(3, OBJECT_TRIGGER, 1, 0), "") << "another kind with the same picture";
    EXPECT_EQ(put(4, OBJECT_DOOR, 0, 1), "Headless client: door 4 open\n");
    // The extra bit 0x200 in the type must not hide that the object is a door.
    EXPECT_EQ(put(6, OBJECT_DOOR | 0x200, 1, 0), "Headless client: door 6 shut\n");
    EXPECT_EQ(put(6, OBJECT_DOOR | 0x200, 1, 0), "") << "no change";
    EXPECT_EQ(put(6, OBJECT_DOOR | 0x200, 1, 1), "Headless client: door 6 open\n");
    m_commands.Run("headless_use", "gate");
    // Object 3 has picture 1 as well but is a trigger, so the door's name leads to object 6.
    EXPECT_TRUE(Same(Next(), SInputEvent{2, 6, 0, -1}));
    // A trigger zone by the name of its description; a door's name comes first.
    map.AddTrigger("chest", 0, 0, 0);
    // This trigger gets index 1, which is the picture of trigger 3. The name "gate" thus fits both
    // trigger 3 and door 6, and the expected event goes to the door.
    map.AddTrigger("gate", 0, 0, 0);
    EXPECT_EQ(put(9, OBJECT_TRIGGER, 0, 0), "");
    m_commands.Run("headless_use", "chest");
    EXPECT_TRUE(Same(Next(), SInputEvent{2, 9, 0, -1}));
    m_commands.Run("headless_use", "gate");
    EXPECT_TRUE(Same(Next(), SInputEvent{2, 6, 0, -1}));
    EXPECT_EQ(m_commands.Run("headless_use", "nowhere"), "headless_use: no object \"nowhere\"\n");
    EXPECT_EQ(Next().m_type, 0);
    // Names come from the map alone: without a location the gate is not found, although door 6 is
    // still known to the client.
    m_engine.m_pLocation = nullptr;
    EXPECT_EQ(m_commands.Run("headless_use", "gate"), "headless_use: no object \"gate\"\n");
    EXPECT_EQ(Next().m_type, 0);
}

TEST_F(HeadlessInputTest, ACellShowsItsMapBits)
{
    // The engine table was zeroed and has no location yet, which the command reports as no level.
    EXPECT_EQ(m_commands.Run("headless_cell", "8 6"), "headless_cell 8 6: no level\n");
    CFakeLocation map;
    // A grid 4 cells wide and 2 high: '#' blocks walking and sight, 'w' walking, 's' sight and '.'
    // nothing. Column 4 is therefore the first one outside.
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
    // Hands out the next transfer as source, target and the third number. The filler -9 stands for
    // none and cannot be mistaken for a real transfer, since the command refuses negative
    // inventories.
    auto next = [&]
    {
        std::array<int32_t, 3> transfer{-9, -9, -9};
        const int32_t sent = m_game->GetTransferAll(&transfer[0], &transfer[1], &transfer[2]);
        // The outputs are looked at only when the call reports a transfer, so whatever it leaves
        // in them otherwise does not matter.
        return sent != 0 ? transfer : std::array<int32_t, 3>{-9, -9, -9};
    };
    const std::array<int32_t, 3> none{-9, -9, -9};
    // The word "hero" is resolved when the transfer is handed out and not when it is typed. It
    // needs the join, the own person's id and a state of that person with its inventory, and the
    // checks below add these one at a time.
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
    // "hero" has become 31, the m_inventoryId of person 5's state. The third number was not typed
    // and is 0.
    EXPECT_EQ(next(), (std::array<int32_t, 3>{12, 31, 0}));
    EXPECT_EQ(m_commands.Run("headless_take_all", "hero 7 1"), "");
    EXPECT_EQ(next(), (std::array<int32_t, 3>{31, 7, 1}));
    // Too few arguments, a word that is neither a number nor "hero", a third number above 255, a
    // negative inventory and too many arguments.
    for (const char* refused : {"12", "12 x", "hero 7 256", "-1 7", "1 2 3 4"})
    {
        SCOPED_TRACE(refused);
        EXPECT_EQ(m_commands.Run("headless_take_all", refused).rfind("usage: headless_take_all", 0), 0u);
        EXPECT_EQ(next(), none);
    }
}
} // namespace

namespace
{
// Two spells of ids 3 and 9, and no other.
class CTwoSpells final : public CMagicDataContainer
{
  public:
    CTwoSpells()
    {
        m_fire.m_techId = 3;
        m_light.m_techId = 9;
    }
    const char* FindBySchool(int32_t, int32_t) override { return nullptr; }
    SMagicRecord* GetMagic(const char* name) override
    {
        // A null name is turned into an empty one first, because a std::string must not be built
        // from a null pointer. It then matches neither spell.
        const std::string n = name != nullptr ? name : "";
        return n == "fire" ? &m_fire : n == "light" ? &m_light : nullptr;
    }
    SMagicRecord* AcquireMagic(int32_t) override { return nullptr; }
    void ReleaseMagic(const char*) override {}
    // The reverse of GetMagic: an id leads back to the name, and an id other than 3 or 9 gives
    // null.
    const char* GetTechName(int32_t id) override { return id == 3 ? "fire" : id == 9 ? "light" : nullptr; }
    const char* GetVisibilityName(const char*) override { return nullptr; }
    SMagicRecord* FindMagic(const char* name) override { return GetMagic(name); }
    const char* GetLitName(const char*) override { return nullptr; }
    const char* GetDescription(const char*) override { return nullptr; }

    SMagicRecord m_fire{};
    SMagicRecord m_light{};
};

// Resources 0 "guard" and 1 "bandit".
class CTwoResources final : public IPersonData
{
  public:
    void LoadSoundShader(SPersonData*) override {}
    void MarkAllForReload() override {}
    // The index is what a person's state carries in m_hSprite, so a state with picture 1 is a
    // bandit.
    const char* GetTechName(int32_t id) override { return id == 0 ? "guard" : id == 1 ? "bandit" : nullptr; }
    SPersonData* AcquireHero(SWearDesc*, uint32_t*) override { return nullptr; }
    SPersonData* AcquirePerson(const char*, int32_t*) override { return nullptr; }
    SPersonData* AcquirePersonById(int32_t) override { return nullptr; }
    void ReleasePersonById(int32_t) override {}
    void ReleasePerson(const char*) override {}
    void ReleaseAll() override {}
};
} // namespace

TEST_F(HeadlessInputTest, ACastNamesItsSpellAndAPersonByResourceOrAPointAndTheListingNamesEffects)
{
    CTwoSpells magic;
    CTwoResources persons;
    m_engine.m_pMagicData = &magic;
    m_engine.m_pPersonData = &persons;
    s_pTable = &m_table;
    m_engine.m_pfnGetClientApi = [] { return s_pTable; };
    // Typed before the join, a cast at an id or a point waits; a name finds no one.
    m_commands.Run("headless_cast", "fire 7");
    // Unlike an id, a name is looked up at once, and no person has been seen yet. The cast is
    // refused and not kept, so only "fire 7" comes out after the join.
    EXPECT_NE(m_commands.Run("headless_cast", "fire bandit").find("no person \"bandit\""), std::string::npos);
    Join(0);
    EXPECT_TRUE(Same(Next(), SInputEvent{11, 7, 0, 3}));
    // Door 5 and person 6 share picture 1, so a search by picture alone would reach the door
    // first.
    for (const auto& [id, sprite, type] :
         {std::tuple{4, 0, OBJECT_PERSON}, std::tuple{5, 1, OBJECT_DOOR}, std::tuple{6, 1, OBJECT_PERSON}})
    {
        SObjectState state{};
        state.m_id = id;
        state.m_type = type;
        state.m_hSprite = sprite;
        testing::internal::CaptureStdout();
        m_game->UpdateObject(&state);
        testing::internal::GetCapturedStdout();
    }
    // A cast at a person is event 11 with the object's id, a cast at a point event 10 with both
    // coordinates, and the spell's id comes last in both. 70000 is refused as too large for a
    // coordinate.
    const struct
    {
        const char* arguments;
        SInputEvent event; // type 0: refused
        const char* printed;
    } cases[] = {
        {"light bandit", {11, 6, 0, 9}, ""}, // the person, not the door of that resource
        {"fire guard", {11, 4, 0, 3}, ""},
        {"fire 300 -20", {10, 300, -20, 3}, ""},
        {"fire nobody", {}, "headless_cast: no person \"nobody\""},
        {"dark guard", {}, "headless_cast: no spell \"dark\""},
        {"fire 70000 1", {}, "usage: headless_cast"},
        {"fire", {}, "usage: headless_cast"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const std::string printed = m_commands.Run("headless_cast", c.arguments);
        // A prefix test again. An empty text is a prefix of anything, so the accepted casts are
        // judged by their event alone.
        EXPECT_EQ(printed.rfind(c.printed, 0), 0u) << printed;
        const SInputEvent sent = Next();
        EXPECT_TRUE(Same(sent, c.event))
            << sent.m_type << " " << sent.m_first << " " << sent.m_second << " " << sent.m_third;
    }
    // The listing names a magic effect by its spell; its first value is its own.
    SObjectState effect{};
    effect.m_id = 8;
    effect.m_type = OBJECT_MAGIC;
    // For a magic effect the picture is the spell's id: 9 leads through GetTechName to "light",
    // which the listing prints as "magic light".
    effect.m_hSprite = 9;
    effect.m_values[0] = 120;
    testing::internal::CaptureStdout();
    m_game->UpdateObject(&effect);
    testing::internal::GetCapturedStdout();
    const std::string listing = m_commands.Run("headless_objects", "");
    EXPECT_NE(
        listing.find("headless_objects: 8 type 0x4 \"magic light\" at 0 0 animation 0 direction 0 values 120 "),
        std::string::npos)
        << listing;
    EXPECT_NE(listing.find("headless_objects: 6 type 0x2 \"bandit\""), std::string::npos) << listing;
}

TEST_F(HeadlessInputTest, EventsPrintsTheCallsSinceItsLastUseThatBeginWithThePrefix)
{
    m_game->SetMapHeight(1);
    m_game->OnGameStatus();
    m_game->SetMapHeight(2);
    // The game status in between is recorded too but does not begin with the prefix, so it is left
    // out.
    EXPECT_EQ(m_commands.Run("headless_events", "MapHeight"),
              "headless_events: MapHeight 1\nheadless_events: MapHeight 2\n");
    // The use before consumed all calls up to then, those it did not print included, so even an
    // empty prefix finds nothing.
    EXPECT_EQ(m_commands.Run("headless_events", ""), "");
    m_game->SetMapHeight(3);
    EXPECT_EQ(m_commands.Run("headless_events", ""), "headless_events: MapHeight 3\n");
    // A record that dropped its oldest half since the last use prints what it kept,
    // each call once.
    for (std::size_t i = 0; i < MAX_RECORDED_EVENTS; ++i)
        m_game->SetMapHeight(static_cast<int32_t>(i) + 10);
    const std::string printed = m_commands.Run("headless_events", "MapHeight");
    const std::string last = "headless_events: MapHeight " + std::to_string(MAX_RECORDED_EVENTS + 9) + "\n";
    // The distance from the last match to the end equals the line's length only if that line
    // closes the output.
    EXPECT_EQ(printed.size() - printed.rfind(last), last.size());
    EXPECT_EQ(printed.find("MapHeight 3\n"), std::string::npos);
    EXPECT_EQ(printed.find("MapHeight 10\n"), std::string::npos) << "dropped";
    EXPECT_EQ(printed.find(last), printed.rfind(last)) << "printed once";
    EXPECT_EQ(m_commands.Run("headless_events", "MapHeight"), "");
    // The prefix is a single word, and a second argument is refused.
    EXPECT_NE(m_commands.Run("headless_events", "a b").find("usage: headless_events"), std::string::npos);
}
