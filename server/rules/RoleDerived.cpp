// Derived values of a person: life and energy, action points, initiative,
// regeneration times, carrying capacity, resistances, immunities and armour class.
#include "runtime/api/ItemSpecials.h"
#include "server/rules/RoleRules.h"
#include "server/rules/RoleSystem.h"

using rules::R;
using rules::T;

namespace
{
// By school in the order of the effect ids: gods, elements, lightness, darkness,
// shadows, nature.
constexpr int32_t kSchoolSkill[6] = {SKILL_GODSMAG, SKILL_ELEMMAG, SKILL_LGHTMAG,
                                     SKILL_DARKMAG, SKILL_SHADMAG, SKILL_NATRMAG};
constexpr uint32_t PERK_FAST_REGENERATION = 0x20;
constexpr uint32_t PERK_STRONG_BACK = 0x2000;
} // namespace

// Strength counts in whole pairs, so an odd point adds nothing: strength 15, constitution 10 and
// level 5 give (21 + 30) * 1.1 = 56.1 before effects. The lower limit of 1 matters to
// UpdateRegeneration, which holds life to this maximum: with 0 it would kill a living person.
int32_t CRoleSystem::GetMaxLife(int32_t id)
{
    const int32_t strength = GetStrength(id);
    const int32_t constitution = GetConstitution(id);
    const int32_t level = GetLevel(id);
    const float base = static_cast<float>((strength >> 1) * 3 + constitution * 3) * (1.0f + 0.02f * level);
    return ClampInt(R(ApplyStatesToFloat(base, IDSPEC_MAX_HEALTH)), 1, 999);
}

// Built like life from intelligence and wisdom, but a level adds 1 per cent here and 2 there. A
// maximum of 0 is allowed, since a person can live without energy.
int32_t CRoleSystem::GetMaxEnergy(int32_t id)
{
    const int32_t intelligence = GetIntelligence(id);
    const int32_t wisdom = GetWisdom(id);
    const int32_t level = GetLevel(id);
    const float base = static_cast<float>((intelligence >> 1) * 3 + wisdom * 3) * (1.0f + 0.01f * level);
    return ClampInt(R(ApplyStatesToFloat(base, IDSPEC_MAX_ENERGY)), 0, 999);
}

// Asking for the maximum alone leaves the person untouched; asking for the current life stores the
// clamped value too. With both pointers null nothing is computed and the answer is 0.
int32_t CRoleSystem::GetLifePoints(int32_t id, int32_t* current, int32_t* maximum)
{
    if (current == nullptr && maximum == nullptr)
        return 0;
    const int32_t most = GetMaxLife(id);
    if (maximum != nullptr)
        *maximum = most;
    if (current != nullptr)
    {
        // Asking repairs a life above the maximum.
        const int32_t life = ClampInt(GetLife(id), 0, most);
        SetLife(id, life);
        *current = life;
    }
    return 1;
}

int32_t CRoleSystem::GetEnergyPoints(int32_t id, int32_t* current, int32_t* maximum)
{
    if (current == nullptr && maximum == nullptr)
        return 0;
    const int32_t most = GetMaxEnergy(id);
    if (maximum != nullptr)
        *maximum = most;
    if (current != nullptr)
    {
        // As with life, the clamped value is stored as well as returned, so the person never keeps
        // more energy than the maximum just computed.
        const int32_t energy = ClampInt(GetEnergy(id), 0, most);
        SetEnergy(id, energy);
        *current = energy;
    }
    return 1;
}

