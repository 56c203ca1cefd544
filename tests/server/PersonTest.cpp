// The person in a level: its entry and return, its frame (pause, hostility, death,
// expiry, a failed walk), action points and turns, the attack cost, effects,
// damage over time, spells and its release.
#include "PersonFixture.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "server/core/GameClock.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/Tribes.h"
#include "server/script/DialogServer.h"
#include "server/world/PathFinder.h"

using namespace persontest;

namespace
{
// Puts one or two persons into a small level, changes their fields by hand, runs server frames and
// checks what those leave behind: the person's own fields, its network state, the occupancy grid
// and the queued client effects. EnterTown creates the persons from the placements, whose order
// gives the ids that Person and Owner work with. Much depends on which frame a change shows in, so
// the tests count frames exactly. A test that needs the calendar points g_pGameClock at its own
// clock first, and the console variables changed here are put back in TearDown.
class PersonLevelTest : public PersonTest
{
  protected:
    // The variables outlive a test, so a pause, single player or the add-on rules would otherwise
    // carry over into the next one. They return to fixed values, 0, 1 and 0, not to the values
    // found at the start.
    void TearDown() override
    {
        gv_pause->SetInt(0);
        gv_is_multiplayer->SetInt(1);
        gv_addon->SetInt(0);
        PersonTest::TearDown();
    }
    // The grid is stored row by row and holds the id of the object on a cell, or -1 for a free
    // one. In a map 20 cells wide, cell (12, 3) is entry 3 * 20 + 12 = 72. The coordinates are not
    // checked against the map.
    int32_t Owner(int32_t x, int32_t y) const { return g_pOccupancy[y * g_pPathFinder->GetWidth() + x]; }
    // The effects that a person queued, by value.
    std::vector<int32_t> Effects() const
    {
        // Keeps the queue's order but drops kind and text, so an event and a sound of equal number
        // look the same here.
        std::vector<int32_t> values;
        for (const SClientFX& fx : m_fake.m_effects)
            values.push_back(fx.m_value);
        return values;
    }
};
} // namespace

TEST_F(PersonLevelTest, APersonOfTheSettingsScriptStandsOnItsCellWithFullVitals)
{
    EnterTown({Placement("guard", 5, 4)});
    CPerson* guard = Person(0);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(Server().GetObjectCount(), 1);
    const int32_t maxLife = g_pRoleSystem->GetMaxLife(0);
    const int32_t maxEnergy = g_pRoleSystem->GetMaxEnergy(0);
    ASSERT_GT(maxLife, 0);
    // Kept: placed 999 above the maxima, which the network state of the first
    // frame shows; the frame's regeneration then holds both to the maxima.
    EXPECT_EQ(guard->m_hp, maxLife);
    EXPECT_EQ(guard->m_mana, maxEnergy);
    EXPECT_EQ(guard->m_ap, g_pRoleSystem->GetMaxActionPoints(0, 0));
    const SObjectState& state = guard->m_state;
    // 0x40 is the flag of a person whose tribe is neutral or better toward the first tribe; the
    // hostility test goes through the relations.
    EXPECT_EQ(state.m_type, OBJECT_PERSON | 0x40);
    EXPECT_EQ(state.m_hSprite, 1);
    EXPECT_EQ(state.m_x, 66);
    EXPECT_EQ(state.m_y, 40);
    EXPECT_EQ(state.m_animation, PERSON_ANIMATION_RT_STAY);
    EXPECT_EQ(state.m_direction, 2);
    EXPECT_EQ(state.m_values[0], maxLife + 999);
    EXPECT_EQ(state.m_values[3], maxLife);
    EXPECT_EQ(state.m_values[4], maxEnergy);
    EXPECT_EQ(Owner(5, 4), 0);
    EXPECT_EQ(m_personData.Held("guard"), 1);

    // Leaving releases it; the return brings it back from the level's state as it
    // left, its life held to the maximum.
    Server().UnloadLevel();
    EXPECT_EQ(m_personData.Held("guard"), 0);
    // Unloading put the level into the cache, and entering it again by the same name depends on
    // that entry.
    ASSERT_EQ(Server().LevelCache().Count(), 1);
    Server().EnterLevel("town", 0);
    Frame();
    guard = Person(0);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->m_state.m_x, 66);
    EXPECT_EQ(guard->m_state.m_y, 40);
    // The extra 999 is gone: it belongs to a fresh placement, while the saved life was already at
    // the maximum when this state was filled.
    EXPECT_EQ(guard->m_state.m_values[0], maxLife);
    EXPECT_EQ(guard->m_hp, maxLife);
    EXPECT_EQ(Owner(5, 4), 0);
    EXPECT_EQ(m_personData.Held("guard"), 1);
}

