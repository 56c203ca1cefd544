// The server object's registry of persons and named objects: finding them by name
// and by inventory, the persons of levels left, the requests to a client's panels,
// the persons scripts and summons ask for, and deleting a person by name.
#include "runtime/Cp1251.h"
#include "runtime/api/RoleWords.h"
#include "server/core/GameServer.h"
#include "server/core/ObjectFactory.h"
#include "server/core/ServerGlobals.h"
#include "server/script/ScriptVariables.h"
#include "server/world/Person.h"
#include "server/world/Trigger.h"

#include <cstring>

namespace
{
// The type flag of a person a script deleted while it dies.
constexpr int32_t DELETED_PERSON_FLAG = 0x1000;

// Level names compare without regard to case.
bool IsSameLevel(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (Cp1251ToLower(*a) != Cp1251ToLower(*b))
            return false;
    return *a == *b;
}

// The first object of the kind (its type masked with 0x3e) with that technical
// name, in ascending id order.
CServerObject* FindNamed(CObjectTable& objects, int32_t type, const char* name, bool livingOnly)
{
    if (name == nullptr)
        return nullptr;
    for (int32_t id = objects.First(); id >= 0; id = objects.Next(id))
    {
        CServerObject* object = objects.Get(id);
        if ((object->m_state.m_type & 0x3e) == type && (!livingOnly || object->m_isZombie == 0) &&
            std::strcmp(object->m_techName.c_str(), name) == 0)
            return object;
    }
    return nullptr;
}
} // namespace

CPerson* CGameServer::FindPersonByName(const char* name)
{
    return CPerson::FromObject(FindNamed(m_objects, OBJECT_PERSON, name, true));
}

CServerObject* CGameServer::FindTriggerByName(const char* name)
{
    return FindNamed(m_objects, OBJECT_TRIGGER, name, false);
}

CServerObject* CGameServer::FindDoorByName(const char* name)
{
    return FindNamed(m_objects, OBJECT_DOOR, name, false);
}

int32_t CGameServer::FindInventoryOwner(int32_t inventoryId)
{
    if (inventoryId < 0)
        return -1;
    for (int32_t id = m_objects.First(); id >= 0; id = m_objects.Next(id))
    {
        const CPerson* person = CPerson::FromObject(m_objects.Get(id));
        if (person != nullptr && (person->m_state.m_inventoryId == inventoryId ||
                                  person->m_state.m_extraInventoryId == inventoryId ||
                                  person->m_role.m_words[ROLE_EQUIPMENT_INVENTORY] == inventoryId))
            return id;
    }
    return -1;
}

int32_t CGameServer::IsPersonInSavedLevels(const char* levelName, const char* personName)
{
    if (levelName == nullptr || levelName[0] == '\0' || IsSameLevel(levelName, m_level.GetName()))
    {
        const CPerson* person = FindPersonByName(personName);
        return person != nullptr && person->m_hp > 0 ? 1 : 0;
    }
    // A level never left counts as holding everyone.
    return m_levelCache.HoldsPerson(levelName, personName) != 0 ? 1 : 0;
}

void CGameServer::TalkToPerson(int32_t personId, int32_t otherId)
{
    SClientSlot* slot = personId != -1 ? m_clients.Get(m_clients.FindByPersonId(personId)) : nullptr;
    const CPerson* other = CPerson::FromObject(m_objects.Get(otherId));
    if (slot == nullptr || other == nullptr)
        return;
    // The talk opens the partner's goods even when the client's queue is full.
    slot->QueueActivization(ACT_DIALOG, otherId);
    slot->m_openContainer = other->m_state.m_inventoryId;
    slot->m_openContainerWindow = 0;
}

void CGameServer::PassToTradePanel(int32_t personId, int32_t objectId)
{
    if (personId == -1)
        return;
    const CServerObject* object = m_objects.Get(objectId);
    for (int32_t client = m_clients.First(); client >= 0; client = m_clients.Next(client))
    {
        SClientSlot* slot = m_clients.Get(client);
        if (slot->m_personId != personId)
            continue;
        slot->QueueActivization(ACT_TRADE_PANEL, objectId);
        slot->m_openContainer = object != nullptr ? object->m_state.m_extraInventoryId : -1;
    }
}

