// The library's entry: GetServerAPI fills the host's server table, and the three
// entry functions run everything Server does.
#include "runtime/Allocation.h"
#include "runtime/CVarList.h"
#include "runtime/api/ServerApi.h"
#include "runtime/api/Timer.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"
#include "server/core/ServerCommands.h"
#include "server/core/ServerGlobals.h"
#include "server/script/ScriptBuiltins.h"

#include <cstring>

namespace
{
void ServerApi_Init()
{
    ScriptRegisterBuiltins();
    RegisterServerCommands();
    // The object's allocation may have failed; the host calls this all the same.
    if (g_pGameServer != nullptr)
        g_pGameServer->Init();
}

void ServerApi_Shutdown()
{
    if (g_pGameServer != nullptr)
    {
        g_pGameServer->Shutdown();
        delete g_pGameServer;
        g_pGameServer = nullptr;
    }
    ScriptFreeBuiltins();
}

// The game clock advances first, so the frame sees the time of this pass.
void ServerApi_Frame(CTimer* timer)
{
    if (g_pGameClock != nullptr)
        g_pGameClock->Advance();
    g_frameTime = timer->GetTime();
    if (g_pGameServer != nullptr)
        g_pGameServer->Frame();
}
} // namespace

extern "C" __attribute__((visibility("default"))) void GetServerAPI(SEngineApi* engine, SServerApi* table)
{
    g_pEngine = engine;
    std::memset(table, 0, sizeof(*table));
    table->m_pfnInit = ServerApi_Init;
    table->m_pfnShutdown = ServerApi_Shutdown;
    table->m_pfnFrame = ServerApi_Frame;

    // Thirteen words are copied once per binding: the run-time library's services
    // (its containers and loaders reach the host's objects through them) and the
    // tables and objects the game logic reads most.
    g_pMemoryManager = engine->m_pMemoryManager;
    g_pCmdSystem = engine->m_pCmdSystem;
    g_pLocation = engine->m_pLocation;
    g_pFileSystem = engine->m_pFileSystem;
    g_pDialogPhrases = engine->m_pDialogPhrases;
    g_pItemTechName = engine->m_pItemTechName;
    g_pStatisticsTech = engine->m_pStatisticsTech;
    g_pSingleQuestTech = engine->m_pSingleQuestTech;
    g_pCitiesTech = engine->m_pCitiesTech;
    g_pRecipeAlchemy = engine->m_pRecipeAlchemy;
    g_pRecipeSmith = engine->m_pRecipeSmith;
    g_pItemSpecials = engine->m_pItemSpecials;
    g_pCVarManager = engine->m_pCVarManager;

    // The host declared every variable before: each declaration returns the host's
    // record, so both sides share one record per variable.
    RegisterHostCVars(g_pCVarManager);

    g_pGameServer = SYS_NEW CGameServer;
    table->m_pGameServer = g_pGameServer;
}
