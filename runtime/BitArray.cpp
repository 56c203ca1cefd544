// The bit set of the id-indexed tables and the baselines: a block of the memory
// manager and a count.
#include "runtime/BitArray.h"

#include "runtime/Allocation.h"

#include <bit>
#include <cstring>

// Keeps a set of small indexes as bits in one owned block, together with a running count of those
// set. Create must succeed before an index can be stored; until then the capacity is 0 and the
// range checks turn Set, Clear and Test away. Set and Clear change the count only when a bit
// really changes, so it stays equal to the number of set bits.
CBitArray::~CBitArray()
{
    Free();
}

bool CBitArray::Create(int32_t capacity)
{
    // The old block goes first, so a failed Create leaves an empty array, not the former contents.
    Free();
    if (capacity < 0)
        return false;
    // Capacity 10 takes 2 bytes; capacity 0 still takes 1.
    const int32_t size = capacity / 8 + 1;
    auto* bits = static_cast<uint8_t*>(SysAlloc(static_cast<std::size_t>(size), __FILE__, __LINE__));
    if (bits == nullptr)
        return false;
    std::memset(bits, 0, static_cast<size_t>(size));
    m_pBits = bits;
    m_capacity = capacity;
    m_size = size;
    return true;
}

void CBitArray::Free()
{
    SysFree(m_pBits);
    m_pBits = nullptr;
    m_capacity = 0;
    m_size = 0;
    m_setCount = 0;
}

bool CBitArray::Test(int32_t index) const
{
    if (index < 0 || index >= m_capacity)
        return false;
    return (m_pBits[index >> 3] & (1u << (index & 7))) != 0;
}

int32_t CBitArray::NextSet(int32_t from) const
{
    if (from < 0)
        from = 0;
    if (from >= m_capacity)
        return -1;
    const int32_t last = (m_capacity - 1) >> 3;
    int32_t byte = from >> 3;
    // Masks off the bits below the start: from 10 begins in byte 1 with mask 0xfc, so index 10
    // itself can be found.
    uint32_t bits = m_pBits[byte] & (0xffu << (from & 7));
    while (bits == 0)
    {
        if (++byte > last)
            return -1;
        bits = m_pBits[byte];
    }
    const int32_t index = (byte << 3) + std::countr_zero(bits);
    return index < m_capacity ? index : -1;
}

void CBitArray::Set(int32_t index)
{
    if (index < 0 || index >= m_capacity || Test(index))
        return;
    m_pBits[index >> 3] = static_cast<uint8_t>(m_pBits[index >> 3] | (1u << (index & 7)));
    ++m_setCount;
}

void CBitArray::Clear(int32_t index)
{
    if (!Test(index))
        return;
    m_pBits[index >> 3] = static_cast<uint8_t>(m_pBits[index >> 3] & ~(1u << (index & 7)));
    --m_setCount;
}

void CBitArray::ClearAll()
{
    if (m_pBits != nullptr)
        std::memset(m_pBits, 0, static_cast<size_t>(m_size));
    m_setCount = 0;
}

// Adds the other's bits to those already set here, clearing none; indexes beyond the smaller
// capacity are left out.
void CBitArray::CopyFrom(const CBitArray& other)
{
    const int32_t count = other.m_capacity < m_capacity ? other.m_capacity : m_capacity;
    for (int32_t i = 0; i < count; ++i)
        if (other.Test(i))
            Set(i);
}

// Exchanges ownership of the blocks without allocating, so it cannot fail.
void CBitArray::Swap(CBitArray& other)
{
    CBitArray* a = this;
    uint8_t* bits = a->m_pBits;
    int32_t capacity = a->m_capacity, size = a->m_size, count = a->m_setCount;
    a->m_pBits = other.m_pBits;
    a->m_capacity = other.m_capacity;
    a->m_size = other.m_size;
    a->m_setCount = other.m_setCount;
    other.m_pBits = bits;
    other.m_capacity = capacity;
    other.m_size = size;
    other.m_setCount = count;
}
