// The item tests' server and its item services.
#include "ItemFixture.h"

#include "runtime/Services.h"

namespace itemtest
{
void ItemTest::SetUp()
{
    // The tech names draw on the memory manager from the start.
    g_pMemoryManager = &m_fake.m_memory;
    m_world.Install(m_fake.m_engine);
    ServerTest::SetUp();
    ASSERT_NE(g_pItemManager, nullptr);
}

void ItemTest::TearDown()
{
    // Shut down while the tech names are there: the items release their kinds.
    Server().Shutdown();
    EXPECT_EQ(m_world.m_registry.Outstanding(), 0u);
    EXPECT_EQ(m_world.m_registry.m_overReleases, 0);
    m_world.m_techNames.reset();
    ServerTest::TearDown();
}

CInventory& ItemTest::NewInventory(int32_t* id)
{
    const int32_t created = Items().CreateInventory();
    if (id != nullptr)
        *id = created;
    return *Items().GetInventory(created);
}
} // namespace itemtest
