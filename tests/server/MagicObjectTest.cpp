// Magic effect objects in the frame: when a spell lands, lasting effects, the
// delay and the pause, an area, renewal until stopped, the turn given back, a
// target gone in flight, a weapon's spell with and without a blow, each effect's
// own flight time, and the effects that cannot be made.
#include "MagicFixture.h"
#include "runtime/CVarList.h"
#include "runtime/api/ItemSpecials.h"
#include "server/world/PersonScript.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace magictest;

// Casts spells between two guards, or at a point, and steps the server frame by frame to see when
// each effect lands, ends and leaves. A frame is 100 ms, so a visual of 500 ms ends on the fifth
// frame. An effect passes from its delay through its running clock to a finished state, in which
// it stays in the table for about three more seconds; that is why tests may still read it after
// PlayOut. Guards fixes life, place and resistance so that damage comes out exact, and TearDown
// lifts the pause a test may have left on.
class MagicObjectTest : public MagicTest
{
  protected:
    void TearDown() override
    {
        gv_pause->SetInt(0);
        MagicTest::TearDown();
    }
    // Frames until the effect has finished, at most 100.
    void PlayOut(const CMagicObject* effect)
    {
        // The limit turns an effect that does not finish into a failed check and not an endless
        // loop.
        for (int i = 0; i < 100 && effect->m_isZombie == 0; ++i)
            Frame();
    }
    // The two guards with 40 of their 58 life (a level's persons start above
    // it), staying on their cells, without the immunity to the elements their
    // perception gives them, which would draw.
    void Guards()
    {
        TwoGuards();
        Hold(Attacker());
        Hold(Target());
    }
    void Hold(CPerson& person)
    {
        // The large negative value outweighs the immunity from perception, so a life change of -5
        // takes exactly 5.
        AddEffect(person, IDSPEC_ELEMENTS_MAGIC_IMMUN, -1000);
        // 40 is below the maximum of 58, so both a loss and a gain would show in full.
        person.m_hp = 40;
        person.SetRouteType(STAY);
        person.m_actions.Clear();
    }
    // Counts the unfinished effects of that name. It does not look at m_renew, so an effect that
    // was stopped but still plays is counted too.
    int32_t Renewing(const char* name)
    {
        int32_t count = 0;
        for (CMagicObject* effect : Effects())
            if (std::strcmp(effect->m_techName.c_str(), name) == 0 && effect->m_isZombie == 0)
                ++count;
        return count;
    }
};

// An application time of 0 means the spell lands when its visual ends. With 500 ms that is the
// fifth frame: after four frames the clock reads 400 and the life is untouched, and the next frame
// both takes the life and finishes the effect.
TEST_F(MagicObjectTest, ASpellAppliedAtTheEndLandsWhenItsVisualEndsAndLeavesAfterTheZombieTime)
{
    m_book.Add("bolt", 1, 0, 500, {LifeChange(-5)});
    Guards();
    const int32_t life = Target().m_hp;
    m_fake.m_baselines.clear();
    CMagicObject* bolt = Server().CastMagic("bolt", &Attacker(), &Target(), 0, 0, 0, 0, 0);
    ASSERT_NE(bolt, nullptr);
    const int32_t id = bolt->m_state.m_id;
    ASSERT_EQ(m_fake.m_baselines.size(), 1u);
    EXPECT_EQ(m_fake.m_baselines[0].m_id, id);
    EXPECT_EQ(m_fake.m_baselines[0].m_hSprite, 1);
    EXPECT_EQ(bolt->m_record.m_attacker, 0);
    EXPECT_EQ(bolt->m_record.m_target, 1);
    EXPECT_EQ(bolt->m_damageTargetId, -1) << "only a traced spell names its damage target";
    EXPECT_EQ(Server().AnyMagicActive(), 1);

    Frames(4);
    EXPECT_EQ(bolt->m_state.m_values[0], 400);
    EXPECT_EQ(Target().m_hp, life) << "not at the start";
    Frame();
    EXPECT_EQ(Target().m_hp, life - 5);
    // The event names the attacker 0, the target 1 and the 5 life lost.
    EXPECT_EQ(EventsOf(GAME_EVENT_DAMAGE), (std::vector<std::string>{"0 1 5"}));
    EXPECT_EQ(bolt->m_isZombie, 1);
    EXPECT_EQ(Server().AnyMagicActive(), 0);

    // The effect ended at 500 ms. Thirty frames bring it to exactly 3000 ms after its end, where
    // it is still kept, and it is gone within the next two.
    Frames(30);
    EXPECT_NE(Effect(id), nullptr) << "3000 ms after its end it is still there";
    Frames(2);
    EXPECT_EQ(Effect(id), nullptr);
    EXPECT_EQ(m_book.m_acquired, 1);
    // The reference taken by the cast is given back once, by the time the effect has left the
    // table.
    EXPECT_EQ(m_book.m_released, 1);
}

