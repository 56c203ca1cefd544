// The host's spine: start-up, the main loop passes, shut-down and restart.
#include "host/HostMain.h"

#include "host/HostCVarManager.h"
#include "host/HostCmdSystem.h"
#include "host/Console.h"
#include "host/ConsoleLog.h"
#include "host/CrashPath.h"
#include "host/DefaultAllocator.h"
#include "host/FileSystem.h"
#include "host/GameData.h"
#include "host/GameLibraries.h"
#include "host/HostGlobals.h"
#include "host/HostInput.h"
#include "host/HostStartInfo.h"
#include "host/LevelFiles.h"
#include "host/PersonGlobals.h"
#include "host/TextTables.h"
#include "gamedata/AttackSounds.h"
#include "gamedata/HostLocationMap.h"
#include "gamedata/PersonDataContainer.h"
#include "gamedata/WearManager.h"
#include "runtime/ExecContext.h"
#include "runtime/api/IGameServer.h"
#include "gamedata/ItemDataManager.h"
#include "gamedata/HostItemSpecials.h"
#include "gamedata/MagicData.h"
#include "net/NameRegistry.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/NetSockets.h"
#include "platform/Socket.h"
#include "platform/Registry.h"
#include "platform/Signals.h"
#include "platform/System.h"
#include "runtime/Allocation.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/RegistryKey.h"
#include "runtime/api/Timer.h"

#include <cstdio>
#include <string>

namespace
{
char s_versionText[128];

const char* const kRegistryKeyPath = "Software\\Malvo Soft\\Tarvenhold";
const char* const kRegistryValues[16] = {
    "r_gamma",          "gv_weather",     "gv_day_night",          "gv_sound_effect_vol",
    "gv_sound_speak_vol", "gv_sound_music_vol", "gv_sound_eax",     "gv_anim_speed",
    "gv_scroll_speed",  "gv_mouse_speed", "gv_run_always",         "gv_hints_show",
    "gv_exotic_items_transfer", "r_masks_mode", "gv_OnHintDelay",  "gv_OnFastHintDelay",
};

// Start-up never goes on with an object missing: later steps and both libraries
// use every object without a test.
template <typename T> T* Required(T* object, const char* what)
{
    if (object == nullptr)
        throw CException(FormatTemp("Out of memory: can't create %s", what));
    return object;
}

template <typename T> void DeleteHostObject(T*& object)
{
    delete object;
    object = nullptr;
}
} // namespace

const char* GetVersionText()
{
    return s_versionText;
}

int MemoryFlagFor(unsigned long long totalPhysical, unsigned long long totalPageFile)
{
    return totalPhysical > 180000000ULL && totalPageFile > 600000000ULL ? 1 : 0;
}

int MemoryTest()
{
    plat::SMemoryStatus status = plat::GetMemoryStatus();
    return MemoryFlagFor(status.totalPhysical, status.totalPageFile);
}

void HostStartup()
{
    g_pNameBuffer = Required(static_cast<char*>(plat::AllocatePages(NAME_BUFFER_SIZE)), "the name buffer");
    Required(CreateDefaultAllocator(), "the memory manager");
    std::snprintf(s_versionText, sizeof(s_versionText), "Tarvenhold v%d.%d (%s %s)", 1, 3, __DATE__, __TIME__);
    g_pCVarManager = Required(SYS_NEW CHostCVarManager, "the console-variable manager");
    g_pCmdSystem = Required(SYS_NEW CHostCmdSystem, "the command system");
    g_pNameRegistry = Required(SYS_NEW CNameRegistry, "the name registry");
    RegisterHostCVars(g_pCVarManager);
    RegisterHostCommands();
    CreateFileSystem();
    g_pStartInfo = Required(SYS_NEW CHostStartInfo, "the start information");
    // Only made here: the client library opens it for its window.
    g_pInput = Required(SYS_NEW CHostInput(plat::GetHeadlessInputBackend()), "the input");
    g_pLocation = Required(SYS_NEW CHostLocationMap, "the location");
    g_pPersonData = Required(SYS_NEW CPersonDataContainer(g_pNameBuffer), "the person data");
    // The item data manager needs the item tech names only when items register.
    g_pItemData = Required(SYS_NEW CItemDataManager, "the item data manager");
    g_pMagicData = Required(SYS_NEW CMagicData, "the magic definitions");
    CreateTextTables();
    g_pItemData->SetTechNames(g_pItemTechName);
    g_pItemSpecials = Required(SYS_NEW CHostItemSpecials, "the item class specials");
    g_pItemSpecials->LoadSpecials("scripts\\item_class_specials\\specials.scr");
    g_pItemSpecials->LoadInit("scripts\\item_class_specials\\init.scr");
    g_pMagicData->Init(g_pItemSpecials);
    g_pWearManager = Required(SYS_NEW CWearManager, "the wear manager");
    g_pWearManager->Init("scripts\\herowear.scr", g_pItemTechName);
    g_pPersonData->SetWearManager(g_pWearManager);
    // Server loads the table at every level entry.
    g_pAttackSounds = Required(SYS_NEW CAttackSounds, "the attack sounds");
    g_pAttackSounds->SetItemSpecials(g_pItemSpecials);
    CreateSkillNames();
    gv_Title->SetString(s_versionText);
    InitNetwork();
    g_pNetServer = Required(SYS_NEW CNetServer, "the network server");
    g_pNetClient = Required(SYS_NEW CNetClient, "the network client");
    g_pNameRegistry->SetSoundSink(BroadcastRegisteredSound);
    g_pNameRegistry->SetSyncedVarSink(BroadcastSyncedVar);
}

