// The system's allocation operator and the manager it draws from.
//
// One global operator new serves the whole process (the executable, Server, the
// standard library, the test framework), so the replaced global forms keep the
// standard contract: they go to the memory manager while one is installed and to
// the C heap before and after. Both bottom out in the same heap, which is what lets
// a block cross the library boundary in either direction.
//
// The manager is g_pMemoryManager (runtime/Services.h) of the module whose operator
// serves the call. The system's own allocations use SYS_NEW, the placement form (size, block type,
// file, line): it never throws and yields null when no manager is installed or the
// manager refuses, and every caller tests the result.
#pragma once

#include <cstddef>
#include <cstdint>

enum EBlockType
{
    BLOCK_NORMAL = 1,
};

// A raw block through the manager (null without one, or for sizes beyond 32 bits),
// and its release, which passes refused blocks to the C heap.
void* SysAlloc(std::size_t size, const char* file = nullptr, int line = 0) noexcept;
void SysFree(void* block) noexcept;
// A copy of a text, terminator included, in a block of its own (null when refused);
// every name the tables and records own is made this way and goes with SysFree.
char* SysCopyText(const char* text) noexcept;

void* operator new(std::size_t size, int blockType, const char* file, int line) noexcept;
void* operator new[](std::size_t size, int blockType, const char* file, int line) noexcept;
void operator delete(void* block, int blockType, const char* file, int line) noexcept;
void operator delete[](void* block, int blockType, const char* file, int line) noexcept;

#define SYS_NEW new (BLOCK_NORMAL, nullptr, 0)
