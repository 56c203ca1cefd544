// A person's switches between real time and turn-based mode: it draws its weapon
// and gets its action points when the mode begins, puts the weapon away and walks
// on when it ends, and gets its points again at the start of each of its turns.
#include "server/world/Person.h"

#include "server/core/LogFile.h"
#include "server/core/ServerHelpers.h"
#include "server/rules/ServerRoleSystem.h"

#include <algorithm>

void CPerson::StartTurn()
{
    m_walkedUnits = 0;
    m_ap = std::max(0, g_pRoleSystem != nullptr ? g_pRoleSystem->GetMaxActionPoints(m_state.m_id, 0) : 0);
    m_castThisTurn = 0;
}

void CPerson::EnterTBMode()
{
    if (m_pLog != nullptr)
        m_pLog->Printf("Set TB game mode\n");
    ReleaseTalkPartner();
    m_actions.Clear();
    m_actions.Push(AC_ANIM_DONE, PERSON_STATE_START_ATTACK, 0, 0);
    m_walkedUnits = 0;
    m_nextIdleTime =
        m_lastFrameTime + static_cast<uint32_t>(RandomRange(static_cast<int32_t>(m_idleDelayMin),
                                                            static_cast<int32_t>(m_idleDelayMax)));
    m_walkDone = 1;
    m_approachAttacker = 0;
    m_rangedAttackerId = -1;
    StartTurn();
}

void CPerson::EnterRTMode()
{
    // A walk that was still to start goes on once the weapon is away.
    bool walkWaiting = false;
    int32_t goalX = 0;
    int32_t goalY = 0;
    if (!m_actions.IsEmpty() && m_actions.Peek(0).m_command == PERSON_STATE_GO)
    {
        walkWaiting = true;
        goalX = m_actions.Peek(0).m_arg1;
        goalY = m_actions.Peek(0).m_arg2;
    }
    m_actions.Clear();
    m_actions.Push(AC_ANIM_DONE, PERSON_STATE_STOP_ATTACK, 0, 0);
    if (m_personState == PERSON_STATE_GO)
        m_actions.Push(AC_NONE, PERSON_STATE_GO, m_goalX, m_goalY);
    else if (walkWaiting)
        QueueGoTo(goalX, goalY, false);
    m_walkDone = 1;
    m_wasHurt = 0;
}
