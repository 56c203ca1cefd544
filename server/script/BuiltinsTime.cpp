// Families 06 (the calendar) and 07 (quests, events and the state of the world):
// the clock and its alarms, location access, triggers and doors, the weather,
// perks, the trade panel and the global map from a dialog, and a person's
// undead and injured states. The diary's five of family 07 are its own.
#include "runtime/api/VarTable.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/core/Weather.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/script/BuiltinSupport.h"
#include "server/script/DialogServer.h"
#include "server/script/DiaryBuiltins.h"
#include "server/script/ScriptBuiltins.h"
#include "server/script/ScriptVariables.h"
#include "server/world/Door.h"
#include "server/world/Person.h"
#include "server/world/Trigger.h"

#include <string>

namespace
{
using namespace builtins;

// Joins two conditions, a dialog server that exists and a dialog that is open, into one pointer,
// so that callers need a single null test before using the speaker and listener.
CBDialogServer* OpenDialog()
{
    return g_pDialogServer != nullptr && g_pDialogServer->IsOpen() ? g_pDialogServer : nullptr;
}

double Builtin_RS_GetDayOrNight()
{
    if (!ScriptCheckArgs(-1) || g_pGameClock == nullptr)
        return 0.0;
    return g_pGameClock->GetDaylight();
}

// Only the hour is given and the minutes are dropped: at 13:59 the script still reads 13.
double Builtin_RS_GetCurrentTimeOfDayI()
{
    if (!ScriptCheckArgs(-1) || g_pGameClock == nullptr)
        return 0.0;
    SGameTime now{};
    g_pGameClock->GetTime(&now);
    return now.m_hour;
}

// The clock's whole time is read first and DayNumber turns it into a single count of days.
double Builtin_RS_GetDaysFromBeginningI()
{
    if (!ScriptCheckArgs(-1) || g_pGameClock == nullptr)
        return 0.0;
    SGameTime now{};
    g_pGameClock->GetTime(&now);
    return static_cast<double>(CGameClock::DayNumber(&now));
}

double Builtin_RS_AddTime()
{
    if (!ScriptCheckArgs(VAR_INT, VAR_INT, -1) || g_pGameClock == nullptr)
        return 0.0;
    // Kept: the hours are read as unsigned, so a negative count is a long span
    // forward rather than a step back in time.
    const uint32_t hours = g_scriptArgs[0].m_dword;
    SGameTime span{};
    // The hours are split into whole days and a rest: 50 hours become 2 days and 2 hours. An
    // argument of -1 reads as 4294967295 and gives 178956970 days and 15 hours. The minutes go in
    // as the script gave them, without a split.
    span.m_day = static_cast<int32_t>(hours / 24);
    span.m_hour = static_cast<int32_t>(hours % 24);
    span.m_minute = g_scriptArgs[1].m_int;
    g_pGameClock->AddTime(&span);
    return 0.0;
}

// Sets an alarm at a distance from now: the current time is copied, the days and hours are added
// to that copy, and the clock itself does not move. The result is the number that RS_GetEvent and
// RS_ClearEvent take.
double Builtin_RS_SetEvent()
{
    if (!ScriptCheckArgs(VAR_INT, VAR_INT, -1) || g_pGameClock == nullptr)
        return 0.0;
    SGameTime when{};
    g_pGameClock->GetTime(&when);
    SGameTime span{};
    span.m_day = g_scriptArgs[0].m_int;
    span.m_hour = g_scriptArgs[1].m_int;
    g_pGameClock->Add(&when, &span);
    // The cast makes the answer non-negative: an alarm number of -1 would reach the script as
    // 4294967295.
    return static_cast<uint32_t>(g_pGameClock->AddAlarm(&when));
}

// Any nonzero answer from the clock becomes 1.0. The alarm is only asked about here; removing it
// is left to RS_ClearEvent.
double Builtin_RS_GetEvent()
{
    if (!ScriptCheckArgs(VAR_INT, -1) || g_pGameClock == nullptr)
        return 0.0;
    return g_pGameClock->IsAlarmDue(g_scriptArgs[0].m_int) != 0 ? 1.0 : 0.0;
}

double Builtin_RS_ClearEvent()
{
    if (ScriptCheckArgs(VAR_INT, -1) && g_pGameClock != nullptr)
        g_pGameClock->RemoveAlarm(g_scriptArgs[0].m_int);
    return 0.0;
}

double Builtin_RS_SetLocationAccess()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_INT, -1) || g_pScriptVars == nullptr)
        return 0.0;
    // Access is kept in a script variable named after the location: for a location called Forest
    // it is Forest_state.
    const std::string name = std::string(TextArg(0)) + "_state";
    // A type of -1 means that there is no such variable. Only an existing one is set, so a
    // misspelled location does not create a new variable, and it is not reported either.
    if (g_pScriptVars->GetType(name.c_str()) != -1)
        g_pScriptVars->SetNumber(name.c_str(), static_cast<double>(g_scriptArgs[1].m_dword));
    return 0.0;
}

