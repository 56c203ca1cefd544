// Specials of spells and weapons on a person: one record applied at once (damage,
// healing, transfers, a dispel, a summons) or left to become a timed effect, and a
// whole spell resolved against its target into the record its effect object hands
// over.
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/FormatTemp.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/MagicDataContainer.h"
#include "runtime/api/RoleWords.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/RoleRules.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"

#include <algorithm>

namespace
{
// A record's value word is a plain number or a range of two signed halves (low
// the minimum, high the maximum). With bit 15 clear a value is plain while bits 12
// to 27 are clear; with it set, while the upper half is all ones (a negative
// number).
bool IsPlainValue(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    // 5 and 4095 are plain, while 0x00140005 has bits above 11 set and is the range 5 to 20.
    if ((bits & 0x8000u) == 0)
        return (bits & 0x0ffff000u) == 0;
    // 0xFFFFFFFB is the plain number -5; 0x000AFFFB is the range -5 to 10.
    return (bits & 0xffff0000u) == 0xffff0000u;
}

// A range is rolled anew on each call, so a caller that needs one steady value must keep the
// result, as ApplyMagicEffect does in its copy of the record.
int32_t DecodeValue(int32_t value)
{
    if (IsPlainValue(value))
        return value;
    const auto bits = static_cast<uint32_t>(value);
    // The signed 16-bit casts restore the sign of each half: 0xFFFB becomes -5, not 65531.
    const auto lo = static_cast<int16_t>(bits & 0xffffu);
    const auto hi = static_cast<int16_t>(bits >> 16);
    return RandomRange(lo, hi);
}

int32_t SecondsPerTurn()
{
    return gv_seconds_per_turn != nullptr ? gv_seconds_per_turn->m_nValue : 60;
}

// Game minutes as an effect's window: hours in bits 0-7, minutes in bits 8-15.
// The hours have eight bits: a longer window is held at 255 hours rather than
// spilling into the minutes.
constexpr int32_t MAX_WINDOW_MINUTES = 255 * 60;
int32_t PackWindow(int64_t minutes)
{
    const auto m = static_cast<int32_t>(std::clamp<int64_t>(minutes, 0, MAX_WINDOW_MINUTES));
    // 90 minutes give 30 * 256 + 1 = 7681, and the longest window, 15300 minutes, gives 255.
    return (m % 60) * 256 + m / 60;
}

// The ids must stay consecutive: ApplyDamage subtracts the first one to get the number of the
// magic resistance or immunity.
bool IsMagicDamage(int32_t id)
{
    return id >= int32_t{IDSPEC_GODS_MAGIC_DMG} && id <= int32_t{IDSPEC_NATURE_MAGIC_DMG};
}

bool IsWeaponDamage(int32_t id)
{
    return id == IDSPEC_HACKING_DMG || id == IDSPEC_CRUSHING_DMG || id == IDSPEC_PRICKING_DMG;
}

bool IsSummons(int32_t id)
{
    return id >= int32_t{IDSPEC_SUMMON_DEMISHADOW} && id <= int32_t{IDSPEC_SUMMON_VIOLIA};
}

// The schools of EMagicSchool (gods, light, nature, elements, shadows, darkness)
// as the rules number the magic resistances and immunities (gods, elements,
// lightness, darkness, shadows, nature).
constexpr int32_t kSchoolToResist[6] = {0, 2, 5, 1, 4, 3};

// A spell's own state, added with the first timed record of the spell, by the
// spell's tech-name index.
struct SSpellState
{
    int32_t techId;
    int32_t special;
    EGameEvent event; // 0 none
    bool eventFirst;  // the event goes out before the state
};
constexpr SSpellState kSpellStates[] = {
    {39, IDSPEC_BLINDNESS, GAME_EVENT_BLINDED, true}, {8, IDSPEC_STONECURSE, GAME_EVENT_PETRIFIED, false},
    {44, IDSPEC_SANCTITY, EGameEvent{}, false},       {2, IDSPEC_DEATH_MIRROR, EGameEvent{}, false},
    {6, IDSPEC_IMBECILITY, EGameEvent{}, false},      {34, IDSPEC_ELEMENTAL_SHIELD, EGameEvent{}, false},
};

// Indexed by the distance from IDSPEC_SUMMON_DEMISHADOW, so the order must follow the ids, and the
// range in IsSummons must not outgrow the four names.
constexpr const char* kSummonedNames[4] = {
    "SUMMONED_L0.M59_Demishadow",
    "SUMMONED_L0.M60_Beast",
    "SUMMONED_L0.M32_Winged_Demon02",
    "SUMMONED_L0.M10_Violia",
};
} // namespace

