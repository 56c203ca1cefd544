// One weapon blow between two persons of a level: the rules' resolution with its
// rolls on chosen draws, and the hit frame that carries the record to the target.
#include "CombatFixture.h"
#include "runtime/CVarList.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ServerHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace combattest;

namespace
{
// A blow that reaches the target's life carries both bits. The cases compare m_flags as a whole,
// so a stray critical, missed or blocked bit fails them too.
constexpr uint32_t LANDED = HIT_LANDED | HIT_DAMAGE;
// Item numbers: a case puts one into m_weapon[0] and describes the weapon under the same number in
// m_items. With m_weapon empty the attacker fights with bare hands.
constexpr int32_t BOW = 20;
constexpr int32_t SWORD = 21;

class HitResolutionTest : public CombatTest
{
  protected:
    // The chances of the attacker 0 against the target 1.
    float Fumble() { return 0.01f * static_cast<float>(m_rules.GetCriticalMissChance(0)); }
    // The rules give whole per cents, while the draws are built from fractions: a hit chance of 65
    // becomes 0.65.
    float Hit(int32_t distance = 0) { return 0.01f * static_cast<float>(m_rules.GetHitChance(0, distance)); }
    float Critical() { return 0.01f * static_cast<float>(m_rules.GetCriticalHitChance(0)); }
    // Half a per cent for each point of the target's armour class: 150 gives a chance of 0.75, and
    // from 200 on it reaches 1.
    float Block() { return 0.005f * static_cast<float>(m_rules.GetArmorClass(1)); }
    // The bare hands' crushing range of the attacker.
    void Crushing(int32_t& lo, int32_t& hi) { ASSERT_EQ(m_rules.GetCrushingDamage(0, &lo, &hi), 1); }
    // The draws of a bare-hand blow that lands with the top of its range, as the
    // rolls without the cheat take them.
    std::vector<Draw> Landing(bool critical = false, bool blocked = false)
    {
        // The order is part of the check: fumble, hit, damage, critical, block. The draws are
        // handed out in sequence, so a roll moved within the rules would read a draw meant for
        // another one.
        std::vector<Draw> draws;
        // An ASSERT that fails inside Crushing leaves only that helper. The caller then goes on
        // with what stands here, so both ends start at 0.
        int32_t lo = 0, hi = 0;
        Crushing(lo, hi);
        Chance(draws, Fumble(), false);
        Chance(draws, Hit(), true);
        Range(draws, lo, hi, hi);
        Chance(draws, Critical(), critical);
        Chance(draws, Block(), blocked);
        return draws;
    }
    int32_t Top()
    {
        // The same top end that Landing() draws, so this is the damage of such a blow before
        // critical factor and resistance.
        int32_t lo = 0, hi = 0;
        Crushing(lo, hi);
        return hi;
    }
    int32_t Resisted(int32_t damage, float more = 1.0f)
    {
        // The multiplier applies to what the resistance leaves, and rounding comes once, at the
        // end: 10 damage at a resistance of 50 is 5, and with more = 1.15 it is 5.75 before
        // rounding. Above a resistance of 100 the result turns negative; the floor of 1 is left to
        // the callers.
        return RoundToInt(static_cast<float>(damage) *
                          (1.0f - 0.01f * static_cast<float>(m_rules.GetCrushingResist(1))) * more);
    }
};
} // namespace

