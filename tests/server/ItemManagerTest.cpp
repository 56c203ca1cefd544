// Items, inventories and the item manager: stacks and their limits, ids and their
// zombies, unique items, the manager's reset, the wear descriptions, the server
// slots over the items and what the rules object reads of worn items.
#include "ItemFixture.h"
#include "runtime/api/RoleWords.h"
#include "server/rules/IRoleBearer.h"
#include "server/rules/ServerRoleSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using itemtest::ItemTest;

// Checks how items live between the inventories, the item manager and the fake host services. A
// test adds items by name; each stack gets an id from the manager, the fake registry counts a
// reference to its kind, and the inventory tracks slots and fill order. Deleting a single item
// retires its id for a while through the zombie list, whose aging follows g_frameTime, which the
// tests move by hand. Later tests read the same items through the server, the wear descriptions
// and the rules object. The base fixture's teardown then demands that no reference to a kind is
// left.
constexpr int32_t ARROWS = 5;
constexpr int32_t SWORD = 6;
constexpr int32_t CROSIER = 7;
constexpr int32_t AMULET = 8;
constexpr int32_t RELIC = 9;
constexpr int32_t SHIELD = 10;

class ItemManagerTest : public ItemTest
{
  protected:
    void SetUp() override
    {
        // Define adds to the tech-name table, which the base SetUp creates, so this has to run
        // first.
        ItemTest::SetUp();
        m_world.Define("ITEM_ARROW", ARROWS, T_ARROWS, 20).m_typeWords[0] = 4;
        m_world.Define("ITEM_SWORD", SWORD, T_SWORD, 1, IF_UNIDENTIFIED);
        m_world.Define("ITEM_AMULET", AMULET, T_AMULET, 1, IF_UNIQUE);
        // Unique like the amulet, but its quest type exempts it from the once-only rule.
        m_world.Define("ITEM_RELIC", RELIC, T_QUEST_ITEM, 1, IF_UNIQUE);
        m_world.Define("ITEM_SHIELD", SHIELD, T_SHIELD, 1);
    }

    // The quantities of the inventory's stacks of one kind, in slot order.
    std::vector<int32_t> Stacks(const CInventory& inventory, int32_t techIndex)
    {
        std::vector<int32_t> stacks;
        inventory.ForEachItem(
            [&](CItem& item)
            {
                if (item.m_techIndex == techIndex)
                    stacks.push_back(item.m_quantity);
            });
        return stacks;
    }

    // Lists the ids waiting as zombies. With age false only the number of entries means anything:
    // they stay zero, and no time passes for the list.
    std::vector<uint32_t> Zombies(bool age = true)
    {
        const int32_t bytes = Items().GetItemZombies(nullptr);
        // One element more than needed keeps data() non-null for an empty list; a null pointer
        // would turn the aging call into a mere size query.
        std::vector<uint32_t> ids(static_cast<std::size_t>(bytes / 4) + 1);
        if (age)
            Items().GetItemZombies(ids.data());
        // Cuts off the spare element. The size was taken before aging, so an id that this very
        // call drops is still in the result.
        ids.resize(static_cast<std::size_t>(bytes / 4));
        return ids;
    }
};

TEST_F(ItemManagerTest, FortyFiveArrowsOntoTwelveFillItAndAddTwentyAndSeventeen)
{
    CInventory& quiver = NewInventory();
    ASSERT_GE(quiver.AddItem("ITEM_ARROW", nullptr, 12), 0);
    // 8 arrows fill the 12 up to 20; of the other 37, 20 make a full stack and 17 the last one,
    // whose id is returned.
    const int32_t last = quiver.AddItemsByName("ITEM_ARROW", 45, nullptr);
    EXPECT_EQ(Stacks(quiver, ARROWS), (std::vector<int32_t>{20, 20, 17}));
    ASSERT_NE(quiver.GetItem(last), nullptr);
    EXPECT_EQ(quiver.GetItem(last)->m_quantity, 17);
    EXPECT_EQ(quiver.CountItemsByName("ITEM_ARROW"), 57u);
}

