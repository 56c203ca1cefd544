// The person's small services for the rest of the world: the talk partner, the
// display name, spells and effects, damage over time, life and the vital values,
// the hero's appearance, trade services and friendship.
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/StringDB.h"
#include "runtime/api/LocationMap.h"
#include "runtime/api/MagicDataContainer.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/Tribes.h"
#include "server/world/Person.h"
#include "server/world/PersonLinks.h"
#include "server/world/PersonScript.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t TYPE_REMOVED = 0x1000;
constexpr int32_t SCHOOL_COUNT = 6;
constexpr int32_t SPELLS_PER_SCHOOL = 16;

// The injury: maximum life less 49 per cent, for good.
const SRoleState INJURY = {CPerson::IDSPEC_MAX_HEALTH, -49, 0x81, 0, -1};

int32_t ReadInt(const CCVar* var, int32_t otherwise = 0)
{
    return var != nullptr ? var->m_nValue : otherwise;
}
} // namespace

void CPerson::StopActions(bool keepPartner)
{
    if (!keepPartner)
        ReleaseTalkPartner();
    m_actions.Clear();
    SetState(g_stayState, 0, 0);
    UpdateNetState();
}

void CPerson::ReleaseTalkPartner()
{
    // Only a person is a partner: an id that names another kind of object now, or
    // nothing, is only forgotten.
    if (CPerson* partner = FindById(m_partnerId))
    {
        partner->m_busy = 0;
        partner->m_talking = 0;
        partner->m_actions.Clear();
        if (!partner->m_isZombie && partner->m_hp > 0 && (m_state.m_type & TYPE_REMOVED) == 0 &&
            partner->m_routeType == STAY && partner->m_savedFacing != -1)
        {
            partner->QueueFaceDirection(CoarseToFineDirection(partner->m_savedFacing));
            partner->m_actions.Push(AC_NONE, g_stayState, 0, 0);
        }
    }
    m_partnerId = -1;
}

const char* CPerson::GetDisplayName()
{
    if (m_controlMode == 0)
    {
        const SClientSlot* slot =
            g_pGameServer != nullptr ? g_pGameServer->Clients().Get(m_clientIndex) : nullptr;
        return slot != nullptr ? slot->m_name.c_str() : "";
    }
    if (m_nameId < 0)
        return "";
    const uint32_t id = static_cast<uint32_t>(m_nameId);
    const char* text = nullptr;
    switch (m_nameKind)
    {
    case 0:
        text = g_pLocation != nullptr ? g_pLocation->GetString(id) : nullptr;
        break;
    case 1:
        if (g_pEngine != nullptr && g_pEngine->m_pRandomLitNames != nullptr)
            text = g_pEngine->m_pRandomLitNames->GetString(id);
        break;
    case 2:
        if (g_pEngine != nullptr && g_pEngine->m_pDynamicLitNames != nullptr)
            text = g_pEngine->m_pDynamicLitNames->GetString(id);
        break;
    default:
        break;
    }
    return text != nullptr ? text : "";
}

void CPerson::LearnSpell(const char* techName)
{
    CMagicDataContainer* magicData = g_pEngine != nullptr ? g_pEngine->m_pMagicData : nullptr;
    const SMagicRecord* magic =
        magicData != nullptr && techName != nullptr ? magicData->FindMagic(techName) : nullptr;
    if (magic == nullptr)
        return;
    // Six schools of 16 spells: a school or bit outside them has no place in the
    // role data's masks and changes nothing.
    const int32_t school = magic->m_school;
    const int32_t bit = magic->m_schoolIndex;
    if (school < 0 || school >= SCHOOL_COUNT || bit < 0 || bit >= SPELLS_PER_SCHOOL)
        return;
    // Two schools to a word, the lower school in the low half.
    uint32_t word = static_cast<uint32_t>(m_role.m_words[ROLE_KNOWN_SPELLS + school / 2]);
    const uint32_t mask = 1u << (bit + SPELLS_PER_SCHOOL * (school % 2));
    if ((word & mask) == 0)
        SendGameEvent(GAME_EVENT_SPELL_LEARNED, "", m_clientIndex);
    word |= mask;
    m_role.m_words[ROLE_KNOWN_SPELLS + school / 2] = static_cast<int32_t>(word);
    if (g_pRoleSystem != nullptr)
        g_pRoleSystem->Refresh(m_state.m_id);
}

void CPerson::AddEffect(const SRoleState* record)
{
    if (record == nullptr || m_effectCount >= MAX_EFFECTS || m_effectCount >= m_effectCapacity)
        return;
    m_effects[m_effectCount++] = *record;
}