TEST_F(PersonLevelTest, WhilePausedOnlyTheClockAndTheNetworkStateMove)
{
    EnterTown({Placement("guard", 5, 4)});
    CPerson* guard = Person(0);
    gv_pause->SetInt(1);
    // Without the pause, no life would start the dying and the order below would be taken. Both
    // must still be pending after the paused frame.
    guard->m_hp = 0;
    guard->m_actions.Push(AC_NONE, PERSON_STATE_TB_STAY, 0, 0);
    Frame(5000);
    // Both times follow the frame clock during the pause, so its 5000 units do not count as
    // elapsed once the game goes on.
    EXPECT_EQ(guard->m_lastFrameTime, g_frameTime);
    EXPECT_EQ(guard->m_routeWaitUntil, g_frameTime);
    EXPECT_EQ(guard->m_state.m_values[0], 0);
    EXPECT_EQ(guard->m_personState, PERSON_STATE_RT_STAY); // not dying, no order taken
    EXPECT_EQ(guard->m_actions.Waiting(), 1u);
    gv_pause->SetInt(0);
    Frame();
    EXPECT_EQ(guard->m_personState, PERSON_STATE_DIE);
}

TEST_F(PersonLevelTest, TheHostilityFlagsFollowTheTribesRelationTowardTheFirstTribe)
{
    // The position in this list is the tribe's index: hero is 0 and guards is 3, the two numbers
    // used with SetRelation below.
    UseTribes({"hero", "deer", "wolves", "guards"});
    m_personData.Add("deer", 2).data.m_personType = PERSON_TYPE_ANIMAL;
    AddScript("deer", BasicPersonScript("deer"));
    EnterTown({Placement("guard", 2, 2), Placement("deer", 8, 2)});
    // The border runs between EVIL and NEUTRAL: the two evil relations give 0x80, the other three
    // 0x40.
    const struct
    {
        int32_t relation;
        int32_t guardFlags;
    } cases[] = {{VERY_EVIL, 0x80}, {EVIL, 0x80}, {NEUTRAL, 0x40}, {GOOD, 0x40}, {VERY_GOOD, 0x40}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.relation);
        Person(0)->m_tribe = 3;
        Person(1)->m_tribe = 3;
        m_tribes->SetRelation(3, 0, static_cast<ERelation>(c.relation));
        // Set by hand to show that the frame takes it away: the mask 0x8c0 below covers 0x800, and
        // no expected value contains it.
        Person(0)->m_state.m_type |= 0x800;
        Frame();
        EXPECT_EQ(Person(0)->m_state.m_type & 0x8c0, c.guardFlags);
        EXPECT_EQ(Person(1)->m_state.m_type & 0x8c0, 0); // an animal carries neither
    }
}

