// The turn manager against real persons: the pause before the first turn, the
// order by initiative, the pauses between turns, the wait for spells in flight,
// the time limit of a computer's turn, the end of a round and the turn checks.
#include "PersonFixture.h"
#include "runtime/CVarList.h"
#include "runtime/api/RoleWords.h"
#include "runtime/api/MagicDataContainer.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/MagicObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
using namespace persontest;
using servertest::CTestObject;

uint32_t s_milliseconds = 0;
uint32_t FakeMilliseconds()
{
    return s_milliseconds;
}

// Game seconds since 1 January of year 1.
int64_t Seconds(const SGameTime& t)
{
    return ((CGameClock::DayNumber(&t) * 24 + t.m_hour) * 60 + t.m_minute) * 60 + t.m_second;
}

class TurnManagerTest : public PersonTest
{
  protected:
    void SetUp() override
    {
        PersonTest::SetUp();
        g_pTurnManager = &m_turns;
        g_pGameClock = &m_gameClock;
        const SGameTime start{1124, 5, 11, 0, 6, 12, 0, 0};
        m_gameClock.SetTime(&start);
        m_gameClock.Start();
        gv_pause->SetInt(0);
        // The guards make no decisions: a turn lasts until the test or the time
        // limit ends it, where a guard with nothing to do would pass it at once.
        ai_think->SetInt(0);
    }
    void TearDown() override
    {
        ai_think->SetInt(1);
        gv_pause->SetInt(0);
        d_info_tbsynchr->SetInt(0);
        gv_is_multiplayer->SetInt(1);
        PersonTest::TearDown();
    }

    // Three guards of the computer (ids 0, 1 and 2) with the initiatives given and
    // points to spend, in "town"; the mode entered at `now`.
    void Enter(std::initializer_list<int32_t> initiatives, uint32_t now = 10000)
    {
        std::vector<SSefEntry> persons;
        for (size_t i = 0; i < initiatives.size(); ++i)
            persons.push_back(Placement("guard", 2 + 6 * static_cast<int32_t>(i), 2));
        EnterTown(persons);
        int32_t id = 0;
        for (const int32_t initiative : initiatives)
            SetInitiative(id++, initiative);
        g_frameTime = now;
        Server().SetTurnBased(1);
    }
    // The body's four attributes a and the mind's three b give a + 0.9 b; each
    // attribute is held to 30.
    void SetInitiative(int32_t id, int32_t initiative)
    {
        const int32_t mind = initiative > 30 ? 30 : 0;
        const int32_t body = initiative > 30 ? initiative - 27 : initiative;
        CPerson* person = Person(id);
        for (int32_t word = ROLE_STRENGTH; word < ATTRIBUTE_COUNT; ++word)
            person->m_role.m_words[word] = word < ROLE_INTELLIGENCE ? body : mind;
        person->m_ap = 20;
        g_pRoleSystem->Refresh(id);
        ASSERT_EQ(g_pRoleSystem->GetInitiativeOf(id), initiative);
    }
    // A spell in flight: an effect of a plain spell in the table, active until
    // Land takes it out.
    void Fly()
    {
        auto* effect = new CMagicObject;
        effect->m_state.m_type = OBJECT_MAGIC;
        effect->m_pSpell = &m_spell;
        effect->m_lifeTime = INT32_MAX;
        effect->m_startTime = g_frameTime;
        m_flying = Server().Objects().AllocId();
        effect->m_state.m_id = m_flying;
        ASSERT_TRUE(Server().Objects().Register(m_flying, effect));
    }
    void Land() { Server().Objects().Remove(m_flying); }
    void At(uint32_t now)
    {
        g_frameTime = now;
        Server().Frame();
    }
    int32_t Actor() const { return m_turns.m_currentActor; }
    int64_t ClockSeconds()
    {
        SGameTime now{};
        m_gameClock.GetTime(&now);
        return Seconds(now);
    }

    CGameClock m_gameClock{FakeMilliseconds};
    SMagicRecord m_spell{};
    int32_t m_flying = -1;
};

