// Spawning a client's hero and the client events, on levels with real persons: the
// hero arrives at the entrance, and every event is checked against the world and
// against what its client may do before it changes anything.
#include "server/core/ClientEvents.h"
#include "PersonFixture.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ObjectFactory.h"
#include "server/items/ItemManager.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/script/DialogServer.h"
#include "server/world/PathFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

using namespace persontest;

namespace
{
class ClientEventsTest : public PersonTest
{
  protected:
    void SetUp() override
    {
        PersonTest::SetUp();
        gv_in_game->SetInt(1);
        gv_pause->SetInt(0);
        d_go_to_cast->SetInt(1);
        sv_cheats->SetInt(0);
        // A single player's hero arrives on the entrance cell itself, beside the
        // guard; the multiplayer search for a free footprint has its own case.
        gv_is_multiplayer->SetInt(0);
    }
    void TearDown() override
    {
        gv_in_game->SetInt(0);
        gv_is_multiplayer->SetInt(1);
        PersonTest::TearDown();
    }

    // "town" with a guard at 2,2 (id 0) and entrances "0" at 3,3 and "gate" at 8,6,
    // entered, and client 0 connected and spawned there.
    CPerson& Spawned(const char* entrance = "0")
    {
        SSefFile sef;
        sef.pack = "town";
        sef.persons = {Placement("guard", 2, 2)};
        sef.entrances = {{"0", 3, 3, "DOWN"}, {"gate", 8, 6, "LEFT"}};
        for (const char* kind : {"multiplayer", "single"})
            m_fake.m_files.Add(std::string("levels\\") + kind + "\\town\\town.sef", BuildSef(sef));
        Server().EnterLevel("town", 0);
        Frame();
        EXPECT_EQ(Server().ClientConnect(0, "Bo", "10.0.0.7"), 1);
        Server().Clients().SetNextSpawnEntrance(entrance);
        Server().SpawnClient(0);
        CPerson* hero = Person(Slot(0)->m_personId);
        EXPECT_NE(hero, nullptr);
        return *hero;
    }
    SClientSlot* Slot(int32_t client) { return Server().Clients().Get(client); }
    void Event(int32_t type, int32_t a = 0, int32_t b = 0, int32_t c = -1, int32_t client = 0)
    {
        Server().OnClientEvent(client, type, a, b, c);
    }
};

TEST_F(ClientEventsTest, TheHeroArrivesAtTheEntranceWithItsCameraAddressAndWeapon)
{
    gv_pause->SetInt(1);
    CPerson& hero = Spawned();
    EXPECT_STREQ(hero.m_techName.c_str(), "Hero");
    EXPECT_EQ(hero.m_controlMode, 0);
    EXPECT_EQ(hero.m_clientIndex, 0);
    EXPECT_EQ(hero.m_cellX, 3);
    EXPECT_EQ(hero.m_cellY, 3);
    EXPECT_STREQ(hero.m_clientAddress.c_str(), "10.0.0.7");
    SClientSlot& slot = *Slot(0);
    EXPECT_EQ(slot.m_cameraX, hero.m_state.m_x);
    EXPECT_EQ(slot.m_cameraY, hero.m_state.m_y);
    EXPECT_EQ(slot.m_activizationTypes[0], ACT_WEAPON_IMPACT);
    EXPECT_EQ(slot.m_impactMasks, -1);
    EXPECT_EQ(m_fake.m_printed.back(), "Client \"Bo\" was spawned.");
    EXPECT_EQ(Lines().back(), (std::pair<std::string, int32_t>{"gv_pause 0", 1}));
    EXPECT_EQ(Server().Level().ArePeriodicScriptsEnabled(), 1);
    EXPECT_EQ(m_fake.m_baselines.back().m_id, hero.m_state.m_id);
    EXPECT_EQ(Server().Clients().GetHeroId(), hero.m_state.m_id);
}

TEST_F(ClientEventsTest, AnUnknownEntranceTakesTheFirstAndNoGameSpawnsNothing)
{
    EXPECT_EQ(Spawned("nowhere").m_cellX, 3);
    ASSERT_EQ(Server().ClientConnect(1, "Al", "10.0.0.8"), 1);
    gv_in_game->SetInt(0);
    Server().SpawnClient(1);
    EXPECT_EQ(Slot(1)->m_personId, -1);
    Server().SpawnClient(7); // a free number
}

TEST_F(ClientEventsTest, APlayerPersonThatCannotBeMadeIsRefused)
{
    Spawned();
    ASSERT_EQ(Server().ClientConnect(1, "Al", "10.0.0.8"), 1);
    PFN_ObjectMaker previous = nullptr;
    ASSERT_TRUE(SetObjectMaker(
        OBJECT_PERSON, []() -> CServerObject* { return nullptr; }, &previous));
    const int32_t count = Server().Objects().Count();
    try
    {
        Server().SpawnClient(1);
        ADD_FAILURE() << "no exception";
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Sorry. Can't create player.");
    }
    SetObjectMaker(OBJECT_PERSON, previous);
    EXPECT_EQ(Server().Objects().Count(), count);
    EXPECT_EQ(Slot(1)->m_personId, -1);
}

TEST_F(ClientEventsTest, RoleDataASpawningClientSendsIsHeldToAHerosLimits)
{
    SSefFile sef;
    sef.pack = "town";
    for (const char* kind : {"multiplayer", "single"})
        m_fake.m_files.Add(std::string("levels\\") + kind + "\\town\\town.sef", BuildSef(sef));
    Server().EnterLevel("town", 0);
    ASSERT_EQ(Server().ClientConnect(0, "Bo", "x"), 1);
    SRoleData* in = Server().GetClientRoleData(0);
    for (int32_t& word : in->m_words)
        word = 255;
    in->m_words[ROLE_EXPERIENCE] = -40;
    in->m_words[ROLE_STRENGTH] = 0;
    Server().SpawnClient(0);
    CPerson* hero = Person(Slot(0)->m_personId);
    ASSERT_NE(hero, nullptr);
    const int32_t* words = hero->m_role.m_words;
    EXPECT_EQ(words[ROLE_STRENGTH], 1);
    EXPECT_EQ(words[ROLE_LUCK], ch_max_primary_value->m_nValue);
    EXPECT_EQ(words[ROLE_SKILLS], ch_max_skill_value->m_nValue);
    EXPECT_EQ(words[ROLE_SKILLS + ROLE_SKILL_COUNT - 1], ch_max_skill_value->m_nValue);
    EXPECT_EQ(words[ROLE_EXPERIENCE], 0);
    EXPECT_EQ(words[ROLE_SKILL_POINTS], 255);
    EXPECT_EQ(words[ROLE_PARTY], -1) << "a word the spawn message does not carry";
    EXPECT_EQ(words[ROLE_RECIPES], 0);
}

TEST_F(ClientEventsTest, ADisconnectedClientsPersonDies)
{
    CPerson& hero = Spawned();
    Server().ClientDisconnect(5); // free
    EXPECT_GT(hero.m_hp, 0);
    Server().ClientDisconnect(0);
    EXPECT_EQ(hero.m_hp, 0);
}

TEST_F(ClientEventsTest, APartyMemberAnotherPlayerPlaysIsNotHandedToASecondClientOfItsAddress)
{
    CPerson& hero = Spawned();
    const int32_t heroId = hero.m_state.m_id;
    Server().AddPartyMember(&hero);
    ASSERT_EQ(Server().ClientConnect(1, "Al", "10.0.0.7"), 1);
    Server().SpawnClient(1);
    EXPECT_EQ(Slot(0)->m_personId, heroId);
    EXPECT_EQ(hero.m_state.m_id, heroId);
    const int32_t second = Slot(1)->m_personId;
    EXPECT_NE(second, heroId);
    ASSERT_NE(Person(second), nullptr);
    EXPECT_EQ(Person(second)->m_clientIndex, 1);
}

// A client that drops and joins again from its address while its hero is still in
// the level: a dying hero stays a body and the client gets a new one; a living one
// is the client's again where it stands. Either way the table holds each person
// under one id, so the body's removal frees nothing another id still holds.
TEST_F(ClientEventsTest, AClientBackBeforeItsHeroLeftTheLevelGetsOnePersonUnderOneId)
{
    for (const bool dies : {true, false})
    {
        CPerson& hero = Spawned();
        const int32_t heroId = hero.m_state.m_id;
        ASSERT_EQ(Server().IsPartyMember(&hero), 1);
        hero.m_immortal = dies ? 0 : 1;
        Server().ClientDisconnect(0);
        Frame();
        ASSERT_EQ(Server().ClientConnect(0, "Bo", "10.0.0.7"), 1);
        Server().SpawnClient(0);
        const int32_t now = Slot(0)->m_personId;
        ASSERT_NE(Person(now), nullptr) << dies;
        EXPECT_EQ(now != heroId, dies);
        EXPECT_EQ(Person(now)->m_clientIndex, 0);
        auto holders = [&](const CServerObject* object)
        {
            int count = 0;
            for (int32_t id = Server().Objects().First(); id >= 0; id = Server().Objects().Next(id))
                count += Server().Objects().Get(id) == object ? 1 : 0;
            return count;
        };
        EXPECT_EQ(holders(Person(now)), 1) << dies;
        if (dies)
        {
            EXPECT_EQ(holders(Server().Objects().Get(heroId)), 1);
            // The body leaves; the frames after it read only living objects.
            Frames(80);
            EXPECT_EQ(Server().Objects().Get(heroId), nullptr);
            SObjectState states[256];
            EXPECT_EQ(Server().GetObjectStates(0, states), Server().Objects().Count());
            EXPECT_EQ(Server().IsPartyMember(Person(now)), 1);
        }
        Server().UnloadLevel();
    }
}

// A party member dying as the level is left stays with the level, so the party
// carries no body along.
TEST_F(ClientEventsTest, AMemberDyingAsTheLevelIsLeftStaysBehind)
{
    CPerson& hero = Spawned();
    ASSERT_EQ(Server().IsPartyMember(&hero), 1);
    hero.SetHP(0);
    Server().UnloadLevel();
    EXPECT_EQ(Server().Party().Count(), 0);
}

// In a multiplayer game every new hero arrives where a body of 3 x 3 cells is free
// near the entrance: the second one made there stood inside the first.
TEST_F(ClientEventsTest, NewHeroesOfAMultiplayerGameArriveOnCellsOfTheirOwn)
{
    gv_is_multiplayer->SetInt(1);
    CPerson& first = Spawned();
    ASSERT_EQ(Server().ClientConnect(1, "Al", "10.0.0.8"), 1);
    Server().SpawnClient(1);
    CPerson* second = Person(Slot(1)->m_personId);
    ASSERT_NE(second, nullptr);
    const CPerson& guard = *Person(0);
    const auto apart = [](const CPerson& a, const CPerson& b)
    { return std::abs(a.m_cellX - b.m_cellX) > 1 || std::abs(a.m_cellY - b.m_cellY) > 1; };
    EXPECT_TRUE(apart(first, guard)) << first.m_cellX << "," << first.m_cellY;
    EXPECT_TRUE(apart(*second, guard)) << second->m_cellX << "," << second->m_cellY;
    EXPECT_TRUE(apart(first, *second)) << first.m_cellX << "," << first.m_cellY << " and " << second->m_cellX
                                       << "," << second->m_cellY;
    // Each as near the entrance at 3,3 as the others leave room for.
    for (const CPerson* hero : {&first, second})
        EXPECT_LE(std::max(std::abs(hero->m_cellX - 3), std::abs(hero->m_cellY - 3)), 3);
}

// What each event changes in the world, from a spawned hero at 3,3 next to the
// guard at 2,2; a case that is refused must leave everything as it was.
TEST_F(ClientEventsTest, EachEventIsCheckedBeforeItActs)
{
    CPerson& hero = Spawned();
    CPerson& guard = *Person(0);
    const int32_t heroId = hero.m_state.m_id;
    struct SCase
    {
        const char* what;
        std::function<void()> run;
        std::function<bool()> changed;
        bool expected;
    };
    auto goal = [&hero](int32_t x, int32_t y)
    {
        return [&hero, x, y]()
        {
            return !hero.m_actions.IsEmpty() && hero.m_actions.Peek(0).m_command == PERSON_STATE_GO &&
                   hero.m_actions.Peek(0).m_arg1 == x && hero.m_actions.Peek(0).m_arg2 == y;
        };
    };
    auto opened = [this]() { return Slot(0)->m_activizationTypes[0] != ACT_NONE; };
    const SCase cases[] = {
        {"a move walks to the point's cell", [&] { Event(CEVENT_MOVE, 66, 58); }, goal(5, 6), true},
        {"the divisions truncate", [&] { Event(CEVENT_MOVE, -5, -5); }, goal(0, 0), true},
        {"a cell left of the grid", [&] { Event(CEVENT_MOVE, -12, 0); },
         [&] { return !hero.m_actions.IsEmpty(); }, false},
        {"a cell below the grid", [&] { Event(CEVENT_MOVE, 5000, 100); },
         [&] { return !hero.m_actions.IsEmpty(); }, false},
        {"use of a missing object", [&] { Event(CEVENT_USE, 77); }, [&] { return !hero.m_actions.IsEmpty(); },
         false},
        {"use of an id outside the table", [&] { Event(CEVENT_USE, 300); },
         [&] { return !hero.m_actions.IsEmpty(); }, false},
        {"use of a zombie",
         [&]
         {
             guard.m_isZombie = 1;
             Event(CEVENT_USE, 0);
         },
         [&] { return !hero.m_actions.IsEmpty(); }, false},
        {"use of a dead person",
         [&]
         {
             guard.m_hp = 0;
             Event(CEVENT_USE, 0);
         },
         [&] { return !hero.m_actions.IsEmpty(); }, false},
        {"use of a living person", [&] { Event(CEVENT_USE, 0); }, [&] { return !hero.m_actions.IsEmpty(); },
         true},
        {"a stranger's inventory", [&] { Event(CEVENT_OPEN_INVENTORY, 0); }, opened, false},
        {"a stranger's trade panel", [&] { Event(CEVENT_TRADE, 0); }, opened, false},
        {"the own inventory", [&] { Event(CEVENT_OPEN_INVENTORY, heroId); }, opened, true},
        {"a party member's inventory",
         [&]
         {
             hero.m_role.m_words[ROLE_PARTY + 2] = 0;
             Event(CEVENT_OPEN_INVENTORY, 0);
         },
         opened, true},
        {"the talk partner's trade panel",
         [&]
         {
             hero.m_partnerId = 0;
             Event(CEVENT_TRADE, 0);
         },
         opened, true},
        {"an inventory of no person", [&] { Event(CEVENT_OPEN_INVENTORY, 200); }, opened, false},
        {"a rest of no minutes",
         [&]
         {
             hero.m_actions.Push(AC_NONE, PERSON_STATE_RT_STAY, 0, 0);
             Event(CEVENT_REST, 0);
         },
         [&] { return hero.m_actions.IsEmpty(); }, false},
        {"a stop",
         [&]
         {
             hero.m_actions.Push(AC_NONE, PERSON_STATE_RT_STAY, 0, 0);
             Event(CEVENT_STOP);
         },
         [&] { return hero.m_actions.IsEmpty(); }, true},
        {"a type outside the table",
         [&]
         {
             Event(21);
             Event(0);
             Event(-2);
         },
         [&] { return !hero.m_actions.IsEmpty() || opened(); }, false},
        {"titles done outside an end sequence", [&] { Event(CEVENT_TITLES_DONE); },
         [&] { return !Lines().empty(); }, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        hero.m_actions.Clear();
        hero.m_partnerId = -1;
        hero.m_role.m_words[ROLE_PARTY + 2] = -1;
        guard.m_isZombie = 0;
        guard.m_hp = 10;
        for (int32_t& type : Slot(0)->m_activizationTypes)
            type = ACT_NONE;
        m_fake.m_commands.m_lines.clear();
        c.run();
        EXPECT_EQ(c.changed(), c.expected);
    }
}

TEST_F(ClientEventsTest, OnlyAClientWithAPersonActsAndEveryClickSetsTheClickFlag)
{
    CPerson& hero = Spawned();
    ASSERT_EQ(Server().ClientConnect(1, "Al", "y"), 1);
    for (const int32_t type : {CEVENT_MOVE, CEVENT_REQUEST_TURN_MODE, CEVENT_REST, CEVENT_WAKE, CEVENT_STOP,
                               CEVENT_TITLES_DONE, CEVENT_CANCEL})
        Event(type, 66, 58, 0, 1);
    Event(CEVENT_MOVE, 66, 58, 0, 9); // a free number
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Server().GetClickFlag(), 0);
    EXPECT_TRUE(hero.m_actions.IsEmpty());

    // A move the turn check refuses still counts as a click; the hero only draws
    // its weapon as the mode begins.
    StartRound(0);
    const uint32_t waiting = hero.m_actions.Waiting();
    Event(CEVENT_MOVE, 66, 58);
    EXPECT_EQ(Server().GetClickFlag(), 1);
    EXPECT_EQ(hero.m_actions.Waiting(), waiting);
    // The spawned client may ask for turn-based mode.
    Event(CEVENT_REQUEST_TURN_MODE);
    EXPECT_EQ(Lines().back(), (std::pair<std::string, int32_t>{"set_tb_mode", 1}));
}

TEST_F(ClientEventsTest, AnyClickButThePanelsAndTheCostQueryEndsTheHerosDialog)
{
    CPerson& hero = Spawned();
    for (int32_t type = -2; type <= 24; ++type)
    {
        SCOPED_TRACE(type);
        g_pDialogServer->m_open = 1;
        g_pDialogServer->m_speakerId = hero.m_state.m_id;
        Event(type, 0, 0, -1);
        const bool keeps = type == 6 || type == 7 || type == 13 || type == 14 || type == 15 || type == 19;
        EXPECT_EQ(g_pDialogServer->IsOpen(), keeps);
        hero.m_actions.Clear();
    }
    // Another person's dialog stays.
    g_pDialogServer->m_open = 1;
    g_pDialogServer->m_speakerId = 0;
    Event(CEVENT_NONE);
    EXPECT_TRUE(g_pDialogServer->IsOpen());
    g_pDialogServer->m_open = 0;
}

TEST_F(ClientEventsTest, ACancelInTurnBasedModeCostsTheActionLessFivePointsUnlessCheating)
{
    CPerson& hero = Spawned();
    StartRound(hero.m_state.m_id);
    const int32_t cost = g_pRoleSystem->GetActionCost(hero.m_state.m_id) - 5;
    Slot(0)->m_openContainer = 9;
    hero.m_ap = 3;
    Event(CEVENT_CANCEL);
    EXPECT_EQ(hero.m_ap, 3 > cost ? 3 - cost : 0);
    EXPECT_EQ(Slot(0)->m_openContainer, -1);
    hero.m_ap = cost + 7;
    Event(CEVENT_CANCEL);
    EXPECT_EQ(hero.m_ap, 7);
    sv_cheats->SetInt(1);
    Event(CEVENT_CANCEL);
    EXPECT_EQ(hero.m_ap, 7);
}

TEST_F(ClientEventsTest, AnEndOfTurnCountsOnlyInTheClientsOwnTurn)
{
    CPerson& hero = Spawned();
    hero.m_blowCounter = 2;
    // The guard's turn: the hero's end changes nothing.
    StartRound(0);
    Event(CEVENT_END_TURN);
    EXPECT_EQ(m_turns.m_currentActor, 0);
    EXPECT_EQ(m_turns.m_choicePending, 0);
    EXPECT_EQ(hero.m_blowCounter, 2);
    // Its own turn ends; the next actor comes after the pause.
    m_turns.m_currentActor = hero.m_state.m_id;
    Event(CEVENT_END_TURN);
    EXPECT_EQ(m_turns.m_currentActor, -1);
    EXPECT_EQ(m_turns.m_choicePending, 1);
    EXPECT_EQ(hero.m_blowCounter, 0);
}

TEST_F(ClientEventsTest, TurnedAwayCostQueriesKeepTheNewestPerClientForTheNextFrame)
{
    CPerson& hero = Spawned();
    g_pPathFinder->SetFrameBudget(0);
    Frame();
    // The turned-away queries are answered at the next frame's start.
    StartRound(hero.m_state.m_id);
    Event(CEVENT_QUERY_PATH_COST, 4, 4); // the frame's first search may always run
    EXPECT_EQ(hero.m_costCellX, 4);
    for (int32_t x = 5; x < 15; ++x)
        Event(CEVENT_QUERY_PATH_COST, x, 7);
    Event(CEVENT_QUERY_PATH_COST, 40, 7); // outside the grid: refused, the newest kept
    EXPECT_EQ(hero.m_costCellX, 4);
    Frame();
    EXPECT_EQ(hero.m_costCellX, 14);
    EXPECT_EQ(hero.m_costCellY, 7);
    hero.m_costCellX = -1;
    Frame();
    EXPECT_EQ(hero.m_costCellX, -1) << "answered once";
    g_pPathFinder->SetFrameBudget(CPathFinder::FRAME_BUDGET);
}
} // namespace