TEST_F(ItemManagerTest, AddItemOntoAStackAddsWhatFitsAndSaysHowMuch)
{
    // One AddItem call changes one stack. With 20 held and 30 asked for, the full stack is passed
    // over and a new one takes 20, leaving 10 that are not added.
    struct Case
    {
        int32_t held;
        uint32_t asked;
        uint32_t added;
        std::vector<int32_t> stacks;
    } cases[] = {
        {12, 1, 1, {13}},       {12, 5, 5, {17}},  {12, 8, 8, {20}},
        {12, 30, 8, {20}}, // the rest is the caller's: nothing over the limit
        {20, 30, 20, {20, 20}}, {0, 45, 20, {20}}, {0, 0, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.held) + " + " + std::to_string(c.asked));
        // A fresh inventory each time, so no case tops up the stacks of the one before.
        CInventory& quiver = NewInventory();
        if (c.held > 0)
            quiver.AddItem("ITEM_ARROW", nullptr, static_cast<uint32_t>(c.held));
        // Starts at a value no case expects, so a call that leaves it unwritten fails even where 0
        // is due.
        uint32_t added = 99;
        const int32_t id = quiver.AddItem("ITEM_ARROW", nullptr, c.asked, &added);
        EXPECT_EQ(added, c.added);
        // The id is valid exactly when something was added, so a request for 0 arrows yields none.
        EXPECT_EQ(id >= 0, c.added > 0);
        EXPECT_EQ(Stacks(quiver, ARROWS), c.stacks);
    }
    uint32_t added = 99;
    EXPECT_EQ(NewInventory().AddItem("ITEM_NOTHING", nullptr, 1, &added), -1);
    EXPECT_EQ(added, 0u);
}

TEST_F(ItemManagerTest, RemovingMoreThanPresentRemovesEveryStackOfTheName)
{
    CInventory& quiver = NewInventory();
    quiver.AddItemsByName("ITEM_ARROW", 45, nullptr);
    quiver.AddItem("ITEM_SHIELD", nullptr, 1);
    // From stacks of 20, 20 and 5 the first goes whole and 5 more come off the second, leaving 15
    // and 5.
    quiver.RemoveItemsByName("ITEM_ARROW", 25);
    EXPECT_EQ(Stacks(quiver, ARROWS), (std::vector<int32_t>{15, 5}));
    quiver.RemoveItemsByName("ITEM_ARROW", 1000);
    EXPECT_TRUE(Stacks(quiver, ARROWS).empty());
    EXPECT_EQ(quiver.GetItemCount(), 1);
    // One id per deleted stack: one from the first removal, two from the second.
    EXPECT_EQ(Zombies(false).size(), 3u);
}

TEST_F(ItemManagerTest, AUniqueItemIsMadeOnceExceptAsACopyOrANewItem)
{
    CInventory& first = NewInventory();
    CInventory& second = NewInventory();
    const int32_t amulet = first.AddItem("ITEM_AMULET", nullptr, 1);
    ASSERT_GE(amulet, 0);
    EXPECT_EQ(second.AddItem("ITEM_AMULET", nullptr, 1), -1);
    // Naming the existing amulet as the source makes this a copy, which the unique rule lets
    // through.
    EXPECT_GE(second.AddItem("ITEM_AMULET", Items().GetItem(amulet), 1), 0);
    EXPECT_GE(second.AddNewItem("ITEM_AMULET", nullptr, 1), 0);
    // Quest items are never refused.
    EXPECT_GE(first.AddItem("ITEM_RELIC", nullptr, 1), 0);
    EXPECT_GE(second.AddItem("ITEM_RELIC", nullptr, 1), 0);
    EXPECT_EQ(second.CountItemsByName("ITEM_AMULET"), 2u);
    // The original, the copy and the new item; the refused attempt must not leave a reference
    // behind.
    EXPECT_EQ(m_world.m_registry.References("ITEM_AMULET"), 3u);
}

