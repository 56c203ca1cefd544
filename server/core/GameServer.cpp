// The server object: Init and Shutdown, entering and leaving levels, and the
// operations of the server table, each handed to the part that owns it. The frame
// is ServerFrame.cpp.
#include "server/core/GameServer.h"

#include "platform/Clock.h"
#include "runtime/Allocation.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/FormatTemp.h"
#include "runtime/PathComponent.h"
#include "runtime/Random.h"
#include "runtime/api/IAttackSounds.h"
#include "runtime/api/IPersonData.h"
#include "runtime/api/LocationMap.h"
#include "runtime/api/Records.h"
#include "server/core/ClientCalls.h"
#include "server/core/ClientEvents.h"
#include "server/core/Diary.h"
#include "server/core/GameClock.h"
#include "server/core/RandomPersons.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerSingletons.h"
#include "server/core/Weather.h"
#include "server/items/Inventory.h"
#include "server/items/ItemManager.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/Tribes.h"
#include "server/rules/TurnManager.h"
#include "server/script/DialogServer.h"
#include "server/script/LocationScripts.h"
#include "server/script/ScriptVariables.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"

#include <cstring>

namespace
{
// A level name becomes a folder, a script path and a cache key.
constexpr size_t MAX_LEVEL_NAME = 117;

// The pointer checks let a level be entered when the engine or its attack sounds are absent; the
// reload is then skipped.
void ReloadAttackSounds()
{
    if (g_pEngine != nullptr && g_pEngine->m_pAttackSounds != nullptr)
        g_pEngine->m_pAttackSounds->Load();
}

void MarkPersonDataForReload()
{
    if (g_pEngine != nullptr && g_pEngine->m_pPersonData != nullptr)
        g_pEngine->m_pPersonData->MarkAllForReload();
}

void ResetSounds()
{
    if (g_pEngine != nullptr && g_pEngine->m_pfnResetSounds != nullptr)
        g_pEngine->m_pfnResetSounds();
}

// Party members live on into the next level: no blow of this one counts there.
void ZeroBlowCounters(CObjectTable& objects)
{
    // Visits the whole table, but the null check on FromObject skips objects that are not persons.
    objects.ForEach(
        [](CServerObject& object)
        {
            if (CPerson* person = CPerson::FromObject(&object))
                person->m_blowCounter = 0;
        });
}
} // namespace

CGameServer::CGameServer() = default;

// The objects and slots are released by Shutdown; what is left here are the
// parts' own blocks.
CGameServer::~CGameServer() = default;

// Does its work once: a repeated call returns at the guard until Shutdown has cleared
// m_initialised.
void CGameServer::Init()
{
    if (m_initialised)
        return;
    m_clickFlag = 0;
    m_partyLevel = 0;
    // Comes before OpenNameBases below, which goes through g_pRandomPersons without a null check.
    CreateServerSingletons(m_objects);
    m_turnBased = 0;
    m_turnBasedRequest = 0;
    m_postLoad = 0;
    m_endSequence.Reset();
    g_pRandomPersons->OpenNameBases();
    m_dynamicTechNames.LoadSDB("sdb\\persons\\dynamictechnames.sdb");
    StartGameClock();
    SeedRandom(plat::TimeGetTime());
    m_level.SetRegenerationTime(SGameTime{});
    m_level.SetRegenerationFlag(0);
    // Set only after the singletons and name tables are ready, so an exception thrown above leaves
    // the server marked as not initialised.
    m_initialised = 1;
    m_lastGlobalMapTarget[0] = m_lastGlobalMapTarget[1] = -1;
}

// Undoes Init and drops whatever level is still loaded; without a completed Init it does nothing.
// Objects, party, clients and level data go first, while the singletons still exist, and the
// singletons are closed before they are destroyed.
void CGameServer::Shutdown()
{
    if (!m_initialised)
        return;
    m_dynamicTechNames.Clear();
    m_objects.ReleaseAll();
    // A hero no client took is outside the table.
    m_party.ReleaseAll();
    m_clients.DeleteAll();
    m_level.FreeCellGroups();
    m_levelCache.Clear();
    m_level.ClearEntrances();
    CloseServerSingletons();
    DestroyServerSingletons(m_objects);
    m_level.FreeCoreScripts();
    m_initialised = 0;
}

// Resets the per-level state, fills the level from a savegame or from files and cache, then arms
// the one-time pass of the next frame. A bad name throws before anything has been changed.
void CGameServer::EnterLevel(const char* name, int32_t loadSavedGame)
{
    // The check applies only to real level names; for a savegame the name spells a slot. A null
    // name is printed as an empty string, since passing null to %s is undefined.
    if (!loadSavedGame && !IsPlainPathComponent(name, MAX_LEVEL_NAME))
        throw CException(FormatTemp("Can't open file '%s'", name != nullptr ? name : ""));
    m_objects.ResetIds();
    // Ends the discarded state that ResetGame leaves behind, so this level can be cached again
    // when it is left.
    m_level.SetDiscardState(0);
    m_level.SetRandomLocation(0);
    // Stays at zero time when there is no game clock.
    SGameTime now{};
    if (g_pGameClock != nullptr)
        g_pGameClock->GetTime(&now);
    m_level.SetRegenerationTime(now);
    m_clickFlag = 0;
    ReloadAttackSounds();
    if (g_pRoleSystem != nullptr)
        g_pRoleSystem->Reset();
    // A refused savegame leaves no level: there are no core scripts to open.
    bool entered = true;
    if (loadSavedGame)
        entered = EnterFromSave(name);
    else
        EnterFromFiles(name);
    ResetTorch();
    if (entered)
        m_level.LoadCoreScripts();
    m_level.SetPeriodicScripts(0);
    m_postLoad = 1;
    ReloadPartySoundShaders();
}

