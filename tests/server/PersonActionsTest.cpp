// The order queue of a person: its conditions, a refused state, a walk holding the
// queue, its room, and the sequences a click on another object gives: talking,
// an attack refused to a child, a container's cost, a walk to an item pile; the
// names of states and conditions.
#include "PersonFixture.h"
#include "ServerFixture.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "server/core/ClientSlot.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/PathFinder.h"

using namespace persontest;
using servertest::CTestObject;

namespace
{
// These tests drive a person's order queue, m_actions, and check which entries remain and what
// they did. A test enters a small level, where persons take ids from 0 in placement order, then
// pushes entries itself or lets UseObject queue them for a click. It advances the queue by calling
// Process directly or by running whole frames. An entry holds a condition, a command and two
// arguments, and it stays in the queue until its command is accepted and its condition holds.
// Turn-based tests clear the queue after the switch, because the switch itself queues an order.
class PersonActionsTest : public PersonTest
{
  protected:
    // The console variables are global and outlive a test. They are restored here and not in the
    // test bodies because a failed ASSERT leaves the body early, while TearDown still runs.
    void TearDown() override
    {
        gv_is_multiplayer->SetInt(1);
        sv_cheats->SetInt(0);
        PersonTest::TearDown();
    }
    // An object of the tests' own kind under a fresh id.
    CTestObject* AddObject(int32_t type)
    {
        CTestObject* object = Add(type);
        // ASSERT_NE cannot be used in a function that returns a value, so after a failure here the
        // caller still receives the null pointer.
        EXPECT_NE(object, nullptr);
        return object;
    }
    // Frames until the queue is empty (at most 60).
    void RunQueue(CPerson& person)
    {
        // The limit turns a queue that never drains into a failed expectation instead of a hang.
        for (int i = 0; i < 60 && !person.m_actions.IsEmpty(); ++i)
            Frame();
        // This frame runs even when the queue was empty on entry, so a call takes between 1 and 61
        // frames.
        Frame();
    }
};
} // namespace

TEST_F(PersonActionsTest, EachConditionWaitsForItsFlag)
{
    EnterTown({Placement("guard", 2, 2)});
    CPerson& guard = *Person(0);
    const struct
    {
        int32_t condition;
        // A pointer to member lets the loop below switch off exactly the flag its case names.
        int32_t CAnimObject::*flag;
    } cases[] = {{AC_ANIM_DONE, &CAnimObject::m_animDone},
                 {AC_END_POINT, &CAnimObject::m_walkDone},
                 {AC_ROTATE, &CAnimObject::m_rotateDone},
                 {AC_GOTO_PERSON, &CAnimObject::m_reachedPerson}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(GetActionConditionName(c.condition));
        // The entry of the previous case may still be queued and would otherwise be processed
        // ahead of the new one.
        guard.m_actions.Clear();
        guard.m_actions.Push(c.condition, PERSON_STATE_RT_STAY, 0, 0);
        // Process makes the pushed entry the current one, which is the entry IsConditionMet
        // judges.
        guard.m_actions.Process();
        ASSERT_EQ(guard.m_actions.Current().m_condition, c.condition);
        // With the other three flags set, a condition that read the wrong flag would already hold
        // and fail the check for 0.
        guard.m_animDone = guard.m_walkDone = guard.m_rotateDone = guard.m_reachedPerson = 1;
        guard.*c.flag = 0;
        // AC_GOTO_PERSON can also hold by distance. A goal 48 columns from the guard at x 2 keeps
        // that second way out of the flag check.
        guard.m_goalX = 50;
        EXPECT_EQ(guard.m_actions.IsConditionMet(), 0);
        guard.*c.flag = 1;
        EXPECT_EQ(guard.m_actions.IsConditionMet(), 1);
    }
    // Reaching a person also holds once the walk's goal is within reach.
    guard.m_reachedPerson = 0;
    // The current entry is still AC_GOTO_PERSON, the last case of the loop. With its flag cleared,
    // only the distance to the goal can satisfy it: 3 columns against a reach of 3.
    guard.m_approachReach = 3;
    guard.m_goalX = guard.m_cellX + 3;
    guard.m_goalY = guard.m_cellY;
    EXPECT_EQ(guard.m_actions.IsConditionMet(), 1);
    guard.m_goalY = guard.m_cellY + 1; // 3 + 3/8, truncated
    EXPECT_EQ(guard.m_actions.IsConditionMet(), 1);
    // One column more gives 4 + 3/8, truncated to 4, which is beyond the reach of 3.
    guard.m_goalX = guard.m_cellX + 4;
    EXPECT_EQ(guard.m_actions.IsConditionMet(), 0);
    // None, and a value outside the table, always hold.
    for (int32_t condition : {static_cast<int32_t>(AC_NONE), 9})
    {
        guard.m_actions.Clear();
        guard.m_actions.Push(condition, PERSON_STATE_RT_STAY, 0, 0);
        guard.m_actions.Process();
        // With every flag down, a result of 1 can only come from the condition itself.
        guard.m_animDone = guard.m_walkDone = guard.m_rotateDone = guard.m_reachedPerson = 0;
        EXPECT_EQ(guard.m_actions.IsConditionMet(), 1) << condition;
    }
}

