// Costs, setters, reputation, perks and status indicators of the rules object on
// a table-driven rules object, under both rule sets. Expected values are worked
// out by hand from the formulas.
#include "RoleFormulaSupport.h"
#include "runtime/api/MagicDataContainer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace rolestest;

// Returns a setup step instead of changing anything itself: Make runs it on the new object before
// the first getter is asked. The stored blow count lowers the cost for a person with tactics, 5 %
// a blow at skill 10.
World Blows(int32_t blows)
{
    return [blows](CTableRules& r) { r.m_blows[ID] = blows; };
}
// The steps run in order, so where both write the same table entry the second wins. Both are held
// by copy and may be temporaries. Neither may be empty, because calling an empty std::function
// throws, and Make's null check sees just the combined step.
World Both(World a, World b)
{
    return [a, b](CTableRules& r)
    {
        a(r);
        b(r);
    };
}
// Here the flags come last and may be left out, while the helper of the same name in
// RoleFormulasTest.cpp takes them second. Each sits in an unnamed namespace, so they do not clash
// at link time, but a row moved between the files needs its arguments reordered.
SItemData Weapon(int32_t kind, int32_t blowCost, uint32_t flags = 0)
{
    SItemData data = Item(kind, flags);
    data.m_blowCost = blowCost;
    return data;
}

// In each pair of cost words the base is the fixed part and the k word is scaled before it is
// added: 10 and 10 at factor 1.1 give 10 + 11 = 21.
SMagicRecord Spell(int32_t school, int32_t baseEP, int32_t kEP, int32_t baseAP, int32_t kAP)
{
    SMagicRecord spell{};
    spell.m_school = school;
    spell.m_baseEP = baseEP;
    spell.m_kEP = kEP;
    spell.m_baseAP = baseAP;
    spell.m_kAP = kAP;
    return spell;
}

// One row of a cost table. addon picks the rule set, 0 for classic and 1 for the add-on, and world
// may be null when the person alone is enough. expected is compared exactly, so a row with a
// fraction settles how it is rounded.
struct SCostCase
{
    const char* name;
    int32_t addon;
    SRoleData person;
    World world;
    int32_t expected;
};

class RoleChangesTest : public RoleFormulaTest
{
  protected:
    // Each row gets a fresh rules object, so no selected or pending record is carried into the
    // next row. The trace puts the row's name into a failure, and EXPECT_EQ lets the remaining
    // rows run after one.
    template <typename F> void Check(const std::vector<SCostCase>& cases, F get)
    {
        for (const SCostCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto rules = Make(c.addon, c.person, c.world);
            EXPECT_EQ(get(*rules), c.expected);
        }
    }
};

