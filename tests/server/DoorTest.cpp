// Doors: their binding to the map's door block and cell groups, the way through a
// wall's gap that exists only while the gate stands open (also when a script sets
// it), a person walking to an approach cell and using the gate, the script that
// may refuse a change, the stored record, and doors the map does not know.
#include "server/world/Door.h"
#include "PersonFixture.h"
#include "runtime/MemStream.h"
#include "server/core/ObjectFactory.h"
#include "server/script/DialogScript.h"
#include "server/script/ScriptVariables.h"
#include "server/world/PathFinder.h"

#include <algorithm>
#include <cstring>

using namespace persontest;

namespace
{
constexpr uint32_t BOTH = CELL_BLOCKS_WALKING | CELL_BLOCKS_SIGHT;
const SCellPoint ONE_CELL[1] = {{0, 0}};

SSefEntry Gate(std::vector<std::pair<std::string, std::string>> keys)
{
    return SSefEntry{"gate", std::move(keys)};
}

class DoorTest : public PersonTest
{
  protected:
    void SetUp() override
    {
        PersonTest::SetUp();
        // A wall down sub-column 9 with its gap at rows 6 and 7, which the map's
        // door "gate" closes.
        std::vector<std::string> rows(16, std::string(20, '.'));
        for (std::size_t y = 0; y < rows.size(); ++y)
            if (y != 6 && y != 7)
                rows[y][9] = '#';
        m_fake.m_location.Draw(rows);
        m_fake.m_location.AddGroup("gap", {{9, 6}, {9, 7}});
        m_fake.m_location.AddDoor("gate", "gap");
        m_fake.m_location.AddDoor("lost", "no_such_group");
        g_pScriptVars->LoadDeclarationText("float bOpenDoor 1\nfloat bStateDoor 0\nfloat seen 0\n", "vars");
    }
    // The level "town": a person at (4, 6) west of the wall and the doors given,
    // the gate's approach cells on both sides of the gap.
    void EnterWith(const std::vector<SSefEntry>& doors)
    {
        SSefFile sef;
        sef.pack = "town";
        sef.persons = {Placement("guard", 4, 6)};
        sef.doors = doors;
        sef.groups = {{"gate_approach", {{8, 6}, {8, 7}, {10, 6}, {10, 7}}}};
        for (const char* kind : {"multiplayer", "single"})
            m_fake.m_files.Add(std::string("levels\\") + kind + "\\town\\town.sef", BuildSef(sef));
        Server().EnterLevel("town", 0);
        Frame();
    }
    CDoor* Door(const char* name) { return CDoor::FromObject(Server().FindDoorByName(name)); }
    // How many of the gap's two sub-cells block both walking and sight.
    int GapBlocked()
    {
        int blocked = 0;
        for (int32_t y : {6, 7})
            blocked += m_fake.m_location.TestCellFlags(9, y, CELL_BLOCKS_WALKING) != 0 &&
                       m_fake.m_location.TestCellFlags(9, y, CELL_BLOCKS_SIGHT) != 0;
        return blocked;
    }
    bool WayAcross()
    {
        SCellPoint points[64] = {};
        SPathRequest request{};
        request.m_fromX = 4;
        request.m_fromY = 6;
        request.m_toX = 14;
        request.m_toY = 6;
        request.m_pFootprint = ONE_CELL;
        request.m_footprintCount = 1;
        request.m_goalOccupantId = -1;
        request.m_pPath = points;
        request.m_pathCapacity = 64;
        return g_pPathFinder->FindPath(&request) == 1;
    }
    void AddGateScript(const std::string& text)
    {
        m_fake.m_files.Add("levels\\multiplayer\\town\\scripts\\gate.scr", text);
    }
    void RunQueue(CPerson& person)
    {
        for (int i = 0; i < 80 && !person.m_actions.IsEmpty(); ++i)
            Frame();
        Frame();
    }
};
} // namespace