TEST_F(PersonActionsTest, ARefusedStateIsTriedAgainEachFrame)
{
    EnterTown({Placement("guard", 2, 2)});
    CPerson& guard = *Person(0);
    guard.m_personState = PERSON_STATE_DIE; // every state is refused while dying
    guard.m_actions.Push(AC_NONE, PERSON_STATE_TB_STAY, 0, 0);
    guard.m_actions.Process();
    // The second call shows that a refusal neither drops the entry nor counts as an attempt used
    // up.
    guard.m_actions.Process();
    EXPECT_EQ(guard.m_actions.Waiting(), 1u);
    guard.m_personState = PERSON_STATE_RT_STAY;
    // The state is now accepted, and AC_NONE holds at once, so the entry leaves the queue in this
    // same call.
    guard.m_actions.Process();
    EXPECT_TRUE(guard.m_actions.IsEmpty());
    EXPECT_EQ(guard.m_personState, PERSON_STATE_TB_STAY);
}

TEST_F(PersonActionsTest, AWalkHoldsTheQueueUntilItEnds)
{
    EnterTown({Placement("guard", 2, 2, "RIGHT")});
    CPerson& guard = *Person(0);
    guard.QueueGoTo(8, 2, false);
    guard.m_actions.Push(AC_NONE, PERSON_STATE_TB_STAY, 0, 0);
    Frame();
    EXPECT_EQ(guard.m_actions.Current().m_command, PERSON_STATE_GO);
    // The walk stays counted while it is under way, with the stay order behind it.
    EXPECT_EQ(guard.m_actions.Waiting(), 2u);
    int frames = 0;
    while (guard.m_cellX != 8 && frames < 100)
    {
        Frame();
        ++frames;
        // The walk may finish in the very frame that reaches column 8, so the count is only
        // checked while the guard is still short of it.
        if (guard.m_cellX != 8)
        {
            EXPECT_EQ(guard.m_actions.Waiting(), 2u) << "frame " << frames;
        }
    }
    // This tells an arrival from a loop that ran out of its 100 frames.
    ASSERT_EQ(guard.m_cellX, 8);
    RunQueue(guard);
    EXPECT_EQ(guard.m_personState, PERSON_STATE_TB_STAY);
}