TEST_F(PersonLevelTest, ADeadPersonBecomesAZombieAndLeaves)
{
    EnterTown({Placement("guard", 2, 2), Placement("guard", 8, 2)});
    CPerson* guard = Person(0);
    CPerson* killer = Person(1);
    const int32_t reputation = g_pRoleSystem->GetReputation(1);
    // The dying person carries the change of reputation, and the attacker of its last damage
    // record receives it. Both must be set before the frame that starts the dying.
    guard->m_reputationDelta = 7;
    guard->m_lastDamage.m_attacker = 1;
    guard->m_actions.Push(AC_NONE, PERSON_STATE_TB_STAY, 0, 0);
    guard->m_hp = 0;
    // Drops what entering the level queued, so that the list below holds the effects of the death
    // alone.
    m_fake.m_effects.clear();
    Frame();
    EXPECT_EQ(guard->m_personState, PERSON_STATE_DIE);
    EXPECT_EQ(guard->m_state.m_animation, PERSON_ANIMATION_DIE);
    EXPECT_TRUE(guard->m_actions.IsEmpty());
    // The event, the killer's new reputation, then the death sound.
    EXPECT_EQ(Effects(), (std::vector<int32_t>{GAME_EVENT_DEATH, GAME_EVENT_REPUTATION, 300}));
    EXPECT_EQ(g_pRoleSystem->GetReputation(1), reputation + 7);
    EXPECT_NE(killer->m_personState, PERSON_STATE_DIE);
    // A dying person still blocks its cell; the cell becomes free when the body is finished.
    EXPECT_EQ(Owner(2, 2), 0);

    // Four frames of dying, then the body is finished and leaves the grid.
    Frames(5);
    EXPECT_EQ(guard->m_isZombie, 1);
    EXPECT_EQ(Owner(2, 2), -1);
    const uint32_t removal = guard->m_removeTime;
    // The subtraction is unsigned, so a removal time already in the past would wrap to a huge
    // number and fail here too.
    EXPECT_LE(removal - g_frameTime, 3000u);
    // Another body walks onto its cell; the removal leaves it there.
    g_pPathFinder->SetCellOwner(2, 2, 1);
    // The time is set directly because the limit is exact: at the removal time the body is still
    // there, one unit later it is gone.
    g_frameTime = removal;
    Server().Frame();
    EXPECT_NE(Person(0), nullptr);
    g_frameTime = removal + 1;
    Server().Frame();
    EXPECT_EQ(Person(0), nullptr);
    // The removal must not clear a cell that now belongs to another object, or the person standing
    // there would no longer block it.
    EXPECT_EQ(Owner(2, 2), 1);
    // Two guards held the resource, and the body gave back its own hold, leaving the one of the
    // living guard.
    EXPECT_EQ(m_personData.Held("guard"), 1);
}

TEST_F(PersonLevelTest, TheSpeakerOfAnOpenDialogClosesItAndDiesAFrameLater)
{
    EnterTown({Placement("guard", 2, 2)});
    ASSERT_NE(g_pDialogServer, nullptr);
    // The dialog is opened by writing its fields. The speaker's id must match the dying person for
    // the frame to close it.
    g_pDialogServer->m_open = 1;
    g_pDialogServer->m_speakerId = 0;
    Person(0)->m_hp = 0;
    // This frame spends the death on closing the dialog; life is still 0, so the next frame starts
    // the dying.
    Frame();
    EXPECT_EQ(g_pDialogServer->m_open, 0);
    EXPECT_NE(Person(0)->m_personState, PERSON_STATE_DIE);
    Frame();
    EXPECT_EQ(Person(0)->m_personState, PERSON_STATE_DIE);
}

TEST_F(PersonLevelTest, AnExpiredPersonDiesUnlessImmortal)
{
    g_pGameClock = &m_clock;
    EnterTown({Placement("guard", 2, 2), Placement("guard", 8, 2)});
    for (int32_t id : {0, 1})
    {
        Person(id)->m_hasExpiry = 1;
        Person(id)->m_expiryTime = Time(12, 0, 0, 0);
    }
    Person(1)->m_immortal = 1;
    const SGameTime before = Time(11, 23, 59, 59);
    m_clock.SetTime(&before);
    Frame();
    EXPECT_GT(Person(0)->m_hp, 0);
    // The limit is inclusive: one second before it nothing happens, at the very moment the life is
    // taken.
    const SGameTime due = Time(12, 0, 0, 0);
    m_clock.SetTime(&due);
    Frame();
    EXPECT_EQ(Person(0)->m_hp, 0);
    EXPECT_GT(Person(1)->m_hp, 0);
    // Expiry sets the life to 0 after that frame has looked for the dead, so the dying begins one
    // frame later.
    Frame();
    EXPECT_EQ(Person(0)->m_personState, PERSON_STATE_DIE);
    EXPECT_NE(Person(1)->m_personState, PERSON_STATE_DIE);
    // An immortal one already without life gets 0.
    Person(1)->m_hp = -5;
    Person(1)->m_personState = PERSON_STATE_DIE; // keeps it from dying in this frame
    Frame();
    EXPECT_EQ(Person(1)->m_hp, 0);
}