TEST_F(DoorTest, TheOpenStateFromTheLevelSetsOrClearsTheMapGroup)
{
    const struct
    {
        const char* opened; // null: no key
        int32_t state;
        int gap;
    } cases[] = {{nullptr, 0, 2}, {"0", 0, 2}, {"1", 1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opened != nullptr ? c.opened : "none");
        std::vector<std::pair<std::string, std::string>> keys = {{"literary_name_open", "2"},
                                                                 {"literary_name_close", "3"},
                                                                 {"is_inversed", "1"},
                                                                 {"odd_key", "7"},
                                                                 {"cells_name", "\"gate_approach\""}};
        if (c.opened != nullptr)
            keys.emplace_back("is_opened", c.opened);
        EnterWith({Gate(keys)});
        CDoor* gate = Door("gate");
        ASSERT_NE(gate, nullptr);
        EXPECT_EQ(gate->m_state.m_animation, c.state);
        EXPECT_EQ(gate->m_state.m_hSprite, 0);
        EXPECT_EQ(gate->m_state.m_direction, 1);
        EXPECT_EQ(gate->m_state.m_values[0], 2);
        EXPECT_EQ(gate->m_state.m_values[1], 3);
        EXPECT_EQ(gate->m_state.m_type, OBJECT_DOOR | 0x200);
        EXPECT_STREQ(gate->m_cellsName.c_str(), "gate_approach");
        EXPECT_EQ(GapBlocked(), c.gap);
        EXPECT_EQ(WayAcross(), c.gap == 0);
        Server().UnloadLevel();
        Server().LevelCache().Clear();
        // The map keeps its bits between loads here: the next case starts open.
        m_fake.m_location.ClearGroupFlags(0, BOTH);
    }
}

TEST_F(DoorTest, AWayThroughTheGapExistsExactlyWhileTheGateIsOpen)
{
    EnterWith({Gate({{"cells_name", "\"gate_approach\""}})});
    CDoor* gate = Door("gate");
    ASSERT_NE(gate, nullptr);
    EXPECT_FALSE(WayAcross());
    for (int32_t state : {1, 0, 2, 0})
    {
        gate->SetOpen(state);
        EXPECT_EQ(gate->m_state.m_animation, state);
        EXPECT_EQ(WayAcross(), state != 0) << state;
        // Sight goes with walking.
        EXPECT_EQ(m_fake.m_location.TestCellFlags(9, 7, CELL_BLOCKS_SIGHT) != 0, state == 0) << state;
    }
    // A script sets the state directly, past the gate's own script.
    for (int32_t state : {1, 0})
    {
        m_fake.m_files.Add("set.scr", "seen = RS_SetDoorState(\"gate\", " + std::to_string(state) + ");");
        ASSERT_EQ(CDialogScript::RunFile("set.scr", g_pScriptVars), 1);
        EXPECT_EQ(gate->m_state.m_animation, state);
        EXPECT_EQ(WayAcross(), state != 0) << state;
    }
}

TEST_F(DoorTest, APersonWalksToTheNearestApproachCellAndUsesTheGate)
{
    EnterWith({Gate({{"cells_name", "\"gate_approach\""}})});
    CPerson& hero = *Person(0);
    CDoor* gate = Door("gate");
    ASSERT_NE(gate, nullptr);
    hero.UseObject(gate);
    ASSERT_EQ(hero.m_actions.Waiting(), 2u);
    EXPECT_EQ(hero.m_actions.Peek(0).m_command, PERSON_STATE_GO);
    EXPECT_EQ(hero.m_actions.Peek(0).m_arg1, 8);
    EXPECT_EQ(hero.m_actions.Peek(0).m_arg2, 6);
    EXPECT_EQ(hero.m_actions.Peek(1).m_command, PERSON_COMMAND_USE_DOOR);
    RunQueue(hero);
    EXPECT_EQ(hero.m_cellX, 8);
    EXPECT_EQ(gate->m_state.m_animation, 1);
    EXPECT_TRUE(WayAcross());
    // From the approach cell itself: no walk, and the gate shuts again.
    hero.UseObject(gate);
    ASSERT_EQ(hero.m_actions.Waiting(), 1u);
    RunQueue(hero);
    EXPECT_EQ(gate->m_state.m_animation, 0);
    EXPECT_FALSE(WayAcross());
}

