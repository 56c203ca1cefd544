// CObjectArray<T>: a growable array of slots of plain data with a used bit per
// slot. An index is a stable handle; the owner picks free slots, the array only
// marks them. Elements are copied byte for byte on growth and never constructed.
#pragma once

#include "runtime/Allocation.h"
#include "runtime/Exception.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T> class CObjectArray
{
    static_assert(std::is_trivially_copyable_v<T>, "slots hold plain data");

  public:
    // Growth past the index that is set.
    static constexpr uint32_t GROW_STEP = 10;
    // Indices beyond this could not be grown to; they are refused like any other
    // index outside the array.
    static constexpr uint32_t MAX_INDEX = 0x7FFFFFFFu - GROW_STEP;

    CObjectArray() = default;
    virtual ~CObjectArray()
    {
        SysFree(m_pItems);
        SysFree(m_pUsed);
        m_pItems = nullptr;
        m_pUsed = nullptr;
        m_capacity = 0;
    }
    CObjectArray(const CObjectArray&) = delete;
    CObjectArray& operator=(const CObjectArray&) = delete;

    // Returns false, with the array unchanged, when the memory manager refuses.
    bool Resize(uint32_t count);
    int32_t FindNextUsed(int32_t start) const;

    void SetObject(uint32_t index, const T& element)
    {
        if (index > MAX_INDEX)
            throw CException("Index error - Out of boundaries");
        if (index >= m_capacity && !Resize(index + GROW_STEP))
            throw CException("Out of memory: can't grow the slot array");
        std::memcpy(static_cast<void*>(&m_pItems[index]), &element, sizeof(T));
        m_pUsed[index >> 3] |= static_cast<uint8_t>(1u << (index & 7));
    }
    T& GetObject(uint32_t index)
    {
        if (!IsUsed(index))
            throw CException("Warning!!! Using unused element!!! Use SetObject first!!!");
        return m_pItems[index];
    }
    const T& GetObject(uint32_t index) const
    {
        if (!IsUsed(index))
            throw CException("Warning!!! Using unused element!!! Use SetObject first!!!");
        return m_pItems[index];
    }
    void FreeObject(uint32_t index)
    {
        if (index >= m_capacity)
            throw CException("Index error - Out of boundaries");
        m_pUsed[index >> 3] &= static_cast<uint8_t>(~(1u << (index & 7)));
    }
    int IsUsed(uint32_t index) const
    {
        return index < m_capacity && (m_pUsed[index >> 3] & (1u << (index & 7))) != 0 ? 1 : 0;
    }
    void ClearAll()
    {
        if (m_pUsed != nullptr)
            std::memset(m_pUsed, 0, BitmapBytes(m_capacity));
    }
    uint32_t GetCapacity() const { return m_capacity; }
    // Read-only views for tight loops: GetCapacity() slots and one used bit per
    // slot (bit i & 7 of byte i >> 3); only used slots hold data.
    const T* GetSlots() const { return m_pItems; }
    const uint8_t* GetUsedBits() const { return m_pUsed; }

  private:
    static std::size_t BitmapBytes(uint32_t count) { return (static_cast<std::size_t>(count) + 7) / 8; }

    T* m_pItems = nullptr;
    uint32_t m_capacity = 0;
    uint8_t* m_pUsed = nullptr;
};

template <typename T> bool CObjectArray<T>::Resize(uint32_t count)
{
    if (count == 0)
    {
        SysFree(m_pItems);
        SysFree(m_pUsed);
        m_pItems = nullptr;
        m_pUsed = nullptr;
        m_capacity = 0;
        return true;
    }
    T* items = static_cast<T*>(SysAlloc(static_cast<std::size_t>(count) * sizeof(T)));
    uint8_t* used = static_cast<uint8_t*>(SysAlloc(BitmapBytes(count)));
    if (items == nullptr || used == nullptr)
    {
        SysFree(items);
        SysFree(used);
        return false;
    }
    std::memset(used, 0, BitmapBytes(count));
    uint32_t kept = count < m_capacity ? count : m_capacity;
    if (kept > 0)
    {
        std::memcpy(static_cast<void*>(items), m_pItems, static_cast<std::size_t>(kept) * sizeof(T));
        std::memcpy(used, m_pUsed, BitmapBytes(kept));
        // A shrink keeps no used bit beyond the new end in the shared last byte.
        if (kept & 7)
            used[kept >> 3] &= static_cast<uint8_t>((1u << (kept & 7)) - 1);
    }
    SysFree(m_pItems);
    SysFree(m_pUsed);
    m_pItems = items;
    m_pUsed = used;
    m_capacity = count;
    return true;
}

template <typename T> int32_t CObjectArray<T>::FindNextUsed(int32_t start) const
{
    if (start < 0)
        start = 0;
    uint32_t i = static_cast<uint32_t>(start);
    if (m_capacity == 0 || i >= m_capacity)
        return -1;
    // The rest of the first byte bit by bit, then whole bytes, skipping empty ones.
    for (; (i & 7) != 0 && i < m_capacity; ++i)
    {
        if (m_pUsed[i >> 3] & (1u << (i & 7)))
            return static_cast<int32_t>(i);
    }
    for (; i < m_capacity; i += 8)
    {
        uint8_t byte = m_pUsed[i >> 3];
        if (byte == 0)
            continue;
        for (uint32_t bit = 0; bit < 8 && i + bit < m_capacity; ++bit)
        {
            if (byte & (1u << bit))
                return static_cast<int32_t>(i + bit);
        }
    }
    return -1;
}
