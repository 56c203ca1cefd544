// The chances of a person (to hit, of critical hits and misses, of dialog), the
// critical-blow factor and the damage ranges of its blows.
#include "runtime/api/ItemSpecials.h"
#include "server/rules/RoleRules.h"
#include "server/rules/RoleSystem.h"

#include <algorithm>

using rules::R;

namespace
{
bool IsShooter(const SItemData& data)
{
    return data.m_kind == T_BOW || data.m_kind == T_CROSSBOW || data.m_kind == T_HANDGUNS;
}
// This mask is the two master bits below taken together: a person with either the sword bit or the
// axe bit also has the low-life rise of the critical chance. Moving one of these bits changes both
// rules.
constexpr uint32_t PERK_LOW_LIFE_FURY = 0x4 | 0x40;
constexpr uint32_t PERK_MARKSMAN = 0x20;
constexpr uint32_t PERK_SWORD_MASTER = 0x4;
constexpr uint32_t PERK_AXE_MASTER = 0x40;
} // namespace

// Perception, luck and the critical-hit skill set a base, the weapon reshapes it, and distance
// comes off last. With perception 10, skill 5 and luck 8 the base is (15 + 10 + 4) * 0.334 + 50,
// about 59.7. A weapon of accuracy 20 makes it about 47.8, and 10 cells of distance leave about
// 40.3 before effects.
int32_t CRoleSystem::GetHitChance(int32_t id, int32_t distance)
{
    float h =
        (static_cast<float>(GetPerception(id)) * 1.5f +
         static_cast<float>(2 * GetSkill(id, SKILL_CRITICAL_HIT)) + static_cast<float>(GetLuck(id) >> 1)) *
            0.334f +
        50.0f;
    const SItemData* weapon = ItemDataOf(GetWeaponInHand(id, -1));
    bool shooter = false;
    if (weapon == nullptr)
    {
        if (GetSkill(id, SKILL_WPN_HAND) >= 10)
            h += 20.0f;
    }
    else
    {
        // The factor covers the base as well as the accuracy, so a weapon of accuracy 0 takes a
        // base of 60 down to 36, while bare hands keep the 60. The skill and perk additions below
        // come after it and count in full.
        h = (h + static_cast<float>(weapon->m_accuracy)) * 0.6f;
        shooter = IsShooter(*weapon);
        const int32_t skill = WeaponSkillOf(*weapon);
        if (shooter)
        {
            if (GetSkill(id, SKILL_WPN_DIST) >= 10)
                h += 15.0f;
            if (rules::Addon() && (static_cast<uint32_t>(GetPerks(id)) & PERK_MARKSMAN))
                h += 20.0f;
        }
        else if (skill >= 0 && GetSkill(id, skill) >= 10)
            h += 15.0f;
    }
    // The caller's distance is a count of cells and never negative.
    h -= 0.75f * static_cast<float>(static_cast<uint32_t>(distance));
    // A thrown weapon is no shooter by its kind, so it takes the general hit effect here and its
    // own weapon skill above.
    const int32_t idspec = shooter ? IDSPEC_CHT_HIT_THROWING : IDSPEC_CHT_HIT;
    return ClampInt(R(ApplyStatesToFloat(h, idspec)), 0, 90);
}

// Without the skill there is no critical hit, however high the luck. Skill 10 with luck 10 gives
// (6.67 + 3.34) * 0.5, about 5, before effects.
int32_t CRoleSystem::GetCriticalHitChance(int32_t id)
{
    const int32_t skill = GetSkill(id, SKILL_CRITICAL_HIT);
    if (skill == 0)
        return 0;
    const float x = (static_cast<float>(skill) * 0.667f + static_cast<float>(GetLuck(id)) * 0.334f) * 0.5f;
    // The limit of 10 holds before the perk below multiplies, so with the perk the result can
    // reach 50.
    int32_t p = ClampInt(R(ApplyStatesToFloat(x, IDSPEC_CHT_CRITICAL_HIT)), 0, 10);
    if (rules::Addon() && (static_cast<uint32_t>(GetPerks(id)) & PERK_LOW_LIFE_FURY))
    {
        int32_t life = 0;
        int32_t most = 0;
        // Asking for the current life also writes it back, held to the maximum, so in this branch
        // a query of the chance can change the person's life.
        GetLifePoints(id, &life, &most);
        // With a maximum of 100, a life of 14 brings the rise and a life of 16 does not.
        if (0.15f * static_cast<float>(most) > static_cast<float>(life))
            p *= 5;
    }
    return p;
}