TEST_F(DoorTest, TheNearestApproachCellIsTheFirstOfEqualOnes)
{
    EnterWith({Gate({{"cells_name", "\"gate_approach\""}}), SSefEntry{"bare", {}}});
    SCellPoint cell{};
    Door("gate")->GetNearestApproachCell(&cell, 9, 6); // (8, 6) and (10, 6) are both 1 away
    EXPECT_EQ(cell.x, 8);
    EXPECT_EQ(cell.y, 6);
    Door("gate")->GetNearestApproachCell(&cell, 12, 8);
    EXPECT_EQ(cell.x, 10);
    EXPECT_EQ(cell.y, 7);
    // No group named, or a name the level lacks: no cell, and a use pushes nothing.
    Door("bare")->GetNearestApproachCell(&cell, 9, 6);
    EXPECT_EQ(cell.x, -1);
    Door("bare")->m_cellsName.Assign("nowhere");
    Door("bare")->GetNearestApproachCell(&cell, 9, 6);
    EXPECT_EQ(cell.x, -1);
    Person(0)->UseObject(Door("bare"));
    EXPECT_TRUE(Person(0)->m_actions.IsEmpty());
}

TEST_F(DoorTest, TheScriptDecidesThroughBOpenDoor)
{
    EnterWith({Gate({{"script_name", "\"gate.scr\""}})});
    CDoor* gate = Door("gate");
    ASSERT_NE(gate, nullptr);
    const struct
    {
        const char* script; // null: no file
        int32_t state;
        int32_t allowed;
    } cases[] = {
        {nullptr, 0, 1},            // an unreadable file is not run: the door changes
        {"bOpenDoor = 0;", 0, 0},   // refused
        {"bOpenDoor = 0.5;", 0, 0}, // truncated: refused
        {"bOpenDoor = 1.5;", 0, 1},
        {"bOpenDoor = bStateDoor;", 0, 0}, // the script sees the state
        {"bOpenDoor = bStateDoor;", 1, 1},
        {"seen = 7;", 0, 1}, // leaving it: 1.0 as set before the run
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script != nullptr ? c.script : "no file");
        m_fake.m_files.Remove("levels\\multiplayer\\town\\scripts\\gate.scr");
        if (c.script != nullptr)
            AddGateScript(c.script);
        gate->SetOpen(c.state);
        g_pScriptVars->SetNumber("bOpenDoor", 9.0);
        EXPECT_EQ(gate->MayToggle(), c.allowed);
        EXPECT_EQ(gate->m_state.m_animation, c.state);
    }
    EXPECT_EQ(g_pScriptVars->GetNumber("seen"), 7.0);

    // A refusing script leaves the gate as it is when a person uses it.
    AddGateScript("bOpenDoor = 0;");
    gate->SetOpen(0);
    Person(0)->m_actions.Push(AC_NONE, PERSON_COMMAND_USE_DOOR, gate->m_state.m_id, 0);
    RunQueue(*Person(0));
    EXPECT_EQ(gate->m_state.m_animation, 0);
    EXPECT_EQ(GapBlocked(), 2);
}

TEST_F(DoorTest, NoChangeInTurnBasedModeAndNoScriptMeansYes)
{
    EnterWith({Gate({}), SSefEntry{"lost", {{"script_name", "\"gate.scr\""}}}});
    AddGateScript("seen = seen + 1;");
    EXPECT_EQ(Door("gate")->MayToggle(), 1);
    Server().SetTurnBased(1);
    ASSERT_NE(Server().IsTurnBased(), 0);
    g_pScriptVars->SetNumber("bOpenDoor", 0.0);
    EXPECT_EQ(Door("lost")->MayToggle(), 0);
    EXPECT_EQ(g_pScriptVars->GetNumber("bOpenDoor"), 1.0);
    EXPECT_EQ(g_pScriptVars->GetNumber("seen"), 0.0);
}

TEST_F(DoorTest, AScriptNameThatIsNoPlainFileNameIsTakenAsAMissingFile)
{
    m_fake.m_files.Add("levels\\multiplayer\\town\\x.scr", "bOpenDoor = 0;");
    for (const char* name : {"..\\x.scr", "sub/x.scr", "c:x.scr"})
    {
        SCOPED_TRACE(name);
        m_fake.m_printed.clear();
        EnterWith({Gate({{"script_name", std::string("\"") + name + "\""}})});
        EXPECT_EQ(Door("gate")->MayToggle(), 1);
        EXPECT_EQ(Door("gate")->MayToggle(), 1);
        EXPECT_EQ(std::count_if(m_fake.m_printed.begin(), m_fake.m_printed.end(),
                                [](const std::string& line)
                                { return line.find("is not a file name") != std::string::npos; }),
                  1);
        Server().UnloadLevel();
        Server().LevelCache().Clear();
    }
}

