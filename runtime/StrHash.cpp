// CStrHash: the bucket array and every name copy come from the memory manager, the
// entry records from the allocation operator. A failed allocation leaves the table
// as it was (a missing bucket array behaves as an empty table).
#include "runtime/StrHash.h"

#include "runtime/Allocation.h"

#include <cstring>

CStrHash::CStrHash(uint32_t bits)
{
    // Wider tables could not be indexed by the 32-bit fold.
    if (bits > 31)
        bits = 31;
    m_bits = bits;
    m_size = 1u << bits;
    m_ppBuckets = AllocBuckets(m_size);
}

CStrHash::~CStrHash()
{
    Clear();
    SysFree(m_ppBuckets);
    m_ppBuckets = nullptr;
}

uint32_t CStrHash::Hash(const char* name, uint32_t bits)
{
    uint32_t h = 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
    for (uint32_t i = 0; bytes[i] != 0; ++i)
        h += (i & 0xFFu) * bytes[i];
    if (2 * bits > 31)
        h = h ^ (h >> bits);
    else if (3 * bits <= 31)
        h = h ^ (h >> bits) ^ (h >> (2 * bits)) ^ (h >> (3 * bits));
    else
        h = h ^ (h >> bits) ^ (h >> (2 * bits));
    uint32_t size = bits >= 32 ? 0u : (1u << bits);
    return h & (size - 1);
}

SStrHashEntry** CStrHash::Bucket(const char* name) const
{
    return &m_ppBuckets[Hash(name, m_bits)];
}

SStrHashEntry** CStrHash::AllocBuckets(uint32_t size)
{
    std::size_t bytes = static_cast<std::size_t>(size) * sizeof(SStrHashEntry*);
    auto** buckets = static_cast<SStrHashEntry**>(SysAlloc(bytes));
    if (buckets != nullptr)
        std::memset(buckets, 0, bytes);
    return buckets;
}

void CStrHash::FreeChains(SStrHashEntry** buckets, uint32_t size)
{
    for (uint32_t b = 0; b < size; ++b)
    {
        SStrHashEntry* entry = buckets[b];
        while (entry != nullptr)
        {
            SStrHashEntry* next = entry->m_pNext;
            SysFree(entry->m_name);
            delete entry;
            entry = next;
        }
        buckets[b] = nullptr;
    }
}

uint32_t CStrHash::CountChains(SStrHashEntry* const* buckets, uint32_t size)
{
    uint32_t count = 0;
    for (uint32_t b = 0; b < size; ++b)
    {
        for (const SStrHashEntry* entry = buckets[b]; entry != nullptr; entry = entry->m_pNext)
            ++count;
    }
    return count;
}

void CStrHash::Clear()
{
    if (m_ppBuckets != nullptr)
        FreeChains(m_ppBuckets, m_size);
}

void CStrHash::Set(const char* name, uintptr_t value)
{
    if (name == nullptr || m_ppBuckets == nullptr)
        return;
    if (SStrHashEntry* existing = FindEntry(name))
    {
        existing->m_value = value;
        return;
    }
    char* copy = SysCopyText(name);
    if (copy == nullptr)
        return;
    SStrHashEntry* entry = SYS_NEW SStrHashEntry;
    if (entry == nullptr)
    {
        SysFree(copy);
        return;
    }
    SStrHashEntry** head = Bucket(name);
    entry->m_name = copy;
    entry->m_value = value;
    entry->m_pNext = *head;
    *head = entry;
}

int CStrHash::Remove(const char* name)
{
    if (name == nullptr || m_ppBuckets == nullptr)
        return 0;
    for (SStrHashEntry** link = Bucket(name); *link != nullptr; link = &(*link)->m_pNext)
    {
        SStrHashEntry* entry = *link;
        if (std::strcmp(entry->m_name, name) == 0)
        {
            *link = entry->m_pNext;
            SysFree(entry->m_name);
            delete entry;
            return 1;
        }
    }
    return 0;
}

