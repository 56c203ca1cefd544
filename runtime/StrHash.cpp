// CStrHash: the bucket array and every name copy come from the memory manager, the
// entry records from the allocation operator. A failed allocation leaves the table
// as it was (a missing bucket array behaves as an empty table).
#include "runtime/StrHash.h"

#include "runtime/Allocation.h"

#include <cstring>

// Maps text names to pointer-sized values through a power-of-two array of singly linked chains. A
// weighted byte sum of the name, folded down to the table's bits, picks the chain, and each entry
// keeps its sum and length so that a search compares text only when both agree. Storing, finding
// and removing must all derive the bucket by the same sum and fold, or entries become unreachable.
// An entry owns its name copy, while the value is just a number that is never freed here. Listings
// walk the chains in bucket order and hand the caller arrays to release.
CStrHash::CStrHash(uint32_t bits)
{
    // Wider tables could not be indexed by the 32-bit fold.
    if (bits > 31)
        bits = 31;
    // The two fields must stay in step: the fold masks with m_bits while the walks over all
    // buckets stop at m_size. For example, 4 bits give 16 buckets, indexed 0 to 15.
    m_bits = bits;
    m_size = 1u << bits;
    m_ppBuckets = AllocBuckets(m_size);
}

CStrHash::~CStrHash()
{
    // The entries can only be reached through the bucket array, so they go first.
    Clear();
    SysFree(m_ppBuckets);
    m_ppBuckets = nullptr;
}

namespace
{
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the byte sums read words as little-endian");

// The copy allows p to have any alignment; eight bytes must be readable there.
inline uint64_t Load8(const unsigned char* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// The sum of (base + j) * byte j over the eight bytes of a word: the bytes go into
// 16-bit lanes, and one multiplication sums the lanes with their weights into the
// top lane (no lane can carry into the next).
inline uint32_t WeightedSum8(uint64_t word, uint32_t base)
{
    // Even-numbered bytes land in one set of lanes and odd-numbered ones in the other, leaving
    // each byte 8 spare bits. The largest lane sum is 16 * 255 = 4080, well inside 16 bits.
    const uint64_t lanes = 0x00FF00FF00FF00FFull;
    const uint64_t even = word & lanes;
    const uint64_t odd = (word >> 8) & lanes;
    const uint32_t plain = static_cast<uint32_t>(((even + odd) * 0x0001000100010001ull) >> 48);
    // The top lane pairs the lowest byte lane with the multiplier's highest one, so the constants
    // read backwards: bytes 0, 2, 4, 6 get weights 0, 2, 4, 6 and bytes 1, 3, 5, 7 get 1, 3, 5, 7.
    const uint32_t weighted = static_cast<uint32_t>((even * 0x0000000200040006ull) >> 48) +
                              static_cast<uint32_t>((odd * 0x0001000300050007ull) >> 48);
    return base * plain + weighted;
}

// The weighted byte sum that Hash folds (byte i has weight i mod 256), and the length.
inline uint32_t Sum(const char* name, uint32_t* length)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
    const std::size_t size = std::strlen(name);
    *length = static_cast<uint32_t>(size);
    uint32_t h = 0;
    // Short names have no full word to load, so they are summed bytewise with the same weights.
    // "ab" gives 0 * 97 + 1 * 98 = 98; the first byte never counts, so all one-character names
    // share sum 0 and are told apart by their text.
    if (size < 8)
    {
        for (uint32_t i = 0; i < size; ++i)
            h += i * bytes[i];
        return h;
    }
    // Words start at multiples of 8, so none straddles a wrap of the weights.
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8)
        h += WeightedSum8(Load8(bytes + i), static_cast<uint32_t>(i & 0xFF));
    const std::size_t tail = size - i;
    // Loads the name's last eight bytes, which stays inside the text, and shifts out those already
    // summed. With 11 bytes, i is 8 and tail 3: bytes 3 to 10 are loaded, 40 bits dropped, and
    // bytes 8 to 10 remain with weights 8 to 10.
    if (tail != 0)
        h += WeightedSum8(Load8(bytes + size - 8) >> (8 * (8 - tail)), static_cast<uint32_t>(i & 0xFF));
    return h;
}