// A blow starts from the weapon's own cost, or 10 with bare hands; skill and tactics lower it and
// add-on perks raise it. Perks double first and add afterwards: 20 x 2 + 7 + 6 + 6 = 59, where
// adding first would give 78. Perks 0x20 and 0x100 look at the kind and at the throwable flag, so
// a spear gains the 0x20 surcharge when it can be thrown.
TEST_F(RoleChangesTest, ActionAndBlowCosts)
{
    // At cost 20 the shares come out whole, 6 for 30 % and 1 for 5 %, so rows with this sword show
    // which rule applied and leave rounding to the rows with costs 5, 15 and 1.
    const SItemData sword = Weapon(T_SWORD, 20);
    Check({{"an action", 0, Person({}), nullptr, 15},
           {"an action of a tactician", 0, Person({{Sk(SKILL_TACTIC), 5}}), nullptr, 10}},
          [](CTableRules& r) { return r.GetActionCost(ID); });
    // R rounds halves away from zero and is applied to the reduction, not to the remaining cost.
    // Cost 5 loses R(1.5) = 2 and leaves 3, whereas rounding 3.5 would leave 4. Cost 15 loses
    // R(4.5) = 5; rounding halves to the even number would take 4 and leave 11. T drops the
    // fraction.
    Check(
        {
            {"a blow bare-handed", 0, Person({}), nullptr, 10},
            // 10 - R(30 x 10 x 0.01 = 3)
            {"a boxer's blow", 0, Person({{Sk(SKILL_WPN_HAND), 15}}), nullptr, 7},
            // 5 - R(1.5 = 30 x 5 x 0.01)
            {"the reduction at a half", 0, Person({{Sk(SKILL_WPN_SWORD), 15}}), Wield(Weapon(T_SWORD, 5)), 3},
            // 15 - R(4.5)
            {"a larger reduction at a half", 0, Person({{Sk(SKILL_WPN_SWORD), 15}}),
             Wield(Weapon(T_SWORD, 15)), 10},
            // R(0.3) = 0: nothing taken
            {"a reduction that rounds to nothing", 0, Person({{Sk(SKILL_WPN_SWORD), 15}}),
             Wield(Weapon(T_SWORD, 1)), 1},
            {"the skill of another weapon", 0, Person({{Sk(SKILL_WPN_AXE), 15}}), Wield(sword), 20},
            {"a thrown spear by the throw skill", 0, Person({{Sk(SKILL_WPN_THROW), 15}}),
             Wield(Weapon(T_SPEAR, 20, ITEM_FLAG_THROWABLE)), 14},
            {"a kind without a weapon skill", 0,
             Person({{Sk(SKILL_WPN_HAND), 15}, {Sk(SKILL_WPN_THROW), 15}, {Sk(SKILL_WPN_SWORD), 15}}),
             Wield(Weapon(T_SHIELD, 20)), 20},
            // T(20 x (1 - 0.05 x 4)) = 16
            {"tactics after blows", 0, Person({{Sk(SKILL_TACTIC), 10}}), Both(Wield(sword), Blows(4)), 16},
            // at most 10 blows: 20 x 0.5
            {"tactics after many blows", 0, Person({{Sk(SKILL_TACTIC), 10}}), Both(Wield(sword), Blows(12)),
             10},
            {"add-on perk 0x8 doubles", 1, Person({{ROLE_PERKS, 0x8}}), Wield(sword), 40},
            {"add-on perk 0x80 doubles", 1, Person({{ROLE_PERKS, 0x80}}), Wield(sword), 40},
            {"but not a crosier", 1, Person({{ROLE_PERKS, 0x80}}), Wield(Weapon(T_CROSIER, 20)), 20},
            {"add-on perk 0x10", 1, Person({{ROLE_PERKS, 0x10}}), Wield(sword), 27},
            {"add-on perk 0x20 with a sword", 1, Person({{ROLE_PERKS, 0x20}}), Wield(sword), 26},
            {"add-on perk 0x20 with a spear", 1, Person({{ROLE_PERKS, 0x20}}), Wield(Weapon(T_SPEAR, 20)),
             20},
            {"add-on perk 0x20 with a thrown spear", 1, Person({{ROLE_PERKS, 0x20}}),
             Wield(Weapon(T_SPEAR, 20, ITEM_FLAG_THROWABLE)), 26},
            {"add-on perk 0x20 with a bow", 1, Person({{ROLE_PERKS, 0x20}}), Wield(Weapon(T_BOW, 20)), 20},
            {"add-on perk 0x100 with a sword", 1, Person({{ROLE_PERKS, 0x100}}), Wield(sword), 26},
            {"add-on perk 0x100 with a bow", 1, Person({{ROLE_PERKS, 0x100}}), Wield(Weapon(T_BOW, 20)), 20},
            {"add-on perk 0x100 with a thrown spear", 1, Person({{ROLE_PERKS, 0x100}}),
             Wield(Weapon(T_SPEAR, 20, ITEM_FLAG_THROWABLE)), 20},
            // (20 x 2 + 7 + 6 + 6)
            {"add-on perks together", 1, Person({{ROLE_PERKS, 0x8 | 0x10 | 0x20 | 0x100}}), Wield(sword), 59},
            {"add-on perks bare-handed", 1, Person({{ROLE_PERKS, 0x8 | 0x10 | 0x20 | 0x100}}), nullptr, 10},
            {"classic perks", 0, Person({{ROLE_PERKS, 0x8 | 0x10 | 0x20 | 0x100}}), Wield(sword), 20},
        },
        [](CTableRules& r) { return r.GetAttackApCost(ID); });
}

