// Persons and items in one server: the person tests' levels with the item
// services of ItemFakes.h and the two recipe tables, for item use, item piles and
// the focused object's overlay. Every registration of an item kind is released
// by the end of each test.
#pragma once

#include "ItemFakes.h"
#include "PersonFixture.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"

#include <memory>
#include <string>

namespace itemtest
{
class ItemPersonTest : public persontest::PersonTest
{
  protected:
    void SetUp() override
    {
        // The name tables draw on the memory manager from the start.
        g_pMemoryManager = &m_fake.m_memory;
        m_items.Install(m_fake.m_engine);
        m_alchemy = std::make_unique<CNameTable>(8);
        m_smith = std::make_unique<CNameTable>(8);
        m_fake.m_engine.m_pRecipeAlchemy = m_alchemy.get();
        m_fake.m_engine.m_pRecipeSmith = m_smith.get();
        PersonTest::SetUp();
    }
    void TearDown() override
    {
        Server().Shutdown();
        EXPECT_EQ(m_items.m_registry.Outstanding(), 0u);
        EXPECT_EQ(m_items.m_registry.m_overReleases, 0);
        m_items.m_techNames.reset();
        m_fake.m_engine.m_pRecipeAlchemy = nullptr;
        m_fake.m_engine.m_pRecipeSmith = nullptr;
        PersonTest::TearDown();
        m_alchemy.reset();
        m_smith.reset();
    }

    CItemManager& Items() { return *g_pItemManager; }
    // A stack of the name in the inventory; its id.
    int32_t Give(int32_t inventoryId, const char* name, uint32_t quantity = 1)
    {
        CInventory* inventory = Items().GetInventory(inventoryId);
        return inventory != nullptr ? inventory->AddItem(name, nullptr, quantity) : -1;
    }
    // The game events of the id sent so far, by their texts.
    std::vector<std::string> Events(int32_t id) const
    {
        std::vector<std::string> texts;
        for (const SClientFX& fx : m_fake.m_effects)
            if (fx.m_kind == 2 && fx.m_value == id)
                texts.emplace_back(fx.m_text.c_str());
        return texts;
    }

    SItemWorld m_items;
    std::unique_ptr<CNameTable> m_alchemy;
    std::unique_ptr<CNameTable> m_smith;
};
} // namespace itemtest
