// Server's view of the host: the engine table and the words it copies once per
// binding, so those objects stay the same until the library is unbound.
#pragma once

#include "runtime/Services.h"
#include "runtime/api/EngineApi.h"

#include <cstdint>

class CGameServer;

extern SEngineApi* g_pEngine;
extern CLocationMap* g_pLocation;
extern CStringDB* g_pDialogPhrases;
extern CNameTable* g_pItemTechName;
extern CNameTable* g_pStatisticsTech;
extern CNameTable* g_pSingleQuestTech;
extern CNameTable* g_pCitiesTech;
extern CNameTable* g_pRecipeAlchemy;
extern CNameTable* g_pRecipeSmith;
extern CItemSpecials* g_pItemSpecials;

extern CGameServer* g_pGameServer;
// The host timer's milliseconds at the current server frame: "now" for the world.
extern uint32_t g_frameTime;