TEST_F(DoorTest, TheRecordByteForByteAndAnExhaustedStream)
{
    EnterWith({Gate({{"literary_name_open", "2"},
                     {"literary_name_close", "3"},
                     {"script_name", "\"gate.scr\""},
                     {"cells_name", "\"gate_approach\""},
                     {"is_opened", "1"},
                     {"is_inversed", "1"}})});
    CMemStream stream;
    Door("gate")->Save(&stream);
    const std::string expected = std::string("\x04\0\0\0gate", 8) + std::string("\x02\0\0\0\x03\0\0\0", 8) +
                                 std::string("\x08\0\0\0gate.scr", 12) +
                                 std::string("\x0d\0\0\0gate_approach", 17) +
                                 std::string("\x01\0\0\0\x01\0\0\0", 8);
    ASSERT_EQ(stream.m_size, expected.size());
    EXPECT_EQ(std::memcmp(stream.m_pData, expected.data(), expected.size()), 0);

    // Read back into a fresh door: bound, and the gap cleared because it is open.
    m_fake.m_location.SetGroupFlags(0, BOTH);
    stream.Seek(0, 0);
    CDoor copy;
    copy.Load(&stream, 7);
    EXPECT_EQ(copy.m_state.m_id, 7);
    EXPECT_STREQ(copy.m_techName.c_str(), "gate");
    EXPECT_STREQ(copy.m_scriptName.c_str(), "gate.scr");
    EXPECT_EQ(copy.m_state.m_values[1], 3);
    EXPECT_EQ(copy.m_state.m_animation, 1);
    EXPECT_EQ(copy.m_state.m_type & 0x200, 0x200);
    EXPECT_EQ(GapBlocked(), 0);

    // Cut after the name: the integers read -1 (which opens), the texts empty.
    CMemStream cut;
    cut.Write(expected.data(), 8);
    cut.Seek(0, 0);
    CDoor partial;
    partial.Load(&cut, 8);
    EXPECT_STREQ(partial.m_techName.c_str(), "gate");
    EXPECT_EQ(partial.m_state.m_values[0], -1);
    EXPECT_EQ(partial.m_state.m_animation, -1);
    EXPECT_EQ(partial.m_state.m_direction, -1);
    EXPECT_EQ(partial.m_scriptName.m_length, 0u);
    EXPECT_EQ(partial.MayToggle(), 1);
}

TEST_F(DoorTest, ADoorTheMapDoesNotKnowStaysUnboundAndKeepsItsState)
{
    // "ghost" is not in the door block; "lost" names a map group the map lacks.
    EnterWith({SSefEntry{"ghost", {{"is_opened", "0"}}}, SSefEntry{"lost", {{"is_opened", "0"}}}});
    const auto said = [&](const char* text)
    {
        return std::count_if(m_fake.m_printed.begin(), m_fake.m_printed.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(said("Door \"ghost\": the level map has no such door"), 1);
    EXPECT_EQ(said("Door \"lost\": the level map lacks the door's cell group"), 1);
    for (const char* name : {"ghost", "lost"})
    {
        SCOPED_TRACE(name);
        CDoor* door = Door(name);
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(door->m_state.m_type, OBJECT_DOOR);
        EXPECT_FALSE(door->IsBound());
        door->SetOpen(1);
        door->SetOpen(0);
        EXPECT_EQ(door->m_state.m_animation, 0);
        CMemStream stream;
        door->Save(&stream);
        stream.Seek(0, 0);
        CDoor copy;
        copy.Load(&stream, 9);
        EXPECT_EQ(copy.m_state.m_animation, 0);
        EXPECT_STREQ(copy.m_techName.c_str(), name);
    }
    // Nothing blocked: the map's only group, the gap, stays open.
    EXPECT_EQ(GapBlocked(), 0);
    EXPECT_TRUE(WayAcross());
}

TEST_F(DoorTest, TheLevelCacheKeepsTheGateOpen)
{
    EnterWith({Gate({{"cells_name", "\"gate_approach\""}})});
    Door("gate")->SetOpen(1);
    Server().UnloadLevel();
    // The host's map is read again at the entry: the gap starts shut.
    m_fake.m_location.SetGroupFlags(0, BOTH);
    Server().EnterLevel("town", 0);
    Frame();
    ASSERT_NE(Door("gate"), nullptr);
    EXPECT_EQ(Door("gate")->m_state.m_animation, 1);
    EXPECT_EQ(GapBlocked(), 0);
}
