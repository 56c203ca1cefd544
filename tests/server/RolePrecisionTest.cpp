// The rules' formulas are worked in single precision: for each getter one case
// where the same steps made in double precision give another answer, and the
// carried load, which is rounded through a float like the rest.
#include "RoleFormulaSupport.h"
#include "runtime/api/MagicDataContainer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using namespace rolestest;

SItemData Protecting(uint32_t crushing, uint32_t hacking, uint32_t pricking)
{
    SItemData data = Item(T_ARMOUR);
    data.m_crushing[0] = crushing;
    data.m_hacking[0] = hacking;
    data.m_pricking[0] = pricking;
    return data;
}
SItemData Striking(int32_t kind, uint32_t (SItemData::*pair)[2], uint32_t low, uint32_t high)
{
    SItemData data = Item(kind);
    (data.*pair)[0] = low;
    (data.*pair)[1] = high;
    return data;
}
SItemData Shield(uint32_t armour)
{
    SItemData data = Item(T_SHIELD);
    data.m_armourValue = armour;
    return data;
}
SItemData Sword(int32_t blowCost)
{
    SItemData data = Item(T_SWORD);
    data.m_blowCost = blowCost;
    return data;
}
SMagicRecord Spell(int32_t baseEP, int32_t kEP, int32_t baseAP, int32_t kAP)
{
    SMagicRecord spell{};
    spell.m_school = SCHOOL_LIGHT;
    spell.m_baseEP = baseEP;
    spell.m_kEP = kEP;
    spell.m_baseAP = baseAP;
    spell.m_kAP = kAP;
    return spell;
}
int32_t Most(CTableRules& r, int32_t (CRoleSystem::*damage)(int32_t, int32_t*, int32_t*))
{
    int32_t low = -99;
    int32_t high = -99;
    (r.*damage)(ID, &low, &high);
    return high;
}
int32_t Capacity(CTableRules& r)
{
    int32_t most = 0;
    r.GetLoad(ID, nullptr, &most);
    return most;
}
int32_t Load(CTableRules& r)
{
    int32_t carried = 0;
    r.GetLoad(ID, &carried, nullptr);
    return carried;
}

struct SCase
{
    const char* name;
    int32_t addon;
    SRoleData person;
    World world;
    Getter get;
    double expected;
};

#define GET(expr) [](CTableRules& r) -> double { return (expr); }

