// The kinds of blow a weapon in hand allows (rules slot 20), and the attack
// animation (states 8 to 11) that shows a chosen blow.
#include "runtime/Exception.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/Person.h"
#include "server/world/PersonLinks.h"

#include <initializer_list>

namespace
{
constexpr const char* NO_PERSON = "Персонажа нет в этом мире.";
constexpr const char* NO_ANIMATION = "Нет анимаций. Скоро упаду :-)";
constexpr const char* NO_ITEM_DATA = "Странный глюк - не должно происходить...";
constexpr const char* WRONG_IMPACT = "Оружие не может наносить выбранный тип повреждений";

constexpr uint32_t IF_TWO_HANDED = 0x1;

bool Pair(const uint32_t (&pair)[2])
{
    return pair[0] != 0 || pair[1] != 0;
}

// The melee kinds of the three damage pairs.
uint32_t PairImpacts(const SItemData& data)
{
    uint32_t mask = 0;
    if (Pair(data.m_crushing))
        mask |= IMPACT_CRUSHING;
    if (Pair(data.m_pricking))
        mask |= IMPACT_PRICKING;
    if (Pair(data.m_hacking))
        mask |= IMPACT_HACKING;
    return mask;
}

// The person's resource has attack animation n (0 to 3).
bool HasAttack(const CPerson& person, int32_t n)
{
    return (person.m_animMask & (ATTACK_ANIMATION_BIT << n)) != 0;
}

// The first of the attack animations in the order given that the person has.
int32_t FirstAttack(const CPerson& person, std::initializer_list<int32_t> order, const char* none)
{
    for (int32_t n : order)
        if (HasAttack(person, n))
            return PERSON_STATE_ATTACK_0 + n;
    throw CException(none);
}

// The attack animation of a client's person by its weapon, -1 for a blow the
// weapon cannot show.
int32_t HeroAttack(const SItemData& data, uint32_t impact)
{
    const bool thrown = (data.m_flags & ITEM_FLAG_THROWABLE) != 0;
    const bool twoHanded = (data.m_flags & IF_TWO_HANDED) != 0;
    // Columns: hacking, pricking, crushing, ranged.
    auto pick = [impact](int32_t hack, int32_t prick, int32_t crush, int32_t ranged)
    {
        switch (impact)
        {
        case IMPACT_HACKING:
            return hack;
        case IMPACT_PRICKING:
            return prick;
        case IMPACT_CRUSHING:
            return crush;
        case IMPACT_RANGED:
            return ranged;
        default:
            return -1;
        }
    };
    switch (data.m_kind)
    {
    case T_SWORD:
        if (thrown)
            return pick(-1, 0, -1, 3);
        return twoHanded ? pick(1, 2, 1, -1) : pick(1, 2, -1, -1);
    case T_AXE:
        if (thrown)
            return pick(2, -1, -1, 3);
        return twoHanded ? pick(1, -1, 0, -1) : pick(1, -1, 1, -1);
    case T_SPEAR:
        return thrown ? pick(-1, 2, -1, 3) : pick(-1, 2, -1, -1);
    case T_BOW:
    case T_CROSSBOW:
    case T_HANDGUNS:
        return pick(-1, -1, -1, 3);
    case T_CROSIER:
        return pick(-1, -1, 2, 0);
    case T_MACE:
        return pick(-1, -1, twoHanded ? 0 : 1, -1);
    case T_STONE:
        return pick(-1, -1, 0, 3);
    default:
        return -1;
    }
}
} // namespace

int32_t CServerRoleSystem::GetImpacts(int32_t id, uint32_t* mask, int32_t hand)
{
    Select(id);
    uint32_t allowed = 0;
    if (mask != nullptr)
        *mask = 0;
    const int32_t weapon = GetWeaponInHand(id, hand);
    if (weapon < 0)
    {
        // Bare hands.
        if (mask != nullptr)
            *mask = IMPACT_CRUSHING;
        return 1;
    }
    const SItemData* data = GetItemData(weapon);
    if (data == nullptr)
        return 0;
    // A launcher shoots for a client's person only with its ammunition in the
    // other hand; the computer's persons are not asked for theirs.
    auto launcher = [&](int32_t ammunition)
    {
        if (!IsClientPerson(id))
            return true;
        const SItemData* off = ItemDataOf(GetOffHandItem(id, hand));
        return off != nullptr && off->m_kind == ammunition;
    };
    switch (data->m_kind)
    {
    case T_SWORD:
    case T_AXE:
    case T_SPEAR:
    case T_MACE:
    case T_STONE:
        if (data->m_flags & ITEM_FLAG_THROWABLE)
            allowed |= IMPACT_RANGED;
        allowed |= PairImpacts(*data);
        break;
    case T_BOW:
        allowed = launcher(T_ARROWS) ? uint32_t{IMPACT_RANGED} : 0u;
        break;
    case T_CROSSBOW:
        allowed = launcher(T_BOLTS) ? uint32_t{IMPACT_RANGED} : 0u;
        break;
    case T_HANDGUNS:
        allowed = launcher(T_AMMO) ? uint32_t{IMPACT_RANGED} : 0u;
        break;
    case T_CROSIER:
        if (GetCrosierCharges(weapon) > 0 && GetSkill(id, SKILL_WPN_STAFF) > 0)
            allowed |= IMPACT_RANGED;
        allowed |= PairImpacts(*data);
        break;
    default:
        break;
    }
    if (mask != nullptr)
        *mask = allowed;
    return allowed != 0 ? 1 : 0;
}

int32_t CServerRoleSystem::ChooseAttackState(int32_t id, uint32_t impact)
{
    Select(id);
    impact &= IMPACT_WEAPON_BITS;
    const CPerson* person = CPerson::FindById(id);
    if (person == nullptr)
        throw CException(NO_PERSON);
    const int32_t weapon = GetWeaponInHand(id, -1);
    if (weapon < 0)
        return FirstAttack(*person, {0, 1, 2, 3}, NO_ANIMATION);
    const SItemData* data = GetItemData(weapon);
    if (data == nullptr)
        throw CException(NO_ITEM_DATA);
    if (IsClientPerson(id))
    {
        // A hero's wear set has every attack animation.
        const int32_t n = HeroAttack(*data, impact);
        if (n < 0)
            throw CException(WRONG_IMPACT);
        return PERSON_STATE_ATTACK_0 + n;
    }
    switch (impact)
    {
    case IMPACT_RANGED:
        return FirstAttack(*person, {3, 0, 1, 2}, WRONG_IMPACT);
    case IMPACT_CRUSHING:
        return FirstAttack(*person, {0, 1, 2, 3}, NO_ANIMATION);
    case IMPACT_PRICKING:
        return FirstAttack(*person, {2, 1, 0, 3}, NO_ANIMATION);
    case IMPACT_HACKING:
        return FirstAttack(*person, {1, 0, 2, 3}, NO_ANIMATION);
    default:
        throw CException(WRONG_IMPACT);
    }
}