void CGameServer::ShowGlobalMap(int32_t personId)
{
    if (IsDialogOpen() == 0)
    {
        if (SClientSlot* first = m_clients.Get(m_clients.First()))
            first->QueueActivization(ACT_GLOBAL_MAP, -1);
        return;
    }
    if (personId == -1)
        return;
    for (int32_t client = m_clients.First(); client >= 0; client = m_clients.Next(client))
        if (SClientSlot* slot = m_clients.Get(client); slot->m_personId == personId)
            slot->QueueActivization(ACT_GLOBAL_MAP, -1);
}

void CGameServer::OpenTrigger(int32_t client, CServerObject* object)
{
    CTrigger* trigger = CTrigger::FromObject(object);
    SClientSlot* slot = m_clients.Get(client);
    if (trigger == nullptr || slot == nullptr || g_pScriptVars == nullptr)
        return;
    // The click script may refuse by setting the variable to 0.
    g_pScriptVars->SetNumber("bOpenTrigger", 1.0);
    trigger->RunClickScript();
    if (g_pScriptVars->GetNumber("bOpenTrigger") == 0.0)
        return;
    trigger->m_opened = 1;
    slot->QueueActivization(ACT_OPEN_OBJECT, trigger->m_state.m_id);
    slot->m_openContainer = trigger->m_state.m_inventoryId;
    slot->m_openContainerWindow = 0;
    slot->m_objectOpen = 1;
}

void CGameServer::OpenObject(int32_t client, int32_t objectId)
{
    CServerObject* object = client != -1 ? m_objects.Get(objectId) : nullptr;
    if (object == nullptr)
        return;
    switch (object->m_state.m_type & 0x3e)
    {
    case OBJECT_TRIGGER:
        OpenTrigger(client, object);
        break;
    case OBJECT_ITEM:
        OpenItemPile(client, object);
        break;
    default:
        break;
    }
}

void CGameServer::QueuePendingPerson(const SPendingPerson& record)
{
    // A full queue drops the record; the line still creates the ten waiting.
    m_pendingPersons.Add(record);
    ExecuteServerLine("add_person", 1);
}

void CGameServer::CreatePendingPersons()
{
    for (int32_t i = 0; i < m_pendingPersons.Count(); ++i)
        CreatePersonFromRecord(m_pendingPersons.Get(i));
    m_pendingPersons.Clear();
}

int32_t CGameServer::CreatePersonFromRecord(SPendingPerson* record)
{
    if (record == nullptr)
        return -1;
    CServerObject* object = CreateServerObject(OBJECT_PERSON);
    CPerson* person = CPerson::FromObject(object);
    const int32_t id = person != nullptr ? m_objects.AllocId() : -1;
    if (id < 0)
    {
        if (object != nullptr)
            m_objects.Discard(object, id, true);
        return -1;
    }
    record->m_objectId = id;
    // A record the person cannot be made of (a name that is no file, a script that
    // does not read) leaves nothing behind it.
    try
    {
        person->CreateFromRecord(record);
    }
    catch (...)
    {
        m_party.Remove(person);
        m_objects.Discard(person, id, false);
        throw;
    }
    if (!m_objects.Register(id, person))
    {
        m_party.Remove(person);
        m_objects.Discard(person, id, false);
        return -1;
    }
    if (g_pEngine != nullptr && g_pEngine->m_pfnSpawnBaseline != nullptr)
        g_pEngine->m_pfnSpawnBaseline(&person->m_state);
    person->RestoreVitals();
    person->OnLevelEntered();
    return id;
}

void CGameServer::DeletePerson(const char* techName)
{
    if (techName == nullptr)
        return;
    for (int32_t id = m_objects.First(); id >= 0; id = m_objects.Next(id))
    {
        CPerson* person = CPerson::FromObject(m_objects.Get(id));
        if (person == nullptr || std::strcmp(person->m_techName.c_str(), techName) != 0)
            continue;
        if (m_clients.GetHeroId() != -1)
        {
            // Dies as it would of a blow: its items drop and its body goes in turn.
            person->m_state.m_type |= DELETED_PERSON_FLAG;
            person->OnDied();
        }
        else
        {
            // The entry goes with its bit, so that nothing reaches the freed person;
            // its id is not handed out again in this level.
            m_objects.RemoveKeepingId(id);
        }
        return;
    }
}
