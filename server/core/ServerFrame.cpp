// One server frame: the parts' work in its fixed order, the turn-based reconcile
// the frame ends with, and the area transition the client library asks for.
#include "runtime/CVarList.h"
#include "runtime/FormatTemp.h"
#include "runtime/api/GameStartInfo.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/core/Weather.h"
#include "server/items/ItemManager.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/TurnManager.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"
#include "server/world/WorldItem.h"

#include <cstring>
#include <typeinfo>

namespace
{
// The first person named "Hero" has hit points left.
bool HeroLives(CObjectTable& objects)
{
    const CPerson* hero = nullptr;
    objects.ForEach(
        [&hero](CServerObject& object)
        {
            const CPerson* person = hero == nullptr ? CPerson::FromObject(&object) : nullptr;
            if (person != nullptr && std::strcmp(person->m_techName.c_str(), "Hero") == 0)
                hero = person;
        });
    return hero != nullptr && hero->m_hp > 0;
}

CGameStartInfo* StartInfo()
{
    return g_pEngine != nullptr ? g_pEngine->m_pStartInfo : nullptr;
}
} // namespace

void CGameServer::Frame()
{
    // Deferrable searches share one budget of popped cells per frame.
    if (g_pPathFinder != nullptr)
        g_pPathFinder->BeginFrame();
    // Cost queries turned away last frame ask first, keeping their place.
    AnswerPathQueries();
    // The one-time pass after a level was entered or a game loaded.
    if (m_postLoad)
    {
        m_objects.ForEach([](CServerObject& object) { object.OnLevelEntered(); });
        m_postLoad = 0;
    }
    // A request for turn-based mode lasts one frame.
    m_turnBasedRequest = 0;
    if (g_pTurnManager != nullptr)
        g_pTurnManager->Update();
    if (g_pItemManager != nullptr)
        g_pItemManager->RegenerateInventories();
    // The game time of this frame, for the objects and the rules object alike.
    SGameTime now{};
    if (g_pGameClock != nullptr)
        g_pGameClock->GetTime(&now);
    // Objects added with a higher id are updated in this frame, removed ones skipped.
    // A person still in the table then regenerates, counts down its effects and
    // takes its damage over time.
    m_objects.ForEach(
        [this, &now](CServerObject& object)
        {
            const int32_t id = object.m_state.m_id;
            object.Update();
            // Every person is a CPerson, known by its exact type without a cast.
            CServerObject* still = m_objects.Get(id);
            if (still == nullptr || !still->IsPerson() || typeid(*still) != typeid(CPerson))
                return;
            CPerson* person = static_cast<CPerson*>(still);
            if (g_pRoleSystem != nullptr)
                g_pRoleSystem->UpdateRegeneration(id, &now);
            person->OnTimePassed(&now);
        });
    if (g_pRoleSystem != nullptr)
        g_pRoleSystem->SetGameTime(now);
    // What the clients are told follows their persons as this frame left them.
    UpdateClients();
    // Finished objects leave, then the turn-based mode follows this frame's request.
    m_objects.FlushRemovals();
    SetTurnBased(0);
    RunAreaTransition();
    // The object under the player's focus.
    m_focusedObjectId = -1;
    if (GetClientGame() != nullptr)
    {
        const int32_t id = ClientGetFocusedEntity();
        if (m_objects.IsUsed(id))
            m_focusedObjectId = id;
        DrawFocusedInfo(m_focusedObjectId != -1 ? m_objects.Get(m_focusedObjectId) : nullptr);
    }
    // The location's core scripts, while the game is not paused.
    if (gv_pause == nullptr || gv_pause->m_nValue == 0)
        m_level.RunPeriodicScripts([this] { return HeroLives(m_objects); });
    if (g_pTurnManager != nullptr)
        g_pTurnManager->ClearActivity();
}

void CGameServer::RunAreaTransition()
{
    CGameStartInfo* start = StartInfo();
    SGameTime time{};
    if (start == nullptr || !start->GetTime(&time))
        return;
    // A new game or an arrival from the global map brings its own time, and the
    // weather starts clear there.
    if (g_pGameClock != nullptr)
        g_pGameClock->SetTime(&time);
    if (g_pWeather != nullptr)
        g_pWeather->Reset();
    start->GetTransitionTarget(m_lastGlobalMapTarget);
    const char* area = start->GetAreaName();
    ExecuteServerLine(
        FormatTemp(start->IsRandomArea() ? "load_area %s" : "map %s", area != nullptr ? area : ""), 1);
    m_clients.SetNextSpawnEntrance("GM");
    start->ClearValid();
}

void CGameServer::SetTurnBased(int32_t force)
{
    if (force)
        m_turnBasedRequest = 1;
    const int32_t wanted = force ? 1 : m_turnBasedRequest;
    if (wanted == m_turnBased)
        return;
    if (wanted)
    {
        g_stayState = 1;
        g_stayAnimation = 2;
        g_walkAnimation = 4;
        m_objects.ForEach([](CServerObject& object) { object.EnterTBMode(); });
        m_turnBased = 1;
        if (g_pTurnManager != nullptr)
            g_pTurnManager->Start();
        return;
    }
    // Leaving waits for the frame in which the last round ended; without a turn
    // manager every frame ends a round.
    if (g_pTurnManager != nullptr && !g_pTurnManager->IsNewRound())
        return;
    EnterRealTime();
    if (g_pTurnManager != nullptr)
        g_pTurnManager->Stop();
}

void CGameServer::EnterRealTime()
{
    g_walkAnimation = 5;
    g_stayState = 0;
    g_stayAnimation = 0;
    m_objects.ForEach([](CServerObject& object) { object.EnterRTMode(); });
    m_turnBased = 0;
}
