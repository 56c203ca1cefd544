// "headless_start_area": an area start through engine word 43.
#include "client/HeadlessStartArea.h"

#include "client/HeadlessServices.h"
#include "runtime/ArgList.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/GameStartInfo.h"
#include "runtime/api/Records.h"

#include <cstring>

namespace
{
SEngineApi* s_pEngine = nullptr;

void Cmd_StartArea(CArgList* args)
{
    CGameStartInfo* start = s_pEngine != nullptr ? s_pEngine->m_pStartInfo : nullptr;
    if (start == nullptr)
    {
        PrintConsoleLine("headless_start_area: the host has no start information");
        return;
    }
    if (args->m_count < 1)
    {
        PrintConsoleLine("usage: headless_start_area <name> [random]");
        return;
    }
    const int32_t target[2] = {0, 0};
    start->SetAreaName(args->GetString(0));
    start->SetRandomArea(args->m_count > 1 && std::strcmp(args->GetString(1), "random") == 0 ? 1 : 0);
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
}
} // namespace

void RegisterHeadlessStartArea(SEngineApi* engine)
{
    s_pEngine = engine;
    if (engine != nullptr && engine->m_pCmdSystem != nullptr)
        engine->m_pCmdSystem->RegisterCommand("headless_start_area", Cmd_StartArea, 0);
}
