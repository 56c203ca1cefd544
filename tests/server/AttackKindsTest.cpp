// The kinds of blow a weapon allows and the attack animation that shows one, for
// the computer's persons and a client's, with every refusal; and an attack order
// that cannot be carried out.
#include "CombatFixture.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "server/world/PersonLinks.h"

#include <gtest/gtest.h>

#include <string>

using namespace combattest;

namespace
{
// Both values are item ids, the keys of m_items. They must differ, or the data stored by Hold
// would overwrite the data stored by Wield.
constexpr int32_t WEAPON = 30;
constexpr int32_t OFF_HAND = 31;

// Person 0 is the attacker and person 1 the target, both run by the computer until
// MakeClientPerson is called. Most tests set a weapon, an off-hand item or an animation mask
// directly in the fake rules and then ask GetImpacts or ChooseAttackState for the outcome.
class AttackKindsTest : public CombatTest
{
  protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        TwoGuards();
    }
    void TearDown() override
    {
        // The last test switches this global variable to 0 for turn-based play. It outlives the
        // fixture, so it is put back here or the next test would start in the wrong mode.
        gv_is_multiplayer->SetInt(1);
        CombatTest::TearDown();
    }
    void Wield(int32_t person, const SItemData& data)
    {
        // Two entries are needed: the person's weapon id and the data under that id. The id is the
        // same for everybody, so wielding for one person also changes the weapon of another who
        // already holds it.
        m_rules.m_weapon[person] = WEAPON;
        m_rules.m_items[WEAPON] = data;
    }
    void Hold(int32_t person, int32_t kind)
    {
        m_rules.m_offHand[person] = OFF_HAND;
        SItemData data;
        data.m_kind = kind;
        m_rules.m_items[OFF_HAND] = data;
    }
    // Person 0 becomes client 0's.
    void MakeClientPerson()
    {
        // A failed assertion here leaves only this helper, not the test that called it. The link
        // is then written on both sides: the slot names person 0 and the person names slot 0.
        ASSERT_TRUE(Server().Clients().Put(0, new SClientSlot));
        Server().Clients().Get(0)->m_personId = 0;
        Attacker().m_controlMode = 0;
        Attacker().m_clientIndex = 0;
    }
    uint32_t Impacts(int32_t person = 0, int32_t* result = nullptr)
    {
        // The mask starts with a junk value, so a GetImpacts that returns without writing it
        // cannot pass for one that reported no impacts.
        uint32_t mask = 0xdead;
        const int32_t r = m_rules.GetImpacts(person, &mask, -1);
        if (result != nullptr)
            *result = r;
        return mask;
    }
    std::string Refusal(int32_t person, uint32_t impact)
    {
        // The thrown message is turned into a plain string for comparison. When the choice
        // succeeds the state is dropped and a fixed text comes back, which matches none of the
        // expected messages.
        try
        {
            m_rules.ChooseAttackState(person, impact);
        }
        catch (const CException& e)
        {
            return e.GetMessage();
        }
        return "no refusal";
    }
    void KeepAttacks(CPerson& person, uint32_t attacks)
    {
        // The four attack animations are neighbouring bits starting at ATTACK_ANIMATION_BIT. They
        // are cleared first and then set from the low four bits of attacks, leaving the other
        // animations alone: 0x4 keeps only the third attack, 0x6 the second and third. A value
        // above 0xf would spill into other bits.
        person.m_animMask &= ~(0xfu * ATTACK_ANIMATION_BIT);
        person.m_animMask |= attacks * ATTACK_ANIMATION_BIT;
    }
};

// The refusals are compared as whole strings, so a reworded message in the rules must be changed
// here too. In order they say: the person is not in this world, there are no animations, a strange
// glitch that should not happen, and the weapon cannot deal the chosen kind of damage.
const std::string NO_PERSON = "Персонажа нет в этом мире.";
const std::string NO_ANIMATION = "Нет анимаций. Скоро упаду :-)";
const std::string NO_ITEM_DATA = "Странный глюк - не должно происходить...";
const std::string WRONG_IMPACT = "Оружие не может наносить выбранный тип повреждений";
} // namespace

