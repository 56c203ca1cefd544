// Changes that reach the person at once (reputation and perks) and the status
// indicators the client shows.
#include "runtime/api/ItemSpecials.h"
#include "server/rules/RoleRules.h"
#include "server/rules/RoleSystem.h"

#include <algorithm>
#include <cstdint>

// Applies reputation changes and new perks to a person's role data, and tells whether a numbered
// status indicator is lit. The methods share the selected record, which Select, or a getter that
// calls it, has to load before its words are touched; the two changing methods edit those words
// and then commit them. AddPerk sends classic reputation perks through SetReputation, so the skill
// rules there scale them too. HasStatus mostly searches the effect list or works a value out with
// and without effects and takes the sign of the difference.
int32_t CRoleSystem::SetReputation(int32_t id, int32_t value)
{
    value = ClampInt(value, m_reputationMin, m_reputationMax);
    // The change is measured from the value with effects but added to the stored word. With 10
    // stored and an effect of +5, asking for 20 gives a change of 5 and stores 15, which reads as
    // 20.
    int32_t change = value - GetReputation(id);
    if (change > 0)
    {
        if (GetSkill(id, SKILL_LGHTMAG) >= 5)
            change *= 2;
        // Halving comes after doubling, so with both a gain of 5 goes to 10 and back to 5. Alone
        // it drops the fraction: 5 gives 2, and 1 gives 0, which skips the notification.
        if (rules::Addon() && (static_cast<uint32_t>(GetPerks(id)) & 0x400000))
            change >>= 1;
    }
    else if (change < 0 && GetSkill(id, SKILL_DARKMAG) >= 5)
        change *= 2;
    if (change != 0)
        OnReputationChanged(id);
    // Doubling can carry the word past the limit: from 48, asking for 50 at a maximum of 50 stores
    // 52. GetReputation clamps the word when it next reads it.
    m_selected.m_words[ROLE_REPUTATION] += change;
    CommitRoleData(id);
    return 1;
}

namespace
{
// amount[k] belongs to attribute[k], an index into the role-data words. In an add-on row -1 marks
// an unused slot; classic rows use the first slot only.
struct SPerkChange
{
    uint32_t bit;
    int32_t attribute[2];
    int32_t amount[2];
};

// The add-on perks that raise attributes; the rest change nothing.
constexpr SPerkChange kAddonPerks[] = {
    {0x200, {ATTR_INTELLIGENCE, -1}, {3, 0}},
    {0x8000, {ATTR_INTELLIGENCE, -1}, {3, 0}},
    {0x800, {ATTR_INTELLIGENCE, ATTR_DEXTERITY}, {1, 1}},
    {0x1000, {ATTR_STRENGTH, -1}, {1, 0}},
    {0x2000, {ATTR_CONSTITUTION, ATTR_PERCEPTION}, {1, 2}},
    {0x4000, {ATTR_DEXTERITY, ATTR_PERCEPTION}, {1, 1}},
    {0x10000, {ATTR_STRENGTH, -1}, {2, 0}},
    {0x20000, {ATTR_INTELLIGENCE, -1}, {1, 0}},
    {0x40000, {ATTR_PERCEPTION, -1}, {3, 0}},
    {0x200000, {ATTR_WISDOM, -1}, {2, 0}},
    {0x800000, {ATTR_LUCK, -1}, {3, 0}},
};

// The classic perks: an attribute change, or a reputation change (attribute -1).
constexpr SPerkChange kClassicPerks[] = {
    {0x1, {ATTR_CONSTITUTION, -1}, {1, 0}},  {0x2, {ATTR_INTELLIGENCE, -1}, {1, 0}},
    {0x10, {ATTR_INTELLIGENCE, -1}, {1, 0}}, {0x4, {-1, -1}, {-5, 0}},
    {0x20, {ATTR_DEXTERITY, -1}, {1, 0}},    {0x40, {ATTR_WISDOM, -1}, {1, 0}},
    {0x80, {ATTR_LUCK, -1}, {1, 0}},         {0x100, {ATTR_STRENGTH, -1}, {1, 0}},
    {0x200, {ATTR_LUCK, -1}, {-2, 0}},       {0x400, {-1, -1}, {5, 0}},
    {0x1000, {ATTR_PERCEPTION, -1}, {1, 0}},
};
} // namespace

void CRoleSystem::AddPerk(int32_t id, int32_t perk)
{
    Select(id);
    const bool addon = rules::Addon();
    // Add-on perks come as a bit number taken modulo 32, so 9 gives 0x200; classic perks come as
    // the mask itself.
    const uint32_t bit = addon ? 1u << (static_cast<uint32_t>(perk) & 31) : static_cast<uint32_t>(perk);
    uint32_t perks = static_cast<uint32_t>(m_selected.m_words[ROLE_PERKS]);
    // A perk already held stops here, so its gains are not granted twice.
    if (perks & bit)
        return;
    perks |= bit;
    // Set before the gains, because SetReputation commits the record itself and the perk has to be
    // in it by then.
    m_selected.m_words[ROLE_PERKS] = static_cast<int32_t>(perks);
    if (addon)
    {
        const int32_t most = rules::MaxPrimaryValue();
        for (const SPerkChange& change : kAddonPerks)
        {
            if (change.bit != bit)
                continue;
            for (int k = 0; k < 2; ++k)
            {
                if (change.attribute[k] < 0)
                    continue;
                // A raise stops at the maximum and leaves a word above it alone.
                int32_t& word = m_selected.m_words[change.attribute[k]];
                // With a maximum of 30, 29 plus 3 gives 30, while 32 stays 32.
                if (word < most)
                    word = std::min(word + change.amount[k], most);
            }
        }
    }
    else
    {
        for (const SPerkChange& change : kClassicPerks)
        {
            if (change.bit != bit)
                continue;
            // The amount is scaled on the way: -5 becomes -10 when SKILL_DARKMAG is 5 or more.
            if (change.attribute[0] < 0)
                SetReputation(id, GetReputation(id) + change.amount[0]);
            else
            {
                // Role data also arrives from clients: the word saturates.
                int32_t& word = m_selected.m_words[change.attribute[0]];
                word = static_cast<int32_t>(
                    std::clamp<int64_t>(static_cast<int64_t>(word) + change.amount[0], INT32_MIN, INT32_MAX));
            }
        }
    }
    CommitRoleData(id);
}