TEST_F(TurnManagerTest, ARoundGoesByInitiativeAfterThePausesAndTheClockMovesOnAtItsEnd)
{
    Enter({20, 35, 35});
    const int64_t start = ClockSeconds();
    EXPECT_EQ(m_gameClock.IsRunning(), 0);
    // The first actor comes 2000 ms after the start, not before.
    At(10000);
    At(12000);
    EXPECT_EQ(Actor(), -1);
    m_fake.m_debugLines.clear();
    At(12001);
    std::set<int32_t> first = {Actor()};
    EXPECT_TRUE(Actor() == 1 || Actor() == 2);
    // The client library's debug overlay names the actor.
    EXPECT_EQ(m_fake.m_debugLines,
              (std::vector<std::string>{"caption Test 10 30 0", "Ходит: \t\t" + std::to_string(Actor())}));
    // The other 35 follows 200 ms after the end of the turn, then the 20.
    d_info_tbsynchr->SetInt(1);
    m_fake.m_debugLines.clear();
    m_turns.EndTurnOf(Actor(), 0);
    EXPECT_EQ(m_fake.m_debugLines, (std::vector<std::string>{"caption Test 10 10 1", ""}));
    At(12100);
    At(12201);
    EXPECT_EQ(Actor(), -1);
    At(12202);
    first.insert(Actor());
    EXPECT_EQ(first, (std::set<int32_t>{1, 2}));
    m_turns.EndTurnOf(Actor(), 0);
    At(12500);
    EXPECT_EQ(Actor(), 0);
    EXPECT_EQ(ClockSeconds(), start);
    EXPECT_EQ(m_turns.IsNewRound(), 0);

    // The last turn's end while the fight goes on: 200 ms later the clock moves on
    // by one round, every object starts a turn and the new order begins with the
    // highest initiative, which the guard of 20 now has.
    CTestObject* fight = Add(OBJECT_ITEM, 9);
    fight->m_onUpdate = [this](CTestObject&) { Server().RequestTurnBased(); };
    SetInitiative(0, 50);
    servertest::Log().clear();
    m_turns.EndTurnOf(0, 0);
    At(12600);
    At(12701);
    EXPECT_EQ(m_turns.IsNewRound(), 1);
    EXPECT_EQ(ClockSeconds(), start + 60);
    EXPECT_EQ(Actor(), 0);
    EXPECT_NE(std::find(servertest::Log().begin(), servertest::Log().end(), "turn 9"),
              servertest::Log().end());
    EXPECT_EQ(Server().IsTurnBased(), 1);
    At(12800);
    EXPECT_EQ(m_turns.IsNewRound(), 0);

    // Without a request the mode waits for the round's end and is left in its frame.
    fight->m_onUpdate = nullptr;
    At(12900);
    EXPECT_EQ(Server().IsTurnBased(), 1);
    ASSERT_TRUE(FinishRound());
    EXPECT_EQ(Server().IsTurnBased(), 0);
    EXPECT_EQ(ClockSeconds(), start + 120);
    EXPECT_EQ(m_gameClock.IsRunning(), 1);
    EXPECT_EQ(Actor(), -1);
}

TEST_F(TurnManagerTest, AComputersTurnPassesAfterEightSecondsInEveryGameAndAPlayersNever)
{
    const struct
    {
        const char* what;
        int32_t multiplayer;
        int32_t controlMode;
        bool limited;
    } cases[] = {
        {"single player, computer", 0, 2, true}, {"multiplayer, computer", 1, 2, true},
        {"multiplayer, follower", 1, 1, true},   {"single player, player", 0, 0, false},
        {"multiplayer, player", 1, 0, false},
    };
    uint32_t start = 100000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        gv_is_multiplayer->SetInt(c.multiplayer);
        Enter({30}, start);
        Person(0)->m_controlMode = c.controlMode;
        At(start + 2001);
        ASSERT_EQ(Actor(), 0);
        At(start + 10001);
        EXPECT_EQ(Actor(), 0) << "8000 ms are not more than 8000";
        At(start + 10002);
        EXPECT_EQ(Actor(), c.limited ? -1 : 0);
        At(start + 30000);
        EXPECT_EQ(Actor(), c.limited ? -1 : 0);
        Server().UnloadLevel();
        start += 100000;
    }
    // A player's turn parked for a reaction that never gives it back is given back
    // and ended like any other.
    Enter({30}, start);
    Person(0)->m_controlMode = 0;
    At(start + 2001);
    ASSERT_EQ(Actor(), 0);
    m_turns.Suspend();
    At(start + 10001);
    EXPECT_EQ(m_turns.m_suspendedActor, 0);
    At(start + 10002);
    EXPECT_EQ(m_turns.m_suspendedActor, -1);
    EXPECT_EQ(Actor(), -1);
    EXPECT_EQ(m_turns.m_choicePending, 1);
}

