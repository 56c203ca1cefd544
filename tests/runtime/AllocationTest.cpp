#include "runtime/Allocation.h"
#include "runtime/Services.h"
#include "runtime/api/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// A manager that counts what it is asked and refuses blocks it did not give.
class CCountingManager final : public IMemoryManager
{
public:
    int Shutdown() override { return 0; }
    void* Alloc(uint32_t size, const char*, int) override
    {
        ++allocs;
        void* block = std::malloc(size);
        if (count < 16)
            own[count++] = block;
        return block;
    }
    bool Free(void* block) override
    {
        ++frees;
        for (int i = 0; i < count; ++i)
            if (own[i] == block)
            {
                own[i] = nullptr;
                std::free(block);
                return true;
            }
        return false;
    }
    int allocs = 0;
    int frees = 0;
    // Fixed storage: the standard library's own allocations come here too.
    void* own[16] = {};
    int count = 0;
};

struct ManagerScope
{
    explicit ManagerScope(IMemoryManager* manager) { g_pMemoryManager = manager; }
    ~ManagerScope() { g_pMemoryManager = nullptr; }
};
} // namespace

TEST(AllocationTest, SystemAllocationIsNullWithoutAManagerButTheStandardOneWorks)
{
    ASSERT_EQ(g_pMemoryManager, nullptr);
    int* none = SYS_NEW int(5);
    EXPECT_EQ(none, nullptr);
    // The standard library allocates before the manager exists and after it is gone.
    std::string text(1000, 'x');
    EXPECT_EQ(text.size(), 1000u);
}

TEST(AllocationTest, BlocksGoThroughTheManagerAndRefusedOnesToTheHeap)
{
    CCountingManager manager;
    {
        // A block from before the manager existed...
        char* early = new char[32];
        ManagerScope scope(&manager);
        int* value = SYS_NEW int(7);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*value, 7);
        EXPECT_EQ(manager.allocs, 1);
        delete value;
        EXPECT_EQ(manager.frees, 1);
        // ...is refused by the manager and released by the heap.
        delete[] early;
        EXPECT_EQ(manager.frees, 2);
        // The manager's 32-bit size never truncates a wider request.
        EXPECT_EQ(SysAlloc(std::size_t(1) << 33), nullptr);
        EXPECT_EQ(manager.allocs, 1);
    }
}

TEST(AllocationTest, AThrowingConstructorGivesItsBlockBack)
{
    struct CThrows
    {
        CThrows() { throw 1; }
    };
    CCountingManager manager;
    ManagerScope scope(&manager);
    EXPECT_THROW(SYS_NEW CThrows, int);
    EXPECT_EQ(manager.allocs, 1);
    EXPECT_EQ(manager.frees, 1);
}
