// The built-ins in a level with persons and items: the lookups of persons,
// owners, members, doors, triggers and interface texts, items moved by scripts,
// role values, the calendar, location access, the weather and the tribes.
#include "ItemPersonFixture.h"
#include "ScriptFixture.h"
#include "runtime/CVarList.h"
#include "server/core/ClientSlot.h"
#include "server/core/GameClock.h"
#include "server/core/Weather.h"
#include "server/rules/Tribes.h"
#include "server/script/ScriptBuiltins.h"
#include "server/script/ScriptVariables.h"
#include "tools/datatool/LocationWriter.h"

#include <memory>
#include <string>
#include <vector>

using namespace persontest;

namespace
{
// The ids follow the order of sef.persons in SetUp: "guard" is placed first and gets 0, "child"
// gets 1. Reordering the placements would swap the two in each test.
constexpr int32_t HERO = 0;
constexpr int32_t CHILD = 1;

// Puts two placed persons into a level and makes the first one client 0's. The tests feed script
// text to Run, then compare the value left in r, and often the server's own objects too, so that a
// built-in has to report the right result and also have the right effect.
class BuiltinsWorldTest : public itemtest::ItemPersonTest
{
  protected:
    // Items, person data, the child's script and the level file must be in place before
    // EnterLevel, which builds the persons from them. The client slot and the inventories come
    // after it, because they need those persons.
    void SetUp() override
    {
        ItemPersonTest::SetUp();
        gv_in_game->SetInt(1);
        ch_max_primary_value->SetInt(30);
        m_items.Define("ITEM_BREAD", 5, T_FOOD, 20);
        m_items.Define("MON_1_0_1", 6, T_MONEY, 100000);
        m_personData.Add("child", 2);
        AddScript("child", BasicPersonScript("child"));
        SSefFile sef;
        sef.pack = "town";
        sef.persons = {Placement("guard", 2, 2), Placement("child", 4, 2)};
        sef.entrances = {{"0", 3, 3, "DOWN"}};
        // The same level is stored under both folders, so EnterLevel finds it whichever mode the
        // game is in.
        for (const char* kind : {"multiplayer", "single"})
            m_fake.m_files.Add(std::string("levels\\") + kind + "\\town\\town.sef", BuildSef(sef));
        Server().EnterLevel("town", 0);
        Frame();
        // The guard is client 0's person: the hero.
        ASSERT_TRUE(Server().Clients().Put(0, new SClientSlot));
        // The slot is filled by hand instead of through a connect and a spawn, so the hero is a
        // person the level placed and its id is known beforehand.
        Server().Clients().Get(0)->m_personId = HERO;
        // An inventory a person already has is kept. Both need one, since Count uses the inventory
        // without testing it for null.
        for (int32_t id : {HERO, CHILD})
            if (Person(id)->m_state.m_inventoryId < 0)
                Person(id)->m_state.m_inventoryId = Items().CreateInventory();
        m_texts = std::make_unique<CNameTable>(8);
        // 12 is the one id in the table, which makes 99 a missing text and 12 a present one in the
        // first test.
        m_texts->Add("a message", 12);
        m_fake.m_engine.m_pUserInterfaceTexts = m_texts.get();
    }
    // The globals and the engine's pointer are unhooked before the base class tears the server
    // down. The text table is freed last, when the engine no longer points to it.
    void TearDown() override
    {
        m_fake.m_engine.m_pUserInterfaceTexts = nullptr;
        // The fixture's own clock is never the server's to delete.
        if (g_pGameClock == &m_clock)
            g_pGameClock = nullptr;
        // As with the clock, just the fixture's own table is unhooked; any other is left to the
        // base teardown.
        if (g_pTribes == m_tribes.get())
            g_pTribes = nullptr;
        gv_in_game->SetInt(0);
        ItemPersonTest::TearDown();
        m_texts.reset();
    }