// Energy and action points follow separate rules. In the classic set the school's skill lowers
// both, at different skill levels; in the add-on set skill 15 halves the energy and leaves the
// points at 15.
TEST_F(RoleChangesTest, SpellCosts)
{
    // factor 1 + 10 x 0.01 = 1.1: energy T(10 + 10 x 1.1) = 21, points T(5 + 10 x 1.1) = 16
    const SMagicRecord light = Spell(SCHOOL_LIGHT, 10, 10, 5, 10);
    // The dark and shadow spells carry the same cost words as the light one, so the school alone
    // explains a different result for the same person: perk 0x8 takes light from 21 to 16 and
    // leaves dark at 21.
    const SMagicRecord dark = Spell(SCHOOL_DARK, 10, 10, 5, 10);
    const SMagicRecord shadow = Spell(SCHOOL_SHADOW, 10, 10, 5, 10);
    // With every cost word zero the formula itself gives 0, so the rows with this spell report the
    // lower limits.
    const SMagicRecord free = Spell(SCHOOL_GOD, 0, 0, 0, 0);
    // Five points of magic use lift the factor to 1.2 here; the persons in the table below have
    // none and work with 1.1.
    auto rules = Make(0, Person({{Sk(SKILL_MAGICUSE), 5}}));
    EXPECT_FLOAT_EQ(rules->GetMagicFactor(ID), 1.2f); // 1 + (10 + 2 x 5) x 0.01
    EXPECT_EQ(rules->GetSpellRange(ID), 50);

    // One row asks for both costs, so a rule for one of them is also shown to leave the other
    // alone. The spell is held by pointer, so the records declared above must live as long as the
    // table.
    struct SSpellCase
    {
        const char* name;
        int32_t addon;
        SRoleData person;
        const SMagicRecord* spell;
        int32_t energy;
        int32_t points;
    };
    // Add-on perks act on the energy in order and drop the fraction after each step: 21 x 2 = 42,
    // then T(42 x 0.8) = 33. Cutting first would give 16 and then 32. Perks 0x10 and 0x100 add 7
    // and 6 action points instead, so 15 becomes 22 or 21.
    const std::vector<SSpellCase> cases = {
        {"classic", 0, Person({}), &light, 21, 16},
        // 21 >> 1 at skill 10; the points halve only at 15
        {"classic school skill 10", 0, Person({{Sk(SKILL_LGHTMAG), 10}}), &light, 10, 16},
        {"classic school skill 15", 0, Person({{Sk(SKILL_LGHTMAG), 15}}), &light, 10, 8},
        {"another school's skill", 0, Person({{Sk(SKILL_DARKMAG), 15}}), &light, 21, 16},
        {"classic perks", 0, Person({{ROLE_PERKS, 0x4 | 0x8 | 0x10 | 0x100}}), &light, 21, 16},
        {"classic at least 1", 0, Person({}), &free, 1, 1},
        // points T(5 + (10 x 10) x 0.1) = 15
        {"add-on", 1, Person({}), &light, 21, 15},
        {"add-on intelligence", 1, Person({{ROLE_INTELLIGENCE, 11}}), &light, 21, 16},
        {"add-on perk 0x4", 1, Person({{ROLE_PERKS, 0x4}}), &light, 42, 15},
        {"add-on perk 0x40", 1, Person({{ROLE_PERKS, 0x40}}), &light, 42, 15},
        // T(21 x 0.8) = 16
        {"add-on perk 0x8 on light", 1, Person({{ROLE_PERKS, 0x8}}), &light, 16, 15},
        {"add-on perk 0x8 on dark", 1, Person({{ROLE_PERKS, 0x8}}), &dark, 21, 15},
        {"add-on perk 0x80 on dark", 1, Person({{ROLE_PERKS, 0x80}}), &dark, 16, 15},
        {"add-on perk 0x80 on light", 1, Person({{ROLE_PERKS, 0x80}}), &light, 21, 15},
        // T(T(21 x 2) x 0.8) = T(33.6)
        {"add-on doubled then cut", 1, Person({{ROLE_PERKS, 0x4 | 0x8}}), &light, 33, 15},
        {"add-on perk 0x10", 1, Person({{ROLE_PERKS, 0x10}}), &light, 21, 22},
        {"add-on perk 0x100", 1, Person({{ROLE_PERKS, 0x100}}), &light, 21, 21},
        {"add-on perk 0x100 on shadow", 1, Person({{ROLE_PERKS, 0x100}}), &shadow, 21, 15},
        {"add-on school skill 15", 1, Person({{Sk(SKILL_LGHTMAG), 15}}), &light, 10, 15},
        {"add-on at least 1 and 5", 1, Person({}), &free, 1, 5},
    };
    for (const SSpellCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto r = Make(c.addon, c.person);
        EXPECT_EQ(r->GetSpellEnergyCost(ID, c.spell), c.energy);
        EXPECT_EQ(r->GetSpellApCost(ID, c.spell), c.points);
    }
}

