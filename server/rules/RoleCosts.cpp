// What a person's actions cost: action points of actions, blows and spells, the
// energy of spells, the magic factor and the spell range.
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/MagicDataContainer.h"
#include "server/rules/RoleRules.h"
#include "server/rules/RoleSystem.h"

#include <algorithm>
#include <cstdint>

using rules::R;
using rules::T;

namespace
{
// The skill of each magic school, by EMagicSchool.
constexpr int32_t kSchoolSkill[6] = {SKILL_GODSMAG, SKILL_LGHTMAG, SKILL_NATRMAG,
                                     SKILL_ELEMMAG, SKILL_SHADMAG, SKILL_DARKMAG};

bool IsShooter(const SItemData& data)
{
    return data.m_kind == T_BOW || data.m_kind == T_CROSSBOW || data.m_kind == T_HANDGUNS;
}
} // namespace

int32_t CRoleSystem::GetActionCost(int32_t id)
{
    return GetSkill(id, SKILL_TACTIC) >= 5 ? 10 : 15;
}

// The discounts come first and the perks' surcharges last, so a surcharge is never discounted. A
// blow of 10 with the weapon skill at 15 falls to 7, and ten counted blows with tactics at 10
// halve that again.
int32_t CRoleSystem::GetAttackApCost(int32_t id)
{
    // Blow costs come from the item files: the sums are made wide so that no value
    // there can overflow them.
    const SItemData* weapon = ItemDataOf(GetWeaponInHand(id, -1));
    int64_t cost = 10;
    bool reduced = false;
    if (weapon == nullptr)
        reduced = GetSkill(id, SKILL_WPN_HAND) >= 15;
    else
    {
        cost = weapon->m_blowCost;
        const int32_t skill = WeaponSkillOf(*weapon);
        reduced = skill >= 0 && GetSkill(id, skill) >= 15;
    }
    if (reduced)
    {
        const int32_t reduction = R(static_cast<float>(30 * cost) * 0.01f);
        if (reduction != 0)
            cost -= reduction;
    }
    if (GetSkill(id, SKILL_TACTIC) >= 10)
    {
        // The counter is held to 10, so the discount ends at one half and the factor never reaches
        // zero.
        const float blows = static_cast<float>(std::min(GetBlowCounter(id), 10));
        cost = T(static_cast<float>(cost) * (1.0f - 0.05f * blows));
    }
    // Perks change the cost of a held weapon only; bare hands keep the cost worked out above.
    if (rules::Addon() && weapon != nullptr)
    {
        const uint32_t perks = static_cast<uint32_t>(GetPerks(id));
        const bool shooter = IsShooter(*weapon);
        const bool thrown = (weapon->m_flags & ITEM_FLAG_THROWABLE) != 0;
        // The doubling happens once even with both bits set, and before the fixed additions: a
        // cost of 8 becomes 16, then 23 with the next perk.
        if ((perks & (0x8 | 0x80)) && weapon->m_kind != T_CROSIER)
            cost *= 2;
        if (perks & 0x10)
            cost += 7;
        if (perks & 0x20)
        {
            const bool close = weapon->m_kind == T_SWORD || weapon->m_kind == T_AXE ||
                               weapon->m_kind == T_MACE || weapon->m_kind == T_CROSIER;
            // A throwable weapon pays here along with the close ones, but not under the next perk.
            // A sword that is not throwable pays under both, 12 in all.
            if (close || (thrown && !shooter))
                cost += 6;
        }
        if ((perks & 0x100) && !thrown && !shooter)
            cost += 6;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(cost, INT32_MIN, INT32_MAX));
}

// Magic use counts twice as much as intelligence: 20 and 15 give 1 + 50 * 0.01 = 1.5. The factor
// scales a spell's variable cost, so it also moves what the person pays.
float CRoleSystem::GetMagicFactor(int32_t id)
{
    return 1.0f + static_cast<float>(GetIntelligence(id) + 2 * GetSkill(id, SKILL_MAGICUSE)) * 0.01f;
}

namespace
{
// The school comes from the spell's record and is checked before it indexes the table. An unknown
// school reads as skill 0 and so earns no discount.
int32_t SchoolSkill(CRoleSystem& rules, int32_t id, const SMagicRecord& spell)
{
    if (spell.m_school < 0 || spell.m_school >= 6)
        return 0;
    return rules.GetSkill(id, kSchoolSkill[spell.m_school]);
}
} // namespace

// With a base of 5, a variable part of 10 and a factor of 1.5 the cost is 20. School skill 10
// halves it to 10, either doubling perk brings it back to 20, and the light perk takes a light
// spell to 16. The result is at least 1.
int32_t CRoleSystem::GetSpellEnergyCost(int32_t id, const SMagicRecord* spell)
{
    if (spell == nullptr)
        return 1;
    const float factor = GetMagicFactor(id);
    int32_t cost = T(static_cast<float>(spell->m_baseEP) + static_cast<float>(spell->m_kEP) * factor);
    if (SchoolSkill(*this, id, *spell) >= 10)
        cost >>= 1;
    if (rules::Addon())
    {
        const uint32_t perks = static_cast<uint32_t>(GetPerks(id));
        if (perks & (0x4 | 0x40))
            cost *= 2;
        if ((perks & 0x8) && spell->m_school == SCHOOL_LIGHT)
            cost = T(static_cast<float>(cost) * 0.8f);
        if ((perks & 0x80) && spell->m_school == SCHOOL_DARK)
            cost = T(static_cast<float>(cost) * 0.8f);
    }
    return std::max(cost, 1);
}

int32_t CRoleSystem::GetSpellApCost(int32_t id, const SMagicRecord* spell)
{
    // A missing spell costs the lowest price of the formula in force: the same 5 and 1 that the
    // two returns below hold to.
    if (spell == nullptr)
        return rules::Addon() ? 5 : 1;
    if (!rules::Addon())
    {
        int32_t cost =
            T(static_cast<float>(spell->m_baseAP) + static_cast<float>(spell->m_kAP) * GetMagicFactor(id));
        if (SchoolSkill(*this, id, *spell) >= 15)
            cost >>= 1;
        return std::max(cost, 1);
    }
    // The add-on counts intelligence in place of the magic factor and knows no discount for school
    // skill. Base 5, variable part 2 and intelligence 20 give 5 + 40 * 0.1 = 9, and the two perks
    // can bring that to 22. The product is made wide because the record's value could overflow it.
    const int64_t product = static_cast<int64_t>(spell->m_kAP) * GetIntelligence(id);
    int32_t cost = T(static_cast<float>(spell->m_baseAP) + static_cast<float>(product) * 0.1f);
    const uint32_t perks = static_cast<uint32_t>(GetPerks(id));
    if (perks & 0x10)
        cost += 7;
    if ((perks & 0x100) && spell->m_school != SCHOOL_SHADOW)
        cost += 6;
    return std::max(cost, 5);
}

int32_t CRoleSystem::GetSpellRange(int32_t)
{
    return 50;
}