// Returns 1 when the record has been dealt with here, even if it had no result, and 0 when the
// caller may still add it as a timed effect. Damage to life is not subtracted from the target but
// handed back through amount, which some paths leave unwritten, so callers start it at 0.
int32_t CServerRoleSystem::ApplyMagicEffect(int32_t casterId, int32_t targetId, const SRoleState* given,
                                            int32_t base, int32_t* amount)
{
    if (given == nullptr)
        return 0;
    SRoleState record = *given;
    // Decoded once in the copy, so every later step sees the same rolled number and the caller's
    // record keeps its range.
    record.m_value = DecodeValue(record.m_value);
    // Day records need full daylight (1) and night records none (0); at any value between, neither
    // kind applies.
    if ((record.m_flags & SPECF_TIME_DAY) && m_daylight != 1.0f)
        return 0;
    if ((record.m_flags & SPECF_TIME_NIGHT) && m_daylight != 0.0f)
        return 0;
    CPerson* target = CPerson::FindById(targetId);
    CPerson* caster = CPerson::FindById(casterId);
    if (target == nullptr)
        return 0;
    auto applied = [this, &record](float x) { return static_cast<float>(ApplyOneState(x, &record)); };
    const int32_t id = record.m_specialId;
    switch (id)
    {
    case IDSPEC_TRANSFER_HEALTH:
    {
        const int32_t life = target->m_hp;
        // The transfer is the increase ApplyOneState makes, at least 1 but never more than the
        // life present: if 40 becomes 50, 10 are taken, and a target with 0 life gives 0.
        const int32_t d = std::min(std::max(rules::T(applied(static_cast<float>(life))) - life, 1), life);
        // The inner maximum keeps a caster whose life already exceeds its maximum from losing the
        // excess by draining.
        if (caster != nullptr)
            caster->m_hp = std::min(caster->m_hp + d, std::max(caster->m_hp, GetMaxLife(casterId)));
        if (amount != nullptr)
            *amount = d;
        return 1;
    }
    case IDSPEC_TRANSFER_ENERGY:
    {
        const int32_t energy = target->m_mana;
        const int32_t d =
            std::min(std::max(rules::T(applied(static_cast<float>(energy))) - energy, 1), energy);
        // Unlike life, energy is cut to the caster's maximum even if it was above it before.
        if (caster != nullptr)
            caster->m_mana = ClampInt(caster->m_mana + d, 0, GetMaxEnergy(casterId));
        // Energy is taken from the target at once, since the damage amount speaks of life only;
        // that is why amount is 0.
        target->m_mana -= d;
        if (amount != nullptr)
            *amount = 0;
        return 1;
    }
    case IDSPEC_HEALTH_CURRENT:
        // The sign is that of damage: life going from 40 to 55 reports -15, a healing.
        if (amount != nullptr)
            *amount = target->m_hp - rules::R(applied(static_cast<float>(target->m_hp)));
        return 1;
    case IDSPEC_ENERGY_CURRENT:
        target->m_mana = rules::R(applied(static_cast<float>(target->m_mana)));
        return 1;
    case IDSPEC_DISPELL:
        // Effects go from the last to the first, and the loop relies on RemoveEffect lowering the
        // count. The person's values are refreshed once, after the list is empty.
        while (target->m_effectCount > 0)
            target->RemoveEffect(target->m_effectCount - 1);
        Refresh(targetId);
        return 1;
    case IDSPEC_MAP_WALKER:
        // This switches a server-wide variable on and leaves the target untouched.
        if (gv_map_walker != nullptr)
            gv_map_walker->SetInt(1);
        return 1;
    default:
        break;
    }
    if (IsSummons(id))
    {
        // For a summons, base is not damage but the creature's lifetime in game minutes.
        SummonNear(*target, kSummonedNames[id - IDSPEC_SUMMON_DEMISHADOW], base);
        return 1;
    }
    // Relative weapon damage is not dealt here, even when a base is given; the 0 leaves it to the
    // caller.
    if (IsWeaponDamage(id) && (record.m_flags & SPECF_VALUE_CHANGE_RELATIVE))
        return 0;
    if (id != IDSPEC_POISON_DMG && id != IDSPEC_COLD_DMG && id != IDSPEC_FIRE_DMG && !IsMagicDamage(id) &&
        !IsWeaponDamage(id))
        return 0;
    return ApplyDamage(casterId, *target, record, base, amount);
}