TEST_F(TurnManagerTest, ThePauseStopsTheLimitAndASpellInFlightHoldsIt)
{
    Enter({30});
    At(12001);
    ASSERT_EQ(Actor(), 0);
    gv_pause->SetInt(1);
    At(19000);
    At(25000);
    EXPECT_EQ(Actor(), 0);
    gv_pause->SetInt(0);
    At(33000);
    EXPECT_EQ(Actor(), 0) << "the 8000 ms count from the end of the pause";
    Fly();
    At(34000);
    EXPECT_EQ(Actor(), 0);
    Land();
    At(34100);
    EXPECT_EQ(Actor(), -1);
}

TEST_F(TurnManagerTest, AnEndWhileASpellFliesWaitsForItAndTheNextTurnComesAfterThePause)
{
    Enter({30, 20});
    At(12001);
    ASSERT_EQ(Actor(), 0);
    Fly();
    m_turns.EndTurnOf(0, 0);
    EXPECT_EQ(Actor(), 0);
    At(12500);
    At(13000);
    EXPECT_EQ(Actor(), 0);
    Land();
    At(14000); // the spell has landed: the turn ends in this frame
    EXPECT_EQ(Actor(), -1);
    At(14200);
    EXPECT_EQ(Actor(), -1);
    At(14201);
    EXPECT_EQ(Actor(), 1);
    // A forced end does not wait.
    Fly();
    m_turns.EndTurn(1);
    EXPECT_EQ(Actor(), -1);
    Land();
}

TEST_F(TurnManagerTest, OnlyTheActorEndsItsTurnAndARemovedPersonInRealTimeStartsNoRound)
{
    Enter({30, 20, 10});
    At(12001);
    ASSERT_EQ(Actor(), 0);
    // The others end "their" turns: a route's stop, a release, a script.
    m_turns.EndTurnOf(1, 0);
    Person(2)->EndTurn();
    Person(2)->m_ap = 20; // its own points went with its own end
    At(12500);
    EXPECT_EQ(Actor(), 0);
    EXPECT_EQ(m_turns.m_choicePending, 0);
    Server().Objects().Remove(1);
    At(12600);
    EXPECT_EQ(Actor(), 0);
    // The removed person is passed over when its turn comes.
    Person(0)->EndTurn();
    At(12801);
    EXPECT_EQ(Actor(), 2);

    // In real time everyone may act; a person that leaves there ends nobody's turn
    // and no round is counted.
    Person(2)->EndTurn();
    At(13002);
    ASSERT_EQ(Server().IsTurnBased(), 0);
    for (const int32_t id : {-1, 0, 2, 255, 1000})
        EXPECT_EQ(m_turns.IsTurnOf(id), 1) << id;
    const int64_t before = ClockSeconds();
    Server().Objects().Remove(2);
    At(14000);
    At(20000);
    EXPECT_EQ(ClockSeconds(), before);
    EXPECT_EQ(m_turns.m_choicePending, 0);
    EXPECT_EQ(Actor(), -1);
}

TEST_F(TurnManagerTest, TheTimesCountAcrossTheTimersWrap)
{
    // An object of the tests stands for a person: it does not catch up on the
    // frames of the time the test jumps over.
    Add(OBJECT_PERSON, 4);
    // The start pause ends at host time 0 exactly.
    g_frameTime = 0u - 2000u;
    Server().SetTurnBased(1);
    At(0);
    EXPECT_EQ(Actor(), -1);
    At(1);
    EXPECT_EQ(Actor(), 4);
    // The limit's 8000 ms also span the wrap.
    g_frameTime = 0u - 6000u;
    m_turns.Start();
    At(0u - 3999u);
    ASSERT_EQ(Actor(), 4);
    At(4001);
    EXPECT_EQ(Actor(), 4);
    At(4002);
    EXPECT_EQ(Actor(), -1);
}
} // namespace
