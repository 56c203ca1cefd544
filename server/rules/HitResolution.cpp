// The resolution of one weapon blow: action points, the kind of blow, the rolls
// (fumble, hit, critical, armour), damage through the target's resistance, the
// weapon's specials and the attacker's drains; and the clamp of life and energy.
//
// The rolls draw in a fixed order: fumble, hit, the ranged blow's damage kind,
// damage, critical, armour, then the drains' and specials' own. A roll that
// cannot fail or succeed draws nothing (RandomChance, RandomRange). The getters
// ask the attacker's values first and the target's after them, so that the
// rules object loads each person once per blow.
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/FormatTemp.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/rules/RoleRules.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/Person.h"
#include "server/world/PersonLinks.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace
{
constexpr uint32_t PERK_SHARP_SHOT = 0x20;

bool CheatNeverMiss()
{
    return ch_ZorkijGlaz != nullptr && ch_ZorkijGlaz->m_nValue != 0;
}

int32_t SecondsPerTurn()
{
    return gv_seconds_per_turn != nullptr ? gv_seconds_per_turn->m_nValue : 60;
}

// Of several allowed kinds one stays: ranged, then crushing, hacking, pricking.
uint32_t FirstImpact(uint32_t bits)
{
    for (uint32_t impact : {IMPACT_RANGED, IMPACT_CRUSHING, IMPACT_HACKING, IMPACT_PRICKING})
        if (bits & impact)
            return impact;
    return 0;
}

// One of the kinds at random (no draw for a single one); 0 for none.
uint32_t PickKind(const uint32_t* kinds, int32_t count)
{
    return count > 0 ? kinds[RandomRange(0, count - 1)] : 0;
}

constexpr int32_t NO_KIND = 0;
constexpr int32_t KIND_FAILS = -1;

// The damage kind of a ranged blow; NO_KIND deals a range of 0..0, KIND_FAILS
// ends the blow before it takes place.
int32_t RangedDamageKind(CServerRoleSystem& rules, int32_t attacker, const SItemData* weapon)
{
    static const uint32_t ALL[3] = {IMPACT_CRUSHING, IMPACT_HACKING, IMPACT_PRICKING};
    if (!IsClientPerson(attacker))
        return static_cast<int32_t>(ALL[RandomRange(0, 2)]);
    uint32_t kinds[3];
    int32_t count = 0;
    switch (weapon != nullptr ? weapon->m_kind : -1)
    {
    case T_SWORD:
    case T_AXE:
    case T_SPEAR:
    case T_MACE:
    case T_STONE:
    {
        const uint32_t(*pairs[3])[2] = {&weapon->m_crushing, &weapon->m_hacking, &weapon->m_pricking};
        for (int32_t i = 0; i < 3; ++i)
            if ((*pairs[i])[0] != 0 || (*pairs[i])[1] != 0)
                kinds[count++] = ALL[i];
        return count > 0 ? static_cast<int32_t>(PickKind(kinds, count)) : KIND_FAILS;
    }
    case T_BOW:
    case T_CROSSBOW:
    {
        // An ammunition's one kind word, where a weapon's crushing minimum sits,
        // holds its shot's kinds: 1 crushing, 2 hacking, 4 pricking.
        const int32_t ammunition = rules.GetOffHandItem(attacker, -1);
        const SItemData* data = ammunition >= 0 ? rules.GetItemData(ammunition) : nullptr;
        const uint32_t bits = data != nullptr ? data->m_crushing[0] : 0;
        for (int32_t i = 0; i < 3; ++i)
            if (bits & (1u << i))
                kinds[count++] = ALL[i];
        return count > 0 ? static_cast<int32_t>(PickKind(kinds, count)) : KIND_FAILS;
    }
    case T_HANDGUNS:
        return static_cast<int32_t>(ALL[RandomRange(0, 2)]);
    default:
        return NO_KIND;
    }
}

// The person of an object: a CPerson is a final class, so its exact type says
// what a cast down would find, at the price of one comparison.
CPerson* PersonOf(CServerObject* object)
{
    return object != nullptr && object->IsPerson() && typeid(*object) == typeid(CPerson)
               ? static_cast<CPerson*>(object)
               : nullptr;
}

// Game minutes packed as an effect's window: hours in bits 0-7, minutes in 8-15.
int32_t PackWindow(int32_t minutes)
{
    return (minutes % 60) * 256 + minutes / 60;
}
} // namespace

