// A trigger's event script file on fuzzed bytes: the blocks are read and each one
// found is run in a small world (a hero with its client, a guard, a gate and the
// trigger itself as a container, the world's variables with "bOpenTrigger", every
// built-in, and a command system that keeps nothing), then the trigger is opened.
#include "ServerItemFuzz.h"
#include "runtime/Exception.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/VarTable.h"
#include "server/core/ClientSlot.h"
#include "server/script/ScriptBuiltins.h"
#include "server/script/ScriptVariables.h"
#include "server/world/Person.h"
#include "server/world/Trigger.h"

#include <string>

namespace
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

// The object of the name and kind, made again when a script took it away.
CServerObject* Ensure(CGameServer& server, const char* name, int32_t type)
{
    CObjectTable& objects = server.Objects();
    for (int32_t id = objects.First(); id >= 0; id = objects.Next(id))
        if (std::string(objects.Get(id)->m_techName.c_str()) == name && objects.Get(id)->m_isZombie == 0)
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    itemfuzz::Bound();
    static CDiscardingCmdSystem commands;
    g_pCmdSystem = &commands;
    CGameServer& server = *g_pGameServer;
    Ensure(server, "hero", OBJECT_PERSON);
    Ensure(server, "guard", OBJECT_PERSON);
    Ensure(server, "gate", OBJECT_DOOR);
    CTrigger* trigger = CTrigger::FromObject(Ensure(server, "zone", OBJECT_TRIGGER));
    if (server.Clients().Get(0) == nullptr)
        server.Clients().Put(0, new SClientSlot);
    if (SClientSlot* slot = server.Clients().Get(0))
        if (CPerson* hero = server.FindPersonByName("hero"))
            slot->m_personId = hero->m_state.m_id;
    if (g_pScriptVars->GetType("bOpenTrigger") == -1)
        g_pScriptVars->Create("bOpenTrigger", VAR_FLOAT, 1.0);
    if (trigger == nullptr)
        return 0;

    const std::string text(reinterpret_cast<const char*>(data), size);
    try
    {
        trigger->LoadTriggerText(text.c_str(), static_cast<uint32_t>(text.size()), "fuzz.scr");
    }
    catch (const CException&)
    {
        return 0;
    }
    for (int32_t index = 0; index < TRIGGER_EVENT_COUNT; ++index)
    {
        RunScriptText(trigger->GetEventText(index));
        g_bScriptExit = false;
    }
    server.OpenObject(0, trigger->m_state.m_id);
    g_bScriptExit = false;
    if (SClientSlot* slot = server.Clients().Get(0))
        for (int32_t& type : slot->m_activizationTypes)
            type = 0;
    return 0;
}
