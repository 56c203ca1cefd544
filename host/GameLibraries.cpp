// Binding Server and the client library, and the host functions of the engine table.
#include "host/GameLibraries.h"

#include "host/ConsoleLog.h"
#include "host/DefaultAllocator.h"
#include "host/GameData.h"
#include "host/HostGlobals.h"
#include "host/HostInput.h"
#include "host/HostStartInfo.h"
#include "host/PersonGlobals.h"
#include "host/TextTables.h"
#include "gamedata/AttackSounds.h"
#include "gamedata/HostItemSpecials.h"
#include "gamedata/HostLocationMap.h"
#include "gamedata/PersonDataContainer.h"
#include "gamedata/WearManager.h"
#include "gamedata/ItemDataManager.h"
#include "gamedata/MagicData.h"
#include "net/NameRegistry.h"
#include "net/NetServer.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

SEngineApi g_engineApi;
SServerApi g_serverApi;
SClientApi g_clientApi;
SPixelFormat g_pixelFormat;

namespace
{
// Networking and the game data reach the host's clock, the client table and the
// pixel format through this record, never through the host's globals. The objects
// live as long as the program, so the record is handed over as it loads.
const bool s_hostLinked = (SetHostLink(SHostLink{[] { return g_timer.GetTime(); }, &g_clientApi, &g_pixelFormat,
                                                 &g_serverApi, &g_engineApi}),
                           true);

std::string s_loadFailure;

// The fixed message names only the system's name of the library; the detail says
// which file was tried and why the loader refused it.
plat::ModuleHandle LoadLibraryFile(const char* file)
{
    plat::ModuleHandle module = plat::LoadModule(file);
    if (module == nullptr)
    {
        std::string path = plat::ModulePath(file);
        std::string reason = plat::LastModuleError();
        if (reason.compare(0, path.size() + 2, path + ": ") == 0)
            reason.erase(0, path.size() + 2);
        s_loadFailure = "cannot load " + path + ": " + reason;
        throw CException(FormatTemp("Can't attached '%s'", file));
    }
    return module;
}
} // namespace
plat::ModuleHandle g_hServerLib = nullptr;
plat::ModuleHandle g_hClientLib = nullptr;
PFN_GetServerAPI g_pfnGetServerAPI = nullptr;
PFN_GetClientAPI g_pfnGetClientAPI = nullptr;

// clang-format off
// One slot a line, in slot order: the only place the host fills the table. Word 2
// stays 0 here: the client library stores its pixel format there during its init.
// Words whose objects the host does not create are null.
void FillEngineTable()
{
    std::memset(&g_engineApi, 0, sizeof(g_engineApi));
    g_engineApi.m_nVersion = 1;                                             // 0
    g_engineApi.m_pFileSystem = g_pFileSystem;                              // 1
    g_engineApi.m_pPixelFormat = nullptr;                                   // 2
    g_engineApi.m_reserved3 = nullptr;                                      // 3
    g_engineApi.m_pCVarManager = g_pCVarManager;                            // 4
    g_engineApi.m_pUserInterfaceTexts = g_pUserInterfaceTexts;              // 5
    g_engineApi.m_pHintTexts = g_pHintTexts;                                // 6
    g_engineApi.m_pDialogPhrases = g_pDialogPhrases;                        // 7
    g_engineApi.m_pMaterialNames = g_pMaterialNames;                        // 8
    g_engineApi.m_pItemTechName = g_pItemTechName;                          // 9
    g_engineApi.m_pItemLitNames = g_pItemLitNames;                          // 10
    g_engineApi.m_pItemDescriptions = g_pItemDescriptions;                  // 11
    g_engineApi.m_pItemDescParts = g_pItemDescParts;                        // 12
    g_engineApi.m_pStatisticsTech = g_pStatisticsTech;                      // 13
    g_engineApi.m_pStatisticsLit = g_pStatisticsLit;                        // 14
    g_engineApi.m_pStatisticsDesc = g_pStatisticsDesc;                      // 15
    g_engineApi.m_pSingleQuestTech = g_pSingleQuestTech;                    // 16
    g_engineApi.m_pSingleQuestLit = g_pSingleQuestLit;                      // 17
    g_engineApi.m_reserved18 = nullptr;                                     // 18
    g_engineApi.m_pCitiesTech = g_pCitiesTech;                              // 19
    g_engineApi.m_pCitiesLit = g_pCitiesLit;                                // 20
    g_engineApi.m_pHistoryDesc = g_pHistoryDesc;                            // 21
    g_engineApi.m_pHistoryLit = g_pHistoryLit;                              // 22
    g_engineApi.m_pRolePerksDesc = g_pRolePerksDesc;                        // 23
    g_engineApi.m_pRolePerks = g_pRolePerks;                                // 24
    g_engineApi.m_pGmLocTech = g_pGmLocTech;                                // 25
    g_engineApi.m_pGmLocLit = g_pGmLocLit;                                  // 26
    g_engineApi.m_pGmRegVis = g_pGmRegVis;                                  // 27
    g_engineApi.m_pRecipeAlchemy = g_pRecipeAlchemy;                        // 28
    g_engineApi.m_pRecipeSmith = g_pRecipeSmith;                            // 29
    g_engineApi.m_pSkillNames = g_pSkillNames;                              // 30
    g_engineApi.m_pDynamicLitNames = g_pDynamicLitNames;                    // 31
    g_engineApi.m_pRandomLitNames = g_pRandomLitNames;                      // 32
    g_engineApi.m_pItemSpecials = g_pItemSpecials;                          // 33
    g_engineApi.m_pWearManager = g_pWearManager;                            // 34
    g_engineApi.m_pMemoryManager = g_pMemoryManager;                        // 35
    g_engineApi.m_pInput = g_pInput;                                        // 36
    g_engineApi.m_pCmdSystem = g_pCmdSystem;                                // 37
    g_engineApi.m_pPersonData = g_pPersonData;                              // 38
    g_engineApi.m_pMagicData = g_pMagicData;                                // 39
    g_engineApi.m_pItemData = g_pItemData;                                  // 40
    g_engineApi.m_pLocation = g_pLocation;                                  // 41
    g_engineApi.m_pAttackSounds = g_pAttackSounds;                          // 42
    g_engineApi.m_pStartInfo = g_pStartInfo;                                // 43
    g_engineApi.m_reserved44 = nullptr;                                     // 44
    g_engineApi.m_reserved45 = nullptr;                                     // 45
    g_engineApi.m_pfnSpawnBaseline = Engine_SpawnBaseline;                  // 46
    g_engineApi.m_pfnSpawnItemBaseline = Engine_SpawnItemBaseline;          // 47
    g_engineApi.m_pfnBroadcastStatusString = Engine_BroadcastStatusString;  // 48
    g_engineApi.m_pfnQueueClientFX = Engine_QueueClientFX;                  // 49
    g_engineApi.m_pfnResetSounds = Engine_ResetSounds;                      // 50
    g_engineApi.m_pfnGetClientApi = Engine_GetClientApi;                    // 51
    g_engineApi.m_pfnGetServerApi = Engine_GetServerApi;                    // 52
}
// clang-format on