int32_t CRoleSystem::GetCriticalMissChance(int32_t id)
{
    const int32_t skill = GetSkill(id, SKILL_CRITICAL_HIT);
    if (skill >= 5)
        return 0;
    // Skill and luck only lower this chance: skill 0 with luck 6 gives (10 - 1.002) * 0.5, about
    // 4.5. The upper limit of 10 leaves room for effects that raise it.
    const float x =
        (10.0f - (static_cast<float>(skill) * 0.334f + static_cast<float>(GetLuck(id)) * 0.167f)) * 0.5f;
    return ClampInt(R(ApplyStatesToFloat(x, IDSPEC_CHT_CRITICAL_MISS)), 0, 10);
}

// Effects act on the part from skill, strength and athletics alone; the additions after them are
// flat. Skill 10 and strength 20 give (10 + 10) * 0.1 = 2, athletics from 10 on makes it 3, and a
// practised weapon then adds its own bonus once the effects are in.
double CRoleSystem::GetCriticalHitModifier(int32_t id)
{
    const int32_t skill = GetSkill(id, SKILL_CRITICAL_HIT);
    float m = static_cast<float>(skill + (GetStrength(id) >> 1)) * 0.1f;
    if (GetSkill(id, SKILL_ATHLETIC) >= 10)
        m += 1.0f;
    m = ApplyStatesToFloat(m, IDSPEC_MOD_CRITICAL_HIT);
    if (skill >= 15)
        m += 10.0f;
    const SItemData* weapon = ItemDataOf(GetWeaponInHand(id, -1));
    // The branches exclude each other, so one weapon bonus is given at most. Throwable is asked
    // before the kind: a throwable weapon of a kind between sword and mace is judged by the
    // throwing skill.
    if (weapon == nullptr)
    {
        if (GetSkill(id, SKILL_WPN_HAND) >= 5)
            m += 3.0f;
    }
    else if (weapon->m_flags & ITEM_FLAG_THROWABLE)
    {
        if (GetSkill(id, SKILL_WPN_THROW) >= 5)
            m += 1.0f;
    }
    else if (weapon->m_kind >= T_SWORD && weapon->m_kind <= T_MACE)
    {
        const int32_t weaponSkill = WeaponSkillOf(*weapon);
        if (weaponSkill >= 0 && GetSkill(id, weaponSkill) >= 5)
            m += 1.0f;
    }
    return m;
}

// Talking decides both ends before anything else is asked: 0 gives no chance and 15 or more gives
// 100, whatever the effects and perks. Between them, intelligence 20 and talking 5 give 20 + 20 +
// 10 = 50, and trade from 10 on adds 20 after the effects.
int32_t CRoleSystem::GetDialogLevel(int32_t id)
{
    const int32_t talking = GetSkill(id, SKILL_TALKING);
    if (talking == 0)
        return 0;
    if (talking >= 15)
        return 100;
    float d = ApplyStatesToFloat(static_cast<float>(GetIntelligence(id) + 4 * talking + 10),
                                 IDSPEC_CHT_DIALOG_LEVEL);
    if (GetSkill(id, SKILL_TRADE) >= 10)
        d += 20.0f;
    if (rules::Addon())
    {
        const uint32_t perks = static_cast<uint32_t>(GetPerks(id));
        if (perks & 0x10)
            d += 30.0f;
        if (perks & 0x100000)
            d += 10.0f;
        if (perks & 0x200000)
            d += 15.0f;
    }
    return R(d);
}

