// A set of bits over the host's memory manager, with the count of set bits kept
// as bits change: the used-bit map of the server's id-indexed tables and of the
// network server's baselines.
#pragma once

#include <cstdint>

class CBitArray
{
  public:
    CBitArray() = default;
    ~CBitArray();
    CBitArray(const CBitArray&) = delete;
    CBitArray& operator=(const CBitArray&) = delete;

    // Room for capacity bits, all clear; false (and no room) when the memory
    // manager refuses the block. An earlier block is released first.
    bool Create(int32_t capacity);
    void Free();

    // Bits outside 0..capacity-1 read as clear and are never written.
    bool Test(int32_t index) const;
    // The lowest set bit at or after from, -1 when none: whole clear bytes are
    // passed at once, as the tables' walks go from one used id to the next.
    int32_t NextSet(int32_t from) const;
    void Set(int32_t index);
    void Clear(int32_t index);
    void ClearAll();
    // Sets every bit that is set in the other array (within both capacities); bits
    // already set here stay set. The set count follows.
    void CopyFrom(const CBitArray& other);

    void Swap(CBitArray& other);

    int32_t Capacity() const { return m_capacity; }
    int32_t SetCount() const { return m_setCount; }

  private:
    uint8_t* m_pBits = nullptr;
    int32_t m_capacity = 0; // in bits
    int32_t m_size = 0;     // bytes of the block: capacity / 8 + 1
    int32_t m_setCount = 0;
};
