// The interface through which every object and block of the system is allocated.
// Server calls it through the engine table, so the order of the operations is fixed.
#pragma once

#include <cstdint>

// The slot tables are aligned by hand.
// clang-format off
class IMemoryManager
{
public:
    virtual int Shutdown() = 0;
    // The size is 32 bits wide on both sides of the library boundary.
    virtual void* Alloc(uint32_t size, const char* file, int line) = 0;
    // True when the manager released the block; false hands it to the standard library.
    virtual bool Free(void* block) = 0;
    virtual ~IMemoryManager() = default;
};
// clang-format on