void CPerson::RemoveEffect(int32_t index)
{
    if (index < 0 || index >= m_effectCount)
        return;
    std::copy(m_effects + index + 1, m_effects + m_effectCount, m_effects + index);
    --m_effectCount;
}

void CPerson::SetInjured(bool on)
{
    for (int32_t i = m_effectCount - 1; i >= 0; --i)
        if (std::memcmp(&m_effects[i], &INJURY, sizeof(INJURY)) == 0)
            RemoveEffect(i);
    if (on && m_effectCount < m_effectCapacity)
        AddEffect(&INJURY);
}

int32_t CPerson::IsSilenced() const
{
    for (int32_t i = 0; i < m_effectCount; ++i)
        if (m_effects[i].m_specialId == IDSPEC_SILENCE)
            return 1;
    return 0;
}

void CPerson::OnTimePassed(const SGameTime* now)
{
    SGameTime span{};
    if (!ClockSpan(now, &m_turnEffectTime, &span))
        return;
    // Kept as the game counts it: the years and months of the span are left out,
    // so a span of a month and a day counts as one day.
    const int64_t seconds =
        ((int64_t{span.m_day} * 24 + span.m_hour) * 60 + span.m_minute) * 60 + span.m_second;
    const int64_t turns = seconds / std::max(1, ReadInt(gv_seconds_per_turn, 60));
    // A clock set back gives no turns: damage over time never heals.
    if (turns <= 0)
        return;
    m_turnEffectTime = *now;
    const bool addon = ReadInt(gv_addon) != 0;
    int64_t total = 0;
    for (int32_t i = 0; i < m_effectCount; ++i)
    {
        SRoleState& effect = m_effects[i];
        if (effect.m_specialId != 0)
            continue;
        if (!addon || (effect.m_flags & 0x10) == 0)
        {
            const int64_t amount = std::min<int64_t>(effect.m_value, turns);
            effect.m_value -= static_cast<int32_t>(amount);
            total += amount;
        }
        else
            total += int64_t{effect.m_value} * turns;
    }
    for (int32_t i = m_effectCount - 1; i >= 0; --i)
        if (m_effects[i].m_specialId == 0 && m_effects[i].m_value <= 0)
            RemoveEffect(i);
    if (total > 0)
        SetHP(static_cast<int32_t>(std::max<int64_t>(int64_t{m_hp} - total, INT32_MIN)));
}

void CPerson::SetHP(int32_t hp)
{
    if (!m_immortal || hp >= m_hp)
        m_hp = hp;
}

void CPerson::RestoreVitals()
{
    const int32_t id = m_state.m_id;
    // Kept: life and energy go 999 above their maxima, and the rules object brings
    // them down when it next recomputes them.
    m_hp = (g_pRoleSystem != nullptr ? g_pRoleSystem->GetMaxLife(id) : 0) + 999;
    m_mana = (g_pRoleSystem != nullptr ? g_pRoleSystem->GetMaxEnergy(id) : 0) + 999;
    m_ap = g_pRoleSystem != nullptr ? g_pRoleSystem->GetMaxActionPoints(id, 0) : 0;
    UpdateNetState();
}

void CPerson::SetAppearance(SWearDesc* first, SWearDesc* second)
{
    IPersonData* data = g_pEngine != nullptr ? g_pEngine->m_pPersonData : nullptr;
    if (data == nullptr)
        return;
    uint32_t key = 0;
    SPersonData* resource = data->AcquireHero(first, &key);
    // An outfit the host cannot compose leaves the person as it looked.
    if (resource == nullptr)
        return;
    const int32_t previous[2] = {m_state.m_hSprite, m_hSprite2};
    m_state.m_hSprite = static_cast<int32_t>(key);
    key = 0;
    m_hSprite2 = data->AcquireHero(second, &key) != nullptr ? static_cast<int32_t>(key) : -1;
    for (int32_t id : previous)
        if (id != -1)
            data->ReleasePersonById(id);
    if (!m_resourceByName.empty())
        data->ReleasePerson(m_resourceByName.c_str());
    m_resourceByName.Assign("");
    SetResourceDefaults(resource);
}

int32_t CPerson::GetTradeServices() const
{
    int32_t bits = 0;
    for (int32_t i = 0; i < 5; ++i)
        if (m_tradePanel[i] != 0)
            bits |= 1 << i;
    return bits;
}

int32_t CPerson::IsFriendOf(const CPerson* other) const
{
    if (other == nullptr)
        return 0;
    const CPerson* leader = FindById(m_leaderId);
    const int32_t tribe = leader != nullptr ? leader->m_tribe : m_tribe;
    const int32_t relation = g_pTribes != nullptr ? g_pTribes->GetRelation(tribe, other->m_tribe) : NEUTRAL;
    return relation > EVIL ? 1 : 0;
}
