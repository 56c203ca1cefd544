// The server's singletons in the order they are made and destroyed.
#include "server/core/ServerSingletons.h"

#include "runtime/Allocation.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "server/core/Diary.h"
#include "server/core/GameClock.h"
#include "server/core/ObjectTable.h"
#include "server/core/RandomPersons.h"
#include "server/core/ServerGlobals.h"
#include "server/core/Weather.h"
#include "server/items/ItemManager.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/Tribes.h"
#include "server/rules/TurnManager.h"
#include "server/script/DialogServer.h"
#include "server/script/ScriptVariables.h"
#include "server/world/PathFinder.h"

namespace
{
// Taking the pointer by reference lets the global itself become null. It still points at the
// object while the destructor runs, and a global that is already null passes through without
// effect.
template <typename T> void Destroy(T*& global)
{
    delete global;
    global = nullptr;
}
} // namespace

// When one allocation fails, the exception leaves the singletons made before it in their globals,
// and the later ones are not attempted.
void CreateServerSingletons(CObjectTable& objects)
{
    g_pPathFinder = RequireSingleton(SYS_NEW CPathFinder, "the path finder");
    g_pRoleSystem = RequireSingleton(SYS_NEW CServerRoleSystem, "the rules object");
    // The table now refers to the rules object, so DestroyServerSingletons has to take it off the
    // list again.
    objects.AddListener(g_pRoleSystem);
    g_pTurnManager = RequireSingleton(SYS_NEW CTurnManager, "the turn manager");
    g_pTribes = RequireSingleton(SYS_NEW CTribes, "the tribes");
    g_pScriptVars = RequireSingleton(SYS_NEW CScriptVariables, "the script variables");
    g_pDialogServer = RequireSingleton(SYS_NEW CBDialogServer, "the dialog server");
    g_pWeather = RequireSingleton(SYS_NEW CWeather, "the weather");
    g_pGameClock = RequireSingleton(SYS_NEW CGameClock, "the game clock");
    g_pItemManager = RequireSingleton(SYS_NEW CItemManager, "the item manager");
    g_pDiary = RequireSingleton(SYS_NEW CDiary, "the quest diary");
    g_pRandomPersons = RequireSingleton(SYS_NEW CRandomPersons, "the random persons");
}

void StartGameClock()
{
    // A missing gv_addon record counts as zero and picks the 1124 start; any nonzero value picks
    // 1126.
    const SGameTime start = gv_addon != nullptr && gv_addon->m_nValue != 0
                                ? SGameTime{1126, 12, 10, 0, 8, 0, 0, 0}
                                : SGameTime{1124, 5, 11, 0, 6, 12, 0, 0};
    // The clock is used without a test, so CreateServerSingletons must have succeeded first. The
    // date is set before the clock starts.
    g_pGameClock->SetTime(&start);
    g_pGameClock->Start();
}

// Only empties the objects: the globals stay set, and the null tests let it run when some
// singletons were not made.
void CloseServerSingletons()
{
    if (g_pTribes != nullptr)
        g_pTribes->Clear();
    if (g_pPathFinder != nullptr)
        g_pPathFinder->Free();
    if (g_pGameClock != nullptr)
        g_pGameClock->ClearAlarms();
    if (g_pDialogServer != nullptr)
        g_pDialogServer->CloseAll();
}

// Random persons, diary, rules object, turn manager, tribes, path finder, script
// variables, clock, weather, dialog server, item manager.
void DestroyServerSingletons(CObjectTable& objects)
{
    Destroy(g_pRandomPersons);
    Destroy(g_pDiary);
    // Must come before the next line, which deletes the object and clears the global: the table
    // would keep a dangling listener, with no pointer left to remove it by.
    objects.RemoveListener(g_pRoleSystem);
    Destroy(g_pRoleSystem);
    Destroy(g_pTurnManager);
    Destroy(g_pTribes);
    Destroy(g_pPathFinder);
    Destroy(g_pScriptVars);
    Destroy(g_pGameClock);
    Destroy(g_pWeather);
    Destroy(g_pDialogServer);
    // Made ninth of eleven yet destroyed last: this order is not the reverse of creation.
    Destroy(g_pItemManager);
}