// Each full 10 of weight above the capacity costs a point; 9 too many cost nothing. Carrying 130
// with a capacity of 100 takes 3: dexterity 20, perception 11 and tactics 6 then give 2 + 25 + 4 =
// 31. The result stays within 5 and 60, so even a heavy overload leaves 5 points.
int32_t CRoleSystem::GetMaxActionPoints(int32_t id, int32_t ignoreLoad)
{
    int32_t carried = 0;
    int32_t capacity = 0;
    GetLoad(id, &carried, &capacity);
    int32_t overload = carried > capacity ? (carried - capacity) / 10 : 0;
    if (ignoreLoad)
        overload = 0;
    const int32_t dexterity = GetDexterity(id);
    const int32_t perception = GetPerception(id);
    float x = static_cast<float>((5 - overload) + (dexterity + (perception >> 1))) +
              static_cast<float>(GetSkill(id, SKILL_TACTIC)) * 0.6666667f;
    if (GetSkill(id, SKILL_ATHLETIC) >= 15)
        x += 5.0f;
    return ClampInt(R(ApplyStatesToFloat(x, IDSPEC_ACTION_POINTS)), 5, 60);
}

// Both means are whole divisions that drop the remainder: sums of 41 and 50 give 10 and 16, so 10
// + 0.9 * 16 = 24.4. The critical-hit skill from 10 on doubles that before the effects apply.
int32_t CRoleSystem::GetInitiative(int32_t id)
{
    const int32_t a = (GetStrength(id) + GetConstitution(id) + GetPerception(id) + GetDexterity(id)) / 4;
    const int32_t b = (GetIntelligence(id) + GetWisdom(id) + GetLuck(id)) / 3;
    float x = static_cast<float>(a) + 0.9f * static_cast<float>(b);
    if (GetSkill(id, SKILL_CRITICAL_HIT) >= 10)
        x *= 2.0f;
    return T(ApplyStatesToFloat(x, IDSPEC_INITIATIVE));
}

// The result is game minutes per point, so a smaller value heals faster. Constitution 20 and
// healing 10 give 6 - 3 = 3, halved to 1.5 by the skill; nature magic at 15 with the add-on would
// make it 0.825, which is held to 1.
float CRoleSystem::GetLifeRegenTime(int32_t id)
{
    const int32_t healing = GetSkill(id, SKILL_HEALING);
    const float base = 6.0f - 0.1f * static_cast<float>(GetConstitution(id) + healing);
    float time = ApplyStatesToFloat(base, IDSPEC_HEALTH_REGENERATE_TIME);
    if (healing >= 10)
        time *= 0.5f;
    if (rules::Addon())
    {
        if (static_cast<uint32_t>(GetPerks(id)) & PERK_FAST_REGENERATION)
            time *= 0.85f;
        if (GetSkill(id, SKILL_NATRMAG) >= 15)
            time *= 0.55f;
    }
    // Regained asks for no period before 60 seconds have passed, which relies on this lower limit
    // of one minute. It also catches a base at or below zero, reached when constitution and
    // healing add up to 60 or more.
    return ClampFloat(time, 1.0f, 20.0f);
}

// The same course as for life, with wisdom and magic use, and under the same lower limit that
// Regained relies on. Here the gods' magic gives the add-on's cut, and a deeper one: 0.4 against
// 0.55.
float CRoleSystem::GetEnergyRegenTime(int32_t id)
{
    const int32_t magicUse = GetSkill(id, SKILL_MAGICUSE);
    const float base = 6.0f - 0.1f * static_cast<float>(GetWisdom(id) + magicUse);
    float time = ApplyStatesToFloat(base, IDSPEC_ENERGY_REGENERATE_TIME);
    if (magicUse >= 10)
        time *= 0.5f;
    if (rules::Addon())
    {
        if (static_cast<uint32_t>(GetPerks(id)) & PERK_FAST_REGENERATION)
            time *= 0.85f;
        if (GetSkill(id, SKILL_GODSMAG) >= 15)
            time *= 0.4f;
    }
    return ClampFloat(time, 1.0f, 20.0f);
}

