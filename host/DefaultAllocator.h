// The host's memory manager: the C heap behind the manager interface, with no
// bookkeeping of its own. Created first at start-up and destroyed last.
#pragma once

#include "runtime/Services.h"
#include "runtime/api/MemoryManager.h"

class CDefaultAllocator final : public IMemoryManager
{
public:
    int Shutdown() override;
    void* Alloc(uint32_t size, const char* file, int line) override;
    bool Free(void* block) override;
};

// Null when even the C heap cannot give the object.
IMemoryManager* CreateDefaultAllocator();
void DestroyDefaultAllocator();
