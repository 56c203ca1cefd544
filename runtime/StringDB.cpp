// CStringDB: each text is the table's own terminated copy from the allocation
// operator; an empty text stays in the table as an empty string.
#include "runtime/StringDB.h"

#include "runtime/Allocation.h"
#include "runtime/Script.h"
#include "runtime/SdbFormat.h"

#include <cstring>

// Owns the texts of a loaded table: Load reads a file into a temporary block, copies each record's
// text to the heap and files the pointer as a word under its id, and GetString turns that word
// back into a pointer. A returned text therefore lives until the next Clear, successful file read
// or destruction.
CStringDB::~CStringDB()
{
    Clear();
}

void CStringDB::Clear()
{
    SPair* pairs = nullptr;
    uint32_t count = m_strings.GetData(&pairs);
    // The pair array sees plain words, so the texts must be freed before it is emptied.
    for (uint32_t i = 0; i < count; ++i)
        delete[] reinterpret_cast<char*>(pairs[i].m_value);
    m_strings.Clear();
    m_nextId = 0;
}

int CStringDB::Load(const char* fileName)
{
    uint32_t size = 0;
    char* block = LoadFileToMemory(fileName, &size);
    if (block == nullptr)
        return 0;
    // Clearing waits until the file is in memory, which keeps the old texts when reading fails.
    Clear();
    bool ok = true;
    ForEachSdbRecord(block, size,
                     [&](uint32_t id, const char* text, uint32_t length, bool scrambled)
                     {
                         char* copy = SYS_NEW char[static_cast<std::size_t>(length) + 1];
                         if (copy == nullptr)
                         {
                             ok = false;
                             return false;
                         }
                         for (uint32_t i = 0; i < length; ++i)
                             copy[i] = scrambled ? static_cast<char>(text[i] ^ SDB_SCRAMBLE_KEY) : text[i];
                         copy[length] = '\0';
                         uint32_t before = m_strings.GetCount();
                         m_strings.Append(id, reinterpret_cast<uintptr_t>(copy));
                         // An unchanged count means the pair was not stored, so the copy is still
                         // ours to free; records stored earlier stay.
                         if (m_strings.GetCount() == before)
                         {
                             delete[] copy;
                             ok = false;
                             return false;
                         }
                         m_nextId = id + 1;
                         return true;
                     });
    SysFree(block);
    return ok ? 1 : 0;
}

const char* CStringDB::GetString(uint32_t id)
{
    uintptr_t value = 0;
    return m_strings.Find(id, &value) ? reinterpret_cast<const char*>(value) : nullptr;
}