// Either output may be null, and only what is asked for is computed.
int32_t CRoleSystem::GetLoad(int32_t id, int32_t* current, int32_t* maximum)
{
    if (current == nullptr && maximum == nullptr)
        return 0;
    Select(id);
    // The weight goes through a float as every value of the formulas does: past
    // 2^24 it reads as the nearest float, and the overload and the status read it so.
    if (current != nullptr)
        *current = rules::StrongBackCheat() ? 13 : R(static_cast<float>(GetCarriedWeight(id)));
    if (maximum != nullptr)
    {
        // Strength 15, constitution 10 and level 5 carry 300 + 200 + 5 = 505, and athletics from 5
        // on makes that 757.5.
        const int32_t base = GetStrength(id) * 20 + GetConstitution(id) * 20 + GetLevel(id);
        float capacity = ApplyStatesToFloat(static_cast<float>(base), IDSPEC_MAX_WEIGHT_CARRIED);
        if (GetSkill(id, SKILL_ATHLETIC) >= 5)
            capacity *= 1.5f;
        // This perk counts only without the add-on, the reverse of the other perks in these
        // formulas.
        if (!rules::Addon() && (static_cast<uint32_t>(GetPerks(id)) & PERK_STRONG_BACK))
            capacity *= 1.1f;
        *maximum = ClampInt(R(capacity), 1, 9999);
    }
    return 1;
}

namespace
{
// Poison, cold and fire resistance share this bonus and add it after their effects, so no effect
// scales it. Elemental magic at 15 counts twice with the add-on, 10 and then 30, and all parts
// together make 60.
int32_t ElementBonus(CRoleSystem& rules, int32_t id)
{
    int32_t bonus = 0;
    if (rules.GetSkill(id, SKILL_MAGICUSE) >= 5)
        bonus += 10;
    if (rules.GetSkill(id, SKILL_ELEMMAG) >= 5)
        bonus += 10;
    if (rules.GetSkill(id, SKILL_HEALING) >= 5)
        bonus += 10;
    // The parameter hides the namespace of the same name for member calls, but a name before two
    // colons is looked up among namespaces and types only, so both uses work side by side.
    if (rules::Addon() && rules.GetSkill(id, SKILL_ELEMMAG) >= 15)
        bonus += 30;
    return bonus;
}
} // namespace

// Healing counts twice here, as the skill itself and through the shared bonus: healing 10 with
// magic use 5 gives 10 + 20 = 30 before the limit of 90, if no effect applies.
int32_t CRoleSystem::GetPoisonResist(int32_t id)
{
    const float skill = static_cast<float>(GetSkill(id, SKILL_HEALING));
    return ClampInt(R(ApplyStatesToFloat(skill, IDSPEC_POISON_RES)) + ElementBonus(*this, id), 0, 90);
}

int32_t CRoleSystem::GetColdResist(int32_t id)
{
    const float skill = static_cast<float>(GetSkill(id, SKILL_ALCHEMY));
    return ClampInt(R(ApplyStatesToFloat(skill, IDSPEC_COLD_RES)) + ElementBonus(*this, id), 0, 90);
}

int32_t CRoleSystem::GetFireResist(int32_t id)
{
    const float skill = static_cast<float>(GetSkill(id, SKILL_SMITH));
    return ClampInt(R(ApplyStatesToFloat(skill, IDSPEC_FIRE_RES)) + ElementBonus(*this, id), 0, 90);
}

// The pieces are those of the selected person, not of an id passed in, so a caller must call
// Select first. Only the first value of the pair counts, scaled by the piece's condition; an empty
// place adds nothing. The shield is left to the armour class.
float CRoleSystem::WornProtection(uint32_t (SItemData::*pair)[2])
{
    const int32_t pieces[3] = {GetArmourItem(m_selectedId), GetHelmItem(m_selectedId),
                               GetElbarmsItem(m_selectedId)};
    float protection = 0.0f;
    for (int32_t piece : pieces)
    {
        const SItemData* data = ItemDataOf(piece);
        if (data != nullptr)
            protection += static_cast<float>((data->*pair)[0]) * ConditionFactor(piece);
    }
    return protection;
}

