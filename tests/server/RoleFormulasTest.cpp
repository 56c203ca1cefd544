// The getters of the rules object on a table-driven rules object. Every expected
// value is worked out by hand from the formulas (the arithmetic beside it, single
// precision where the formula's constants are), never by calling the code.
#include "RoleFormulaSupport.h"
#include "runtime/api/MagicDataContainer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace rolestest;

// The arguments go crushing, hacking, pricking. For a worn piece the resistance formulas take
// index 0 as the protection, so 30 at full condition adds 0.333 x 30 = 9.99 to the hacking
// resistance; for a weapon the same words hold the least and most damage.
SItemData Protecting(uint32_t crushing, uint32_t hacking, uint32_t pricking)
{
    SItemData data = Item(T_ARMOUR);
    data.m_crushing[0] = crushing;
    data.m_hacking[0] = hacking;
    data.m_pricking[0] = pricking;
    return data;
}
// Accuracy is added before the weapon's factor is applied: (56.68 + 20) x 0.6 = 46.008. The blow
// cost is 0 in each use below, since no row of this file asks for the cost of a blow.
SItemData Weapon(int32_t kind, uint32_t flags, uint32_t accuracy, int32_t blowCost)
{
    SItemData data = Item(kind, flags);
    data.m_accuracy = accuracy;
    data.m_blowCost = blowCost;
    return data;
}
// low and high are the least and most damage before strength, condition and skill are applied.
SItemData Hacking(int32_t kind, uint32_t low, uint32_t high)
{
    SItemData data = Item(kind);
    data.m_hacking[0] = low;
    data.m_hacking[1] = high;
    return data;
}
// The armour value counts in full for the armour class, without the share of a third that a worn
// piece has in the resistances; the condition still scales it.
SItemData Shield(uint32_t armour)
{
    SItemData data = Item(T_SHIELD);
    data.m_armourValue = armour;
    return data;
}

// One row for any getter. expected is a double so that minutes, modifiers and whole numbers fit
// the same table.
struct SCase
{
    const char* name;
    int32_t addon;
    SRoleData person;
    World world;
    Getter get;
    double expected;
};

// Wraps an expression on r into a getter that returns double. The cast to void avoids an
// unused-parameter warning for an expression without r, such as the static GetExperienceForLevel.
// The preprocessor splits arguments at commas outside parentheses, so an expression passed here
// must keep its commas inside them; braces and square brackets do not protect a comma.
#define GET(expr)                                                                                            \
    [](CTableRules& r) -> double                                                                             \
    {                                                                                                        \
        (void)r;                                                                                             \
        return (expr);                                                                                       \
    }

class RoleGetterTest : public RoleFormulaTest
{
  protected:
    // Makes a new object for each row and compares with a tolerance. Whole numbers still have to
    // match, as a miss there is at least 1, while a result worked out in single precision, such as
    // 5.0 x 0.85, may differ in its last digits.
    void Check(const std::vector<SCase>& cases)
    {
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto rules = Make(c.addon, c.person, c.world);
            EXPECT_NEAR(c.get(*rules), c.expected, 1e-5);
        }
    }
};

// Attributes and reputation are clamped after the effects, and halves round away from zero on both
// sides: 12.5 becomes 13 and -4.5 becomes -5. Level L is reached at 50 x L x (L - 1) experience,
// so 299 is still level 2 and 300 is level 3. The full 500000 would allow level 100, which starts
// at 495000, and is cut to 99.
TEST_F(RoleGetterTest, AttributesSkillsLevelAndReputation)
{
    const int32_t STR = IDSPEC_STRENGTH;
    // GetExperienceForLevel(2) is 300, the amount at which level 2 ends, not the 100 at which it
    // begins. The rows for skills 27 and -1 put 9 into a word that is no skill and still expect 0,
    // so an index outside the skills has to be refused. An effect on dexterity must not show in
    // perception, which guards the pairing of effect ids and getters.
    Check({
        // 10 + 25 x 0.01 x 10 = 12.5, away from zero
        {"strength at a half", 0, Person({}), Own({Eff(STR, 25, REL)}), GET(r.GetStrength(ID)), 13},
        {"strength at most the maximum", 0, Person({{ROLE_STRENGTH, 35}}), nullptr, GET(r.GetStrength(ID)),
         30},
        {"strength at least 1", 0, Person({}), Own({Eff(STR, -4, REP)}), GET(r.GetStrength(ID)), 1},
        {"intelligence of a talker", 0, Person({{Sk(SKILL_TALKING), 10}}), nullptr,
         GET(r.GetIntelligence(ID)), 12},
        {"wisdom of a talker", 0, Person({{Sk(SKILL_TALKING), 5}}), nullptr, GET(r.GetWisdom(ID)), 11},
        {"wisdom of a better talker", 0, Person({{Sk(SKILL_TALKING), 10}}), nullptr, GET(r.GetWisdom(ID)),
         11},
        {"dexterity by its own id", 0, Person({}), Own({Eff(IDSPEC_DEXTERITY, 2, ABS)}),
         GET(r.GetDexterity(ID)), 12},
        {"perception not by dexterity's", 0, Person({}), Own({Eff(IDSPEC_DEXTERITY, 2, ABS)}),
         GET(r.GetPerception(ID)), 10},
        {"skill at most the maximum", 0, Person({{Sk(SKILL_TACTIC), 20}}), nullptr,
         GET(r.GetSkill(ID, SKILL_TACTIC)), 15},
        {"skill at least 0", 0, Person({{Sk(SKILL_TACTIC), -3}}), nullptr, GET(r.GetSkill(ID, SKILL_TACTIC)),
         0},
        {"no skill 27", 0, Person({{ROLE_EXPERIENCE_VALUE, 9}}), nullptr, GET(r.GetSkill(ID, 27)), 0},
        {"no skill -1", 0, Person({{ROLE_ATTRIBUTE_POINTS, 9}}), nullptr, GET(r.GetSkill(ID, -1)), 0},
        {"experience 99", 0, Person({{ROLE_EXPERIENCE, 99}}), nullptr, GET(r.GetLevel(ID)), 1},
        {"experience 100", 0, Person({{ROLE_EXPERIENCE, 100}}), nullptr, GET(r.GetLevel(ID)), 2},
        {"experience 299", 0, Person({{ROLE_EXPERIENCE, 299}}), nullptr, GET(r.GetLevel(ID)), 2},
        {"experience 300", 0, Person({{ROLE_EXPERIENCE, 300}}), nullptr, GET(r.GetLevel(ID)), 3},
        // 50 x 25 x 24 = 30000
        {"experience 30000", 0, Person({{ROLE_EXPERIENCE, 30000}}), nullptr, GET(r.GetLevel(ID)), 25},
        {"experience read at most", 0, Person({{ROLE_EXPERIENCE, 600000}}), nullptr, GET(r.GetExperience(ID)),
         500000},
        // 50 x 100 x 99 = 495000 <= 500000, clamped to 99
        {"the last level", 0, Person({{ROLE_EXPERIENCE, 600000}}), nullptr, GET(r.GetLevel(ID)), 99},
        {"experience at least 0", 0, Person({{ROLE_EXPERIENCE, -5}}), nullptr, GET(r.GetExperience(ID)), 0},
        {"experience for level 2", 0, Person({}), nullptr, GET(CRoleSystem::GetExperienceForLevel(2)), 300},
        {"reputation in the classic range", 0, Person({{ROLE_REPUTATION, 70}}), nullptr,
         GET(r.GetReputation(ID)), 50},
        {"reputation in the add-on range", 1, Person({{ROLE_REPUTATION, 70}}), nullptr,
         GET(r.GetReputation(ID)), 70},
        {"reputation above it", 1, Person({{ROLE_REPUTATION, 150}}), nullptr, GET(r.GetReputation(ID)), 100},
        // -3 + 50 x 0.01 x -3 = -4.5, away from zero
        {"reputation at a half", 0, Person({{ROLE_REPUTATION, -3}}), Own({Eff(IDSPEC_REPUTATION, 50, REL)}),
         GET(r.GetReputation(ID)), -5},
        {"reputation clamped after effects", 0, Person({{ROLE_REPUTATION, 48}}),
         Own({Eff(IDSPEC_REPUTATION, 10, ABS)}), GET(r.GetReputation(ID)), 50},
        {"perk word", 0, Person({{ROLE_PERKS, 0x1234}}), nullptr, GET(r.GetPerks(ID)), 0x1234},
    });
}

