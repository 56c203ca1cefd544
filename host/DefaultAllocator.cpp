// The host's memory manager over the C heap.
#include "host/DefaultAllocator.h"

#include "runtime/Allocation.h"

#include <cstdlib>
#include <new>

int CDefaultAllocator::Shutdown()
{
    return 0;
}

void* CDefaultAllocator::Alloc(uint32_t size, const char*, int)
{
    return std::malloc(size == 0 ? 1 : size);
}

bool CDefaultAllocator::Free(void* block)
{
    std::free(block);
    return true;
}

IMemoryManager* CreateDefaultAllocator()
{
    // The manager cannot come from itself: it is made with the C heap, and the
    // release operator recognises it and gives it back there.
    void* block = std::malloc(sizeof(CDefaultAllocator));
    if (block == nullptr)
        return nullptr;
    g_pMemoryManager = new (block) CDefaultAllocator;
    return g_pMemoryManager;
}

void DestroyDefaultAllocator()
{
    if (g_pMemoryManager == nullptr)
        return;
    delete g_pMemoryManager;
    g_pMemoryManager = nullptr;
}
