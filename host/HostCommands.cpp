// The host's console commands. Each handler gets the line's arguments without the
// command word and reports on the console; the executor answers CMD_OK for it.
// Handlers that read an argument do nothing without it, and calls into a library
// that is not bound are skipped without a word, as are those on the network
// objects before start-up made them (a console of its own, as the tools run it).
#include "host/Console.h"

#include "host/GameLibraries.h"
#include "host/HostCmdSystem.h"
#include "gamedata/HostLocationMap.h"
#include "host/HostGlobals.h"
#include "host/HostInput.h"
#include "host/LevelFiles.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "platform/Path.h"
#include "runtime/ArgList.h"
#include "runtime/CVarList.h"
#include "runtime/ExecContext.h"
#include "runtime/FormatTemp.h"
#include "runtime/NameTable.h"
#include "runtime/SaveFile.h"
#include "runtime/Services.h"
#include "runtime/TextParser.h"
#include "runtime/api/CVarManager.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/IGameServer.h"
#include "runtime/api/IMainWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
IGameServer* Game()
{
    return g_serverApi.m_pGameServer;
}

IClientGame* ClientGame()
{
    return GameLibrariesBound() ? g_clientApi.m_pGame : nullptr;
}

void SetIntOnly(CCVar* var, int value)
{
    if (var != nullptr)
        var->m_nValue = value;
}

// The bytes of a disk file; false when it cannot be opened or read whole.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out)
{
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    uint8_t chunk[65536];
    std::size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof(chunk), file)) != 0)
        out->insert(out->end(), chunk, chunk + read);
    const bool whole = std::ferror(file) == 0;
    std::fclose(file);
    return whole;
}

// A file name given on the console: one plain name inside its folder.
bool IsPlainFileName(const char* name)
{
    return name[0] != '\0' && std::strpbrk(name, "\\/:") == nullptr && std::strstr(name, "..") == nullptr;
}

// A text of the user-interface table used as a format for one text: only when it
// holds exactly one "%s" and no other conversion, else it is shown as it stands.
bool IsSingleTextFormat(const char* format)
{
    int texts = 0;
    for (const char* p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p + 2, '%'))
    {
        if (p[1] == 's')
            ++texts;
        else
            return false;
    }
    return texts == 1;
}

void Cmd_SetContext(CArgList* args)
{
    if (args->m_count < 1)
        return;
    const int value = args->GetInt(0);
    // The three contexts only: any other leaves the command system in a state no
    // rule of it was made for.
    if (value < EXEC_CLIENT || value > EXEC_STARTUP)
        return;
    SetExecContext(value);
}

void Cmd_ClientSpawn(CArgList* args)
{
    if (args->m_count < 1 || !ServerBoundFor("client_spawn"))
        return;
    const int32_t context = GetExecContext();
    SetExecContext(EXEC_SERVER);
    Game()->SpawnClient(args->GetInt(0));
    SetExecContext(context);
}

// The whole file is checked before anything of the game changes: a file that
// would not load leaves the game running as it was.
void Cmd_GameLoad(CArgList* args)
{
    if (g_pNetServer == nullptr)
        return;
    if (args->m_count < 1)
        return;
    const std::string name = FormatTemp("Saves\\slot%d.sav", args->GetInt(0));
    std::vector<uint8_t> bytes;
    std::string reason = "no such file";
    if (ReadWholeFile(plat::ResolveExistingPath(name.c_str()), &bytes) &&
        CheckSaveFile(bytes.data(), bytes.size(), &reason))
        reason.clear();
    if (!reason.empty())
    {
        HostPrint("Can't load \"%s\": %s", name.c_str(), reason.c_str());
        return;
    }
    SetIntOnly(gv_is_multiplayer, 0);
    SetIntOnly(gv_in_game, 1);
    SetIntOnly(gv_change_location, 1);
    if (d_location != nullptr)
        d_location->SetInt(args->GetInt(0));
    if (ServerBoundFor("game_load"))
        Game()->ResetGame();
    g_pNetServer->SpawnServer(1);
    if (ClientBoundFor("game_load") && g_clientApi.m_pfnOnGameLoaded != nullptr)
        g_clientApi.m_pfnOnGameLoaded();
}

