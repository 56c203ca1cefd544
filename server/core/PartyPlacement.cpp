// The party put onto the grid: the cell a spawning player arrives on, a member
// placed under a new id, its followers placed round it, the member a client
// takes, the members' sound shaders at a level entry, and the message a player
// gets when the game is over.
#include "runtime/CVarList.h"
#include "runtime/api/IPersonData.h"
#include "server/core/ClientSlot.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"
#include "server/world/PersonScript.h"

namespace
{
// A player arrives where a body of 3 x 3 cells fits.
constexpr SCellPoint kSpawnFootprint[9] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0},
                                           {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
constexpr int32_t TEXT_GAME_OVER = 212;

// The nearest cell from (x, y) where the footprint is free; (x, y) when none is.
SCellPoint NearestFreeCell(const SCellPoint* footprint, int32_t count, int32_t x, int32_t y)
{
    SCellPoint cell{x, y};
    if (g_pPathFinder == nullptr)
        return cell;
    SPathRequest request{};
    request.m_pFootprint = footprint;
    request.m_footprintCount = count;
    request.m_goalOccupantId = -1;
    g_pPathFinder->FindNearestFreeCell(&cell, &request, x, y);
    return cell;
}
} // namespace

SCellPoint CGameServer::FindSpawnCell(int32_t x, int32_t y)
{
    // In single player the hero arrives on the entrance cell, taken or not.
    if (gv_is_multiplayer == nullptr || gv_is_multiplayer->m_nValue == 0)
        return SCellPoint{x, y};
    return NearestFreeCell(kSpawnFootprint, 9, x, y);
}

int32_t CGameServer::FindPartyMemberOfClient(const SClientSlot* slot) const
{
    return m_party.FindMemberOfClient(slot);
}

int32_t CGameServer::PlacePartyMember(CPerson* member, int32_t x, int32_t y, int32_t direction)
{
    if (member == nullptr)
        return -1;
    // Its followers and leader are taken again under the new ids (PlaceFollowers).
    member->ClearParty();
    return m_party.Place(member, x, y, direction);
}

void CGameServer::PlaceFollowers(CPerson* leader, int32_t oldLeaderId, int32_t x, int32_t y,
                                 int32_t direction)
{
    if (leader == nullptr || oldLeaderId < 0)
        return;
    for (int32_t i = 0; i < m_party.Count(); ++i)
    {
        CPerson* member = m_party.Get(i);
        if (member == nullptr || member == leader || member->m_leaderId != oldLeaderId)
            continue;
        const SCellPoint cell = NearestFreeCell(member->m_pFootprint, member->m_footprintCount, x, y);
        const int32_t id = PlacePartyMember(member, cell.x, cell.y, direction);
        if (id < 0)
            continue;
        leader->AddToParty(id);
        member->SetRouteType(RANDOM_RADIUS);
        if (g_pEngine != nullptr && g_pEngine->m_pfnSpawnBaseline != nullptr)
            g_pEngine->m_pfnSpawnBaseline(&member->m_state);
    }
}

void CGameServer::ReloadPartySoundShaders()
{
    IPersonData* data = g_pEngine != nullptr ? g_pEngine->m_pPersonData : nullptr;
    if (data == nullptr)
        return;
    for (int32_t i = 0; i < m_party.Count(); ++i)
    {
        CPerson* member = m_party.Get(i);
        if (member != nullptr && member->m_pResource != nullptr)
            data->LoadSoundShader(member->m_pResource);
    }
}

void CGameServer::ShowDeathMessage(int32_t client)
{
    if (SClientSlot* slot = m_clients.Get(client))
        slot->QueueActivization(ACT_MESSAGE, TEXT_GAME_OVER);
}