// The setters collect a wish as differences in a pending record: raising 10 to 12 leaves +2 for
// strength and -23 for the points, while the table still says 10 and nothing is committed.
TEST_F(RoleChangesTest, AttributeSettersChangeOnlyThePendingRecord)
{
    // One call of the setter. A nonzero direct takes any value in range without paying points,
    // even one below the stored word; with 0 the value is reached point by point. result is 1 for
    // an accepted call, which includes a raise that ran out of points halfway.
    struct SStep
    {
        int32_t value;
        int32_t direct;
        int32_t result;
    };
    struct SSetterCase
    {
        const char* name;
        int32_t points;
        std::vector<SStep> steps;
        // A difference from the stored word, not a value: a direct 4 over a word of 10 gives -6.
        int32_t pendingStrength;
        // Also a difference, negative while points are spent, so what is left of the pool is the
        // stored word plus this one.
        int32_t pendingPoints;
    };
    // Raising to a value costs that value. With 20 points, 11 is paid and the remaining 9 are too
    // few for 12, so strength stops at +1. Lowering refunds the value given up. Without direct the
    // stored word is the floor, so lowering can undo a pending raise and nothing more.
    const std::vector<SSetterCase> cases = {
        // 11 + 12
        {"a raise costs its new values", 30, {{12, 0, 1}}, 2, -23},
        {"a raise the pool cannot pay stops", 20, {{12, 0, 1}}, 1, -11},
        {"a direct value above the maximum", 30, {{40, 1, 0}}, 0, 0},
        {"a value below 1", 30, {{0, 1, 0}}, 0, 0},
        {"the current value", 0, {{10, 0, 1}}, 0, 0},
        {"a direct value is taken as it is", 0, {{15, 1, 1}}, 5, 0},
        {"a direct value below the word", 0, {{4, 1, 1}}, -6, 0},
        {"not below the word", 30, {{9, 0, 0}}, 0, 0},
        // -23, then 12 back
        {"lowering returns its cost", 30, {{12, 0, 1}, {11, 0, 1}}, 1, -11},
        {"down to the word", 30, {{12, 0, 1}, {10, 0, 1}}, 0, 0},
    };
    for (const SSetterCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rules = Make(0, Person({{ROLE_ATTRIBUTE_POINTS, c.points}}));
        // The steps of a row share one object, because a later step starts from what the earlier
        // ones left pending.
        for (const SStep& step : c.steps)
            EXPECT_EQ(rules->SetStrength(ID, step.value, step.direct), step.result);
        EXPECT_EQ(rules->GetPendingRecord().m_words[ROLE_STRENGTH], c.pendingStrength);
        EXPECT_EQ(rules->GetPendingRecord().m_words[ROLE_ATTRIBUTE_POINTS], c.pendingPoints);
        EXPECT_EQ(rules->m_roles[ID].m_words[ROLE_STRENGTH], 10);
        EXPECT_EQ(rules->m_commits, 0);
        // The pending record shows in no value.
        EXPECT_EQ(rules->GetStrength(ID), 10);
    }
    // Each setter has its own word and the pending record outlives the selection.
    auto rules = Make(0, Person({}));
    // A second person, so that the second setter below moves the selection away from the first.
    rules->m_roles[2] = Person({});
    EXPECT_EQ(rules->SetLuck(ID, 12, 1), 1);
    EXPECT_EQ(rules->SetPerception(2, 13, 1), 1);
    // One person's luck and another's perception now lie side by side: the object has a single
    // pending record, not one for each person.
    EXPECT_EQ(rules->GetPendingRecord().m_words[ROLE_LUCK], 2);
    EXPECT_EQ(rules->GetPendingRecord().m_words[ROLE_PERCEPTION], 3);
    rules->Reset();
    EXPECT_EQ(rules->GetPendingRecord().m_words[ROLE_LUCK], 0);
}

