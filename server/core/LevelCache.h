// The level cache: one packed state per level the party has left, found again
// under its name in any case (Windows-1251 letters folded).
#pragma once

#include "runtime/StrHash.h"

#include <cstdint>

class CLevel;
class CMemStream;
class CObjectTable;
class CParty;

class CLevelCache
{
  public:
    // The party's persons travel with the hero and are never stored.
    CLevelCache(CObjectTable& objects, CLevel& level, const CParty& party)
        : m_objects(objects), m_level(level), m_party(party)
    {
    }
    ~CLevelCache();
    CLevelCache(const CLevelCache&) = delete;
    CLevelCache& operator=(const CLevelCache&) = delete;

    // Packs the stored kinds of the level's objects and the regeneration record
    // under the location's name.
    void Write();
    // 0 when no state is kept for the name; otherwise the location is loaded, the
    // settings script's entrances and cell groups are read and the objects come
    // from the state. With the add-on rules, items on the ground can be dropped.
    int32_t Restore(const char* name, int32_t dropWorldItems);
    // Takes over a packed state (as a savegame holds it), replacing an older one.
    void Put(const char* name, CMemStream* packed);
    // The packed state kept for a level (any case of its name), null when none.
    CMemStream* Find(const char* name) const;
    // Whether the state kept for the level lists the person among those it stored:
    // -1 when no state is kept, 0 when the list lacks the name or is missing or
    // damaged, else 1.
    int32_t HoldsPerson(const char* level, const char* personName) const;
    int32_t Count() const { return static_cast<int32_t>(m_entries.Count()); }
    // Every kept state with its name as the cache keys it (folded), in the table's
    // listing order.
    template <typename F> void ForEach(F visit) const
    {
        const char** names = nullptr;
        uintptr_t* values = nullptr;
        const uint32_t count = m_entries.GetAll(&names, &values);
        for (uint32_t i = 0; i < count; ++i)
            visit(names[i], *reinterpret_cast<const CMemStream*>(values[i]));
        CStrHash::FreeKeyValueArrays(&names, &values, count);
    }
    void Clear();

  private:
    void RestoreObjects(CMemStream& state, int32_t dropWorldItems);

    CObjectTable& m_objects;
    CLevel& m_level;
    const CParty& m_party;
    // Folded level name -> packed state (a CMemStream the cache owns).
    CStrHash m_entries{8};
};