// Works in three steps: a chance to avoid the record, the strength n after resistance, then the
// outcome by kind of damage. Poison and cold add effects to the target, the others report through
// amount. Expects a record whose value is already decoded and whose id is one of the damage ids
// ApplyMagicEffect lets through.
int32_t CServerRoleSystem::ApplyDamage(int32_t casterId, CPerson& target, const SRoleState& record,
                                       int32_t base, int32_t* amount)
{
    const int32_t id = record.m_specialId;
    const int32_t targetId = target.m_state.m_id;
    const bool addon = rules::Addon();
    // Flag 0x400 skips the chance to avoid; ResolveSpellHit sets it because it has already rolled
    // the immunity for the whole spell.
    if ((record.m_flags & 0x400) == 0)
    {
        float chance = 0.0f;
        if (IsWeaponDamage(id))
            chance = 0.5f * static_cast<float>(GetArmorClass(targetId));
        else if (IsMagicDamage(id))
            chance = static_cast<float>(GetMagicImmunity(targetId, id - IDSPEC_GODS_MAGIC_DMG));
        // Armour class 60 gives a chance of 30, met by the rolls 0 to 29 out of 101. Poison, cold
        // and fire keep chance 0 but still draw. Returning 1 stops the caller from adding the
        // avoided record as an effect.
        if (static_cast<float>(RandomRange(0, 100)) < chance)
            return 1;
    }
    int32_t resistance = 0;
    switch (id)
    {
    case IDSPEC_POISON_DMG:
        resistance = GetPoisonResist(targetId);
        break;
    case IDSPEC_COLD_DMG:
        resistance = GetColdResist(targetId);
        break;
    case IDSPEC_FIRE_DMG:
        resistance = GetFireResist(targetId);
        break;
    case IDSPEC_HACKING_DMG:
        resistance = GetHackingResist(targetId);
        break;
    case IDSPEC_CRUSHING_DMG:
        resistance = GetCrushingResist(targetId);
        break;
    case IDSPEC_PRICKING_DMG:
        resistance = GetPrickingResist(targetId);
        break;
    default:
        resistance = GetMagicResist(targetId, id - IDSPEC_GODS_MAGIC_DMG);
        break;
    }
    // A resistance of 25 keeps 0.75 of the damage.
    const float kept = 1.0f - 0.01f * static_cast<float>(resistance);
    // These three bits choose how the value is read; any other combination leaves n at 0, which is
    // raised to 1 below.
    const uint32_t valueFlags = record.m_flags & 0x1c0u;
    const auto value = static_cast<float>(record.m_value);
    int32_t n = 0;
    if (valueFlags == SPECF_VALUE_CHANGE_ABSOLUTE || valueFlags == SPECF_VALUE_REPLACE)
    {
        // Value 20 against resistance 50 gives 10, which the addon spreads over 8 to 11.
        const float a = value * kept;
        n = addon ? RandomRange(rules::R(0.8f * a), rules::R(1.1f * a)) : rules::R(a);
    }
    else if (valueFlags == SPECF_VALUE_CHANGE_RELATIVE)
    {
        // The value is a percentage of base: 30 with base 40 and resistance 50 gives 6. With base
        // 0 the result is 0 and ends as 1.
        const float a = value * static_cast<float>(base) * 0.01f * kept;
        n = addon ? RandomRange(rules::T(0.8f * a), rules::T(1.1f * a)) : rules::R(a);
    }
    if (addon && ((id == IDSPEC_DARKNESS_MAGIC_DMG && GetSkill(casterId, SKILL_DARKMAG) >= 15) ||
                  (id == IDSPEC_LIGHTNESS_MAGIC_DMG && GetSkill(casterId, SKILL_LGHTMAG) >= 15)))
        n = rules::T(static_cast<float>(n) * 1.2f);
    // Resistance never cancels damage entirely: even at 100 a strength of 1 remains.
    n = std::max(n, 1);

    const char* targetText = FormatTemp("%d", targetId);
    switch (id)
    {
    case IDSPEC_POISON_DMG:
    {
        // The window 8 is eight hours and no minutes. No branch of poison writes amount, as its
        // harm comes from the effect.
        SRoleState poison{0, 0, 0x50, 8, -1};
        if (addon)
        {
            // Only the event is sent here; the 0 lets the caller add its own record, so adding one
            // here as well would poison twice.
            if (record.m_flags & SPECF_TIME_IMMEDIATE)
            {
                SendEventToClients(GAME_EVENT_POISONED, targetText);
                return 0;
            }
            poison.m_value = n;
            poison.m_flags = (record.m_flags & SPECF_TIME_PERMANENT) ? 0x41 : 0x50;
        }
        else
            poison.m_value = RandomRange(1, n);
        target.AddEffect(&poison);
        Refresh(targetId);
        SendEventToClients(GAME_EVENT_POISONED, targetText);
        return 1;
    }
    case IDSPEC_COLD_DMG:
    {
        // Addon cold deals n at once and lasts five turns; otherwise it deals nothing and n is the
        // longest possible number of turns. The 64-bit product cannot overflow before PackWindow
        // caps it.
        int64_t seconds = 0;
        if (addon)
        {
            seconds = int64_t{SecondsPerTurn()} * 5;
            if (amount != nullptr)
                *amount = n;
        }
        else
            seconds = int64_t{SecondsPerTurn()} * RandomRange(1, n);
        // Both effects below share this window, so the lost action point and the freeze run
        // equally long. Five turns of 60 seconds give 5 minutes, packed as 1280.
        const int32_t window = PackWindow(seconds / 60);
        const SRoleState points{IDSPEC_ACTION_POINTS, -1, 0x50, window, -1};
        target.AddEffect(&points);
        SendEventToClients(GAME_EVENT_FROZEN, targetText);
        const SRoleState freeze{IDSPEC_FREEZE, -1, 0x50, window, -1};
        target.AddEffect(&freeze);
        Refresh(targetId);
        return 1;
    }
    case IDSPEC_FIRE_DMG:
        // With the addon n was already spread around its mean, so it is not rolled a second time.
        if (amount != nullptr)
            *amount = addon ? n : RandomRange(1, n);
        return 1;
    default:
        break;
    }
    if (amount != nullptr)
        *amount = IsWeaponDamage(id) || addon ? n : RandomRange(n / 2, n);
    return 1;
}

