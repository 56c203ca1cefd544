// The turn manager of turn-based rounds, as far as the world's objects use it: the
// time the current turn began, the word a walking person sets, and the resumption
// of a suspended turn. g_pTurnManager is null while no turn manager is made; every
// caller tests it and does without.
#pragma once

#include <cstdint>

class CTurnManager
{
  public:
    // The suspended actor's turn goes on: it answers force when nothing was
    // suspended, else the actor gets its turn back.
    int32_t Resume(int32_t force);

    // An animation frame of a walk, turn, blow, spell, hit or death: the time limit
    // of a computer's turn counts from the last one.
    void MarkActivity(uint32_t now)
    {
        m_turnStart = now;
        m_activity = 1;
    }

    uint32_t m_turnStart = 0;
    int32_t m_activity = 0;
    int32_t m_resumePending = 0;
    int32_t m_endPending = 0;
    int32_t m_currentActor = -1;
    int32_t m_suspendedActor = -1;
};

extern CTurnManager* g_pTurnManager;
