// What a fault handler may do with the system: plain file calls without the C
// library's buffers, a memory read that reports a bad address instead of faulting,
// the process's own mapping list, and the facts about the machine and the user,
// taken beforehand where no async-signal-safe call gives them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat
{
constexpr int CRASH_PATH_SIZE = 4096;
constexpr int CRASH_USER_NAME_SIZE = 201;

struct SCrashSystemInfo
{
    char m_programPath[CRASH_PATH_SIZE];   // empty when it cannot be had
    char m_userName[CRASH_USER_NAME_SIZE]; // at most 200 characters; empty when unknown
    int32_t m_processors;
    int32_t m_machine; // the ELF machine number of the running program
    uint64_t m_physicalBytes;
};
// Not async-signal-safe: call it while arming the crash path.
void CollectCrashSystemInfo(SCrashSystemInfo* out);

// Opens the probe's pipe once; false when the system refuses one.
bool OpenMemoryProbe();
// Copies size bytes from the address; false, with out untouched or partly filled,
// when any of them cannot be read. Safe in a signal handler once the probe is open.
bool ProbeMemory(uintptr_t address, void* out, std::size_t size);

// -1 on failure. CreateReportFile replaces an existing file.
int CreateReportFile(const char* path);
int OpenSelfMappings();
// Bytes read, 0 at the end, -1 on an error.
long ReadFileSome(int file, void* out, std::size_t size);
bool WriteFileAll(int file, const void* data, std::size_t size);
void SyncAndCloseFile(int file);
void CloseFile(int file);
void WriteStandardError(const char* text);
// The size and last change (seconds since 1970, UTC) of a file; false when it
// cannot be examined.
bool GetFileFacts(const char* path, uint64_t* size, int64_t* modified);
} // namespace plat
