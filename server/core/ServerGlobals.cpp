#include "server/core/ServerGlobals.h"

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