void HostShutdown()
{
    // The libraries are unbound by now, so freeing the media calls no client.
    if (g_pMagicData != nullptr)
        g_pMagicData->UnloadAll();
    if (g_pNameRegistry != nullptr)
    {
        g_pNameRegistry->SetSoundSink(nullptr);
        g_pNameRegistry->SetSyncedVarSink(nullptr);
    }
    DeleteHostObject(g_pNetClient);
    DeleteHostObject(g_pNetServer);
    ShutdownNetwork();
    DestroyFileSystem();
    DeleteLiteraryNameTables();
    DeleteHostObject(g_pAttackSounds);
    DeleteHostObject(g_pLocation);
    DeleteHostObject(g_pStartInfo);
    DeleteHostObject(g_pItemData);
    DeleteHostObject(g_pPersonData);
    DeleteHostObject(g_pMagicData);
    DeleteHostObject(g_pInput);
    DeleteHostObject(g_pNameRegistry);
    DeleteHostObject(g_pCmdSystem);
    DeleteHostObject(g_pCVarManager);
    // The records are gone with the manager.
    RegisterHostCVars(nullptr);
    DeleteTextTables();
    DeleteHostObject(g_pItemSpecials);
    DeleteHostObject(g_pWearManager);
    DeleteSkillNames();
    if (g_pMemoryManager != nullptr)
        g_pMemoryManager->Shutdown();
    DestroyDefaultAllocator();
    plat::FreePages(g_pNameBuffer, NAME_BUFFER_SIZE);
    g_pNameBuffer = nullptr;
}

std::vector<std::string> ReadRegistrySettingLines()
{
    std::vector<std::string> lines;
    CRegistryKey key(plat::REG_ROOT_LOCAL_MACHINE);
    if (!key.Open(kRegistryKeyPath, 0))
        return lines;
    for (const char* name : kRegistryValues)
    {
        SText260 value = key.GetString(name);
        if (!value.empty())
            lines.emplace_back(FormatTemp("%s %s", name, value.c_str()));
    }
    return lines;
}

void LoadRegistrySettings()
{
    for (const std::string& line : ReadRegistrySettingLines())
        g_pCmdSystem->ExecuteCmd(line.c_str(), 0);
}

int PumpMessages()
{
    if (plat::TakeQuitMessage())
    {
        g_bQuit = 1;
        return 1;
    }
    return 0;
}

void RunMainLoopPass()
{
    g_timer.Update();
    PumpMessages();
    g_pNetServer->Frame(&g_timer);
    g_pNetClient->Frame(&g_timer);
    // Without a client frame nothing else paces the loop: it sleeps on the
    // server socket until a packet comes or the next server frame is due.
    if (sv_dedicated != nullptr && sv_dedicated->m_nValue != 0)
        plat::WaitForSocket(g_sockets[NETSOCK_SERVER], g_pNetServer->MsUntilNextFrame(g_timer.GetTime()));
    HostCmdSystem()->ExecuteQueued();
}

namespace
{
// A game that starts in a level needs one that opens: a dedicated server with no
// level serves nobody, so start-up ends through the crash path with the reason.
void CheckStartLevel()
{
    if (gv_in_game == nullptr || gv_in_game->m_nValue == 0)
        return;
    const char* name = d_location != nullptr ? d_location->m_value : "";
    if (name[0] == '\0')
        throw CException("no level to start (d_location is empty)");
    std::string error;
    if (!CanOpenLevel(name, error))
        throw CException(error.c_str());
}

// A game that starts in a level straight from the start-up lines is a new game,
// as one that "single_start" begins: the world's declared variables, the tribes
// and the party start afresh before the level is entered.
void ResetStartGame()
{
    if (gv_in_game != nullptr && gv_in_game->m_nValue != 0 && g_serverApi.m_pGameServer != nullptr)
        g_serverApi.m_pGameServer->ResetGame();
}
} // namespace

void RunHostPass(int memoryFlag)
{
    ArmFaultCrashPath();
    try
    {
        g_bRestart = 0;
        StartConsoleLog(g_clientApi);
        HostStartup();
        LoadRegistrySettings();
        // Only the integer: the text and float keep the declared default.
        gv_location_cache->m_nValue = memoryFlag;
        g_pCmdSystem->ExecFile("tarvenhold.ini");
        LoadGameLibraries("Server.dll", "Client.dll");
        g_pNetServer->Reset();
        g_pNetClient->Reset();
        CheckStartLevel();
        ResetStartGame();
        g_pNetServer->SpawnServer(0);
        g_timer.Update();
        while (!g_bQuit)
            RunMainLoopPass();
        g_pNetClient->Disconnect();
        g_pNetServer->Shutdown("Server quit", 0);
    }
    catch (...)
    {
        DisarmFaultCrashPath();
        MoveLogToBugReport(plat::GetLocalTime());
        throw;
    }
    DisarmFaultCrashPath();
    UnloadGameLibraries();
    HostShutdown();
}

int WinMain(void*, void*, const char*, int)
{
    plat::InstallQuitSignals();
    int memoryFlag = MemoryTest();
    do
    {
        RunHostPass(memoryFlag);
        if (g_bRestart)
            g_bQuit = 0;
    } while (g_bRestart);
    return 0;
}
