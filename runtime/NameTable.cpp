// CNameTable. Name copies and the id array come from the memory manager, the
// entry records from the allocation operator; a refused block leaves the table as
// it was and the operation reports 0.
#include "runtime/NameTable.h"

#include "runtime/Allocation.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/Script.h"
#include "runtime/SdbFormat.h"

#include <cstring>

// Each name sits in a hash chain and its id in a sorted array, and the two change together. Add
// makes its allocations before it links anything, while Remove and RemoveById both end in Unlink,
// which takes the entry out of chain and array. A lookup by id goes through FindIdRecord to a
// bucket and then along its chain; a lookup by name hashes straight to the bucket. First and Next
// share one cursor kept in the table, so only one iteration can run at a time, and Unlink and
// Clear move it off entries they free.
CNameTable::CNameTable(uint32_t bits)
{
    // A shift of a 32-bit 1 by 32 or more is undefined, so 31 is the largest exponent.
    if (bits > 31)
        bits = 31;
    m_bits = bits;
    m_size = 1u << bits;
    m_iterBucket = m_size;
    m_ppBuckets = CStrHash::AllocBuckets(m_size);
    // With a size of 0 the walks over the buckets end at once, and Add, Remove and GetId test the
    // null pointer themselves.
    if (m_ppBuckets == nullptr)
        m_size = 0;
}

CNameTable::~CNameTable()
{
    Clear();
    SysFree(m_ppBuckets);
}

// The result of Add is ignored, so a record whose id is already in the table is skipped, the older
// name stays, and the load still returns 1.
int CNameTable::LoadSDB(const char* fileName)
{
    uint32_t size = 0;
    char* block = LoadFileToMemory(fileName, &size);
    if (block == nullptr)
        return 0;
    bool tooBig = false;
    char work[MAX_SDB_TEXT];
    ForEachSdbRecord(block, size,
                     [&](uint32_t id, const char* text, uint32_t length, bool scrambled)
                     {
                         // The limit leaves room for the terminator: 8191 bytes fit into work,
                         // 8192 do not.
                         if (length >= MAX_SDB_TEXT)
                         {
                             // The flag carries the error out of the callback, so that the block
                             // is freed before the exception is thrown.
                             tooBig = true;
                             return false;
                         }
                         if (length == 0)
                             return true;
                         std::memcpy(work, text, length);
                         if (scrambled)
                         {
                             // The bytes are changed in the copy and the file block stays as
                             // loaded.
                             for (uint32_t i = 0; i < length; ++i)
                                 work[i] = static_cast<char>(work[i] ^ SDB_SCRAMBLE_KEY);
                         }
                         work[length] = '\0';
                         Add(work, id);
                         return true;
                     });
    SysFree(block);
    if (tooBig)
        throw CException("String too big.");
    return 1;
}

// The bucket array itself stays, so the table can be filled again; only the destructor frees it.
void CNameTable::Clear()
{
    if (m_ppBuckets != nullptr)
        CStrHash::FreeChains(m_ppBuckets, m_size);
    SysFree(m_pIds);
    m_pIds = nullptr;
    m_idCount = 0;
    // An iteration cannot go on over freed entries.
    m_pIterEntry = nullptr;
    m_iterBucket = m_size;
}

// Only the two arrays from GetAll are freed here, not the names, which belong to the entries.
void CNameTable::FreeArrays(const char*** names, uint32_t** ids, uint32_t)
{
    if (names != nullptr)
    {
        SysFree(const_cast<char**>(*names));
        *names = nullptr;
    }
    if (ids != nullptr)
    {
        SysFree(*ids);
        *ids = nullptr;
    }
}

// The pairs come in bucket order, sorted neither by name nor by id. The name pointers are borrowed
// from the entries and end with Remove, RemoveById or Clear. A result of 0 means an empty table or
// refused memory, and the outputs asked for are then null.
uint32_t CNameTable::GetAll(const char*** names, uint32_t** ids)
{
    uint32_t count = Count();
    if (names != nullptr)
        *names = nullptr;
    if (ids != nullptr)
        *ids = nullptr;
    if (count == 0)
        return 0;
    const char** nameArray = static_cast<const char**>(SysAlloc(count * sizeof(const char*)));
    uint32_t* idArray = static_cast<uint32_t*>(SysAlloc(count * sizeof(uint32_t)));
    if (nameArray == nullptr || idArray == nullptr)
    {
        SysFree(nameArray);
        SysFree(idArray);
        return 0;
    }
    uint32_t i = 0;
    for (uint32_t b = 0; b < m_size; ++b)
    {
        for (SStrHashEntry* entry = m_ppBuckets[b]; entry != nullptr; entry = entry->m_pNext, ++i)
        {
            nameArray[i] = entry->m_name;
            idArray[i] = static_cast<uint32_t>(entry->m_value);
        }
    }
    // Both arrays are filled in any case; one the caller did not ask for is freed again here.
    if (names != nullptr)
        *names = nameArray;
    else
        SysFree(nameArray);
    if (ids != nullptr)
        *ids = idArray;
    else
        SysFree(idArray);
    return count;
}