void CServerRoleSystem::SummonNear(CPerson& target, const char* name, int32_t minutes)
{
    // The target's own cell is the starting point, and stays the place of arrival when there is no
    // path finder.
    SCellPoint cell{target.m_cellX, target.m_cellY};
    if (g_pPathFinder != nullptr)
    {
        SPathRequest request{};
        // The search uses the target's footprint, not that of the creature to come.
        request.m_pFootprint = target.m_pFootprint;
        request.m_footprintCount = target.m_footprintCount;
        request.m_goalOccupantId = -1;
        g_pPathFinder->FindNearestFreeCell(&cell, &request, target.m_cellX, target.m_cellY);
    }
    const int32_t direction = RandomRange(0, 7);
    SGameTime until{};
    if (g_pGameClock != nullptr)
    {
        g_pGameClock->GetTime(&until);
        // A negative lifetime counts as 0. 1500 minutes split into 1 day, 1 hour and 0 minutes.
        const int32_t m = std::max(minutes, 0);
        SGameTime span{};
        span.m_day = m / 1440;
        span.m_hour = m % 1440 / 60;
        span.m_minute = m % 60;
        g_pGameClock->Add(&until, &span);
    }
    CreateSummonedPerson(name, cell.x, cell.y, direction, &until);
}

// Fills the flags and amount of a record whose attacker and target are already set. One immunity
// roll decides for the whole spell; after it each special is either applied at once, its amount
// summed, or added as an effect.
void CServerRoleSystem::ResolveSpellHit(const SMagicRecord* spell, SDamageRecord* record)
{
    if (spell == nullptr || record == nullptr)
        return;
    record->m_flags = HIT_LANDED | HIT_REMEMBER_ATTACKER;
    CPerson* target = CPerson::FindById(record->m_target);
    if (target == nullptr)
        return;
    // An attacker that is not a person becomes -1, and the spell then works with factor 1.
    const int32_t casterId = CPerson::FindById(record->m_attacker) != nullptr ? record->m_attacker : -1;
    const int32_t targetId = record->m_target;
    const bool enemySpell = (spell->m_typeFlags & FMT_TARGET_ENEMY) != 0;

    int32_t immunity = 0;
    // Spells for allies meet no immunity, and the range check keeps an odd school from reading
    // outside the table.
    if ((spell->m_typeFlags & FMT_TARGET_ALLY) == 0 && spell->m_school >= 0 && spell->m_school < 6)
        immunity = GetMagicImmunity(targetId, kSchoolToResist[spell->m_school]);
    const bool isProtected = target->m_pResource != nullptr && target->m_pResource->m_personType == 1;
    // The roll comes first, so it is made for a protected person too; protection also stops
    // helpful spells.
    if (RandomChance(0.01f * static_cast<float>(immunity)) || isProtected)
    {
        record->m_flags |= HIT_EFFECT_ONLY;
        // An enemy spell provokes its target even when immunity stops it.
        if (enemySpell)
            record->m_flags |= HIT_MAKE_HOSTILE;
        record->m_amount = 0;
        SendEventToClients(GAME_EVENT_IMMUNE, FormatTemp("%d", targetId));
        return;
    }

    const float f = casterId >= 0 ? GetMagicFactor(casterId) : 1.0f;
    int32_t total = 0;
    bool damaging = false;
    bool anything = false;
    bool stateAdded = false;
    for (int32_t i = 0; spell->m_pSpecials != nullptr && i < spell->m_specialCount; ++i)
    {
        const SMagicSpecial& special = spell->m_pSpecials[i];
        // Base duration 10 with 5 per factor gives 20 minutes at factor 2; the value below scales
        // the same way.
        const int32_t duration = rules::R(static_cast<float>(special.m_kDuration) * f +
                                          static_cast<float>(special.m_baseDuration));
        SRoleState state{
            static_cast<int32_t>(special.m_id),
            rules::R(static_cast<float>(special.m_baseValue) + static_cast<float>(special.m_kValue) * f),
            special.m_flags | 0x400u, 0, -1};
        // Only summons use base, as their lifetime. For other specials it is 0, so relative damage
        // comes out as the minimum of 1 before its final roll.
        const int32_t base = IsSummons(state.m_specialId) ? duration : 0;
        int32_t a = 0;
        if (ApplyMagicEffect(casterId, targetId, &state, base, &a))
        {
            anything = true;
            total += a;
            // Tracked apart from the total, because a healing in the same spell can bring the sum
            // to 0 or below although damage was done.
            if (a > 0)
                damaging = true;
            continue;
        }
        // Without one of these flags the window stays 0, and such a record does not bring the
        // spell's own state.
        if (special.m_flags & (SPECF_TIME_INTERVAL | SPECF_TIME_IMMEDIATE | SPECF_TIME_DELAYED))
            state.m_window = PackWindow(duration);
        // A person gone from the table in the middle of the list takes nothing more.
        target = CPerson::FindById(targetId);
        if (target == nullptr)
            break;
        // The effect receives the undecoded value, because ApplyMagicEffect rolled only its own
        // copy.
        target->AddEffect(&state);
        anything = true;
        if (state.m_window == 0 || stateAdded)
            continue;
        // Set whether or not the table knows the spell, so only the first record with a window
        // searches it.
        stateAdded = true;
        for (const SSpellState& own : kSpellStates)
        {
            if (own.techId != spell->m_techId)
                continue;
            if (own.event != EGameEvent{} && own.eventFirst)
                SendEventToClients(own.event, FormatTemp("%d", targetId));
            // The spell's own state borrows value, flags and window from the record that brought
            // it, so both last equally long.
            const SRoleState extra{own.special, state.m_value, state.m_flags, state.m_window, -1};
            target->AddEffect(&extra);
            if (own.event != EGameEvent{} && !own.eventFirst)
                SendEventToClients(own.event, FormatTemp("%d", targetId));
        }
    }
    // One refresh after the loop covers all the effects added in it.
    Refresh(targetId);
    record->m_amount = total;
    // A pure healing or a mere state counts as effect only, even when the total is negative.
    if (!damaging)
        record->m_flags |= HIT_EFFECT_ONLY;
    if (enemySpell && anything)
        record->m_flags |= HIT_MAKE_HOSTILE;
}
