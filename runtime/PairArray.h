// CPairArray: key/value pairs searched by key (binary search over ascending keys)
// or by value. Either appended in key order (string tables) or kept sorted with
// InsertSorted/Remove (small maps); the two uses are never mixed on one array.
#pragma once

#include <cstdint>

struct SPair
{
    uint32_t m_key;
    uintptr_t m_value; // an id, or a pointer held as a word
};

class CPairArray
{
  public:
    // Appended storage grows in blocks of this many pairs.
    static constexpr uint32_t APPEND_BLOCK = 1024;

    CPairArray() = default;
    ~CPairArray();
    CPairArray(const CPairArray&) = delete;
    CPairArray& operator=(const CPairArray&) = delete;

    void Clear();
    // Stores the storage pointer and returns the count; a null out gives 0.
    uint32_t GetData(SPair** pairs) const;
    uint32_t GetCount() const { return m_count; }

    // Absent keys set the index or value out to 0.
    int FindIndex(uint32_t key, uint32_t* index) const;
    int Find(uint32_t key, uintptr_t* value) const;
    int Contains(uint32_t key) const;
    // Linear, from index 0. FindIndexByValue sets the out to 0 when nothing matches;
    // FindKeyByValue leaves it untouched.
    int FindIndexByValue(uintptr_t value, uint32_t* index) const;
    int FindKeyByValue(uintptr_t value, uint32_t* key) const;

    void Append(uint32_t key, uintptr_t value);
    void InsertSorted(uint32_t key, uintptr_t value);
    int Remove(uint32_t key);

    // Pairs the storage has room for (appended arrays hold spare room).
    uint32_t GetRoom() const { return m_room; }

  private:
    uint32_t m_count = 0;
    SPair* m_pPairs = nullptr;
    uint32_t m_room = 0;
};