int LoadGameLibraries(const char* serverFile, const char* clientFile)
{
    s_loadFailure.clear();
    g_hServerLib = LoadLibraryFile(serverFile);
    g_hClientLib = LoadLibraryFile(clientFile);
    g_pfnGetServerAPI = reinterpret_cast<PFN_GetServerAPI>(plat::GetModuleSymbol(g_hServerLib, "GetServerAPI"));
    if (g_pfnGetServerAPI == nullptr)
        throw CException(FormatTemp("Incorrect or corrupted %s", serverFile));
    g_pfnGetClientAPI = reinterpret_cast<PFN_GetClientAPI>(plat::GetModuleSymbol(g_hClientLib, "GetClientAPI"));
    if (g_pfnGetClientAPI == nullptr)
        throw CException(FormatTemp("Incorrect or corrupted %s", clientFile));

    FillEngineTable();
    g_pfnGetClientAPI(&g_engineApi, &g_clientApi);
    // From here every console line is logged and shown through the client.
    BindConsoleLog(g_clientApi);
    g_pfnGetServerAPI(&g_engineApi, &g_serverApi);
    g_serverApi.m_pfnInit();
    g_clientApi.m_pfnInit();

    // Every sprite load converts with the pixel format and sound names go to the
    // sound object unchecked, so a client library without them is refused here.
    if (g_engineApi.m_pPixelFormat == nullptr || g_clientApi.m_pSound == nullptr)
        throw CException(FormatTemp("Incorrect or corrupted %s", clientFile));
    g_pixelFormat = *g_engineApi.m_pPixelFormat;
    return 1;
}

const char* GameLibraryLoadFailure()
{
    return s_loadFailure.c_str();
}

bool GameLibrariesBound()
{
    return g_clientApi.m_pfnShutdown != nullptr;
}

void UnloadGameLibraries()
{
    // The client's shutdown word doubles as the bound flag.
    if (g_clientApi.m_pfnShutdown == nullptr)
        return;
    // Server's persons hold records of the cache; none may outlive the library.
    if (g_pPersonData != nullptr)
    {
        g_pPersonData->ReleaseAll();
        g_pPersonData->ReleaseAll();
    }
    g_serverApi.m_pfnShutdown();
    g_clientApi.m_pfnShutdown();
    g_pfnGetClientAPI = nullptr;
    g_pfnGetServerAPI = nullptr;
    plat::FreeModule(g_hClientLib);
    plat::FreeModule(g_hServerLib);
    std::memset(&g_clientApi, 0, sizeof(g_clientApi));
    UnbindConsoleLog();
    std::memset(&g_serverApi, 0, sizeof(g_serverApi));
    g_hClientLib = nullptr;
    g_hServerLib = nullptr;
}

void Engine_SpawnBaseline(const SObjectState* state)
{
    if (g_pNetServer != nullptr)
        g_pNetServer->SpawnBaseline(state);
}

void Engine_SpawnItemBaseline(const SItemInfo* item)
{
    if (g_pNetServer != nullptr)
        g_pNetServer->SpawnItemBaseline(item);
}

void Engine_BroadcastStatusString(const char* text)
{
    if (g_pNetServer != nullptr)
        g_pNetServer->BroadcastStatusString(text);
}

void Engine_QueueClientFX(const SClientFX* fx)
{
    if (g_pNetServer != nullptr)
        g_pNetServer->QueueClientFX(fx);
}

void Engine_ResetSounds()
{
    g_clientApi.m_pSound->ReleaseAll();
    // The device has let every sound go, so no number in the registry is valid.
    g_pNameRegistry->ClearSounds();
}

SClientApi* Engine_GetClientApi()
{
    return &g_clientApi;
}

SServerApi* Engine_GetServerApi()
{
    return &g_serverApi;
}