// The spell has a life change and an application time within its visual, so the effect flag alone
// is what keeps it from hurting. The turn is suspended beforehand to show that the end of such an
// effect leaves it suspended.
TEST_F(MagicObjectTest, ALastingEffectNeverHurtsNeverCountsAsActiveAndNeverGivesTheTurnBack)
{
    m_book.Add("glow", 2, 100, 300, {LifeChange(-5)}).m_typeFlags = FMT_IS_EFFECT;
    Guards();
    const int32_t life = Target().m_hp;
    StartRound(0);
    m_turns.Suspend();
    CMagicObject* glow = Server().CastMagic("glow", &Attacker(), &Target(), 0, 0, 0, 0, 0);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(Server().AnyMagicActive(), 0);
    PlayOut(glow);
    // One more frame after the end, in case the turn were given back late.
    Frame();
    EXPECT_EQ(glow->m_isZombie, 1);
    EXPECT_EQ(Target().m_hp, life);
    EXPECT_EQ(m_turns.m_suspendedActor, 0);
}

// The clock value is -1 for as long as the delay runs. The third frame reaches 300 ms and sets it
// to 0, and only from there do the 500 ms count, so the spell lands on the eighth frame, 800 ms
// after the cast.
TEST_F(MagicObjectTest, ADelayShowsMinusOneAndTheClockStartsWhenItHasPassed)
{
    m_book.Add("bolt", 1, 0, 500, {LifeChange(-5)});
    Guards();
    const int32_t life = Target().m_hp;
    CMagicObject* bolt = Server().CastMagic("bolt", &Attacker(), &Target(), 300, 0, 0, 0, 0);
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->m_state.m_values[0], -1);
    Frames(2);
    EXPECT_EQ(bolt->m_state.m_values[0], -1);
    Frame();
    EXPECT_EQ(bolt->m_state.m_values[0], 0);
    Frames(4);
    EXPECT_EQ(bolt->m_state.m_values[0], 400);
    EXPECT_EQ(Target().m_hp, life);
    Frame();
    EXPECT_EQ(Target().m_hp, life - 5);
}

// With the cast at 0 ms, the paused frames run from 200 to 1100 and move everything by 900. The
// application goes from 200 to 1100 and the end from 400 to 1300. The frame at 1200 therefore
// lands the spell without finishing it, and the one at 1300 finishes it.
TEST_F(MagicObjectTest, APauseStandsTheClockStillAndMovesTheApplicationAndTheEnd)
{
    m_book.Add("slow", 1, 200, 400, {LifeChange(-5)});
    Guards();
    const int32_t life = Target().m_hp;
    CMagicObject* slow = Server().CastMagic("slow", &Attacker(), &Target(), 0, 0, 0, 0, 0);
    ASSERT_NE(slow, nullptr);
    Frame();
    gv_pause->SetInt(1);
    Frames(10); // paused from the first of these frames to the last: 900 ms
    EXPECT_EQ(slow->m_state.m_values[0], 100);
    EXPECT_EQ(Target().m_hp, life);
    gv_pause->SetInt(0);
    Frame();
    // The clock goes from 100 to 300 because two frames count: the one up to the start of the
    // pause and the one after it, 1200 - 900 = 300.
    EXPECT_EQ(slow->m_state.m_values[0], 300);
    EXPECT_EQ(Target().m_hp, life - 5);
    EXPECT_EQ(slow->m_isZombie, 0);
    Frame();
    EXPECT_EQ(slow->m_isZombie, 1);
}

TEST_F(MagicObjectTest, AnAreaOfRadiusOneHitsOnlyThePersonsOnItsOwnCell)
{
    m_book.Add("quake", 1, 100, 300, {LifeChange(-5)}).m_radiusDamage = 1;
    EnterTown({persontest::Placement("guard", 2, 2), persontest::Placement("guard", 5, 2),
               persontest::Placement("guard", 6, 2)});
    for (int32_t id = 0; id < 3; ++id)
        Hold(*Person(id));
    const int32_t lives[3] = {40, 40, 40};
    // Without a target the area lies at the point given, here (66, 22), the pixel point of the
    // second guard's cell (5, 2).
    CMagicObject* quake = Server().CastMagic("quake", Person(0), nullptr, 0, PixelX(5), PixelY(2), 0, 0);
    ASSERT_NE(quake, nullptr);
    EXPECT_EQ(quake->m_isArea, 1);
    PlayOut(quake);
    EXPECT_EQ(Person(0)->m_hp, lives[0]);
    EXPECT_EQ(Person(1)->m_hp, lives[1] - 5);
    EXPECT_EQ(Person(2)->m_hp, lives[2]) << "one cell away is distance 1, not below the radius";
    // The cast named no target; the record now holds the person the area hit.
    EXPECT_EQ(quake->m_record.m_target, 1);
}

