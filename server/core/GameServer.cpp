// The server object: construction, Init and Shutdown, the object table and the
// operations of the table that answer from it. The frame is ServerFrame.cpp.
#include "server/core/GameServer.h"

#include "platform/Clock.h"
#include "runtime/Allocation.h"
#include "runtime/Random.h"
#include "runtime/api/Records.h"
#include "server/core/ClientCalls.h"
#include "server/core/ClientEvents.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/ServerRoleSystem.h"

#include <cstring>

CGameServer::CGameServer()
{
    // A table that cannot be had stays empty: every lookup then finds nothing, and
    // registration grows it on first use.
    m_clients.Create(8);
    m_objects.Create(CIdAllocator::ID_COUNT);
}

// The objects and slots are released by Shutdown; what is left here are the
// members' own blocks.
CGameServer::~CGameServer() = default;

void CGameServer::Init()
{
    if (m_initialised)
        return;
    m_clickFlag = 0;
    m_partyLevel = 0;
    g_pRoleSystem = RequireSingleton(SYS_NEW CServerRoleSystem, "the rules object");
    m_turnBased = 0;
    m_turnBasedRequest = 0;
    m_postLoad = 0;
    ResetEndSequence();
    m_dynamicTechNames.LoadSDB("sdb\\persons\\dynamictechnames.sdb");
    SeedRandom(plat::TimeGetTime());
    std::memset(&m_regenerationTime, 0, sizeof(m_regenerationTime));
    m_regenerationFlag = 0;
    m_initialised = 1;
    m_lastGlobalMapTarget[0] = -1;
    m_lastGlobalMapTarget[1] = -1;
}

void CGameServer::Shutdown()
{
    if (!m_initialised)
        return;
    m_dynamicTechNames.Clear();
    ReleaseObjects();
    DeleteClientSlots();
    FreeCellGroups();
    ClearLevelCache();
    ClearEntrances();
    // The singletons go in their fixed order: random persons, diary, rules object,
    // turn manager, tribes, path finder, script variables, clock, weather, dialog
    // server, item manager.
    delete g_pRoleSystem;
    g_pRoleSystem = nullptr;
    FreeCoreScripts();
    m_initialised = 0;
}

void CGameServer::ReleaseObjects()
{
    ForEachObject(
        [](CServerObject& object)
        {
            object.Release();
            delete &object;
        });
    m_objects.ClearAll();
}

void CGameServer::DeleteClientSlots()
{
    for (int32_t client = m_clients.NextUsed(0); client >= 0; client = m_clients.NextUsed(client + 1))
        delete m_clients.Get(client);
    m_clients.ClearAll();
}

bool CGameServer::RegisterObject(int32_t id, CServerObject* object)
{
    if (object == nullptr || id < 0 || id >= CIdAllocator::ID_COUNT || m_objects.IsUsed(id))
        return false;
    return m_objects.Put(id, object);
}

bool CGameServer::PutClientSlot(int32_t client, SClientSlot* slot)
{
    if (client < 0 || client >= 256)
        return false;
    if (SClientSlot* old = m_clients.Get(client))
        delete old;
    return m_clients.Put(client, slot);
}

void CGameServer::QueueObjectRemoval(int32_t id)
{
    m_removalRing[m_removalTail & (REMOVAL_RING - 1)] = id;
    ++m_removalTail;
}

void CGameServer::RemoveObject(int32_t id)
{
    CServerObject* object = m_objects.Get(id);
    m_ids.Free(id);
    if (object == nullptr)
        return;
    // The pointer goes with the bit, so that nothing that tests the table reaches
    // the freed object.
    m_objects.Remove(id);
    object->Release();
    delete object;
}

void CGameServer::FlushRemovals()
{
    while (m_removalHead != m_removalTail)
    {
        const int32_t id = m_removalRing[m_removalHead & (REMOVAL_RING - 1)];
        ++m_removalHead;
        // A free id (queued twice, or removed at once before) is only returned to
        // the allocator again.
        RemoveObject(id);
    }
}

int32_t CGameServer::GetObjectFlags(int32_t id)
{
    CServerObject* object = m_objects.Get(id);
    return object != nullptr ? object->m_state.m_type : 0;
}

void CGameServer::ResetGame() {}

void CGameServer::SpawnClient(int32_t) {}

int32_t* CGameServer::GetClientFrameRecord(int32_t)
{
    return nullptr;
}

void CGameServer::PollCameraPosition(int32_t* xy, int32_t)
{
    xy[0] = -1;
    xy[1] = -1;
}

int32_t CGameServer::IsTurnBased()
{
    return m_turnBased;
}

int32_t CGameServer::ListZombieObjects(int32_t* ids)
{
    int32_t count = 0;
    for (int32_t id = m_objects.NextUsed(0); id >= 0; id = m_objects.NextUsed(id + 1))
        if (m_objects.Get(id)->m_isZombie)
            ids[count++] = id;
    return count;
}

void CGameServer::ClientDisconnect(int32_t) {}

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
    return m_objects.UsedCount();
}