int32_t CServerRoleSystem::ResolveHit(const int32_t request[5], SDamageRecord* out)
{
    const int32_t a = request[0];
    const int32_t t = request[1];
    CServerObject* attackerObject = g_pGameServer != nullptr ? g_pGameServer->Objects().Get(a) : nullptr;
    CServerObject* targetObject = g_pGameServer != nullptr ? g_pGameServer->Objects().Get(t) : nullptr;
    CPerson* attacker = PersonOf(attackerObject);
    CPerson* target = PersonOf(targetObject);
    if (attacker == nullptr || target == nullptr)
        return 0;
    const uint32_t requested = static_cast<uint32_t>(request[2]);
    const int32_t extra = request[4];

    // --- the attacker's values ---
    const int32_t cost = GetAttackApCost(a);
    if (attacker->m_ap < cost)
        return 0;
    const int32_t apLeft = std::max(0, attacker->m_ap - cost);
    uint32_t allowed = 0;
    if (GetImpacts(a, &allowed, -1) == 0 || (requested & allowed) == 0)
        return 0;
    const int32_t weapon = GetWeaponInHand(a, -1);
    const SItemData* weaponData = ItemDataOf(weapon);
    uint32_t impact = IMPACT_CRUSHING;
    if (weapon >= 0)
    {
        impact = FirstImpact(requested & allowed);
        if (impact == 0)
            return 0;
    }
    uint32_t flags = impact;
    auto produce = [&](uint32_t recordFlags, int32_t amount)
    {
        if (out != nullptr)
            *out = SDamageRecord{a, t, recordFlags, amount, extra};
        return 1;
    };

    const bool cheat = CheatNeverMiss();
    if (!cheat && RandomChance(0.01f * static_cast<float>(GetCriticalMissChance(a))))
    {
        attacker->m_ap = 0;
        return produce(flags | HIT_CRITICAL_MISS, 0);
    }
    int32_t distance = 0;
    if (impact == IMPACT_RANGED)
    {
        const float dx = static_cast<float>(target->m_cellX - attacker->m_cellX);
        const float dy = static_cast<float>(target->m_cellY - attacker->m_cellY);
        distance = RoundToInt(std::sqrt(dx * dx + dy * dy));
    }
    const bool hitRoll = cheat || RandomChance(0.01f * static_cast<float>(GetHitChance(a, distance)));
    // A child is never hit, whatever the roll or the cheat.
    if (!hitRoll ||
        (target->m_pResource != nullptr && target->m_pResource->m_personType == PERSON_TYPE_CHILD))
    {
        attacker->m_ap = apLeft;
        return produce(flags | HIT_MISSED, 0);
    }

    uint32_t kind = impact;
    if (impact == IMPACT_RANGED)
    {
        const int32_t chosen = RangedDamageKind(*this, a, weaponData);
        if (chosen == KIND_FAILS)
            return 0;
        kind = static_cast<uint32_t>(chosen);
        flags |= kind;
    }
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t ranged = 1;
    if (kind == IMPACT_CRUSHING)
        ranged = GetCrushingDamage(a, &minimum, &maximum);
    else if (kind == IMPACT_HACKING)
        ranged = GetHackingDamage(a, &minimum, &maximum);
    else if (kind == IMPACT_PRICKING)
        ranged = GetPrickingDamage(a, &minimum, &maximum);
    if (ranged == 0)
        return 0;
    int32_t damage = RandomRange(minimum, maximum);
    if (RandomChance(0.01f * static_cast<float>(GetCriticalHitChance(a))))
    {
        flags |= HIT_CRITICAL;
        damage = rules::R(static_cast<float>(damage) * static_cast<float>(GetCriticalHitModifier(a)));
    }
    // What the drains and the poisoned shot need of the attacker, asked before the
    // target is loaded.
    const bool addon = rules::Addon();
    const int32_t magicUse = GetSkill(a, SKILL_MAGICUSE);
    const int32_t healing = GetSkill(a, SKILL_HEALING);
    const int32_t godsMagic = GetSkill(a, SKILL_GODSMAG);
    const int32_t shadowMagic = GetSkill(a, SKILL_SHADMAG);
    const int32_t natureMagic = GetSkill(a, SKILL_NATRMAG);
    const bool poisonedShot = addon && weaponData != nullptr &&
                              (weaponData->m_kind == T_BOW || weaponData->m_kind == T_CROSSBOW) &&
                              (static_cast<uint32_t>(GetPerks(a)) & PERK_SHARP_SHOT) != 0;
    const float level = poisonedShot ? static_cast<float>(GetLevel(a)) : 0.0f;
    const int32_t attackerMaxLife = healing > 14 ? GetMaxLife(a) : 0;
    const int32_t attackerMaxEnergy = magicUse > 14 ? GetMaxEnergy(a) : 0;

    // --- the target's values ---
    if (!cheat && RandomChance(0.005f * static_cast<float>(GetArmorClass(t))))
    {
        attacker->m_ap = apLeft;
        SendEventToClients(GAME_EVENT_BLOCKED, FormatTemp("%d", t));
        return produce(flags | HIT_BLOCKED, damage);
    }
    int32_t resistance = 0;
    if (kind == IMPACT_CRUSHING)
        resistance = GetCrushingResist(t);
    else if (kind == IMPACT_HACKING)
        resistance = GetHackingResist(t);
    else if (kind == IMPACT_PRICKING)
        resistance = GetPrickingResist(t);
    float resisted = static_cast<float>(damage) * (1.0f - 0.01f * static_cast<float>(resistance));
    if (addon && (static_cast<uint32_t>(GetPerks(t)) & PERK_SHARP_SHOT) != 0)
        resisted *= 1.15f;
    damage = rules::R(resisted);
    flags |= HIT_LANDED | HIT_DAMAGE;
    target->m_hp = ClampInt(target->m_hp, 0, GetMaxLife(t));
    attacker->m_ap = apLeft;

    // --- what the blow brings along ---
    int32_t extraDamage = 0;
    const CItem* weaponItem =
        weapon >= 0 && g_pItemManager != nullptr ? g_pItemManager->GetItem(weapon) : nullptr;
    for (uint32_t i = 0; weaponItem != nullptr && i < weaponItem->m_specialCount; ++i)
    {
        const SRoleState& special = weaponItem->m_pSpecials[i];
        int32_t amount = 0;
        if (ApplyMagicEffect(a, t, &special, damage, &amount))
            extraDamage += amount;
        else if (special.m_flags & (SPECF_TIME_IMMEDIATE | SPECF_TIME_DELAYED))
            target->AddEffect(&special);
    }
    if (magicUse > 14)
    {
        int32_t drain = rules::R(0.05f * static_cast<float>(target->m_mana));
        if (target->m_mana > 0)
            drain = std::max(drain, 1);
        target->m_mana -= drain;
        attacker->m_mana = std::min(attacker->m_mana + drain, attackerMaxEnergy);
    }
    if (healing > 14)
    {
        int32_t drain = rules::R(0.05f * static_cast<float>(target->m_hp));
        if (target->m_hp > 0)
            drain = std::max(drain, 1);
        extraDamage += drain;
        attacker->m_hp = std::min(attacker->m_hp + drain, attackerMaxLife);
    }
    const struct
    {
        int32_t skill;
        ESpecialId id;
        uint32_t flags;
    } elements[] = {{godsMagic, IDSPEC_FIRE_DMG, 0x50},
                    {shadowMagic, IDSPEC_COLD_DMG, 0x50},
                    {natureMagic, IDSPEC_POISON_DMG, 0x41}};
    for (const auto& element : elements)
    {
        if (element.skill <= 4)
            continue;
        const SRoleState record{static_cast<int32_t>(element.id), 5, element.flags, 0, -1};
        int32_t amount = 0;
        if (ApplyMagicEffect(a, t, &record, 0, &amount))
            extraDamage += amount;
    }
    if (poisonedShot)
    {
        const float f = 1.0f + 0.033f * level;
        const int32_t minutes = SecondsPerTurn() * 3 / 60;
        const SRoleState poison{static_cast<int32_t>(IDSPEC_POISON_DMG),
                                RandomRange(rules::R(2.0f * f), rules::R(5.0f * f)), 0x50,
                                PackWindow(minutes), -1};
        target->AddEffect(&poison);
    }
    return produce(flags, std::max(1, extraDamage + damage));
}

void CServerRoleSystem::ClampLifeAndEnergy(int32_t id)
{
    CPerson* person = CPerson::FindById(id);
    if (person == nullptr)
        return;
    const int32_t maxLife = GetMaxLife(id);
    if (person->m_hp > maxLife)
        person->m_hp = maxLife;
    person->m_mana = ClampInt(person->m_mana, 0, GetMaxEnergy(id));
}