TEST_F(PersonActionsTest, AFullQueueRefusesThe33rdEntry)
{
    EnterTown({Placement("guard", 2, 2)});
    CPersonActions& queue = Person(0)->m_actions;
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(queue.Push(AC_NONE, PERSON_STATE_RT_STAY, i, 0));
    // The first argument numbers the entries 0 to 31, so the 99 would show up wherever a refused
    // push had written it.
    EXPECT_FALSE(queue.Push(AC_NONE, PERSON_STATE_TB_STAY, 99, 0));
    EXPECT_EQ(queue.Waiting(), 32u);
    EXPECT_EQ(queue.Peek(0).m_arg1, 0); // the head was not overwritten
    EXPECT_EQ(queue.Peek(31).m_arg1, 31);
    // The head has condition AC_NONE and completes at once, which frees one place.
    queue.Process();
    EXPECT_TRUE(queue.Push(AC_NONE, PERSON_STATE_TB_STAY, 99, 0));
    // Peek counts from the present head. Entry 1 has moved to position 0, so the new entry is
    // found at 31.
    EXPECT_EQ(queue.Peek(31).m_arg1, 99);
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(PersonActionsTest, ClickingAPersonNearbyTurnsAndTalksWithoutWalking)
{
    EnterTown({Placement("guard", 2, 2, "UP"), Placement("guard", 6, 3, "DOWN"), Placement("guard", 18, 2)});
    CPerson& hero = *Person(0);
    CPerson& near = *Person(1);
    hero.m_controlMode = 0;
    // The other guard is 4 columns and 1 row away, within the 8 that need no walk.
    hero.UseObject(&near);
    EXPECT_EQ(hero.m_partnerId, 1);
    EXPECT_EQ(near.m_busy, 1);
    // Facing 4 is the DOWN of its placement, kept so that the partner can turn back after the
    // talk.
    EXPECT_EQ(near.m_savedFacing, 4);
    ASSERT_EQ(hero.m_actions.Waiting(), 3u);
    EXPECT_EQ(hero.m_actions.Peek(0).m_condition, AC_ROTATE);
    EXPECT_EQ(hero.m_actions.Peek(0).m_command, PERSON_STATE_SET_DIRECTION);
    EXPECT_EQ(hero.m_actions.Peek(2).m_command, PERSON_COMMAND_TALK);

    // Farther than 8 it walks up first.
    hero.UseObject(Person(2));
    EXPECT_EQ(near.m_busy, 0); // the first partner is free again
    EXPECT_EQ(hero.m_partnerId, 2);
    // Three entries again and not six: a new click replaces the orders of the previous one.
    ASSERT_EQ(hero.m_actions.Waiting(), 3u);
    EXPECT_EQ(hero.m_actions.Peek(0).m_condition, AC_GOTO_PERSON);
    EXPECT_EQ(hero.m_actions.Peek(0).m_command, PERSON_STATE_GO);
    EXPECT_EQ(hero.m_actions.Peek(0).m_arg1, 18);
    // Clicking itself does nothing.
    hero.UseObject(&hero);
    EXPECT_EQ(hero.m_partnerId, 2);
}

TEST_F(PersonActionsTest, APartnerWithoutADialogIsReportedAndBothAreFree)
{
    EnterTown({Placement("guard", 2, 2, "RIGHT"), Placement("guard", 6, 2, "DOWN")});
    CPerson& hero = *Person(0);
    CPerson& other = *Person(1);
    hero.m_controlMode = 0;
    hero.UseObject(&other);
    // This drains only the hero's queue. The partner turns back through its own queue, which is
    // run separately below.
    RunQueue(hero);
    EXPECT_EQ(m_fake.m_printed.back(), "У персонажа \"guard\" отсутствует диалог.");
    EXPECT_EQ(hero.m_partnerId, -1);
    EXPECT_EQ(other.m_busy, 0);
    EXPECT_EQ(other.m_talking, 0);
    // It turns back to where it looked.
    RunQueue(other);
    EXPECT_EQ(other.GetCoarseDirection(), 4);

    // With a dialog the partner turns to the speaker and opens it for him.
    other.m_dialogName.Assign("guard_talk");
    m_fake.m_printed.clear();
    hero.UseObject(&other);
    // The loop stops as soon as the talk begins. Running on would let the partner carry out the
    // orders that are inspected next.
    for (int i = 0; i < 60 && other.m_talking == 0; ++i)
        Frame();
    EXPECT_EQ(other.m_talking, 1);
    EXPECT_TRUE(m_fake.m_printed.empty());
    bool opens = false;
    for (uint32_t i = 0; i < other.m_actions.Waiting(); ++i)
        opens = opens || (other.m_actions.Peek(i).m_command == PERSON_COMMAND_OPEN_DIALOG &&
                          other.m_actions.Peek(i).m_arg1 == 0);
    EXPECT_TRUE(opens);
}

TEST_F(PersonActionsTest, APartnerIdThatNamesAnotherKindIsOnlyForgotten)
{
    EnterTown({Placement("guard", 2, 2)});
    CPerson& hero = *Person(0);
    CTestObject* pile = AddObject(OBJECT_ITEM);
    // Persons and items share one id space, so a partner id may name an object that is not a
    // person. The kind has to be checked before the object is used as one.
    hero.m_partnerId = pile->m_state.m_id;
    hero.ReleaseTalkPartner();
    EXPECT_EQ(hero.m_partnerId, -1);
    hero.m_partnerId = pile->m_state.m_id;
    hero.m_actions.Push(AC_NONE, PERSON_COMMAND_TALK, 0, 0);
    hero.m_actions.Process();
    // The talk order is dropped and not retried, so a vanished partner cannot block the queue.
    EXPECT_TRUE(hero.m_actions.IsEmpty());
    hero.m_partnerId = 77; // no object at all
    hero.ReleaseTalkPartner();
    EXPECT_EQ(hero.m_partnerId, -1);
}

TEST_F(PersonActionsTest, OpeningAContainerInTurnBasedModeAsksForTheActionCostLessFive)
{
    EnterTown({Placement("guard", 2, 2)});
    CPerson& hero = *Person(0);
    // The cases below rest on this cost: 15 less 5 makes 10, so 9 points are too few and 10 are
    // just enough.
    ASSERT_EQ(g_pRoleSystem->GetActionCost(0), 15);
    CTestObject* pile = AddObject(OBJECT_ITEM);
    pile->m_state.m_inventoryId = 7;
    ASSERT_TRUE(Server().Clients().Put(0, new SClientSlot));
    SClientSlot& slot = *Server().Clients().Get(0);
    Server().SetTurnBased(1);
    hero.m_actions.Clear(); // the weapon drawn as the mode began
    const struct
    {
        int32_t ap;
        int32_t cheats;
        bool opens;
    } cases[] = {{9, 0, false}, {10, 0, true}, {0, 1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ap);
        // An earlier case may have left its result in the slot, which would hide a refusal in this
        // one.
        slot.m_activizationTypes[0] = ACT_NONE;
        slot.m_objectOpen = 0;
        sv_cheats->SetInt(c.cheats);
        hero.m_ap = c.ap;
        hero.m_actions.Push(AC_NONE, PERSON_COMMAND_OPEN_CONTAINER, 0, pile->m_state.m_id);
        hero.m_actions.Process();
        // Unlike a refused state, an opening the person cannot afford is discarded and does not
        // wait for more points.
        EXPECT_TRUE(hero.m_actions.IsEmpty());
        EXPECT_EQ(slot.m_activizationTypes[0], c.opens ? ACT_OPEN_OBJECT : ACT_NONE);
        EXPECT_EQ(slot.m_objectOpen, c.opens ? 1 : 0);
        EXPECT_EQ(hero.m_ap, c.ap); // nothing is taken
    }
    EXPECT_EQ(slot.m_activizationArgs[0], pile->m_state.m_id);
    // The slot receives the pile's inventory id, not its object id, which goes into the
    // activization argument above.
    EXPECT_EQ(slot.m_openContainer, 7);
}

TEST_F(PersonActionsTest, AChildIsNotAttacked)
{
    // Texts over persons are shown in single-player games only, and the refusal is such a text.
    gv_is_multiplayer->SetInt(0);
    m_personData.Add("kid", 4).data.m_personType = PERSON_TYPE_CHILD;
    AddScript("kid", BasicPersonScript("kid"));
    EnterTown({Placement("guard", 2, 2), Placement("kid", 4, 2)});
    CPerson& hero = *Person(0);
    hero.m_controlMode = 0;
    // In turn-based mode this click means an attack; in real time a click on a person starts a
    // talk.
    Server().SetTurnBased(1);
    hero.m_actions.Clear(); // the weapon drawn as the mode began
    hero.UseObject(Person(1));
    ASSERT_FALSE(m_fake.m_game.m_personTexts.empty());
    // The text appears over the child, person 1, and not over the attacker.
    EXPECT_EQ(m_fake.m_game.m_personTexts.back(), std::make_pair(1, std::string("Детей нельзя обижать!")));
    EXPECT_TRUE(hero.m_actions.IsEmpty());
}

TEST_F(PersonActionsTest, AFreePileIsApproachedFromBeside)
{
    // A wall right of the pile's western neighbour row.
    m_fake.m_location.Draw({"....................", "....................", "....................",
                            "....................", "....................", ".........#..........",
                            "....................", "...................."});
    EnterTown({Placement("guard", 4, 5)});
    CPerson& hero = *Person(0);
    CTestObject* pile = AddObject(OBJECT_ITEM);
    pile->m_state.m_x = 10;
    pile->m_state.m_y = 5;
    const struct
    {
        int32_t placed; // 1: by the free-cell search
        bool wall;
        // The hero comes from the west at (4, 5). A pile with 0 is walked onto, one with 1 is
        // approached at its western neighbour (9, 5), and if that cell is blocked, at (9, 4).
        SCellPoint goal;
    } cases[] = {{0, false, {10, 5}}, {1, false, {9, 5}}, {1, true, {9, 4}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.goal.x * 100 + c.goal.y);
        pile->m_state.m_animation = c.placed;
        // The drawn map already blocks this cell, and a case may block it again, so each case
        // starts by opening it.
        m_fake.m_location.ClearCellFlags(9, 5, CELL_BLOCKS_WALKING);
        if (c.wall)
            m_fake.m_location.SetCellFlags(9, 5, CELL_BLOCKS_WALKING);
        hero.UseObject(pile);
        // Each click replaces the orders of the case before, so the count stays at two.
        ASSERT_EQ(hero.m_actions.Waiting(), 2u);
        EXPECT_EQ(hero.m_actions.Peek(0).m_command, PERSON_STATE_GO);
        EXPECT_EQ(hero.m_actions.Peek(0).m_arg1, c.goal.x);
        EXPECT_EQ(hero.m_actions.Peek(0).m_arg2, c.goal.y);
        EXPECT_EQ(hero.m_actions.Peek(1).m_command, PERSON_COMMAND_OPEN_CONTAINER);
        EXPECT_EQ(hero.m_actions.Peek(1).m_arg2, pile->m_state.m_id);
    }
}

TEST(PersonNamesTest, StatesAndConditions)
{
    // The index is the state's number. 5 is a gap among the states and 17 is the first number past
    // them; both must give the fallback text.
    const char* const states[] = {"PERSON_STATE_RT_STAY",
                                  "PERSON_STATE_TB_STAY",
                                  "PERSON_STATE_RT_FUN",
                                  "PERSON_STATE_TB_FUN",
                                  "PERSON_STATE_GO",
                                  "Unknown state!",
                                  "PERSON_STATE_START_ATTACK",
                                  "PERSON_STATE_STOP_ATTACK",
                                  "PERSON_STATE_ATTACK_0",
                                  "PERSON_STATE_ATTACK_1",
                                  "PERSON_STATE_ATTACK_2",
                                  "PERSON_STATE_ATTACK_3",
                                  "PERSON_STATE_CAST",
                                  "PERSON_STATE_SUFFER",
                                  "PERSON_STATE_DIE",
                                  "PERSON_STATE_IDLE",
                                  "PERSON_STATE_SET_DIRECTION",
                                  "Unknown state!"};
    for (int32_t state = 0; state < 18; ++state)
        EXPECT_STREQ(GetPersonStateName(state), states[state]) << state;
    EXPECT_STREQ(GetPersonStateName(-1), "Unknown state!");
    const char* const conditions[] = {"AC_NONE",   "AC_ANIM_DONE",   "AC_END_POINT",
                                      "AC_ROTATE", "AC_GOTO_PERSON", "Unknown condition!"};
    for (int32_t condition = 0; condition < 6; ++condition)
        EXPECT_STREQ(GetActionConditionName(condition), conditions[condition]) << condition;
    // A negative number must be caught as well, before it could index a name table.
    EXPECT_STREQ(GetActionConditionName(-3), "Unknown condition!");
}
