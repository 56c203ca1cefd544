// The small records a person keeps of others and of its spells: whom it saw lately,
// whom the last perception scan found, and its battle spells.
#pragma once

#include <cstdint>

struct SMagicRecord;

// A person seen lately; the time is the game clock's running milliseconds.
struct SRememberedPerson
{
    int32_t m_id;
    int32_t m_cellX;
    int32_t m_cellY;
    uint32_t m_time;
};

// A person of the last perception scan.
struct SSeenPerson
{
    int32_t m_id;
    int32_t m_heard; // 1: only heard
    int32_t m_distance;
    int32_t m_relation; // ERelation toward the seen person's tribe
};

struct SBattleSpell
{
    const SMagicRecord* m_pMagic;
    int32_t m_unused;
};