// Takes one of two ways: a random location is loaded fresh and populated with random persons,
// while an ordinary level comes from the cache if it was left before, else from its files, and
// then runs its entry scripts.
void CGameServer::EnterFromFiles(const char* name)
{
    m_level.SetName(name);
    if (gv_random_location != nullptr && gv_random_location->m_nValue != 0)
    {
        m_level.Load(name);
        if (g_pRandomPersons != nullptr && g_pEngine != nullptr)
            g_pRandomPersons->Spawn(*this, g_pEngine->m_pStartInfo);
        // The request counts for one entry only. The flag on the next line remembers it for the
        // level's lifetime and keeps UnloadLevel from caching the area.
        gv_random_location->SetInt(0);
        m_level.SetRandomLocation(1);
    }
    else
    {
        if (!m_levelCache.Restore(name, 1))
            m_level.Load(name);
        RunLevelEntryScripts();
    }
}

// Leaves the level in a fixed order: its state is cached while the objects still exist, the party
// is detached so that ReleaseAll does not take its members along, and only then are objects,
// clients and level data dropped.
void CGameServer::UnloadLevel()
{
    MarkPersonDataForReload();
    ResetSounds();
    EnterRealTime();
    // A request still pending from the old level must not carry over into the next one.
    m_turnBasedRequest = 0;
    m_postLoad = 0;
    if (g_pTurnManager != nullptr)
        g_pTurnManager->Stop();
    if (IsLevelToCache())
        m_levelCache.Write();
    ZeroBlowCounters(m_objects);
    // A discarded level takes every item with it: a new game starts without any.
    if (m_level.IsStateDiscarded() && g_pItemManager != nullptr)
        g_pItemManager->Reset();
    m_party.DetachMembers();
    m_objects.ReleaseAll();
    // Runs before DeleteAll, while the client slots still exist.
    m_clients.DeleteWorkInventories();
    m_clients.DeleteAll();
    m_level.Clear();
    // A level may be left after Shutdown has gone.
    if (g_pPathFinder != nullptr)
        g_pPathFinder->Free();
    if (gv_change_location != nullptr)
        gv_change_location->SetInt(0);
    ExecuteServerLine("gv_pause 1", 0);
}

bool CGameServer::IsLevelToCache() const
{
    const char* location = g_pLocation != nullptr ? g_pLocation->GetName() : nullptr;
    // The null test precedes the read of the first character, so a missing location and an empty
    // name both mean no caching.
    return !m_level.IsStateDiscarded() && !m_level.IsRandomLocation() && location != nullptr &&
           location[0] != '\0';
}

// Returns the m_type word of the object's state; an unknown id gives 0, not the -1 used by the
// name queries below.
int32_t CGameServer::GetObjectFlags(int32_t id)
{
    CServerObject* object = m_objects.Get(id);
    return object != nullptr ? object->m_state.m_type : 0;
}

void CGameServer::ResetGame()
{
    // A tribes file that cannot be read ends the reset with its error.
    if (g_pTribes != nullptr)
    {
        g_pTribes->Clear();
        g_pTribes->Init();
    }
    // The discard state is normally still 0 here, so this call may write the old level into the
    // cache; clearing the cache further down removes it again.
    UnloadLevel();
    ResetSounds();
    if (g_pDiary != nullptr)
        g_pDiary->Clear();
    g_pScriptVars->LoadDeclarations("scripts\\dialogs_special\\tarvo_vars.scr");
    m_clients.SetNextSpawnEntrance("0");
    // UnloadLevel only detached the members, so they are released here.
    m_party.ReleaseAll();
    m_levelCache.Clear();
    // Holds until the next EnterLevel. An UnloadLevel before that skips the cache and resets the
    // item manager.
    m_level.SetDiscardState(1);
}

int32_t* CGameServer::GetClientFrameRecord(int32_t)
{
    return nullptr;
}

void CGameServer::PollCameraPosition(int32_t* xy, int32_t client)
{
    m_clients.PollCamera(xy, client);
}

int32_t CGameServer::IsTurnBased()
{
    return m_turnBased;
}

int32_t CGameServer::ListZombieObjects(int32_t* ids)
{
    return m_objects.ListZombies(ids);
}

int32_t CGameServer::GetObjectNameId(int32_t id)
{
    CServerObject* object = m_objects.Get(id);
    return object != nullptr ? object->m_nameId : -1;
}

int32_t CGameServer::GetObjectNameKind(int32_t id)
{
    CServerObject* object = m_objects.Get(id);
    return object != nullptr ? object->m_nameKind : -1;
}

int32_t CGameServer::GetObjectCount()
{
    return m_objects.Count();
}

// The client number is ignored: every client is given the same states.
int32_t CGameServer::GetObjectStates(int32_t, SObjectState* out)
{
    return m_objects.CopyStates(out);
}

// Hands out a pointer into the object itself, not a copy, so it must not be kept after the object
// is released; null for an unknown id.
SObjectState* CGameServer::GetObjectState(int32_t id)
{
    CServerObject* object = m_objects.Get(id);
    return object != nullptr ? &object->m_state : nullptr;
}

int32_t CGameServer::ClientConnect(int32_t client, const char* name, const char* address)
{
    return m_clients.Connect(client, name, address);
}

int32_t CGameServer::GetFirstObjectId()
{
    return m_objects.First();
}

// Together with GetFirstObjectId this walks the table one id at a time.
int32_t CGameServer::GetNextObjectId(int32_t id)
{
    return m_objects.Next(id);
}
