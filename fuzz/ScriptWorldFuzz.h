// The small world the script fuzz targets run their calls in: a command system that
// keeps nothing and the named objects a script may look up, made again whenever a
// call took one away.
#pragma once

#include "runtime/api/CmdSystem.h"
#include "server/core/GameServer.h"
#include "server/core/ObjectTable.h"
#include "server/items/ItemManager.h"
#include "server/world/Person.h"
#include "server/world/Trigger.h"

#include <cstring>

namespace scriptworld
{
class CDiscardingCmdSystem final : public CCmdSystem
{
  public:
    int32_t RegisterVariable(const char*, CCVar*) override { return 0; }
    int32_t RegisterCommand(const char*, PFN_CmdHandler, uint32_t) override { return 0; }
    const char* Complete(const char*, int32_t) override { return nullptr; }
    void ExecFile(const char*) override {}
    int32_t ExecuteCmd(const char*, int32_t) override { return 0; }
};

class CNamedObject final : public CServerObject
{
  public:
    void Update() override {}
    void Release() override {}
};

// The living object of the name, made when there is none: a person with life and
// both inventories, a trigger zone, or a plain object of the kind; null when the
// table is full.
inline CServerObject* Ensure(CGameServer& server, const char* name, int32_t type)
{
    CObjectTable& objects = server.Objects();
    for (int32_t id = objects.First(); id >= 0; id = objects.Next(id))
        if (std::strcmp(objects.Get(id)->m_techName.c_str(), name) == 0 && objects.Get(id)->m_isZombie == 0)
            return objects.Get(id);
    const int32_t id = objects.AllocId();
    if (id < 0)
        return nullptr;
    CServerObject* object = nullptr;
    if (type == OBJECT_PERSON)
    {
        auto* person = new CPerson;
        person->m_hp = 10;
        person->m_controlMode = 0;
        person->m_state.m_extraInventoryId = g_pItemManager->CreateInventory();
        object = person;
    }
    else if (type == OBJECT_TRIGGER)
        object = new CTrigger;
    else
        object = new CNamedObject;
    object->m_state.m_id = id;
    object->m_state.m_type = type;
    object->m_techName.Assign(name);
    object->m_state.m_inventoryId = g_pItemManager->CreateInventory();
    if (!objects.Register(id, object))
    {
        object->Release();
        delete object;
        return nullptr;
    }
    return object;
}
} // namespace scriptworld