// SetReputation takes the wished value and works on the difference from what the getter reads,
// effects included. That difference is doubled or halved, added to the word and clamped to the
// rule set's range, so a wish of 80 is stored as 50 under the classic rules and as 80 under the
// add-on.
TEST_F(RoleChangesTest, ReputationChangesAreDoubledAndHalvedAndCommitted)
{
    struct SReputationCase
    {
        const char* name;
        int32_t addon;
        SRoleData person;
        int32_t value;
        int32_t stored;
        // Stays 0 when the difference is nothing, although the call still returns 1 and commits.
        int notices;
    };
    // The base is the clamped word: asking for -40 over a raw -60 would store -50 if the change of
    // 10 were added to the raw word. With an effect of 13, storing -3 is what makes the reputation
    // read as the wished 10 afterwards. Halving is for rises alone, so -7 passes unchanged.
    const std::vector<SReputationCase> cases = {
        {"a rise", 0, Person({}), 10, 10, 1},
        {"a rise of a light mage doubles", 0, Person({{Sk(SKILL_LGHTMAG), 5}}), 10, 20, 1},
        {"a fall of a dark mage doubles", 0, Person({{Sk(SKILL_DARKMAG), 5}}), -10, -20, 1},
        {"a fall of a light mage", 0, Person({{Sk(SKILL_LGHTMAG), 5}}), -10, -10, 1},
        {"classic range", 0, Person({}), 80, 50, 1},
        {"add-on range", 1, Person({}), 80, 80, 1},
        {"no change, no notice", 0, Person({{ROLE_REPUTATION, 4}}), 4, 4, 0},
        // 10 x 2 >> 1
        {"add-on perk halves after doubling", 1, Person({{Sk(SKILL_LGHTMAG), 5}, {ROLE_PERKS, 0x400000}}), 10,
         10, 1},
        // 7 >> 1
        {"add-on perk halves down", 1, Person({{ROLE_PERKS, 0x400000}}), 7, 3, 1},
        {"add-on perk keeps falls", 1, Person({{ROLE_PERKS, 0x400000}}), -7, -7, 1},
        {"classic perk", 0, Person({{ROLE_PERKS, 0x400000}}), 7, 7, 1},
        // the word reads -50; -40 - (-50) = 10 added to the clamped word
        {"from a word outside the range", 0, Person({{ROLE_REPUTATION, -60}}), -40, -40, 1},
        // change 10 - 13 = -3 to the raw word 0
        {"against the effects", 0, Person({}), 10, -3, 1},
    };
    for (const SReputationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        World world = nullptr;
        // This row gets its effect by name, as the case has no setup step of its own. Renaming the
        // row would drop the effect and the stored word would come out as 10 instead of -3. The
        // std::string makes this a comparison of text, where two char pointers would compare
        // addresses.
        if (std::string(c.name) == "against the effects")
            world = [](CTableRules& r) { r.m_own[ID] = {Eff(IDSPEC_REPUTATION, 13, ABS)}; };
        auto rules = Make(c.addon, c.person, world);
        EXPECT_EQ(rules->SetReputation(ID, c.value), 1);
        EXPECT_EQ(rules->m_roles[ID].m_words[ROLE_REPUTATION], c.stored);
        EXPECT_EQ(rules->m_reputationNotices, c.notices);
        EXPECT_EQ(rules->m_commits, 1);
    }
}

