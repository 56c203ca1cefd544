// "headless_events [prefix]" prints each recorded call since its last use that
// begins with the prefix, as "headless_events: <call>". The record drops its oldest
// half when full: calls dropped before a use are passed over, never printed twice.
#include "client/HeadlessEvents.h"

#include "client/HeadlessServices.h"
#include "runtime/ArgList.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"

#include <string>
#include <string_view>

namespace
{
// The count of calls ever recorded up to the last use.
std::size_t s_seen = 0;

void Cmd_Events(CArgList* args)
{
    if (args->m_count > 1)
        return PrintConsoleLine("usage: headless_events [prefix]");
    const std::string_view prefix = args->m_count == 1 ? args->GetString(0) : "";
    const SHeadlessRecord& record = Record();
    const std::size_t dropped = record.m_eventsDropped;
    const std::size_t first = s_seen > dropped ? s_seen - dropped : 0;
    // Taken before printing: nothing below records a call.
    s_seen = dropped + record.m_events.size();
    for (std::size_t i = first; i < record.m_events.size(); ++i)
    {
        const std::string& call = record.m_events[i];
        if (call.compare(0, prefix.size(), prefix) == 0)
            PrintConsoleLine(("headless_events: " + call).c_str());
    }
}
} // namespace

void RegisterHeadlessEventCommands(SEngineApi* engine)
{
    s_seen = Record().m_eventsDropped + Record().m_events.size();
    if (engine != nullptr && engine->m_pCmdSystem != nullptr)
        engine->m_pCmdSystem->RegisterCommand("headless_events", Cmd_Events, 0);
}