TEST_F(ItemManagerTest, ARemovedIdIsListedForThreeSecondsAndNotReusedMeanwhile)
{
    CInventory& bag = NewInventory();
    const int32_t a = bag.AddItem("ITEM_SWORD", nullptr, 1);
    const int32_t b = bag.AddItem("ITEM_SWORD", nullptr, 1);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    g_frameTime = 100000;
    bag.DeleteItem(a);
    // 0 is a zombie and 1 is in use, so the next free id is 2.
    EXPECT_EQ(bag.AddItem("ITEM_SWORD", nullptr, 1), 2);

    // Without a buffer only the size comes back, and nothing ages.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Items().GetItemZombies(nullptr), 4);
    // The first aging after a long pause counts 1 ms.
    EXPECT_EQ(Zombies(), (std::vector<uint32_t>{0}));
    // With the 1 ms counted above this makes 3000 ms; an id goes only once its age is past that.
    g_frameTime += 2999;
    EXPECT_EQ(Zombies(), (std::vector<uint32_t>{0})); // 3000 ms old: still listed
    g_frameTime += 1;
    EXPECT_EQ(Zombies(), (std::vector<uint32_t>{0})); // listed once more, then gone
    EXPECT_TRUE(Zombies().empty());
    EXPECT_EQ(bag.AddItem("ITEM_SWORD", nullptr, 1), 0);
    // Each aging counts the time since the one before.
    bag.DeleteItem(b);
    // The last aging was at 103000, so this step adds 2000 ms and the next 1001. That makes 3001,
    // past the limit, and the id is listed a last time.
    g_frameTime += 2000;
    EXPECT_EQ(Zombies(), (std::vector<uint32_t>{1}));
    g_frameTime += 1001;
    EXPECT_EQ(Zombies(), (std::vector<uint32_t>{1}));
    EXPECT_TRUE(Zombies().empty());
}

TEST_F(ItemManagerTest, EmptyingAnInventoryListsNoZombiesSoItsIdsComeBackAtOnce)
{
    CInventory& bag = NewInventory();
    bag.AddItem("ITEM_SWORD", nullptr, 1);
    bag.AddItem("ITEM_SHIELD", nullptr, 1);
    // Unlike DeleteItem this leaves no zombies; with them, ids 0 and 1 would be blocked and the
    // next item would get 2.
    bag.DeleteAllItems();
    EXPECT_EQ(Items().GetItemZombies(nullptr), 0);
    EXPECT_EQ(bag.AddItem("ITEM_SHIELD", nullptr, 1), 0);
    EXPECT_EQ(Items().GetItemCount(), 1);
}

TEST_F(ItemManagerTest, ResetDestroysEverythingAndStartsTheInventoryIdsAgain)
{
    int32_t first = 0;
    CInventory& bag = NewInventory(&first);
    EXPECT_EQ(first, 1);
    bag.AddItemsByName("ITEM_ARROW", 45, nullptr);
    NewInventory().AddItem("ITEM_SWORD", nullptr, 1);
    // Leaves one zombie to look for after Reset, which adds none for the items it destroys itself.
    bag.DeleteItem(bag.FindItemByName("ITEM_ARROW"));
    Items().m_bGenerating = 1;
    Items().Reset();
    // Asked for by id, as the reference to the bag must not be used once Reset has run.
    EXPECT_EQ(Items().GetInventory(first), nullptr);
    EXPECT_EQ(Items().GetItemCount(), 0);
    EXPECT_EQ(Items().m_bGenerating, 0);
    EXPECT_EQ(m_world.m_registry.Outstanding(), 0u);
    EXPECT_EQ(Items().GetItemZombies(nullptr), 4); // the zombie stays listed
    EXPECT_EQ(Items().CreateInventory(), 1);
}

