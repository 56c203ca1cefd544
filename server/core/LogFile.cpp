// Person log files: start banner with the machine's description, time-stamped or
// raw lines, end banner.
#include "server/core/LogFile.h"

#include "platform/System.h"
#include "platform/SystemInfo.h"
#include "runtime/PathComponent.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// Writes a text log into the current folder, opening the file afresh for each write and holding no
// handle in between. The constructor creates the file with a start banner and stores its path only
// once that has worked. The stored path is the switch for everything after: while it is empty, the
// print method and the destructor return without touching the disk. Raw mode is fixed at
// construction and decides both the banner's form and whether lines get a time in front.
constexpr size_t MAX_NAME = 259;

void Separator(FILE* file)
{
    for (int i = 0; i < 99; ++i)
        std::fputc('-', file);
    std::fputc('\n', file);
}

double Megabytes(uint64_t bytes)
{
    // The factor is one over 1024 * 1024, so 536870912 bytes print as 512.00.
    return static_cast<double>(bytes) * (1.0 / 1048576.0);
}

void SystemInformation(FILE* file)
{
    const plat::SSystemInfo info = plat::GetSystemInfo();
    std::fprintf(file, "System information:\n");
    std::fprintf(file, "   OS: \t\t\t\t%s\n", info.osName.c_str());
    std::fprintf(file, "   OS version: \t\t\t%d.%d.%d\n", info.osVersion[0], info.osVersion[1],
                 info.osVersion[2]);
    std::fprintf(file, "   Computer name: \t\t\"%s\"\n", info.hostName.c_str());
    std::fprintf(file, "   User name: \t\t\t\"%s\"\n", info.userName.c_str());
    std::fprintf(file, "   Processors count: \t\t%d\n", info.processorCount);
    std::fprintf(file, "   Processor(s) type: \t\t%d\n", info.processorType);
    std::fprintf(file, "   Total physical memory: \t%.02f Mb\n", Megabytes(info.totalPhysical));
    std::fprintf(file, "   Available physical memory: \t%.02f Mb\n", Megabytes(info.availablePhysical));
    std::fprintf(file, "   Total virtual memory: \t%.02f Mb\n", Megabytes(info.totalVirtual));
    std::fprintf(file, "   Available virtual memory: \t%.02f Mb\n", Megabytes(info.availableVirtual));
}
} // namespace

CLogFile::CLogFile(const char* name, int32_t raw) : m_raw(raw)
{
    // A refused name leaves m_path empty, which silences the log for its whole life.
    if (!IsPlainPathComponent(name, MAX_NAME))
        return;
    const std::string folder = plat::GetCurrentFolder();
    if (folder.empty())
        return;
    const std::string path = folder + "/" + name;
    // Mode "w" empties a log of the same name left by an earlier run.
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return;
    m_path = path;
    const plat::SLocalTime t = plat::GetLocalTime();
    Separator(file);
    // A raw log skips the system information and the column titles, as its lines carry no time
    // column.
    if (m_raw)
    {
        std::fprintf(file, "INFORMATION    \t\t\t\t\t\tLOG START:  %02d.%02d.%02d %02d:%02d:%02d.%03d\n",
                     t.day, t.month, t.year, t.hour, t.minute, t.second, t.millisecond);
    }
    else
    {
        SystemInformation(file);
        Separator(file);
        std::fprintf(
            file, "HH:MM:SS.MSC M\tINFORMATION    \t\t\t\tLOG START:  %02d.%02d.%02d %02d:%02d:%02d.%03d\n",
            t.day, t.month, t.year, t.hour, t.minute, t.second, t.millisecond);
    }
    Separator(file);
    std::fclose(file);
}

CLogFile::~CLogFile()
{
    if (m_path.empty())
        return;
    // Append mode keeps the lines written so far; if the file cannot be opened, the end banner is
    // simply left out.
    FILE* file = std::fopen(m_path.c_str(), "a");
    if (file == nullptr)
        return;
    const plat::SLocalTime t = plat::GetLocalTime();
    Separator(file);
    std::fprintf(file, "LOG END:  %02d.%02d.%02d %02d:%02d:%02d.%03d\n", t.day, t.month, t.year, t.hour,
                 t.minute, t.second, t.millisecond);
    std::fclose(file);
}

void CLogFile::Printf(const char* format, ...)
{
    if (m_path.empty())
        return;
    char message[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    FILE* file = std::fopen(m_path.c_str(), "a");
    if (file == nullptr)
        return;
    // The finished text goes out as plain data, so a percent sign in it is not expanded a second
    // time.
    if (m_raw)
        std::fputs(message, file);
    else
    {
        const plat::SLocalTime t = plat::GetLocalTime();
        std::fprintf(file, "%02d:%02d:%02d.%03d \t%s\n", t.hour, t.minute, t.second, t.millisecond, message);
    }
    // Closing flushes the line, so a later crash of the game does not lose it.
    std::fclose(file);
}