int32_t CRoleSystem::GetHackingResist(int32_t id)
{
    // WornProtection reads the selection made here. The other calls in the sum use the same id, so
    // it stays on this person whatever order they run in.
    Select(id);
    const float x = static_cast<float>(GetSkill(id, SKILL_ATHLETIC)) +
                    static_cast<float>(GetPerception(id)) * 0.334f +
                    0.333f * WornProtection(&SItemData::m_hacking);
    return ClampInt(R(ApplyStatesToFloat(x, IDSPEC_HACKING_RES)), 0, 90);
}

int32_t CRoleSystem::GetCrushingResist(int32_t id)
{
    Select(id);
    // Each of the three resistances takes athletics whole and a third of one attribute:
    // constitution here, perception for hacking, dexterity for pricking. Athletics 10,
    // constitution 20 and protection 30 give about 26.7 before effects.
    const float x = static_cast<float>(GetSkill(id, SKILL_ATHLETIC)) +
                    static_cast<float>(GetConstitution(id)) * 0.334f +
                    0.334f * WornProtection(&SItemData::m_crushing);
    return ClampInt(R(ApplyStatesToFloat(x, IDSPEC_CRUSHING_RES)), 0, 90);
}

int32_t CRoleSystem::GetPrickingResist(int32_t id)
{
    Select(id);
    const float x = static_cast<float>(GetSkill(id, SKILL_ATHLETIC)) +
                    static_cast<float>(GetDexterity(id)) * 0.334f +
                    0.334f * WornProtection(&SItemData::m_pricking);
    return ClampInt(R(ApplyStatesToFloat(x, IDSPEC_PRICKING_RES)), 0, 90);
}

// The school follows the order of the effect ids, since it is added to the first of them. This is
// not the order of a spell's m_school: 1 is elements here and lightness in the table of
// RoleCosts.cpp.
int32_t CRoleSystem::GetMagicResist(int32_t id, int32_t school)
{
    if (school < 0 || school >= 6)
        return 0;
    const int32_t x = GetWisdom(id) + GetSkill(id, kSchoolSkill[school]) + GetSkill(id, SKILL_MAGICUSE);
    return ClampInt(R(ApplyStatesToFloat(static_cast<float>(x), IDSPEC_GODS_MAGIC_RES + school)), 0, 90);
}

// Perception stands where the resistance has wisdom. The add-on's 20 for a mastered school comes
// after the effects but before the limit: perception 15, school 15 and magic use 10 give 40, then
// 60.
int32_t CRoleSystem::GetMagicImmunity(int32_t id, int32_t school)
{
    if (school < 0 || school >= 6)
        return 0;
    const int32_t schoolSkill = GetSkill(id, kSchoolSkill[school]);
    const int32_t x = GetPerception(id) + schoolSkill + GetSkill(id, SKILL_MAGICUSE);
    int32_t value = R(ApplyStatesToFloat(static_cast<float>(x), IDSPEC_GODS_MAGIC_IMMUN + school));
    if (rules::Addon() && schoolSkill >= 15)
        value += 20;
    return ClampInt(value, 0, 90);
}

int32_t CRoleSystem::GetArmorClass(int32_t id)
{
    float ac = static_cast<float>(GetDexterity(id) + GetSkill(id, SKILL_ATHLETIC)) * 0.334f;
    const int32_t shield = GetOffHandItem(id, -1);
    if (const SItemData* data = ItemDataOf(shield))
        ac += static_cast<float>(data->m_armourValue) * ConditionFactor(shield);
    ac = ApplyStatesToFloat(ac, IDSPEC_ARMOR_CLASS);
    // The factor comes last and so also raises the shield's share and the effects: 20 becomes 27.
    // The limit of 50 still holds after it.
    if (rules::Addon() && GetSkill(id, SKILL_SHADMAG) >= 15)
        ac *= 1.35f;
    return ClampInt(R(ac), 0, 50);
}
