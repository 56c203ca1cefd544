// Server's console commands, registered once per binding. "headless_path" is an
// inspection command of this library's own (hence its prefix): the way the path
// finder straightens between two cells of the current level.
#include "server/core/ServerCommands.h"

#include "runtime/ArgList.h"
#include "runtime/CVarList.h"
#include "runtime/api/CVarFlags.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/StringTables.h"
#include "server/core/ClientCalls.h"
#include "server/core/CommandHandlers.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/world/PathFinder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The interface text that refuses a save during turn-based rounds.
constexpr uint32_t TEXT_NO_SAVE_IN_TURNS = 299;

struct SServerCommand
{
    const char* name;
    PFN_CmdHandler handler;
    uint32_t flags;
};

// "headless_path <x0> <y0> <x1> <y1>": the way of a one-cell body, never cut, its
// points without the destination's trailing copy, on lines of at most ~1000
// characters.
void Cmd_HeadlessPath(CArgList* args)
{
    if (args->m_count != 4)
    {
        ClientPrint("usage: headless_path <x0> <y0> <x1> <y1>");
        return;
    }
    if (g_pPathFinder == nullptr || !g_pPathFinder->HasLevel())
    {
        ClientPrint("headless_path: no level");
        return;
    }
    static const SCellPoint ONE_CELL[1] = {{0, 0}};
    SCellPoint points[110];
    SPathRequest request{};
    request.m_fromX = args->GetInt(0);
    request.m_fromY = args->GetInt(1);
    request.m_toX = args->GetInt(2);
    request.m_toY = args->GetInt(3);
    request.m_pFootprint = ONE_CELL;
    request.m_footprintCount = 1;
    request.m_goalOccupantId = -1;
    request.m_pPath = points;
    request.m_pathCapacity = 110;
    if (!g_pPathFinder->FindPath(&request))
    {
        ClientPrint("headless_path: no way");
        return;
    }
    std::string line = "headless_path:";
    for (int32_t i = 0; i < request.m_pathCount; ++i)
    {
        char point[32];
        std::snprintf(point, sizeof(point), " (%d, %d)", points[i].x, points[i].y);
        if (line.size() + std::char_traits<char>::length(point) > 1000)
        {
            ClientPrint("%s", line.c_str());
            line = "headless_path:";
        }
        line += point;
    }
    ClientPrint("%s", line.c_str());
}

// A slot of the console: 1 to 4 digits.
bool IsSlotText(const char* text)
{
    const size_t length = std::strlen(text);
    return length >= 1 && length <= 4 && std::strspn(text, "0123456789") == length;
}

// "game_save <description> <slot>": a single-player game, outside turn-based
// mode, into "Saves\slot%d.sav".
void Cmd_GameSave(CArgList* args)
{
    if (gv_is_multiplayer != nullptr && gv_is_multiplayer->m_nValue != 0)
        return;
    if (args->m_count < 2 || !IsSlotText(args->GetString(1)))
    {
        ClientPrint("usage: game_save <description> <slot>");
        return;
    }
    if (g_pGameServer == nullptr)
        return;
    if (g_pGameServer->IsTurnBased())
    {
        INameTable* texts = g_pEngine != nullptr ? g_pEngine->m_pUserInterfaceTexts : nullptr;
        const char* refusal = texts != nullptr ? texts->GetNamePtr(TEXT_NO_SAVE_IN_TURNS) : nullptr;
        ClientShowMessage("", refusal != nullptr ? refusal : "", 1);
        return;
    }
    g_pGameServer->SaveGame(args->GetString(0), std::atoi(args->GetString(1)));
}

// "set_tb_mode": turn-based mode at once (a client's request queues it).
void Cmd_SetTbMode(CArgList*)
{
    if (g_pGameServer != nullptr)
        g_pGameServer->SetTurnBased(1);
}

// "add_person": the persons scripts and summons asked for, in the order asked.
void Cmd_AddPerson(CArgList*)
{
    if (g_pGameServer != nullptr)
        g_pGameServer->CreatePendingPersons();
}

constexpr SServerCommand kCommands[] = {
    {"use_all_magic", servercmd::UseAllMagic, CVAR_SERVER},
    {"set_tb_mode", Cmd_SetTbMode, CVAR_SERVER},
    {"game_save", Cmd_GameSave, CVAR_SERVER},
    {"add_person", Cmd_AddPerson, CVAR_SERVER},
    {"headless_path", Cmd_HeadlessPath, 0},
};
} // namespace

void RegisterServerCommands()
{
    if (g_pCmdSystem == nullptr)
        return;
    for (const SServerCommand& command : kCommands)
        if (command.name != nullptr)
            g_pCmdSystem->RegisterCommand(command.name, command.handler, command.flags);
}