// Reading has a side effect: the word in the selected copy is cut from 70 to 50. The getter must
// not carry that cut into the table, so the stored word stays 70 and no commit is counted.
TEST_F(RoleGetterTest, ReputationKeepsItsClampedWordInTheSelectedRecordOnly)
{
    auto rules = Make(0, Person({{ROLE_REPUTATION, 70}}));
    EXPECT_EQ(rules->GetReputation(ID), 50);
    EXPECT_EQ(rules->GetSelectedRecord().m_words[ROLE_REPUTATION], 50);
    EXPECT_EQ(rules->m_roles[ID].m_words[ROLE_REPUTATION], 70);
    EXPECT_EQ(rules->m_commits, 0);
}

// Whole-number division happens inside the formulas, before the factors: strength 10 and 11 both
// halve to 5, so maximum life is 46 for each. Life, energy and action points round at the end,
// 67.5 to 68 and 28.5 to 29, whereas initiative drops its fraction, 19.9 to 19, and may fall below
// zero.
TEST_F(RoleGetterTest, LifeEnergyActionPointsAndInitiative)
{
    // An overload takes one action point for each full 10 above the capacity: 426 against 401 is
    // 25 over and costs 2, so 21 drops to 19. A second argument of 1 leaves the load out. The
    // limits of 5 and 60 come last, so a replacing effect of 2 is lifted to 5.
    Check({
        // (5 x 3 + 10 x 3) x (1 + 0.02 x 1) = 45.9
        {"maximum life", 0, Person({}), nullptr, GET(r.GetMaxLife(ID)), 46},
        {"strength halves down", 0, Person({{ROLE_STRENGTH, 11}}), nullptr, GET(r.GetMaxLife(ID)), 46},
        // level 25: 45 x (1 + 0.02 x 25) = 45 x 1.5 = 67.5
        {"maximum life at a half", 0, Person({{ROLE_EXPERIENCE, 30000}}), nullptr, GET(r.GetMaxLife(ID)), 68},
        {"maximum life at most 999", 0, Person({}), Own({Eff(IDSPEC_MAX_HEALTH, 1000, ABS)}),
         GET(r.GetMaxLife(ID)), 999},
        {"maximum life at least 1", 0, Person({}), Own({Eff(IDSPEC_MAX_HEALTH, -20, REP)}),
         GET(r.GetMaxLife(ID)), 1},
        // (5 x 3 + 10 x 3) x 1.01 = 45.45
        {"maximum energy", 0, Person({}), nullptr, GET(r.GetMaxEnergy(ID)), 45},
        // level 50 (50 x 50 x 49 = 122500): 45 x 1.5 = 67.5
        {"maximum energy at a half", 0, Person({{ROLE_EXPERIENCE, 122500}}), nullptr, GET(r.GetMaxEnergy(ID)),
         68},
        {"maximum energy at least 0", 0, Person({}), Own({Eff(IDSPEC_MAX_ENERGY, -5, REP)}),
         GET(r.GetMaxEnergy(ID)), 0},
        // 5 + (10 + 9 / 2) + 3 x 0.6666667 = 21.0000001
        {"action points", 0, Person({{ROLE_PERCEPTION, 9}, {Sk(SKILL_TACTIC), 3}}), nullptr,
         GET(r.GetMaxActionPoints(ID, 0)), 21},
        // capacity 10 x 20 + 10 x 20 + 1 = 401; (426 - 401) / 10 = 2
        {"action points overloaded", 0, Person({{ROLE_PERCEPTION, 9}, {Sk(SKILL_TACTIC), 3}}),
         Table(&CTableRules::m_weight, 426), GET(r.GetMaxActionPoints(ID, 0)), 19},
        {"action points ignoring the load", 0, Person({{ROLE_PERCEPTION, 9}, {Sk(SKILL_TACTIC), 3}}),
         Table(&CTableRules::m_weight, 426), GET(r.GetMaxActionPoints(ID, 1)), 21},
        // 5 + 10 + 4 = 19, + 50 % = 28.5
        {"action points at a half", 0, Person({{ROLE_PERCEPTION, 8}}),
         Own({Eff(IDSPEC_ACTION_POINTS, 50, REL)}), GET(r.GetMaxActionPoints(ID, 0)), 29},
        {"athletes run further", 0, Person({{Sk(SKILL_ATHLETIC), 15}}), nullptr,
         GET(r.GetMaxActionPoints(ID, 0)), 25},
        // 5 + 30 + 15 + 10 + 5 = 65
        {"action points at most 60", 0,
         Person(
             {{ROLE_DEXTERITY, 30}, {ROLE_PERCEPTION, 30}, {Sk(SKILL_TACTIC), 15}, {Sk(SKILL_ATHLETIC), 15}}),
         nullptr, GET(r.GetMaxActionPoints(ID, 0)), 60},
        {"action points at least 5", 0, Person({}), Own({Eff(IDSPEC_ACTION_POINTS, 2, REP)}),
         GET(r.GetMaxActionPoints(ID, 0)), 5},
        // 40 / 4 + 0.9 x 30 / 3 = 19.0000001
        {"initiative", 0, Person({}), nullptr, GET(r.GetInitiative(ID)), 19},
        {"initiative of a fighter", 0, Person({{Sk(SKILL_CRITICAL_HIT), 10}}), nullptr,
         GET(r.GetInitiativeOf(ID)), 38},
        // 10 + 0.9 x 11 = 19.9, truncated
        {"initiative truncated", 0, Person({{ROLE_INTELLIGENCE, 11}, {ROLE_WISDOM, 11}, {ROLE_LUCK, 11}}),
         nullptr, GET(r.GetInitiative(ID)), 19},
        {"initiative not clamped", 0, Person({}), Own({Eff(IDSPEC_INITIATIVE, -7, REP)}),
         GET(r.GetInitiative(ID)), -7},
    });
}

