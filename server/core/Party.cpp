// The party list and the placement of its members in a level.
#include "server/core/Party.h"

#include "server/core/ClientSlot.h"
#include "server/world/Person.h"

#include <algorithm>
#include <cstring>

namespace
{
bool IsDying(const CPerson& person)
{
    return person.m_hp < 1 || person.m_isZombie != 0;
}
} // namespace

CParty::CParty(CObjectTable& objects) : m_objects(objects) {}

CParty::~CParty()
{
    ReleaseAll();
}

// The table's listeners are few: the party is one only while it has members.
void CParty::Add(CPerson* person)
{
    if (person == nullptr || IsMember(person) || m_count >= CAPACITY)
        return;
    if (m_count == 0 && !m_objects.AddListener(this))
        return;
    m_members[m_count++] = person;
}

void CParty::Remove(CPerson* person)
{
    CPerson** end = m_members + m_count;
    CPerson** found = std::find(m_members, end, person);
    if (found == end)
        return;
    std::copy(found + 1, end, found);
    m_members[--m_count] = nullptr;
    if (m_count == 0)
        m_objects.RemoveListener(this);
}

int32_t CParty::IsMember(const CPerson* person) const
{
    return std::find(m_members, m_members + m_count, person) != m_members + m_count ? 1 : 0;
}

CPerson* CParty::Get(int32_t index) const
{
    return index >= 0 && index < m_count ? m_members[index] : nullptr;
}

int32_t CParty::FindMemberOfClient(const SClientSlot* slot) const
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        const CPerson* member = m_members[i];
        // A dead member (its client dropped, say) is nobody's to play.
        if (IsDying(*member))
            continue;
        if (member->m_awaitingPlayer != 0 ||
            (slot != nullptr && std::strcmp(member->m_clientAddress.c_str(), slot->m_address.c_str()) == 0))
            return i;
    }
    return -1;
}

int32_t CParty::Place(CPerson* member, int32_t x, int32_t y, int32_t direction)
{
    // A member the table holds already stands in this level (a follower whose old
    // leader's id another leader has here, say): placed again, it would be held
    // under two ids and freed under one.
    if (member == nullptr || m_objects.Get(member->m_state.m_id) == member)
        return -1;
    const int32_t id = m_objects.AllocId();
    if (id < 0)
        return -1;
    // Its cells go while they still carry its old id.
    member->UnmarkCells();
    member->Reset(id);
    member->m_actions.Clear();
    const bool awaited = member->m_awaitingPlayer != 0;
    if (awaited)
        member->SetCell(member->m_cellX, member->m_cellY, member->GetCoarseDirection());
    else
        member->SetCell(x, y, direction);
    member->m_awaitingPlayer = 0;
    if (!m_objects.Register(id, member))
        return -1;
    if (awaited)
        member->OnLevelEntered();
    member->UpdateNetState();
    return id;
}

void CParty::ReleaseAll()
{
    // The list is emptied first: a member leaves it again as it is destroyed.
    CPerson* members[CAPACITY];
    const int32_t count = m_count;
    std::copy(m_members, m_members + count, members);
    std::fill(m_members, m_members + CAPACITY, nullptr);
    if (m_count != 0)
        m_objects.RemoveListener(this);
    m_count = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        CPerson* member = members[i];
        if (m_objects.Get(member->m_state.m_id) == member)
            continue;
        member->Release();
        delete member;
    }
}

void CParty::DetachMembers()
{
    m_detaching = true;
    for (int32_t i = 0; i < m_count; ++i)
    {
        CPerson* member = m_members[i];
        const int32_t id = member->m_state.m_id;
        // A dead member stays with the level and goes with it: carried along, it
        // would wait in the party for ever.
        if (m_objects.Get(id) != member || IsDying(*member))
            continue;
        // Its cells are the grid's being left: in the next level another object
        // may stand there under its id.
        member->UnmarkCells();
        member->m_markedCount = 0;
        // A talk ends with the level it was held in: the partner stays behind (or
        // comes under a new id), and a member left waiting for it would stand
        // still in every level after.
        member->m_busy = 0;
        member->m_talking = 0;
        member->m_partnerId = -1;
        m_objects.Detach(id);
    }
    m_detaching = false;
}

void CParty::OnObjectRemoved(int32_t id)
{
    if (m_detaching)
        return;
    const CServerObject* leaving = m_objects.Get(id);
    for (int32_t i = 0; i < m_count; ++i)
    {
        if (static_cast<const CServerObject*>(m_members[i]) == leaving)
        {
            Remove(m_members[i]);
            return;
        }
    }
}
