// The turn manager of turn-based rounds: at the start of a round it orders the
// living persons by initiative, highest first, hands the turn to each in turn after
// a short pause, waits while spells are in flight, ends a computer person's turn
// after 8 seconds, and when the order is used up advances the game clock by one
// round and starts the next. Outside turn-based mode everyone may act.
// g_pTurnManager is null while no manager is made; every caller tests it and then
// lets everyone act.
#pragma once

#include <cstdint>

class CCVar;

struct STurnOrderEntry
{
    int32_t m_id;
    int32_t m_initiative;
    int32_t m_reserved; // 0
};
static_assert(sizeof(STurnOrderEntry) == 12);

class CTurnManager
{
  public:
    static constexpr int32_t MAX_ORDER = 512;
    // A computer person's turn passes after this long without an end of its own.
    static constexpr uint32_t TURN_LIMIT_MS = 8000;

    // Declares gv_pause_start_round (2000 ms) and gv_pause_between_turn (200 ms).
    CTurnManager();

    // Turn-based mode begins: the first actor is chosen after the start pause, and
    // the game clock stands still.
    void Start();
    // Turn-based mode ends: nobody has the turn, nothing waits to be chosen, and
    // the game clock runs again.
    void Stop();
    // Every server frame.
    void Update();

    // Ends whoever's turn it is; while a spell flies (and not forced) only marks
    // the end, which the first frame after the spell has landed carries out.
    void EndTurn(int32_t force);
    // Ends the turn only when it is that person's: a person that ends "its" turn
    // while another acts changes nothing.
    void EndTurnOf(int32_t id, int32_t force);
    // The actor's turn is parked (a reaction of another runs); nobody acts.
    void Suspend();
    // The suspended actor gets its turn back; force when nothing was suspended.
    // Unforced while a spell flies it only marks the resumption and answers 1.
    int32_t Resume(int32_t force);
    // 1 when the person may act: its turn, or turn-based mode is off.
    int32_t IsTurnOf(int32_t id) const;
    // -1 when a's initiative is higher, 1 when lower, 0 when equal.
    static int32_t CompareInitiative(const STurnOrderEntry& a, const STurnOrderEntry& b);
    // The next actor of the order (rebuilt first when asked), which starts its
    // turn; -1 when the order is used up.
    int32_t NextActor(int32_t rebuild);

    // An animation frame of a walk, turn, blow, spell, hit or death: the time limit
    // of a computer's turn counts from the last one.
    void MarkActivity(uint32_t now)
    {
        m_turnStart = now;
        m_activity = 1;
    }
    // The current turn counts from now.
    void MarkTurnStart(uint32_t now) { m_turnStart = now; }
    // The end of the frame forgets this frame's activity.
    void ClearActivity() { m_activity = 0; }
    // 1 during the frame in which a round ended.
    int32_t IsNewRound() const { return m_newRound; }

    uint32_t m_turnStart = 0;
    int32_t m_activity = 0;
    int32_t m_resumePending = 0;
    int32_t m_endPending = 0;
    int32_t m_currentActor = -1;
    int32_t m_suspendedActor = -1;
    // A choice of the next actor waits for this host time. The flag says that one
    // waits: every value of the time is a time, 0 as well, since the host timer
    // wraps.
    uint32_t m_nextActorTime = 0;
    int32_t m_choicePending = 0;
    int32_t m_rebuild = 0;
    int32_t m_newRound = 0;
    int32_t m_orderIndex = 0;
    int32_t m_orderLength = 0;
    STurnOrderEntry m_order[MAX_ORDER] = {};

  private:
    // The clock moves on by one round of gv_seconds_per_turn game seconds.
    void AdvanceClock();
    // Whether the turn is held to the limit: a parked turn, or the turn of anyone
    // but a player's person.
    bool IsLimited() const;

    CCVar* m_pPauseStartRound = nullptr;
    CCVar* m_pPauseBetweenTurn = nullptr;
};

extern CTurnManager* g_pTurnManager;
