// The system's allocation operators and the process-wide replacements of the
// standard ones (see Allocation.h for why both exist).
#include "runtime/Allocation.h"

#include "runtime/Services.h"
#include "runtime/api/MemoryManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// The manager object itself is made with the C heap, and so is every block
// allocated while no manager was installed; the manager releases with the same heap.
void ReleaseBlock(void* block) noexcept
{
    if (block == nullptr)
        return;
    IMemoryManager* manager = g_pMemoryManager;
    if (manager == nullptr || block == static_cast<void*>(manager))
    {
        std::free(block);
        return;
    }
    if (!manager->Free(block))
        std::free(block);
}

void* AllocateStandard(std::size_t size)
{
    if (size == 0)
        size = 1;
    IMemoryManager* manager = g_pMemoryManager;
    void* block = nullptr;
    if (manager != nullptr && size <= UINT32_MAX)
        block = manager->Alloc(static_cast<uint32_t>(size), nullptr, 0);
    else
        block = std::malloc(size);
    return block;
}

void* AllocateStandardOrThrow(std::size_t size)
{
    for (;;)
    {
        if (void* block = AllocateStandard(size))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept
{
    // The manager knows no alignment; over-aligned blocks stay with the C heap,
    // whose release function the release path ends in either way.
    std::size_t align = static_cast<std::size_t>(alignment);
    std::size_t rounded = (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}
} // namespace

// Every binary that links the run-time library asks for this symbol, so the
// operators below are always linked in, even when a sanitizer's own operators are
// already on the link line before the library is scanned.
extern "C" void TarvenholdAllocationAnchor()
{
}

void* SysAlloc(std::size_t size, const char* file, int line) noexcept
{
    IMemoryManager* manager = g_pMemoryManager;
    // A request wider than the manager's 32-bit size is refused, never truncated.
    if (manager == nullptr || size > UINT32_MAX)
        return nullptr;
    return manager->Alloc(static_cast<uint32_t>(size), file, line);
}

void SysFree(void* block) noexcept
{
    ReleaseBlock(block);
}

char* SysCopyText(const char* text) noexcept
{
    std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(SysAlloc(length + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

void* operator new(std::size_t size, int, const char* file, int line) noexcept
{
    return SysAlloc(size == 0 ? 1 : size, file, line);
}

void* operator new[](std::size_t size, int, const char* file, int line) noexcept
{
    return SysAlloc(size == 0 ? 1 : size, file, line);
}

void operator delete(void* block, int, const char*, int) noexcept
{
    ReleaseBlock(block);
}

void operator delete[](void* block, int, const char*, int) noexcept
{
    ReleaseBlock(block);
}

// The replaceable global forms.
void* operator new(std::size_t size)
{
    return AllocateStandardOrThrow(size);
}

void* operator new[](std::size_t size)
{
    return AllocateStandardOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateStandard(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateStandard(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* block = AllocateAligned(size, alignment))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void* block = AllocateAligned(size, alignment))
        return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}

void operator delete(void* block) noexcept
{
    ReleaseBlock(block);
}

void operator delete[](void* block) noexcept
{
    ReleaseBlock(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    ReleaseBlock(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    ReleaseBlock(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    ReleaseBlock(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    ReleaseBlock(block);
}

void operator delete(void* block, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}