// Each row compares all attributes and the reputation with the starting person, so a bonus that
// lands in a wrong word fails just like a missing one.
TEST_F(RoleChangesTest, EachPerkMakesItsChangeOnce)
{
    struct SPerkCase
    {
        int32_t addon;
        // Under the classic rules this is the bit itself, under the add-on rules the number of the
        // bit: 9 stands for 1 << 9 = 0x200.
        int32_t perk;
        uint32_t bit;
        // Indexed by role word, so the columns depend on the order of the attribute words in the
        // record.
        int32_t changes[ATTRIBUTE_COUNT + 1]; // the seven attributes and the reputation
    };
    // Every attribute 10 and reputation 0 before.
    const std::vector<SPerkCase> cases = {
        {0, 0x1, 0x1, {0, 1, 0, 0, 0, 0, 0, 0}},
        {0, 0x2, 0x2, {0, 0, 0, 0, 1, 0, 0, 0}},
        {0, 0x10, 0x10, {0, 0, 0, 0, 1, 0, 0, 0}},
        {0, 0x4, 0x4, {0, 0, 0, 0, 0, 0, 0, -5}},
        {0, 0x20, 0x20, {0, 0, 1, 0, 0, 0, 0, 0}},
        {0, 0x40, 0x40, {0, 0, 0, 0, 0, 1, 0, 0}},
        {0, 0x80, 0x80, {0, 0, 0, 0, 0, 0, 1, 0}},
        {0, 0x100, 0x100, {1, 0, 0, 0, 0, 0, 0, 0}},
        {0, 0x200, 0x200, {0, 0, 0, 0, 0, 0, -2, 0}},
        {0, 0x400, 0x400, {0, 0, 0, 0, 0, 0, 0, 5}},
        {0, 0x1000, 0x1000, {0, 0, 0, 1, 0, 0, 0, 0}},
        {0, 0x8, 0x8, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0, 0x800, 0x800, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0, 0x2000, 0x2000, {0, 0, 0, 0, 0, 0, 0, 0}},
        // The add-on rules number their perks.
        {1, 9, 0x200, {0, 0, 0, 0, 3, 0, 0, 0}},
        {1, 15, 0x8000, {0, 0, 0, 0, 3, 0, 0, 0}},
        {1, 11, 0x800, {0, 0, 1, 0, 1, 0, 0, 0}},
        {1, 12, 0x1000, {1, 0, 0, 0, 0, 0, 0, 0}},
        {1, 13, 0x2000, {0, 1, 0, 2, 0, 0, 0, 0}},
        {1, 14, 0x4000, {0, 0, 1, 1, 0, 0, 0, 0}},
        {1, 16, 0x10000, {2, 0, 0, 0, 0, 0, 0, 0}},
        {1, 17, 0x20000, {0, 0, 0, 0, 1, 0, 0, 0}},
        {1, 18, 0x40000, {0, 0, 0, 3, 0, 0, 0, 0}},
        {1, 21, 0x200000, {0, 0, 0, 0, 0, 2, 0, 0}},
        {1, 23, 0x800000, {0, 0, 0, 0, 0, 0, 3, 0}},
        {1, 2, 0x4, {0, 0, 0, 0, 0, 0, 0, 0}},
        {1, 10, 0x400, {0, 0, 0, 0, 0, 0, 0, 0}},
        // only the low five bits count: 41 & 31 = 9
        {1, 41, 0x200, {0, 0, 0, 0, 3, 0, 0, 0}},
    };
    for (const SPerkCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.addon) + " " + std::to_string(c.perk));
        auto rules = Make(c.addon, Person({}));
        rules->AddPerk(ID, c.perk);
        const SRoleData& after = rules->m_roles[ID];
        EXPECT_EQ(static_cast<uint32_t>(after.m_words[ROLE_PERKS]), c.bit);
        for (int32_t a = 0; a < ATTRIBUTE_COUNT; ++a)
            EXPECT_EQ(after.m_words[a], 10 + c.changes[a]) << "attribute " << a;
        EXPECT_EQ(after.m_words[ROLE_REPUTATION], c.changes[ATTRIBUTE_COUNT]);
        // A perk already held changes nothing and commits nothing.
        const int commits = rules->m_commits;
        rules->AddPerk(ID, c.perk);
        EXPECT_EQ(rules->m_commits, commits);
        EXPECT_EQ(rules->m_roles[ID].m_words[ROLE_INTELLIGENCE], after.m_words[ROLE_INTELLIGENCE]);
    }

    // Add-on raises stop at the maximum; classic ones do not.
    auto addon = Make(1, Person({{ROLE_INTELLIGENCE, 29}}));
    addon->AddPerk(ID, 9);
    EXPECT_EQ(addon->m_roles[ID].m_words[ROLE_INTELLIGENCE], 30);
    auto classic = Make(0, Person({{ROLE_INTELLIGENCE, 30}}));
    classic->AddPerk(ID, 0x2);
    EXPECT_EQ(classic->m_roles[ID].m_words[ROLE_INTELLIGENCE], 31);
}

