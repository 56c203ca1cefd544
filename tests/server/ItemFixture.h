// A server bound to the fake engine with the item services of ItemFakes.h, for
// the tests of items, inventories and inventory scripts. Each test ends with every
// registration of an item kind released, and none released twice.
#pragma once

#include "ItemFakes.h"
#include "ServerFixture.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"

#include <string>

namespace itemtest
{
class ItemTest : public servertest::ServerTest
{
  protected:
    void SetUp() override;
    void TearDown() override;

    CItemManager& Items() { return *g_pItemManager; }
    // A new inventory of the manager.
    CInventory& NewInventory(int32_t* id = nullptr);
    // A file of the game folder.
    void AddFile(const std::string& name, const std::string& text) { m_fake.m_files.Add(name, text); }

    SItemWorld m_world;
};
} // namespace itemtest
