// The turn manager: the order of a round, the pauses before and between turns, the
// wait for spells in flight, the time limit of a computer's turn and the advance of
// the game clock at the end of every round.
#include "server/rules/TurnManager.h"

#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Services.h"
#include "runtime/api/CVarManager.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/Person.h"

#include <algorithm>

CTurnManager* g_pTurnManager = nullptr;

namespace
{
int32_t IntOf(const CCVar* var, int32_t otherwise)
{
    return var != nullptr ? var->m_nValue : otherwise;
}

bool MagicActive()
{
    return g_pGameServer != nullptr && g_pGameServer->AnyMagicActive() != 0;
}

// Host times compare by their signed difference: the timer wraps at 2^32.
bool IsAfter(uint32_t time, uint32_t than)
{
    return static_cast<int32_t>(time - than) > 0;
}

// The caption of the turn debug overlay, shown while d_info_tbsynchr is set.
void DebugCaption(int32_t y)
{
    ClientDebugCaption("Test", 10, y, IntOf(d_info_tbsynchr, 0));
}
} // namespace

CTurnManager::CTurnManager()
{
    if (g_pCVarManager != nullptr)
    {
        m_pPauseStartRound = g_pCVarManager->CreateInt("gv_pause_start_round", 2000, 0);
        m_pPauseBetweenTurn = g_pCVarManager->CreateInt("gv_pause_between_turn", 200, 0);
    }
}

void CTurnManager::Start()
{
    m_currentActor = -1;
    m_nextActorTime = g_frameTime + static_cast<uint32_t>(IntOf(m_pPauseStartRound, 2000));
    m_choicePending = 1;
    if (g_pGameServer != nullptr)
        g_pGameServer->StartObjectTurns();
    m_rebuild = 1;
    if (g_pGameClock != nullptr)
        g_pGameClock->Stop();
    m_turnStart = g_frameTime;
}

void CTurnManager::Stop()
{
    m_currentActor = -1;
    // What waited for a turn-based frame would otherwise run in real time: a
    // choice of the next actor there ends a round and moves the clock on.
    m_choicePending = 0;
    m_endPending = 0;
    m_resumePending = 0;
    m_suspendedActor = -1;
    // A running clock keeps its count: starting it again would drop the time since
    // its last step.
    if (g_pGameClock != nullptr && !g_pGameClock->IsRunning())
        g_pGameClock->Start();
}

int32_t CTurnManager::CompareInitiative(const STurnOrderEntry& a, const STurnOrderEntry& b)
{
    if (a.m_initiative > b.m_initiative)
        return -1;
    return a.m_initiative < b.m_initiative ? 1 : 0;
}

int32_t CTurnManager::NextActor(int32_t rebuild)
{
    m_turnStart = g_frameTime;
    if (g_pGameServer == nullptr)
        return -1;
    CObjectTable& objects = g_pGameServer->Objects();
    if (rebuild)
    {
        m_orderLength = 0;
        for (int32_t id = objects.First(); id >= 0 && m_orderLength < MAX_ORDER; id = objects.Next(id))
        {
            const CServerObject* object = objects.Get(id);
            if ((object->m_state.m_type & 0x3e) != OBJECT_PERSON || object->m_isZombie != 0)
                continue;
            const int32_t initiative = g_pRoleSystem != nullptr ? g_pRoleSystem->GetInitiativeOf(id) : 0;
            m_order[m_orderLength++] = STurnOrderEntry{id, initiative, 0};
        }
        // Persons of equal initiative act in no particular order.
        std::sort(m_order, m_order + m_orderLength,
                  [](const STurnOrderEntry& a, const STurnOrderEntry& b)
                  { return CompareInitiative(a, b) < 0; });
        m_orderIndex = 0;
    }
    // A person removed since the order was built is passed over; one that died and
    // is still there takes its turn, and its own update deals with it.
    while (m_orderIndex < m_orderLength)
    {
        const int32_t id = m_order[m_orderIndex++].m_id;
        CServerObject* object = objects.Get(id);
        if (object == nullptr)
            continue;
        if ((object->m_state.m_type & 0x3e) == OBJECT_PERSON)
            object->StartTurn();
        return id;
    }
    return -1;
}

