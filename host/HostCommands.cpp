// The host's console commands. Each handler gets the line's arguments without the
// command word and reports on the console; the executor answers CMD_OK for it.
#include "host/Console.h"

#include "host/HostCmdSystem.h"
#include "host/GameLibraries.h"
#include "host/HostGlobals.h"
#include "gamedata/HostLocationMap.h"
#include "runtime/ExecContext.h"
#include "runtime/ArgList.h"
#include "runtime/Services.h"

#include <cstring>

namespace
{
void Cmd_SetContext(CArgList* args)
{
    // Without an argument the slot would still hold the command word, read as 0;
    // switching to the client context by accident helps nobody.
    if (args->m_count < 1)
        return;
    SetExecContext(args->GetInt(0));
}

void Cmd_List(CArgList* args)
{
    const char* prefix = nullptr;
    if (args->m_count >= 1 && std::strcmp(args->GetString(0), "*") != 0)
        prefix = args->GetString(0);
    int32_t kind = 2;
    if (args->m_count >= 2)
        kind = std::strcmp(args->GetString(1), "var") == 0 ? 1 : 0;
    HostCmdSystem()->List(prefix, kind);
}

void Cmd_Restart(CArgList*)
{
    g_bRestart = 1;
    g_bQuit = 1;
}

void Cmd_MemUsage(CArgList*)
{
    HostPrint("Memory manager not used.");
}

void Cmd_Exit(CArgList*)
{
    g_bQuit = 1;
}

void Cmd_ApplySettings(CArgList*) {}

// Read as the executor leaves the list: a missing argument reads what its slot holds.
void Cmd_SetAnimObjectVisibility(CArgList* args)
{
    if (g_pLocation != nullptr)
        g_pLocation->SetAnimObjectVisibility(args->GetString(0), args->GetInt(1));
}

struct SHostCommand
{
    const char* m_name;
    PFN_CmdHandler m_pfnHandler;
    uint32_t m_flags;
};

// In the order of registration; the order shows in completion.
const SHostCommand kHostCommands[] = {
    {"set_context", Cmd_SetContext, 0}, {"list", Cmd_List, 0},
    {"restart", Cmd_Restart, 0},        {"mem_usage", Cmd_MemUsage, 0},
    {"exit", Cmd_Exit, CVAR_SERVER},    {"apply_settings", Cmd_ApplySettings, 0},
    {"set_anim_object_visibility", Cmd_SetAnimObjectVisibility, 0},
};
} // namespace

void RegisterHostCommands()
{
    if (g_pCmdSystem == nullptr)
        return;
    for (const SHostCommand& command : kHostCommands)
        g_pCmdSystem->RegisterCommand(command.m_name, command.m_pfnHandler, command.m_flags);
}

bool ServerBoundFor(const char* command)
{
    if (g_serverApi.m_pGameServer != nullptr)
        return true;
    HostPrint("%s: the game library is not bound", command);
    return false;
}

bool ClientBoundFor(const char* command)
{
    if (GameLibrariesBound())
        return true;
    HostPrint("%s: the client library is not bound", command);
    return false;
}