TEST_F(ItemManagerTest, InventoriesAreFoundCheckedAndDeletedById)
{
    int32_t id = Items().CreateInventory();
    Items().GetInventory(id)->AddItem("ITEM_SWORD", nullptr, 1);
    int32_t stale = id + 5;
    Items().ValidateInventoryId(&stale);
    EXPECT_EQ(stale, -1);
    int32_t kept = id;
    Items().ValidateInventoryId(&kept);
    EXPECT_EQ(kept, id);
    // DeleteInventory overwrites the id passed in, so a copy is given here and the old number is
    // kept for a second try, which returns 0 but still writes -1.
    int32_t copy = id;
    EXPECT_EQ(Items().DeleteInventory(&copy), 1);
    EXPECT_EQ(copy, -1);
    EXPECT_EQ(Items().DeleteInventory(&id), 0);
    EXPECT_EQ(id, -1);
    // The sword went with its inventory: its reference is released, yet no zombie is listed.
    EXPECT_EQ(Items().GetItemZombies(nullptr), 0);
    EXPECT_EQ(m_world.m_registry.Outstanding(), 0u);
}

TEST_F(ItemManagerTest, MovingAnItemKeepsItAndCountsEveryChange)
{
    CInventory& from = NewInventory();
    CInventory& to = NewInventory();
    const int32_t sword = from.AddItem("ITEM_SWORD", nullptr, 1);
    EXPECT_EQ(from.m_changed, 1);
    from.AddItem("ITEM_SHIELD", nullptr, 1);
    EXPECT_EQ(from.m_changed, 2);
    // InsertItem takes the sword out of its old inventory itself; no detach is needed first.
    EXPECT_EQ(to.InsertItem(sword), 1);
    EXPECT_EQ(from.GetItem(sword), nullptr);
    ASSERT_NE(to.GetItem(sword), nullptr);
    EXPECT_EQ(to.GetItem(sword)->m_inventoryId, to.GetId());
    EXPECT_EQ(to.m_changed, 1);
    EXPECT_EQ(from.GetItemCount(), 1);
    EXPECT_EQ(to.DetachItem(sword), 1);
    EXPECT_EQ(to.DetachItem(sword), 0);
    // A detached item stays alive in the manager and belongs to no inventory until it is inserted
    // again.
    EXPECT_EQ(Items().GetItem(sword)->m_inventoryId, -1);
    EXPECT_EQ(from.InsertItem(sword), 1);
    // The order lists slots by when they were filled: the shield's slot 1 comes first, then slot
    // 0, which the sword had freed and now takes again.
    EXPECT_EQ(from.GetOrder(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(to.InsertItem(12345), 0);
    EXPECT_EQ(Items().GetItemCount(), 2);
}

TEST_F(ItemManagerTest, SlotsFillOrderAndKindsStayTrueThroughRemovalsAndMoves)
{
    CInventory& bag = NewInventory();
    CInventory& other = NewInventory();
    std::vector<int32_t> ids;
    // AddNewItem starts a stack of its own, so the two arrows take slots 1 and 3 instead of
    // merging.
    for (const char* name : {"ITEM_SWORD", "ITEM_ARROW", "ITEM_SHIELD", "ITEM_ARROW", "ITEM_SWORD"})
        ids.push_back(bag.AddNewItem(name, nullptr, 1));
    bag.DeleteItem(ids[1]);
    other.InsertItem(ids[2]);
    // The freed slots are taken again first and go to the end of the fill order.
    const int32_t shield = bag.AddNewItem("ITEM_SHIELD", nullptr, 1);
    // Slots 1 and 2 are free here and the lower one is taken. Slots and ids part ways at this
    // point: the deleted arrow's id is still held back as a zombie, while its slot can be used at
    // once.
    EXPECT_EQ(Items().GetItem(shield)->m_slot, 1);
    EXPECT_EQ(bag.GetOrder(), (std::vector<int32_t>{0, 3, 4, 1}));
    EXPECT_EQ(bag.GetItemCount(), 4);
    // The arrow in slot 1 is gone, so the lookup by name has to reach the one that is left.
    EXPECT_EQ(bag.FindItemByName("ITEM_ARROW"), ids[3]);
    bag.DeleteItem(ids[3]);
    EXPECT_EQ(bag.FindItemByName("ITEM_ARROW"), -1);
    EXPECT_EQ(bag.CountItemsByName("ITEM_SWORD"), 2u);
    EXPECT_EQ(other.FindItemByName("ITEM_SHIELD"), ids[2]);
    bag.DeleteAllItems();
    EXPECT_TRUE(bag.GetOrder().empty());
    EXPECT_EQ(bag.FindItemByName("ITEM_SWORD"), -1);
    EXPECT_GE(bag.AddNewItem("ITEM_SWORD", nullptr, 1), 0);
    // Emptying frees the slots as well, so filling begins at 0 again.
    EXPECT_EQ(bag.GetOrder(), std::vector<int32_t>{0});
}

TEST_F(ItemManagerTest, EveryNewStackIsAnnouncedWithItsState)
{
    CInventory& bag = NewInventory();
    m_fake.m_itemBaselines.clear();
    const int32_t id = bag.AddItem("ITEM_ARROW", nullptr, 12);
    bag.AddItem("ITEM_ARROW", nullptr, 3); // onto the stack: no new baseline
    ASSERT_EQ(m_fake.m_itemBaselines.size(), 1u);
    // A reference into the recorded list, good only while no further baseline is added to it.
    const SItemInfo& info = m_fake.m_itemBaselines[0];
    EXPECT_EQ(info.m_number, id);
    EXPECT_EQ(info.m_techIndex, ARROWS);
    EXPECT_EQ(info.m_inventoryId, bag.GetId());
    EXPECT_EQ(info.m_quantity, 12);
    EXPECT_EQ(info.m_values[0], 100);

    // The server's item slots read the same table.
    SItemInfo baseline{};
    EXPECT_EQ(Server().GetItemBaseline(0, id, &baseline), 1);
    // 12 + 3: the slot shows the live quantity, while the announcement above keeps the 12 it was
    // sent with.
    EXPECT_EQ(baseline.m_quantity, 15);
    EXPECT_EQ(Server().GetItemBaseline(0, id + 1, &baseline), 0);
    EXPECT_EQ(Server().GetItemCount(), 1);
    EXPECT_EQ(Server().GetItemCapacity(), 1000);
    bag.DeleteItem(id);
    int32_t zombies[2] = {-1, -1};
    // The result is in bytes, so 4 means one id; the buffer has room to spare.
    EXPECT_EQ(Server().GetItemZombies(zombies), 4);
    EXPECT_EQ(zombies[0], id);
}

TEST_F(ItemManagerTest, AnItemCopiesItsRecordByNameAndItsKindWordsByKind)
{
    SItemRecord& crosier = m_world.Define("ITEM_CROSIER", CROSIER, T_CROSIER);
    // Words 30 to 38, so that a value read back tells which word it came from.
    for (uint32_t i = 0; i < 9; ++i)
        crosier.m_typeWords[i] = 30 + i;
    crosier.m_typeWords[6] = 3; // the magic
    crosier.m_reqDexterity = 7;
    SItemRecord& potion = m_world.Define("ITEM_POTION", 11, T_POTIONS, 10);
    potion.m_typeWords[0] = 1;
    potion.m_typeWords[1] = 2;
    potion.m_typeWords[2] = 3; // past the kind's two words
    m_world.m_registry.SetShotEffect("ITEM_SWORD", "arrow_fire");

    CInventory& bag = NewInventory();
    // The records have to be complete by now, as an item copies from its record when it is made.
    CItem* staff = Items().GetItem(bag.AddItem("ITEM_CROSIER", nullptr, 1));
    CItem* drink = Items().GetItem(bag.AddItem("ITEM_POTION", nullptr, 1));
    CItem* sword = Items().GetItem(bag.AddItem("ITEM_SWORD", nullptr, 1));
    CItem* shield = Items().GetItem(bag.AddItem("ITEM_SHIELD", nullptr, 1));
    ASSERT_TRUE(staff && drink && sword && shield);
    // The last type word, 30 + 8, becomes the crosier's starting charges.
    EXPECT_EQ(staff->m_charges, 38);
    EXPECT_EQ(staff->m_requirements[5], 7u);
    EXPECT_EQ(drink->m_kindWords[1], 2u);
    EXPECT_EQ(drink->m_kindWords[2], 0u);
    EXPECT_EQ(drink->m_charges, 0);
    SText260 shot;
    // A crosier names its shot by the magic id in word 6 and the sword by its record's shot
    // effect; the shield has neither and falls back to a fixed name.
    staff->GetShotMagicName(&shot);
    EXPECT_STREQ(shot.c_str(), "spell_3");
    sword->GetShotMagicName(&shot);
    EXPECT_STREQ(shot.c_str(), "arrow_fire");
    shield->GetShotMagicName(&shot);
    EXPECT_STREQ(shot.c_str(), "wpn_gun");
    // The fake magic data names only ids 0 to 9. For 50 it returns null, and the text must then
    // come out empty rather than keep the name from the call before.
    staff->m_kindWords[6] = 50; // no such magic
    staff->GetShotMagicName(&shot);
    EXPECT_STREQ(shot.c_str(), "");

    // The rules object reads an item's data through its id.
    const SItemData* data = g_pRoleSystem->GetItemData(staff->m_id);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_kind, T_CROSIER);
    // Word 5 of the crosier, 30 + 5, seen through the rules object's view of the item.
    EXPECT_EQ(data->m_pricking[1], 35u);
    EXPECT_EQ(g_pRoleSystem->GetItemData(-1), nullptr);
}

TEST_F(ItemManagerTest, AnItemWhoseNameIsGoneSaysSoAndStillReleasesItsKind)
{
    CInventory& bag = NewInventory();
    const int32_t sword = bag.AddItem("ITEM_SWORD", nullptr, 1);
    ASSERT_EQ(m_world.m_registry.References("ITEM_SWORD"), 1u);
    // Takes the name away while the item still lives, so that deleting it cannot find the name.
    // The reference has to be released all the same; the 6 in the message is SWORD.
    m_world.m_techNames->RemoveById(SWORD);
    bag.DeleteItem(sword);
    ASSERT_FALSE(m_fake.m_printed.empty());
    EXPECT_EQ(m_fake.m_printed.back(),
              "Erasing item: Item was not found in g_pItemTechName. Resource UID = 6");
    EXPECT_EQ(m_world.m_registry.References("ITEM_SWORD"), 0u);
}

TEST_F(ItemManagerTest, MoneyAndIdentificationWorkOnTheWholeInventory)
{
    m_world.Define("MON_1", 12, T_MONEY, 100000);
    // The low limit of 100 is what caps SetMoney further down.
    m_world.Define("MON_2", 13, T_MONEY, 100);
    CInventory& purse = NewInventory();
    EXPECT_EQ(purse.GetMoney(), 0u);
    purse.SetMoney(50); // nothing to set
    EXPECT_EQ(purse.GetMoney(), 0u);
    // Added before the other coins, so this is the stack that SetMoney works on.
    purse.AddItem("MON_2", nullptr, 70);
    purse.AddItem("MON_1", nullptr, 30);
    EXPECT_EQ(purse.GetMoney(), 100u);
    purse.SetMoney(500); // the first money stack, at most its limit
    // 500 is capped to 100 in the first stack, and the other stack's 30 makes it 130. SetMoney
    // thus sets one stack, not the total of the purse.
    EXPECT_EQ(purse.GetMoney(), 130u);
    purse.SetMoney(0);
    EXPECT_EQ(purse.GetMoney(), 30u);
    // Setting 0 removed the first stack instead of leaving an empty one.
    EXPECT_EQ(purse.GetItemCount(), 1);

    m_world.Define("ITEM_RING", 14, T_RING, 1, IF_UNIDENTIFIED).m_param5 = 5;
    const int32_t sword = purse.AddItem("ITEM_SWORD", nullptr, 1);
    const int32_t ring = purse.AddItem("ITEM_RING", nullptr, 1);
    // The ring's m_param5 of 5 is above the 4 given here, so it stays unidentified; the sword has
    // 0 there and is identified.
    purse.IdentifyItems(4);
    EXPECT_EQ(Items().GetItem(sword)->m_flags & IF_UNIDENTIFIED, 0u);
    EXPECT_NE(Items().GetItem(ring)->m_flags & IF_UNIDENTIFIED, 0u);
    Items().IdentifyAllItems(purse.GetId());
    EXPECT_EQ(Items().GetItem(ring)->m_flags & IF_UNIDENTIFIED, 0u);
    // Items made while generating are identified at once.
    Items().m_bGenerating = 1;
    // The ring's kind starts out unidentified, so only the generating flag can have cleared the
    // bit.
    const int32_t known = purse.AddItem("ITEM_RING", nullptr, 1);
    Items().m_bGenerating = 0;
    EXPECT_EQ(Items().GetItem(known)->m_flags & IF_UNIDENTIFIED, 0u);
}

TEST_F(ItemManagerTest, WornItemsGiveTwoWearDescriptionsWithTheirStances)
{
    CInventory& worn = NewInventory();
    // An item is worn by setting the bit of its place in its own flags; it stays an ordinary
    // member of the inventory.
    auto wear = [&](const char* name, uint32_t place)
    { Items().GetItem(worn.AddNewItem(name, nullptr, 1))->m_flags |= place; };
    m_world.Define("ITEM_AXE", 15, T_AXE);
    m_world.Define("ITEM_HELM", 16, T_HELM);
    wear("ITEM_SWORD", WP_WEAPON_1);
    wear("ITEM_AXE", WP_WEAPON_2);
    wear("ITEM_HELM", WP_HELM);
    wear("ITEM_SHIELD", WP_OFFHAND_2);
    wear("ITEM_ARROW", WP_OFFHAND_1); // not a shield: no shield word
    int32_t a[6] = {};
    int32_t b[6] = {};
    ASSERT_EQ(Items().GetWornItems(worn.GetId(), a, b), 1);
    // Stance, weapon, two places with nothing worn, helm and shield. The fake wear manager answers
    // 10 + 6 = 16 for the sword, which happens to equal the helm's index.
    EXPECT_EQ(std::vector<int32_t>(a, a + 6), (std::vector<int32_t>{10 + SWORD, SWORD, -1, -1, 16, -1}));
    // The second set has its own weapon and shield, with stance 25 for the axe, but shares the
    // helm.
    EXPECT_EQ(std::vector<int32_t>(b, b + 6), (std::vector<int32_t>{10 + 15, 15, -1, -1, 16, SHIELD}));
    // One stance request for each of the two descriptions.
    EXPECT_EQ(m_world.m_wear.m_asked.size(), 2u);
    // The first buffer may be null; the second is still filled and the call succeeds.
    EXPECT_EQ(Items().GetWornItems(worn.GetId(), nullptr, b), 1);
    EXPECT_EQ(Items().GetWornItems(999, a, b), 0);
}

// A person as the rules object sees it.
class CWearer final : public CServerObject, public IRoleBearer
{
  public:
    // Reports no states of its own, so whatever the rules object lists for this person has to come
    // from worn items.
    CWearer() { m_state.m_type = OBJECT_PERSON; }
    void Update() override {}
    void Release() override {}
    SRoleData* GetRoleData() override { return &m_data; }
    int32_t GetOwnStateCount() const override { return 0; }
    const SRoleState* GetOwnStates() const override { return nullptr; }
    SRoleData m_data{};
};

TEST_F(ItemManagerTest, TheRulesObjectTakesTheEffectsOfIdentifiedWornItems)
{
    // The specials are put on the kind before any shield is made from it, so both shields below
    // carry them.
    m_world.m_registry.SetSpecials("ITEM_SHIELD", {{IDSPEC_FIRE_RES, 5, 0, 0, 0}, {IDSPEC_LUCK, 1, 0, 0, 0}});
    m_world.Define("ITEM_CAPE", 17, T_ARMOUR, 1, IF_UNIDENTIFIED);
    m_world.m_registry.SetSpecials("ITEM_CAPE", {{IDSPEC_COLD_RES, 9, 0, 0, 0}});
    int32_t wornId = 0;
    CInventory& worn = NewInventory(&wornId);
    // In the worn inventory but unidentified, so its cold resistance must not show up among the
    // states.
    worn.AddItem("ITEM_CAPE", nullptr, 1);
    worn.AddItem("ITEM_SHIELD", nullptr, 1);
    NewInventory().AddItem("ITEM_SHIELD", nullptr, 1); // carried, not worn

    const int32_t id = Server().Objects().AllocId();
    auto* person = new CWearer;
    person->m_state.m_id = id;
    // Ties the person to the worn inventory; this has to be in place before SelectPerson gathers
    // the states.
    person->m_data.m_words[ROLE_EQUIPMENT_INVENTORY] = wornId;
    ASSERT_TRUE(Server().Objects().Register(id, person));
    g_pRoleSystem->SelectPerson(id);
    std::vector<int32_t> specials;
    const CObjectArray<SRoleState>& states = g_pRoleSystem->GetStates();
    // FindNextUsed skips unused slots and returns a negative index when none is left.
    for (int32_t i = states.FindNextUsed(0); i >= 0; i = states.FindNextUsed(i + 1))
        specials.push_back(states.GetObject(static_cast<uint32_t>(i)).m_specialId);
    // One pair, from the worn shield; counting the carried shield as well would list both effects
    // twice.
    EXPECT_EQ(specials, (std::vector<int32_t>{IDSPEC_FIRE_RES, IDSPEC_LUCK}));
}

TEST_F(ItemManagerTest, LeavingALevelForANewGameTakesEveryItemAndTheClientsInventories)
{
    auto* slot = new SClientSlot;
    slot->m_workInventories[0] = Items().CreateInventory();
    slot->m_workInventories[2] = Items().CreateInventory();
    Items().GetInventory(slot->m_workInventories[0])->AddItem("ITEM_SWORD", nullptr, 1);
    // Noted before the unload, so the check afterwards does not need the client slot.
    const int32_t work = slot->m_workInventories[2];
    ASSERT_TRUE(Server().Clients().Put(0, slot));
    const int32_t kept = Items().CreateInventory();
    // With 0 the unload takes the client's work inventories, sword included, but spares the one
    // that no client holds.
    Server().Level().SetDiscardState(0);
    Server().UnloadLevel();
    EXPECT_EQ(Items().GetInventory(work), nullptr);
    EXPECT_NE(Items().GetInventory(kept), nullptr);
    EXPECT_EQ(Items().GetItemCount(), 0);

    Items().GetInventory(kept)->AddItem("ITEM_SWORD", nullptr, 1);
    // With 1 the spared inventory goes too, together with its sword, and the inventory ids start
    // from 1 again.
    Server().Level().SetDiscardState(1);
    Server().UnloadLevel();
    EXPECT_EQ(Items().GetInventory(kept), nullptr);
    EXPECT_EQ(Items().CreateInventory(), 1);
}
} // namespace