// The parts multiply: strength 20 gives 1.2, ten counted blows with tactics at 15 double it to
// 2.4, and a sword with its perk makes it 2.52. Blows past the tenth add nothing.
double CRoleSystem::GetDamageFactor(int32_t id, int32_t itemId)
{
    float f = 1.0f + static_cast<float>(GetStrength(id)) * 0.01f;
    if (GetSkill(id, SKILL_TACTIC) >= 15)
        f *= 1.0f + 0.1f * static_cast<float>(std::min(GetBlowCounter(id), 10));
    if (rules::Addon())
    {
        if (const SItemData* data = ItemDataOf(itemId))
        {
            const uint32_t perks = static_cast<uint32_t>(GetPerks(id));
            if ((perks & PERK_SWORD_MASTER) && data->m_kind == T_SWORD)
                f *= 1.05f;
            if ((perks & PERK_AXE_MASTER) && data->m_kind == T_AXE)
                f *= 1.05f;
        }
    }
    return f;
}

// An item without data counts as bare hands, whose skill counts twice. A weapon that has no skill
// of its own adds nothing.
double CRoleSystem::GetWeaponSkillBonus(int32_t id, int32_t itemId)
{
    const SItemData* data = ItemDataOf(itemId);
    if (data == nullptr)
        return 2.0 * GetSkill(id, SKILL_WPN_HAND);
    const int32_t skill = WeaponSkillOf(*data);
    return skill >= 0 ? GetSkill(id, skill) : 0;
}

// The three kinds of damage share this: pair names the item field holding the low and high value,
// and idspec the effect on the result. Either output may be null. An answer of 0 means nothing was
// written.
int32_t CRoleSystem::GetDamage(int32_t id, int32_t* minimum, int32_t* maximum, uint32_t (SItemData::*pair)[2],
                               int32_t idspec, bool bareHandsStrike)
{
    if (minimum == nullptr && maximum == nullptr)
        return 0;
    const int32_t weapon = GetWeaponInHand(id, -1);
    // Both helpers answer floats widened to double (the factor) and whole numbers
    // (the bonus): taking them back as floats loses nothing.
    const float f = static_cast<float>(GetDamageFactor(id, weapon));
    // The range of bare hands runs from one to eight times the factor, plus the skill bonus:
    // factor 1.2 and hand skill 5 give 11.2 to 19.6 before effects.
    if (weapon == -1)
    {
        // A kind of damage bare hands do not deal is still an answer: both ends are 0, no effect
        // is applied, and the call succeeds.
        if (!bareHandsStrike)
        {
            if (minimum != nullptr)
                *minimum = 0;
            if (maximum != nullptr)
                *maximum = 0;
            return 1;
        }
        const float b = static_cast<float>(GetWeaponSkillBonus(id, -1));
        if (minimum != nullptr)
            *minimum = R(ApplyStatesToFloat(f + b, idspec));
        if (maximum != nullptr)
            *maximum = R(ApplyStatesToFloat(8.0f * f + b, idspec));
        return 1;
    }
    const SItemData* data = ItemDataOf(weapon);
    if (data == nullptr)
        return 0;
    const float g = ConditionFactor(weapon) * f;
    const uint32_t low = (data->*pair)[0];
    const uint32_t high = (data->*pair)[1];
    // A low value of 0 gets no skill bonus; otherwise skill 10 would give a weapon 10 points in a
    // kind of damage it does not have. The bonus is also outside the condition factor, so the
    // weapon's condition does not touch it.
    const float b = low == 0 ? 0.0f : static_cast<float>(GetWeaponSkillBonus(id, weapon));
    if (minimum != nullptr)
        *minimum = R(ApplyStatesToFloat(static_cast<float>(low) * g + b, idspec));
    if (maximum != nullptr)
        *maximum = R(ApplyStatesToFloat(static_cast<float>(high) * g + b, idspec));
    return 1;
}

int32_t CRoleSystem::GetCrushingDamage(int32_t id, int32_t* minimum, int32_t* maximum)
{
    return GetDamage(id, minimum, maximum, &SItemData::m_crushing, IDSPEC_CRUSHING_DMG, true);
}

int32_t CRoleSystem::GetHackingDamage(int32_t id, int32_t* minimum, int32_t* maximum)
{
    return GetDamage(id, minimum, maximum, &SItemData::m_hacking, IDSPEC_HACKING_DMG, false);
}

int32_t CRoleSystem::GetPrickingDamage(int32_t id, int32_t* minimum, int32_t* maximum)
{
    return GetDamage(id, minimum, maximum, &SItemData::m_pricking, IDSPEC_PRICKING_DMG, false);
}