// Some indicators ask whether an effect is present, whatever its value; others ask which way
// effects move a value, so +3 action points light indicator 11 and -3 do not. Raised and lowered
// have separate numbers, 14 and 15 for armour.
TEST_F(RoleChangesTest, StatusIndicators)
{
    struct SStatusCase
    {
        const char* name;
        int32_t indicator;
        World world;
        int32_t expected;
    };
    // The list is copied into the step, because the temporary built in a row is gone before Make
    // runs the step.
    auto own = [](std::vector<SRoleState> states)
    { return World([states](CTableRules& r) { r.m_own[ID] = states; }); };
    const uint32_t inert = SPECF_ANTI_MONSTER_SPECIFIED;
    // Indicator 10 answers to the person's own effects but not to a poison effect that comes with
    // a worn item. Indicator 24 needs more than the capacity, so a load equal to it does not
    // count. An immunity effect leaves resistance indicator 20 at 0, which keeps the two groups
    // apart.
    const std::vector<SStatusCase> cases = {
        {"a broken foot, even inert", 0, own({Eff(IDSPEC_BROKEN_LEFT_FOOT, 0, inert)}), 1},
        {"blind", 4, own({Eff(IDSPEC_BLINDNESS, 0, 0)}), 1},
        {"not blind", 4, own({Eff(IDSPEC_BROKEN_LEFT_FOOT, 0, 0)}), 0},
        {"rage", 8, own({Eff(IDSPEC_RAGE, 0, 0)}), 1},
        {"cursed", 9, [](CTableRules& r) { r.m_cursed[ID] = 1; }, 1},
        {"damage over time", 10, own({Eff(0, 3, 0)}), 1},
        {"an item's poison is none", 10,
         [](CTableRules& r) { r.m_wornStates[ID] = {Eff(IDSPEC_POISON_DMG, 3, ABS)}; }, 0},
        {"more action points", 11, own({Eff(IDSPEC_ACTION_POINTS, 3, ABS)}), 1},
        {"fewer action points", 11, own({Eff(IDSPEC_ACTION_POINTS, -3, ABS)}), 0},
        {"elements raised", 12, own({Eff(IDSPEC_COLD_RES, 3, ABS)}), 1},
        {"sanctity", 13, own({Eff(IDSPEC_SANCTITY, 0, 0)}), 1},
        {"armour raised", 14, own({Eff(IDSPEC_ARMOR_CLASS, 5, ABS)}), 1},
        {"armour not lowered", 15, own({Eff(IDSPEC_ARMOR_CLASS, 5, ABS)}), 0},
        {"armour lowered", 15, own({Eff(IDSPEC_ARMOR_CLASS, -5, ABS)}), 1},
        {"blows raised", 16, own({Eff(IDSPEC_PRICKING_RES, 5, ABS)}), 1},
        {"blows lowered", 17, own({Eff(IDSPEC_PRICKING_RES, -5, ABS)}), 1},
        {"immunities raised", 18, own({Eff(IDSPEC_SHADOWS_MAGIC_IMMUN, 5, ABS)}), 1},
        {"immunities lowered", 19, own({Eff(IDSPEC_SHADOWS_MAGIC_IMMUN, -5, ABS)}), 1},
        {"resistances raised", 20, own({Eff(IDSPEC_LIGHTNESS_MAGIC_RES, 5, ABS)}), 1},
        {"resistances lowered", 21, own({Eff(IDSPEC_LIGHTNESS_MAGIC_RES, -5, ABS)}), 1},
        {"resistances unchanged", 20, own({Eff(IDSPEC_LIGHTNESS_MAGIC_IMMUN, 5, ABS)}), 0},
        {"to hit raised", 22, own({Eff(IDSPEC_CHT_HIT, 5, ABS)}), 1},
        {"to hit lowered", 23, own({Eff(IDSPEC_CHT_HIT, -5, ABS)}), 1},
        // capacity 401
        {"overloaded", 24, [](CTableRules& r) { r.m_weight[ID] = 402; }, 1},
        {"at the capacity", 24, [](CTableRules& r) { r.m_weight[ID] = 401; }, 0},
        {"death mirror", 25, own({Eff(IDSPEC_DEATH_MIRROR, 0, 0)}), 1},
        {"imbecility", 26, own({Eff(IDSPEC_IMBECILITY, 0, 0)}), 1},
        {"elemental shield", 27, own({Eff(IDSPEC_ELEMENTAL_SHIELD, 0, 0)}), 1},
        {"no indicator 28", 28, own({Eff(IDSPEC_ELEMENTAL_SHIELD, 0, 0)}), 0},
    };
    for (const SStatusCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rules = Make(0, Person({}), c.world);
        EXPECT_EQ(rules->HasStatus(ID, c.indicator), c.expected);
    }
    // The effects are on again after a comparison.
    auto rules = Make(0, Person({}), own({Eff(IDSPEC_STRENGTH, 5, ABS), Eff(IDSPEC_ARMOR_CLASS, 5, ABS)}));
    EXPECT_EQ(rules->HasStatus(ID, 14), 1);
    EXPECT_EQ(rules->GetStrength(ID), 15);
}
} // namespace