double Builtin_RS_EnableTrigger()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_INT, -1) || g_pGameServer == nullptr)
        return 0.0;
    CServerObject* trigger = g_pGameServer->FindTriggerByName(TextArg(0));
    if (trigger == nullptr)
        ReportMissing("RS_EnableTrigger", "trigger", TextArg(0));
    else if (g_scriptArgs[1].m_int != 0)
        trigger->m_state.m_type |= TRIGGER_ACTIVE;
    else
        trigger->m_state.m_type &= ~TRIGGER_ACTIVE;
    return 0.0;
}

double Builtin_RS_GetRandMinMaxI()
{
    if (!ScriptCheckArgs(VAR_INT, VAR_INT, -1))
        return 0.0;
    return RandomRange(g_scriptArgs[0].m_int, g_scriptArgs[1].m_int);
}

double Builtin_RS_SetWeather()
{
    if (!ScriptCheckArgs(VAR_INT, -1) || g_pWeather == nullptr)
        return 0.0;
    const int32_t kind = g_scriptArgs[0].m_int;
    // Only 1 and 2 choose a weather of their own; every other number, negative ones included,
    // passes 0.
    g_pWeather->SetWeather(kind == 1 ? 0x10001 : kind == 2 ? 0x10002 : 0);
    return 0.0;
}

double Builtin_RS_SetSpecialPerk()
{
    if (!ScriptCheckArgs(VAR_INT, -1) || g_pRoleSystem == nullptr)
        return 0.0;
    // The perk goes to the hero, whoever runs the script; without a hero nothing happens.
    if (const CPerson* hero = Hero())
        g_pRoleSystem->AddPerk(hero->m_state.m_id, g_scriptArgs[0].m_int);
    return 0.0;
}

// Does nothing unless a dialog is open, because the two sides of the trade are its speaker and its
// listener.
double Builtin_RS_PassToTradePanel()
{
    if (!ScriptCheckArgs(-1) || g_pGameServer == nullptr)
        return 0.0;
    if (CBDialogServer* dialog = OpenDialog())
    {
        // The ids are read while the dialog is still open, so the request to close it has to come
        // last.
        g_pGameServer->PassToTradePanel(dialog->GetSpeakerId(), dialog->GetListenerId());
        dialog->RequestClose();
    }
    return 0.0;
}

double Builtin_RS_GetDialogEnabled()
{
    if (!ScriptCheckArgs(VAR_INT, -1) || g_pRoleSystem == nullptr)
        return 0.0;
    const CPerson* hero = Hero();
    if (hero == nullptr)
        return 0.0;
    // The dialog level is taken as a percentage: level 35 gives a chance of 0.35. The answer is
    // drawn on each call, so a script that needs one steady answer should store it.
    return RandomChance(static_cast<float>(g_pRoleSystem->GetDialogLevel(hero->m_state.m_id)) * 0.01f);
}

double Builtin_RS_SetUndeadState()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_INT, -1))
        return 0.0;
    if (CPerson* person = RequirePerson("RS_SetUndeadState", TextArg(0)))
        person->m_undead = Flag(g_scriptArgs[1].m_int);
    return 0.0;
}