TEST_F(PersonLevelTest, AWalkWithoutAWayDropsTheOrdersAndTheComputersActionPoints)
{
    // The goal lies in a walled pocket.
    m_fake.m_location.Draw({"....................", "....................", "..........#####.....",
                            "..........#...#.....", "..........#####.....", "....................",
                            "....................", "...................."});
    EnterTown({Placement("guard", 2, 2)});
    CPerson* guard = Person(0);
    guard->m_ap = 9;
    // The goal (12, 3) is a free cell, columns 11 to 13 of that row, with walls on every side. The
    // search therefore fails for want of a way, not because the goal itself is blocked.
    guard->QueueGoTo(12, 3, false);
    Frame();
    EXPECT_EQ(guard->m_pathFailed, 1);
    // The failure is handled in two steps: the first frame marks it, the next one clears the mark,
    // empties the orders and takes the 9 action points.
    Frame();
    EXPECT_EQ(guard->m_pathFailed, 0);
    EXPECT_TRUE(guard->m_actions.IsEmpty());
    EXPECT_EQ(guard->m_ap, 0);
    EXPECT_EQ(guard->m_cellX, 2);
}

TEST_F(PersonLevelTest, WalkedUnitsCostActionPointsAndTheLastOneEndsTheTurn)
{
    EnterTown({Placement("guard", 2, 2)});
    CPerson* guard = Person(0);
    StartRound(0);
    // Eight walked units cost one point and the remainder is kept. 15 units cost 1 and leave 7, 16
    // cost 2 and leave 0, and 7 cost nothing yet. 24 units would cost 3 with 2 points left: the
    // points stop at 0 and the turn ends.
    const struct
    {
        int32_t units, ap, leftUnits, leftAp, result;
    } cases[] = {{15, 10, 7, 9, 1}, {16, 10, 0, 8, 1}, {7, 10, 7, 10, 1}, {24, 2, 0, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.units);
        // Actor and turn flag are set anew for each row, because a row that ends the turn leaves
        // the actor at -1 and SpendWalkAP itself has to set the flag.
        m_turns.m_currentActor = 0;
        guard->m_walkedUnits = c.units;
        guard->m_ap = c.ap;
        guard->m_state.m_type &= ~0x800;
        EXPECT_EQ(guard->SpendWalkAP(), c.result);
        EXPECT_EQ(guard->m_walkedUnits, c.leftUnits);
        EXPECT_EQ(guard->m_ap, c.leftAp);
        // Its turn while the points last; the last one passed the turn on.
        EXPECT_EQ(guard->m_state.m_type & 0x800, c.result ? 0x800 : 0);
        EXPECT_EQ(m_turns.m_currentActor, c.result ? 0 : -1);
    }
}

