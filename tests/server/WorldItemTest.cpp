// Items on the ground: a dropped inventory becomes a pile, which lies while it
// holds items or a client has it open, then finishes and leaves; its stored record
// and the level cache bring it back as a free pile; the focused object's overlay.
#include "server/world/WorldItem.h"
#include "ItemPersonFixture.h"
#include "runtime/CVarList.h"
#include "runtime/MemStream.h"
#include "runtime/api/ItemSpecials.h"
#include "server/rules/ServerRoleSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace persontest;

namespace
{
// The guard is the one person EnterTown places, and its object id also serves as its role id in
// the rules calls.
constexpr int32_t GUARD = 0;

// Each test starts in a town with one guard on cell 2,2 and one client connected in slot 0.
class WorldItemTest : public itemtest::ItemPersonTest
{
  protected:
    void SetUp() override
    {
        ItemPersonTest::SetUp();
        gv_pause->SetInt(0);
        m_items.Define("ITEM_POTION_HEAL", 3, T_POTIONS, 10);
        m_items.Define("ITEM_TORCH", 10, T_GARBAGE, 1);
        EnterTown({Placement("guard", 2, 2)});
        ASSERT_EQ(Server().ClientConnect(0, "Bo", "10.0.0.7"), 1);
    }
    void TearDown() override
    {
        // These switches are globals that outlive the fixture, so an overlay turned on in one test
        // would add lines to the next.
        d_info_items->SetInt(0);
        d_info_role->SetInt(0);
        d_info_persons->SetInt(0);
        ItemPersonTest::TearDown();
    }