// Which output is asked for decides whether the stored life is touched. Asking for the maximum
// alone leaves an excess of 80 in place; asking for the current value cuts it to the maximum of 46
// and writes that back. A caller that just wants to look should therefore pass null for the
// current value.
TEST_F(RoleGetterTest, AskingForTheCurrentLifeRepairsIt)
{
    // Life starts above its maximum of 46 and energy below its maximum of 45, so one shows the
    // repair and the other shows a value in range coming back unchanged.
    auto rules =
        Make(0, Person({}), All({Table(&CTableRules::m_life, 80), Table(&CTableRules::m_energy, 10)}));
    int32_t current = 0;
    int32_t maximum = 0;
    // With neither output wanted the call returns 0 and ends before the repair.
    EXPECT_EQ(rules->GetLifePoints(ID, nullptr, nullptr), 0);
    EXPECT_EQ(rules->m_life[ID], 80);
    EXPECT_EQ(rules->GetLifePoints(ID, nullptr, &maximum), 1);
    EXPECT_EQ(maximum, 46);
    EXPECT_EQ(rules->m_life[ID], 80);
    EXPECT_EQ(rules->GetLifePoints(ID, &current, nullptr), 1);
    EXPECT_EQ(current, 46);
    EXPECT_EQ(rules->m_life[ID], 46);
    EXPECT_EQ(rules->GetEnergyPoints(ID, &current, &maximum), 1);
    EXPECT_EQ(current, 10);
    EXPECT_EQ(maximum, 45);
}

