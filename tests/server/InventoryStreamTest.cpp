// The save stream of an inventory: its bytes, what a reader keeps of them, and
// readers given streams cut short or holding more than they should.
#include "server/core/InventoryStream.h"
#include "ItemFixture.h"
#include "runtime/ByteReader.h"
#include "runtime/MemStream.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using itemtest::ItemTest;

// Pins the byte layout of a saved inventory and what loading makes of it. The fixture defines a
// crosier that does not stack, its record filled with mostly distinct numbers, and an arrow that
// stacks to 20. The tests fill a bag, save it to a memory stream, rewind and load into a second
// inventory, or build the bytes by hand. The layout is a count word, then for each item a
// fixed-size image, a word counting its specials and five words per special. Saving and loading
// share one stream position, so a rewind has to come between them.
constexpr int32_t CROSIER = 7;
constexpr int32_t ARROWS = 5;
char g_picture[] = "pic";

class InventoryStreamTest : public ItemTest
{
  protected:
    void SetUp() override
    {
        // Runs first: it makes the tech-name table that Define adds names to.
        ItemTest::SetUp();
        SItemRecord& record = m_world.Define("ITEM_CROSIER", CROSIER, T_CROSIER, 1, 0x84);
        // Values that run from 11 upwards let a swapped or shifted field show in the byte
        // comparison.
        record.m_param1 = 11;
        record.m_weight = 12;
        record.m_param3 = 13;
        record.m_blowCost = 14;
        record.m_param5 = 15;
        record.m_param6 = 16;
        record.m_armourClass = 17;
        record.m_hitBonus = 18;
        record.m_param9 = 19;
        record.m_reqLevel = 21;
        record.m_reqStrength = 22;
        record.m_reqConstitution = 23;
        record.m_reqWisdom = 24;
        record.m_reqPerception = 25;
        record.m_reqDexterity = 26;
        record.m_reqIntelligence = 27;
        record.m_animated = 1;
        // Pointers of the record never reach the stream.
        record.m_spriteNameA = g_picture;
        record.m_text = g_picture;
        for (uint32_t i = 0; i < 9; ++i)
            record.m_typeWords[i] = 31 + i;
        // Has to follow Define, which resets the record; SetSpecials also throws for a name not
        // yet defined.
        m_world.m_registry.SetSpecials("ITEM_CROSIER", {{IDSPEC_FIRE_DMG, 5, 0x42, 7, -1}});
        m_world.Define("ITEM_ARROW", ARROWS, T_ARROWS, 20);
    }

    std::string Bytes(const CMemStream& stream)
    {
        // The length is passed along, so zero bytes inside an image do not end the string.
        return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
    }

    // A stream of the bytes, rewound.
    void Fill(CMemStream& stream, const std::string& bytes)
    {
        stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Writing leaves the position at the end, where a load would find nothing.
        stream.Seek(0, 0);
    }
};

std::string Words(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    for (uint32_t word : words)
    {
        uint8_t b[4];
        // The same StoreU32 fills the images built below, so counts and image fields share one
        // byte order.
        StoreU32(b, word);
        bytes.append(reinterpret_cast<const char*>(b), 4);
    }
    return bytes;
}

TEST_F(InventoryStreamTest, AnInventoryIsSavedFieldByField)
{
    CInventory& bag = NewInventory();
    CItem* staff = Items().GetItem(bag.AddItem("ITEM_CROSIER", nullptr, 1));
    ASSERT_NE(staff, nullptr);
    staff->m_condition = 55;
    staff->m_reserved = 5;
    CMemStream stream;
    bag.Save(&stream);

    // Pairs of a byte offset in the image and the word expected there. Offset 180 holds the
    // condition set above, 188 the reserved word and 184 the charges, which start as the record's
    // ninth type word: 31 + 8 = 39.
    std::vector<std::pair<uint32_t, uint32_t>> fields = {
        {8, T_CROSIER}, {12, 0x84}, {16, 11}, {20, 12}, {24, 13},  {28, 14},  {32, 15},
        {36, 16},       {40, 17},   {44, 18}, {48, 19}, {52, 1},   {56, 21},  {60, 22},
        {64, 23},       {68, 24},   {72, 25}, {76, 26}, {80, 27},  {96, 1},   {120, 1},
        {164, 0},       {168, 7},   {172, 1}, {176, 1}, {180, 55}, {184, 39}, {188, 5},
    };
    // Nine kind words at offsets 128 to 160, holding 31 to 39.
    for (uint32_t i = 0; i < 9; ++i)
        fields.push_back({128 + 4 * i, 31 + i});
    // Offsets not listed are expected to be zero, so a pointer leaking into the image would fail
    // the comparison.
    std::string image(CItem::IMAGE_SIZE, '\0');
    for (auto [offset, value] : fields)
        StoreU32(reinterpret_cast<uint8_t*>(image.data()) + offset, value);
    // One item, its image, then one special as five words, the -1 stored as its 32-bit pattern.
    const std::string expected =
        Words({1}) + image + Words({1, IDSPEC_FIRE_DMG, 5, 0x42, 7, static_cast<uint32_t>(-1)});
    EXPECT_EQ(Bytes(stream), expected);
}