namespace
{
using namespace rolestest;

// Role words may arrive from a client and item words from the data files: the
// changes saturate where the plain sums would overflow.
TEST_F(RoleFormulaTest, ExtremeWordsSaturateTheChanges)
{
    // Classic raises have no upper limit, so the bonus of 1 meets INT32_MAX, and a plain sum would
    // be signed overflow, which C++ leaves undefined.
    auto classic = Make(0, Person({{ROLE_STRENGTH, INT32_MAX}}));
    classic->AddPerk(ID, 0x100);
    EXPECT_EQ(classic->m_roles[ID].m_words[ROLE_STRENGTH], INT32_MAX);
    // By 50 x L x (L + 1) this level needs 500,005,000,000 points, more than 32 bits can hold.
    EXPECT_EQ(CRoleSystem::GetExperienceForLevel(100000), INT32_MAX);

    SItemData heavy = Item(T_SWORD);
    heavy.m_blowCost = INT32_MAX;
    // Doubling already passes the limit and perk 0x10 then adds 7, so both steps have to saturate.
    auto addon = Make(1, Person({{ROLE_PERKS, 0x8 | 0x10}}),
                      [heavy](CTableRules& r)
                      {
                          r.m_worn[ID].weapon = 10;
                          r.m_items[10] = heavy;
                      });
    EXPECT_EQ(addon->GetAttackApCost(ID), INT32_MAX);

    // Lowering from far above: the points come back in one sum.
    auto rules = Make(0, Person({{ROLE_STRENGTH, 1}}));
    rules->m_roles[2] = Person({{ROLE_STRENGTH, 1}});
    // Direct, so no points are paid and the pending points stay 0; the 450 checked at the end is
    // therefore the refund alone.
    EXPECT_EQ(rules->SetStrength(ID, 30, 1), 1); // pending 29
    // The 29 still pending would now sit on a word 10 below the limit, a sum 19 past INT32_MAX,
    // and the call has to answer 0 without wrapping.
    rules->m_roles[2].m_words[ROLE_STRENGTH] = INT32_MAX - 10;
    EXPECT_EQ(rules->SetStrength(2, 30, 0), 0); // below the word
    // The third person has word 1 and meets the same pending 29, so strength counts as 30 here.
    // Lowering it to 5 leaves 5 - 1 = 4 pending.
    rules->m_roles[3] = Person({{ROLE_STRENGTH, 1}});
    EXPECT_EQ(rules->SetStrength(3, 5, 0), 1); // 30 down to 5: 6 + ... + 30 = 450 back
    EXPECT_EQ(rules->GetPendingRecord().m_words[ROLE_ATTRIBUTE_POINTS], 450);
    EXPECT_EQ(rules->GetPendingRecord().m_words[ROLE_STRENGTH], 4);
}
} // namespace