// Regeneration is a time in minutes, so smaller is faster. An effect joins before a healer's
// halving: (4 + 2) x 0.5 = 3, where adding it afterwards would give 4. The limits of 1 and 20 come
// last, so 0.75 is lifted to 1.
TEST_F(RoleGetterTest, RegenerationAndCarrying)
{
    const int32_t LIFE = IDSPEC_HEALTH_REGENERATE_TIME;
    Check({
        // 6 - 0.1 x 10
        {"life regeneration", 0, Person({}), nullptr, GET(r.GetLifeRegenTime(ID)), 5.0},
        // (6 - 0.1 x 20) x 0.5
        {"a healer regenerates faster", 0, Person({{Sk(SKILL_HEALING), 10}}), nullptr,
         GET(r.GetLifeRegenTime(ID)), 2.0},
        // (4 + 2) x 0.5: the effect comes first
        {"the effect before the halving", 0, Person({{Sk(SKILL_HEALING), 10}}), Own({Eff(LIFE, 2, ABS)}),
         GET(r.GetLifeRegenTime(ID)), 3.0},
        {"add-on perk", 1, Person({{ROLE_PERKS, 0x20}}), nullptr, GET(r.GetLifeRegenTime(ID)), 5.0 * 0.85},
        {"add-on nature magic", 1, Person({{Sk(SKILL_NATRMAG), 15}}), nullptr, GET(r.GetLifeRegenTime(ID)),
         5.0 * 0.55},
        {"classic rules ignore both", 0, Person({{ROLE_PERKS, 0x20}, {Sk(SKILL_NATRMAG), 15}}), nullptr,
         GET(r.GetLifeRegenTime(ID)), 5.0},
        // (6 - 0.1 x 45) x 0.5 = 0.75
        {"at least 1 minute", 0, Person({{ROLE_CONSTITUTION, 30}, {Sk(SKILL_HEALING), 15}}), nullptr,
         GET(r.GetLifeRegenTime(ID)), 1.0},
        {"at most 20 minutes", 0, Person({}), Own({Eff(LIFE, 25, REP)}), GET(r.GetLifeRegenTime(ID)), 20.0},
        {"energy regeneration", 0, Person({{Sk(SKILL_MAGICUSE), 10}}), nullptr, GET(r.GetEnergyRegenTime(ID)),
         2.0},
        {"add-on gods magic", 1, Person({{Sk(SKILL_GODSMAG), 15}}), nullptr, GET(r.GetEnergyRegenTime(ID)),
         2.0},
        // 10 x 20 + 10 x 20 + 1
        {"capacity", 0, Person({}), nullptr,
         GET(
             [&r]
             {
                 // GetLoad answers through pointers, and its return value says whether an output
                 // was asked for, so a lambda run on the spot turns the output into the row's
                 // value. It starts at 0, which no capacity row expects, so a call that writes
                 // nothing fails the row.
                 int32_t m = 0;
                 r.GetLoad(ID, nullptr, &m);
                 return m;
             }()),
         401},
        // 401 x 1.5 = 601.5
        {"capacity at a half", 0, Person({{Sk(SKILL_ATHLETIC), 5}}), nullptr,
         GET(
             [&r]
             {
                 int32_t m = 0;
                 r.GetLoad(ID, nullptr, &m);
                 return m;
             }()),
         602},
        // 401 x 1.1 = 441.1
        {"classic strong back", 0, Person({{ROLE_PERKS, 0x2000}}), nullptr,
         GET(
             [&r]
             {
                 // The extra tenth belongs to the classic rules; the next row gives the same perk
                 // word under the add-on rules and gets the plain 401.
                 int32_t m = 0;
                 r.GetLoad(ID, nullptr, &m);
                 return m;
             }()),
         441},
        {"add-on without it", 1, Person({{ROLE_PERKS, 0x2000}}), nullptr,
         GET(
             [&r]
             {
                 int32_t m = 0;
                 r.GetLoad(ID, nullptr, &m);
                 return m;
             }()),
         401},
        {"capacity at most 9999", 0, Person({}), Own({Eff(IDSPEC_MAX_WEIGHT_CARRIED, 10000, ABS)}),
         GET(
             [&r]
             {
                 // The capacity is limited after the effects: 401 + 10000 is cut to 9999, and a
                 // capacity replaced by 0 is lifted to 1.
                 int32_t m = 0;
                 r.GetLoad(ID, nullptr, &m);
                 return m;
             }()),
         9999},
        {"capacity at least 1", 0, Person({}), Own({Eff(IDSPEC_MAX_WEIGHT_CARRIED, 0, REP)}),
         GET(
             [&r]
             {
                 int32_t m = 0;
                 r.GetLoad(ID, nullptr, &m);
                 return m;
             }()),
         1},
        {"carried weight", 0, Person({}), Table(&CTableRules::m_weight, 77),
         GET(
             [&r]
             {
                 // The carried weight can be asked for alone, with null in place of the capacity.
                 int32_t c = 0;
                 r.GetLoad(ID, &c, nullptr);
                 return c;
             }()),
         77},
        {"no load asked", 0, Person({}), nullptr, GET(r.GetLoad(ID, nullptr, nullptr)), 0},
    });
}

TEST_F(RoleGetterTest, TheStrongBackCheatCarriesThirteen)
{
    auto rules = Make(0, Person({}), Table(&CTableRules::m_weight, 500));
    // With this variable on, GetLoad reports a carried weight of 13 instead of the 500 in the
    // table. It is set after Make, so the object has to look at it when asked and not remember it
    // from its construction.
    ch_KrepkajaSpina->SetInt(1);
    int32_t carried = 0;
    EXPECT_EQ(rules->GetLoad(ID, &carried, nullptr), 1);
    EXPECT_EQ(carried, 13);
}