TEST_F(PersonLevelTest, EndingATurnStopsAWalkWhereItStands)
{
    gv_is_multiplayer->SetInt(0);
    EnterTown({Placement("guard", 2, 2)});
    CPerson* guard = Person(0);
    guard->QueueGoTo(15, 2, false);
    // It turns toward the goal first, then walks.
    for (int i = 0; i < 30 && guard->m_currentAnimation != g_walkAnimation; ++i)
        Frame();
    ASSERT_EQ(guard->m_currentAnimation, g_walkAnimation);
    guard->m_ap = 6;
    guard->m_blowCounter = 2;
    guard->EndTurn();
    EXPECT_EQ(guard->m_personState, PERSON_STATE_RT_STAY);
    // The goal moves to the cell where the person stands; with the old goal left in place it could
    // set off again.
    EXPECT_EQ(guard->m_goalX, guard->m_cellX);
    EXPECT_EQ(guard->m_goalY, guard->m_cellY);
    EXPECT_TRUE(guard->m_actions.IsEmpty());
    EXPECT_EQ(guard->m_ap, 0);
    EXPECT_EQ(guard->m_blowCounter, 0);
    ASSERT_FALSE(m_fake.m_game.m_personTexts.empty());
    EXPECT_EQ(m_fake.m_game.m_personTexts.back(), std::make_pair(0, std::string("Заканчиваем свой ход")));
    // The cell must hold over further frames as well, since a stopped state alone would not show
    // that no step is left over.
    const int32_t x = guard->m_cellX;
    Frames(5);
    EXPECT_EQ(guard->m_cellX, x);
}

TEST_F(PersonLevelTest, AnAttackWithTooFewActionPointsCountsAsDoneWithoutABlow)
{
    EnterTown({Placement("guard", 2, 2)});
    CPerson* guard = Person(0);
    const int32_t cost = g_pRoleSystem->GetAttackApCost(0);
    // One point short is the nearest case that must fail; further down, exactly the cost is
    // enough.
    guard->m_ap = cost - 1;
    guard->m_actions.Push(AC_ANIM_DONE, PERSON_STATE_ATTACK_1, 0, 0);
    guard->m_actions.Push(AC_NONE, PERSON_STATE_TB_STAY, 0, 0);
    m_fake.m_effects.clear();
    Frame();
    // Both orders are gone after one frame. An attack that waited for its animation would hold up
    // the order behind it, since no blow was started.
    EXPECT_TRUE(guard->m_actions.IsEmpty());
    EXPECT_EQ(guard->m_personState, PERSON_STATE_RT_STAY);
    EXPECT_TRUE(Effects().empty());
    // With the points it strikes, and its resource's sound of that blow goes out.
    guard->m_ap = cost;
    guard->m_actions.Push(AC_ANIM_DONE, PERSON_STATE_ATTACK_1, 0, 0);
    Frame();
    EXPECT_EQ(guard->m_personState, PERSON_STATE_ATTACK_1);
    EXPECT_EQ(Effects(), std::vector<int32_t>{201});
}

TEST_F(PersonLevelTest, TurningIsSentAsTheWalkAnimation)
{
    EnterTown({Placement("guard", 2, 2)});
    CPerson* guard = Person(0);
    // The direction must differ from the one the person enters with, or there would be no turning
    // to see.
    guard->QueueFaceDirection(CoarseToFineDirection(6));
    Frame();
    ASSERT_EQ(guard->m_currentAnimation, PERSON_ANIMATION_SETDIRECTION);
    EXPECT_EQ(guard->m_state.m_animation, g_walkAnimation);
}

