// What a log banner or a report says of the machine: the kernel's release, the
// machine's and the user's names, the processors and the memory figures.
#pragma once

#include <cstdint>
#include <string>

namespace plat
{
struct SSystemInfo
{
    std::string osName;    // "Linux"
    std::string osRelease; // the kernel's release text, "6.1.0-18-amd64"
    int osVersion[3] = {}; // its leading numbers, 0 where missing
    std::string hostName;
    std::string userName;
    int processorCount = 0;
    int processorType = 0; // the ELF machine number of this build (62 on x86-64)
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    uint64_t totalVirtual = 0; // physical memory and swap
    uint64_t availableVirtual = 0;
};
SSystemInfo GetSystemInfo();

// The process's current folder, empty when it cannot be read.
std::string GetCurrentFolder();
} // namespace plat
