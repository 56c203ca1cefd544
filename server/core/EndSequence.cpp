// The end sequences: titles for client 0, then the next map or the end of the game.
#include "server/core/EndSequence.h"

#include "runtime/FormatTemp.h"
#include "server/core/ClientSlots.h"
#include "server/core/ServerGlobals.h"

#include <cstring>

namespace
{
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

bool CEndSequence::ShowTitles(int32_t titlesId)
{
    SClientSlot* first = m_clients.Get(0);
    if (first == nullptr || first->m_personId == -1)
        return false;
    ExecuteServerLine("gv_pause 1", 1);
    // A full queue loses the titles, not the sequence: the names are kept.
    first->QueueActivization(ACT_TITLES, titlesId);
    m_active = 1;
    return true;
}

void CEndSequence::StartTitlesThenMap(int32_t titlesId, const char* mapName, const char* entranceName)
{
    if (!ShowTitles(titlesId))
        return;
    CopyName(m_nextMap, mapName);
    CopyName(m_nextEntrance, entranceName);
}

void CEndSequence::StartTitlesThenFinish(int32_t titlesId, int32_t finishCode)
{
    if (!ShowTitles(titlesId))
        return;
    m_finishCode = finishCode;
    m_nextMap[0] = '\0';
    m_nextEntrance[0] = '\0';
}

void CEndSequence::Reset()
{
    m_active = 0;
    m_finishCode = -1;
    m_nextMap[0] = '\0';
    m_nextEntrance[0] = '\0';
}

// Kept: titles that end with neither a map nor a finish code still queue
// "ch_finish_game -1"; the client library decides what that means.
void CEndSequence::OnTitlesDone()
{
    if (m_nextMap[0] != '\0')
    {
        m_clients.SetNextSpawnEntrance(m_nextEntrance);
        ExecuteServerLine(FormatTemp("map %s", m_nextMap), 1);
    }
    else
        ExecuteServerLine(FormatTemp("ch_finish_game %d", m_finishCode), 1);
    Reset();
    ExecuteServerLine("gv_pause 0", 1);
}