// Runs a table of blows through ResolveHit. Before each case the loop puts both persons, the
// weapons and the settings back, so a case states only what differs from a plain bare-hand blow
// and does not depend on its place in the table.
TEST_F(HitResolutionTest, ABlowIsResolvedByItsRollsInTheirOrder)
{
    TwoGuards();
    CPerson& a = Attacker();
    CPerson& t = Target();
    // Cases write skill and perk words straight into the roles; these copies undo that before the
    // next case.
    const SRoleData attackerRole = a.m_role;
    const SRoleData targetRole = t.m_role;
    const int32_t targetLife = m_rules.GetMaxLife(1);
    // The person type sits in the resource behind a pointer and not in m_role, so restoring the
    // role does not bring it back. The loop resets it for each case, and the end of the test does
    // so once more.
    SPersonData& resource = *t.m_pResource;
    const int32_t cost = m_rules.GetAttackApCost(0);
    // The cases work with cost - 1 and 50 - cost. These bounds keep both from going negative and
    // make a paid blow differ from a refused one.
    ASSERT_GT(cost, 0);
    ASSERT_LE(cost, 50);

    struct SCase
    {
        const char* name;
        std::function<void()> setup;
        uint32_t request;
        // A function and not a finished list: the chances and ranges depend on the weapon and
        // effects that setup() adds, so they must be read after it has run.
        std::function<std::vector<Draw>()> draws;
        int32_t result;
        std::function<void(const SDamageRecord&)> expect;
    };
    // A pattern the resolution would not leave by accident. A refused blow must return 0 with the
    // record still equal to it, byte for byte.
    const SDamageRecord untouched{7, 7, 7, 7, 7};
    auto none = [] { return std::vector<Draw>{}; };
    auto landed = [this] { return Landing(); };
    const std::vector<SCase> cases = {
        {"too few action points", [&] { a.m_ap = cost - 1; }, IMPACT_CRUSHING, none, 0,
         [&](const SDamageRecord& r)
         {
             EXPECT_EQ(std::memcmp(&r, &untouched, sizeof(r)), 0);
             // A refusal costs nothing: the points stay one short of the price instead of dropping
             // further.
             EXPECT_EQ(a.m_ap, cost - 1);
         }},
        {"no allowed kind: hacking with bare hands", [] {}, IMPACT_HACKING, none, 0,
         [&](const SDamageRecord& r)
         {
             EXPECT_EQ(std::memcmp(&r, &untouched, sizeof(r)), 0);
             EXPECT_EQ(a.m_ap, 50);
         }},
        {"a thrown weapon's ranged blow comes first, its damage kind drawn",
         [&]
         {
             // With the cheat on there are no fumble, hit and block rolls, which leaves the kind,
             // the damage and the critical roll to script.
             ch_ZorkijGlaz->SetInt(1);
             m_rules.m_weapon[0] = SWORD;
             m_rules.m_items[SWORD] = Weapon(T_SWORD, ITEM_FLAG_THROWABLE, 3, 4, 5);
         },
         IMPACT_WEAPON_BITS,
         [&]
         {
             std::vector<Draw> draws;
             // One draw of 0 to 2 picks the damage kind; 1 stands for hacking here and 2 for
             // pricking in the bow case below. It precedes the damage roll because it decides
             // which range that roll uses.
             Range(draws, 0, 2, 1); // hacking
             int32_t lo = 0, hi = 0;
             m_rules.GetHackingDamage(0, &lo, &hi);
             Range(draws, lo, hi, hi);
             Chance(draws, Critical(), false);
             return draws;
         },
         1, [&](const SDamageRecord& r) { EXPECT_EQ(r.m_flags, IMPACT_RANGED | IMPACT_HACKING | LANDED); }},
        {"crushing comes before hacking and pricking",
         [&]
         {
             ch_ZorkijGlaz->SetInt(1);
             m_rules.m_weapon[0] = SWORD;
             m_rules.m_items[SWORD] = Weapon(T_SWORD, 0, 3, 4, 5);
         },
         IMPACT_CRUSHING | IMPACT_HACKING | IMPACT_PRICKING,
         [&]
         {
             std::vector<Draw> draws;
             int32_t lo = 0, hi = 0;
             m_rules.GetCrushingDamage(0, &lo, &hi);
             // The request allows all three kinds, but only the crushing range is rolled, and no
             // draw is spent on choosing: a melee kind is taken by fixed order, unlike the drawn
             // kind of a ranged blow.
             Range(draws, lo, hi, lo);
             Chance(draws, Critical(), false);
             return draws;
         },
         1, [&](const SDamageRecord& r) { EXPECT_EQ(r.m_flags, IMPACT_CRUSHING | LANDED); }},
        {"hacking comes before pricking",
         [&]
         {
             ch_ZorkijGlaz->SetInt(1);
             // The same sword as in the case before, which could crush as well. Only the request,
             // which leaves crushing out, makes hacking the first kind allowed.
             m_rules.m_weapon[0] = SWORD;
             m_rules.m_items[SWORD] = Weapon(T_SWORD, 0, 3, 4, 5);
         },
         IMPACT_HACKING | IMPACT_PRICKING,
         [&]
         {
             std::vector<Draw> draws;
             int32_t lo = 0, hi = 0;
             m_rules.GetHackingDamage(0, &lo, &hi);
             Range(draws, lo, hi, lo);
             Chance(draws, Critical(), false);
             return draws;
         },
         1, [&](const SDamageRecord& r) { EXPECT_EQ(r.m_flags, IMPACT_HACKING | LANDED); }},
        {"a critical miss takes every action point", [&] { AddEffect(a, IDSPEC_CHT_CRITICAL_MISS, 60); },
         IMPACT_CRUSHING,
         [&]
         {
             std::vector<Draw> draws;
             // The only draw: after a fumble neither hit nor damage is rolled.
             Chance(draws, Fumble(), true);
             return draws;
         },
         1,
         [&](const SDamageRecord& r)
         {
             EXPECT_EQ(r.m_flags, IMPACT_CRUSHING | HIT_CRITICAL_MISS);
             EXPECT_EQ(r.m_amount, 0);
             // Zero and not 50 - cost: the fumble takes what is left, whatever the blow's price.
             EXPECT_EQ(a.m_ap, 0);
         }},
        {"a miss spends the blow's points", [&] { AddEffect(a, IDSPEC_CHT_HIT, -60); }, IMPACT_CRUSHING,
         [&]
         {
             std::vector<Draw> draws;
             // The fumble has to be drawn and fail before the hit is rolled. The failed hit then
             // ends the blow, so no damage draw follows.
             Chance(draws, Fumble(), false);
             Chance(draws, Hit(), false);
             return draws;
         },
         1,
         [&](const SDamageRecord& r)
         {
             EXPECT_EQ(r.m_flags, IMPACT_CRUSHING | HIT_MISSED);
             EXPECT_EQ(r.m_amount, 0);
             EXPECT_EQ(a.m_ap, 50 - cost);
         }},
        {"a child is missed even with the cheat, and sends nothing",
         [&]
         {
             // The cheat would otherwise make the blow land, so this shows that the check for a
             // child comes before it. No draw is taken, yet the points are paid.
             ch_ZorkijGlaz->SetInt(1);
             resource.m_personType = PERSON_TYPE_CHILD;
         },
         IMPACT_CRUSHING, none, 1,
         [&](const SDamageRecord& r)
         {
             EXPECT_EQ(r.m_flags, IMPACT_CRUSHING | HIT_MISSED);
             EXPECT_EQ(a.m_ap, 50 - cost);
             const int32_t life = t.m_hp;
             // Resolving and delivering are separate steps. The record is handed over by hand here
             // to show that one marked as missed takes no life and sends no event.
             t.ReceiveDamage(&r);
             EXPECT_EQ(t.m_hp, life);
             EXPECT_TRUE(Events().empty());
         }},
        {"the target's armour blocks the blow", [&] { AddEffect(t, IDSPEC_ARMOR_CLASS, 150); },
         IMPACT_CRUSHING, [this] { return Landing(false, true); }, 1,
         [&](const SDamageRecord& r)
         {
             EXPECT_EQ(r.m_flags, IMPACT_CRUSHING | HIT_BLOCKED);
             // A block keeps the rolled damage in the record, before resistance; only the missing
             // LANDED bits tell that it does not count.
             EXPECT_EQ(r.m_amount, Top());
             EXPECT_EQ(a.m_ap, 50 - cost);
             // The event comes out of ResolveHit itself, as nothing has delivered the record yet.
             EXPECT_EQ(Events(), std::vector<std::string>{"189: 1"});
         }},
        {"a landed blow takes at least 1",
         [&]
         {
             AddEffect(a, IDSPEC_CRUSHING_DMG, -6);
             AddEffect(t, IDSPEC_CRUSHING_RES, 300);
         },
         IMPACT_CRUSHING, landed, 1,
         [&](const SDamageRecord& r)
         {
             // Makes sure the case tests the floor: at a resistance of 300 a damage of 4 becomes 4
             // * (1 - 3) = -8, so the 1 in the record cannot come from the formula.
             EXPECT_LE(Resisted(Top()), 0);
             EXPECT_EQ(r.m_flags, IMPACT_CRUSHING | LANDED);
             EXPECT_EQ(r.m_amount, 1);
             EXPECT_EQ(a.m_ap, 50 - cost);
             EXPECT_TRUE(Events().empty());
         }},
        {"a critical blow multiplies the damage by the critical factor",
         [&]
         {
             SetWord(a, ROLE_SKILLS + int32_t{SKILL_CRITICAL_HIT}, 10);
             AddEffect(a, IDSPEC_MOD_CRITICAL_HIT, 2);
         },
         IMPACT_CRUSHING, [this] { return Landing(true); }, 1,
         [&](const SDamageRecord& r)
         {
             const double factor = m_rules.GetCriticalHitModifier(0);
             // With a factor of 1 the case would pass even if the rules never multiplied.
             ASSERT_GT(factor, 1.0);
             EXPECT_EQ(r.m_flags, IMPACT_CRUSHING | HIT_CRITICAL | LANDED);
             // Rounded twice, after the factor and after the resistance, which can differ from
             // rounding once. With rounding to the nearest, 5 * 1.25 = 6.25 goes on as 6 and a
             // resistance of 27 leaves 4.38, so 4; a single rounding of 4.56 would give 5.
             EXPECT_EQ(r.m_amount,
                       Resisted(RoundToInt(static_cast<float>(Top()) * static_cast<float>(factor))));
         }},
        {"the resistance takes its share", [&] { AddEffect(t, IDSPEC_CRUSHING_RES, 50); }, IMPACT_CRUSHING,
         landed, 1,
         [&](const SDamageRecord& r)
         {
             ASSERT_GE(m_rules.GetCrushingResist(1), 50);
             EXPECT_EQ(r.m_amount, std::max(1, Resisted(Top())));
         }},
        {"under the add-on rules perk 0x20 of the target adds 15 per cent",
         [&]
         {
             gv_addon->SetInt(1);
             AddEffect(t, IDSPEC_CRUSHING_RES, 20);
             SetWord(t, ROLE_PERKS, 0x20);
         },
         IMPACT_CRUSHING, landed, 1,
         [&](const SDamageRecord& r)
         {
             EXPECT_EQ(r.m_amount, std::max(1, Resisted(Top(), 1.15f)));
             // Guards the line above: on small damage the extra share can vanish in the rounding,
             // as 3 * 1.15 = 3.45 does, and the case would then prove nothing.
             EXPECT_NE(Resisted(Top(), 1.15f), Resisted(Top()));
         }},
        {"the magic-use and healing skills drain energy and life",
         [&]
         {
             SetWord(a, ROLE_SKILLS + int32_t{SKILL_MAGICUSE}, 15);
             SetWord(a, ROLE_SKILLS + int32_t{SKILL_HEALING}, 15);
             t.m_mana = 40;
             a.m_mana = 0;
             a.m_hp = 1;
         },
         IMPACT_CRUSHING, landed, 1,
         [&](const SDamageRecord& r)
         {
             // The drain is 5 per cent of the life after the cut to the maximum, not of the
             // targetLife + 5 the loop sets. At a maximum of 100 it is 5.
             const int32_t lifeDrain = RoundToInt(0.05f * static_cast<float>(targetLife));
             EXPECT_EQ(t.m_hp, targetLife); // brought down to its maximum first
             EXPECT_EQ(t.m_mana, 38);
             EXPECT_EQ(a.m_mana, std::min(2, m_rules.GetMaxEnergy(0)));
             EXPECT_EQ(a.m_hp, 1 + lifeDrain);
             // The drained life is added after resistance and floor. The attacker has gained it
             // already, while the target still has full life and loses it only when the record is
             // delivered.
             EXPECT_EQ(r.m_amount, std::max(1, Resisted(Top())) + lifeDrain);
         }},
        {"a bow of an attacker with perk 0x20 poisons for three rounds under the add-on rules",
         [&]
         {
             gv_addon->SetInt(1);
             // 1500 seconds are 25 minutes, so three rounds last 75 minutes, more than an hour.
             // That way both bytes of m_window are in use.
             gv_seconds_per_turn->SetInt(1500);
             SetWord(a, ROLE_PERKS, 0x20);
             m_rules.m_weapon[0] = BOW;
             m_rules.m_items[BOW] = Weapon(T_BOW, 0, 0, 0, 6);
         },
         IMPACT_RANGED,
         [&]
         {
             std::vector<Draw> draws;
             Chance(draws, Fumble(), false);
             // The shot's hit chance is taken at a distance of 3, where the bare-hand cases use
             // the default of 0.
             Chance(draws, Hit(3), true);
             Range(draws, 0, 2, 2); // pricking
             int32_t lo = 0, hi = 0;
             m_rules.GetPrickingDamage(0, &lo, &hi);
             Range(draws, lo, hi, hi);
             Chance(draws, Critical(), false);
             Chance(draws, Block(), false);
             // The poison is rolled last, after the block has failed, and grows with the
             // attacker's level: at level 10 the factor is 1.33 and the range runs from 2.66 to
             // 6.65 before rounding.
             const float f = 1.0f + 0.033f * static_cast<float>(m_rules.GetLevel(0));
             Range(draws, RoundToInt(2.0f * f), RoundToInt(5.0f * f), RoundToInt(2.0f * f));
             return draws;
         },
         1,
         [&](const SDamageRecord& r)
         {
             EXPECT_EQ(r.m_flags, IMPACT_RANGED | IMPACT_PRICKING | LANDED);
             ASSERT_EQ(t.m_effectCount, 1);
             const float f = 1.0f + 0.033f * static_cast<float>(m_rules.GetLevel(0));
             const SRoleState& poison = t.m_effects[0];
             EXPECT_EQ(poison.m_specialId, static_cast<int32_t>(IDSPEC_POISON_DMG));
             EXPECT_EQ(poison.m_value, RoundToInt(2.0f * f));
             EXPECT_EQ(poison.m_flags, 0x50u);
             EXPECT_EQ(poison.m_window, 15 * 256 + 1); // 75 minutes: 1 hour low, 15 minutes high
             EXPECT_EQ(poison.m_extra, -1);
         }},
        {"the cheat ch_ZorkijGlaz rolls neither fumble nor hit nor armour",
         [&]
         {
             ch_ZorkijGlaz->SetInt(1);
             // Values that would force a fumble, a miss and a block if those rolls were made. The
             // armour class alone would give 250 * 0.005 = 1.25.
             AddEffect(a, IDSPEC_CHT_CRITICAL_MISS, 100);
             AddEffect(a, IDSPEC_CHT_HIT, -100);
             AddEffect(t, IDSPEC_ARMOR_CLASS, 250);
         },
         IMPACT_CRUSHING,
         [&]
         {
             std::vector<Draw> draws;
             int32_t lo = 0, hi = 0;
             Crushing(lo, hi);
             Range(draws, lo, hi, hi);
             Chance(draws, Critical(), false);
             return draws;
         },
         1,
         [&](const SDamageRecord& r)
         {
             EXPECT_EQ(r.m_flags, IMPACT_CRUSHING | LANDED);
             EXPECT_EQ(r.m_amount, std::max(1, Resisted(Top())));
         }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        a.m_role = attackerRole;
        t.m_role = targetRole;
        a.m_effectCount = 0;
        t.m_effectCount = 0;
        a.m_ap = 50;
        t.m_mana = 0;
        // Five above the maximum, so that the drain case can see the life cut down to it.
        t.m_hp = targetLife + 5;
        resource.m_personType = PERSON_TYPE_NORMAL;
        m_rules.m_weapon.clear();
        m_rules.m_items.clear();
        ch_ZorkijGlaz->SetInt(0);
        gv_addon->SetInt(0);
        gv_seconds_per_turn->SetInt(60);
        m_rules.Reset();
        c.setup();
        // Cleared after setup(), so the events a case reads come from the blow alone.
        m_fake.m_effects.clear();
        Script(c.draws());
        SDamageRecord record = untouched;
        // Attacker, target, allowed kinds, 0 and a value of the caller's; the 9 must come back
        // unchanged in m_extra.
        const int32_t request[5] = {0, 1, static_cast<int32_t>(c.request), 0, 9};
        EXPECT_EQ(m_rules.ResolveHit(request, &record), c.result);
        EXPECT_TRUE(Consumed()) << "the blow took other draws than its rolls";
        // A refused blow leaves the 7s in the record, so the ids are compared only for a resolved
        // one.
        if (c.result == 1)
        {
            EXPECT_EQ(record.m_attacker, 0);
            EXPECT_EQ(record.m_target, 1);
            EXPECT_EQ(record.m_extra, 9);
        }
        c.expect(record);
    }
    resource.m_personType = PERSON_TYPE_NORMAL;
}

TEST_F(HitResolutionTest, NoBlowWithoutTwoPersonsAndNoRecordForANullOut)
{
    TwoGuards();
    ch_ZorkijGlaz->SetInt(1);
    servertest::CTestObject* thing = Add(OBJECT_ITEM);
    ASSERT_NE(thing, nullptr);
    const int32_t thingId = thing->m_state.m_id;
    // A person against an item, an item against a person, and a person against an id without a
    // person. The null record changes nothing about the refusal, and no points are spent.
    for (const auto& pair : {std::make_pair(0, thingId), std::make_pair(thingId, 1), std::make_pair(0, 77)})
    {
        const int32_t request[5] = {pair.first, pair.second, IMPACT_CRUSHING, 0, 0};
        EXPECT_EQ(m_rules.ResolveHit(request, nullptr), 0);
    }
    EXPECT_EQ(Attacker().m_ap, 50);
    const int32_t request[5] = {0, 1, IMPACT_CRUSHING, 0, 0};
    // Between two persons the blow is resolved and paid for even when the caller wants no record.
    EXPECT_EQ(m_rules.ResolveHit(request, nullptr), 1);
    EXPECT_LT(Attacker().m_ap, 50);
}

TEST_F(HitResolutionTest, TheHitFrameDeliversAMeleeBlowAndCountsEveryBlow)
{
    TwoGuards();
    ch_ZorkijGlaz->SetInt(1);
    CPerson& a = Attacker();
    CPerson& t = Target();
    const int32_t life = m_rules.GetMaxLife(1);
    a.m_attackTargetId = 1;
    a.m_impact = IMPACT_CRUSHING;
    a.DoHit();
    EXPECT_EQ(a.m_blowCounter, 1);
    ASSERT_FALSE(Events().empty());
    const int32_t taken = life - t.m_hp;
    EXPECT_GE(taken, 1);
    // The amount is worked out from the life really lost, so the event and the target's life have
    // to agree. Only the last event is compared, since others may come before it.
    EXPECT_EQ(Events().back(), "208: 0 1 " + std::to_string(taken));
    EXPECT_EQ(t.m_lastDamage.m_attacker, 0);
    // Masked, because no draws are scripted here and the blow may turn out critical.
    EXPECT_EQ(t.m_lastDamage.m_flags & LANDED, LANDED);

    // A ranged blow is counted and resolved, but no shot carries it to the target.
    m_rules.m_weapon[0] = BOW;
    m_rules.m_items[BOW] = Weapon(T_BOW, 0, 6, 6, 6);
    m_rules.m_items[BOW].m_blowCost = 4;
    m_rules.Reset();
    // The melee blow has spent points; without a refill the check below could not tell whether the
    // shot was paid for.
    a.m_ap = 50;
    a.m_impact = IMPACT_RANGED;
    m_fake.m_effects.clear();
    const int32_t before = t.m_hp;
    a.DoHit();
    EXPECT_EQ(a.m_blowCounter, 2);
    EXPECT_LT(a.m_ap, 50);
    EXPECT_EQ(t.m_hp, before);
    EXPECT_TRUE(m_fake.m_effects.empty());

    // No target, or a target that is not a person: nothing at all.
    servertest::CTestObject* thing = Add(OBJECT_ITEM);
    ASSERT_NE(thing, nullptr);
    // No target, an id without a person, and an item. The counter stays at 2, so the target is
    // checked before the blow is counted.
    for (int32_t id : {-1, 200, thing->m_state.m_id})
    {
        a.m_attackTargetId = id;
        a.m_impact = IMPACT_CRUSHING;
        a.DoHit();
        EXPECT_EQ(a.m_blowCounter, 2);
    }
}

TEST_F(HitResolutionTest, ASpellAtTheHitFrameIsLaunchedOnlyWhenTheMagicDataHoldsIt)
{
    TwoGuards();
    CPerson& a = Attacker();
    a.m_attackTargetId = 1;
    a.m_impact = IMPACT_MAGIC;
    // A name the magic data does not hold: the frame passes without an event. The same call
    // succeeds below once the spell has been added.
    a.m_spellName.Assign("no_such_spell");
    a.DoHit();
    EXPECT_TRUE(m_fake.m_effects.empty());
    m_magic.Add("fireball", 1, 0, 0).m_techId = 12;
    a.m_spellName.Assign("fireball");
    a.DoHit();
    EXPECT_EQ(Events(), std::vector<std::string>{"207: 0 12"});
    // A spell at the hit frame goes round the weapon rules: it is not counted as a blow and costs
    // no action points here.
    EXPECT_EQ(a.m_blowCounter, 0);
    EXPECT_EQ(a.m_ap, 50);
}
