// The hero's party seen from the leader: followers join and leave, each carries a
// copy of the leader's list, and the leader's role data names them (words 56 to
// 59); and a wronged person's tribe turns against the wrongdoer's.
#include "server/world/Person.h"

#include "server/core/ClientCalls.h"
#include "server/core/GameServer.h"
#include "server/core/LogFile.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/Tribes.h"
#include "server/world/PersonLinks.h"

#include <algorithm>
#include <cstring>

int32_t CPerson::AddToParty(int32_t memberId)
{
    CPerson* member = FindById(memberId);
    if (member == nullptr || m_followerCount >= ROLE_PARTY_COUNT)
        return -1;
    PartyAddMember(member);
    if (m_followerCount < m_maxFollowers && m_followerCount < ROLE_PARTY_COUNT)
        m_followers[m_followerCount++] = memberId;
    member->m_controlMode = 1;
    member->m_leaderId = m_state.m_id;
    // A follower's way to its leader is searched to the end, however long.
    member->m_pathRequest.m_clip = 0;
    member->m_nameKind = 2;
    member->m_nameId = DynamicTechNameId(member->m_techName.c_str());
    ClientPrint("Персонаж \"%s\" вступил в партию героя.", member->GetDisplayName());
    SyncParty();
    return ROLE_PARTY_COUNT - m_followerCount;
}

int32_t CPerson::RemoveFromParty(int32_t memberId)
{
    if (m_followerCount <= 0)
        return ROLE_PARTY_COUNT;
    CPerson* member = FindById(memberId);
    int32_t place = -1;
    for (int32_t i = 0; i < m_followerCount && i < ROLE_PARTY_COUNT; ++i)
        if (m_followers[i] == memberId)
        {
            place = i;
            break;
        }
    // Someone who is no follower of this leader stays as it is: the hero among
    // them, whom the server's party list must keep.
    if (member == nullptr || place < 0)
        return ROLE_PARTY_COUNT - m_followerCount;
    PartyRemoveMember(member);
    member->m_leaderId = -1;
    member->m_controlMode = 2;
    ClientPrint("Персонаж \"%s\" исключен из партии героя.", member->GetDisplayName());
    const int32_t count = std::min(m_followerCount, ROLE_PARTY_COUNT);
    for (int32_t i = place; i + 1 < count; ++i)
        m_followers[i] = m_followers[i + 1];
    m_followers[count - 1] = -1;
    m_followerCount = count - 1;
    SyncParty();
    return ROLE_PARTY_COUNT - m_followerCount;
}

void CPerson::SyncParty()
{
    const int32_t count = std::clamp(m_followerCount, 0, ROLE_PARTY_COUNT);
    for (int32_t i = 0; i < count; ++i)
        if (CPerson* follower = FindById(m_followers[i]); follower != nullptr && follower != this)
        {
            std::memcpy(follower->m_followers, m_followers, sizeof(m_followers));
            follower->m_followerCount = m_followerCount;
            follower->m_maxFollowers = m_maxFollowers;
        }
    for (int32_t i = 0; i < ROLE_PARTY_COUNT; ++i)
        m_role.m_words[ROLE_PARTY + i] = i < count ? m_followers[i] : -1;
    if (g_pRoleSystem != nullptr)
        g_pRoleSystem->Refresh(m_state.m_id);
}

CPerson* CPerson::FindPartyMember(const char* techName) const
{
    if (techName == nullptr)
        return nullptr;
    for (int32_t i = 0; i < m_followerCount && i < ROLE_PARTY_COUNT; ++i)
    {
        CPerson* member = FindById(m_followers[i]);
        if (member != nullptr && std::strcmp(member->m_techName.c_str(), techName) == 0)
            return member;
    }
    return nullptr;
}

void CPerson::ClearParty()
{
    m_followerCount = 0;
    m_leaderId = -1;
}

void CPerson::OnAttackedBy(int32_t attackerId, int32_t relation)
{
    if (PersonType() == PERSON_TYPE_CHILD)
    {
        TurnResume();
        if (m_pLog != nullptr)
            m_pLog->Printf("Stop pause\n");
        return;
    }
    const CPerson* attacker = FindById(attackerId);
    if (attacker != nullptr && g_pTribes != nullptr)
        g_pTribes->SetRelation(m_tribe, attacker->m_tribe, static_cast<ERelation>(relation));
}