// A relative effect enters at different places. For poison it works on the skill bonus alone,
// which is rounded before the base of 10 is added: 5 + 2.5 gives 8 and then 18, where 50 % of the
// whole 15 would lead to 23. For gods magic the base is included, so 15 + 7.5 = 22.5 does give 23.
TEST_F(RoleGetterTest, ResistancesAndArmour)
{
    // A piece counts by its condition x 0.005 + 0.5, which is 1 at 100, 0.75 at 50 and still 0.5
    // at 0. The sum is kept unrounded until the end: the add-on shadow mage gets 15.34 x 1.35 =
    // 20.709 and so 21, where 15 x 1.35 = 20.25 would give 20. Rows with the same person under
    // both rule sets show which bonuses belong to the add-on, such as poison 40 against 10.
    Check({
        {"poison", 0, Person({{Sk(SKILL_HEALING), 5}}), nullptr, GET(r.GetPoisonResist(ID)), 15},
        {"poison with every bonus", 0,
         Person({{Sk(SKILL_HEALING), 5}, {Sk(SKILL_MAGICUSE), 5}, {Sk(SKILL_ELEMMAG), 5}}), nullptr,
         GET(r.GetPoisonResist(ID)), 35},
        {"add-on elementalist", 1, Person({{Sk(SKILL_ELEMMAG), 15}}), nullptr, GET(r.GetPoisonResist(ID)),
         40},
        {"classic elementalist", 0, Person({{Sk(SKILL_ELEMMAG), 15}}), nullptr, GET(r.GetPoisonResist(ID)),
         10},
        // 5 + 2.5 = 7.5 -> 8, + 10
        {"poison at a half", 0, Person({{Sk(SKILL_HEALING), 5}}), Own({Eff(IDSPEC_POISON_RES, 50, REL)}),
         GET(r.GetPoisonResist(ID)), 18},
        {"poison at most 90", 0, Person({{Sk(SKILL_HEALING), 15}}), Own({Eff(IDSPEC_POISON_RES, 90, ABS)}),
         GET(r.GetPoisonResist(ID)), 90},
        {"poison at least 0", 0, Person({}), Own({Eff(IDSPEC_POISON_RES, -30, REP)}),
         GET(r.GetPoisonResist(ID)), 0},
        {"cold", 0, Person({{Sk(SKILL_ALCHEMY), 3}, {Sk(SKILL_HEALING), 5}}), nullptr,
         GET(r.GetColdResist(ID)), 13},
        // 3 + 1.5 = 4.5
        {"cold at a half", 0, Person({{Sk(SKILL_ALCHEMY), 3}}), Own({Eff(IDSPEC_COLD_RES, 50, REL)}),
         GET(r.GetColdResist(ID)), 5},
        // 7 + 3.5 = 10.5
        {"fire at a half", 0, Person({{Sk(SKILL_SMITH), 7}}), Own({Eff(IDSPEC_FIRE_RES, 50, REL)}),
         GET(r.GetFireResist(ID)), 11},
        // 0 + 10 x 0.334 = 3.34
        {"hacking", 0, Person({}), nullptr, GET(r.GetHackingResist(ID)), 3},
        // 3.34 + 0.333 x 30 x (100 x 0.005 + 0.5) = 13.33
        {"hacking in armour", 0, Person({}), Wear(ARMOUR, Protecting(0, 30, 0)), GET(r.GetHackingResist(ID)),
         13},
        // a worn-out piece protects with half: 3.34 + 0.333 x 15 = 8.335
        {"hacking in worn-out armour", 0, Person({}), Wear(ARMOUR, Protecting(0, 30, 0), 0),
         GET(r.GetHackingResist(ID)), 8},
        // 3.34 + 0.333 x 90 = 33.31
        {"hacking in three pieces", 0, Person({}),
         All({Wear(ARMOUR, Protecting(0, 30, 0)), Wear(HELM, Protecting(0, 30, 0)),
              Wear(ELBARMS, Protecting(0, 30, 0))}),
         GET(r.GetHackingResist(ID)), 33},
        {"hacking at most 90", 0, Person({}), Own({Eff(IDSPEC_HACKING_RES, 100, ABS)}),
         GET(r.GetHackingResist(ID)), 90},
        {"hacking at least 0", 0, Person({}), Own({Eff(IDSPEC_HACKING_RES, -5, REP)}),
         GET(r.GetHackingResist(ID)), 0},
        // 6 + 10 x 0.334 + 0.334 x 30 = 19.36
        {"crushing", 0, Person({{Sk(SKILL_ATHLETIC), 6}}), Wear(ARMOUR, Protecting(30, 0, 0)),
         GET(r.GetCrushingResist(ID)), 19},
        // 3.34 + 0.334 x 30 x 0.75 = 10.855
        {"pricking at half condition", 0, Person({}), Wear(ARMOUR, Protecting(0, 0, 30), 50),
         GET(r.GetPrickingResist(ID)), 11},
        {"gods magic", 0, Person({{Sk(SKILL_GODSMAG), 5}, {Sk(SKILL_MAGICUSE), 5}}), nullptr,
         GET(r.GetGodsMagicResist(ID)), 20},
        {"nature magic by its own id", 0, Person({{Sk(SKILL_NATRMAG), 7}}),
         Own({Eff(IDSPEC_NATURE_MAGIC_RES, 3, ABS), Eff(IDSPEC_GODS_MAGIC_RES, 40, ABS)}),
         GET(r.GetNatureMagicResist(ID)), 20},
        // 10 + 5 = 15, + 7.5
        {"magic resistance at a half", 0, Person({{Sk(SKILL_GODSMAG), 5}}),
         Own({Eff(IDSPEC_GODS_MAGIC_RES, 50, REL)}), GET(r.GetGodsMagicResist(ID)), 23},
        {"magic resistance at most 90", 0,
         Person({{ROLE_WISDOM, 30}, {Sk(SKILL_GODSMAG), 15}, {Sk(SKILL_MAGICUSE), 15}}),
         Own({Eff(IDSPEC_GODS_MAGIC_RES, 40, ABS)}), GET(r.GetGodsMagicResist(ID)), 90},
        {"classic elements immunity", 0, Person({{Sk(SKILL_ELEMMAG), 15}}), nullptr,
         GET(r.GetElementsMagicImmunity(ID)), 25},
        {"add-on elements immunity", 1, Person({{Sk(SKILL_ELEMMAG), 15}}), nullptr,
         GET(r.GetElementsMagicImmunity(ID)), 45},
        {"darkness immunity at a half", 0, Person({{Sk(SKILL_DARKMAG), 5}}),
         Own({Eff(IDSPEC_DARKNESS_MAGIC_IMMUN, 50, REL)}), GET(r.GetDarknessMagicImmunity(ID)), 23},
        // (10 + 0) x 0.334 = 3.34
        {"armour class", 0, Person({}), nullptr, GET(r.GetArmorClass(ID)), 3},
        {"armour class of an athlete", 0, Person({{Sk(SKILL_ATHLETIC), 5}}), nullptr,
         GET(r.GetArmorClass(ID)), 5},
        // 3.34 + 12
        {"with a shield", 0, Person({}), Wear(SHIELD, Shield(12)), GET(r.GetArmorClass(ID)), 15},
        // 3.34 + 12 x 0.5
        {"with a worn-out shield", 0, Person({}), Wear(SHIELD, Shield(12), 0), GET(r.GetArmorClass(ID)), 9},
        // 15.34 x 1.35 = 20.709
        {"add-on shadow mage", 1, Person({{Sk(SKILL_SHADMAG), 15}}), Wear(SHIELD, Shield(12)),
         GET(r.GetArmorClass(ID)), 21},
        {"classic shadow mage", 0, Person({{Sk(SKILL_SHADMAG), 15}}), Wear(SHIELD, Shield(12)),
         GET(r.GetArmorClass(ID)), 15},
        {"armour class at most 50", 0, Person({}), Wear(SHIELD, Shield(100)), GET(r.GetArmorClass(ID)), 50},
        {"armour class at least 0", 0, Person({}), Own({Eff(IDSPEC_ARMOR_CLASS, -5, REP)}),
         GET(r.GetArmorClass(ID)), 0},
    });
}

