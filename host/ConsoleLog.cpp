// The host's console print: the log file and the lines kept until a client binds.
#include "host/ConsoleLog.h"

#include "runtime/api/ClientApi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kLogFile = "Logfile.log";
// Start-up prints a few lines before binding; a flood keeps its newest lines, each
// cut to the room of a kept line (the log has it whole). The ring takes no block
// from the memory manager, which comes and goes with each pass.
constexpr std::size_t KEPT_LINES_MOST = 64;
constexpr std::size_t KEPT_LINE_ROOM = 512;

std::FILE* s_log = nullptr;
bool s_started = false;
bool s_logFailed = false;
void (*s_clientPrint)(const char* format, ...) = nullptr;
char s_kept[KEPT_LINES_MOST][KEPT_LINE_ROOM];
std::size_t s_keptFirst = 0;
std::size_t s_keptCount = 0;

void Keep(const char* text)
{
    std::size_t at = (s_keptFirst + s_keptCount) % KEPT_LINES_MOST;
    if (s_keptCount == KEPT_LINES_MOST)
        s_keptFirst = (s_keptFirst + 1) % KEPT_LINES_MOST;
    else
        ++s_keptCount;
    std::snprintf(s_kept[at], KEPT_LINE_ROOM, "%s", text);
}

void WriteToLog(const char* text)
{
    // Made at the first line, so that a run that printed nothing leaves no log
    // for a crash to move.
    if (s_log == nullptr && !s_logFailed)
    {
        s_log = std::fopen(kLogFile, "wb");
        s_logFailed = s_log == nullptr;
    }
    if (s_log == nullptr)
        return;
    std::size_t length = std::strlen(text);
    std::fwrite(text, 1, length, s_log);
    if (length == 0 || text[length - 1] != '\n')
        std::fputc('\n', s_log);
    // A crash moves the file away at any moment: what was printed has to be in it.
    std::fflush(s_log);
}
} // namespace

void StartConsoleLog(SClientApi& table)
{
    if (!s_started)
    {
        // The log of an earlier run never reaches this run's report.
        s_started = true;
        std::remove(kLogFile);
    }
    table.m_pfnConsolePrint = HostConsolePrint;
}

void BindConsoleLog(SClientApi& table)
{
    if (table.m_pfnConsolePrint == HostConsolePrint)
        return;
    s_clientPrint = table.m_pfnConsolePrint;
    table.m_pfnConsolePrint = HostConsolePrint;
    if (s_clientPrint == nullptr)
        return;
    // In the log already: they are only shown now.
    for (; s_keptCount > 0; --s_keptCount, s_keptFirst = (s_keptFirst + 1) % KEPT_LINES_MOST)
        s_clientPrint("%s", s_kept[s_keptFirst]);
}

void UnbindConsoleLog()
{
    s_clientPrint = nullptr;
}

void HostConsolePrint(const char* format, ...)
{
    char text[2048] = {};
    if (format != nullptr)
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
    }
    WriteToLog(text);
    if (s_clientPrint != nullptr)
    {
        s_clientPrint("%s", text);
        return;
    }
    Keep(text);
}
