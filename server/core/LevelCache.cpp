// Entering and leaving levels, and the level cache: one packed state per level the
// party has left, found again under its name in any case.
//
// A cached state is one compressed substream whose raw bytes are three blocks:
//   "BT_PNAME"  the technical name of every stored person (u32 length, characters),
//               ended by an empty name
//   "BT_RGINF"  i32 regeneration flag, the 32-byte game time regeneration counts from
//   "BT_ENTS "  repeated: i32 object kind (type & 0x3e), the object's own record;
//               ended by the i32 value 1 (or by the end of the data)
// Persons, items on the ground, triggers and doors are stored (type & 0x3a); magic
// effects and finished objects never are.
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/PathComponent.h"
#include "runtime/api/IAttackSounds.h"
#include "runtime/api/IPersonData.h"
#include "runtime/api/LocationMap.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameServer.h"
#include "server/core/ObjectFactory.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/ServerRoleSystem.h"

#include <cctype>
#include <cstring>
#include <string>

namespace
{
// A level name becomes a folder, a script path and a cache key.
constexpr size_t MAX_LEVEL_NAME = 117;
constexpr int32_t END_OF_OBJECTS = 1;

// Level names compare without regard to case: the cache keeps them folded.
std::string CacheKey(const char* name)
{
    std::string key(name != nullptr ? name : "");
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

bool IsStored(const CServerObject& object)
{
    return (object.m_state.m_type & 0x3a) != 0 && object.m_isZombie == 0;
}
} // namespace

void CGameServer::EnterLevel(const char* name, int32_t loadSavedGame)
{
    if (!loadSavedGame && !IsPlainPathComponent(name, MAX_LEVEL_NAME))
        throw CException(FormatTemp("Can't open file '%s'", name != nullptr ? name : ""));
    // Regeneration counts from the game clock's time once the clock exists.
    m_ids.Reset();
    m_discardLevelState = 0;
    m_randomLocation = 0;
    m_clickFlag = 0;
    std::memset(&m_regenerationTime, 0, sizeof(m_regenerationTime));
    if (g_pEngine != nullptr && g_pEngine->m_pAttackSounds != nullptr)
        g_pEngine->m_pAttackSounds->Load();
    if (g_pRoleSystem != nullptr)
        g_pRoleSystem->Reset();

    if (loadSavedGame)
        ClientPrint("Server: saved games are not built yet");
    else
    {
        m_levelName.Assign(name);
        if (gv_random_location != nullptr && gv_random_location->m_nValue != 0)
        {
            LoadLevel(name);
            gv_random_location->SetInt(0);
            m_randomLocation = 1;
        }
        else if (!RestoreLevel(name, 1))
            LoadLevel(name);
    }
    LoadCoreScripts();
    m_periodicScripts = 0;
    m_postLoad = 1;
}

void CGameServer::UnloadLevel()
{
    if (g_pEngine != nullptr && g_pEngine->m_pPersonData != nullptr)
        g_pEngine->m_pPersonData->MarkAllForReload();
    if (g_pEngine != nullptr && g_pEngine->m_pfnResetSounds != nullptr)
        g_pEngine->m_pfnResetSounds();
    EnterRealTime();
    m_turnBasedRequest = 0;
    m_postLoad = 0;

    const char* location = g_pLocation != nullptr ? g_pLocation->GetName() : nullptr;
    if (!m_discardLevelState && !m_randomLocation && location != nullptr && location[0] != '\0')
        WriteLevelState();

    ReleaseObjects();
    DeleteClientSlots();

    FreeCellGroups();
    ClearEntrances();
    FreeCoreScripts();

    if (gv_change_location != nullptr)
        gv_change_location->SetInt(0);
    ExecuteServerLine("gv_pause 1", 0);
}

void CGameServer::WriteLevelState()
{
    CBlockStream state;
    state.BeginBlock("BT_PNAME");
    for (int32_t id = m_objects.NextUsed(0); id >= 0; id = m_objects.NextUsed(id + 1))
    {
        const CServerObject* object = m_objects.Get(id);
        if (IsStored(*object) && object->IsPerson())
            state.WriteString(object->m_techName.c_str());
    }
    state.WriteString("");
    state.BeginBlock("BT_RGINF");
    state.WriteLong(m_regenerationFlag);
    state.Write(&m_regenerationTime, sizeof(m_regenerationTime));
    state.BeginBlock("BT_ENTS ");
    for (int32_t id = m_objects.NextUsed(0); id >= 0; id = m_objects.NextUsed(id + 1))
    {
        CServerObject* object = m_objects.Get(id);
        if (!IsStored(*object))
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

    PutLevelState(g_pLocation->GetName(), packed);
}

void CGameServer::PutLevelState(const char* name, CMemStream* packed)
{
    const std::string key = CacheKey(name);
    uintptr_t old = 0;
    if (m_levelCache.Lookup(key.c_str(), &old))
        delete reinterpret_cast<CMemStream*>(old);
    m_levelCache.Set(key.c_str(), reinterpret_cast<uintptr_t>(packed));
}

CMemStream* CGameServer::FindLevelState(const char* name) const
{
    uintptr_t entry = 0;
    const std::string key = CacheKey(name);
    return m_levelCache.Lookup(key.c_str(), &entry) ? reinterpret_cast<CMemStream*>(entry) : nullptr;
}

int32_t CGameServer::RestoreLevel(const char* name, int32_t dropWorldItems)
{
    CMemStream* entry = FindLevelState(name);
    if (entry == nullptr)
        return 0;
    // An entry that does not inflate leaves an empty state: nothing is read of it.
    CBlockStream state;
    entry->Seek(0, 0);
    entry->ReadCompressed(state);
    entry->Seek(0, 0);

    g_pLocation->Load(name);
    ReadLevelSectionsForRestore(name);

    // Without the game clock no level is due to regenerate; a level that
    // regenerated on its last visit keeps the time it did.
    if (state.FindBlock("BT_RGINF"))
    {
        const int32_t storedFlag = state.ReadLong(0);
        SGameTime storedTime{};
        if (state.Read(&storedTime, sizeof(storedTime)) == sizeof(storedTime) && storedFlag != 0)
            m_regenerationTime = storedTime;
    }
    m_regenerationFlag = 0;

    if (state.FindBlock("BT_ENTS "))
        RestoreObjects(state, dropWorldItems);
    return 1;
}

void CGameServer::RestoreObjects(CMemStream& state, int32_t dropWorldItems)
{
    for (;;)
    {
        const int32_t type = state.ReadLong(END_OF_OBJECTS);
        if (type == END_OF_OBJECTS)
            return;
        // A kind the factory cannot make ends the reading: its record cannot be
        // skipped. What was read so far stays.
        CServerObject* object = CreateServerObject(type);
        if (object == nullptr)
            return;
        const int32_t id = m_ids.Alloc();
        object->m_state.m_id = id;
        try
        {
            object->Load(&state, id);
        }
        catch (...)
        {
            DiscardObject(object, id, false);
            throw;
        }
        const bool dropped =
            type == OBJECT_ITEM && dropWorldItems && gv_addon != nullptr && gv_addon->m_nValue != 0;
        // A dropped item's id stays taken until the next level entry resets the ids.
        if (dropped)
            DiscardObject(object, id, true);
        else if (id < 0 || !RegisterObject(id, object))
            DiscardObject(object, id, false);
    }
}

void CGameServer::ClearLevelCache()
{
    DeleteValuesAndClear<CMemStream>(m_levelCache);
}
