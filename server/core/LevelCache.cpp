// The level cache: one packed state per level the party has left, found again
// under its name in any case.
//
// A cached state is one compressed substream whose raw bytes are three blocks:
//   "BT_PNAME"  the technical name of every stored person (u32 length, characters),
//               ended by an empty name
//   "BT_RGINF"  i32 regeneration flag, the 32-byte game time regeneration counts from
//   "BT_ENTS "  repeated: i32 object kind (type & 0x3e), the object's own record;
//               ended by the i32 value 1 (or by the end of the data)
// Persons, items on the ground, triggers and doors are stored (type & 0x3a); magic
// effects, finished objects and the party's persons (who travel with the hero) are
// not. A record that its object refuses (a pile of nothing, a person off the grid)
// is read to its end and the object dropped.
#include "server/core/LevelCache.h"
#include "runtime/ByteReader.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Cp1251.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/MemStream.h"
#include "runtime/api/LocationMap.h"
#include "server/core/GameClock.h"
#include "server/core/Level.h"
#include "server/core/ObjectFactory.h"
#include "server/core/ObjectTable.h"
#include "server/core/Party.h"
#include "server/core/ServerGlobals.h"
#include "server/core/Weather.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"
#include "server/world/WorldItem.h"

#include <cstring>
#include <string>

namespace
{
constexpr int32_t END_OF_OBJECTS = 1;

// Level names compare without regard to case: the cache keeps them folded.
std::string CacheKey(const char* name)
{
    std::string key(name != nullptr ? name : "");
    for (char& c : key)
        c = Cp1251ToLower(c);
    return key;
}

bool IsStored(const CServerObject& object, const CParty& party)
{
    if ((object.m_state.m_type & 0x3a) == 0 || object.m_isZombie != 0)
        return false;
    const CPerson* person = object.IsPerson() ? dynamic_cast<const CPerson*>(&object) : nullptr;
    return person == nullptr || party.IsMember(person) == 0;
}

// A pile of nothing and a person off the grid are no objects of the level.
bool IsRefused(int32_t type, CServerObject* object)
{
    if (type == OBJECT_ITEM)
    {
        const CWorldItem* pile = dynamic_cast<const CWorldItem*>(object);
        return pile != nullptr && pile->IsRefused();
    }
    const CPerson* person = type == OBJECT_PERSON ? CPerson::FromObject(object) : nullptr;
    return person != nullptr && person->IsRefused();
}
// Whether the regeneration interval (days, of which every 30 are a span's month)
// has passed since the stored time; now receives the clock's time. Without the
// game clock no level is due.
bool RegenerationDue(const SGameTime& stored, SGameTime* now)
{
    if (g_pGameClock == nullptr)
        return false;
    const int32_t interval =
        gv_items_regenerate_interval != nullptr ? gv_items_regenerate_interval->m_nValue : 7;
    SGameTime span{};
    span.m_month = interval / 30;
    span.m_day = interval % 30;
    SGameTime due = stored;
    g_pGameClock->Add(&due, &span);
    g_pGameClock->GetTime(now);
    return g_pGameClock->HasReached(&due, now) != 0;
}
} // namespace

void CLevelCache::Write()
{
    CBlockStream state;
    state.BeginBlock("BT_PNAME");
    for (int32_t id = m_objects.First(); id >= 0; id = m_objects.Next(id))
    {
        const CServerObject* object = m_objects.Get(id);
        if (IsStored(*object, m_party) && object->IsPerson())
            state.WriteString(object->m_techName.c_str());
    }
    state.WriteString("");
    state.BeginBlock("BT_RGINF");
    state.WriteLong(m_level.GetRegenerationFlag());
    const SGameTime regeneration = m_level.GetRegenerationTime();
    state.Write(&regeneration, sizeof(regeneration));
    state.BeginBlock("BT_ENTS ");
    for (int32_t id = m_objects.First(); id >= 0; id = m_objects.Next(id))
    {
        CServerObject* object = m_objects.Get(id);
        if (!IsStored(*object, m_party))
            continue;
        state.WriteLong(object->m_state.m_type & 0x3e);
        object->Save(&state);
    }
    state.WriteLong(END_OF_OBJECTS);
    state.EndBlock();

    CMemStream* packed = SYS_NEW CMemStream;
    if (packed == nullptr)
        return;
    packed->WriteCompressed(state, 3);
    packed->Seek(0, 0);

    Put(g_pLocation->GetName(), packed);
}