TEST_F(AttackKindsTest, BareHandsAllowOnlyCrushingAndAWeaponWithoutDataNothing)
{
    int32_t result = 0;
    EXPECT_EQ(Impacts(0, &result), uint32_t{IMPACT_CRUSHING});
    EXPECT_EQ(result, 1);
    m_rules.m_weapon[0] = 99; // no item data
    EXPECT_EQ(Impacts(0, &result), 0u);
    EXPECT_EQ(result, 0);
    // A kind that is no weapon, and a weapon without any damage pair.
    for (const SItemData& data : {Weapon(T_RING, 0, 5), Weapon(T_SWORD)})
    {
        // This also replaces id 99 from the step above, so the empty mask now comes from the
        // item's data and not from its absence.
        Wield(0, data);
        EXPECT_EQ(Impacts(0, &result), 0u);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(AttackKindsTest, AThrownSwordWithOnlyAPrickingPairThrowsAndPricks)
{
    // Of the three damage values the first is crushing and the last pricking, so this sword can
    // only prick; the throwable flag is what adds the ranged blow.
    Wield(0, Weapon(T_SWORD, ITEM_FLAG_THROWABLE, 0, 0, 4));
    EXPECT_EQ(Impacts(), IMPACT_RANGED | IMPACT_PRICKING);
    MakeClientPerson();
    EXPECT_EQ(m_rules.ChooseAttackState(0, IMPACT_RANGED), PERSON_STATE_ATTACK_3);
    // An unflagged sword with all three damage values pricks with PERSON_STATE_ATTACK_2 instead,
    // as the table of client weapons below shows.
    EXPECT_EQ(m_rules.ChooseAttackState(0, IMPACT_PRICKING), PERSON_STATE_ATTACK_0);
    EXPECT_EQ(Refusal(0, IMPACT_HACKING), WRONG_IMPACT);
}

TEST_F(AttackKindsTest, ALauncherShootsForTheComputerAlwaysAndForAClientOnlyWithItsAmmunition)
{
    const struct
    {
        int32_t launcher;
        int32_t ammunition;
    } cases[] = {{T_BOW, T_ARROWS}, {T_CROSSBOW, T_BOLTS}, {T_HANDGUNS, T_AMMO}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.launcher);
        Wield(1, Weapon(c.launcher));
        m_rules.m_offHand.erase(1);
        EXPECT_EQ(Impacts(1), uint32_t{IMPACT_RANGED}); // the computer's guard
        Wield(0, Weapon(c.launcher));
        // The ammunition of the previous pass is still in the hand. Without this line the next
        // check would test a wrong item instead of an empty hand.
        m_rules.m_offHand.erase(0);
        // The client link lasts for the whole loop, so it is made on the first pass only. Person 1
        // is never linked and stays the computer's.
        if (Server().Clients().Get(0) == nullptr)
            MakeClientPerson();
        EXPECT_EQ(Impacts(0), 0u);
        // This picks ammunition that does not fit: bolts for the bow, arrows for the crossbow and
        // the handguns.
        Hold(0, T_ARROWS == c.ammunition ? T_BOLTS : T_ARROWS);
        EXPECT_EQ(Impacts(0), 0u);
        Hold(0, c.ammunition);
        EXPECT_EQ(Impacts(0), uint32_t{IMPACT_RANGED});
        EXPECT_EQ(m_rules.ChooseAttackState(0, IMPACT_RANGED), PERSON_STATE_ATTACK_3);
    }
}

TEST_F(AttackKindsTest, ACrosierShootsOnlyWithChargesAndTheStaffSkill)
{
    Wield(0, Weapon(T_CROSIER, 0, 3));
    // The crushing value of 3 keeps the melee blow in every row. The ranged one needs charges and
    // skill together, so each of the first two rows takes one of them away.
    const struct
    {
        int32_t charges;
        int32_t skill;
        uint32_t impacts;
    } cases[] = {{0, 5, IMPACT_CRUSHING}, {2, 0, IMPACT_CRUSHING}, {2, 5, IMPACT_CRUSHING | IMPACT_RANGED}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.charges * 10 + c.skill);
        // Charges are kept by item id, not by person.
        m_rules.m_charges[WEAPON] = c.charges;
        SetWord(Attacker(), ROLE_SKILLS + int32_t{SKILL_WPN_STAFF}, c.skill);
        EXPECT_EQ(Impacts(), c.impacts);
    }
}