uint32_t CNameTable::GetNameSize(uint32_t id)
{
    SStrHashEntry* entry = EntryOfId(id);
    return entry != nullptr ? static_cast<uint32_t>(std::strlen(entry->m_name) + 1) : 0;
}

// The count is taken by walking the chains, so its cost grows with the table.
uint32_t CNameTable::Count()
{
    return CStrHash::CountChains(m_ppBuckets, m_size);
}

void CNameTable::First()
{
    m_iterBucket = 0;
    m_pIterEntry = m_size != 0 ? m_ppBuckets[0] : nullptr;
}

// The cursor stands on the entry to be returned next, or is null when its bucket is used up. A
// name added to the front of a bucket already reached is not met in this pass.
int CNameTable::Next(uint32_t* id, char* buffer, uint32_t size)
{
    while (m_pIterEntry == nullptr)
    {
        if (m_iterBucket + 1 >= m_size)
        {
            // Parked at the end, so further calls return 0 until First is called again.
            m_iterBucket = m_size;
            return 0;
        }
        ++m_iterBucket;
        m_pIterEntry = m_ppBuckets[m_iterBucket];
    }
    SStrHashEntry* entry = m_pIterEntry;
    if (id != nullptr)
        *id = static_cast<uint32_t>(entry->m_value);
    std::size_t needed = std::strlen(entry->m_name) + 1;
    // A name that does not fit leaves the buffer untouched, yet the call returns 1 and moves on;
    // GetNameSize gives the size needed.
    if (buffer != nullptr && needed <= size)
        std::memcpy(buffer, entry->m_name, needed);
    m_pIterEntry = entry->m_pNext;
    return 1;
}

int CNameTable::Add(const char* name, uint32_t id)
{
    if (name == nullptr || m_ppBuckets == nullptr)
        return 0;
    // The insertion point is searched from the nearer end, so that files with
    // ascending ids add at the end at once.
    uint32_t at = 0;
    if (m_idCount != 0)
    {
        // The signed distances only choose the end to start from, so a wrapped difference costs
        // time and not correctness. With ids 10, 20, 30 and a new 28 they are 18 and 2, the search
        // starts at the end and stops at index 2.
        int32_t fromFirst = static_cast<int32_t>(id - m_pIds[0].m_id);
        int32_t toLast = static_cast<int32_t>(m_pIds[m_idCount - 1].m_id - id);
        if (fromFirst > toLast)
        {
            at = m_idCount;
            while (at > 0 && m_pIds[at - 1].m_id >= id)
                --at;
        }
        else
        {
            while (at < m_idCount && m_pIds[at].m_id < id)
                ++at;
        }
        // Both searches stop at the first record whose id is not below the new one, so a duplicate
        // can only be here.
        if (at < m_idCount && m_pIds[at].m_id == id)
            return 0;
    }
    char* copy = SysCopyText(name);
    SStrHashEntry* entry = SYS_NEW SStrHashEntry;
    SIdBucket* ids =
        static_cast<SIdBucket*>(SysAlloc((static_cast<std::size_t>(m_idCount) + 1) * sizeof(SIdBucket)));
    if (copy == nullptr || entry == nullptr || ids == nullptr)
    {
        SysFree(copy);
        delete entry;
        SysFree(ids);
        return 0;
    }
    uint32_t bucket = CStrHash::Hash(name, m_bits);
    entry->m_name = copy;
    entry->m_value = id;
    // The new entry goes to the head of its chain, which is why GetId and Remove meet the newest
    // of equal names first.
    entry->m_pNext = m_ppBuckets[bucket];
    m_ppBuckets[bucket] = entry;
    // The old array is null while the table is empty, so nothing is copied from it then.
    if (at != 0)
        std::memcpy(ids, m_pIds, at * sizeof(SIdBucket));
    ids[at] = {id, bucket};
    if (at < m_idCount)
        std::memcpy(ids + at + 1, m_pIds + at, (m_idCount - at) * sizeof(SIdBucket));
    SysFree(m_pIds);
    m_pIds = ids;
    ++m_idCount;
    return 1;
}

// The index is returned in 64 bits so that -1 cannot be mistaken for a 32-bit index. The search
// relies on the array being sorted by id.
int64_t CNameTable::FindIdRecord(uint32_t id) const
{
    uint32_t low = 0;
    uint32_t high = m_idCount;
    while (low < high)
    {
        uint32_t mid = low + (high - low) / 2;
        if (m_pIds[mid].m_id == id)
            return mid;
        if (m_pIds[mid].m_id < id)
            low = mid + 1;
        else
            high = mid;
    }
    return -1;
}

