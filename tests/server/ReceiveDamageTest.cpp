// A damage record reaching the person hit: misses, the party's own blows, the mana
// shield, healing, the hit reaction, the leader's blows, and the events, texts and
// sounds every client gets, in their order.
#include "CombatFixture.h"
#include "runtime/CVarList.h"
#include "runtime/api/RoleWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace combattest;

namespace
{
// Hands single damage records straight to the target's ReceiveDamage and checks its life, energy,
// orders and the effects queued for the clients. No attack is rolled, so flags and amount are
// exactly what a test writes. The attacker is person 0 and the target person 1, unless a test
// names another attacker. Life, relations and queued effects carry over from one hit to the next,
// so tests with several hits reset or clear what they compare.
constexpr uint32_t LANDED = HIT_LANDED | HIT_DAMAGE | IMPACT_CRUSHING;

class ReceiveDamageTest : public CombatTest
{
  protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        TwoGuards();
        // The expected results are worked out from these values: 20 life and 10 energy, low enough
        // for the healing test to go up to 24.
        Target().m_hp = 20;
        Target().m_mana = 10;
    }
    SDamageRecord Record(uint32_t flags, int32_t amount, int32_t attacker = 0) const
    {
        // The target is fixed as person 1. A positive amount takes life, a negative one heals.
        return SDamageRecord{attacker, 1, flags, amount, 0};
    }
    void Hit(uint32_t flags, int32_t amount, int32_t attacker = 0)
    {
        // The record ends with this call, so m_lastDamage, which the tests read afterwards, is the
        // target's own copy.
        const SDamageRecord record = Record(flags, amount, attacker);
        Target().ReceiveDamage(&record);
    }
    std::vector<std::string> Effects() const
    {
        // One line is kind, value, second value and text. Kind 2 is an event, 1 a floating text
        // and 0 a sound; an empty text leaves a space at the end.
        std::vector<std::string> out;
        for (const SClientFX& fx : m_fake.m_effects)
            out.push_back(std::to_string(fx.m_kind) + " " + std::to_string(fx.m_value) + " " +
                          std::to_string(fx.m_secondValue) + " " + fx.m_text.c_str());
        return out;
    }
};
} // namespace

TEST_F(ReceiveDamageTest, ALandedBlowHurtsWithItsEventsTextAndPainInOrder)
{
    CPerson& t = Target();
    t.m_pResource->m_sounds[SOUND_SUFFER] = 77;
    t.m_actions.Push(AC_NONE, PERSON_STATE_GO, 3, 3);
    Hit(LANDED | HIT_CRITICAL, 3);
    EXPECT_EQ(t.m_hp, 17);
    EXPECT_EQ(t.m_wasHurt, 1);
    EXPECT_EQ(t.m_lastDamage.m_amount, 3);
    // The critical event names attacker 0. Event 208 carries attacker, target and amount, "0 1 3".
    // Then -3 floats over person 1, and its pain sound 77 comes last.
    EXPECT_EQ(Effects(), (std::vector<std::string>{"2 186 -1 0", "2 208 -1 0 1 3", "1 0 1 -3", "0 77 1 "}));
    // The walk gave way to the hit reaction.
    ASSERT_EQ(t.m_actions.Waiting(), 2u);
    EXPECT_EQ(t.m_actions.Peek(0).m_condition, AC_ANIM_DONE);
    EXPECT_EQ(t.m_actions.Peek(0).m_command, PERSON_STATE_SUFFER);
    EXPECT_EQ(t.m_actions.Peek(1).m_condition, AC_NONE);
    EXPECT_EQ(t.m_actions.Peek(1).m_command, PERSON_STATE_TB_STAY);

    // A killing blow still tells everyone, but nothing floats and nothing cries.
    m_fake.m_effects.clear();
    // 17 - 30 is below 0, and the life may stay negative here, hence the check for at most 0.
    Hit(LANDED, 30);
    EXPECT_LE(t.m_hp, 0);
    EXPECT_EQ(Effects(), std::vector<std::string>{"2 208 -1 0 1 30"});
}

