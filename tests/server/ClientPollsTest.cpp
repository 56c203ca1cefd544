// The host's polls of a client's state: each change is reported once, a free slot
// or a slot without a person reports nothing, the role data of a remote client
// is not taken whole, large inventories reach the client a few items a frame, and
// the main view puts back what the panels held and lays the client's drop down.
#include "ItemPersonFixture.h"
#include "runtime/Allocation.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/ServerRoleSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace persontest;

namespace
{
// The guard, the level's first person, is played by client 0, and the tests poll that client as
// the host would, mostly twice: the first call has to report a change and the second has to find
// nothing new. The server therefore remembers per client what it has sent, and the tests provoke a
// report by changing the person, the slot or the statistics block directly. Client 1 is connected
// without a person and number 7 is a free slot; they stand for the cases that have nothing to
// report. The last tests follow items through the client's inventories.
constexpr int32_t GUARD = 0;

class ClientPollsTest : public itemtest::ItemPersonTest
{
  protected:
    // The order matters: the item kinds must be defined before a test gives one out, and the level
    // must be entered before client 0 can take the guard as its person.
    void SetUp() override
    {
        ItemPersonTest::SetUp();
        m_items.Define("ITEM_POTION_HEAL", 3, T_POTIONS, 10);
        m_items.Define("ITEM_BREAD", 4, T_FOOD, 10);
        m_items.Define("ITEM_SWORD_SHORT", 5, T_SWORD, 1);
        EnterTown({Placement("guard", 2, 2)});
        ASSERT_EQ(Server().ClientConnect(0, "Bo", "10.0.0.7"), 1);
        ASSERT_TRUE(Server().Clients().SetPersonId(0, GUARD));
        ASSERT_EQ(Server().ClientConnect(1, "Al", "10.0.0.8"), 1); // no person
    }
    void TearDown() override
    {
        // A test may have pointed this at a name table on its own stack, which is gone by now, so
        // the pointer is cleared before the level is taken down.
        g_pStatisticsTech = nullptr;
        ItemPersonTest::TearDown();
    }
    SClientSlot& Slot(int32_t client) { return *Server().Clients().Get(client); }
    // Builds an effect from its five words in memory order: id, value 7, flags, time window and a
    // last word 9. The cases of the effects test address these words by index, so the window is
    // word 3.
    SRoleState Effect(int32_t id, int32_t flags, int32_t window)
    {
        SRoleState state{};
        const int32_t words[5] = {id, 7, flags, window, 9};
        std::memcpy(&state, words, sizeof state);
        return state;
    }
    // The statistics block of the guard, every kill counted as already sent.
    uint32_t* Stats()
    {
        CPerson* guard = Person(GUARD);
        // The block is made on first use and cleared, so that all counts start at zero; a later
        // call returns the same block with its counts kept.
        if (guard->m_pMonsterStats == nullptr)
        {
            guard->m_pMonsterStats = static_cast<uint8_t*>(SysAlloc(CPerson::MONSTER_STATS_SIZE));
            std::memset(guard->m_pMonsterStats, 0, CPerson::MONSTER_STATS_SIZE);
        }
        return reinterpret_cast<uint32_t*>(guard->m_pMonsterStats);
    }
};

TEST_F(ClientPollsTest, AFreeSlotOrASlotWithoutAPersonReportsNothing)
{
    for (int32_t client : {1, 7})
    {
        SCOPED_TRACE(client);
        int32_t types[4] = {};
        int32_t args[4] = {};
        int32_t out = 0;
        uint16_t first[128] = {};
        uint16_t second[128] = {};
        // The list and the count start with values that are not empty, so the checks for null and
        // 0 prove that the poll writes both even when it reports nothing.
        const SRoleState* list = &Person(GUARD)->m_effects[0];
        int32_t count = 5;
        SRoleData data{};
        EXPECT_EQ(Server().PollActivizationMessages(client, types, args), 0);
        EXPECT_EQ(Server().PollAvailableDamage(client, &out), 0);
        EXPECT_EQ(Server().PollMonsterStatistics(client, first, second), 0);
        EXPECT_EQ(Server().PollRoleStates(client, &list, &count), 0);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(Server().PollRoleData(client, &data), 0);
        CObjectArray<SItemInfo> items;
        EXPECT_EQ(Server().BuildItemList(client, &items), 0);
        int32_t a = 0;
        int32_t b = 0;
        int32_t c = 0;
        Server().GetClientInventories(client, &a, &b, &c);
        // These answers are checked for the free number only: client 1 has no person, but it does
        // have a slot with fields of its own.
        if (client == 7)
        {
            EXPECT_EQ(Server().PollSfx(client), -1);
            EXPECT_EQ(a, -1);
            EXPECT_EQ(c, -1);
        }
        // No check follows these two calls; without a person to write to, they just have to
        // return.
        Server().UpdateRoleData(client, &data);
        Server().ApplyRoleChanges(client, &data);
    }
    Server().SetCurrentWeapon(7, 1);
    EXPECT_EQ(Person(GUARD)->m_currentWeapon, 0);
}

TEST_F(ClientPollsTest, TheActivizationQueueHoldsFourAndIsEmptiedByOnePoll)
{
    for (int i = 1; i <= 5; ++i)
        Slot(0).QueueActivization(ACT_MESSAGE, 100 + i);
    int32_t types[4] = {};
    int32_t args[4] = {};
    EXPECT_EQ(Server().PollActivizationMessages(0, types, args), 4);
    EXPECT_EQ(types[3], ACT_MESSAGE);
    // Five were queued with the arguments 101 to 105. The first four come out in order, so a full
    // queue turns the new entry away and does not overwrite the oldest.
    EXPECT_EQ(args[0], 101);
    EXPECT_EQ(args[3], 104);
    EXPECT_EQ(Server().PollActivizationMessages(0, types, args), 0);
    // The poll also resets the entries it has handed out, and -1 is the empty argument.
    EXPECT_EQ(Slot(0).m_activizationArgs[0], -1);
}

TEST_F(ClientPollsTest, SoundsAttackKindsAndRoleDataAreReportedOnce)
{
    Server().PrepareItemUse(0, Give(Person(GUARD)->m_state.m_inventoryId, "ITEM_POTION_HEAL"));
    EXPECT_EQ(Server().PollSfx(0), 32);
    EXPECT_EQ(Server().PollSfx(0), -1);
    // The bread's sound is still waiting when the sword is prepared; the 31 below shows that an
    // item without a sound leaves the waiting one in place.
    Server().PrepareItemUse(0, Give(Person(GUARD)->m_state.m_inventoryId, "ITEM_BREAD"));
    Server().PrepareItemUse(0, Give(Person(GUARD)->m_state.m_inventoryId, "ITEM_SWORD_SHORT"));
    EXPECT_EQ(Server().PollSfx(0), 31); // a sword has no sound of use

    Slot(0).m_impactMasks = 0x30001;
    // The report hangs on this flag and not on the masks' value: the second poll finds the same
    // masks and answers 0.
    Slot(0).m_impactMasksChanged = 1;
    int32_t masks = 0;
    EXPECT_EQ(Server().PollAvailableDamage(0, &masks), 1);
    EXPECT_EQ(masks, 0x30001);
    EXPECT_EQ(Server().PollAvailableDamage(0, &masks), 0);

    SRoleData data{};
    EXPECT_EQ(Server().PollRoleData(0, &data), 1);
    EXPECT_EQ(std::memcmp(&data, &Person(GUARD)->m_role, sizeof data), 0);
    EXPECT_EQ(Server().PollRoleData(0, &data), 0);
    // One changed word is enough for the whole role data to be sent again.
    Person(GUARD)->m_role.m_words[ROLE_EXPERIENCE] += 1;
    EXPECT_EQ(Server().PollRoleData(0, &data), 1);
    EXPECT_EQ(data.m_words[ROLE_EXPERIENCE], Person(GUARD)->m_role.m_words[ROLE_EXPERIENCE]);

    Server().SetCurrentWeapon(0, 1);
    // The choice is stored twice, in the slot and in the person, and the two must agree.
    EXPECT_EQ(Slot(0).m_currentWeapon, 1);
    EXPECT_EQ(Person(GUARD)->m_currentWeapon, 1);
}

TEST_F(ClientPollsTest, EffectsAreSentWhenTheyChangeButNotForAMovingTimeWindow)
{
    CPerson* guard = Person(GUARD);
    const SRoleState* list = nullptr;
    int32_t count = 0;
    EXPECT_EQ(Server().PollRoleStates(0, &list, &count), 0); // nothing either side
    // The first effect carries the flag 0x10 and counts as timed, the second does not; that
    // decides whether a change of its window is worth sending.
    guard->m_effects[0] = Effect(5, 0x10, 100);
    guard->m_effects[1] = Effect(6, 0x01, 100);
    guard->m_effectCount = 2;
    ASSERT_EQ(Server().PollRoleStates(0, &list, &count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::memcmp(list, guard->m_effects, 2 * sizeof(SRoleState)), 0);
    // The list handed out is the slot's own copy of what was sent, which the next poll compares
    // with the person's effects. The caller does not own it and should not keep it, since a later
    // poll may replace or drop it.
    EXPECT_EQ(Slot(0).m_pRoleStatesSent, list);

    struct SCase
    {
        const char* what;
        int effect;
        int word;
        int32_t value;
        int32_t expected;
    } cases[] = {
        {"a timed effect's window", 0, 3, 200, 0},
        {"a timed effect's value", 0, 1, 8, 1},
        {"a timed effect's last word", 0, 4, 1, 1},
        {"a plain effect's window", 1, 3, 300, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Changes one word of one effect in place. Moving the timed effect's window from 100 to
        // 200 sends nothing, while the same word of the plain effect going from 100 to 300 does.
        // The changes stay in the effects from case to case.
        std::memcpy(reinterpret_cast<int32_t*>(&guard->m_effects[c.effect]) + c.word, &c.value, 4);
        EXPECT_EQ(Server().PollRoleStates(0, &list, &count), c.expected);
        // The second poll shows that the sent copy was brought up to date, so that a change is not
        // reported again.
        EXPECT_EQ(Server().PollRoleStates(0, &list, &count), 0);
    }

    // Losing the last effect is a change too: it is reported once, with a null list and a count of
    // 0, and the slot's copy is dropped.
    guard->m_effectCount = 0;
    EXPECT_EQ(Server().PollRoleStates(0, &list, &count), 1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Slot(0).m_pRoleStatesSent, nullptr);
    EXPECT_EQ(Server().PollRoleStates(0, &list, &count), 0);
}

TEST_F(ClientPollsTest, KillsAreCountedInTheOrderFirstSeenAndSentAsPairsOrAsTheWholeTable)
{
    CNameTable kinds(8);
    // Gives "kind" plus i the number i, which is the index of its counter. The numbers run up to
    // 129, so the last ones lie outside the 128 entries that a poll sends.
    for (uint32_t i = 0; i < 130; ++i)
        ASSERT_NE(kinds.Add(("kind" + std::to_string(i)).c_str(), i), 0);
    g_pStatisticsTech = &kinds;
    uint32_t* stats = Stats();

    // Kind 9 is seen first and gets place 1, kind 3 gets place 2. The second kill of kind 9 raises
    // its count to 2 and leaves its place alone.
    Server().UpdateMonsterStatistics(GUARD, "kind9");
    Server().UpdateMonsterStatistics(GUARD, "kind3");
    Server().UpdateMonsterStatistics(GUARD, "kind9");
    Server().UpdateMonsterStatistics(GUARD, "kind129"); // past the table
    Server().UpdateMonsterStatistics(GUARD, "nobody");
    Server().UpdateMonsterStatistics(1, "kind3"); // no client's person
    EXPECT_EQ(stats[9], 2u);
    // The places start 256 words into the block, at the same index as the counts.
    EXPECT_EQ(stats[256 + 9], 1u);
    EXPECT_EQ(stats[3], 1u);
    EXPECT_EQ(stats[256 + 3], 2u);

    uint16_t first[128] = {};
    uint16_t second[128] = {};
    // Four words for two changed kinds: the first array holds pairs of kind and count in ascending
    // kind order, here 3, 1, 9, 2. The second array holds one place per pair, so second[0] belongs
    // to kind 3 and second[1] to kind 9.
    ASSERT_EQ(Server().PollMonsterStatistics(0, first, second), 4);
    EXPECT_EQ(first[0], 3);
    EXPECT_EQ(first[1], 1);
    EXPECT_EQ(first[2], 9);
    EXPECT_EQ(first[3], 2);
    EXPECT_EQ(second[0], 2);
    EXPECT_EQ(second[1], 1);
    EXPECT_EQ(Server().PollMonsterStatistics(0, first, second), 0);

    // As pairs, 63 changes take 126 words, but 64 would take 128, as many as the whole table of
    // counts; from there on the table itself is sent.
    for (int32_t changed : {63, 64})
    {
        SCOPED_TRACE(changed);
        for (int32_t i = 0; i < changed; ++i)
            stats[20 + i] += 1;
        const int32_t expected = changed == 64 ? 128 : 126;
        EXPECT_EQ(Server().PollMonsterStatistics(0, first, second), expected);
        // What an index means differs between the two forms. In the table first[9] is the count of
        // kind 9, still 2 from above; in the pairs first[124] is the kind of the 63rd pair, 20 +
        // 62 = 82.
        if (changed == 64)
            EXPECT_EQ(first[9], 2);
        else
            EXPECT_EQ(first[124], 20 + 62);
        EXPECT_EQ(Server().PollMonsterStatistics(0, first, second), 0);
    }
}

TEST_F(ClientPollsTest, OnlyTheHostsOwnClientReplacesItsPersonsRoleData)
{
    ASSERT_EQ(Server().ClientConnect(2, "Me", "loopback"), 1);
    ASSERT_EQ(Server().ClientConnect(3, "Bo2", "10.0.0.9"), 1);
    // The two clients differ in their address: client 2 connected as "loopback", client 3 from a
    // remote one.
    struct SCase
    {
        int32_t client;
        bool replaces;
    } cases[] = {{3, false}, {2, true}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.client);
        // The guard is taken from client 0 first and from the round's client at the end, so that
        // one client at a time plays it.
        ASSERT_TRUE(Server().Clients().SetPersonId(0, -1));
        ASSERT_TRUE(Server().Clients().SetPersonId(c.client, GUARD));
        SRoleData data = Person(GUARD)->m_role;
        const int32_t before = data.m_words[ROLE_STRENGTH];
        data.m_words[ROLE_STRENGTH] = before + 40;
        Server().UpdateRoleData(c.client, &data);
        EXPECT_EQ(Person(GUARD)->m_role.m_words[ROLE_STRENGTH], c.replaces ? before + 40 : before);
        // Puts the old strength back, so that the next round does not start from a replaced value.
        Person(GUARD)->m_role.m_words[ROLE_STRENGTH] = before;
        ASSERT_TRUE(Server().Clients().SetPersonId(c.client, -1));
    }
}

TEST_F(ClientPollsTest, AnOpenedContainerReachesTheListThreeItemsAFrame)
{
    int32_t chest = Items().CreateInventory();
    for (int i = 0; i < 10; ++i)
        Items().GetInventory(chest)->AddItem("ITEM_SWORD_SHORT", nullptr, 1);
    CObjectArray<SItemInfo> list;
    // Two calls let the items the person already has come into the list completely; otherwise
    // their number would still grow while the chest's items are counted.
    Server().BuildItemList(0, &list); // the person's own windows open
    Server().BuildItemList(0, &list);
    Slot(0).m_openContainer = chest;
    Slot(0).m_openContainerWindow = 0;
    // The window of 0 keeps the chest out of this call, so the result counts the person's own
    // items alone, and it has to stay the same below.
    const int32_t own = Server().BuildItemList(0, &list);
    // The window grows by three a call and stops at the ten swords in the chest: 3, 6, 9, 10, 10.
    for (int32_t expected : {3, 6, 9, 10, 10})
    {
        const int32_t listed = Server().BuildItemList(0, &list);
        int32_t fromChest = 0;
        for (int32_t i = 0; i < listed; ++i)
        {
            // The listed items fill the indexes from 0 without a gap, so the count returned is
            // enough to walk the list.
            ASSERT_TRUE(list.IsUsed(static_cast<uint32_t>(i)));
            fromChest += list.GetObject(static_cast<uint32_t>(i)).m_inventoryId == chest ? 1 : 0;
        }
        EXPECT_EQ(fromChest, expected);
        EXPECT_EQ(listed - fromChest, own);
    }
    EXPECT_EQ(Server().BuildItemList(0, nullptr), 0);
    Items().DeleteInventory(&chest);
    // The container is gone while the slot still names it; building the list notices this and sets
    // the slot back to -1.
    Server().BuildItemList(0, &list);
    EXPECT_EQ(Slot(0).m_openContainer, -1);
}

TEST_F(ClientPollsTest, TheListHoldsEachItemOfTheClientsInventoriesOnceInAscendingIdOrder)
{
    const int32_t main = Person(GUARD)->m_state.m_inventoryId;
    const int32_t stranger = Items().CreateInventory();
    // Ids of the two inventories interleave.
    for (int i = 0; i < 6; ++i)
    {
        // Handing the items out in turn mixes the ids: a sword for the bag or the stranger, then
        // one for a work inventory. Listing one inventory after the other would therefore break
        // the ascending order.
        Give(i % 2 == 0 ? main : stranger, "ITEM_SWORD_SHORT");
        Give(Slot(0).m_workInventories[i % 3], "ITEM_SWORD_SHORT");
    }
    // The open container is the person's own bag: named twice, listed once.
    Slot(0).m_openContainer = main;
    // Windows of 100 are wider than either inventory, so the few items a frame do not hold
    // anything back and one call lists everything.
    Slot(0).m_openContainerWindow = 100;
    Slot(0).m_mainWindow = 100;
    CObjectArray<SItemInfo> list;
    const int32_t listed = Server().BuildItemList(0, &list);
    // The bag is counted once although it is also the open container; a second listing would make
    // the result too large.
    const int32_t expected = Items().GetInventory(main)->GetItemCount() +
                             Items().GetInventory(Slot(0).m_workInventories[0])->GetItemCount() +
                             Items().GetInventory(Slot(0).m_workInventories[1])->GetItemCount() +
                             Items().GetInventory(Slot(0).m_workInventories[2])->GetItemCount();
    EXPECT_EQ(listed, expected);
    for (int32_t i = 0; i < listed; ++i)
    {
        const SItemInfo& info = list.GetObject(static_cast<uint32_t>(i));
        EXPECT_NE(info.m_inventoryId, stranger);
        if (i > 0)
        {
            // Strictly less, so this proves both the order and that no item is listed twice.
            EXPECT_LT(list.GetObject(static_cast<uint32_t>(i - 1)).m_number, info.m_number);
        }
    }
}

// The item pile whose inventory is the one given, or null.
const CServerObject* PileOf(CGameServer& server, int32_t inventory)
{
    // Walks the ids in use; First and Next answer a negative id at the end.
    for (int32_t id = server.Objects().First(); id >= 0; id = server.Objects().Next(id))
    {
        const CServerObject* object = server.Objects().Get(id);
        // The type word is masked with 0x3e before the comparison, so bits outside the mask do not
        // hide an item pile.
        if (object != nullptr && (object->m_state.m_type & 0x3e) == OBJECT_ITEM &&
            object->m_state.m_inventoryId == inventory)
            return object;
    }
    return nullptr;
}

TEST_F(ClientPollsTest, BackInTheMainViewTheTableIsClearedAndTheDropLiesDownBesideThePerson)
{
    struct SCase
    {
        const char* what;
        int32_t client;
        int32_t state;
        bool dropSomething;
        bool cleared; // the tables emptied and the area position queued
    } cases[] = {
        {"the main view", 0, CClientSlots::GAME_STATE_MAIN_VIEW, true, true},
        {"another panel", 0, 14, true, false},
        {"a slot without a person", 1, CClientSlots::GAME_STATE_MAIN_VIEW, true, false},
        // Nothing to lie down: the empty drop inventory stays for the next drop.
        {"an empty drop", 0, CClientSlots::GAME_STATE_MAIN_VIEW, false, true},
    };
    // Written through the read-only accessor to give the queued area position a known content. The
    // first word is wider than 16 bits on purpose, to show what is cut off.
    const_cast<int32_t*>(Server().GetLastGlobalMapTarget())[0] = 0x12345;
    const_cast<int32_t*>(Server().GetLastGlobalMapTarget())[1] = 7;
    const int32_t main = Person(GUARD)->m_state.m_inventoryId;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SClientSlot& slot = Slot(c.client);
        // The slot is shared by the rounds of client 0, so each starts from state 0 and not from
        // the state the round before has set.
        slot.m_gameState = 0;
        const int32_t chest = Items().CreateInventory();
        slot.m_openContainer = chest;
        // The two work inventories empty to different places: the sword in the first goes back to
        // the person's bag, the bread in the second to the open container.
        Give(slot.m_workInventories[0], "ITEM_SWORD_SHORT");
        Give(slot.m_workInventories[1], "ITEM_BREAD");
        const int32_t drop = Items().CreateInventory();
        slot.m_dropInventory = drop;
        if (c.dropSomething)
            Give(drop, "ITEM_POTION_HEAL");
        // Counted before the call because swords put back in earlier rounds are still in the bag.
        const uint32_t swords = Items().GetInventory(main)->CountItemsByName("ITEM_SWORD_SHORT");
        Server().SetClientGameState(c.client, c.state);

        auto count = [&](int32_t inventory, const char* name)
        { return Items().GetInventory(inventory)->CountItemsByName(name); };
        EXPECT_EQ(count(main, "ITEM_SWORD_SHORT"), swords + (c.cleared ? 1u : 0u));
        EXPECT_EQ(count(slot.m_workInventories[0], "ITEM_SWORD_SHORT"), c.cleared ? 0u : 1u);
        EXPECT_EQ(count(chest, "ITEM_BREAD"), c.cleared ? 1u : 0u);
        EXPECT_EQ(count(slot.m_workInventories[1], "ITEM_BREAD"), c.cleared ? 0u : 1u);
        int32_t types[4] = {};
        int32_t args[4] = {};
        // Reading the queue also empties it, so a message of this round is not counted in the
        // next.
        const int32_t queued = Server().PollActivizationMessages(c.client, types, args);
        EXPECT_EQ(queued, c.cleared ? 1 : 0);
        if (queued == 1)
        {
            EXPECT_EQ(types[0], ACT_AREA_POSITION);
            // Both coordinates share one argument, the first in the low 16 bits and the second
            // above: 0x12345 is cut to 0x2345, and with 7 the result is 0x72345.
            EXPECT_EQ(args[0], 0x2345 | (7 << 16));
        }
        const CServerObject* pile = PileOf(Server(), drop);
        const bool piled = c.cleared && c.dropSomething;
        ASSERT_EQ(pile != nullptr, piled);
        // The pile takes over the drop inventory itself, with its number and its contents. The
        // slot has to let go of it, or the next drop would go into a pile that already lies on the
        // ground; without a pile the slot keeps it.
        EXPECT_EQ(slot.m_dropInventory, piled ? -1 : drop);
        if (piled)
        {
            EXPECT_EQ(count(drop, "ITEM_POTION_HEAL"), 1u);
            // A pile's position is compared directly with the person's cell, so it is in cells
            // here; two cells on either axis still count as beside the person.
            EXPECT_LE(std::abs(pile->m_state.m_x - Person(GUARD)->m_cellX), 2);
            EXPECT_LE(std::abs(pile->m_state.m_y - Person(GUARD)->m_cellY), 2);
        }
        // A round that clears nothing leaves its sword and bread behind, which would spoil the
        // counts of the next round with the same client.
        Items().GetInventory(slot.m_workInventories[0])->DeleteAllItems();
        Items().GetInventory(slot.m_workInventories[1])->DeleteAllItems();
        slot.m_openContainer = -1;
        slot.m_dropInventory = -1;
    }
}
} // namespace