TEST_F(AttackKindsTest, TheComputersPersonsChooseAmongTheAnimationsTheyHave)
{
    CPerson& guard = Attacker();
    Wield(0, Weapon(T_AXE, 0, 3, 4, 5));
    // Only the third attack: every melee blow shows it.
    KeepAttacks(guard, 0x4);
    // The axe has all three damage values, so none of these blows is refused. HIT_LANDED is mixed
    // in to show that it does not disturb the choice.
    for (uint32_t impact : {IMPACT_CRUSHING, IMPACT_PRICKING, IMPACT_HACKING})
        EXPECT_EQ(m_rules.ChooseAttackState(0, impact | HIT_LANDED), PERSON_STATE_ATTACK_2);
    // Each blow's own order of preference.
    const struct
    {
        uint32_t attacks;
        uint32_t impact;
        int32_t state;
    } cases[] = {
        {0xf, IMPACT_RANGED, PERSON_STATE_ATTACK_3},   {0x3, IMPACT_RANGED, PERSON_STATE_ATTACK_0},
        {0xf, IMPACT_CRUSHING, PERSON_STATE_ATTACK_0}, {0xe, IMPACT_CRUSHING, PERSON_STATE_ATTACK_1},
        {0xf, IMPACT_PRICKING, PERSON_STATE_ATTACK_2}, {0xb, IMPACT_PRICKING, PERSON_STATE_ATTACK_1},
        {0xf, IMPACT_HACKING, PERSON_STATE_ATTACK_1},  {0xd, IMPACT_HACKING, PERSON_STATE_ATTACK_0},
    };
    // Each pair of rows removes the favourite to reveal the second choice. Pricking takes attack 2
    // under 0xf; under 0xb, which lacks that bit, it falls back to attack 1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attacks * 1000 + c.impact);
        KeepAttacks(guard, c.attacks);
        EXPECT_EQ(m_rules.ChooseAttackState(0, c.impact), c.state);
    }
}

TEST_F(AttackKindsTest, EachRefusalSaysWhy)
{
    EXPECT_EQ(Refusal(77, IMPACT_CRUSHING), NO_PERSON);
    KeepAttacks(Attacker(), 0);
    EXPECT_EQ(Refusal(0, IMPACT_CRUSHING), NO_ANIMATION); // bare hands
    // The animation mask is still empty, yet the missing item data is what gets reported, so that
    // check comes before the one for animations.
    m_rules.m_weapon[0] = 99;
    EXPECT_EQ(Refusal(0, IMPACT_CRUSHING), NO_ITEM_DATA);
    Wield(0, Weapon(T_SPEAR, 0, 0, 0, 5));
    EXPECT_EQ(Refusal(0, IMPACT_PRICKING), NO_ANIMATION);
    // The spear only pricks and there are still no animations. Getting the weapon message shows
    // that the kind of blow is checked before the animations.
    EXPECT_EQ(Refusal(0, IMPACT_RANGED), WRONG_IMPACT);
    EXPECT_EQ(Refusal(0, IMPACT_MAGIC), WRONG_IMPACT);
    MakeClientPerson();
    // A damage value alone is not enough for a client's person: the one-handed sword and the
    // throwable axe both have a crushing value of 3 and are still refused. The mace fails because
    // it has no hacking value.
    const struct
    {
        SItemData weapon;
        uint32_t impact;
    } heroCases[] = {
        {Weapon(T_SWORD, 0, 3, 4, 5), IMPACT_CRUSHING},
        {Weapon(T_AXE, ITEM_FLAG_THROWABLE, 3, 4, 5), IMPACT_CRUSHING},
        {Weapon(T_MACE, 0, 3), IMPACT_HACKING},
        {Weapon(T_BOW, 0, 3), IMPACT_PRICKING},
    };
    for (const auto& c : heroCases)
    {
        SCOPED_TRACE(c.weapon.m_kind);
        Wield(0, c.weapon);
        EXPECT_EQ(Refusal(0, c.impact), WRONG_IMPACT);
    }
}