namespace
{
// Whether a record of the effect is in the list, in force or not.
bool HoldsEffect(const CObjectArray<SRoleState>& list, int32_t idspec)
{
    for (int32_t i = list.FindNextUsed(0); i >= 0; i = list.FindNextUsed(i + 1))
    {
        if (list.GetObject(static_cast<uint32_t>(i)).m_specialId == idspec)
            return true;
    }
    return false;
}
} // namespace

int32_t CRoleSystem::HasStatus(int32_t id, int32_t indicator)
{
    Select(id);
    // The value with effects against the same value without them; the effects are
    // switched on again before the answer.
    auto compare = [this](auto value)
    {
        const int64_t with = value();
        // With the switch off ApplyStates returns its base untouched. Armour of 12 with effects
        // and 10 without gives 1, lighting indicator 14 and not 15.
        m_effectsOn = 0;
        const int64_t without = value();
        m_effectsOn = 1;
        return with < without ? -1 : (with > without ? 1 : 0);
    };
    auto elements = [this, id]
    { return static_cast<int64_t>(GetPoisonResist(id)) + GetColdResist(id) + GetFireResist(id); };
    auto blows = [this, id]
    { return static_cast<int64_t>(GetHackingResist(id)) + GetCrushingResist(id) + GetPrickingResist(id); };
    // Only the total counts: +5 in one school and -5 in another cancel out, and neither indicator
    // 18 nor 19 lights.
    auto immunities = [this, id]
    {
        int64_t sum = 0;
        for (int32_t school = 0; school < 6; ++school)
            sum += GetMagicImmunity(id, school);
        return sum;
    };
    auto resistances = [this, id]
    {
        int64_t sum = 0;
        for (int32_t school = 0; school < 6; ++school)
            sum += GetMagicResist(id, school);
        return sum;
    };
    auto armour = [this, id] { return static_cast<int64_t>(GetArmorClass(id)); };
    auto hit = [this, id] { return static_cast<int64_t>(GetHitChance(id, 0)); };

    // Indicators 0 to 8 rely on nine consecutive special ids starting at the left foot, in the
    // same order.
    if (indicator >= 0 && indicator <= 8)
        return HoldsEffect(m_states, IDSPEC_BROKEN_LEFT_FOOT + indicator) ? 1 : 0;
    switch (indicator)
    {
    case 9:
        return IsWearingCursedItem(id) != 0 ? 1 : 0;
    case 10:
    {
        // The person's own list, as the rules object gathers it.
        CObjectArray<SRoleState> own;
        // m_states also holds what LoadItemStates put there, so a separate list is filled for the
        // selected person.
        AppendPersonStates(&own);
        return HoldsEffect(own, 0) ? 1 : 0;
    }
    case 11:
        return compare([this, id] { return static_cast<int64_t>(GetMaxActionPoints(id, 0)); }) > 0 ? 1 : 0;
    case 12:
        return compare(elements) > 0 ? 1 : 0;
    case 13:
        return HoldsEffect(m_states, IDSPEC_SANCTITY) ? 1 : 0;
    case 14:
        return compare(armour) > 0 ? 1 : 0;
    case 15:
        return compare(armour) < 0 ? 1 : 0;
    case 16:
        return compare(blows) > 0 ? 1 : 0;
    case 17:
        return compare(blows) < 0 ? 1 : 0;
    case 18:
        return compare(immunities) > 0 ? 1 : 0;
    case 19:
        return compare(immunities) < 0 ? 1 : 0;
    case 20:
        return compare(resistances) > 0 ? 1 : 0;
    case 21:
        return compare(resistances) < 0 ? 1 : 0;
    case 22:
        return compare(hit) > 0 ? 1 : 0;
    case 23:
        return compare(hit) < 0 ? 1 : 0;
    case 24:
    {
        int32_t carried = 0;
        int32_t capacity = 0;
        GetLoad(id, &carried, &capacity);
        // A load exactly equal to the capacity does not light the indicator.
        return carried > capacity ? 1 : 0;
    }
    case 25:
        return HoldsEffect(m_states, IDSPEC_DEATH_MIRROR) ? 1 : 0;
    case 26:
        return HoldsEffect(m_states, IDSPEC_IMBECILITY) ? 1 : 0;
    case 27:
        return HoldsEffect(m_states, IDSPEC_ELEMENTAL_SHIELD) ? 1 : 0;
    default:
        return 0;
    }
}