// XORs the higher groups of bits into the low ones so that they also affect the bucket, using as
// many shifts as stay below 32. With 4 bits, 0x125 becomes 5 ^ 2 ^ 1 = 6.
inline uint32_t Fold(uint32_t h, uint32_t bits)
{
    if (2 * bits > 31)
        h = h ^ (h >> bits);
    else if (3 * bits <= 31)
        h = h ^ (h >> bits) ^ (h >> (2 * bits)) ^ (h >> (3 * bits));
    else
        h = h ^ (h >> bits) ^ (h >> (2 * bits));
    uint32_t size = bits >= 32 ? 0u : (1u << bits);
    return h & (size - 1);
}

// Names of equal length and sum are almost always equal: compared in words, the
// last word overlapping the one before it.
inline bool SameBytes(const char* a, const char* b, uint32_t length)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    if (length < 8)
        return std::memcmp(x, y, length) == 0;
    for (uint32_t i = 0; i + 8 < length; i += 8)
    {
        if (Load8(x + i) != Load8(y + i))
            return false;
    }
    return Load8(x + length - 8) == Load8(y + length - 8);
}
} // namespace

uint32_t CStrHash::Hash(const char* name, uint32_t bits)
{
    uint32_t length = 0;
    return Fold(Sum(name, &length), bits);
}

// Gives the address of the chain's head rather than the first entry, so that a removal can rewrite
// it. The bucket array must exist.
SStrHashEntry** CStrHash::Bucket(const char* name) const
{
    return &m_ppBuckets[Hash(name, m_bits)];
}

SStrHashEntry** CStrHash::AllocBuckets(uint32_t size)
{
    std::size_t bytes = static_cast<std::size_t>(size) * sizeof(SStrHashEntry*);
    auto** buckets = static_cast<SStrHashEntry**>(SysAlloc(bytes));
    // Null marks the end of a chain, so every bucket has to start out null before any walk.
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
            // The link is read before the entry holding it is deleted.
            SStrHashEntry* next = entry->m_pNext;
            SysFree(entry->m_name);
            delete entry;
            entry = next;
        }
        // Emptied heads keep the table usable after Clear.
        buckets[b] = nullptr;
    }
}

// No running total is kept, so each count visits every bucket and entry.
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
    // A known name keeps its entry and its text copy; only the value changes, so a name never
    // occurs twice.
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
    entry->m_name = copy;
    entry->m_value = value;
    entry->m_sum = Sum(name, &entry->m_length);
    SStrHashEntry** head = &m_ppBuckets[Fold(entry->m_sum, m_bits)];
    // New entries go in front, so within a chain the newest is listed first.
    entry->m_pNext = *head;
    *head = entry;
}

int CStrHash::Remove(const char* name)
{
    if (name == nullptr || m_ppBuckets == nullptr)
        return 0;
    // link points at whichever pointer leads to the entry, the bucket head or the previous entry's
    // m_pNext, so unlinking the first entry needs no special case.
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
    uint32_t length = 0;
    const uint32_t sum = Sum(name, &length);
    for (SStrHashEntry* entry = m_ppBuckets[Fold(sum, m_bits)]; entry != nullptr; entry = entry->m_pNext)
    {
        if (entry->m_sum == sum && entry->m_length == length && SameBytes(entry->m_name, name, length))
            return entry;
    }
    return nullptr;
}

// When the name is absent, *out keeps its former value.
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

// The listed names are the entries' own text, valid only until the entry is removed or the table
// cleared. Either output may be null to skip it; with both null only the count is returned.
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
    // Only the array goes; the texts it points to still belong to the table.
    SysFree(shared);
    if (count > 0 && copies == nullptr)
    {
        SysFree(valueArray);
        valueArray = nullptr;
        count = 0;
    }
    // Copies nobody asked for are released here, texts included, while the count is still
    // returned.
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

// Releases arrays from GetAll or GetValues, leaving the names themselves to the table.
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

// Counterpart of CopyAll: here the caller owns each text too, so count must be the one that call
// returned.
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
