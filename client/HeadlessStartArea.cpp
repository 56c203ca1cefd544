// "headless_start_area": an area start through engine word 43; a random area may
// name the persons it is filled with and their counts.
#include "client/HeadlessStartArea.h"

#include "client/HeadlessServices.h"
#include "platform/Clock.h"
#include "runtime/ArgList.h"
#include "runtime/api/CVarManager.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/GameStartInfo.h"
#include "runtime/api/Records.h"

#include <cstdlib>
#include <cstring>

namespace
{
SEngineApi* s_pEngine = nullptr;

// A start of the command that Server has not taken yet, and since when it waits.
bool s_startWaiting = false;
uint32_t s_waitBegan = 0;
// Past the slowest server frame (one a second): a start that no frame takes holds
// the terminal no longer than this.
constexpr uint32_t START_WAIT_LIMIT_MS = 2000;

CGameStartInfo* StartInfo()
{
    return s_pEngine != nullptr ? s_pEngine->m_pStartInfo : nullptr;
}

// Only the program's own server reads the start information.
bool LocalServerRuns()
{
    return s_pEngine != nullptr && s_pEngine->m_pCVarManager != nullptr &&
           s_pEngine->m_pCVarManager->GetInt("sv_localhost") != 0;
}

// Pairs of a name and a count of 1 to 255 (the persons a level can hold) after
// "random".
bool AreNamedCounts(CArgList* args)
{
    if ((args->m_count - 2) % 2 != 0)
        return false;
    for (int32_t i = 3; i < args->m_count; i += 2)
    {
        const char* count = args->GetString(i);
        const size_t length = std::strlen(count);
        if (length == 0 || length > 3 || std::strspn(count, "0123456789") != length || std::atoi(count) < 1 ||
            std::atoi(count) > 255)
            return false;
    }
    return true;
}

void Cmd_StartArea(CArgList* args)
{
    CGameStartInfo* start = StartInfo();
    if (start == nullptr)
    {
        PrintConsoleLine("headless_start_area: the host has no start information");
        return;
    }
    const bool random = args->m_count > 1 && std::strcmp(args->GetString(1), "random") == 0;
    if (args->m_count < 1 || (args->m_count > 1 && !random) || (random && !AreNamedCounts(args)))
    {
        PrintConsoleLine("usage: headless_start_area <name> [random [<person> <count>]...]");
        return;
    }
    const int32_t target[2] = {0, 0};
    // Each start names its own persons: the entries of an earlier one go.
    start->Reset();
    start->SetAreaName(args->GetString(0));
    start->SetRandomArea(random ? 1 : 0);
    for (int32_t i = 2; random && i + 1 < args->m_count; i += 2)
        start->AddNamedCount(args->GetString(i), std::atoi(args->GetString(i + 1)));
    start->SetTransitionTarget(target);
    // A fixed date: the area starts in the morning of the game's first day.
    SGameTime time{};
    time.m_year = 1124;
    time.m_month = 5;
    time.m_day = 11;
    time.m_hour = 6;
    time.m_minute = 12;
    start->SetTime(&time);
    RecordEvent("StartArea %s random %d", args->GetString(0), start->IsRandomArea());
    s_startWaiting = true;
    s_waitBegan = plat::TimeGetTime();
}
} // namespace

bool HeadlessAreaStartHoldsInput()
{
    if (!s_startWaiting)
        return false;
    CGameStartInfo* start = StartInfo();
    const bool pending = start != nullptr && start->GetTime(nullptr) != 0;
    if (pending && LocalServerRuns() && plat::TimeGetTime() - s_waitBegan < START_WAIT_LIMIT_MS)
        return true;
    s_startWaiting = false;
    // Taken in this pass's server frame: the line it queued runs at the pass's
    // end, after this client frame, so the next line waits one frame more.
    return !pending;
}

void RegisterHeadlessStartArea(SEngineApi* engine)
{
    s_pEngine = engine;
    if (engine != nullptr && engine->m_pCmdSystem != nullptr)
        engine->m_pCmdSystem->RegisterCommand("headless_start_area", Cmd_StartArea, 0);
}
