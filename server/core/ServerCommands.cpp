// Server's console commands, registered once per binding; their handlers live by
// topic (CommandHandlers.h). "headless_path" is an inspection command of this
// library's own (hence its prefix): the way the path finder straightens between
// two cells of the current level.
#include "server/core/ServerCommands.h"

#include "runtime/ArgList.h"
#include "runtime/Services.h"
#include "runtime/api/CVarFlags.h"
#include "runtime/api/CmdSystem.h"
#include "server/core/ClientCalls.h"
#include "server/core/CommandHandlers.h"
#include "server/world/PathFinder.h"

#include <cstdio>
#include <string>

namespace
{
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

// The commands in the order they are registered. Only the cheats ("ch_*") carry
// CVAR_CHEAT; everything but attach_to_person carries CVAR_SERVER, so that a
// client without a local server sends the line on as "cmd ...". Kept as the game
// has always had it: a server takes from a remote client only the lines of its
// protocol (net/ServerParse.cpp), so such a forwarded line does nothing there,
// whatever the client's sv_cheats; the commands act only at the host's own
// console.
constexpr uint32_t CHEAT = CVAR_CHEAT | CVAR_SERVER;
constexpr SServerCommand kCommands[] = {
    {"ch_give", servercmd::Give, CHEAT},
    {"ch_money", servercmd::Money, CHEAT},
    {"ch_add_exp", servercmd::AddExp, CHEAT},
    {"ch_god", servercmd::God, CHEAT},
    {"ch_all_skill", servercmd::AllSkill, CHEAT},
    {"use_all_magic", servercmd::UseAllMagic, CVAR_SERVER},
    {"ap_set_route", servercmd::SetRoute, CVAR_SERVER},
    {"attach_to_person", servercmd::AttachToPerson, 0},
    {"distance_attack", servercmd::DistanceAttack, CVAR_SERVER},
    {"fire_start", servercmd::FireStart, CVAR_SERVER},
    {"fire_stop", servercmd::FireStop, CVAR_SERVER},
    {"set_tb_mode", servercmd::SetTbMode, CVAR_SERVER},
    {"game_save", servercmd::GameSave, CVAR_SERVER},
    {"set_speed", servercmd::SetSpeed, CVAR_SERVER},
    {"add_ally", servercmd::AddAlly, CVAR_SERVER},
    {"cache_all_dialogs", servercmd::CacheAllDialogs, CVAR_SERVER},
    {"transition", servercmd::Transition, CVAR_SERVER},
    {"add_person", servercmd::AddPerson, CVAR_SERVER},
    {"del_person", servercmd::DelPerson, CVAR_SERVER},
    {"kill_person", servercmd::KillPerson, CVAR_SERVER},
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