// A critical hit needs the skill: without it an effect of 5 still gives 0. The usual limit of 10
// does not hold for the add-on fury, which adds 20 once life is below 15 % of its maximum: 5 is
// below 6.9 and gives 25, while 7 is not and stays at 5.
TEST_F(RoleGetterTest, Chances)
{
    // Sword and bow differ in kind alone, so a difference between their rows comes from the skill,
    // effect or perk tied to the kind. The close effect of 10 leaves the bow at 46, and the shot
    // effect brings it to 56.
    const SItemData sword = Weapon(T_SWORD, 0, 20, 0);
    const SItemData bow = Weapon(T_BOW, 0, 20, 0);
    // Ten points of the matching weapon skill are worth 15, taking 46.008 to 61.008, while ten
    // points bare-handed are worth 20. In the critical modifier five points of a weapon skill add
    // 1 to the basic 0.5 and bare hands add 3, and the fraction is kept. The dialog level is 0
    // without talking, but with it there is no upper limit at 100, as 224 shows.
    Check({
        // (10 x 1.5 + 0 + 10 / 2) x 0.334 + 50 = 56.68
        {"to hit", 0, Person({}), nullptr, GET(r.GetHitChance(ID, 0)), 57},
        {"to hit bare-handed", 0, Person({{Sk(SKILL_WPN_HAND), 10}}), nullptr, GET(r.GetHitChance(ID, 0)),
         77},
        // 56.68 - 0.75 x 4
        {"to hit at a distance", 0, Person({}), nullptr, GET(r.GetHitChance(ID, 4)), 54},
        {"to hit far away", 0, Person({}), nullptr, GET(r.GetHitChance(ID, 200)), 0},
        // (10 x 1.5 + 2 x 5 + 11 / 2) x 0.334 + 50 = 60.02
        {"to hit with skill and luck", 0, Person({{Sk(SKILL_CRITICAL_HIT), 5}, {ROLE_LUCK, 11}}), nullptr,
         GET(r.GetHitChance(ID, 0)), 60},
        // (56.68 + 20) x 0.6 = 46.008
        {"with a sword", 0, Person({}), Wield(sword), GET(r.GetHitChance(ID, 0)), 46},
        {"with a sword and its skill", 0, Person({{Sk(SKILL_WPN_SWORD), 10}}), Wield(sword),
         GET(r.GetHitChance(ID, 0)), 61},
        {"with a bow", 0, Person({{Sk(SKILL_WPN_DIST), 10}}), Wield(bow), GET(r.GetHitChance(ID, 0)), 61},
        {"add-on marksman", 1, Person({{Sk(SKILL_WPN_DIST), 10}, {ROLE_PERKS, 0x20}}), Wield(bow),
         GET(r.GetHitChance(ID, 0)), 81},
        {"classic marksman", 0, Person({{Sk(SKILL_WPN_DIST), 10}, {ROLE_PERKS, 0x20}}), Wield(bow),
         GET(r.GetHitChance(ID, 0)), 61},
        {"a bow ignores the close effect", 0, Person({}),
         All({Wield(bow), Own({Eff(IDSPEC_CHT_HIT, 10, ABS)})}), GET(r.GetHitChance(ID, 0)), 46},
        {"a bow takes the shot effect", 0, Person({}),
         All({Wield(bow), Own({Eff(IDSPEC_CHT_HIT_THROWING, 10, ABS)})}), GET(r.GetHitChance(ID, 0)), 56},
        {"a thrown spear", 0, Person({{Sk(SKILL_WPN_THROW), 10}}),
         Wield(Weapon(T_SPEAR, ITEM_FLAG_THROWABLE, 20, 0)), GET(r.GetHitChance(ID, 0)), 61},
        {"to hit at most 90", 0, Person({}), Own({Eff(IDSPEC_CHT_HIT, 50, ABS)}), GET(r.GetHitChance(ID, 0)),
         90},
        // (10 x 0.667 + 10 x 0.334) x 0.5 = 5.005
        {"critical hit", 0, Person({{Sk(SKILL_CRITICAL_HIT), 10}}), nullptr, GET(r.GetCriticalHitChance(ID)),
         5},
        {"no critical hit without the skill", 0, Person({}), Own({Eff(IDSPEC_CHT_CRITICAL_HIT, 5, ABS)}),
         GET(r.GetCriticalHitChance(ID)), 0},
        {"critical hit at most 10", 0, Person({{Sk(SKILL_CRITICAL_HIT), 10}}),
         Own({Eff(IDSPEC_CHT_CRITICAL_HIT, 10, ABS)}), GET(r.GetCriticalHitChance(ID)), 10},
        // life 5 < 0.15 x 46 = 6.9
        {"add-on fury at low life", 1, Person({{Sk(SKILL_CRITICAL_HIT), 10}, {ROLE_PERKS, 0x4}}),
         Table(&CTableRules::m_life, 5), GET(r.GetCriticalHitChance(ID)), 25},
        {"add-on fury at more life", 1, Person({{Sk(SKILL_CRITICAL_HIT), 10}, {ROLE_PERKS, 0x40}}),
         Table(&CTableRules::m_life, 7), GET(r.GetCriticalHitChance(ID)), 5},
        {"classic fury", 0, Person({{Sk(SKILL_CRITICAL_HIT), 10}, {ROLE_PERKS, 0x4}}),
         Table(&CTableRules::m_life, 5), GET(r.GetCriticalHitChance(ID)), 5},
        {"no critical miss with skill", 0, Person({{Sk(SKILL_CRITICAL_HIT), 5}}), nullptr,
         GET(r.GetCriticalMissChance(ID)), 0},
        // (10 - (0 + 10 x 0.167)) x 0.5 = 4.165
        {"critical miss", 0, Person({}), nullptr, GET(r.GetCriticalMissChance(ID)), 4},
        // (10 - (4 x 0.334 + 1.67)) x 0.5 = 3.497
        {"critical miss with some skill", 0, Person({{Sk(SKILL_CRITICAL_HIT), 4}}), nullptr,
         GET(r.GetCriticalMissChance(ID)), 3},
        {"critical miss at most 10", 0, Person({}), Own({Eff(IDSPEC_CHT_CRITICAL_MISS, 20, ABS)}),
         GET(r.GetCriticalMissChance(ID)), 10},
        {"critical miss at least 0", 0, Person({}), Own({Eff(IDSPEC_CHT_CRITICAL_MISS, -3, REP)}),
         GET(r.GetCriticalMissChance(ID)), 0},
        // (0 + 10 / 2) x 0.1
        {"critical modifier", 0, Person({}), nullptr, GET(r.GetCriticalHitModifier(ID)), 0.5},
        {"critical modifier bare-handed", 0, Person({{Sk(SKILL_WPN_HAND), 5}}), nullptr,
         GET(r.GetCriticalHitModifier(ID)), 3.5},
        // (15 + 5) x 0.1 + 1 + 10
        {"critical modifier of a master", 0, Person({{Sk(SKILL_CRITICAL_HIT), 15}, {Sk(SKILL_ATHLETIC), 10}}),
         nullptr, GET(r.GetCriticalHitModifier(ID)), 13},
        {"critical modifier with a sword", 0, Person({{Sk(SKILL_WPN_SWORD), 5}}), Wield(sword),
         GET(r.GetCriticalHitModifier(ID)), 1.5},
        {"a thrown axe by the throw skill", 0, Person({{Sk(SKILL_WPN_THROW), 5}}),
         Wield(Weapon(T_AXE, ITEM_FLAG_THROWABLE, 0, 0)), GET(r.GetCriticalHitModifier(ID)), 1.5},
        {"not by the axe skill", 0, Person({{Sk(SKILL_WPN_AXE), 5}}),
         Wield(Weapon(T_AXE, ITEM_FLAG_THROWABLE, 0, 0)), GET(r.GetCriticalHitModifier(ID)), 0.5},
        {"a bow by the distance skill", 0, Person({{Sk(SKILL_WPN_DIST), 5}}), Wield(bow),
         GET(r.GetCriticalHitModifier(ID)), 1.5},
        {"a shield by none", 0, Person({{Sk(SKILL_WPN_HAND), 5}}), Wield(Shield(3)),
         GET(r.GetCriticalHitModifier(ID)), 0.5},
        {"no dialog without talking", 0, Person({}), nullptr, GET(r.GetDialogLevel(ID)), 0},
        {"a master talker", 0, Person({{Sk(SKILL_TALKING), 15}}), nullptr, GET(r.GetDialogLevel(ID)), 100},
        // 10 + 4 x 1 + 10
        {"dialog", 0, Person({{Sk(SKILL_TALKING), 1}}), nullptr, GET(r.GetDialogLevel(ID)), 24},
        {"dialog of a trader", 0, Person({{Sk(SKILL_TALKING), 1}, {Sk(SKILL_TRADE), 10}}), nullptr,
         GET(r.GetDialogLevel(ID)), 44},
        {"add-on perk 0x10", 1, Person({{Sk(SKILL_TALKING), 1}, {ROLE_PERKS, 0x10}}), nullptr,
         GET(r.GetDialogLevel(ID)), 54},
        {"add-on perk 0x100000", 1, Person({{Sk(SKILL_TALKING), 1}, {ROLE_PERKS, 0x100000}}), nullptr,
         GET(r.GetDialogLevel(ID)), 34},
        {"add-on perk 0x200000", 1, Person({{Sk(SKILL_TALKING), 1}, {ROLE_PERKS, 0x200000}}), nullptr,
         GET(r.GetDialogLevel(ID)), 39},
        {"classic perks", 0, Person({{Sk(SKILL_TALKING), 1}, {ROLE_PERKS, 0x300010}}), nullptr,
         GET(r.GetDialogLevel(ID)), 24},
        // 11 + 4 + 10 = 25, + 12.5
        {"dialog at a half", 0, Person({{ROLE_INTELLIGENCE, 11}, {Sk(SKILL_TALKING), 1}}),
         Own({Eff(IDSPEC_CHT_DIALOG_LEVEL, 50, REL)}), GET(r.GetDialogLevel(ID)), 38},
        {"dialog not clamped", 0, Person({{Sk(SKILL_TALKING), 1}}),
         Own({Eff(IDSPEC_CHT_DIALOG_LEVEL, 200, ABS)}), GET(r.GetDialogLevel(ID)), 224},
    });
}