// Each effect lasts 300 ms and is followed by a new one under the same name and at the same point.
// Stopping the name breaks this chain but does not cut short the effect that is playing.
TEST_F(MagicObjectTest, ALastingEffectRenewsItselfUntilItIsStoppedByName)
{
    m_book.Add("fire", 3, 100, 300).m_typeFlags = FMT_IS_EFFECT;
    Guards();
    CMagicObject* first = Server().CastEffect("camp", "fire", 100, 50);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_renew, 1);
    EXPECT_EQ(first->m_state.m_x, 100);
    EXPECT_EQ(first->m_state.m_y, 50);
    EXPECT_EQ(Server().CastEffect("camp", "nothing", 0, 0), nullptr);
    // The id is kept because the first object is freed during the frames below, after which its
    // pointer must not be used.
    const int32_t firstId = first->m_state.m_id;

    Frames(40);
    EXPECT_GE(Renewing("camp"), 1) << "four seconds later it still burns, long after the first one left";
    EXPECT_EQ(Effect(firstId), nullptr);
    EXPECT_EQ(Server().AnyMagicActive(), 0);
    for (CMagicObject* effect : Effects())
        EXPECT_EQ(effect->m_state.m_x, 100);

    Server().StopMagicByName("Camp"); // names are compared exactly
    Frames(10);
    EXPECT_GE(Renewing("camp"), 1);
    Server().StopMagicByName("camp");
    // Four frames are 400 ms, longer than one effect of 300, so whatever was burning has finished.
    Frames(4);
    EXPECT_EQ(Renewing("camp"), 0) << "the one burning plays to its end";
    // Long enough for the finished effects to pass their three seconds and leave the table.
    Frames(40);
    EXPECT_TRUE(Effects().empty());
    // Each renewal holds a reference of its own, so the counts match only when the whole chain has
    // given them back.
    EXPECT_EQ(m_book.m_released, m_book.m_acquired);
}

// With nobody hit there is no damage whose handling could end the suspension, so the effect itself
// has to return the turn when it finishes.
TEST_F(MagicObjectTest, AnAreaThatHitsNobodyGivesTheSuspendedTurnBack)
{
    m_book.Add("quake", 1, 100, 300, {LifeChange(-5)}).m_radiusDamage = 1;
    Guards();
    StartRound(0);
    m_turns.Suspend();
    ASSERT_EQ(m_turns.m_suspendedActor, 0);
    CMagicObject* quake = Server().CastMagic("quake", &Attacker(), nullptr, 0, PixelX(9), PixelY(6), 0, 0);
    ASSERT_NE(quake, nullptr);
    PlayOut(quake);
    EXPECT_EQ(m_turns.m_suspendedActor, -1) << "the turn went back to its actor";
}

// An effect keeps its target's id across frames, and by the time it lands that id may be free,
// belong to a finished person or belong to another object. In each case it must deal nothing and
// still finish.
TEST_F(MagicObjectTest, ATargetGoneInFlightGetsNothing)
{
    const char* const cases[] = {"removed", "finished", "another kind under its id"};
    for (int n = 0; n < 3; ++n)
    {
        SCOPED_TRACE(cases[n]);
        m_book.Add("bolt", 1, 0, 300, {LifeChange(-5)});
        // Two spells cover both moments of landing: the bolt at the end of its visual and this one
        // at 100 ms, in mid flight.
        m_book.Add("slow", 2, 100, 300, {LifeChange(-5)});
        Guards();
        const int32_t life = Target().m_hp;
        CMagicObject* bolt = Server().CastMagic("bolt", &Attacker(), &Target(), 0, 0, 0, 0, 0);
        CMagicObject* slow = Server().CastMagic("slow", &Attacker(), &Target(), 0, 0, 0, 0, 0);
        ASSERT_NE(bolt, nullptr);
        ASSERT_NE(slow, nullptr);
        CPerson* target = &Target();
        if (n == 1)
            target->m_isZombie = 1;
        else
            Server().Objects().Remove(1);
        // The new object carries the type of a person but is of the test's own class, so the type
        // word alone does not make it a fit target.
        if (n == 2)
            Server().Objects().Register(1, new servertest::CTestObject(OBJECT_PERSON));
        PlayOut(bolt);
        EXPECT_TRUE(EventsOf(GAME_EVENT_DAMAGE).empty());
        // A finished person may leave the table in the meantime.
        if (n == 1 && Person(1) == target)
        {
            EXPECT_EQ(target->m_hp, life);
        }
        // Both spells last 300 ms and were cast together, so playing out the bolt has also
        // finished this one.
        EXPECT_EQ(slow->m_isZombie, 1);
        Server().UnloadLevel();
        Server().LevelCache().Clear();
    }
}

