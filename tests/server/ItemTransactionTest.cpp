// Item transactions: moves and their stacking, putting on and taking off with the
// curse rule, quick slots and window positions, splitting and merging, thefts,
// money, moves by name, and what a client may reach. One table of abusive
// requests checks after each row that no piece of any kind was made or lost.
#include "ItemFixture.h"
#include "runtime/Random.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ClientSlot.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/script/DialogServer.h"
#include "server/world/Person.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using itemtest::ItemTest;

// Contexts for the fifth argument of TransferItem. The tests pass others as bare numbers: 2, 3, 5,
// 7 and 8 put an item on, 6 takes it off, 9 swaps jewels, 10 to 12 are quick slots, 21 is a window
// position and 50 drops a count from a worn stack.
constexpr uint32_t MOVE = 0;
constexpr uint32_t STEAL = 1;
// With this context the fourth argument of TransferItem is an item id to merge into, or -1 to
// split, instead of an inventory id.
constexpr uint32_t SPLIT_MERGE = 52;
// The argument of the ACT_MESSAGE entry that a client gets when a curse refuses a change.
constexpr int32_t TEXT_CURSED = 177;

// Builds a small world of persons, clients and piles, and reads the outcome back in three ways:
// Stacks for the counts of one kind in order, Contents for a whole inventory with its places,
// Totals for every piece in the world. Items are mostly placed with Put, which skips the checks of
// the transactions being tested.
class ItemTransactionTest : public ItemTest
{
  protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        // The fourth argument is the stack limit, and the expected counts rest on it: 18 arrows
        // take only 2 more before a new stack begins.
        m_world.Define("ITEM_ARROW", 1, T_ARROWS, 20);
        m_world.Define("ITEM_BOLT", 2, T_BOLTS, 20);
        m_world.Define("ITEM_BOW", 3, T_BOW);
        m_world.Define("ITEM_LONGBOW", 4, T_BOW);
        m_world.Define("ITEM_CROSSBOW", 5, T_CROSSBOW);
        m_world.Define("ITEM_SWORD", 6, T_SWORD);
        m_world.Define("ITEM_GREATSWORD", 7, T_SWORD, 1, IF_TWO_HANDED);
        m_world.Define("ITEM_SHIELD", 8, T_SHIELD);
        m_world.Define("ITEM_HELM", 9, T_HELM);
        m_world.Define("ITEM_CURSED_HELM", 10, T_HELM, 1, IF_CURSED);
        m_world.Define("ITEM_RING", 11, T_RING);
        m_world.Define("ITEM_POTION", 12, T_POTIONS, 10);
        m_world.Define("ITEM_ELIXIR", 13, T_POTIONS, 10);
        m_world.Define("MON_1_0_1", 14, T_MONEY, 100000);
        m_world.Define("ITEM_RELIC", 15, T_QUEST_ITEM);
        m_world.Define("ITEM_AMULET", 16, T_AMULET, 1, IF_UNIQUE);
        // The great weight is there for the theft tests, where it makes taking the rocks certain
        // to be noticed below skill 10.
        m_world.Define("ITEM_ROCK", 17, T_GARBAGE, 5).m_weight = 10000;
    }

    // A living person of the table on a cell, with its three inventories.
    CPerson& AddPerson(int32_t cellX, int32_t cellY)
    {
        auto* person = new CPerson;
        const int32_t id = Server().Objects().AllocId();
        person->m_state.m_id = id;
        // A person's position is finer than a cell: 12 units across and 9 down, with an offset to
        // near the middle. Cell (1, 1) becomes x 18, y 13.
        person->m_state.m_x = 12 * cellX + 6;
        person->m_state.m_y = 9 * cellY + 4;
        person->m_state.m_inventoryId = Items().CreateInventory();
        person->m_state.m_extraInventoryId = Items().CreateInventory();
        // The worn inventory's id is kept in the role words and not in the object state, so Worn
        // reads it from there.
        person->m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = Items().CreateInventory();
        // Hit points above 0 make the person a living one; at 0 the take-all rules treat it as a
        // body that gives freely.
        person->m_hp = 10;
        EXPECT_TRUE(Server().Objects().Register(id, person));
        return *person;
    }
    // A client whose person it is, with its three working inventories.
    SClientSlot& AddClient(int32_t client, const CPerson& person)
    {
        // The slot is handed to the client table, and it refers to its person by id only, so the
        // person is made first.
        auto* slot = new SClientSlot;
        slot->m_personId = person.m_state.m_id;
        for (int32_t& work : slot->m_workInventories)
            work = Items().CreateInventory();
        EXPECT_TRUE(Server().Clients().Put(client, slot));
        return *slot;
    }
    // An item pile's stand-in on a cell, holding a new inventory.
    int32_t AddPile(int32_t cellX, int32_t cellY)
    {
        servertest::CTestObject* pile = Add(OBJECT_ITEM);
        // The position of a pile is given in cells directly, unlike that of a person, and must not
        // be scaled by 12 and 9.
        pile->m_state.m_x = cellX;
        pile->m_state.m_y = cellY;
        pile->m_state.m_inventoryId = Items().CreateInventory();
        return pile->m_state.m_inventoryId;
    }
    static int32_t Main(const CPerson& person) { return person.m_state.m_inventoryId; }
    static int32_t Worn(const CPerson& person) { return person.m_role.m_words[ROLE_EQUIPMENT_INVENTORY]; }
    void SetSkill(CPerson& person, int32_t skill, int32_t value)
    {
        // The word is written directly and the role system reset after it. A test that also
        // changes another role word, such as dexterity, does so before calling this, so that the
        // one reset follows both writes.
        person.m_role.m_words[ROLE_SKILLS + static_cast<int32_t>(skill)] = value;
        g_pRoleSystem->Reset();
    }

    // The id must name an existing inventory, because the pointer is dereferenced unchecked. Tests
    // of a missing inventory pass 999 straight to the manager instead.
    CInventory& Inv(int32_t id) { return *Items().GetInventory(id); }
    // Makes a stack of its own even when the inventory already holds the same name: arrows put as
    // 10 and then 6 stay two stacks.
    int32_t Put(int32_t inventory, const char* name, uint32_t quantity = 1, uint32_t place = 0)
    {
        const int32_t id = Inv(inventory).AddNewItem(name, nullptr, quantity);
        EXPECT_GE(id, 0) << name;
        // The place bits are added to the flags without any rule being asked, so a row can start
        // from a state that putting on would refuse, such as a cursed helm in the off-hand. Other
        // flags of the item, like its curse, are kept.
        Items().GetItem(id)->m_flags |= place;
        return id;
    }
    // The counts come in the order in which the inventory walks its items, so expected lists
    // depend on which stack was made first.
    std::vector<int32_t> Stacks(int32_t inventory, const char* name)
    {
        std::vector<int32_t> stacks;
        int32_t index = -1;
        g_pItemTechName->GetId(name, &index);
        Inv(inventory).ForEachItem(
            [&](CItem& item)
            {
                if (item.m_techIndex == index)
                    stacks.push_back(item.m_quantity);
            });
        return stacks;
    }
    // "NAME@place" of every item of the inventory, sorted.
    std::vector<std::string> Contents(int32_t inventory)
    {
        std::vector<std::string> out;
        Inv(inventory).ForEachItem(
            [&](CItem& item)
            {
                // The same bits hold a worn place, a quick slot or a window position, depending on
                // the inventory the item is in.
                const uint32_t place = item.m_flags & IF_PLACE_MASK;
                std::string entry = g_pItemTechName->GetNamePtr(item.m_techIndex);
                // A count of one is left out, so a single sword reads "ITEM_SWORD" and five arrows
                // read "ITEM_ARROWx5".
                if (item.m_quantity != 1)
                    entry += "x" + std::to_string(item.m_quantity);
                // Shifting by 12 keeps the numbers short: the first weapon place reads @1, the
                // helm @4, the first off-hand @1024 and the second @2048, while quick slot 3,
                // stored as 3 << 12, reads @3.
                if (place != 0)
                    entry += "@" + std::to_string(place >> 12);
                out.push_back(entry);
            });
        // Sorting makes the comparison independent of the order in the inventory, so expected
        // lists must be written in text order, with "ITEM_ARROWx9" before "ITEM_BOW".
        std::sort(out.begin(), out.end());
        return out;
    }
    // Every piece in the world by tech name; a stack outside 1 to its limit fails.
    std::map<int32_t, int64_t> Totals()
    {
        std::map<int32_t, int64_t> totals;
        // Goes through the item ids and not the inventories, so an item whose inventory is gone is
        // still found and reported below.
        for (int32_t id = 0; id < Items().GetItemCapacity(); ++id)
        {
            const CItem* item = Items().GetItem(id);
            if (item == nullptr)
                continue;
            EXPECT_GE(item->m_quantity, 1) << "item " << id;
            EXPECT_LE(item->m_quantity, item->StackLimit()) << "item " << id;
            // A piece in no inventory would leave the totals equal although nobody could reach it,
            // so it is checked on its own.
            EXPECT_NE(Items().GetInventory(item->m_inventoryId), nullptr) << "item " << id;
            // Counts are summed by kind and not by stack, so a split or merge leaves the map equal
            // while one piece too many or too few changes it.
            totals[item->m_techIndex] += item->m_quantity;
        }
        return totals;
    }
    std::vector<std::pair<int32_t, int32_t>> Activizations(const SClientSlot& slot)
    {
        // Only the used entries are returned, as pairs of type and argument; an empty result means
        // the client was told nothing.
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int i = 0; i < SClientSlot::ACTIVIZATIONS; ++i)
            if (slot.m_activizationTypes[i] != ACT_NONE)
                out.emplace_back(slot.m_activizationTypes[i], slot.m_activizationArgs[i]);
        return out;
    }
};

