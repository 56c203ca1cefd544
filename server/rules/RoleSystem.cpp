// The rules object's cache: selecting a person, the effect list and how its
// records change a value.
#include "server/rules/RoleSystem.h"

#include "runtime/api/ItemSpecials.h"
#include "server/rules/RoleRules.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

CRoleSystem::CRoleSystem()
{
    if (rules::Addon())
    {
        m_reputationMin = -100;
        m_reputationMax = 100;
    }
    else
    {
        m_reputationMin = -50;
        m_reputationMax = 50;
    }
}

void CRoleSystem::SelectPerson(int32_t id)
{
    // The asked id becomes the selected one even when it is no person: were the old
    // id kept, the next getter for that person would not reload it and would
    // compute from the cleared record. The effect list stays as it was.
    m_selectedId = id;
    SRoleData* data = GetRoleData(id);
    if (data == nullptr)
    {
        std::memset(&m_selected, 0, sizeof(m_selected));
        return;
    }
    m_selected = *data;
    // The old chains go before the list changes: should a load fail half way, no
    // value is read through them.
    ForgetChains();
    LoadItemStates();
    AppendPersonStates(&m_states);
    GroupStates();
}

void CRoleSystem::ForgetChains()
{
    // A head counts only when set in the current pass, so a new pass number
    // empties every chain without clearing the heads; when the number wraps,
    // stale heads could count again, so they are cleared then.
    if (++m_chainPass == 0)
    {
        std::memset(m_chainHeads, 0, sizeof(m_chainHeads));
        m_chainPass = 1;
    }
}

void CRoleSystem::GroupStates()
{
    // Backwards through the list, each record put before the later ones of its
    // id: every chain then runs in the list's order, the order a value sums in.
    const uint32_t capacity = m_states.GetCapacity();
    const SRoleState* slots = m_states.GetSlots();
    const uint8_t* used = m_states.GetUsedBits();
    if (m_nextOf.size() < capacity)
        m_nextOf.resize(capacity);
    int32_t* next = m_nextOf.data();
    const uint64_t pass = uint64_t{m_chainPass} << 32;
    for (uint32_t i = capacity; i-- > 0;)
    {
        const int32_t id = slots[i].m_specialId;
        if ((used[i >> 3] & (1u << (i & 7))) && id >= 0 && id < int32_t{SPECIAL_ID_COUNT})
        {
            const uint64_t head = m_chainHeads[id];
            next[i] = (head & ~0xFFFFFFFFull) == pass ? static_cast<int32_t>(head) : -1;
            m_chainHeads[id] = pass | i;
        }
    }
}

void CRoleSystem::Reset()
{
    std::memset(&m_selected, 0, sizeof(m_selected));
    std::memset(&m_pending, 0, sizeof(m_pending));
    m_unused = 0;
    m_selectedId = -1;
}

uint32_t CRoleSystem::AppendStates(CObjectArray<SRoleState>* list, const SRoleState* records, uint32_t count,
                                   uint32_t from)
{
    // Taking a place frees none, so the free places are read from the bitmap a
    // byte at a time, as it was before the byte's first place was taken; past the
    // end every place is free, the list growing as each is set.
    uint32_t index = from;
    uint32_t k = 0;
    const uint32_t capacity = list->GetCapacity();
    while (k < count && index < capacity)
    {
        const uint32_t first = index & ~7u;
        const uint32_t end = std::min(capacity, first + 8);
        uint32_t freeBits = ~static_cast<uint32_t>(list->GetUsedBits()[index >> 3]) & (0xFFu << (index & 7)) &
                            ((1u << (end - first)) - 1);
        index = end;
        while (freeBits != 0 && k < count)
        {
            const uint32_t place = first + static_cast<uint32_t>(std::countr_zero(freeBits));
            freeBits &= freeBits - 1;
            list->SetObject(place, records[k++]);
            index = place + 1;
        }
    }
    for (; k < count; ++k)
        list->SetObject(index++, records[k]);
    return index;
}