void CTurnManager::AdvanceClock()
{
    if (g_pGameClock == nullptr)
        return;
    const int32_t seconds = IntOf(gv_seconds_per_turn, 60);
    SGameTime span{};
    span.m_minute = seconds / 60;
    span.m_second = seconds % 60;
    g_pGameClock->AddTime(&span);
}

bool CTurnManager::IsLimited() const
{
    // A turn parked for a reaction that never gives it back is given back and
    // ended, whoever's it is; between turns the pause runs out by itself.
    if (m_currentActor == -1)
        return m_suspendedActor != -1;
    // A player's person has all the time it wants; a client that leaves kills its
    // person, which ends the turn. A removed actor holds nothing up for long.
    const CPerson* person = g_pGameServer != nullptr
                                ? CPerson::FromObject(g_pGameServer->Objects().Get(m_currentActor))
                                : nullptr;
    return person == nullptr || person->m_controlMode != 0;
}

void CTurnManager::Update()
{
    m_newRound = 0;
    if (m_resumePending && !MagicActive())
        Resume(1);
    if (m_endPending && !MagicActive())
        EndTurn(1);
    if (IntOf(gv_pause, 0) != 0)
        m_turnStart = g_frameTime;
    // The limit holds in every game, single player or not: one computer person
    // that never decides would stop every player. With a spell in flight it waits.
    const bool turnBased = IsTurnBasedNow();
    if (turnBased && static_cast<int32_t>(g_frameTime - m_turnStart) > static_cast<int32_t>(TURN_LIMIT_MS) &&
        !MagicActive() && IsLimited())
    {
        Resume(1);
        EndTurn(1);
        m_turnStart = g_frameTime;
    }
    if (!m_choicePending || !IsAfter(g_frameTime, m_nextActorTime))
        return;
    m_choicePending = 0;
    m_currentActor = NextActor(m_rebuild);
    if (m_currentActor == -1)
    {
        // The round is over: the clock moves on, everyone starts a new turn, and a
        // new order begins.
        m_newRound = 1;
        AdvanceClock();
        if (g_pGameServer != nullptr)
            g_pGameServer->StartObjectTurns();
        m_currentActor = NextActor(1);
    }
    m_rebuild = 0;
    DebugCaption(30);
    ClientDebugPrint("Ходит: \t\t%d", m_currentActor);
}

void CTurnManager::EndTurn(int32_t force)
{
    if (!force && MagicActive())
    {
        m_endPending = 1;
        return;
    }
    m_currentActor = -1;
    m_nextActorTime = g_frameTime + static_cast<uint32_t>(IntOf(m_pPauseBetweenTurn, 200));
    m_choicePending = 1;
    DebugCaption(10);
    ClientDebugPrint("%s", "");
    m_endPending = 0;
}

void CTurnManager::EndTurnOf(int32_t id, int32_t force)
{
    if (id != -1 && id == m_currentActor)
        EndTurn(force);
}

void CTurnManager::Suspend()
{
    if (m_currentActor == -1)
        return;
    m_suspendedActor = m_currentActor;
    m_currentActor = -1;
}

int32_t CTurnManager::Resume(int32_t force)
{
    if (m_suspendedActor == -1)
        return force;
    if (!force && MagicActive())
    {
        m_resumePending = 1;
        return 1;
    }
    m_currentActor = m_suspendedActor;
    m_suspendedActor = -1;
    m_resumePending = 0;
    return force;
}

int32_t CTurnManager::IsTurnOf(int32_t id) const
{
    if (g_pGameServer == nullptr || g_pGameServer->IsTurnBased() == 0)
        return 1;
    return id == m_currentActor ? 1 : 0;
}