TEST_F(ItemTransactionTest, AMoveStacksInTheDestinationAndTheSourceGivesWhatWasPlaced)
{
    struct Case
    {
        const char* what;
        int32_t held;
        std::vector<uint32_t> there; // arrow stacks already in the destination
        int32_t quantity;
        std::vector<int32_t> left;
        // The destination's stacks are filled first and the rest starts a new one: 5 arrows onto
        // 18 give 20 and 3, while 12 onto 5 fit together as 17.
        std::vector<int32_t> arrived;
    } cases[] = {
        {"5 of 12 onto 18", 12, {18}, 5, {7}, {20, 3}},
        {"all, -1", 12, {}, -1, {}, {12}},
        {"more than the stack is all of it", 12, {5}, 40, {}, {17}},
        {"a most negative count is all of it", 12, {}, INT32_MIN, {}, {12}},
        {"a count of 0 moves nothing", 12, {}, 0, {12}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int32_t from = 0;
        int32_t to = 0;
        NewInventory(&from);
        NewInventory(&to);
        for (uint32_t stack : c.there)
            Put(to, "ITEM_ARROW", stack);
        // The stack starts with an off-hand place although its inventory is a plain one, so that
        // the check of the place bits below has something to find.
        const int32_t id = Put(from, "ITEM_ARROW", static_cast<uint32_t>(c.held), WP_OFFHAND_1);
        // The result is 1 even for a count of 0: it says that the request was valid, not that
        // anything moved. The person id -1 means that no person acts.
        EXPECT_EQ(Items().TransferItem(-1, id, from, to, MOVE, c.quantity), 1);
        EXPECT_EQ(Stacks(from, "ITEM_ARROW"), c.left);
        EXPECT_EQ(Stacks(to, "ITEM_ARROW"), c.arrived);
        // What moved lost its worn place.
        Inv(to).ForEachItem([](CItem& item) { EXPECT_EQ(item.m_flags & IF_PLACE_MASK, 0u); });
    }
    int32_t from = 0;
    NewInventory(&from);
    const int32_t sword = Put(from, "ITEM_SWORD");
    // A sword in some other inventory. Naming the wrong source for it must be refused, even though
    // both the item and the source exist.
    const int32_t stranger = Put(NewInventory().GetId(), "ITEM_SWORD");
    EXPECT_EQ(Items().TransferItem(-1, sword, from, from, MOVE, 1), 1); // to itself: nothing
    EXPECT_EQ(Items().TransferItem(-1, sword, from, 999, MOVE, 1), 0);
    EXPECT_EQ(Items().TransferItem(-1, sword, 999, from, MOVE, 1), 0);
    EXPECT_EQ(Items().TransferItem(-1, stranger, from, NewInventory().GetId(), MOVE, 1), 0);
    // None of the requests above, whether refused or without effect, may have taken or doubled the
    // sword.
    EXPECT_EQ(Stacks(from, "ITEM_SWORD"), std::vector<int32_t>{1});
}

TEST_F(ItemTransactionTest, AUniqueItemMovesAsACopyOfItselfThoughANewOneIsRefused)
{
    int32_t from = 0;
    int32_t to = 0;
    NewInventory(&from);
    NewInventory(&to);
    // AddItem is used here in place of Put because it is the call that refuses a second unique
    // item, as the next check shows.
    const int32_t amulet = Inv(from).AddItem("ITEM_AMULET", nullptr, 1);
    ASSERT_GE(amulet, 0);
    EXPECT_EQ(Inv(to).AddItem("ITEM_AMULET", nullptr, 1), -1);
    // The move succeeds where AddItem has just failed while the first amulet existed, so a
    // transfer must not apply the rule for new unique items to the piece it is moving.
    EXPECT_EQ(Items().TransferItem(-1, amulet, from, to, MOVE, -1), 1);
    EXPECT_EQ(Contents(to), std::vector<std::string>{"ITEM_AMULET"});
    EXPECT_TRUE(Contents(from).empty());
}

TEST_F(ItemTransactionTest, PuttingOnSendsBackWhatTheNewItemCannotShareItsPlaceWith)
{
    const uint32_t W1 = WP_WEAPON_1;
    const uint32_t O1 = WP_OFFHAND_1;
    struct SWornItem
    {
        const char* name;
        uint32_t place;
        uint32_t quantity = 1;
    };
    using List = std::vector<std::string>;
    // The item comes from the main inventory (five pieces of ammunition, else one).
    struct Case
    {
        const char* what;
        std::vector<SWornItem> worn;
        const char* item;
        // The rows show what each number does: 2 is the first weapon place, 3 the first off-hand
        // or the helm, and 5 the second off-hand. At 7 the item's kind picks the place, the first
        // free one for rings; at 8 a weapon goes to the second weapon place.
        uint32_t context;
        // The wearer's identification skill. From 10 on a cursed item can be replaced; at 9 it
        // still holds its place.
        int32_t identify;
        // 0 is a refusal that leaves both inventories as they were. 1 does not prove a change: a
        // third ring with both places taken stays in the main inventory and still gives 1.
        int result;
        List wornAfter;
        List mainAfter;
        bool cursedMessage = false;
    } cases[] = {
        {"a two-handed sword sends back the shield and the old weapon",
         {{"ITEM_SWORD", W1}, {"ITEM_SHIELD", O1}},
         "ITEM_GREATSWORD",
         2,
         0,
         1,
         {"ITEM_GREATSWORD@1"},
         {"ITEM_SHIELD", "ITEM_SWORD"}},
        {"arrows beside a crossbow are refused without a message",
         {{"ITEM_CROSSBOW", W1}, {"ITEM_BOLT", O1, 7}},
         "ITEM_ARROW",
         3,
         0,
         0,
         {"ITEM_BOLTx7@1024", "ITEM_CROSSBOW@1"},
         {"ITEM_ARROWx5"}},
        {"arrows with no weapon are refused", {}, "ITEM_ARROW", 3, 0, 0, {}, {"ITEM_ARROWx5"}},
        {"arrows beside a bow replace what was there",
         {{"ITEM_BOW", W1}, {"ITEM_BOLT", O1, 7}},
         "ITEM_ARROW",
         3,
         0,
         1,
         {"ITEM_ARROWx5@1024", "ITEM_BOW@1"},
         {"ITEM_BOLTx7"}},
        {"a new bow keeps the arrows",
         {{"ITEM_BOW", W1}, {"ITEM_ARROW", O1, 9}},
         "ITEM_LONGBOW",
         2,
         0,
         1,
         {"ITEM_ARROWx9@1024", "ITEM_LONGBOW@1"},
         {"ITEM_BOW"}},
        {"a sword for the bow sends the arrows back",
         {{"ITEM_BOW", W1}, {"ITEM_ARROW", O1, 9}},
         "ITEM_SWORD",
         2,
         0,
         1,
         {"ITEM_SWORD@1"},
         {"ITEM_ARROWx9", "ITEM_BOW"}},
        {"a shield sends back a two-handed weapon",
         {{"ITEM_GREATSWORD", W1}},
         "ITEM_SHIELD",
         3,
         0,
         1,
         {"ITEM_SHIELD@1024"},
         {"ITEM_GREATSWORD"}},
        {"the second position",
         {{"ITEM_SWORD", W1}},
         "ITEM_SHIELD",
         5,
         0,
         1,
         {"ITEM_SHIELD@2048", "ITEM_SWORD@1"},
         {}},
        {"a cursed helm stays at identification 9",
         {{"ITEM_CURSED_HELM", WP_HELM}},
         "ITEM_HELM",
         3,
         9,
         0,
         {"ITEM_CURSED_HELM@4"},
         {"ITEM_HELM"},
         true},
        {"and goes back at 10",
         {{"ITEM_CURSED_HELM", WP_HELM}},
         "ITEM_HELM",
         3,
         10,
         1,
         {"ITEM_HELM@4"},
         {"ITEM_CURSED_HELM"}},
        {"a cursed off-hand item keeps a two-handed weapon out",
         {{"ITEM_SWORD", W1}, {"ITEM_CURSED_HELM", O1}},
         "ITEM_GREATSWORD",
         2,
         0,
         0,
         {"ITEM_CURSED_HELM@1024", "ITEM_SWORD@1"},
         {"ITEM_GREATSWORD"},
         true},
        {"a ring by kind takes the first ring place", {}, "ITEM_RING", 7, 0, 1, {"ITEM_RING@16"}, {}},
        {"then the second",
         {{"ITEM_RING", WP_RING_1}},
         "ITEM_RING",
         7,
         0,
         1,
         {"ITEM_RING@16", "ITEM_RING@32"},
         {}},
        {"with both taken nothing happens, still 1",
         {{"ITEM_RING", WP_RING_1}, {"ITEM_RING", WP_RING_2}},
         "ITEM_RING",
         8,
         0,
         1,
         {"ITEM_RING@16", "ITEM_RING@32"},
         {"ITEM_RING"}},
        {"a weapon by kind at context 8 takes the second weapon place",
         {},
         "ITEM_SWORD",
         8,
         0,
         1,
         {"ITEM_SWORD@2"},
         {}},
        {"a potion is not worn", {}, "ITEM_POTION", 2, 0, 0, {}, {"ITEM_POTION"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a new person, so nothing worn in one row reaches the next.
        CPerson& person = AddPerson(1, 1);
        SClientSlot& slot = AddClient(0, person);
        SetSkill(person, SKILL_IDENTIFY, c.identify);
        // The worn items are set in place directly, before the item under test exists, so only the
        // transfer below runs the rules.
        for (const SWornItem& worn : c.worn)
            Put(Worn(person), worn.name, worn.quantity, worn.place);
        // Five arrows instead of one show that the whole stack goes on: -1 as the quantity must
        // give "ITEM_ARROWx5@1024" and leave none behind.
        const uint32_t quantity = std::string(c.item) == "ITEM_ARROW" ? 5 : 1;
        const int32_t item = Put(Main(person), c.item, quantity);
        EXPECT_EQ(Items().TransferItem(person.m_state.m_id, item, Main(person), Worn(person), c.context, -1),
                  c.result);
        EXPECT_EQ(Contents(Worn(person)), c.wornAfter);
        EXPECT_EQ(Contents(Main(person)), c.mainAfter);
        const auto messages = Activizations(slot);
        // Only a refusal by a curse sends a message. The refusals for arrows without a bow and for
        // a potion must stay silent.
        EXPECT_EQ(!messages.empty(), c.cursedMessage);
        // The check above does not stop the test, so the list may still be empty here, and front()
        // of an empty vector is undefined.
        if (!messages.empty())
        {
            EXPECT_EQ(messages.front(), (std::pair<int32_t, int32_t>{ACT_MESSAGE, TEXT_CURSED}));
        }
        // Client 0 is used again by the next case. The slot goes before the person whose id it
        // holds.
        Server().Clients().DeleteAll();
        Server().Objects().Remove(person.m_state.m_id);
    }
}

TEST_F(ItemTransactionTest, TakingOffABowTakesItsArrowsIntoTheMainInventoryAndACurseHoldsThem)
{
    CPerson& person = AddPerson(1, 1);
    int32_t drop = 0;
    NewInventory(&drop);
    const int32_t bow = Put(Worn(person), "ITEM_BOW", 1, WP_WEAPON_1);
    Put(Worn(person), "ITEM_ARROW", 9, WP_OFFHAND_1);
    Put(Worn(person), "ITEM_HELM", 1, WP_HELM);
    // Only the bow goes to the named destination. The arrows cannot stay without it and go to the
    // person's main inventory, while the helm is not touched.
    EXPECT_EQ(Items().TransferItem(person.m_state.m_id, bow, Worn(person), drop, 6, -1), 1);
    EXPECT_EQ(Contents(drop), std::vector<std::string>{"ITEM_BOW"});
    EXPECT_EQ(Contents(Main(person)), std::vector<std::string>{"ITEM_ARROWx9"});
    EXPECT_EQ(Contents(Worn(person)), std::vector<std::string>{"ITEM_HELM@4"});

    // Part of a worn stack drops and the rest stays worn; all of it takes it off.
    const int32_t arrows = Put(Worn(person), "ITEM_ARROW", 9, WP_OFFHAND_2);
    // Context 50 obeys the quantity: 4 of the 9 arrows drop and the other 5 keep their place under
    // the same item id, which the next call uses again.
    EXPECT_EQ(Items().TransferItem(person.m_state.m_id, arrows, Worn(person), drop, 50, 4), 1);
    EXPECT_EQ(Contents(Worn(person)), (std::vector<std::string>{"ITEM_ARROWx5@2048", "ITEM_HELM@4"}));
    EXPECT_EQ(Items().TransferItem(person.m_state.m_id, arrows, Worn(person), drop, 50, -1), 1);
    // The 5 remaining arrows join the 4 dropped before, as one stack of 9.
    EXPECT_EQ(Contents(drop), (std::vector<std::string>{"ITEM_ARROWx9", "ITEM_BOW"}));

    // The plain helm is still at this place; Put does not mind, and only the cursed one is asked
    // to move.
    const int32_t cursed = Put(Worn(person), "ITEM_CURSED_HELM", 1, WP_HELM);
    EXPECT_EQ(Items().TransferItem(person.m_state.m_id, cursed, Worn(person), drop, 6, -1), 0);
    // The curse also holds when no person is named, so a refusal does not depend on having a
    // wearer whose skill can be looked up.
    EXPECT_EQ(Items().TransferItem(-1, cursed, Worn(person), drop, 6, -1), 0);
    EXPECT_EQ(Items().GetItem(cursed)->m_inventoryId, Worn(person));
}

TEST_F(ItemTransactionTest, SwappingAJewelTradesPlacesWithTheOtherOne)
{
    CPerson& person = AddPerson(1, 1);
    const int32_t first = Put(Worn(person), "ITEM_RING", 1, WP_RING_1);
    const int32_t second = Put(Worn(person), "ITEM_RING", 1, WP_RING_2);
    // The main inventory is passed as the destination, yet the rings are expected to trade their
    // place bits, first to second and second to first.
    EXPECT_EQ(Items().TransferItem(person.m_state.m_id, first, Worn(person), Main(person), 9, 1), 1);
    EXPECT_EQ(Items().GetItem(first)->m_flags & IF_PLACE_MASK, static_cast<uint32_t>(WP_RING_2));
    EXPECT_EQ(Items().GetItem(second)->m_flags & IF_PLACE_MASK, static_cast<uint32_t>(WP_RING_1));
}

TEST_F(ItemTransactionTest, AQuickSlotTakesOnePieceAndSendsItsOldHolderBack)
{
    int32_t from = 0;
    int32_t belt = 0;
    NewInventory(&from);
    NewInventory(&belt);
    const int32_t potions = Put(from, "ITEM_POTION", 4);
    // Two holders in neighbouring slots show that only the one in the requested slot is sent back.
    Put(belt, "ITEM_ELIXIR", 1, 3 << 12);
    Put(belt, "ITEM_ELIXIR", 1, 4 << 12);
    // Context 12 is slot 3. One potion leaves the stack of 4, the elixir of slot 3 returns to the
    // source, and the one in slot 4 stays.
    EXPECT_EQ(Items().TransferItem(-1, potions, from, belt, 12, 1), 1);
    EXPECT_EQ(Contents(from), (std::vector<std::string>{"ITEM_ELIXIR", "ITEM_POTIONx3"}));
    EXPECT_EQ(Contents(belt), (std::vector<std::string>{"ITEM_ELIXIR@4", "ITEM_POTION@3"}));
    // A single piece moves itself; a sword has no quick slot.
    const int32_t single = Put(from, "ITEM_ELIXIR", 1);
    // The source already holds the elixir sent back above. Put must have made a separate single
    // piece, or the next call would test splitting a stack again.
    EXPECT_EQ(Items().GetItem(single)->m_quantity, 1);
    EXPECT_EQ(Items().TransferItem(-1, single, from, belt, 10, 1), 1);
    // A stack of one needs no splitting, so the same item id is now found on the belt.
    EXPECT_EQ(Items().GetItem(single)->m_inventoryId, belt);
    EXPECT_EQ(Items().TransferItem(-1, Put(from, "ITEM_SWORD"), from, belt, 11, 1), 0);
}

TEST_F(ItemTransactionTest, AWindowPositionIsTradedWithTheItemThatHeldIt)
{
    int32_t bag = 0;
    NewInventory(&bag);
    const int32_t a = Put(bag, "ITEM_SWORD", 1, 5 << 12);
    const int32_t b = Put(bag, "ITEM_HELM", 1, 2 << 12);
    // The destination is a new inventory, but the item stays in its bag: this context only changes
    // the position. The sword goes from 5 to 2 and the helm, which held 2, gets 5.
    EXPECT_EQ(Items().TransferItem(-1, a, bag, NewInventory().GetId(), 21, 1), 1); // position 2
    EXPECT_EQ(Items().GetItem(a)->m_flags & IF_PLACE_MASK, 2u << 12);
    EXPECT_EQ(Items().GetItem(b)->m_flags & IF_PLACE_MASK, 5u << 12);
    EXPECT_EQ(Items().GetItem(a)->m_inventoryId, bag);
}

TEST_F(ItemTransactionTest, SplittingAndMergingKeepEveryStackWithinItsBounds)
{
    struct Case
    {
        const char* what;
        int32_t quantity;
        int target; // 0 split, 1 another arrow stack of 15, 2 a full one, 3 a bolt stack, 4 itself, 5 missing
        int result;
        // The arrow stacks of the bag afterwards, the source first. Merging 12 into 15 fills the
        // target to 20 with 5 pieces and leaves 7, and still counts as a success; a full target
        // takes nothing and gives 0.
        std::vector<int32_t> arrows;
    } cases[] = {
        {"split 4 of 12", 4, 0, 1, {8, 4}},
        {"split all 12 is a new stack", 12, 0, 1, {12}},
        {"split 0", 0, 0, 0, {12}},
        {"split a negative count", -3, 0, 0, {12}},
        {"split more than the stack", 13, 0, 0, {12}},
        {"merge 3 into 15", 3, 1, 1, {9, 18}},
        {"merge 12 into 15 moves what fits", 12, 1, 1, {7, 20}},
        {"merge into a full stack", 3, 2, 0, {12, 20}},
        {"merge into another name", 3, 3, 0, {12}},
        {"merge into itself", 3, 4, 0, {12}},
        {"merge into nothing", 3, 5, 0, {12}},
        {"merge more than the stack", 13, 1, 0, {12, 15}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int32_t bag = 0;
        NewInventory(&bag);
        const int32_t arrows = Put(bag, "ITEM_ARROW", 12);
        // Stays -1 for the split rows, which is how the request says that there is no stack to
        // merge into.
        int32_t target = -1;
        if (c.target == 1)
            target = Put(bag, "ITEM_ARROW", 15);
        else if (c.target == 2)
            target = Put(bag, "ITEM_ARROW", 20);
        else if (c.target == 3)
            target = Put(bag, "ITEM_BOLT", 15);
        else if (c.target == 4)
            target = arrows;
        else if (c.target == 5)
            target = 900;
        // Taken after the target stack is made, so that its pieces belong to both sides of the
        // comparison.
        const auto before = Totals();
        EXPECT_EQ(Items().TransferItem(-1, arrows, bag, target, SPLIT_MERGE, c.quantity), c.result);
        EXPECT_EQ(Stacks(bag, "ITEM_ARROW"), c.arrows);
        EXPECT_EQ(Totals(), before);
    }
    // A merge does not reach into another inventory.
    int32_t bag = 0;
    NewInventory(&bag);
    const int32_t arrows = Put(bag, "ITEM_ARROW", 12);
    const int32_t elsewhere = Put(NewInventory().GetId(), "ITEM_ARROW", 1);
    EXPECT_EQ(Items().TransferItem(-1, arrows, bag, elsewhere, SPLIT_MERGE, 3), 0);
}

TEST_F(ItemTransactionTest, ATheftOfAMasterThiefGoesUnnoticedNineTimesInTenAndCostsReputation)
{
    CPerson& thief = AddPerson(1, 1);
    CPerson& owner = AddPerson(2, 1);
    SetSkill(thief, SKILL_STEAL, 15);
    // A fixed seed makes the thefts come out the same way in each run.
    SeedRandom(7);
    constexpr int TRIES = 40;
    int successes = 0;
    for (int i = 0; i < TRIES; ++i)
    {
        // The owner gets a new sword for each try, so after 40 tries the stolen and the kept ones
        // together must be 40.
        const int32_t sword = Put(Main(owner), "ITEM_SWORD");
        // A theft gives 1 when it succeeds and 0 when it is noticed, so the results can be summed.
        successes += Items().TransferItem(thief.m_state.m_id, sword, Main(owner), Main(thief), STEAL, -1);
    }
    // The bounds allow 32 to 40 successes, and the next line excludes 40: even at this skill some
    // theft must be noticed.
    EXPECT_NEAR(successes / static_cast<double>(TRIES), 0.9, 0.1);
    EXPECT_LT(successes, TRIES);
    EXPECT_EQ(Stacks(Main(thief), "ITEM_SWORD").size(), static_cast<std::size_t>(successes));
    EXPECT_EQ(Stacks(Main(owner), "ITEM_SWORD").size(), static_cast<std::size_t>(TRIES - successes));
    // Each successful theft costs one point. A noticed one costs none here.
    EXPECT_EQ(g_pRoleSystem->GetReputation(thief.m_state.m_id), -successes);
}

TEST_F(ItemTransactionTest, StealingEverythingLeavesQuestItemsAndStopsAtTheFirstNoticedTheft)
{
    CPerson& thief = AddPerson(1, 1);
    CPerson& owner = AddPerson(2, 1);
    // Below skill 10 the weight counts: the rocks are always noticed, while the
    // sword's chance of 0.57 wins on the first draw of seed 1 (41 of 32767).
    thief.m_role.m_words[ROLE_DEXTERITY] = 30;
    // Called after the dexterity is set, since it resets the role system and both values count for
    // the chance.
    SetSkill(thief, SKILL_STEAL, 9);
    SeedRandom(1);
    // The order of these four matters, as the items are tried in turn: the sword is taken, the
    // relic passed over, the rocks noticed. The helm comes last to show that nothing after a
    // noticed theft is tried.
    Put(Main(owner), "ITEM_SWORD");
    Put(Main(owner), "ITEM_RELIC");
    Put(Main(owner), "ITEM_ROCK", 5);
    Put(Main(owner), "ITEM_HELM");
    // The result is 0 although the sword has changed hands: what was taken before the noticed
    // theft is not given back.
    EXPECT_EQ(Items().MoveAllItems(Main(owner), Main(thief), STEAL), 0);
    EXPECT_EQ(Contents(Main(thief)), std::vector<std::string>{"ITEM_SWORD"});
    EXPECT_EQ(Contents(Main(owner)), (std::vector<std::string>{"ITEM_HELM", "ITEM_RELIC", "ITEM_ROCKx5"}));
}

TEST_F(ItemTransactionTest, MoneyMovesOnlyWhenTheSourceHoldsIt)
{
    int32_t from = 0;
    int32_t to = 0;
    NewInventory(&from);
    NewInventory(&to);
    Put(from, "MON_1_0_1", 30);
    // Asking for 50 of 30 moves nothing at all; unlike a move of items, the amount is not cut down
    // to what is held.
    EXPECT_EQ(Items().TransferMoney(from, to, 50), 0);
    EXPECT_EQ(Stacks(from, "MON_1_0_1"), std::vector<int32_t>{30});
    EXPECT_TRUE(Stacks(to, "MON_1_0_1").empty());
    EXPECT_EQ(Items().TransferMoney(from, to, 30), 1);
    EXPECT_TRUE(Stacks(from, "MON_1_0_1").empty());
    EXPECT_EQ(Stacks(to, "MON_1_0_1"), std::vector<int32_t>{30});
    // With no destination the money must stay where it is, which the last check confirms.
    EXPECT_EQ(Items().TransferMoney(to, 999, 10), 0);
    EXPECT_EQ(Items().TransferMoney(999, to, 10), 0);
    EXPECT_EQ(Stacks(to, "MON_1_0_1"), std::vector<int32_t>{30});
}

TEST_F(ItemTransactionTest, MovingByNameTakesFromTheFirstStacksAndShowsTheClientWhereTheyWent)
{
    CPerson& person = AddPerson(1, 1);
    SClientSlot& slot = AddClient(0, person);
    int32_t partner = 0;
    NewInventory(&partner);
    Put(Main(person), "ITEM_ARROW", 10);
    Put(Main(person), "ITEM_ARROW", 6);
    // 7 come out of the first stack of 10, leaving 3, and the second stack of 6 is not touched.
    EXPECT_EQ(Items().TransferItemsByName("ITEM_ARROW", Main(person), partner, 7), 1);
    EXPECT_EQ(Stacks(Main(person), "ITEM_ARROW"), (std::vector<int32_t>{3, 6}));
    EXPECT_EQ(Stacks(partner, "ITEM_ARROW"), std::vector<int32_t>{7});
    // The person belongs to a client, so the receiving inventory becomes the second container of
    // that client's slot.
    EXPECT_EQ(slot.m_secondContainer, partner);
    // -1 takes every stack of the name: 3 and 6 join the 7 already there as one stack of 16.
    EXPECT_EQ(Items().TransferItemsByName("ITEM_ARROW", Main(person), partner, -1), 1);
    EXPECT_TRUE(Stacks(Main(person), "ITEM_ARROW").empty());
    EXPECT_EQ(Stacks(partner, "ITEM_ARROW"), (std::vector<int32_t>{16}));
    // Nothing of the name is left in the source, so even one piece is refused.
    EXPECT_EQ(Items().TransferItemsByName("ITEM_ARROW", Main(person), partner, 1), 0);
    EXPECT_EQ(Items().TransferItemsByName("ITEM_ARROW", Main(person), 999, 1), 0);
}

TEST_F(ItemTransactionTest, AnOpenDialogTellsEveryClientWhatItsSpeakerGainedOrLost)
{
    CPerson& speaker = AddPerson(1, 1);
    int32_t other = 0;
    NewInventory(&other);
    int32_t arrowIndex = -1;
    int32_t moneyIndex = -1;
    // Item events carry the tech index as their text, so the expected texts are built from it;
    // money events carry the number of pieces.
    g_pItemTechName->GetId("ITEM_ARROW", &arrowIndex);
    g_pItemTechName->GetId("MON_1_0_1", &moneyIndex);
    struct Case
    {
        const char* what;
        bool open;
        bool toSpeaker;
        const char* name;
        int32_t quantity;
        std::vector<std::pair<int32_t, std::string>> events;
    } cases[] = {
        {"gained", true, true, "ITEM_ARROW", 7, {{GAME_EVENT_ITEM_GAINED, std::to_string(arrowIndex)}}},
        {"lost", true, false, "ITEM_ARROW", 7, {{GAME_EVENT_ITEM_LOST, std::to_string(arrowIndex)}}},
        {"money gained counts the pieces", true, true, "MON_1_0_1", 25, {{GAME_EVENT_MONEY_GAINED, "25"}}},
        {"money lost", true, false, "MON_1_0_1", 25, {{GAME_EVENT_MONEY_LOST, "25"}}},
        {"everything reports nothing", true, true, "ITEM_ARROW", -1, {}},
        {"no dialog, no report", false, true, "ITEM_ARROW", 7, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both sides are stocked because the direction changes from row to row.
        Put(Main(speaker), c.name, 30);
        Put(other, c.name, 30);
        // The dialog's state is set by hand, without running a dialog. The speaker is set in each
        // case, so the last row shows that an id alone reports nothing while no dialog is open.
        g_pDialogServer->m_open = c.open ? 1 : 0;
        g_pDialogServer->m_speakerId = speaker.m_state.m_id;
        // Cleared right before the transfer, so that only its own events are compared.
        m_fake.m_effects.clear();
        const int32_t from = c.toSpeaker ? other : Main(speaker);
        const int32_t to = c.toSpeaker ? Main(speaker) : other;
        EXPECT_EQ(Items().TransferItemsByName(c.name, from, to, c.quantity), 1);
        std::vector<std::pair<int32_t, std::string>> events;
        for (const SClientFX& fx : m_fake.m_effects)
            events.emplace_back(fx.m_value, fx.m_text.m_text);
        EXPECT_EQ(events, c.events);
        // Both inventories are emptied so that stacks left over do not add to the next case.
        Inv(Main(speaker)).DeleteAllItems();
        Inv(other).DeleteAllItems();
    }
    g_pDialogServer->m_open = 0;
    g_pDialogServer->m_speakerId = -1;
}

TEST_F(ItemTransactionTest, AClientReachesItsOwnInventoriesAndAnOpenContainerBesideItsPerson)
{
    CPerson& hero = AddPerson(10, 10);
    CPerson& other = AddPerson(30, 30);
    SClientSlot& slot = AddClient(0, hero);
    AddClient(1, other);
    slot.m_dropInventory = Items().CreateInventory();
    slot.m_secondContainer = Items().CreateInventory();
    const int32_t near = AddPile(18, 10);   // 8 cells east
    const int32_t nearer = AddPile(16, 14); // 6 + 3 * 4 / 8 = 7
    const int32_t far = AddPile(19, 10);
    struct Case
    {
        const char* what;
        int32_t inventory;
        // The inventory the client has opened, or -1 for none. A pile is reached only if it is the
        // open one and also within 8 cells.
        int32_t open;
        bool reached;
    } cases[] = {
        {"main", Main(hero), -1, true},
        {"trade", hero.m_state.m_extraInventoryId, -1, true},
        {"worn", Worn(hero), -1, true},
        {"work 1", slot.m_workInventories[0], -1, true},
        {"work 3", slot.m_workInventories[2], -1, true},
        {"drop", slot.m_dropInventory, -1, true},
        {"second container", slot.m_secondContainer, -1, true},
        {"open pile 8 cells away", near, near, true},
        {"open pile 7 cells away diagonally", nearer, nearer, true},
        {"open pile 9 cells away", far, far, false},
        {"a pile not open", near, -1, false},
        {"another client's person", Main(other), -1, false},
        {"another client's work", Server().Clients().Get(1)->m_workInventories[0], -1, false},
        {"none", -1, -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        slot.m_openContainer = c.open;
        EXPECT_EQ(Server().MayReachInventory(0, c.inventory), c.reached);
    }
    // A client number without a slot reaches nothing, not even an inventory that client 0 may use.
    EXPECT_FALSE(Server().MayReachInventory(5, Main(hero))); // no such client
    // A partner opened for trade is reached while it stands near.
    slot.m_openContainer = Main(other);
    // Open but too far: 20 cells apart both ways gives 20 + 3 * 20 / 8 = 27, well beyond 8.
    EXPECT_FALSE(Server().MayReachInventory(0, Main(other)));
    // 12 units are one cell, so the partner now stands right beside the hero.
    other.m_state.m_x = hero.m_state.m_x + 12;
    other.m_state.m_y = hero.m_state.m_y;
    EXPECT_TRUE(Server().MayReachInventory(0, Main(other)));
}

TEST_F(ItemTransactionTest, TakingAllFromALivingStrangerIsOnlyATheft)
{
    CPerson& hero = AddPerson(10, 10);
    CPerson& stranger = AddPerson(11, 10);
    CPerson& follower = AddPerson(12, 10);
    follower.m_leaderId = hero.m_state.m_id;
    SClientSlot& slot = AddClient(0, hero);
    SetSkill(hero, SKILL_STEAL, 15);

    // Opened first, so that the refusal below comes from the missing theft flag and not from
    // reach.
    slot.m_openContainer = Main(stranger);
    Put(Main(stranger), "ITEM_SWORD");
    // The last argument tells a theft from a plain taking. At 0 a living person who does not
    // follow the hero keeps everything.
    EXPECT_EQ(Server().TransferAll(0, Main(stranger), Main(hero), 0), 0);
    EXPECT_EQ(Contents(Main(stranger)), std::vector<std::string>{"ITEM_SWORD"});
    // With seed 1 the first draw is very low, so this single theft succeeds.
    SeedRandom(1);
    EXPECT_EQ(Server().TransferAll(0, Main(stranger), Main(hero), 1), 1);
    EXPECT_EQ(Contents(Main(hero)), std::vector<std::string>{"ITEM_SWORD"});

    // A follower or a dead body gives without a theft.
    slot.m_openContainer = Main(follower);
    Put(Main(follower), "ITEM_HELM");
    EXPECT_EQ(Server().TransferAll(0, Main(follower), Main(hero), 0), 1);
    slot.m_openContainer = Main(stranger);
    Put(Main(stranger), "ITEM_SHIELD");
    // The same inventory that refused flag 0 above now gives with it, and only the hit points have
    // changed.
    stranger.m_hp = 0;
    EXPECT_EQ(Server().TransferAll(0, Main(stranger), Main(hero), 0), 1);
    EXPECT_EQ(Contents(Main(hero)), (std::vector<std::string>{"ITEM_HELM", "ITEM_SHIELD", "ITEM_SWORD"}));
    // Into its own inventories the hero gives what it likes.
    EXPECT_EQ(Server().TransferAll(0, Main(hero), slot.m_workInventories[0], 0), 1);
    EXPECT_TRUE(Contents(Main(hero)).empty());
}

TEST_F(ItemTransactionTest, NoRequestMakesOrLosesAPiece)
{
    CPerson& hero = AddPerson(10, 10);
    CPerson& other = AddPerson(10, 11);
    CPerson& stranger = AddPerson(11, 10);
    SClientSlot& slot = AddClient(0, hero);
    AddClient(1, other);
    const int32_t chest = AddPile(40, 40);
    const int32_t arrows = Put(Main(hero), "ITEM_ARROW", 12);
    const int32_t bolts = Put(Main(hero), "ITEM_BOLT", 20);
    Put(Main(hero), "MON_1_0_1", 30);
    Put(Main(other), "ITEM_SWORD");
    Put(Main(stranger), "ITEM_HELM");
    Put(chest, "ITEM_POTION", 5);
    const int32_t work = slot.m_workInventories[0];
    // A stack already at its limit, so arrows moved here must start a new stack and cannot be
    // added to this one.
    const int32_t full = Put(work, "ITEM_ARROW", 20);
    struct Case
    {
        const char* what;
        // The requests are stored and run later, one after another in the same world, so the rows
        // depend on their order. The moves take 5, 5 and the last 2 of the 12 arrows, after which
        // the hero no longer holds that item and the next request gives 0.
        std::function<int()> request;
        int result;
        // Whether the hero's inventory or the first work inventory must look different afterwards.
        // It is kept apart from the result so that a refusal which still moved something is
        // caught.
        bool changes;
    } cases[] = {
        {"a move", [&] { return Items().TransferItem(-1, arrows, Main(hero), work, MOVE, 5); }, 1, true},
        {"the same move again", [&] { return Items().TransferItem(-1, arrows, Main(hero), work, MOVE, 5); },
         1, true},
        {"more than held", [&] { return Items().TransferItem(-1, arrows, Main(hero), work, MOVE, 1000); }, 1,
         true},
        {"the moved item again", [&] { return Items().TransferItem(-1, arrows, Main(hero), work, MOVE, 1); },
         0, false},
        {"a huge count", [&] { return Items().TransferItem(-1, bolts, Main(hero), work, MOVE, INT32_MAX); },
         1, true},
        {"a split of more than the stack",
         [&] { return Items().TransferItem(-1, full, work, -1, SPLIT_MERGE, INT32_MAX); }, 0, false},
        {"a split of a negative count",
         [&] { return Items().TransferItem(-1, full, work, -1, SPLIT_MERGE, -5); }, 0, false},
        {"a merge into another name",
         [&] {
             // The bolts are looked up when the row runs. They are in this inventory by then,
             // because the row with the huge count has moved them here.
             return Items().TransferItem(-1, full, work, Inv(work).FindItemByName("ITEM_BOLT"), SPLIT_MERGE,
                                         1);
         },
         0, false},
        {"everything split at once", [&] { return Items().MoveAllItems(work, Main(hero), SPLIT_MERGE); }, 0,
         false},
        {"money not held", [&] { return Items().TransferMoney(Main(hero), work, 31); }, 0, false},
        {"money held", [&] { return Items().TransferMoney(Main(hero), work, 30); }, 1, true},
        {"another client's inventory", [&] { return Server().TransferAll(0, Main(other), Main(hero), 0); }, 0,
         false},
        {"into another client's inventory", [&] { return Server().TransferAll(0, work, Main(other), 0); }, 0,
         false},
        {"a chest out of reach",
         [&]
         {
             // The chest is made the open container, so that its distance alone is the reason for
             // the refusal.
             slot.m_openContainer = chest;
             return Server().TransferAll(0, chest, Main(hero), 0);
         },
         0, false},
        {"a stranger's inventory at flag 0",
         [&]
         {
             // Open and one cell away, so the stranger is within reach and the refusal must come
             // from the flag 0.
             slot.m_openContainer = Main(stranger);
             return Server().TransferAll(0, Main(stranger), Main(hero), 0);
         },
         0, false},
        {"a take-all the client may make", [&] { return Server().TransferAll(0, work, Main(hero), 0); }, 1,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto before = Totals();
        const auto heroBefore = Contents(Main(hero));
        const auto workBefore = Contents(work);
        EXPECT_EQ(c.request(), c.result);
        EXPECT_EQ(Totals(), before);
        // The texts hold counts and places as well as names, so even a move of a few arrows
        // between the two inventories is seen.
        EXPECT_EQ(Contents(Main(hero)) != heroBefore || Contents(work) != workBefore, c.changes);
    }
    // The loop compares only the hero's two inventories by content, so the three others are
    // checked here against what they were given at the start.
    EXPECT_EQ(Contents(Main(other)), std::vector<std::string>{"ITEM_SWORD"});
    EXPECT_EQ(Contents(Main(stranger)), std::vector<std::string>{"ITEM_HELM"});
    EXPECT_EQ(Contents(chest), std::vector<std::string>{"ITEM_POTIONx5"});
}
} // namespace
