// CStrHash: names to pointer-wide values in chained buckets. The command system,
// the console variables, file directories and the data containers all keep their
// lookups here; listing orders follow the bucket order of Hash, so it must not change.
#pragma once

#include <cstdint>

struct SStrHashEntry
{
    char* m_name;                     // own copy, from the memory manager
    uintptr_t m_value;                // an id, or a pointer held as a word
    SStrHashEntry* m_pNext = nullptr; // next entry of the same bucket
    // The name's byte sum before the fold and its length, so that a lookup passes
    // the other names of a chain without reading them (CStrHash's entries only).
    uint32_t m_sum = 0;
    uint32_t m_length = 0;
};

class CStrHash
{
  public:
    explicit CStrHash(uint32_t bits);
    virtual ~CStrHash();
    CStrHash(const CStrHash&) = delete;
    CStrHash& operator=(const CStrHash&) = delete;

    // The bucket of a name in a table of 2^bits buckets; the first byte has weight
    // 0, so names differing only there share a bucket.
    static uint32_t Hash(const char* name, uint32_t bits);

    void Clear();
    void Set(const char* name, uintptr_t value);
    int Remove(const char* name);
    SStrHashEntry* FindEntry(const char* name) const;
    // 1 with the value in *out; 0 leaves *out untouched (and a null out never searches).
    int Lookup(const char* name, uintptr_t* out) const;
    uintptr_t Get(const char* name, uintptr_t defaultValue) const;
    uint32_t Count() const;

    // Listings in iteration order: buckets upward, each chain from its head (newest
    // first). The arrays come from the memory manager; with no entries the outs are
    // null. GetAll's names are the entries' own copies; CopyAll makes new ones.
    uint32_t GetAll(const char*** names, uintptr_t** values) const;
    uint32_t GetValues(uintptr_t** values) const;
    uint32_t CopyAll(char*** names, uintptr_t** values) const;
    static void FreeKeyValueArrays(const char*** names, uintptr_t** values, uint32_t count);
    static void FreeStringArrays(char*** names, uintptr_t** values, uint32_t count);

    // The chained-bucket pieces CNameTable shares: a zeroed array of size buckets
    // (null when refused), the release of every entry with its name (the buckets
    // stay, empty) and the count of the entries.
    static SStrHashEntry** AllocBuckets(uint32_t size);
    static void FreeChains(SStrHashEntry** buckets, uint32_t size);
    static uint32_t CountChains(SStrHashEntry* const* buckets, uint32_t size);

    uint32_t GetSize() const { return m_size; }
    uint32_t GetBits() const { return m_bits; }

  private:
    SStrHashEntry** Bucket(const char* name) const;

    uint32_t m_size;
    uint32_t m_bits;
    SStrHashEntry** m_ppBuckets;
};

// The free forms of the two release helpers.
inline void FreeKeyValueArrays(const char*** names, uintptr_t** values, uint32_t count)
{
    CStrHash::FreeKeyValueArrays(names, values, count);
}
inline void FreeStringArrays(char*** names, uintptr_t** values, uint32_t count)
{
    CStrHash::FreeStringArrays(names, values, count);
}

// For tables that own their values: every value is deleted as the T* it holds (made
// with the allocation operator), in listing order, and the table is emptied.
template <typename T> void DeleteValuesAndClear(CStrHash& table)
{
    uintptr_t* values = nullptr;
    uint32_t count = table.GetValues(&values);
    for (uint32_t i = 0; i < count; ++i)
        delete reinterpret_cast<T*>(values[i]);
    CStrHash::FreeKeyValueArrays(nullptr, &values, count);
    table.Clear();
}
