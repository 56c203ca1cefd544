// The id allocator of a level's objects.
#include "server/core/IdAllocator.h"

// Keeps one slot per id, holding the id itself while taken, and searches them circularly for a
// free one.
void CIdAllocator::Reset()
{
    for (uint32_t& slot : m_slots)
        slot = FREE;
    m_cursor = 0;
}

int32_t CIdAllocator::Alloc()
{
    for (int32_t tried = 0; tried < ID_COUNT; ++tried)
    {
        if (m_slots[m_cursor] == FREE)
        {
            m_slots[m_cursor] = m_cursor;
            return static_cast<int32_t>(m_cursor);
        }
        m_cursor = (m_cursor + 1) % ID_COUNT;
    }
    // After 256 steps the cursor is back where it started.
    return -1;
}

void CIdAllocator::Free(int32_t id)
{
    if (id >= 0 && id < ID_COUNT)
        m_slots[id] = FREE;
}