void CGameServer::OnClientEvent(int32_t, int32_t type, int32_t, int32_t, int32_t)
{
    // The other events come with the world; until then they do nothing.
    if (type == CEVENT_TITLES_DONE)
        OnTitlesDone();
}

int32_t CGameServer::GetObjectStates(int32_t, SObjectState* out)
{
    int32_t count = 0;
    for (int32_t id = m_objects.NextUsed(0); id >= 0; id = m_objects.NextUsed(id + 1))
        out[count++] = m_objects.Get(id)->m_state;
    return count;
}

SObjectState* CGameServer::GetObjectState(int32_t id)
{
    CServerObject* object = m_objects.Get(id);
    return object != nullptr ? &object->m_state : nullptr;
}

int32_t CGameServer::ClientConnect(int32_t, const char* name, const char* address)
{
    ClientPrint("%s connected %s", name ? name : "", address ? address : "");
    return 1;
}

int32_t CGameServer::GetClientInfo(int32_t, SClientInfo*)
{
    return 0;
}

SRoleData* CGameServer::GetClientRoleData(int32_t)
{
    return nullptr;
}

int32_t CGameServer::PollSfx(int32_t)
{
    return -1;
}

int32_t CGameServer::PollBlowCounter(int32_t, int32_t*)
{
    return 0;
}

void CGameServer::SetClientMode(int32_t, int32_t, int32_t) {}

void CGameServer::GetClientInventories(int32_t, int32_t* first, int32_t* second, int32_t* third)
{
    *first = *second = *third = -1;
}

void CGameServer::ExecuteAdvancedCommand(int32_t, SAdvancedCommand*) {}

int32_t CGameServer::TransferAll(int32_t, int32_t, int32_t, int32_t)
{
    // Refused until the inventories exist to check the sender's reach against.
    return 0;
}

CVarTable* CGameServer::GetVariables()
{
    return nullptr;
}

void CGameServer::TestWeather() {}

int32_t CGameServer::PollActivizationMessages(int32_t, int32_t*, int32_t*)
{
    return 0;
}

int32_t CGameServer::PollAvailableDamage(int32_t, int32_t*)
{
    return 0;
}

int32_t CGameServer::PollMonsterStatistics(int32_t, uint16_t*, uint16_t*)
{
    return 0;
}

int32_t CGameServer::GetQuestBaselines(SDiaryQuest*)
{
    return 0;
}

int32_t CGameServer::GetQuestUpdates(SDiaryQuest*)
{
    return 0;
}

int32_t CGameServer::PollRoleStates(int32_t, const SRoleState**, int32_t*)
{
    return 0;
}

void CGameServer::UpdateRoleData(int32_t, const SRoleData*) {}

void CGameServer::ApplyRoleChanges(int32_t, const SRoleData*) {}

int32_t CGameServer::PollRoleData(int32_t, SRoleData*)
{
    return 0;
}

void CGameServer::SetCurrentWeapon(int32_t, int32_t) {}

void CGameServer::SetCurrentImpact(int32_t, int32_t) {}

void CGameServer::SetClientGameState(int32_t, int32_t) {}

void CGameServer::OnWearQuery(int32_t) {}

int32_t CGameServer::UpdateWeather(const SGameTime*, int32_t* changed)
{
    if (changed)
        *changed = 0;
    return 0;
}

int32_t CGameServer::GetWeather()
{
    return 0;
}

void CGameServer::ForceGameTimeSync() {}

int32_t CGameServer::GetGameTimeSync(SGameTimeSync*)
{
    return 0;
}

void CGameServer::GetDialogData(int32_t, SDialogState* out)
{
    std::memset(out, 0, sizeof(*out));
}

int32_t CGameServer::OnDialogClick(int32_t, int32_t)
{
    return 0;
}

void CGameServer::CloseDialog() {}

int32_t CGameServer::IsDialogOpen()
{
    return 0;
}

void CGameServer::AckDialogData(int32_t) {}

void CGameServer::DialogSay(int32_t) {}

void CGameServer::DialogAddAnswer(int32_t) {}

void CGameServer::RequestDialogExit() {}

int32_t CGameServer::BuildItemList(int32_t, CObjectArray<SItemInfo>*)
{
    return 0;
}

int32_t CGameServer::GetItemBaseline(int32_t, int32_t, SItemInfo*)
{
    return 0;
}

int32_t CGameServer::GetItemCount()
{
    return 0;
}

int32_t CGameServer::GetItemCapacity()
{
    return 0;
}

void CGameServer::ExecuteItemTransaction(int32_t, int32_t, const uint8_t*) {}

void CGameServer::ExecuteItemUsing(int32_t, int32_t, const uint8_t*) {}

int32_t CGameServer::GetItemZombies(int32_t*)
{
    return 0;
}

void CGameServer::TestDialog() {}

int32_t CGameServer::GetFirstObjectId()
{
    return m_objects.NextUsed(0);
}

int32_t CGameServer::GetNextObjectId(int32_t id)
{
    if (id < 0)
        return m_objects.NextUsed(0);
    return id < m_objects.Capacity() ? m_objects.NextUsed(id + 1) : -1;
}
