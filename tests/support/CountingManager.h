// A memory manager for the run-time tests: the C heap, counting live blocks so a
// test sees leaks and double frees, with an optional refusal after N blocks.
#pragma once

#include "runtime/Services.h"
#include "runtime/api/MemoryManager.h"

#include <cstdlib>
#include <set>

class CCountingManager final : public IMemoryManager
{
  public:
    int Shutdown() override { return 0; }
    // The bookkeeping set allocates through the global operators, which come back
    // here while the manager is installed: those inner calls go to the C heap.
    void* Alloc(uint32_t size, const char*, int) override
    {
        if (m_busy)
            return std::malloc(size == 0 ? 1 : size);
        if (m_refuseAfter >= 0 && m_allocs >= m_refuseAfter)
            return nullptr;
        ++m_allocs;
        void* block = std::malloc(size == 0 ? 1 : size);
        m_busy = true;
        m_live.insert(block);
        m_busy = false;
        m_lastSize = size;
        return block;
    }
    bool Free(void* block) override
    {
        if (m_busy)
            return false; // not ours: the release path hands it to the C heap
        m_busy = true;
        std::size_t erased = m_live.erase(block);
        m_busy = false;
        if (erased == 0)
            return false;
        std::free(block);
        return true;
    }
    std::size_t Live() const { return m_live.size(); }

    int m_allocs = 0;
    int m_refuseAfter = -1;
    uint32_t m_lastSize = 0;

  private:
    bool m_busy = false;
    std::set<void*> m_live;
};

// Installs a counting manager for the life of a test.
class CManagerScope
{
  public:
    CManagerScope()
    {
        m_previous = g_pMemoryManager;
        g_pMemoryManager = &m_manager;
    }
    ~CManagerScope() { g_pMemoryManager = m_previous; }
    CCountingManager& operator*() { return m_manager; }
    CCountingManager* operator->() { return &m_manager; }

  private:
    CCountingManager m_manager;
    IMemoryManager* m_previous;
};
