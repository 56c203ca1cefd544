// Memory figures, system pages, local time and the file operations of start-up and the crash path.
#include "platform/System.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
// Answers questions about memory, time and files through direct Linux calls, keeping no state
// between them. Failures come back as null, false or unfilled fields, without a message. Moving a
// file and drawing a random number each have a second way for systems that lack the first.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace plat
{
SMemoryStatus GetMemoryStatus()
{
    SMemoryStatus status;
    struct sysinfo info;
    if (sysinfo(&info) == 0)
    {
        // sysinfo counts in units of mem_unit bytes: 1000 units of 4096 are 4096000 bytes. A unit
        // of 0 is taken as 1, and the sums are widened to 64 bits before multiplying.
        uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        status.totalPhysical = static_cast<uint64_t>(info.totalram) * unit;
        status.totalPageFile = (static_cast<uint64_t>(info.totalram) + info.totalswap) * unit;
    }
    return status;
}

void* AllocatePages(std::size_t size)
{
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap signals failure with MAP_FAILED, not null, so it is translated for callers that test
    // for null.
    return block == MAP_FAILED ? nullptr : block;
}

// The size must be the one given to AllocatePages, because munmap does not know how long the block
// was.
void FreePages(void* block, std::size_t size)
{
    if (block != nullptr)
        munmap(block, size);
}

SLocalTime GetLocalTime()
{
    SLocalTime result;
    timeval now;
    gettimeofday(&now, nullptr);
    // Seconds and milliseconds come from one clock reading; two readings could straddle a second.
    time_t seconds = now.tv_sec;
    struct tm parts;
    localtime_r(&seconds, &parts);
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.weekday = parts.tm_wday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    result.millisecond = static_cast<int>(now.tv_usec / 1000);
    return result;
}

int64_t GetUnixTime()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

int64_t GetLocalTimeOffset()
{
    time_t now = time(nullptr);
    struct tm parts;
    localtime_r(&now, &parts);
    // Seconds east of UTC with daylight saving included: one hour ahead gives 3600.
    return static_cast<int64_t>(parts.tm_gmtoff);
}

bool MoveFileNoReplace(const char* from, const char* to)
{
    // Async-signal-safe: the crash path calls this from a fault handler.
    long rc = syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (rc == 0)
        return true;
    // Only a missing call or an unsupported flag leads to the second way; an existing target
    // (EEXIST) is a final refusal.
    if (errno != ENOSYS && errno != EINVAL)
        return false;
    // File systems without the flag: a hard link refuses an existing target too.
    if (link(from, to) != 0)
        return false;
    // The old name goes only after the new one exists, so the file is never without a name.
    unlink(from);
    return true;
}

bool CreateFolder(const char* path)
{
    if (mkdir(path, 0777) == 0)
        return true;
    // A folder already there counts as success, while a plain file of that name does not.
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}
} // namespace plat

uint32_t plat::SystemRandom()
{
    uint32_t value = 0;
    if (getrandom(&value, sizeof(value), 0) == static_cast<ssize_t>(sizeof(value)))
        return value;
    // Without the system's source, the clocks still differ from run to run.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The product is taken before the exclusive or and wraps at 32 bits.
    return static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec) * 2654435761u;
}