TEST_F(PersonLevelTest, EffectsInjuryAndSilence)
{
    EnterTown({Placement("guard", 2, 2)});
    CPerson* guard = Person(0);
    // The fields are the special id, the value, the flags and two more that stay 0 here.
    const SRoleState other = {5, 3, 0x1, 0, 0};
    guard->AddEffect(&other);
    guard->SetInjured(true);
    // A second call adds nothing: there is one injury record beside the other effect, so a single
    // SetInjured(false) is enough to take it away.
    guard->SetInjured(true);
    ASSERT_EQ(guard->m_effectCount, 2);
    EXPECT_EQ(guard->m_effects[1].m_specialId, CPerson::IDSPEC_MAX_HEALTH);
    EXPECT_EQ(guard->m_effects[1].m_value, -49);
    EXPECT_EQ(guard->m_effects[1].m_flags, 0x81u);
    guard->SetInjured(false);
    ASSERT_EQ(guard->m_effectCount, 1);
    EXPECT_EQ(guard->m_effects[0].m_specialId, 5);
    EXPECT_EQ(guard->IsSilenced(), 0);
    const SRoleState silence = {CPerson::IDSPEC_SILENCE, 1, 0, 0, 0};
    guard->AddEffect(&silence);
    EXPECT_EQ(guard->IsSilenced(), 1);
    // The argument is a position in the list, not a special id. Position 7 is past the end and
    // changes nothing; removing position 0 moves the silence record down into its place.
    guard->RemoveEffect(7);
    guard->RemoveEffect(0);
    EXPECT_EQ(guard->m_effectCount, 1);
    EXPECT_EQ(guard->IsSilenced(), 1);
    // With the record already there this makes 61 attempts, and the count stops at the array's
    // size.
    for (int i = 0; i < 60; ++i)
        guard->AddEffect(&other);
    EXPECT_EQ(guard->m_effectCount, CPerson::MAX_EFFECTS);
}

TEST_F(PersonLevelTest, DamageOverTimeCountsTurnsOfTheCalendar)
{
    EnterTown({Placement("guard", 2, 2)});
    CPerson* guard = Person(0);
    guard->m_hp = 50;
    const SRoleState poison = {0, 5, 0, 0, 0};
    const SRoleState burning = {0, 4, 0x10, 0, 0};
    guard->AddEffect(&poison);
    guard->AddEffect(&burning);
    // No calendar, no time.
    const SGameTime later = Time(11, 6, 15, 0);
    guard->OnTimePassed(&later);
    EXPECT_EQ(guard->m_hp, 50);

    g_pGameClock = &m_clock;
    const SGameTime start = Time(11, 6, 12, 0);
    // Turns are counted from this time, so it has to be set before the first OnTimePassed with a
    // calendar.
    guard->SetTurnEffectTime(&start);
    const SGameTime soon = Time(11, 6, 12, 59);
    guard->OnTimePassed(&soon); // less than one turn of 60 seconds
    EXPECT_EQ(guard->m_hp, 50);
    EXPECT_EQ(guard->m_turnEffectTime.m_minute, 12);
    // Three turns show that the 59 seconds before were not lost: the count still starts at 12:00,
    // whereas from 12:59 to 15:00 there are only two full minutes.
    guard->OnTimePassed(&later); // three turns take three points of each
    EXPECT_EQ(guard->m_hp, 44);
    EXPECT_EQ(guard->m_effects[0].m_value, 2);
    EXPECT_EQ(guard->m_effects[1].m_value, 1);
    EXPECT_EQ(guard->m_turnEffectTime.m_minute, 15);
    // With the add-on rules a record of flag 0x10 burns its whole value each turn
    // and keeps it; the spent poison goes.
    gv_addon->SetInt(1);
    const SGameTime after = Time(11, 6, 17, 0);
    guard->OnTimePassed(&after);
    // Two turns pass from 6:15 to 6:17. The poison has 2 points left and gives both; the burning
    // has the value 1 and takes it twice, so 44 becomes 40.
    EXPECT_EQ(guard->m_hp, 44 - 2 - 2);
    ASSERT_EQ(guard->m_effectCount, 1);
    EXPECT_EQ(guard->m_effects[0].m_value, 1);

    // Kept: the years and months of the span are not counted. From 11 May to
    // 19 July (69 days) is a span of two months and ten days: only the ten count.
    const SGameTime july = SGameTime{1124, 7, 19, 0, 6, 17, 0, 0};
    SGameTime span = july;
    // Subtract works in place: span goes in as the later date and comes out as the difference.
    m_clock.Subtract(&span, &after);
    ASSERT_EQ(span.m_month, 2);
    const int32_t turns = (span.m_day * 24 + span.m_hour) * 60 + span.m_minute;
    ASSERT_EQ(turns, 10 * 24 * 60);
    guard->m_hp = 100000;
    guard->OnTimePassed(&july);
    // Only the burning is left, one point a turn: 10 days are 14400 turns, and 100000 becomes
    // 85600. The large life keeps the person alive through them.
    EXPECT_EQ(guard->m_hp, 100000 - turns);
    // An immortal person keeps its life; healing still raises it.
    guard->m_immortal = 1;
    const SGameTime august = SGameTime{1124, 8, 1, 0, 0, 0, 0, 0};
    const int32_t hp = guard->m_hp;
    guard->OnTimePassed(&august);
    EXPECT_EQ(guard->m_hp, hp);
    // The time moves on although no life was taken, so these turns are not charged later if the
    // person stops being immortal.
    EXPECT_EQ(guard->m_turnEffectTime.m_month, 8);
    guard->SetHP(hp - 5);
    EXPECT_EQ(guard->m_hp, hp);
    guard->SetHP(hp + 5);
    EXPECT_EQ(guard->m_hp, hp + 5);
}

