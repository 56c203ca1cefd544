// A trigger's event script file on fuzzed bytes: the blocks are read and each one
// found is run in a small world (a hero with its client, a guard, a gate and the
// trigger itself as a container, the world's variables with "bOpenTrigger", every
// built-in, and a command system that keeps nothing), then the trigger is opened.
#include "ScriptWorldFuzz.h"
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
using scriptworld::CDiscardingCmdSystem;
using scriptworld::Ensure;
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