// Calls one of the damage getters through a member pointer and returns the low output. Both
// variables start at -99, a value no row expects, so a getter that leaves its output unwritten
// fails the row even where the expected damage is 0.
int32_t Low(CTableRules& r, int32_t (CRoleSystem::*damage)(int32_t, int32_t*, int32_t*))
{
    int32_t low = -99;
    int32_t high = -99;
    (r.*damage)(ID, &low, &high);
    return low;
}
// Passes both outputs just as Low does and returns the other one, so the rows for least and most
// damage test the same kind of call.
int32_t High(CTableRules& r, int32_t (CRoleSystem::*damage)(int32_t, int32_t*, int32_t*))
{
    int32_t low = -99;
    int32_t high = -99;
    (r.*damage)(ID, &low, &high);
    return high;
}

// Pointers to members of the base class, which can be applied to a CTableRules object because it
// derives from CRoleSystem.
constexpr auto crush = &CRoleSystem::GetCrushingDamage;
constexpr auto hack = &CRoleSystem::GetHackingDamage;
constexpr auto prick = &CRoleSystem::GetPrickingDamage;

// The weapon's words are scaled first, the skill bonus is added and the result is rounded.
// Strength 25 turns 2 to 6 into 2.5 to 7.5, and three points of sword skill make that 5.5 to 10.5,
// read as 6 to 11. Bare hands count as a weapon of 1 to 8 whose bonus is twice the skill.
TEST_F(RoleGetterTest, DamageRanges)
{
    SItemData mace = Item(T_MACE);
    mace.m_crushing[0] = 4;
    mace.m_crushing[1] = 8;
    SItemData spear = Item(T_SPEAR);
    // Index 0 is not set, so the minimum is 0 and the skill bonus is left out of the maximum as
    // well: 4 x 1.25 = 5, not 8.
    spear.m_pricking[1] = 4;
    // The factor 1.25 puts 2 and 6 on exact halves, which tests the rounding; strength 10 would
    // give 2.2 and 6.6.
    const SRoleData strong = Person({{ROLE_STRENGTH, 25}});
    const SRoleData skilled = Person({{ROLE_STRENGTH, 25}, {Sk(SKILL_WPN_SWORD), 3}});
    // At tactics 15 each blow adds a tenth, up to ten blows, so 30 blows double the damage and no
    // more. An add-on master gets 5 % for the matching kind alone: 26.25 with the right weapon, 25
    // with the other. In the bonus rows an item of -1 stands for bare hands, and a throwable bow
    // still goes by the distance skill while a throwable axe goes by the throw skill.
    Check({
        // f = 1.1, b = 2 x 4: 9.1 .. 8.8 + 8 = 16.8
        {"bare hands, least", 0, Person({{Sk(SKILL_WPN_HAND), 4}}), nullptr, GET(Low(r, crush)), 9},
        {"bare hands, most", 0, Person({{Sk(SKILL_WPN_HAND), 4}}), nullptr, GET(High(r, crush)), 17},
        {"bare hands do not hack", 0, Person({}), nullptr, GET(High(r, hack)), 0},
        {"bare hands do not prick", 0, Person({}), nullptr, GET(Low(r, prick)), 0},
        // f = 1 + 25 x 0.01 = 1.25: 2 x 1.25 = 2.5, 6 x 1.25 = 7.5
        {"a sword at halves, least", 0, strong, Wield(Hacking(T_SWORD, 2, 6)), GET(Low(r, hack)), 3},
        {"a sword at halves, most", 0, strong, Wield(Hacking(T_SWORD, 2, 6)), GET(High(r, hack)), 8},
        // 2.5 + 3, 7.5 + 3
        {"a sword with its skill, least", 0, skilled, Wield(Hacking(T_SWORD, 2, 6)), GET(Low(r, hack)), 6},
        {"a sword with its skill, most", 0, skilled, Wield(Hacking(T_SWORD, 2, 6)), GET(High(r, hack)), 11},
        {"the effect of the kind", 0, strong,
         All({Wield(Hacking(T_SWORD, 2, 6)), Own({Eff(IDSPEC_HACKING_DMG, 2, ABS)})}), GET(Low(r, hack)), 5},
        // g = 0.5 x 1.25: 4 x 0.625 = 2.5, 8 x 0.625 = 5
        {"a worn-out sword", 0, strong, Wield(Hacking(T_SWORD, 4, 8), 0), GET(Low(r, hack)), 3},
        // minimum word 0: no skill bonus, 4 x 1.25
        {"no bonus without a minimum", 0, Person({{ROLE_STRENGTH, 25}, {Sk(SKILL_WPN_SPEAR), 3}}),
         Wield(spear), GET(High(r, prick)), 5},
        // 4 x 1.1 + 2 = 6.4, 8 x 1.1 + 2 = 10.8
        {"a mace, least", 0, Person({{Sk(SKILL_WPN_CRUSH), 2}}), Wield(mace), GET(Low(r, crush)), 6},
        {"a mace, most", 0, Person({{Sk(SKILL_WPN_CRUSH), 2}}), Wield(mace), GET(High(r, crush)), 11},
        // f = 1.1 x (1 + 0.1 x 2) = 1.32 bare-handed: 1.32, 10.56
        {"tactics and blows", 0, Person({{Sk(SKILL_TACTIC), 15}}), Table(&CTableRules::m_blows, 2),
         GET(High(r, crush)), 11},
        // 10 blows at most: 1.1 x 2 x 8 = 17.6
        {"tactics and many blows", 0, Person({{Sk(SKILL_TACTIC), 15}}), Table(&CTableRules::m_blows, 30),
         GET(High(r, crush)), 18},
        // 20 x 1.25 x 1.05 = 26.25; classic 20 x 1.25
        {"add-on sword master", 1, Person({{ROLE_STRENGTH, 25}, {ROLE_PERKS, 0x4}}),
         Wield(Hacking(T_SWORD, 10, 20)), GET(High(r, hack)), 26},
        {"classic sword master", 0, Person({{ROLE_STRENGTH, 25}, {ROLE_PERKS, 0x4}}),
         Wield(Hacking(T_SWORD, 10, 20)), GET(High(r, hack)), 25},
        {"add-on axe master", 1, Person({{ROLE_STRENGTH, 25}, {ROLE_PERKS, 0x40}}),
         Wield(Hacking(T_AXE, 10, 20)), GET(High(r, hack)), 26},
        {"a sword master with an axe", 1, Person({{ROLE_STRENGTH, 25}, {ROLE_PERKS, 0x4}}),
         Wield(Hacking(T_AXE, 10, 20)), GET(High(r, hack)), 25},
        {"a weapon without data", 0, Person({}), [](CTableRules& r) { r.m_worn[ID].weapon = WEAPON; },
         GET(r.GetHackingDamage(ID, nullptr, nullptr) + 2 * r.GetCrushingDamage(ID, nullptr, nullptr)), 0},
        {"a weapon without data, asked", 0, Person({}), [](CTableRules& r) { r.m_worn[ID].weapon = WEAPON; },
         GET(
             [&r]
             {
                 // An output is passed here, so the 0 comes from the absent item data and not from
                 // having nothing to fill.
                 int32_t low = 0;
                 return r.GetHackingDamage(ID, &low, nullptr);
             }()),
         0},
        {"bonus bare-handed", 0, Person({{Sk(SKILL_WPN_HAND), 4}}), nullptr,
         GET(r.GetWeaponSkillBonus(ID, -1)), 8},
        {"bonus of a thrown bow", 0, Person({{Sk(SKILL_WPN_DIST), 7}, {Sk(SKILL_WPN_THROW), 2}}),
         Wield(Item(T_BOW, ITEM_FLAG_THROWABLE)), GET(r.GetWeaponSkillBonus(ID, WEAPON)), 7},
        {"bonus of a thrown axe", 0, Person({{Sk(SKILL_WPN_THROW), 6}, {Sk(SKILL_WPN_AXE), 9}}),
         Wield(Item(T_AXE, ITEM_FLAG_THROWABLE)), GET(r.GetWeaponSkillBonus(ID, WEAPON)), 6},
        {"bonus of a shield", 0, Person({{Sk(SKILL_WPN_HAND), 6}}), Wield(Shield(2)),
         GET(r.GetWeaponSkillBonus(ID, WEAPON)), 0},
    });
}

// Bare hands do have crushing damage to report, from 1.1 before rounding, so the 0 answers the
// null outputs and does not mean a lack of damage.
TEST_F(RoleGetterTest, ACallWithNeitherOutputChangesNothing)
{
    auto rules = Make(0, Person({}));
    EXPECT_EQ(rules->GetCrushingDamage(ID, nullptr, nullptr), 0);
    EXPECT_EQ(rules->GetEnergyPoints(ID, nullptr, nullptr), 0);
}
} // namespace