void CLevelCache::Put(const char* name, CMemStream* packed)
{
    const std::string key = CacheKey(name);
    uintptr_t old = 0;
    if (m_entries.Lookup(key.c_str(), &old))
        delete reinterpret_cast<CMemStream*>(old);
    m_entries.Set(key.c_str(), reinterpret_cast<uintptr_t>(packed));
}

CMemStream* CLevelCache::Find(const char* name) const
{
    uintptr_t entry = 0;
    const std::string key = CacheKey(name);
    return m_entries.Lookup(key.c_str(), &entry) ? reinterpret_cast<CMemStream*>(entry) : nullptr;
}

int32_t CLevelCache::HoldsPerson(const char* level, const char* personName) const
{
    CMemStream* entry = Find(level);
    if (entry == nullptr)
        return -1;
    CBlockStream state;
    entry->Seek(0, 0);
    entry->ReadCompressed(state);
    entry->Seek(0, 0);
    if (personName == nullptr || !state.FindBlock("BT_PNAME"))
        return 0;
    // The names are read within their block: a list without its empty name ends
    // with the block.
    const uint8_t* data = state.GetData();
    const uint32_t start = state.GetPosition();
    const uint32_t end = start + LoadU32(data + start - 4);
    const uint32_t wanted = static_cast<uint32_t>(std::strlen(personName));
    for (uint32_t at = start; end - at >= 4;)
    {
        const uint32_t length = LoadU32(data + at);
        at += 4;
        if (length == 0 || length > end - at)
            return 0;
        if (length == wanted && std::memcmp(data + at, personName, length) == 0)
            return 1;
        at += length;
    }
    return 0;
}

int32_t CLevelCache::Restore(const char* name, int32_t dropWorldItems)
{
    CMemStream* entry = Find(name);
    if (entry == nullptr)
        return 0;
    // An entry that does not inflate leaves an empty state: nothing is read of it.
    CBlockStream state;
    entry->Seek(0, 0);
    entry->ReadCompressed(state);
    entry->Seek(0, 0);

    g_pLocation->Load(name);
    g_pPathFinder->Init(g_pLocation);
    if (g_pWeather != nullptr)
        g_pWeather->LevelEntered(static_cast<int32_t>(g_pLocation->GetWeather()));
    m_level.ReadSectionsForRestore(name);

    // A level that regenerated on its last visit does not on this one and keeps
    // the time it did; otherwise it does once the interval has passed since the
    // stored time, and then counts from now.
    m_level.SetRegenerationFlag(0);
    if (state.FindBlock("BT_RGINF"))
    {
        const int32_t storedFlag = state.ReadLong(0);
        SGameTime storedTime{};
        SGameTime now{};
        const bool whole = state.Read(&storedTime, sizeof(storedTime)) == sizeof(storedTime);
        if (whole && storedFlag != 0)
            m_level.SetRegenerationTime(storedTime);
        else if (whole && RegenerationDue(storedTime, &now))
        {
            m_level.SetRegenerationFlag(1);
            m_level.SetRegenerationTime(now);
        }
    }

    if (state.FindBlock("BT_ENTS "))
        RestoreObjects(state, dropWorldItems);
    return 1;
}

void CLevelCache::RestoreObjects(CMemStream& state, int32_t dropWorldItems)
{
    for (;;)
    {
        const int32_t type = state.ReadLong(END_OF_OBJECTS);
        if (type == END_OF_OBJECTS)
            return;
        // Only the stored kinds have records: a magic effect (or any other kind)
        // would come without its spell. A kind the factory cannot make ends the
        // reading too: its record cannot be skipped. What was read so far stays.
        if ((type & 0x3a) == 0)
            return;
        CServerObject* object = CreateServerObject(type);
        if (object == nullptr)
            return;
        const int32_t id = m_objects.AllocId();
        object->m_state.m_id = id;
        try
        {
            object->Load(&state, id);
        }
        catch (...)
        {
            m_objects.Discard(object, id, false);
            throw;
        }
        if (IsRefused(type, object))
        {
            m_objects.Discard(object, id, false);
            continue;
        }
        const bool dropped =
            type == OBJECT_ITEM && dropWorldItems && gv_addon != nullptr && gv_addon->m_nValue != 0;
        // A dropped item's id stays taken until the next level entry resets the ids.
        if (dropped)
            m_objects.Discard(object, id, true);
        else if (id < 0 || !m_objects.Register(id, object))
            m_objects.Discard(object, id, false);
    }
}

void CLevelCache::Clear()
{
    DeleteValuesAndClear<CMemStream>(m_entries);
}

CLevelCache::~CLevelCache()
{
    Clear();
}
