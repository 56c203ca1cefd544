// Server's globals: the engine table and its copied words, the server object,
// the frame time and the turn-mode animation globals.
#include "server/core/ServerGlobals.h"

#include "runtime/api/CmdSystem.h"
#include "server/core/GameServer.h"

SEngineApi* g_pEngine = nullptr;
CLocationMap* g_pLocation = nullptr;
CStringDB* g_pDialogPhrases = nullptr;
CNameTable* g_pItemTechName = nullptr;
CNameTable* g_pStatisticsTech = nullptr;
CNameTable* g_pSingleQuestTech = nullptr;
CNameTable* g_pCitiesTech = nullptr;
CNameTable* g_pRecipeAlchemy = nullptr;
CNameTable* g_pRecipeSmith = nullptr;
CItemSpecials* g_pItemSpecials = nullptr;

CGameServer* g_pGameServer = nullptr;
uint32_t g_frameTime = 0;

int32_t g_stayState = 0;
int32_t g_stayAnimation = 0;
int32_t g_walkAnimation = 5;

void ExecuteServerLine(const char* line, int32_t priority)
{
    if (g_pCmdSystem != nullptr)
        g_pCmdSystem->ExecuteCmd(line, priority);
}

bool IsTurnBasedNow()
{
    return g_pGameServer != nullptr && g_pGameServer->IsTurnBased() != 0;
}
