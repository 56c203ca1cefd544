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
// Whether the level plays in turns now; real time while there is no server.
bool IsTurnBasedNow();
// The host timer's milliseconds at the current server frame: "now" for the world.
extern uint32_t g_frameTime;

// The stay state and the stay and walk animations of persons: the turn-based
// reconcile switches them between real time (0, 0, 5) and turn-based mode (1, 2, 4).
extern int32_t g_stayState;
extern int32_t g_stayAnimation;
extern int32_t g_walkAnimation;

// A console line through the host's command system (priority 0 now, 1 at the end
// of the host's main-loop pass); nothing without a command system.
void ExecuteServerLine(const char* line, int32_t priority);

#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"

// A singleton that cannot be made stops Init with the host's text: the code that
// uses a singleton never tests it.
template <typename T> T* RequireSingleton(T* object, const char* what)
{
    if (object == nullptr)
        throw CException(FormatTemp("Out of memory: can't create %s", what));
    return object;
}