// Each expected value is the single-precision one; the comment gives the exact
// value, what the steps give as floats and, in brackets, what they give in double.
// A getter missing here either rounds the first value it forms, or answered the
// same both ways for every input tried (the chances to hit, of critical hits and
// of critical misses, the add-on spell cost in action points).
TEST_F(RoleFormulaTest, EveryFormulaIsWorkedInSinglePrecision)
{
    const SMagicRecord spell = Spell(0, 10, 0, 10);
    const std::vector<SCase> cases = {
        // level 15: 45 x (1 + 0.02 x 15) = 58.5: 58.4999962 (58.4999997 -> 59)
        {"maximum life", 0, Person({{ROLE_EXPERIENCE, 10500}}), nullptr, GET(r.GetMaxLife(ID)), 58},
        // level 30: 45 x (1 + 0.01 x 30) = 58.5: 58.4999962 (58.4999997 -> 59)
        {"maximum energy", 0, Person({{ROLE_EXPERIENCE, 43500}}), nullptr, GET(r.GetMaxEnergy(ID)), 58},
        // overload (501 - 401) / 10 = 10: (5 - 10 + 10 + 5 + 10 x 0.6666667) x 0.93 = 15.5:
        // 15.500001 (15.4999994 -> 15)
        {"action points", 0, Person({{Sk(SKILL_TACTIC), 10}}),
         All({Table(&CTableRules::m_weight, 501), Own({Eff(IDSPEC_ACTION_POINTS, -7, REL)})}),
         GET(r.GetMaxActionPoints(ID, 0)), 16},
        // (14 + 10 + 10 + 10) / 4 + 0.9 x 10 = 20, + 5 % = 21: 21 (20.99999994 -> 20)
        {"initiative", 0, Person({{ROLE_STRENGTH, 14}}), Own({Eff(IDSPEC_INITIATIVE, 5, REL)}),
         GET(r.GetInitiative(ID)), 21},
        // (6 - 0.1 x 11) x 0.85 x 0.55 = 2.29075: 2.29075003 (2.29075027)
        {"life regeneration", 1,
         Person({{ROLE_CONSTITUTION, 11}, {ROLE_PERKS, 0x20}, {Sk(SKILL_NATRMAG), 15}}), nullptr,
         GET(r.GetLifeRegenTime(ID)), 2.29075003f},
        // (6 - 0.1 x 11) x 0.85 x 0.4 = 1.666: 1.66600001 (1.66600013)
        {"energy regeneration", 1, Person({{ROLE_WISDOM, 11}, {ROLE_PERKS, 0x20}, {Sk(SKILL_GODSMAG), 15}}),
         nullptr, GET(r.GetEnergyRegenTime(ID)), 1.66600001f},
        // level 5: (8 x 20 + 8 x 20 + 5) x 1.8 = 585 (584.99997 as the effect sums it), x 1.5 = 877.5:
        // 877.5 (877.49995 -> 877)
        {"carrying capacity", 0,
         Person(
             {{ROLE_STRENGTH, 8}, {ROLE_CONSTITUTION, 8}, {ROLE_EXPERIENCE, 1000}, {Sk(SKILL_ATHLETIC), 5}}),
         Own({Eff(IDSPEC_MAX_WEIGHT_CARRIED, 80, REL)}), GET(Capacity(r)), 878},
        // (10 x 0.334 + 0.333 x 25 x 0.8) x 0.75 = 7.5: 7.49999905 (7.5 -> 8)
        {"hacking resistance", 0, Person({}),
         All({Wear(ARMOUR, Protecting(0, 25, 0), 60), Own({Eff(IDSPEC_HACKING_RES, -25, REL)})}),
         GET(r.GetHackingResist(ID)), 7},
        // (13 + 14 x 0.334 + 0.334 x 23 x 0.75) x 0.96 = 22.5: 22.4999981 (22.5 -> 23)
        {"crushing resistance", 0, Person({{ROLE_CONSTITUTION, 14}, {Sk(SKILL_ATHLETIC), 13}}),
         All({Wear(ARMOUR, Protecting(23, 0, 0), 50), Own({Eff(IDSPEC_CRUSHING_RES, -4, REL)})}),
         GET(r.GetCrushingResist(ID)), 22},
        // the same with dexterity and the pricking protection
        {"pricking resistance", 0, Person({{ROLE_DEXTERITY, 14}, {Sk(SKILL_ATHLETIC), 13}}),
         All({Wear(ARMOUR, Protecting(0, 0, 23), 50), Own({Eff(IDSPEC_PRICKING_RES, -4, REL)})}),
         GET(r.GetPrickingResist(ID)), 22},
        // (15 + 12 / 2) x 0.1 + 10 = 12.1: 12.1000004 (12.1000001)
        {"critical-hit modifier", 0, Person({{ROLE_STRENGTH, 12}, {Sk(SKILL_CRITICAL_HIT), 15}}), nullptr,
         GET(r.GetCriticalHitModifier(ID)), 12.1f},
        // 1 + 4 + 10 - 36 + 15 x 0.1 = -19.5 (-19.5000001 as the effect sums it), + 20 = 0.5:
        // 0.5 (0.4999999 -> 0)
        {"dialog level", 0, Person({{ROLE_INTELLIGENCE, 1}, {Sk(SKILL_TALKING), 1}, {Sk(SKILL_TRADE), 10}}),
         Own({Eff(IDSPEC_CHT_DIALOG_LEVEL, -36, ABS), Eff(IDSPEC_CHT_DIALOG_LEVEL, 10, REL)}),
         GET(r.GetDialogLevel(ID)), 1},
        // (1 + 8 x 0.01) x (1 + 0.1 x 1) = 1.188: 1.18800008 (1.18800000)
        {"damage factor", 0, Person({{ROLE_STRENGTH, 8}, {Sk(SKILL_TACTIC), 15}}),
         Table(&CTableRules::m_blows, 1), GET(r.GetDamageFactor(ID, -1)), 1.18800008f},
        // condition 25: 20 x (25 x 0.005 + 0.5) x (1 + 16 x 0.01) = 14.5: 14.499999 (14.4999996 -> 15)
        {"hacking damage", 0, Person({{ROLE_STRENGTH, 16}}),
         Wield(Striking(T_SWORD, &SItemData::m_hacking, 10, 20), 25),
         GET(Most(r, &CRoleSystem::GetHackingDamage)), 14},
        // the same with the crushing and the pricking words
        {"crushing damage", 0, Person({{ROLE_STRENGTH, 16}}),
         Wield(Striking(T_MACE, &SItemData::m_crushing, 10, 20), 25),
         GET(Most(r, &CRoleSystem::GetCrushingDamage)), 14},
        {"pricking damage", 0, Person({{ROLE_STRENGTH, 16}}),
         Wield(Striking(T_SPEAR, &SItemData::m_pricking, 10, 20), 25),
         GET(Most(r, &CRoleSystem::GetPrickingDamage)), 14},
        // (10 + 5) x 0.334 + 31 x (58 x 0.005 + 0.5) = 29.5: 29.4999981 (29.4999997 -> 30)
        {"armour class", 0, Person({{Sk(SKILL_ATHLETIC), 5}}), Wear(SHIELD, Shield(31), 58),
         GET(r.GetArmorClass(ID)), 29},
        // 10 x (1 - 0.05 x 2) = 9: 9 (8.99999999 -> 8)
        {"blow cost", 0, Person({{Sk(SKILL_TACTIC), 10}}),
         All({Wield(Sword(10)), Table(&CTableRules::m_blows, 2)}), GET(r.GetAttackApCost(ID)), 9},
        // 1 + (9 + 2 x 5) x 0.01 = 1.19: 1.19000006 (1.18999994)
        {"magic factor", 0, Person({{ROLE_INTELLIGENCE, 9}, {Sk(SKILL_MAGICUSE), 5}}), nullptr,
         GET(r.GetMagicFactor(ID)), 1.19000006f},
        // 0 + 10 x (1 + (8 + 2 x 1) x 0.01) = 11: 11.0000002 (10.99999998 -> 10)
        {"spell energy", 0, Person({{ROLE_INTELLIGENCE, 8}, {Sk(SKILL_MAGICUSE), 1}}), nullptr,
         [&spell](CTableRules& r) -> double { return r.GetSpellEnergyCost(ID, &spell); }, 11},
        {"spell action points", 0, Person({{ROLE_INTELLIGENCE, 8}, {Sk(SKILL_MAGICUSE), 1}}), nullptr,
         [&spell](CTableRules& r) -> double { return r.GetSpellApCost(ID, &spell); }, 11},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rules = Make(c.addon, c.person, c.world);
        EXPECT_DOUBLE_EQ(c.get(*rules), c.expected);
    }
    // A float at the end of the integers gives that end, not a turned-over word.
    auto rules = Make(0, Person({}), Own({Eff(IDSPEC_INITIATIVE, INT32_MAX, REP)}));
    EXPECT_EQ(rules->GetInitiative(ID), INT32_MAX);
}

TEST_F(RoleFormulaTest, TheLoadIsTheCarriedWeightRoundedThroughAFloat)
{
    const std::vector<SCase> cases = {
        {"beyond 2^24", 0, Person({}), Table(&CTableRules::m_weight, 16777217), GET(Load(r)), 16777216},
        // 2^31 as a float: the largest word
        {"the largest weight", 0, Person({}), Table(&CTableRules::m_weight, INT32_MAX), GET(Load(r)),
         INT32_MAX},
        // The overload reads the same load: (16777220 - 401) / 10 = 1677681, one less than the
        // unrounded 16777221 gives; 5 - 1677681 + 15 + 1677691 = 30.
        {"the overload", 0, Person({}),
         All({Table(&CTableRules::m_weight, 16777221), Own({Eff(IDSPEC_ACTION_POINTS, 1677691, ABS)})}),
         GET(r.GetMaxActionPoints(ID, 0)), 30},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rules = Make(c.addon, c.person, c.world);
        EXPECT_DOUBLE_EQ(c.get(*rules), c.expected);
    }
}
} // namespace