int32_t CRoleSystem::IsStateActive(const SRoleState* record) const
{
    if (record == nullptr)
        return 0;
    const uint32_t flags = record->m_flags;
    if ((flags & SPECF_TIME_DAY) && m_daylight != 1.0f)
        return 0;
    if ((flags & SPECF_TIME_NIGHT) && m_daylight != 0.0f)
        return 0;
    if (flags & SPECF_TIME_INTERVAL)
    {
        // Each part of the window is the low four bits of its byte, as the data has
        // always stored it: minutes past 15 cannot be expressed and are not asked for.
        const uint32_t window = static_cast<uint32_t>(record->m_window);
        const int32_t startMinute = static_cast<int32_t>(window & 0xF);
        const int32_t startHour = static_cast<int32_t>((window >> 8) & 0xF);
        const int32_t endMinute = static_cast<int32_t>((window >> 16) & 0xF);
        const int32_t endHour = static_cast<int32_t>((window >> 24) & 0xF);
        const int32_t h = m_gameTime.m_hour;
        const int32_t m = m_gameTime.m_minute;
        if (h < startHour || (h == startHour && m < startMinute) || h > endHour ||
            (h == endHour && m > endMinute))
            return 0;
    }
    if (flags & SPECF_ANTI_MONSTER_SPECIFIED)
        return 0;
    return 1;
}

double CRoleSystem::ApplyStates(float base, int32_t idspec)
{
    if (!m_effectsOn)
        return base;
    // The additions are single-precision values summed in double precision in list
    // order; a running sum gives the same result without a list of its own, and a
    // replacing record drops it.
    bool replaced = false;
    int32_t best = 0;
    double sum = 0.0;
    auto add = [&](const SRoleState& record)
    {
        // Most effects hold at any time: only the others ask the clock.
        constexpr uint32_t kTimed =
            SPECF_TIME_DAY | SPECF_TIME_NIGHT | SPECF_TIME_INTERVAL | SPECF_ANTI_MONSTER_SPECIFIED;
        if ((record.m_flags & kTimed) != 0 && !IsStateActive(&record))
            return;
        if (replaced)
        {
            if ((record.m_flags & SPECF_VALUE_REPLACE) && std::llabs(record.m_value) > std::llabs(best))
                best = record.m_value;
        }
        else if (record.m_flags & SPECF_VALUE_CHANGE_ABSOLUTE)
            sum += static_cast<float>(record.m_value);
        else if (record.m_flags & SPECF_VALUE_CHANGE_RELATIVE)
            sum += static_cast<float>(static_cast<float>(record.m_value) * 0.01f * base);
        else if (record.m_flags & SPECF_VALUE_REPLACE)
        {
            replaced = true;
            best = record.m_value;
        }
    };
    if (idspec >= 0 && idspec < int32_t{SPECIAL_ID_COUNT})
    {
        // Every getter comes here: only the records of the id are looked at.
        const SRoleState* slots = m_states.GetSlots();
        for (int32_t i = FirstOfChain(idspec); i >= 0; i = m_nextOf[static_cast<uint32_t>(i)])
            add(slots[i]);
    }
    else
    {
        const uint32_t capacity = m_states.GetCapacity();
        const SRoleState* slots = m_states.GetSlots();
        const uint8_t* used = m_states.GetUsedBits();
        for (uint32_t i = 0; i < capacity; ++i)
            if ((used[i >> 3] & (1u << (i & 7))) && slots[i].m_specialId == idspec)
                add(slots[i]);
    }
    if (replaced)
        return best;
    return static_cast<double>(base) + sum;
}

double CRoleSystem::ApplyOneState(float base, const SRoleState* record)
{
    float v = base;
    if (record == nullptr)
        return v;
    if (record->m_flags & SPECF_VALUE_CHANGE_ABSOLUTE)
        v = v + static_cast<float>(record->m_value);
    if (record->m_flags & SPECF_VALUE_CHANGE_RELATIVE)
        v = v * (static_cast<float>(record->m_value) * 0.01f + 1.0f);
    if (record->m_flags & SPECF_VALUE_REPLACE)
        v = static_cast<float>(record->m_value);
    return v;
}

float CRoleSystem::ConditionFactor(int32_t itemId)
{
    return static_cast<float>(GetItemCondition(itemId)) * 0.005f + 0.5f;
}

int32_t CRoleSystem::WeaponSkillOf(const SItemData& data)
{
    switch (data.m_kind)
    {
    case T_BOW:
    case T_CROSSBOW:
    case T_HANDGUNS:
        return SKILL_WPN_DIST;
    default:
        break;
    }
    if (data.m_flags & ITEM_FLAG_THROWABLE)
        return SKILL_WPN_THROW;
    switch (data.m_kind)
    {
    case T_SWORD:
        return SKILL_WPN_SWORD;
    case T_AXE:
        return SKILL_WPN_AXE;
    case T_SPEAR:
        return SKILL_WPN_SPEAR;
    case T_CROSIER:
        return SKILL_WPN_STAFF;
    case T_MACE:
        return SKILL_WPN_CRUSH;
    default:
        return -1;
    }
}
