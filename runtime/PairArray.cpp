// CPairArray: storage straight from the memory manager. A refused allocation
// leaves the array as it was and the new pair is not stored.
#include "runtime/PairArray.h"

#include "runtime/Allocation.h"

#include <cstring>

namespace
{
// Keeps key/value pairs in one block from SysAlloc and searches them by key or by value. The key
// lookups and Remove go through FindIndex, whose binary search relies on ascending keys:
// InsertSorted finds the right place itself, while Append leaves the order to its caller. Append
// grows with spare room, whereas InsertSorted and Remove normally move to a block of the exact
// size. The old block is freed only after its pairs are copied, so a pointer from GetData or an
// index may be stale after any change.
SPair* AllocPairs(uint64_t count)
{
    return static_cast<SPair*>(SysAlloc(static_cast<std::size_t>(count * sizeof(SPair))));
}
} // namespace

CPairArray::~CPairArray()
{
    Clear();
}

// Returns the array to its initial state; the null pointer makes the next Append allocate a first
// block.
void CPairArray::Clear()
{
    SysFree(m_pPairs);
    m_pPairs = nullptr;
    m_count = 0;
    m_room = 0;
}

// The array still owns the storage it hands out here, so the caller must not free it.
uint32_t CPairArray::GetData(SPair** pairs) const
{
    if (pairs == nullptr)
        return 0;
    *pairs = m_pPairs;
    return m_count;
}

int CPairArray::FindIndex(uint32_t key, uint32_t* index) const
{
    if (index != nullptr)
        *index = 0;
    if (m_count == 0)
        return 0;
    // Up to four pairs are compared one by one, so this path does not depend on the key order.
    if (m_count <= 4)
    {
        for (uint32_t i = 0; i < m_count; ++i)
        {
            if (m_pPairs[i].m_key == key)
            {
                if (index != nullptr)
                    *index = i;
                return 1;
            }
        }
        return 0;
    }
    // The signed difference agrees with the unsigned order while all keys lie less
    // than 2^31 apart, which every stored id does.
    int64_t low = 0;
    // Signed 64-bit bounds let high drop to -1 when the key lies below the first one, which ends
    // the loop.
    int64_t high = static_cast<int64_t>(m_count) - 1;
    while (low <= high)
    {
        // With keys 10, 20, 30, 40, 50 and key 40, mid is 2 and diff 10, so low becomes 3; mid is
        // then 3 and matches.
        int64_t mid = (low + high) / 2;
        int32_t diff = static_cast<int32_t>(key - m_pPairs[mid].m_key);
        if (diff == 0)
        {
            if (index != nullptr)
                *index = static_cast<uint32_t>(mid);
            return 1;
        }
        if (diff > 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return 0;
}

int CPairArray::Find(uint32_t key, uintptr_t* value) const
{
    uint32_t index = 0;
    int found = FindIndex(key, &index);
    // A stored value may itself be 0, so only the return value tells it from an absent key.
    if (value != nullptr)
        *value = found ? m_pPairs[index].m_value : 0;
    return found;
}

int CPairArray::Contains(uint32_t key) const
{
    return FindIndex(key, nullptr);
}

int CPairArray::FindIndexByValue(uintptr_t value, uint32_t* index) const
{
    for (uint32_t i = 0; i < m_count; ++i)
    {
        if (m_pPairs[i].m_value == value)
        {
            if (index != nullptr)
                *index = i;
            return 1;
        }
    }
    if (index != nullptr)
        *index = 0;
    return 0;
}

int CPairArray::FindKeyByValue(uintptr_t value, uint32_t* key) const
{
    uint32_t index = 0;
    // When several pairs hold the value, the key of the lowest index is returned.
    if (!FindIndexByValue(value, &index))
        return 0;
    if (key != nullptr)
        *key = m_pPairs[index].m_key;
    return 1;
}

void CPairArray::Append(uint32_t key, uintptr_t value)
{
    if (m_pPairs == nullptr)
    {
        SPair* pairs = AllocPairs(APPEND_BLOCK);
        if (pairs == nullptr)
            return;
        m_pPairs = pairs;
        m_room = APPEND_BLOCK;
    }
    else if (m_count % APPEND_BLOCK == 0 || m_count >= m_room)
    {
        // The room check only matters for an array that was filled sorted before.
        uint64_t room = static_cast<uint64_t>(m_count) + APPEND_BLOCK + 1;
        // The sum is formed in 64 bits so that a room too large for m_room is refused instead of
        // wrapping.
        if (room > UINT32_MAX)
            return;
        // At 1024 pairs the new block has room for 2049; the modulo test grows it again at 2048.
        SPair* pairs = AllocPairs(room);
        if (pairs == nullptr)
            return;
        std::memcpy(pairs, m_pPairs, m_count * sizeof(SPair));
        SysFree(m_pPairs);
        m_pPairs = pairs;
        m_room = static_cast<uint32_t>(room);
    }
    m_pPairs[m_count].m_key = key;
    m_pPairs[m_count].m_value = value;
    ++m_count;
}

void CPairArray::InsertSorted(uint32_t key, uintptr_t value)
{
    uint32_t at = 0;
    while (at < m_count && m_pPairs[at].m_key <= key)
    {
        if (m_pPairs[at].m_key == key)
        {
            // A key already present gets the new value in place, so keys stay unique and nothing
            // is allocated.
            m_pPairs[at].m_value = value;
            return;
        }
        ++at;
    }
    // Keeps the count from wrapping to 0.
    if (m_count == UINT32_MAX)
        return;
    SPair* pairs = AllocPairs(static_cast<uint64_t>(m_count) + 1);
    if (pairs == nullptr)
        return;
    if (at > 0)
        std::memcpy(pairs, m_pPairs, at * sizeof(SPair));
    // Inserting 20 into keys 10 and 30 gives at = 1: one pair is copied before the new one and one
    // after it.
    pairs[at].m_key = key;
    pairs[at].m_value = value;
    if (m_count > at)
        std::memcpy(pairs + at + 1, m_pPairs + at, (m_count - at) * sizeof(SPair));
    SysFree(m_pPairs);
    m_pPairs = pairs;
    ++m_count;
    m_room = m_count;
}

int CPairArray::Remove(uint32_t key)
{
    uint32_t at = 0;
    if (!FindIndex(key, &at))
        return 0;
    // Removing the last pair goes through Clear, so an empty array holds no block.
    if (m_count == 1)
    {
        Clear();
        return 1;
    }
    SPair* pairs = AllocPairs(m_count - 1);
    if (pairs == nullptr)
    {
        // Without a smaller block the pair is closed up in place.
        std::memmove(m_pPairs + at, m_pPairs + at + 1, (m_count - at - 1) * sizeof(SPair));
        // The block is unchanged here, so m_room keeps its value and the freed place becomes spare
        // room.
        --m_count;
        return 1;
    }
    if (at > 0)
        std::memcpy(pairs, m_pPairs, at * sizeof(SPair));
    if (m_count - at - 1 > 0)
        std::memcpy(pairs + at, m_pPairs + at + 1, (m_count - at - 1) * sizeof(SPair));
    SysFree(m_pPairs);
    m_pPairs = pairs;
    --m_count;
    m_room = m_count;
    return 1;
}