void ChangeLocation(CArgList* args, int random)
{
    if (g_pNetServer == nullptr)
        return;
    if (args->m_count < 1)
        return;
    // A level that cannot be opened is a typo, not a crash: said before the
    // current level is left, so the game stays where it was.
    std::string error;
    if (!CanOpenLevel(args->GetString(0), error))
    {
        HostPrint("%s", error.c_str());
        return;
    }
    SetIntOnly(gv_random_location, random);
    if (d_location != nullptr)
        d_location->SetString(args->GetString(0));
    SetIntOnly(gv_change_location, 1);
    g_pNetServer->SpawnServer(0);
}

void Cmd_Map(CArgList* args)
{
    ChangeLocation(args, 0);
}

void Cmd_LoadArea(CArgList* args)
{
    ChangeLocation(args, 1);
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

void Cmd_ConnectionError(CArgList*)
{
    SetIntOnly(gv_in_game, 0);
    if (ClientBoundFor("connection_error") && g_clientApi.m_pUi != nullptr)
        g_clientApi.m_pUi->ShowScreen(7, -1);
}

// The demo file: "Video\<name>", the previous one closed first.
std::FILE* OpenDemo(CArgList* args, const char* mode)
{
    if (g_pNetServer == nullptr)
        return nullptr;
    if (args->m_count < 1 || !IsPlainFileName(args->GetString(0)))
        return nullptr;
    const std::string folder = plat::ResolveExistingPath("Video");
    g_pNetServer->SetDemoFile(nullptr);
    if (folder.empty())
        return nullptr;
    const std::string path = plat::ResolveOutputPath(FormatTemp("Video\\%s", args->GetString(0)));
    std::FILE* file = std::fopen(path.c_str(), mode);
    g_pNetServer->SetDemoFile(file);
    return file;
}

void Cmd_PlayDemo(CArgList* args)
{
    std::FILE* file = OpenDemo(args, "rb");
    if (file == nullptr)
        return;
    std::fseek(file, 3, SEEK_SET);
    if (sv_demo != nullptr)
        sv_demo->SetInt(1);
}

void Cmd_RecDemo(CArgList* args)
{
    std::FILE* file = OpenDemo(args, "wb");
    if (file == nullptr)
        return;
    std::fwrite("VID", 1, 3, file);
    std::fflush(file);
    if (sv_start_rec_demo != nullptr)
        sv_start_rec_demo->SetInt(1);
}

void Cmd_Restart(CArgList*)
{
    g_bRestart = 1;
    g_bQuit = 1;
}

void Cmd_Connect(CArgList* args)
{
    if (g_pNetClient == nullptr)
        return;
    if (args->m_count < 1)
    {
        g_pNetClient->Connect("localhost");
        return;
    }
    const char* address = args->GetString(0);
    g_pNetClient->Connect(address);
    IClientGame* game = ClientGame();
    if (game == nullptr)
        return;
    const char* format = g_engineApi.m_pUserInterfaceTexts != nullptr
                             ? g_engineApi.m_pUserInterfaceTexts->GetNamePtr(296)
                             : nullptr;
    if (format == nullptr)
        format = "";
    game->ShowText(IsSingleTextFormat(format) ? FormatTemp(format, address) : format);
    game->BeginLoading();
}

void Cmd_Cmd(CArgList* args)
{
    if (g_pNetClient == nullptr)
        return;
    g_pNetClient->ForwardCommand(args);
}

void Cmd_New(CArgList*)
{
    if (g_pNetServer == nullptr)
        return;
    g_pNetServer->SendGameStatus();
}

void Cmd_Ping(CArgList*)
{
    if (g_pNetClient == nullptr)
        return;
    g_pNetClient->SendGetInfo();
}

void Cmd_Say(CArgList* args)
{
    if (args->m_count < 1)
        return;
    char words[260];
    args->Join(0, words, sizeof(words));
    char line[600];
    std::snprintf(line, sizeof(line), "cmd broadcast_print %s say: %s",
                  cl_username != nullptr ? cl_username->m_value : "", words);
    // The queue refuses a line longer than it holds: a long "say" is cut to fit,
    // so that it is still said.
    line[CHostCmdSystem::QUEUE_LINE_LENGTH] = '\0';
    g_pCmdSystem->ExecuteCmd(line, 1);
}

void Cmd_MemUsage(CArgList*)
{
    HostPrint("Memory manager not used.");
}

void Cmd_BroadcastPrint(CArgList* args)
{
    if (g_pNetServer == nullptr)
        return;
    char text[260];
    args->Join(0, text, sizeof(text));
    g_pNetServer->ClientBroadcastPrint(text);
}

void Cmd_Exit(CArgList*)
{
    g_bQuit = 1;
}

void Cmd_Disconnect(CArgList*)
{
    if (g_pNetServer == nullptr)
        return;
    g_pNetServer->DropCurrentClient();
}

void Cmd_Bind(CArgList* args)
{
    if (args->m_count < 2 || g_pInput == nullptr || g_pCVarManager == nullptr)
        return;
    g_pInput->BindAction(g_pCVarManager->GetInt(args->GetString(1)), args->GetString(0));
}

void Cmd_ApplySettings(CArgList*) {}

void Cmd_TestWeather(CArgList*)
{
    if (ServerBoundFor("test_weather"))
        Game()->TestWeather();
}

void Cmd_TestDialog(CArgList*)
{
    if (ServerBoundFor("test_dialog"))
        Game()->TestDialog();
}

void Cmd_TestInv(CArgList*)
{
    if (ClientBoundFor("test_inv") && g_clientApi.m_pUi != nullptr)
        g_clientApi.m_pUi->ShowScreen(14, -1);
}

void Cmd_SetAnimObjectVisibility(CArgList* args)
{
    if (args->m_count < 2 || g_pLocation == nullptr)
        return;
    g_pLocation->SetAnimObjectVisibility(args->GetString(0), args->GetInt(1));
}

void Cmd_FetchSyncSvars(CArgList* args)
{
    if (g_pNetServer == nullptr)
        return;
    g_pNetServer->FetchSyncCVars(args);
}

void Cmd_FetchSounds(CArgList* args)
{
    if (g_pNetServer == nullptr)
        return;
    g_pNetServer->FetchSounds(args);
}

void Cmd_FetchBaselines(CArgList* args)
{
    if (g_pNetServer == nullptr)
        return;
    g_pNetServer->FetchBaselines(args);
}

void Cmd_FetchItemBaselines(CArgList* args)
{
    if (g_pNetServer == nullptr)
        return;
    g_pNetServer->FetchItemBaselines(args);
}

void Cmd_FetchQuestBaselines(CArgList* args)
{
    if (g_pNetServer == nullptr)
        return;
    g_pNetServer->FetchQuestsBaselines(args);
}

void Cmd_LoadAll(CArgList* args)
{
    if (g_pNetClient == nullptr)
        return;
    g_pNetClient->SendSpawnClient(args);
}

void Cmd_ChoiceMagic(CArgList*)
{
    if (!ClientBoundFor("choice_magic") || g_clientApi.m_pfnGetMainWindow == nullptr)
        return;
    auto* window = static_cast<IMainWindow*>(g_clientApi.m_pfnGetMainWindow());
    if (window == nullptr)
        return;
    std::vector<std::string> names;
    CTextParser parser;
    if (parser.OpenFile("scripts\\magic.scr") == 0)
    {
        // The tokens are walked rather than searched: a search reports the end
        // of the list as an error in the file.
        char name[260];
        while (parser.ReadNextToken() == 0)
        {
            if (std::strcmp(parser.GetTokenText(), "magic:") != 0)
                continue;
            if (parser.GetString(name, sizeof(name)) != 0)
                break;
            names.emplace_back(name);
        }
        parser.Close();
    }
    std::sort(names.begin(), names.end());
    std::vector<const char*> entries;
    int selected = 0;
    for (const std::string& name : names)
    {
        if (d_test_magic != nullptr && name == d_test_magic->m_value)
            selected = static_cast<int>(entries.size());
        entries.push_back(name.c_str());
    }
    const int chosen = window->ChooseFromList("Choice magic", entries.data(),
                                              static_cast<int32_t>(entries.size()), selected);
    if (chosen >= 0 && chosen < static_cast<int>(entries.size()) && d_test_magic != nullptr)
        d_test_magic->SetString(entries[chosen]);
}

void Cmd_SingleStart(CArgList*)
{
    if (g_pNetServer == nullptr)
        return;
    // A game that starts in a level the console mistyped says so and stays in the
    // menu, as "map" does.
    std::string error;
    if (gv_in_game != nullptr && gv_in_game->m_nValue != 0 &&
        !CanOpenLevel(d_location != nullptr ? d_location->m_value : "", error))
    {
        HostPrint("%s", error.c_str());
        return;
    }
    SetIntOnly(gv_change_location, 1);
    if (ServerBoundFor("single_start"))
        Game()->ResetGame();
    g_pNetServer->SpawnServer(0);
}

struct SHostCommand
{
    const char* m_name;
    PFN_CmdHandler m_pfnHandler;
    uint32_t m_flags;
};

constexpr uint32_t JOIN_STEP = CVAR_HIDDEN | CVAR_SERVER | CVAR_NOW;

// In the order of registration; the order shows in completion.
const SHostCommand kHostCommands[] = {
    {"set_context", Cmd_SetContext, 0},
    {"client_spawn", Cmd_ClientSpawn, CVAR_SERVER},
    {"game_load", Cmd_GameLoad, 0},
    {"map", Cmd_Map, 0},
    {"list", Cmd_List, 0},
    {"connection_error", Cmd_ConnectionError, 0},
    {"load_area", Cmd_LoadArea, 0},
    {"play_demo", Cmd_PlayDemo, 0},
    {"rec_demo", Cmd_RecDemo, 0},
    {"restart", Cmd_Restart, 0},
    {"connect", Cmd_Connect, 0},
    {"cmd", Cmd_Cmd, 0},
    {"new", Cmd_New, CVAR_HIDDEN | CVAR_SERVER},
    {"ping", Cmd_Ping, 0},
    {"say", Cmd_Say, 0},
    {"mem_usage", Cmd_MemUsage, 0},
    {"broadcast_print", Cmd_BroadcastPrint, CVAR_HIDDEN},
    // "exit" and "choice_magic" act on this program: a remote server never
    // took them from a client.
    {"exit", Cmd_Exit, 0},
    {"disconnect", Cmd_Disconnect, 0},
    {"bind", Cmd_Bind, CVAR_NOW},
    {"apply_settings", Cmd_ApplySettings, 0},
    {"test_weather", Cmd_TestWeather, 0},
    {"test_dialog", Cmd_TestDialog, 0},
    {"test_inv", Cmd_TestInv, 0},
    {"set_anim_object_visibility", Cmd_SetAnimObjectVisibility, 0},
    {"fetch_sync_svars", Cmd_FetchSyncSvars, JOIN_STEP},
    {"fetch_sounds", Cmd_FetchSounds, JOIN_STEP},
    {"fetch_baselines", Cmd_FetchBaselines, JOIN_STEP},
    {"fetch_itembaselines", Cmd_FetchItemBaselines, JOIN_STEP},
    {"fetch_questbaselines", Cmd_FetchQuestBaselines, JOIN_STEP},
    {"load_all", Cmd_LoadAll, CVAR_HIDDEN | CVAR_NOW},
    {"choice_magic", Cmd_ChoiceMagic, 0},
    {"single_start", Cmd_SingleStart, CVAR_HIDDEN | CVAR_NOW},
};
} // namespace

void RegisterHostCommands()
{
    if (g_pCmdSystem == nullptr)
        return;
    for (const SHostCommand& command : kHostCommands)
        g_pCmdSystem->RegisterCommand(command.m_name, command.m_pfnHandler, command.m_flags);
}

bool ServerBoundFor(const char*)
{
    return g_serverApi.m_pGameServer != nullptr;
}

bool ClientBoundFor(const char*)
{
    return GameLibrariesBound();
}
