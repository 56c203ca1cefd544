// An id-indexed table of pointers with a used bit per index: the object table and
// the client slots of the server object. An index is in use when its bit is set;
// the pointer of a free index is never read.
#pragma once

#include "runtime/Allocation.h"
#include "runtime/BitArray.h"

#include <cstdint>
#include <cstring>

template <typename T> class CSlotTable
{
  public:
    // False when the memory manager refuses either block: the table stays empty.
    bool Create(int32_t capacity)
    {
        Free();
        if (capacity < 0)
            return false;
        auto* entries = static_cast<T**>(SysAlloc(sizeof(T*) * static_cast<size_t>(capacity)));
        if (entries == nullptr || !m_used.Create(capacity))
        {
            SysFree(entries);
            return false;
        }
        std::memset(entries, 0, sizeof(T*) * static_cast<size_t>(capacity));
        m_pEntries = entries;
        m_capacity = capacity;
        return true;
    }

    ~CSlotTable() { Free(); }

    void Free()
    {
        SysFree(m_pEntries);
        m_pEntries = nullptr;
        m_used.Free();
        m_capacity = 0;
    }

    // Grows to the new capacity keeping every pointer and bit; false (and the
    // table unchanged) when the new blocks cannot be had.
    bool Grow(int32_t capacity)
    {
        if (capacity <= m_capacity)
            return true;
        CSlotTable<T> larger;
        if (!larger.Create(capacity))
            return false;
        if (m_pEntries != nullptr)
            std::memcpy(larger.m_pEntries, m_pEntries, sizeof(T*) * static_cast<size_t>(m_capacity));
        larger.m_used.CopyFrom(m_used);
        Swap(larger);
        return true;
    }

    bool IsUsed(int32_t index) const { return m_used.Test(index); }
    // Null for an index that is not in use.
    T* Get(int32_t index) const { return IsUsed(index) ? m_pEntries[index] : nullptr; }

    // Stores the pointer and sets the bit; an index at or beyond the capacity grows
    // the table to index + 5 first. False when the index is negative or the table
    // cannot grow.
    bool Put(int32_t index, T* entry)
    {
        if (index < 0 || (index >= m_capacity && !Grow(index + 5)))
            return false;
        m_pEntries[index] = entry;
        m_used.Set(index);
        return true;
    }

    // Clears the bit and the pointer.
    void Remove(int32_t index)
    {
        if (!IsUsed(index))
            return;
        m_pEntries[index] = nullptr;
        m_used.Clear(index);
    }

    void ClearAll()
    {
        if (m_pEntries != nullptr)
            std::memset(m_pEntries, 0, sizeof(T*) * static_cast<size_t>(m_capacity));
        m_used.ClearAll();
    }

    // The lowest used index at or after from, -1 when none.
    int32_t NextUsed(int32_t from) const
    {
        const int32_t i = m_used.NextSet(from);
        return i < m_capacity ? i : -1;
    }

    int32_t Capacity() const { return m_capacity; }
    int32_t UsedCount() const { return m_used.SetCount(); }

  private:
    void Swap(CSlotTable<T>& other)
    {
        T** entries = m_pEntries;
        m_pEntries = other.m_pEntries;
        other.m_pEntries = entries;
        int32_t capacity = m_capacity;
        m_capacity = other.m_capacity;
        other.m_capacity = capacity;
        m_used.Swap(other.m_used);
    }

    T** m_pEntries = nullptr;
    CBitArray m_used;
    int32_t m_capacity = 0;
};