TEST_F(ReceiveDamageTest, AMissTellsWhoMissedUnlessArmourStoppedIt)
{
    const struct
    {
        uint32_t flags;
        std::vector<std::string> events;
    } cases[] = {
        {HIT_MISSED | IMPACT_CRUSHING, {"209: 0"}},
        {HIT_CRITICAL_MISS | IMPACT_CRUSHING, {"185: 0"}},
        {HIT_BLOCKED | IMPACT_CRUSHING, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        m_fake.m_effects.clear();
        // A blocked record keeps its amount of 6, yet no life is lost: the flags decide, not the
        // amount.
        Hit(c.flags, c.flags & HIT_BLOCKED ? 6 : 0);
        EXPECT_EQ(Events(), c.events);
        EXPECT_EQ(Target().m_hp, 20);
        EXPECT_TRUE(Target().m_actions.IsEmpty());
        // Even a miss is stored as the last damage record.
        EXPECT_EQ(Target().m_lastDamage.m_flags, c.flags);
    }
}

TEST_F(ReceiveDamageTest, KeptRecordsThatChangeNothingOrEverything)
{
    CPerson& t = Target();
    // A record whose attacker has left is stored and dropped.
    Hit(LANDED, 5, 200);
    EXPECT_EQ(t.m_hp, 20);
    EXPECT_EQ(t.m_lastDamage.m_attacker, 200);
    EXPECT_TRUE(m_fake.m_effects.empty());
    // Persons of one party do not hurt each other.
    t.m_leaderId = 7;
    Attacker().m_leaderId = 7;
    Hit(LANDED, 5);
    EXPECT_EQ(t.m_hp, 20);
    EXPECT_TRUE(m_fake.m_effects.empty());
    // -1 means no leader, and two persons with -1 are not a party. Left at 7, the steps below
    // would pass for the wrong reason.
    t.m_leaderId = -1;
    Attacker().m_leaderId = -1;
    // A child ignores every record.
    t.m_pResource->m_personType = PERSON_TYPE_CHILD;
    Hit(LANDED, 5);
    t.m_pResource->m_personType = PERSON_TYPE_NORMAL;
    EXPECT_EQ(t.m_hp, 20);
    EXPECT_TRUE(m_fake.m_effects.empty());
    // A body without pain falls to any record, even a miss.
    t.m_animMask &= ~SUFFER_ANIMATION_BIT;
    Hit(HIT_MISSED, 0);
    // The amount was 0, so the whole life of 20 went by this rule and not by damage.
    EXPECT_EQ(t.m_hp, 0);
    EXPECT_TRUE(m_fake.m_effects.empty());
}

TEST_F(ReceiveDamageTest, AManaShieldTakesHalfTheBlowRoundedDownAsFarAsTheEnergyLasts)
{
    // A blow of 5 splits into 2 for the energy and 3 for the life: 10 becomes 8 and 20 becomes 17.
    // A blow of 9 would put 4 on the energy, but only 1 is there, so life loses 8. Of a blow of 1
    // the half is 0. Perks 0x08 and 0x80 both shield; 0x10 does not, nor does 0x08 without the
    // add-on.
    const struct
    {
        int32_t addon;
        int32_t perks;
        int32_t amount;
        int32_t energy;
        int32_t lifeAfter;
        int32_t energyAfter;
    } cases[] = {
        {1, 0x08, 5, 10, 17, 8},  {1, 0x80, 5, 10, 17, 8},  {1, 0x08, 9, 1, 12, 0},
        {1, 0x08, 1, 10, 19, 10}, {1, 0x10, 5, 10, 15, 10}, {0, 0x08, 5, 10, 15, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.amount * 100 + c.perks);
        gv_addon->SetInt(c.addon);
        SetWord(Target(), ROLE_PERKS, c.perks);
        Target().m_hp = 20;
        Target().m_mana = c.energy;
        Hit(LANDED, c.amount);
        EXPECT_EQ(Target().m_hp, c.lifeAfter);
        EXPECT_EQ(Target().m_mana, c.energyAfter);
    }
}

TEST_F(ReceiveDamageTest, TheOwnLeaderIsWarnedTwiceThenTheMemberLeavesAndIsHurtAsByAnyone)
{
    CPerson& t = Target();
    // Person 0 is the attacker, so the blows come from the target's own leader and not from a
    // fellow member, whose blows would be ignored.
    t.m_leaderId = 0;
    const std::vector<std::string> expected[] = {
        {"193: 1"},
        {"194: 1"},
        {"195: 1", "208: 0 1 2"},
    };
    for (int hit = 0; hit < 3; ++hit)
    {
        SCOPED_TRACE(hit);
        m_fake.m_effects.clear();
        Hit(LANDED, 2);
        EXPECT_EQ(t.m_leaderHits, hit + 1);
        EXPECT_EQ(Events(), expected[hit]);
        EXPECT_EQ(t.m_hp, 20 - 2 * (hit + 1)); // every blow takes its life
        // The two warnings replace the usual damage event and floating text; both return with the
        // third blow.
        EXPECT_EQ(Texts().size(), hit == 2 ? 1u : 0u);
    }
}

TEST_F(ReceiveDamageTest, AHealingSpellFloatsThePointsAndAHarmlessOneChangesNoOrders)
{
    CPerson& t = Target();
    t.m_actions.Push(AC_NONE, PERSON_STATE_GO, 3, 3);
    // The negative amount adds life, 20 to 24, and floats with a plus sign. HIT_REMEMBER_ATTACKER
    // stores person 0 even though nothing hurt.
    Hit(HIT_LANDED | HIT_EFFECT_ONLY | HIT_REMEMBER_ATTACKER, -4);
    EXPECT_EQ(t.m_hp, 24);
    EXPECT_EQ(Texts(), std::vector<std::string>{"1: +4"});
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(t.m_actions.Waiting(), 1u);
    EXPECT_EQ(t.m_rangedAttackerId, 0);
    EXPECT_EQ(t.m_approachAttacker, 1);
    EXPECT_EQ(t.m_wasHurt, 0);
}

TEST_F(ReceiveDamageTest, LifeAndEnergyAreBroughtWithinTheirMaxima)
{
    CPerson& t = Target();
    const int32_t maxLife = m_rules.GetMaxLife(1);
    const int32_t maxEnergy = m_rules.GetMaxEnergy(1);
    t.m_hp = maxLife + 50;
    t.m_mana = maxEnergy + 50;
    Hit(LANDED, 1);
    // The limit is applied after the damage: 50 above the maximum minus 1 is still above it and is
    // cut to the maximum. Cutting first would have left one less.
    EXPECT_EQ(t.m_hp, maxLife);
    EXPECT_EQ(t.m_mana, maxEnergy);
    t.m_mana = -3;
    Hit(LANDED, 1);
    EXPECT_EQ(t.m_hp, maxLife - 1);
    EXPECT_EQ(t.m_mana, 0);
}

TEST_F(ReceiveDamageTest, ABlowOrAHostileSpellTurnsTheTargetsTribeAgainstTheAttackers)
{
    UseTribes({"hero", "guards", "bandits"});
    Target().m_tribe = 1;
    Attacker().m_tribe = 2;
    // A hostile spell needs no damage, since its flag is enough, while a landed blow with a
    // negative amount heals and leaves the relation alone.
    const struct
    {
        const char* name;
        uint32_t flags;
        int32_t amount;
        int32_t personType;
        ERelation after;
    } cases[] = {
        {"a landed blow", LANDED, 2, PERSON_TYPE_NORMAL, VERY_EVIL},
        {"a hostile spell", HIT_LANDED | HIT_EFFECT_ONLY | HIT_MAKE_HOSTILE, 0, PERSON_TYPE_NORMAL,
         VERY_EVIL},
        {"a harmless spell", HIT_LANDED | HIT_EFFECT_ONLY, 0, PERSON_TYPE_NORMAL, NEUTRAL},
        {"a heal that is no spell", LANDED, -2, PERSON_TYPE_NORMAL, NEUTRAL},
        {"a miss", HIT_MISSED, 0, PERSON_TYPE_NORMAL, NEUTRAL},
        {"an animal", LANDED, 2, PERSON_TYPE_ANIMAL, NEUTRAL},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The relation outlasts the hit, so each row has to start from neutral again.
        m_tribes->SetRelation(1, 2, NEUTRAL);
        Target().m_pResource->m_personType = c.personType;
        Hit(c.flags, c.amount);
        EXPECT_EQ(m_tribes->GetRelation(1, 2), c.after);
        // Only the target's tribe changes its mind; the relation the other way stays as it was.
        EXPECT_EQ(m_tribes->GetRelation(2, 1), NEUTRAL);
    }
    Target().m_pResource->m_personType = PERSON_TYPE_NORMAL;
}