SStrHashEntry* CNameTable::EntryOfId(uint32_t id) const
{
    int64_t record = FindIdRecord(id);
    if (record < 0)
        return nullptr;
    // The bucket comes from the id record, as it cannot be computed without the name. Other ids
    // may share the chain, hence the comparison.
    for (SStrHashEntry* entry = m_ppBuckets[m_pIds[record].m_bucket]; entry != nullptr;
         entry = entry->m_pNext)
    {
        if (static_cast<uint32_t>(entry->m_value) == id)
            return entry;
    }
    return nullptr;
}

// The link is the pointer that leads to the entry, either the bucket slot or the m_pNext of the
// entry before it, so the head needs no special case.
void CNameTable::Unlink(SStrHashEntry** link, SStrHashEntry* entry)
{
    // An iteration standing on the entry goes on with the one after it.
    if (m_pIterEntry == entry)
        m_pIterEntry = entry->m_pNext;
    *link = entry->m_pNext;
    // The id is read from the entry, so this has to come before the delete.
    RemoveIdRecord(static_cast<uint32_t>(entry->m_value));
    SysFree(entry->m_name);
    delete entry;
}

void CNameTable::RemoveIdRecord(uint32_t id)
{
    int64_t record = FindIdRecord(id);
    if (record < 0)
        return;
    // The last record leaves no array at all, which avoids a request for zero bytes.
    if (m_idCount == 1)
    {
        SysFree(m_pIds);
        m_pIds = nullptr;
        m_idCount = 0;
        return;
    }
    uint32_t at = static_cast<uint32_t>(record);
    SIdBucket* ids = static_cast<SIdBucket*>(SysAlloc((m_idCount - 1) * sizeof(SIdBucket)));
    if (ids == nullptr)
    {
        // The record goes all the same: the array keeps its size, one unused.
        std::memmove(m_pIds + at, m_pIds + at + 1, (m_idCount - at - 1) * sizeof(SIdBucket));
        --m_idCount;
        return;
    }
    std::memcpy(ids, m_pIds, at * sizeof(SIdBucket));
    std::memcpy(ids + at, m_pIds + at + 1, (m_idCount - at - 1) * sizeof(SIdBucket));
    SysFree(m_pIds);
    m_pIds = ids;
    --m_idCount;
}

// Removes one entry per call, the newest with that name; an older one with the same name is then
// found instead.
int CNameTable::Remove(const char* name)
{
    if (name == nullptr || m_ppBuckets == nullptr)
        return 0;
    for (SStrHashEntry** link = &m_ppBuckets[CStrHash::Hash(name, m_bits)]; *link != nullptr;
         link = &(*link)->m_pNext)
    {
        if (std::strcmp((*link)->m_name, name) == 0)
        {
            Unlink(link, *link);
            return 1;
        }
    }
    return 0;
}

int CNameTable::RemoveById(uint32_t id)
{
    int64_t record = FindIdRecord(id);
    if (record < 0)
        return 0;
    for (SStrHashEntry** link = &m_ppBuckets[m_pIds[record].m_bucket]; *link != nullptr;
         link = &(*link)->m_pNext)
    {
        if (static_cast<uint32_t>((*link)->m_value) == id)
        {
            Unlink(link, *link);
            return 1;
        }
    }
    return 0;
}

int CNameTable::GetName(uint32_t id, char* buffer, uint32_t size)
{
    SStrHashEntry* entry = EntryOfId(id);
    if (entry == nullptr)
        return 0;
    std::size_t needed = std::strlen(entry->m_name) + 1;
    // The size is checked even when the buffer is null, so a mere test for existence needs a large
    // enough size too.
    if (needed > size)
        return 0;
    if (buffer != nullptr)
        std::memcpy(buffer, entry->m_name, needed);
    return 1;
}

int CNameTable::GetId(const char* name, int32_t* id)
{
    if (name == nullptr || m_ppBuckets == nullptr)
        return 0;
    for (SStrHashEntry* entry = m_ppBuckets[CStrHash::Hash(name, m_bits)]; entry != nullptr;
         entry = entry->m_pNext)
    {
        if (std::strcmp(entry->m_name, name) == 0)
        {
            // Ids above 2147483647 come out negative here.
            if (id != nullptr)
                *id = static_cast<int32_t>(entry->m_value);
            return 1;
        }
    }
    return 0;
}

// The pointer is borrowed and ends with the entry.
const char* CNameTable::GetNamePtr(uint32_t id)
{
    SStrHashEntry* entry = EntryOfId(id);
    return entry != nullptr ? entry->m_name : nullptr;
}