TEST_F(MagicObjectTest, AWeaponsSpellCastWithoutABlowLandsAsASpellAndAShotDeliversItsBlow)
{
    // The weapon flag is added to the enemy target flag that Add set, which stays.
    m_book.Add("arrow", 4, 0, 300, {LifeChange(-5)}).m_typeFlags |= FMT_IS_WEAPON;
    Guards();
    const int32_t life = Target().m_hp;
    CMagicObject* cast = Server().CastMagic("arrow", &Attacker(), &Target(), 0, 0, 0, 0, 0);
    ASSERT_NE(cast, nullptr);
    PlayOut(cast);
    EXPECT_EQ(Target().m_hp, life - 5);

    CMagicObject* shot = Server().CastMagic("arrow", &Attacker(), &Target(), 0, 0, 0, 0, 0);
    ASSERT_NE(shot, nullptr);
    // The blow is attached after the cast and before the first frame, well ahead of the landing.
    // It names attacker 0, target 1 and a damage of 7.
    shot->SetBlow(SDamageRecord{0, 1, HIT_LANDED | HIT_DAMAGE | IMPACT_RANGED, 7, 0});
    PlayOut(shot);
    // The shot took only the 7 of its blow and not the spell's own 5 as well: 40 - 5 - 7 = 28.
    EXPECT_EQ(Target().m_hp, life - 12);
    EXPECT_EQ(EventsOf(GAME_EVENT_DAMAGE), (std::vector<std::string>{"0 1 5", "0 1 7"}));
}

// With a speed factor of 2 the flight time is twice the distance in pixels. The far ball flies 300
// pixels in 600 ms, the near one 100 pixels in 200 ms. Both share one record, whose visual time is
// overwritten by each cast, so an effect that read it later would take the other's time.
TEST_F(MagicObjectTest, EachEffectKeepsItsOwnFlightTimeWhileTheSharedVisualTellsTheLastOne)
{
    SMagicRecord& ball = m_book.Add("ball", 5, 0, 9999);
    ball.m_speedCorrecting = 2.0f;
    Guards();
    CMagicObject* far = Server().CastMagic("ball", nullptr, nullptr, 0, 300, 40, 0, 40);
    CMagicObject* near = Server().CastMagic("ball", nullptr, nullptr, 0, 100, 40, 0, 40);
    ASSERT_NE(far, nullptr);
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(far->m_state.m_values[1], 0);
    EXPECT_EQ(far->m_state.m_values[2], 40);
    // The 9999 given to Add is gone: the near ball was cast last and left its own 200 here.
    EXPECT_EQ(ball.m_visual.m_time, 200);
    EXPECT_EQ(ball.m_visual.m_phases[4].m_items[4].m_segments[1].m_value[0], 200);
    Frames(2);
    EXPECT_EQ(near->m_isZombie, 1);
    EXPECT_EQ(far->m_isZombie, 0);
    Frames(3);
    EXPECT_EQ(far->m_isZombie, 0);
    Frame();
    // The sixth frame, 600 ms after the cast, although the shared record says 200.
    EXPECT_EQ(far->m_isZombie, 1);
}

TEST_F(MagicObjectTest, NoEffectIsMadeWithoutTheSpellOrAFreeId)
{
    m_book.Add("bolt", 1, 0, 500);
    Guards();
    const int32_t count = Server().GetObjectCount();
    m_fake.m_baselines.clear();
    EXPECT_EQ(Server().CastMagic("nothing", &Attacker(), &Target(), 0, 0, 0, 0, 0), nullptr);
    m_book.m_refuse = true;
    EXPECT_EQ(Server().CastMagic("bolt", &Attacker(), &Target(), 0, 0, 0, 0, 0), nullptr);
    m_book.m_refuse = false;
    // Each call takes an id without registering an object, so the loop uses up the ids while the
    // object count stays as it was.
    while (Server().Objects().AllocId() >= 0)
    {
    }
    EXPECT_EQ(Server().CastMagic("bolt", &Attacker(), &Target(), 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(Server().CastEffect("camp", "bolt", 0, 0), nullptr);
    EXPECT_EQ(Server().GetObjectCount(), count);
    EXPECT_TRUE(m_fake.m_baselines.empty());
    // With the ids used up, the book would have granted the spell. A count of 0 shows that the
    // cast gave up before it took a reference it would have had to return.
    EXPECT_EQ(m_book.m_acquired, 0);
}
} // namespace
