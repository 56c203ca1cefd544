// What the decisions of the persons the computer controls share: a party member's
// standing order and the one list of targets a decision ranks its enemies in.
#pragma once

#include <cstdint>

class CPerson;

// A party member's standing order (RS_AllyCmd). Only "do not fight" changes a
// decision: such a member always flees. The others are kept and saved as given.
enum EAllyCommand : int32_t
{
    CMD_ALLY_DO_NOT_FIGHT = 0,
    CMD_ALLY_ALL_TARGET = 1,
    CMD_ALLY_WEAK_TARGET = 2,
    CMD_ALLY_HERO_DANGER = 3,
    CMD_ALLY_HERO_TARGET = 4,
    CMD_ALLY_NOT_HERO_TARGET = 5,
};

struct STargetEntry
{
    int32_t m_score;
    CPerson* m_pPerson;
};

// One list for every person: decisions never overlap, and a fight takes its
// fallback targets from what the same person's choice left a moment before.
struct STargetList
{
    static constexpr int32_t CAPACITY = 256;
    STargetEntry m_entries[CAPACITY];
    int32_t m_count;
    int32_t m_capacity;
};

extern STargetList g_aiTargets;

// b's score minus a's: the higher score comes first.
int32_t CompareTargetScore(const STargetEntry* a, const STargetEntry* b);