    // A new inventory with the stacks; its id.
    int32_t Bag(std::vector<std::pair<const char*, uint32_t>> stacks)
    {
        // An empty list is allowed and gives an existing inventory without items, which the
        // refusal test needs.
        const int32_t id = Items().CreateInventory();
        for (const auto& [name, quantity] : stacks)
            Give(id, name, quantity);
        return id;
    }
    // The pile dropped from a new inventory with a potion, its id.
    int32_t Drop(int32_t owner = -1, int32_t x = 6, int32_t y = 6)
    {
        // DropItemPile takes the id by pointer because it writes -1 there once the pile owns the
        // inventory; the caller must not use the old id as its own after that.
        int32_t bag = Bag({{"ITEM_POTION_HEAL", 2}});
        const int32_t before = Server().Objects().Count();
        Server().DropItemPile(owner, x, y, &bag);
        EXPECT_EQ(bag, -1);
        EXPECT_EQ(Server().Objects().Count(), before + 1);
        // The new pile's id is read from the last baseline sent to the fake host, so nothing else
        // may be created between the drop and this line.
        return m_fake.m_baselines.back().m_id;
    }
    // The cast gives null both for an id whose object is gone and for an object of another class,
    // so a null result is also the proof of removal.
    CWorldItem* Pile(int32_t id) { return dynamic_cast<CWorldItem*>(Server().Objects().Get(id)); }
    SClientSlot& Slot() { return *Server().Clients().Get(0); }
};

TEST_F(WorldItemTest, ADroppedInventoryBecomesAPileThatOwnsIt)
{
    const int32_t free = Drop();
    CWorldItem* pile = Pile(free);
    ASSERT_NE(pile, nullptr);
    // The mask keeps bits 1 to 5 of the type, so other bits set in it do not disturb the
    // comparison.
    EXPECT_EQ(pile->m_state.m_type & 0x3e, OBJECT_ITEM);
    EXPECT_EQ(pile->m_state.m_animation, 1);
    EXPECT_EQ(pile->m_state.m_hSprite, -1);
    // Only both coordinates together are ruled out: a pile at 6,7 or 5,6 passes, one at 6,6 does
    // not.
    EXPECT_FALSE(pile->m_state.m_x == 6 && pile->m_state.m_y == 6); // beside the cell, not on it
    ASSERT_NE(Items().GetInventory(pile->m_state.m_inventoryId), nullptr);
    EXPECT_EQ(Items().GetInventory(pile->m_state.m_inventoryId)->CountItemsByName("ITEM_POTION_HEAL"), 2u);

    // With an owner the pile takes the given cell unshifted, even though the guard stands there,
    // and the owner's id goes into m_hSprite.
    const int32_t owned = Drop(GUARD, 2, 2);
    EXPECT_EQ(Pile(owned)->m_state.m_hSprite, GUARD);
    EXPECT_EQ(Pile(owned)->m_state.m_animation, 0);
    EXPECT_EQ(Pile(owned)->m_state.m_x, 2);
    EXPECT_EQ(Pile(owned)->m_state.m_y, 2);

    // An empty or unknown inventory makes no pile and stays the caller's.
    int32_t empty = Bag({});
    int32_t unknown = 999;
    const int32_t count = Server().Objects().Count();
    Server().DropItemPile(-1, 6, 6, &empty);
    Server().DropItemPile(-1, 6, 6, &unknown);
    Server().DropItemPile(-1, 6, 6, nullptr);
    EXPECT_EQ(Server().Objects().Count(), count);
    // A taken inventory would have turned this variable into -1, so any other value shows the
    // caller still holds it.
    EXPECT_NE(empty, -1);
    EXPECT_EQ(unknown, 999);
}

TEST_F(WorldItemTest, APileTheTableCannotTakeLeavesTheInventoryWithTheCaller)
{
    // Doors fill the object table until Add returns null; the drop below then finds no free place.
    while (Add(OBJECT_DOOR) != nullptr)
    {
    }
    int32_t bag = Bag({{"ITEM_TORCH", 1}});
    // The id is copied first because the call may overwrite bag, and comparing bag with itself
    // would prove nothing.
    const int32_t kept = bag;
    Server().DropItemPile(-1, 6, 6, &bag);
    EXPECT_EQ(bag, kept);
    // The id alone is not enough: the inventory behind it must still exist with its torch.
    ASSERT_NE(Items().GetInventory(bag), nullptr);
    EXPECT_EQ(Items().GetInventory(bag)->CountItemsByName("ITEM_TORCH"), 1u);
}

TEST_F(WorldItemTest, APileLiesWhileFullOrOpenThenFinishesOnceAndLeaves)
{
    // This reference dies with the pile in the last two frames, so the checks after them go by id.
    const int32_t id = Drop();
    CWorldItem& pile = *Pile(id);
    const int32_t inventory = pile.m_state.m_inventoryId;
    CInventory& items = *Items().GetInventory(inventory);
    // New: the first update only looks the inventory up, even once it is empty.
    items.DeleteAllItems();
    // The pile is already empty here, yet this update stores only m_pInventory; testing for
    // emptiness starts with the next one.
    Frame();
    EXPECT_EQ(pile.m_pInventory, &items);
    EXPECT_EQ(pile.m_isZombie, 0);
    // Lying: open in a client's panel it stays, however long.
    Server().OpenObject(0, id);
    // Opening stores the inventory's id as the container, while the activization entry carries the
    // object's id.
    EXPECT_EQ(Slot().m_openContainer, inventory);
    EXPECT_EQ(Slot().m_objectOpen, 1);
    EXPECT_EQ(Slot().m_activizationTypes[0], ACT_OPEN_OBJECT);
    EXPECT_EQ(Slot().m_activizationArgs[0], id);
    // A frame advances the time by 100, so this is 5000, well beyond the 3000 an empty closed pile
    // is given.
    Frames(50);
    EXPECT_EQ(pile.m_isZombie, 0);
    // Finished in the first frame after the client closed it; the time stays put.
    Slot().m_openContainer = -1;
    Frame();
    ASSERT_EQ(pile.m_isZombie, 1);
    const uint32_t removal = pile.m_removeTime;
    EXPECT_EQ(removal, g_frameTime + 3000);
    // After 29 frames the time is 2900 past the finish, still short of 3000. The removal time must
    // not move meanwhile, or a pile renewing it in every frame would never leave.
    Frames(29);
    EXPECT_EQ(pile.m_removeTime, removal);
    EXPECT_NE(Pile(id), nullptr);
    // Removed in the first frame past that time, with its inventory.
    Frames(2);
    EXPECT_EQ(Pile(id), nullptr);
    EXPECT_EQ(Items().GetInventory(inventory), nullptr);
}

TEST_F(WorldItemTest, APileWithItemsStaysAndAnUnknownInventoryNeverFinishes)
{
    const int32_t full = Drop();
    // This pile is not in the server's table, so no frame updates it and the test calls Update and
    // Release itself.
    CWorldItem lost;
    lost.m_state.m_inventoryId = 999;
    Frames(40);
    EXPECT_EQ(Pile(full)->m_isZombie, 0);
    // The first update is the inventory lookup and the second would be the emptiness test; a
    // failed lookup must not count as empty.
    lost.Update();
    lost.Update();
    EXPECT_EQ(lost.m_pInventory, nullptr);
    EXPECT_EQ(lost.m_isZombie, 0);
    lost.Release(); // deletes nothing
}

TEST_F(WorldItemTest, OnlyAPileOpensAndOnlyForAClient)
{
    const int32_t id = Drop();
    Server().OpenItemPile(5, Pile(id)); // no such client
    // A person is a valid object but no pile, so the call must leave the slot as it was, just as
    // for null.
    Server().OpenItemPile(0, Person(GUARD));
    Server().OpenItemPile(0, nullptr);
    EXPECT_EQ(Slot().m_openContainer, -1);
    EXPECT_EQ(Slot().m_activizationTypes[0], 0);
    EXPECT_EQ(Server().IsClientTarget(-1), 0);
}

TEST_F(WorldItemTest, AStoredPileComesBackAsAFreePileWithItsItems)
{
    // The pile is dropped with an owner so that the checks below can show the owner is not
    // restored.
    const int32_t id = Drop(GUARD, 4, 5);
    Give(Pile(id)->m_state.m_inventoryId, "ITEM_TORCH");
    CMemStream stream;
    Pile(id)->Save(&stream);
    // Save leaves the stream at its end, and Load reads from the current position.
    stream.Seek(0, 0);
    CWorldItem copy;
    // The id comes from the caller, not from the record.
    copy.Load(&stream, 77);
    EXPECT_FALSE(copy.IsRefused());
    EXPECT_EQ(copy.m_state.m_id, 77);
    EXPECT_EQ(copy.m_state.m_x, 4);
    EXPECT_EQ(copy.m_state.m_y, 5);
    // It was saved with animation 0 and the guard as owner but returns as a free pile, and its
    // cell is still exactly 4,5, without the shift a fresh free drop gets.
    EXPECT_EQ(copy.m_state.m_animation, 1);
    EXPECT_EQ(copy.m_state.m_hSprite, -1);
    const CInventory* items = Items().GetInventory(copy.m_state.m_inventoryId);
    ASSERT_NE(items, nullptr);
    // Loading builds a second inventory; the original pile is still alive and keeps its own, so
    // sharing an id would give one inventory two owners.
    EXPECT_NE(copy.m_state.m_inventoryId, Pile(id)->m_state.m_inventoryId);
    EXPECT_EQ(items->CountItemsByName("ITEM_POTION_HEAL"), 2u);
    EXPECT_EQ(items->CountItemsByName("ITEM_TORCH"), 1u);
    // The copy stands outside the object table, so its inventory goes only through this call.
    copy.Release();
    EXPECT_EQ(copy.m_state.m_inventoryId, -1);
}

TEST_F(WorldItemTest, ARecordCutShortOrWithAForeignFlagGivesNoPile)
{
    // The shortest complete record: 8 bytes of cell and a 4-byte flag of 0, which says that no
    // inventory follows.
    std::string whole;
    {
        CMemStream stream;
        stream.WritePoint(3, 4);
        stream.WriteLong(0);
        // The size is passed explicitly because the record contains zero bytes, at which a plain C
        // string would end.
        whole.assign(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
    }
    auto load = [&](const std::string& bytes, CWorldItem& pile)
    {
        CMemStream stream;
        stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        stream.Seek(0, 0);
        pile.Load(&stream, 1);
    };
    // Taken before the loads, so that items left behind by a refused record would show in the last
    // check.
    const int32_t itemsBefore = Items().GetItemCount();
    // The cuts run from 0 to 11 bytes; the full 12 are a valid record and are loaded separately at
    // the end.
    for (size_t cut = 0; cut < whole.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        CWorldItem pile;
        load(whole.substr(0, cut), pile);
        EXPECT_TRUE(pile.IsRefused());
        EXPECT_EQ(pile.m_state.m_inventoryId, -1);
    }
    // The last value has a zero low byte, so a reader that looked at one byte only would mistake
    // it for 0.
    for (int32_t flag : {2, -1, 0x01000000})
    {
        SCOPED_TRACE(flag);
        CWorldItem pile;
        std::string bytes = whole.substr(0, 8);
        // The flag is appended low byte first: 0x01000000 becomes 00 00 00 01.
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((static_cast<uint32_t>(flag) >> (8 * i)) & 0xff);
        // The 40 bytes behind the flag rule out a refusal for lack of data, leaving the flag as
        // the only cause.
        load(bytes + std::string(40, '\x01'), pile);
        EXPECT_TRUE(pile.IsRefused());
        EXPECT_EQ(pile.m_state.m_inventoryId, -1);
    }
    CWorldItem none;
    // A record without an inventory is accepted, so an inventory id of -1 alone does not mean
    // refusal.
    load(whole, none);
    EXPECT_FALSE(none.IsRefused());
    EXPECT_EQ(none.m_state.m_inventoryId, -1);
    EXPECT_EQ(none.m_state.m_x, 3);
    EXPECT_EQ(Items().GetItemCount(), itemsBefore);
}

TEST_F(WorldItemTest, TheLevelCacheKeepsAPileAndDropsARefusedRecord)
{
    const int32_t id = Drop(GUARD, 4, 5);
    // Unloading stores the level's state in the cache under its name, and entering the same level
    // again reads it back.
    Server().UnloadLevel();
    Server().EnterLevel("town", 0);
    int32_t piles = 0;
    Server().Objects().ForEach(
        [&](CServerObject& object)
        {
            // The pile is looked for by class, so the test does not depend on it getting its old
            // id again.
            CWorldItem* pile = dynamic_cast<CWorldItem*>(&object);
            if (pile == nullptr)
                return;
            ++piles;
            EXPECT_EQ(pile->m_state.m_x, 4);
            EXPECT_EQ(pile->m_state.m_y, 5);
            EXPECT_EQ(pile->m_state.m_animation, 1);
            EXPECT_EQ(pile->m_state.m_hSprite, -1);
            const CInventory* items = Items().GetInventory(pile->m_state.m_inventoryId);
            // A failed assertion here leaves only the lambda, not the test.
            ASSERT_NE(items, nullptr);
            EXPECT_EQ(items->CountItemsByName("ITEM_POTION_HEAL"), 2u);
        });
    // Without this count the test would pass when no pile came back, as the checks in the lambda
    // would never run.
    EXPECT_EQ(piles, 1);
    (void)id;

    // A stored state whose second pile is cut short after its cell.
    auto u32 = [](uint32_t value)
    {
        // Low byte first, as the stream stores numbers: 5 becomes 05 00 00 00.
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    // The first pile has type, cell 1,2 and flag 0, 16 bytes; the second stops after cell 5,6, 12
    // bytes.
    const std::string objects =
        u32(OBJECT_ITEM) + u32(1) + u32(2) + u32(0) + u32(OBJECT_ITEM) + u32(5) + u32(6);
    CMemStream raw;
    // The tag is exactly 8 bytes with its trailing space. The stated size is 28, the true length,
    // so the block itself is whole and only the second record is short.
    const std::string block =
        std::string("BT_ENTS ", 8) + u32(static_cast<uint32_t>(objects.size())) + objects;
    raw.Write(block.data(), static_cast<uint32_t>(block.size()));
    // Allocated with new and not deleted here, since it is handed to the cache.
    CMemStream* packed = new CMemStream;
    packed->WriteCompressed(raw, 3);
    packed->Seek(0, 0);
    // The unload must come before Put, because it stores the current level under the same name and
    // would replace the prepared state.
    Server().UnloadLevel();
    Server().LevelCache().Put("town", packed);
    Server().EnterLevel("town", 0);
    std::vector<std::pair<int32_t, int32_t>> cells;
    Server().Objects().ForEach(
        [&](CServerObject& object)
        {
            if ((object.m_state.m_type & 0x3e) == OBJECT_ITEM)
                cells.emplace_back(object.m_state.m_x, object.m_state.m_y);
        });
    // The refused pile must not stay behind at 5,6, and its failure must not cost the pile read
    // before it.
    EXPECT_EQ(cells, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
}

class FocusTest : public WorldItemTest
{
  protected:
    // Returns the lines drawn in one frame with the object focused. That frame also advances the
    // game by 100, which time checks must allow for.
    std::vector<std::string> Focus(int32_t id)
    {
        m_fake.m_debugLines.clear();
        m_fake.m_game.m_focused = id;
        Frame();
        return m_fake.m_debugLines;
    }
};

TEST_F(FocusTest, APileShowsItsCaptionItemCountAndNameOnly)
{
    const int32_t id = Drop();
    // Neither -1, for no focus, nor an id without an object draws anything.
    EXPECT_TRUE(Focus(-1).empty());
    EXPECT_TRUE(Focus(200).empty());
    d_info_persons->SetInt(1);
    // The pile's name is empty, so the tab is followed directly by the space before the UID.
    EXPECT_EQ(Focus(id), (std::vector<std::string>{"caption focused 8 380 1",
                                                   "TechName: \t (UID:" + std::to_string(id) + ")"}));
    d_info_items->SetInt(1);
    // The count covers all items of the server, not just those in this pile.
    const std::string count = std::to_string(Items().GetItemCount());
    EXPECT_EQ(Focus(id), (std::vector<std::string>{"caption focused 8 380 1", "Items in world: \t" + count,
                                                   "", "TechName: \t (UID:" + std::to_string(id) + ")"}));
    // A missing word skips its lines alone.
    m_fake.m_client.m_pfnDebugCaption = nullptr;
    // Four lines less the caption make three.
    EXPECT_EQ(Focus(id).size(), 3u);
}

TEST_F(FocusTest, APersonAddsItsNamesAndDelayAndTheRolesOnRequest)
{
    CPerson& guard = *Person(GUARD);
    // Focus runs one frame of 100 before drawing, so 1500 remain and the line reads 1.50.
    guard.m_routeWaitUntil = g_frameTime + 100 + 1500;
    std::vector<std::string> lines = Focus(GUARD);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "TechName: \t" + std::string(guard.m_techName.c_str()) + " (UID:0)");
    EXPECT_EQ(lines[2], "ResName: \tguard");
    EXPECT_EQ(lines[7], "Delay \t\t1.50");
    // A person of waits too short to count draws no new one when this one ends.
    guard.m_delayMin = guard.m_delayMax = 0;
    // Twenty frames are 2000, more than the wait had left; a wait that is over shows as 0.00, not
    // as a negative number.
    Frames(20);
    EXPECT_EQ(Focus(GUARD)[7], "Delay \t\t0.00");

    d_info_role->SetInt(1);
    lines = Focus(GUARD);
    // The role values add 12 lines behind the 8 shown before, at indices 8 to 19.
    ASSERT_EQ(lines.size(), 20u);
    const int32_t ap = g_pRoleSystem->GetAttackApCost(GUARD);
    EXPECT_EQ(lines[8], "Level: \t\t" + std::to_string(g_pRoleSystem->GetLevel(GUARD)));
    EXPECT_EQ(lines[11], "AP per hit: \t" + std::to_string(ap));
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the number open.
    EXPECT_EQ(lines[13].rfind("Exp delta: \t", 0), 0u);
    // Kept: the blow's cost comes a second time after the experience.
    EXPECT_EQ(lines[14], "AP per hit: \t" + std::to_string(ap));
    EXPECT_EQ(lines[15].rfind("Damage: \tC:", 0), 0u);
    EXPECT_EQ(lines[17],
              "HP \t\t" + std::to_string(guard.m_hp) + "/" + std::to_string(guard.m_state.m_values[3]));
    EXPECT_EQ(lines[19], "AP \t\t" + std::to_string(guard.m_ap) + "/" +
                             std::to_string(g_pRoleSystem->GetMaxActionPoints(GUARD, 0)));
}
// A rules object whose persons hold a weapon without item data: every damage
// getter fails and writes nothing.
class CUnknownWeaponRules final : public CServerRoleSystem
{
  public:
    // No item has this id, so the damage getters find no data to work with.
    int32_t GetWeaponInHand(int32_t, int32_t) override { return 999; }
};

TEST_F(FocusTest, DamageThatCannotBeWorkedOutShowsAsNone)
{
    CUnknownWeaponRules rules;
    int32_t minimum = -7;
    // Establishes the case first: the getter reports 0 and leaves -7 in place, so the overlay
    // cannot rely on it to fill in a value.
    ASSERT_EQ(rules.GetCrushingDamage(GUARD, &minimum, nullptr), 0);
    ASSERT_EQ(minimum, -7);
    d_info_role->SetInt(1);
    m_fake.m_debugLines.clear();
    CServerRoleSystem* own = g_pRoleSystem;
    g_pRoleSystem = &rules;
    // Drawn directly rather than through a frame, so that nothing but the overlay runs on these
    // rules.
    DrawFocusedInfo(Person(GUARD));
    // Restored before the assertions, since a failed ASSERT returns at once and would leave the
    // global pointing at a destroyed local.
    g_pRoleSystem = own;
    ASSERT_EQ(m_fake.m_debugLines.size(), 20u);
    EXPECT_EQ(m_fake.m_debugLines[15], "Damage: \tC:0-0, P:0-0, H:0-0");
}
} // namespace
