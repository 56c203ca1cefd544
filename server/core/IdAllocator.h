// The object ids of a level, 0 to 255, handed out from a cursor that stays on the
// id just given: an id freed below the cursor comes back only after the search has
// wrapped around.
#pragma once

#include <cstdint>

class CIdAllocator
{
  public:
    static constexpr int32_t ID_COUNT = 256;

    CIdAllocator() { Reset(); }
    void Reset();
    // The next free id at or after the cursor; -1 when all 256 are in use, and the
    // caller then creates nothing.
    int32_t Alloc();
    // An id outside 0 to 255 changes nothing.
    void Free(int32_t id);
    bool IsUsed(int32_t id) const { return id >= 0 && id < ID_COUNT && m_slots[id] != FREE; }

  private:
    static constexpr uint32_t FREE = 0xffffffffu;
    uint32_t m_slots[ID_COUNT];
    uint32_t m_cursor = 0;
};
