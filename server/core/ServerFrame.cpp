// One server frame, the turn-based reconcile, the end sequences that scripts
// start and the search for a free cell beside item piles.
#include "runtime/FormatTemp.h"
#include "runtime/api/GameStartInfo.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"

#include <cstring>

namespace
{
CGameStartInfo* StartInfo()
{
    return g_pEngine != nullptr ? g_pEngine->m_pStartInfo : nullptr;
}

void CopyName(char (&out)[260], const char* name)
{
    out[0] = '\0';
    if (name != nullptr)
    {
        std::strncpy(out, name, sizeof(out) - 1);
        out[sizeof(out) - 1] = '\0';
    }
}
} // namespace

void CGameServer::Frame()
{
    // The one-time pass after a level was entered or a game loaded.
    if (m_postLoad)
    {
        ForEachObject([](CServerObject& object) { object.OnLevelEntered(); });
        m_postLoad = 0;
    }
    // A request for turn-based mode lasts one frame.
    m_turnBasedRequest = 0;

    // Every object, taking after each the next used id above it: objects added
    // with a higher id are updated in this frame, removed ones are skipped.
    ForEachObject([](CServerObject& object) { object.Update(); });

    // Finished objects leave, then the turn-based mode follows this frame's request.
    FlushRemovals();
    SetTurnBased(0);

    // An area transition the client library left in the start information.
    if (CGameStartInfo* start = StartInfo())
    {
        SGameTime time{};
        if (start->GetTime(&time))
        {
            start->GetTransitionTarget(m_lastGlobalMapTarget);
            const char* area = start->GetAreaName();
            if (area == nullptr)
                area = "";
            ExecuteServerLine(FormatTemp(start->IsRandomArea() ? "load_area %s" : "map %s", area), 1);
            m_nextSpawnEntrance.Assign("GM");
            start->ClearValid();
        }
    }

    // The object under the player's focus.
    m_focusedObjectId = -1;
    if (GetClientGame() != nullptr)
    {
        const int32_t id = ClientGetFocusedEntity();
        if (m_objects.IsUsed(id))
            m_focusedObjectId = id;
    }
}

void CGameServer::SetTurnBased(int32_t force)
{
    if (force)
        m_turnBasedRequest = 1;
    const int32_t wanted = force ? 1 : m_turnBasedRequest;
    if (wanted == m_turnBased)
        return;
    if (wanted)
    {
        g_stayState = 1;
        g_stayAnimation = 2;
        g_walkAnimation = 4;
        ForEachObject([](CServerObject& object) { object.EnterTBMode(); });
        m_turnBased = 1;
        return;
    }
    // Leaving waits for the last round to end once rounds are counted; without a
    // turn manager every frame ends a round.
    EnterRealTime();
}

void CGameServer::EnterRealTime()
{
    g_walkAnimation = 5;
    g_stayState = 0;
    g_stayAnimation = 0;
    ForEachObject([](CServerObject& object) { object.EnterRTMode(); });
    m_turnBased = 0;
}

void CGameServer::ResetEndSequence()
{
    m_endActive = 0;
    m_endFinishCode = -1;
    m_endNextMap[0] = '\0';
    m_endNextEntrance[0] = '\0';
}

void CGameServer::StartTitlesThenMap(int32_t titlesId, const char* mapName, const char* entranceName)
{
    SClientSlot* first = m_clients.Get(0);
    if (first == nullptr || first->m_personId == -1)
        return;
    ExecuteServerLine("gv_pause 1", 1);
    first->QueueActivization(ACT_TITLES, titlesId);
    m_endActive = 1;
    CopyName(m_endNextMap, mapName);
    CopyName(m_endNextEntrance, entranceName);
}

void CGameServer::StartTitlesThenFinish(int32_t titlesId, int32_t finishCode)
{
    SClientSlot* first = m_clients.Get(0);
    if (first == nullptr || first->m_personId == -1)
        return;
    ExecuteServerLine("gv_pause 1", 1);
    first->QueueActivization(ACT_TITLES, titlesId);
    m_endActive = 1;
    m_endFinishCode = finishCode;
    m_endNextMap[0] = '\0';
    m_endNextEntrance[0] = '\0';
}

// Kept: titles that end with neither a map nor a finish code still queue
// "ch_finish_game -1"; the client library decides what that means.
void CGameServer::OnTitlesDone()
{
    if (m_endNextMap[0] != '\0')
    {
        m_nextSpawnEntrance.Assign(m_endNextEntrance);
        ExecuteServerLine(FormatTemp("map %s", m_endNextMap), 1);
    }
    else
        ExecuteServerLine(FormatTemp("ch_finish_game %d", m_endFinishCode), 1);
    ResetEndSequence();
    ExecuteServerLine("gv_pause 0", 1);
}

CGameServer::SCell CGameServer::FindFreeItemCell(int32_t x, int32_t y)
{
    m_markedCount = 0;
    m_searchTail = m_searchHead;
    for (int32_t id = GetFirstObjectId(); id >= 0; id = GetNextObjectId(id))
    {
        const SObjectState& state = m_objects.Get(id)->m_state;
        if ((state.m_type & 0x3e) == OBJECT_ITEM && state.m_animation != 0 &&
            m_markedCount < m_markedCapacity)
            m_markedCells[m_markedCount++] = SCell{state.m_x, state.m_y};
    }

    // Each marked cell enters the ring once: the same answer as a search that
    // queues repeats (a repeat tests neighbours already known to be marked), and at
    // most 256 centres ever wait, so the ring of 512 never overflows and the search
    // ends on a cell that is not marked.
    bool queued[MARKED_CELLS] = {};
    static constexpr int32_t DX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    static constexpr int32_t DY[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    SCell out{x, y};
    SCell centre{x, y};
    for (;;)
    {
        for (int k = 0; k < 8; ++k)
        {
            out = SCell{centre.x + DX[k], centre.y + DY[k]};
            int32_t marked = -1;
            for (int32_t i = 0; i < m_markedCount && marked < 0; ++i)
                if (m_markedCells[i].x == out.x && m_markedCells[i].y == out.y)
                    marked = i;
            if (marked < 0)
                return out;
            if (!queued[marked])
            {
                queued[marked] = true;
                m_searchRing[m_searchTail & (SEARCH_RING - 1)] = out;
                ++m_searchTail;
            }
        }
        if (m_searchHead == m_searchTail)
            return out; // cannot happen while some neighbour of a marked cell is free
        centre = m_searchRing[m_searchHead & (SEARCH_RING - 1)];
        ++m_searchHead;
    }
}