    // Runs the statements with the float r and the int i declared; r's value.
    double Run(const std::string& statements)
    {
        // The variables live in g_pScriptVars and outlast the script, so r still holds the
        // previous result if the statements don't assign it. The calendar test relies on this as
        // well: it sets a from outside and expects the next Run's declaration to keep it.
        auto opened = scripttest::Open("float r, a, b, c; int i; " + statements, g_pScriptVars);
        opened->m_script.Run(g_pScriptVars);
        return g_pScriptVars->GetNumber("r");
    }
    // Reads the inventory directly, so an item check doesn't depend on the built-ins under test.
    // The id must be that of a person with an inventory.
    uint32_t Count(int32_t id, const char* item)
    {
        return Items().GetInventory(Person(id)->m_state.m_inventoryId)->CountItemsByName(item);
    }

    std::unique_ptr<CNameTable> m_texts;
};

TEST_F(BuiltinsWorldTest, WhatIsNotThereGivesTheFailureValueAndOneLine)
{
    struct SCase
    {
        const char* call;
        double result;
        const char* line;
    };
    // "ghost" names nothing at all, while "child" exists but hasn't joined the hero's party, which
    // is why RS_AllyCmd reports a missing member. The two party calls fail with -1, the others
    // with 0.
    const SCase cases[] = {
        {"RS_GetPersonParameterI(\"ghost\", \"LIFE\")", 0,
         "Script: RS_GetPersonParameterI: no person \"ghost\""},
        {"RS_SetInjured(\"ghost\", 1)", 0, "Script: RS_SetInjured: no person \"ghost\""},
        {"RS_AddToHeroPartyName(\"ghost\")", -1, "Script: RS_AddToHeroPartyName: no person \"ghost\""},
        {"RS_RemoveFromHeroPartyName(\"ghost\")", -1,
         "Script: RS_RemoveFromHeroPartyName: no person \"ghost\""},
        {"RS_TestPersonHasItem(\"ghost\", \"ITEM_BREAD\")", 0,
         "Script: RS_TestPersonHasItem: no owner \"ghost\""},
        {"RS_PersonTransferItemI(\"guard\", \"ghost\", \"ITEM_BREAD\", 1)", 0,
         "Script: RS_PersonTransferItemI: no owner \"ghost\""},
        {"RS_PersonAddItem(\"ghost\", \"ITEM_BREAD\", 1)", 0, "Script: RS_PersonAddItem: no owner \"ghost\""},
        {"RS_AllyCmd(\"child\", \"CMD_ALLY_ALL_TARGET\")", 0, "Script: RS_AllyCmd: no member \"child\""},
        {"RS_EnableTrigger(\"ghost\", 1)", 0, "Script: RS_EnableTrigger: no trigger \"ghost\""},
        {"RS_SetDoorState(\"ghost\", 1)", 0, "Script: RS_SetDoorState: no door \"ghost\""},
        {"RS_StartDialog(\"ghost\", \"talk\")", 0, "Script: RS_StartDialog: no object \"ghost\""},
        {"RS_ShowMessage(99)", 0, "Script: RS_ShowMessage: no text id \"99\""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.call);
        m_fake.m_printed.clear();
        m_fake.m_commands.m_lines.clear();
        // r is set to 5 first, so a 0 or -1 must come from the call itself. The statement runs
        // twice in one script, yet one printed line is expected: the repeated failure stays quiet.
        const std::string statement = std::string("r = 5; r = ") + c.call + ";";
        EXPECT_EQ(Run(statement + statement), c.result);
        ASSERT_EQ(m_fake.m_printed.size(), 1u);
        EXPECT_EQ(m_fake.m_printed[0], c.line);
        EXPECT_TRUE(m_fake.m_commands.m_lines.empty());
    }
    // Nothing reached the client of the hero; a text the table holds does.
    EXPECT_EQ(Server().Clients().Get(0)->m_activizationArgs[0], -1);
    // The failed call with 99 left the first argument at -1; the known text now puts its id there.
    Run("r = RS_ShowMessage(12);");
    EXPECT_EQ(Server().Clients().Get(0)->m_activizationArgs[0], 12);
}

TEST_F(BuiltinsWorldTest, ItemsMoveBetweenOwnersWithoutPiecesMadeFromNothing)
{
    EXPECT_EQ(Run("r = RS_PersonAddItem(\"guard\", \"ITEM_BREAD\", 5); r = RS_GetItemCountI(\"guard\", "
                  "\"ITEM_BREAD\");"),
              5);
    // A negative count would be billions of pieces: nothing is made.
    EXPECT_EQ(Run("i = -1; r = RS_PersonAddItem(\"guard\", \"ITEM_BREAD\", i); r = "
                  "RS_GetItemCountI(\"guard\", \"ITEM_BREAD\");"),
              5);
    // Of the guard's 5 pieces 2 move, leaving 3 with the guard and 2 with the child.
    EXPECT_EQ(Run("r = RS_PersonTransferItemI(\"guard\", \"child\", \"ITEM_BREAD\", 2);"), 1);
    EXPECT_EQ(Count(HERO, "ITEM_BREAD"), 3u);
    EXPECT_EQ(Count(CHILD, "ITEM_BREAD"), 2u);
    EXPECT_EQ(Run("r = RS_TestPersonHasItem(\"child\", \"ITEM_BREAD\");"), 1);
    // Kept: a negative count to remove takes every piece.
    Run("i = -1; r = RS_PersonRemoveItem(\"child\", \"ITEM_BREAD\", i);");
    EXPECT_EQ(Count(CHILD, "ITEM_BREAD"), 0u);
    EXPECT_EQ(Run("r = RS_TestPersonHasItem(\"child\", \"ITEM_BREAD\");"), 0);
    // The child's bread is gone by now, so the 3 pieces counted next are exactly those the guard
    // still had.
    EXPECT_EQ(Run("r = RS_PersonTransferAllItemsI(\"guard\", \"child\");"), 1);
    EXPECT_EQ(Count(CHILD, "ITEM_BREAD"), 3u);
    EXPECT_EQ(Count(HERO, "ITEM_BREAD"), 0u);
    EXPECT_EQ(Items().GetInventory(Person(CHILD)->m_state.m_inventoryId)->m_changed, 2);
    // RS_GetMoney takes no name and reads the hero's money, here the guard's: 70 pieces of this
    // item count as 70.
    EXPECT_EQ(Run("r = RS_PersonAddItem(\"guard\", \"MON_1_0_1\", 70); r = RS_GetMoney();"), 70);
    // Both owners exist, but the guard's bread has all gone to the child, so the transfer gives 0.
    EXPECT_EQ(Run("r = RS_PersonTransferItemI(\"guard\", \"child\", \"ITEM_BREAD\", 1);"), 0);
}

TEST_F(BuiltinsWorldTest, AContainerIsAnOwnerAfterThePersonsAndATriggerIsSwitchedByName)
{
    // A zone named like a person is not the owner of that name; one of its own is.
    for (const char* name : {"child", "chest"})
    {
        servertest::CTestObject* zone = Add(OBJECT_TRIGGER);
        zone->m_techName.Assign(name);
        zone->m_state.m_inventoryId = Items().CreateInventory();
    }
    // If zones were searched before persons, the single piece for "child" would land in the zone
    // of that name and the count below would be 0.
    Run("r = RS_PersonAddItem(\"chest\", \"ITEM_BREAD\", 4); r = RS_PersonAddItem(\"child\", \"ITEM_BREAD\", "
        "1);");
    EXPECT_EQ(Count(CHILD, "ITEM_BREAD"), 1u);
    EXPECT_EQ(Run("r = RS_PersonTransferItemI(\"chest\", \"guard\", \"ITEM_BREAD\", 3);"), 1);
    EXPECT_EQ(Count(HERO, "ITEM_BREAD"), 3u);
    // 4 pieces less the 3 transferred leave 1 in the chest.
    EXPECT_EQ(Run("r = RS_TestPersonHasItem(\"chest\", \"ITEM_BREAD\");"), 1);
    CServerObject* chest = Server().FindTriggerByName("chest");
    ASSERT_NE(chest, nullptr);
    const int32_t type = chest->m_state.m_type;
    // 2 switches the trigger on just as 1 would. Comparing the whole type word also shows that the
    // bits beside 0x100 stay as they were.
    Run("r = RS_EnableTrigger(\"chest\", 2);");
    EXPECT_EQ(chest->m_state.m_type, type | 0x100);
    Run("r = RS_EnableTrigger(\"chest\", 0);");
    EXPECT_EQ(chest->m_state.m_type, type & ~0x100);
}

TEST_F(BuiltinsWorldTest, RoleValuesAndStatesChangeByName)
{
    EXPECT_EQ(Run("r = RS_SetPersonParameterI(\"child\", \"STRENGTH\", 12);"
                  "r = RS_GetPersonParameterI(\"child\", \"STRENGTH\");"),
              12);
    // Outside an attribute's limits nothing changes; other names do nothing.
    EXPECT_EQ(Run("r = RS_SetPersonParameterI(\"child\", \"STRENGTH\", 0);"
                  "r = RS_SetPersonParameterI(\"child\", \"BEAUTY\", 3);"
                  "r = RS_GetPersonParameterI(\"child\", \"STRENGTH\");"),
              12);
    // r was 12 after the previous script, so this 0 is the call's own answer for an unknown name.
    EXPECT_EQ(Run("r = RS_GetPersonParameterI(\"child\", \"BEAUTY\");"), 0);
    Run("r = RS_SetPersonParameterI(\"child\", \"LIFE\", 1);");
    EXPECT_EQ(Person(CHILD)->m_hp, 1);
    // Any state but 0 is meant to end up as 1: the 7 is not stored as it is.
    Run("r = RS_SetUndeadState(\"child\", 7);");
    EXPECT_EQ(Person(CHILD)->m_undead, 1);
    Run("r = RS_SetUndeadState(\"child\", 0);");
    EXPECT_EQ(Person(CHILD)->m_undead, 0);
    EXPECT_EQ(Run("r = RS_IsPersonExistsI(\"\", \"child\");"), 1);
    EXPECT_EQ(Run("r = RS_TestHeroHasPartyName(\"child\");"), 0);
}

TEST_F(BuiltinsWorldTest, APersonJoinsTheHerosPartyOnceTakesOrdersAndLeaves)
{
    EXPECT_EQ(Run("r = RS_AddToHeroPartyName(\"child\");"), 3);
    // Joining again gives the same 3 as the first time, but the follower count stays at 1.
    EXPECT_EQ(Run("r = RS_AddToHeroPartyName(\"child\");"), 3);
    EXPECT_EQ(Person(HERO)->m_followerCount, 1);
    // The guard is the hero, who can't join his own party: the call gives -1 and he gets no
    // leader.
    EXPECT_EQ(Run("r = RS_AddToHeroPartyName(\"guard\");"), -1);
    EXPECT_EQ(Person(HERO)->m_leaderId, -1);
    EXPECT_EQ(Run("r = RS_TestHeroHasPartyName(\"child\");"), 1);
    Run("r = RS_AllyCmd(\"child\", \"CMD_ALLY_HERO_TARGET\");");
    EXPECT_EQ(Person(CHILD)->m_allyCommand, CMD_ALLY_HERO_TARGET);
    // An unknown order name isn't ignored: it replaces the earlier order with
    // CMD_ALLY_DO_NOT_FIGHT.
    Run("r = RS_AllyCmd(\"child\", \"hero target\");");
    EXPECT_EQ(Person(CHILD)->m_allyCommand, CMD_ALLY_DO_NOT_FIGHT);
    EXPECT_EQ(Run("r = RS_RemoveFromHeroPartyName(\"child\");"), 4);
    EXPECT_EQ(Run("r = RS_TestHeroHasPartyName(\"child\");"), 0);
}

TEST_F(BuiltinsWorldTest, AFloatArgumentFailsTheCheckAnIntDoesNot)
{
    // The hero's group shares the experience; the hero is alone.
    const int32_t before = Person(HERO)->m_role.m_words[ROLE_EXPERIENCE];
    // a + 1 is a float expression, so the call is refused and adds nothing, without printing a
    // line. The int variable and the literal below pass and add 5 + 7 = 12.
    Run("a = 1; r = RS_AddExp(a + 1);");
    EXPECT_EQ(Person(HERO)->m_role.m_words[ROLE_EXPERIENCE], before);
    Run("i = 5; r = RS_AddExp(i); r = RS_AddExp(7);");
    EXPECT_EQ(Person(HERO)->m_role.m_words[ROLE_EXPERIENCE], before + 12);
    EXPECT_TRUE(m_fake.m_printed.empty());
}

TEST_F(BuiltinsWorldTest, TheCalendarAndItsEvents)
{
    g_pGameClock = &m_clock;
    SGameTime start{1000, 1, 1, 0, 0, 0, 0, 0};
    m_clock.SetTime(&start);
    // 50 hours are two days and 2 hours, so day 1 at 0:00 becomes day 3 at 2:30.
    Run("r = RS_AddTime(50, 30);");
    SGameTime now{};
    m_clock.GetTime(&now);
    EXPECT_EQ(now.m_day, 3);
    EXPECT_EQ(now.m_hour, 2);
    EXPECT_EQ(now.m_minute, 30);
    EXPECT_EQ(Run("r = RS_GetCurrentTimeOfDayI();"), 2);
    EXPECT_EQ(Run("r = RS_GetDaysFromBeginningI();"), CGameClock::DayNumber(&now));
    const double event = Run("r = RS_SetEvent(0, 2);");
    EXPECT_GT(event, 0);
    // The event's id reaches the next scripts through a, and each copies it into the int i so that
    // the call gets an int argument.
    g_pScriptVars->SetNumber("a", event);
    EXPECT_EQ(Run("i = a; r = RS_GetEvent(i);"), 0);
    // The event was not yet due when it was set; three hours later it is, and RS_GetEvent turns
    // from 0 to 1.
    Run("r = RS_AddTime(3, 0);");
    EXPECT_EQ(Run("i = a; r = RS_GetEvent(i);"), 1);
    EXPECT_EQ(Run("i = a; r = RS_ClearEvent(i); r = RS_GetEvent(i);"), 0);
    // Kept: the hours are unsigned, so a negative count moves the clock forward.
    const int64_t before = CGameClock::DayNumber(&now);
    // Read as a 32-bit unsigned number, -24 is 4294967272 hours, or nearly 179 million days, far
    // beyond the 1000 days tested for.
    Run("i = -24; r = RS_AddTime(i, 0);");
    m_clock.GetTime(&now);
    EXPECT_GT(CGameClock::DayNumber(&now), before + 1000);
}

TEST_F(BuiltinsWorldTest, LocationAccessWeatherAndTribes)
{
    // The variable's name is the location's name with "_state" added. "castle" gets none here, and
    // the type of -1 below shows that the call doesn't create one.
    g_pScriptVars->Create("town_state", VAR_DWORD, 0);
    Run("i = -1; r = RS_SetLocationAccess(\"town\", i); r = RS_SetLocationAccess(\"castle\", 1);");
    // The variable is a DWORD, so -1 reads back as 4294967295.
    EXPECT_EQ(g_pScriptVars->GetNumber("town_state"), 4294967295.0);
    EXPECT_EQ(g_pScriptVars->GetType("castle_state"), -1);
    ASSERT_NE(g_pWeather, nullptr);
    Run("r = RS_SetWeather(2);");
    EXPECT_EQ(g_pWeather->GetWeather(), 0x10002);
    // 2 was stored with the bit 0x10000 set beside it; 3 leaves the whole value at 0, that bit
    // included.
    Run("r = RS_SetWeather(3);");
    EXPECT_EQ(g_pWeather->GetWeather(), 0);
    UseTribes({"hero", "beasts"});
    EXPECT_EQ(Run("r = RS_SetTribesRelation(\"hero\", \"beasts\", \"EVIL\"); r = "
                  "RS_GetTribesRelation(\"hero\", \"beasts\");"),
              1);
    // A relation has a direction: the beasts' view of the hero keeps its 2 after the hero's view
    // of them became 1.
    EXPECT_EQ(Run("r = RS_GetTribesRelation(\"beasts\", \"hero\");"), 2);
    EXPECT_EQ(Run("r = RS_SetTribesRelation(\"hero\", \"beasts\", \"FOND\"); r = "
                  "RS_GetTribesRelation(\"hero\", \"beasts\");"),
              2);
}
} // namespace
