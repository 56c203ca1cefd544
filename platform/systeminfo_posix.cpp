// The machine's description from uname, sysinfo and the user database.
#include "platform/SystemInfo.h"

#include <elf.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace plat
{
namespace
{
// Gathers a description of the machine and user into one record, each source filling its own
// fields. A source that fails leaves its fields as SSystemInfo made them, so a partly filled
// record is normal. The machine type is fixed when the code is built: a 32-bit x86 build reports
// EM_386 on a 64-bit kernel too.
int ThisMachine()
{
#if defined(__x86_64__)
    return EM_X86_64;
#elif defined(__aarch64__)
    return EM_AARCH64;
#elif defined(__i386__)
    return EM_386;
#else
    return EM_NONE;
#endif
}
} // namespace

SSystemInfo GetSystemInfo()
{
    SSystemInfo info;
    info.osName = "Linux";
    struct utsname names;
    if (uname(&names) == 0)
    {
        info.osRelease = names.release;
        info.hostName = names.nodename;
        const char* p = names.release;
        // Reads up to three numbers separated by dots: "6.8.0-45-generic" gives 6, 8, 0, and
        // "6.1-rc2" stops after 6, 1.
        for (int i = 0; i < 3 && *p; ++i)
        {
            char* end = nullptr;
            long value = std::strtol(p, &end, 10);
            if (end == p)
                break;
            info.osVersion[i] = static_cast<int>(value);
            p = *end == '.' ? end + 1 : end;
            if (*end != '.')
                break;
        }
    }
    // The effective user decides; the USER variable serves only when the database has no entry.
    if (struct passwd* user = getpwuid(geteuid()))
        info.userName = user->pw_name;
    else if (const char* name = std::getenv("USER"))
        info.userName = name;
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, so the count is never below 1.
    info.processorCount = processors > 0 ? static_cast<int>(processors) : 1;
    info.processorType = ThisMachine();
    struct sysinfo memory;
    if (sysinfo(&memory) == 0)
    {
        const uint64_t unit = memory.mem_unit ? memory.mem_unit : 1;
        info.totalPhysical = static_cast<uint64_t>(memory.totalram) * unit;
        info.availablePhysical = static_cast<uint64_t>(memory.freeram + memory.bufferram) * unit;
        info.totalVirtual = (static_cast<uint64_t>(memory.totalram) + memory.totalswap) * unit;
        info.availableVirtual =
            (static_cast<uint64_t>(memory.freeram) + memory.bufferram + memory.freeswap) * unit;
    }
    return info;
}

std::string GetCurrentFolder()
{
    std::vector<char> buffer(256);
    // Doubles the buffer from 256 bytes after each failure, whatever its cause. A deleted folder
    // therefore also runs through the sizes up to 2 MiB before the empty string is returned.
    while (getcwd(buffer.data(), buffer.size()) == nullptr)
    {
        if (buffer.size() > (1u << 20))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}
} // namespace plat
