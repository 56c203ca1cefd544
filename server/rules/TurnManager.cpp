// The turn manager's singleton and the resumption of a suspended turn.
#include "server/rules/TurnManager.h"

CTurnManager* g_pTurnManager = nullptr;

int32_t CTurnManager::Resume(int32_t force)
{
    if (m_suspendedActor == -1)
        return force;
    // An unforced resume goes on at once as well: nothing here tracks spells in
    // flight that it would wait for.
    m_currentActor = m_suspendedActor;
    m_suspendedActor = -1;
    m_resumePending = 0;
    return force;
}