TEST_F(AttackKindsTest, AClientsPersonAnimatesByItsWeaponKindAndGrip)
{
    MakeClientPerson();
    const uint32_t THROWN = ITEM_FLAG_THROWABLE;
    const uint32_t TWO_HANDED = 0x1;
    // The last column is an offset from PERSON_STATE_ATTACK_0, so the attack states must be
    // consecutive. Grip matters as well as kind: the two-handed sword may crush, while the
    // one-handed one is refused in the test above.
    const struct
    {
        int32_t kind;
        uint32_t flags;
        uint32_t impact;
        int32_t attack;
    } cases[] = {
        {T_SWORD, TWO_HANDED, IMPACT_CRUSHING, 1},
        {T_SWORD, 0, IMPACT_PRICKING, 2},
        {T_SWORD, 0, IMPACT_HACKING, 1},
        {T_AXE, THROWN, IMPACT_HACKING, 2},
        {T_AXE, TWO_HANDED, IMPACT_CRUSHING, 0},
        {T_AXE, 0, IMPACT_CRUSHING, 1},
        {T_SPEAR, THROWN, IMPACT_PRICKING, 2},
        {T_CROSIER, 0, IMPACT_CRUSHING, 2},
        {T_CROSIER, 0, IMPACT_RANGED, 0},
        {T_MACE, TWO_HANDED, IMPACT_CRUSHING, 0},
        {T_MACE, 0, IMPACT_CRUSHING, 1},
        {T_STONE, 0, IMPACT_CRUSHING, 0},
        {T_STONE, 0, IMPACT_RANGED, 3},
    };
    // A hero's wear set has every attack animation; the mask is not asked.
    KeepAttacks(Attacker(), 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind * 1000 + c.impact);
        Wield(0, Weapon(c.kind, c.flags, 3, 4, 5));
        EXPECT_EQ(m_rules.ChooseAttackState(0, c.impact), PERSON_STATE_ATTACK_0 + c.attack);
    }
    // Bare hands take the first animation the hero has.
    m_rules.m_weapon.erase(0);
    // With no weapon the mask does count: 0x6 lacks the first attack, so the second is chosen.
    KeepAttacks(Attacker(), 0x6);
    EXPECT_EQ(m_rules.ChooseAttackState(0, IMPACT_CRUSHING), PERSON_STATE_ATTACK_1);
}

TEST_F(AttackKindsTest, AnAttackOrderThatCannotStrikeFailsAndEndsTheTurnInTurnBasedMode)
{
    CPerson& guard = Attacker();
    KeepAttacks(guard, 0);
    // Real time: the reason on the console, nothing queued.
    guard.m_impact = IMPACT_CRUSHING;
    // The refusal that ChooseAttackState throws must not escape from here; it arrives as a console
    // line, and the target stays unset at -1.
    guard.QueueMeleeAttack(&Target());
    EXPECT_TRUE(guard.m_actions.IsEmpty());
    ASSERT_FALSE(m_fake.m_printed.empty());
    EXPECT_EQ(m_fake.m_printed.back(), NO_ANIMATION);
    EXPECT_EQ(guard.m_attackTargetId, -1);
    // Turn-based: the turn ends too, and the round goes on.
    gv_is_multiplayer->SetInt(0);
    StartRound(0);
    guard.SetState(g_stayState, 0, 0);
    ASSERT_TRUE(TurnIsOf(0));
    // Clearing first lets the comparison below demand exactly one line from this order.
    m_fake.m_printed.clear();
    guard.QueueRangedAttack(&Target());
    EXPECT_EQ(m_fake.m_printed, std::vector<std::string>{NO_ANIMATION});
    EXPECT_TRUE(guard.m_actions.IsEmpty());
    EXPECT_FALSE(TurnIsOf(0));
    // A person that can strike queues its blow.
    KeepAttacks(guard, 0x1);
    // The refused order gave the turn away, so a new round is started before the guard can act
    // again.
    StartRound(0);
    guard.SetState(g_stayState, 0, 0);
    guard.QueueMeleeAttack(&Target());
    ASSERT_FALSE(guard.m_actions.IsEmpty());
    // The blow is looked up as the last waiting action, so other actions may be queued before it.
    // The mask 0x1 leaves attack 0 as the only possible state.
    EXPECT_EQ(guard.m_actions.Peek(guard.m_actions.Waiting() - 1).m_command, PERSON_STATE_ATTACK_0);
    EXPECT_EQ(guard.m_attackTargetId, 1);
}
