// A client's take-all from an item pile in a level: nothing moves until the pile
// is opened for the client, then everything goes to the person and back again; a
// pile opened far off stays out of reach.
#include "ItemPersonFixture.h"
#include "runtime/CVarList.h"
#include "runtime/api/ItemSpecials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace persontest;

namespace
{
constexpr int32_t GUARD = 0;

class TakeAllTest : public itemtest::ItemPersonTest
{
  protected:
    void SetUp() override
    {
        ItemPersonTest::SetUp();
        gv_pause->SetInt(0);
        m_items.Define("ITEM_POTION_HEAL", 3, T_POTIONS, 10);
        m_items.Define("MON_1_0_1", 11, T_MONEY, 100000);
        EnterTown({Placement("guard", 2, 2)});
        ASSERT_EQ(Server().ClientConnect(0, "Bo", "10.0.0.7"), 1);
        ASSERT_TRUE(Server().Clients().SetPersonId(0, GUARD));
    }

    // A pile dropped on the cell with three potions and 25 coins; its object id.
    int32_t Pile(int32_t x, int32_t y)
    {
        int32_t bag = Items().CreateInventory();
        Give(bag, "ITEM_POTION_HEAL", 3);
        Give(bag, "MON_1_0_1", 25);
        Server().DropItemPile(-1, x, y, &bag);
        return m_fake.m_baselines.back().m_id;
    }
    int32_t InventoryOf(int32_t id) { return Server().Objects().Get(id)->m_state.m_inventoryId; }
    // "NAME xN" of every stack, sorted.
    std::vector<std::string> Contents(int32_t inventory)
    {
        std::vector<std::string> out;
        Items().GetInventory(inventory)->ForEachItem(
            [&](CItem& item)
            {
                out.push_back(std::string(g_pItemTechName->GetNamePtr(item.m_techIndex)) + " x" +
                              std::to_string(item.m_quantity));
            });
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(TakeAllTest, APileGivesEverythingOnceOpenedBesideThePersonAndTakesItBack)
{
    const int32_t near = Pile(6, 6);
    const int32_t pile = InventoryOf(near);
    const int32_t hero = InventoryOf(GUARD);
    const std::vector<std::string> carried = Contents(hero);
    const std::vector<std::string> loot{"ITEM_POTION_HEAL x3", "MON_1_0_1 x25"};

    EXPECT_EQ(Server().TransferAll(0, pile, hero, 0), 0);
    EXPECT_EQ(Contents(pile), loot);
    Server().OpenObject(0, near);
    EXPECT_EQ(Server().TransferAll(0, pile, hero, 0), 1);
    EXPECT_TRUE(Contents(pile).empty());
    std::vector<std::string> both = carried;
    both.insert(both.end(), loot.begin(), loot.end());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(Contents(hero), both);
    EXPECT_EQ(Server().TransferAll(0, hero, pile, 0), 1);
    EXPECT_EQ(Contents(pile).size(), carried.size() + loot.size());
    EXPECT_TRUE(Contents(hero).empty());

    // Opened from across the level, a pile is out of reach.
    const int32_t far = Pile(30, 30);
    Server().OpenObject(0, far);
    EXPECT_EQ(Server().TransferAll(0, InventoryOf(far), hero, 0), 0);
    EXPECT_EQ(Contents(InventoryOf(far)), loot);
}
} // namespace