TEST_F(InventoryStreamTest, AReaderKeepsTheItemsStateAndTakesTheRestFromTheRecord)
{
    CInventory& bag = NewInventory();
    CItem* staff = Items().GetItem(bag.AddItem("ITEM_CROSIER", nullptr, 1));
    // 0x84 without the unidentified bit is 0x4, so the loaded flags show that the stream's flags
    // win over the record's.
    staff->m_flags = (staff->m_flags & ~IF_UNIDENTIFIED) | WP_WEAPON_1;
    staff->m_condition = 40;
    staff->m_charges = 3;
    staff->m_reserved = 9;
    staff->m_kindWords[0] = 999; // not the record's: the reader takes the record's
    // Replaces the crosier's fire damage; were specials taken from the record, the loaded item
    // would show that one instead.
    const SRoleState upgrade{IDSPEC_LUCK, 2, 0x1, 0, 0};
    staff->SetSpecials(&upgrade, 1);
    bag.AddItem("ITEM_ARROW", nullptr, 17);
    CMemStream stream;
    bag.Save(&stream);
    stream.Seek(0, 0);

    CInventory& copy = NewInventory();
    // Drops the announcements made while filling the first bag, so the two counted below come from
    // loading.
    m_fake.m_itemBaselines.clear();
    copy.Load(&stream);
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    ASSERT_EQ(copy.GetItemCount(), 2);
    EXPECT_EQ(m_fake.m_itemBaselines.size(), 2u);
    const CItem* loaded = copy.GetItem(copy.FindItemByName("ITEM_CROSIER"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_flags, 0x4u | WP_WEAPON_1);
    EXPECT_EQ(loaded->m_condition, 40);
    EXPECT_EQ(loaded->m_charges, 3);
    EXPECT_EQ(loaded->m_reserved, 9);
    EXPECT_EQ(loaded->m_kindWords[0], 31u);
    ASSERT_EQ(loaded->m_specialCount, 1u);
    EXPECT_EQ(loaded->m_pSpecials[0].m_specialId, IDSPEC_LUCK);
    EXPECT_EQ(copy.CountItemsByName("ITEM_ARROW"), 17u);
}

TEST_F(InventoryStreamTest, AReaderDropsWhatCannotBeAStackAndClampsTheRest)
{
    // One image per case, only the fields a reader takes.
    auto item = [](int32_t techIndex, int32_t quantity)
    {
        uint8_t image[CItem::IMAGE_SIZE] = {};
        // Offsets 168, 176 and 180 are the tech index, quantity and condition of the layout
        // checked above; the rest stays zero.
        StoreU32(image + 168, static_cast<uint32_t>(techIndex));
        StoreU32(image + 176, static_cast<uint32_t>(quantity));
        StoreU32(image + 180, 100);
        return std::string(reinterpret_cast<const char*>(image), sizeof(image)) + Words({0});
    };
    // Quantities 0 and -4 and the undefined kind 77 are dropped, 500 is cut to the arrow's limit
    // of 20, and 2 passes unchanged. Dropped items still have to be read through, or those after
    // them would start at the wrong byte.
    const std::string bytes =
        Words({5}) + item(ARROWS, 0) + item(ARROWS, -4) + item(77, 3) + item(ARROWS, 500) + item(ARROWS, 2);
    CMemStream stream;
    Fill(stream, bytes);
    CInventory& bag = NewInventory();
    bag.Load(&stream);
    std::vector<int32_t> stacks;
    bag.ForEachItem([&](CItem& one) { stacks.push_back(one.m_quantity); });
    EXPECT_EQ(stacks, (std::vector<int32_t>{20, 2}));
}

TEST_F(InventoryStreamTest, ThirteenSpecialsKeepTwelveAndTheNextItemReadsWhole)
{
    CInventory& bag = NewInventory();
    CItem* staff = Items().GetItem(bag.AddItem("ITEM_CROSIER", nullptr, 1));
    std::vector<SRoleState> specials;
    // Values 100 to 112 tell which specials survive: the twelfth, at index 11, must be 111.
    for (int32_t i = 0; i < 13; ++i)
        specials.push_back({i, 100 + i, 0, 0, 0});
    staff->SetSpecials(specials.data(), 13);
    bag.AddItem("ITEM_ARROW", nullptr, 6);
    CMemStream stream;
    bag.Save(&stream);
    stream.Seek(0, 0);

    CInventory& copy = NewInventory();
    copy.Load(&stream);
    const CItem* loaded = copy.GetItem(copy.FindItemByName("ITEM_CROSIER"));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->m_specialCount, 12u);
    EXPECT_EQ(loaded->m_pSpecials[11].m_value, 111);
    // Comes out right only if reading went on exactly at the arrow's image, whatever was dropped
    // from the crosier.
    EXPECT_EQ(copy.CountItemsByName("ITEM_ARROW"), 6u);
}