// Follows the pattern of RS_PassToTradePanel but needs only the speaker: the map is shown first,
// then the dialog is asked to close.
double Builtin_RS_GlobalMap()
{
    if (!ScriptCheckArgs(-1) || g_pGameServer == nullptr)
        return 0.0;
    if (CBDialogServer* dialog = OpenDialog())
    {
        g_pGameServer->ShowGlobalMap(dialog->GetSpeakerId());
        dialog->RequestClose();
    }
    return 0.0;
}

double Builtin_RS_SetInjured()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_INT, -1))
        return 0.0;
    // Any nonzero number means injured, and zero lifts the state.
    if (CPerson* person = RequirePerson("RS_SetInjured", TextArg(0)))
        person->SetInjured(g_scriptArgs[1].m_int != 0);
    return 0.0;
}

double Builtin_RS_SetDoorState()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_INT, -1) || g_pGameServer == nullptr)
        return 0.0;
    // The search result goes through FromObject before the null test, so one report covers every
    // case that ends without a door.
    CDoor* door = CDoor::FromObject(g_pGameServer->FindDoorByName(TextArg(0)));
    if (door == nullptr)
        ReportMissing("RS_SetDoorState", "door", TextArg(0));
    else
        door->SetOpen(g_scriptArgs[1].m_int);
    return 0.0;
}
} // namespace

void ScriptRegisterTimeBuiltins()
{
    ScriptRegisterBuiltin("RS_GetDayOrNight", 0x06000000, Builtin_RS_GetDayOrNight);
    ScriptRegisterBuiltin("RS_GetCurrentTimeOfDayI", 0x06000001, Builtin_RS_GetCurrentTimeOfDayI);
    ScriptRegisterBuiltin("RS_GetDaysFromBeginningI", 0x06000002, Builtin_RS_GetDaysFromBeginningI);
    ScriptRegisterBuiltin("RS_AddTime", 0x06000003, Builtin_RS_AddTime);
    // The diary registers its own entries, which is why the numbers of family 07 start at 5 below.
    ScriptRegisterDiaryBuiltins();
    ScriptRegisterBuiltin("RS_SetEvent", 0x07000005, Builtin_RS_SetEvent);
    ScriptRegisterBuiltin("RS_GetEvent", 0x07000006, Builtin_RS_GetEvent);
    ScriptRegisterBuiltin("RS_ClearEvent", 0x07000007, Builtin_RS_ClearEvent);
    ScriptRegisterBuiltin("RS_SetLocationAccess", 0x07000008, Builtin_RS_SetLocationAccess);
    ScriptRegisterBuiltin("RS_EnableTrigger", 0x07000009, Builtin_RS_EnableTrigger);
    ScriptRegisterBuiltin("RS_GetRandMinMaxI", 0x0700000a, Builtin_RS_GetRandMinMaxI);
    ScriptRegisterBuiltin("RS_SetWeather", 0x0700000b, Builtin_RS_SetWeather);
    ScriptRegisterBuiltin("RS_SetSpecialPerk", 0x0700000c, Builtin_RS_SetSpecialPerk);
    ScriptRegisterBuiltin("RS_PassToTradePanel", 0x0700000d, Builtin_RS_PassToTradePanel);
    ScriptRegisterBuiltin("RS_GetDialogEnabled", 0x0700000e, Builtin_RS_GetDialogEnabled);
    ScriptRegisterBuiltin("RS_SetUndeadState", 0x0700000f, Builtin_RS_SetUndeadState);
    ScriptRegisterBuiltin("RS_GlobalMap", 0x07000010, Builtin_RS_GlobalMap);
    // The numbers jump from 0x07000010 to 0x07000013 here. Ids are written out rather than
    // counted, so a new entry must not be numbered by its position in the list.
    ScriptRegisterBuiltin("RS_SetInjured", 0x07000013, Builtin_RS_SetInjured);
    ScriptRegisterBuiltin("RS_SetDoorState", 0x07000014, Builtin_RS_SetDoorState);
}
