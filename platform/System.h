// Small system services: memory figures, page allocation, local time and the few
// file operations the host's start-up and crash path need.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat
{
struct SMemoryStatus
{
    uint64_t totalPhysical = 0;
    uint64_t totalPageFile = 0; // physical memory plus swap, as the system counts its commit limit
};
SMemoryStatus GetMemoryStatus();

// Committed read-write pages straight from the system, outside every heap.
void* AllocatePages(std::size_t size);
void FreePages(void* block, std::size_t size);

struct SLocalTime
{
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int weekday = 0; // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};
SLocalTime GetLocalTime();
// Seconds since 1970 (UTC) and the local zone's offset from UTC in seconds now;
// GetUnixTime is safe in a signal handler.
int64_t GetUnixTime();
int64_t GetLocalTimeOffset();

// Renames a file but never replaces an existing target; false when that fails.
bool MoveFileNoReplace(const char* from, const char* to);
// Creates a folder; true when it exists afterwards.
bool CreateFolder(const char* path);
// Async-signal-safe.
bool FileExists(const char* path);
// 32 bits from the system's source of unpredictable numbers (not the game's
// repeatable generator): for values a peer must not guess.
uint32_t SystemRandom();
} // namespace plat