TEST_F(InventoryStreamTest, AStreamCutAnywhereReadsWhatItHolds)
{
    CInventory& bag = NewInventory();
    bag.AddItem("ITEM_CROSIER", nullptr, 1);
    bag.AddItem("ITEM_ARROW", nullptr, 6);
    CMemStream whole;
    bag.Save(&whole);
    const std::string bytes = Bytes(whole);
    // End of the crosier: the inventory's count word, the image, the specials count and its one
    // special.
    const uint32_t firstEnd = 4 + CItem::IMAGE_SIZE + 4 + CItem::SPECIAL_SIZE;
    // Runs up to the full size too, the one length at which both items load.
    for (uint32_t cut = 0; cut <= bytes.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        CMemStream stream;
        Fill(stream, bytes.substr(0, cut));
        CInventory& copy = NewInventory();
        copy.Load(&stream);
        // An item counts once its image and specials count are whole, even if the specials
        // themselves are cut off. The arrow has no specials, so its count word ends the stream and
        // it appears only in the uncut one.
        const int32_t expected = cut == bytes.size() ? 2 : cut >= firstEnd - CItem::SPECIAL_SIZE ? 1 : 0;
        EXPECT_EQ(copy.GetItemCount(), expected);
        EXPECT_LE(stream.GetPosition(), cut);
        // DeleteInventory overwrites the id it is given with -1, hence the local. Deleting in each
        // pass keeps the items from piling up in the manager.
        int32_t id = copy.GetId();
        Items().DeleteInventory(&id);
    }
    // A count far beyond the bytes reads only what is there.
    std::string lying = bytes;
    StoreU32(reinterpret_cast<uint8_t*>(lying.data()), 0x7fffffff);
    // The crosier's inflated specials count lays claim to the arrow's bytes, so only one item can
    // come of the stream.
    StoreU32(reinterpret_cast<uint8_t*>(lying.data()) + 4 + CItem::IMAGE_SIZE, 0x7fffffff);
    CMemStream stream;
    Fill(stream, lying);
    CInventory& copy = NewInventory();
    copy.Load(&stream);
    EXPECT_EQ(copy.GetItemCount(), 1);
}

TEST_F(InventoryStreamTest, AnObjectsInventoryIsAPresenceWordAndTheStream)
{
    CMemStream stream;
    // -1 stands for no inventory and costs just the presence word.
    SaveInventory(&stream, -1);
    EXPECT_EQ(stream.GetSize(), 4u);
    SaveInventory(&stream, 1234); // names no inventory: stored as none
    int32_t id = 0;
    CInventory& bag = NewInventory(&id);
    bag.AddItem("ITEM_ARROW", nullptr, 9);
    SaveInventory(&stream, id);
    // Two absent inventories of one word each, then a presence word, the item count, the arrow's
    // image and its specials count of zero.
    EXPECT_EQ(stream.GetSize(), 4u + 4u + 4u + 4u + CItem::IMAGE_SIZE + 4u);

    stream.Seek(0, 0);
    EXPECT_EQ(LoadInventory(&stream), -1);
    EXPECT_EQ(stream.GetPosition(), 4u);
    EXPECT_EQ(LoadInventory(&stream), -1);
    const int32_t loaded = LoadInventory(&stream);
    ASSERT_NE(Items().GetInventory(loaded), nullptr);
    // The saved inventory still exists, so the loaded one must get another id.
    EXPECT_NE(loaded, id);
    EXPECT_EQ(Items().GetInventory(loaded)->CountItemsByName("ITEM_ARROW"), 9u);
    // At the end of the stream there is none.
    EXPECT_EQ(LoadInventory(&stream), -1);
}
} // namespace
