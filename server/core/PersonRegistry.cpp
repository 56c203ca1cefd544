// The server object's registry of persons and named objects: finding them by name
// and by inventory, the persons of levels left, the requests to a client's panels,
// the persons scripts and summons ask for, and deleting a person by name.
#include "runtime/api/RoleWords.h"
#include "server/core/GameServer.h"
#include "server/world/Person.h"

#include <cstring>

namespace
{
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

int32_t CGameServer::IsPersonInSavedLevels(const char*, const char*)
{
    return 0;
}

void CGameServer::TalkToPerson(int32_t, int32_t) {}

void CGameServer::PassToTradePanel(int32_t, int32_t) {}

void CGameServer::ShowGlobalMap(int32_t) {}

void CGameServer::OpenObject(int32_t, int32_t) {}

void CGameServer::QueuePendingPerson(const SPendingPerson&) {}

void CGameServer::CreatePendingPersons() {}

int32_t CGameServer::CreatePersonFromRecord(SPendingPerson*)
{
    return -1;
}

void CGameServer::DeletePerson(const char*) {}