SStrHashEntry* CStrHash::FindEntry(const char* name) const
{
    if (name == nullptr || m_ppBuckets == nullptr)
        return nullptr;
    for (SStrHashEntry* entry = *Bucket(name); entry != nullptr; entry = entry->m_pNext)
    {
        if (std::strcmp(entry->m_name, name) == 0)
            return entry;
    }
    return nullptr;
}

int CStrHash::Lookup(const char* name, uintptr_t* out) const
{
    if (out == nullptr)
        return 0;
    SStrHashEntry* entry = FindEntry(name);
    if (entry == nullptr)
        return 0;
    *out = entry->m_value;
    return 1;
}

uintptr_t CStrHash::Get(const char* name, uintptr_t defaultValue) const
{
    SStrHashEntry* entry = FindEntry(name);
    return entry != nullptr ? entry->m_value : defaultValue;
}

uint32_t CStrHash::Count() const
{
    return m_ppBuckets != nullptr ? CountChains(m_ppBuckets, m_size) : 0;
}

uint32_t CStrHash::GetAll(const char*** names, uintptr_t** values) const
{
    uint32_t count = Count();
    const char** nameArray = nullptr;
    uintptr_t* valueArray = nullptr;
    if (count > 0)
    {
        if (names != nullptr)
            nameArray = static_cast<const char**>(SysAlloc(count * sizeof(const char*)));
        if (values != nullptr)
            valueArray = static_cast<uintptr_t*>(SysAlloc(count * sizeof(uintptr_t)));
        uint32_t i = 0;
        for (uint32_t b = 0; b < m_size; ++b)
        {
            for (SStrHashEntry* entry = m_ppBuckets[b]; entry != nullptr; entry = entry->m_pNext, ++i)
            {
                if (nameArray != nullptr)
                    nameArray[i] = entry->m_name;
                if (valueArray != nullptr)
                    valueArray[i] = entry->m_value;
            }
        }
    }
    if (names != nullptr)
        *names = nameArray;
    if (values != nullptr)
        *values = valueArray;
    // An array that could not be made is reported as an empty listing.
    if ((names != nullptr && nameArray == nullptr) || (values != nullptr && valueArray == nullptr))
    {
        FreeKeyValueArrays(names, values, count);
        return 0;
    }
    return count;
}

uint32_t CStrHash::GetValues(uintptr_t** values) const
{
    if (values == nullptr)
        return Count();
    return GetAll(nullptr, values);
}

uint32_t CStrHash::CopyAll(char*** names, uintptr_t** values) const
{
    const char** shared = nullptr;
    uintptr_t* valueArray = nullptr;
    uint32_t count = GetAll(&shared, &valueArray);
    char** copies = nullptr;
    if (count > 0)
    {
        copies = static_cast<char**>(SysAlloc(count * sizeof(char*)));
        if (copies != nullptr)
        {
            for (uint32_t i = 0; i < count; ++i)
                copies[i] = SysCopyText(shared[i]);
        }
    }
    SysFree(shared);
    if (count > 0 && copies == nullptr)
    {
        SysFree(valueArray);
        valueArray = nullptr;
        count = 0;
    }
    if (names != nullptr)
        *names = copies;
    else
        FreeStringArrays(&copies, nullptr, count);
    if (values != nullptr)
        *values = valueArray;
    else
        SysFree(valueArray);
    return count;
}

void CStrHash::FreeKeyValueArrays(const char*** names, uintptr_t** values, uint32_t)
{
    if (names != nullptr)
    {
        SysFree(*names);
        *names = nullptr;
    }
    if (values != nullptr)
    {
        SysFree(*values);
        *values = nullptr;
    }
}

void CStrHash::FreeStringArrays(char*** names, uintptr_t** values, uint32_t count)
{
    if (names != nullptr)
    {
        if (*names != nullptr)
        {
            for (uint32_t i = 0; i < count; ++i)
                SysFree((*names)[i]);
            SysFree(*names);
        }
        *names = nullptr;
    }
    if (values != nullptr)
    {
        SysFree(*values);
        *values = nullptr;
    }
}
