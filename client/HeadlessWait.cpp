// The wait of "headless_wait": only lines printed after the command count, and
// the wait always ends, so a piped road cannot hang on a line that never comes.
#include "client/HeadlessWait.h"

#include "client/HeadlessServices.h"
#include "platform/Clock.h"
#include "runtime/ArgList.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr int32_t DEFAULT_SECONDS = 10;
// Long enough for any step of a road, short enough that a mistyped text still
// ends within the hour.
constexpr int32_t MAX_SECONDS = 3600;

struct SWait
{
    bool m_pending = false;
    std::string m_text;
    uint32_t m_started = 0;
    uint32_t m_limitMs = 0;
};

SWait& Wait()
{
    static SWait wait;
    return wait;
}

bool IsNumber(const char* text)
{
    if (text == nullptr || *text == 0)
        return false;
    for (; *text != 0; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// The console splits at blanks and commas: the words of the text are joined
// again with one blank, and a text holding commas is typed in parentheses, which
// keep it whole. A last word of digits is the time.
void Cmd_HeadlessWait(CArgList* args)
{
    if (args == nullptr || args->m_count < 1)
    {
        PrintConsoleLine("usage: headless_wait <text> [seconds]");
        return;
    }
    int32_t words = args->m_count;
    int32_t seconds = 0;
    if (words > 1 && IsNumber(args->GetString(words - 1)))
    {
        seconds = std::atoi(args->GetString(words - 1));
        --words;
    }
    std::string text;
    for (int32_t i = 0; i < words; ++i)
        text += (i > 0 ? " " : "") + std::string(args->GetString(i));
    HeadlessWaitStart(text.c_str(), seconds);
}
} // namespace

void HeadlessWaitStart(const char* text, int32_t seconds)
{
    SWait& wait = Wait();
    if (seconds <= 0)
        seconds = DEFAULT_SECONDS;
    if (seconds > MAX_SECONDS)
        seconds = MAX_SECONDS;
    wait.m_text = text != nullptr ? text : "";
    wait.m_started = plat::TimeGetTime();
    wait.m_limitMs = static_cast<uint32_t>(seconds) * 1000u;
    // An empty text is found in any line: the next printed line ends the wait.
    wait.m_pending = true;
}

bool HeadlessWaitHoldsInput()
{
    SWait& wait = Wait();
    if (!wait.m_pending)
        return false;
    // Unsigned difference: the millisecond clock may wrap during a wait.
    if (plat::TimeGetTime() - wait.m_started < wait.m_limitMs)
        return true;
    wait.m_pending = false;
    char line[320];
    std::snprintf(line, sizeof(line), "headless_wait: timed out (%.256s)", wait.m_text.c_str());
    PrintConsoleLine(line);
    return false;
}

void HeadlessWaitSaw(const char* line)
{
    SWait& wait = Wait();
    if (wait.m_pending && line != nullptr && std::strstr(line, wait.m_text.c_str()) != nullptr)
        wait.m_pending = false;
}

void RegisterHeadlessWaitCommands(SEngineApi* engine)
{
    if (engine != nullptr && engine->m_pCmdSystem != nullptr)
        engine->m_pCmdSystem->RegisterCommand("headless_wait", Cmd_HeadlessWait, 0);
}