TEST_F(PersonLevelTest, ASpellIsLearnedOnceAndOnlyWithinTheSchoolsMasks)
{
    // The third argument is the spell's bit within its school. A school has 16 bits, half a word,
    // so bit 15 is the last that fits and bit 16 is refused, as is school 6.
    m_magic.Add("fireball", SCHOOL_ELEMENTALS, 2, FMT_TARGET_ENEMY);
    m_magic.Add("glow", SCHOOL_GOD, 15, 0);
    m_magic.Add("stray", 6, 0, 0);
    m_magic.Add("wide", SCHOOL_DARK, 16, 0);
    EnterTown({Placement("guard", 2, 2)});
    CPerson* guard = Person(0);
    const int32_t* spells = &guard->m_role.m_words[ROLE_KNOWN_SPELLS];
    guard->LearnSpell("fireball");
    guard->LearnSpell("glow");
    // Learning sets a bit, so repeating it changes nothing; adding 1 << 18 a second time would
    // have given 1 << 19.
    guard->LearnSpell("fireball");
    EXPECT_EQ(spells[0], 1 << 15);       // gods: the low half
    EXPECT_EQ(spells[1], 1 << (16 + 2)); // elementals: the high half of the second word
    EXPECT_EQ(spells[2], 0);
    for (const char* name : {"stray", "wide", "nothing"})
        guard->LearnSpell(name);
    EXPECT_EQ(spells[0], 1 << 15);
    EXPECT_EQ(spells[1], 1 << 18);
    EXPECT_EQ(spells[2], 0);
    // The rules object sees the new spell at once.
    EXPECT_EQ(g_pRoleSystem->GetSelectedRecord().m_words[ROLE_KNOWN_SPELLS + 1], 1 << 18);
}

TEST_F(PersonLevelTest, AResourceWithoutAnIdIsReleasedByItsName)
{
    m_personData.Add("ghost", -1);
    // The script and its resource have different names on purpose: the hold is counted under the
    // resource's name, ghost.
    AddScript("spirit", BasicPersonScript("ghost"));
    EnterTown({Placement("spirit", 2, 2)});
    EXPECT_EQ(Person(0)->m_state.m_hSprite, -1);
    EXPECT_EQ(m_personData.Held("ghost"), 1);
    // The handle -1 cannot identify the resource, which leaves its name as the way to give back
    // the hold.
    Server().UnloadLevel();
    EXPECT_EQ(m_personData.Held("ghost"), 0);
}

TEST_F(PersonLevelTest, ALevelWithAPersonWhoseResourceLacksAStateItReachesStops)
{
    // The resource loads without the animation and the level can be entered; the gap shows when
    // the person needs to die.
    m_personData.Add("frail", 3).Drop(PERSON_ANIMATION_DIE);
    AddScript("frail", BasicPersonScript("frail"));
    EnterTown({Placement("frail", 2, 2)});
    Person(0)->m_hp = 0;
    try
    {
        Frame();
        FAIL() << "no exception";
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Анимация \"PERSON_ANIMATION_DIE\" не загружена");
    }
}
