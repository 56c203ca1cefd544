// The wear tables: reading the wear file, packing outfits into keys and back.
#include "GameDataFixture.h"

#include "gamedata/WearManager.h"
#include "runtime/NameTable.h"

namespace
{
using gdtest::CGameDataTest;

// Reads wear files written as text and checks how outfits become 32-bit keys. The fixture enters
// the item names and ids in a name table, Load stores a text and has the manager read it, and the
// tests then pack, unpack and compare outfits. A look is numbered within its category from 1, and
// 0 stands for none. In a key, bit 31 is the mark, bits 24-27 hold the stance, 16-23 the weapon
// look and the lowest four the armor look, with the other parts between them. The item names must
// be in the table before the file is read.
enum EItem : int32_t
{
    SWORD = 10,
    SWORD2 = 11,
    BOW = 12,
    LEATHER = 20,
    LEATHER2 = 21,
    PLATE = 22,
    LEATHER3 = 23,
    SHIELD = 30,
    SHIELD2 = 31,
    CAP = 40,
    GLOVES = 50,
    AXE = 60,
    ROBE = 70,
};

// Mixes upper and lower case and puts several items on one line, since neither matters to the
// reader. The second string of a weapon group names its stance: "onehand_wpn" gives 1 and "BOWS"
// gives 5. "ITEM_UNKNOWN" is missing from the name table and must not disturb the items after it.
const char* const kWearFile = "// looks of the hero\n"
                              "category weapon\n"
                              "  group \"sword_look\" \"onehand_wpn\"\n"
                              "    item \"ITEM_SWORD\"\n"
                              "    ITEM \"ITEM_SWORD2\"\n"
                              "  Group \"bow_look\" \"BOWS\"\n"
                              "    item \"ITEM_BOW\"\n"
                              "CATEGORY ARMOR\n"
                              "  group \"leather\"\n"
                              "    item \"ITEM_LEATHER\" item \"ITEM_LEATHER2\"\n"
                              "  GROUP \"leather\"\n"
                              "    item \"ITEM_LEATHER3\"\n"
                              "    item \"ITEM_UNKNOWN\"\n"
                              "  group \"plate\"\n"
                              "    item \"ITEM_PLATE\"\n"
                              "category Shield\n"
                              "    item \"ITEM_SHIELD2\"\n"
                              "  group \"round\"\n"
                              "    item \"ITEM_SHIELD\"\n"
                              "category nonsense\n"
                              "  group \"x\" item \"ITEM_CAP\"\n"
                              "category helmet group \"cap\" item \"ITEM_CAP\"\n"
                              "category elbarms group \"gloves\" item \"ITEM_GLOVES\"\n";

class WearManagerTest : public CGameDataTest
{
  protected:
    void SetUp() override
    {
        // The axe and the robe get names and ids here but stand in no group of the wear file,
        // which makes them items without a look.
        for (auto [id, name] :
             std::initializer_list<std::pair<int32_t, const char*>>{{SWORD, "ITEM_SWORD"},
                                                                    {SWORD2, "ITEM_SWORD2"},
                                                                    {BOW, "ITEM_BOW"},
                                                                    {LEATHER, "ITEM_LEATHER"},
                                                                    {LEATHER2, "ITEM_LEATHER2"},
                                                                    {PLATE, "ITEM_PLATE"},
                                                                    {LEATHER3, "ITEM_LEATHER3"},
                                                                    {SHIELD, "ITEM_SHIELD"},
                                                                    {SHIELD2, "ITEM_SHIELD2"},
                                                                    {CAP, "ITEM_CAP"},
                                                                    {GLOVES, "ITEM_GLOVES"},
                                                                    {AXE, "ITEM_AXE"},
                                                                    {ROBE, "ITEM_ROBE"}})
            m_items.Add(name, static_cast<uint32_t>(id));
    }
    void Load(const std::string& text)
    {
        m_fs.Add("scripts\\herowear.scr", text);
        // A failed ASSERT leaves this helper, not the test that called it, so the caller would run
        // on with unread tables.
        ASSERT_EQ(m_wear.Init("scripts\\herowear.scr", &m_items), 1);
    }
    static SWearDesc Outfit(int32_t weapon, int32_t armor, int32_t shield = -1, int32_t helmet = -1,
                            int32_t elbarms = -1)
    {
        // The arguments are put into the order of the struct's fields, which differs from the
        // parameters. The stance starts at 123, a value no expectation uses, so that a PackKey
        // that forgot to write it would be noticed.
        return SWearDesc{123, weapon, elbarms, armor, helmet, shield};
    }

    CNameTable m_items{8};
    CWearManager m_wear;
};

TEST_F(WearManagerTest, NothingWornPacksToTheBareMark)
{
    Load(kWearFile);
    SWearDesc desc = Outfit(-1, -1);
    // An empty slot is -1 and adds nothing, which leaves bit 31 alone. Null gives all bits set
    // instead, so the two can be told apart.
    EXPECT_EQ(m_wear.PackKey(&desc), 0x80000000u);
    EXPECT_EQ(desc.m_stance, 0);
    EXPECT_EQ(m_wear.PackKey(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(m_wear.GetStance(nullptr), -1);
}

TEST_F(WearManagerTest, KeysCarryEachPartsLookAndTheStance)
{
    Load(kWearFile);
    struct SCase
    {
        SWearDesc desc;
        uint32_t key;
        int32_t stance;
    } cases[] = {
        {Outfit(SWORD, PLATE, SHIELD, CAP, GLOVES), 0x81011112u, 1},
        {Outfit(BOW, LEATHER), 0x85020001u, 5},
        // A weapon the file does not list: no look, stance unknown (bits 24-27 set).
        {Outfit(AXE, -1), 0x8F000000u, -1},
        // An armor without a look packs as nothing.
        {Outfit(-1, ROBE), 0x80000000u, 0},
    };
    for (SCase& c : cases)
    {
        EXPECT_EQ(m_wear.PackKey(&c.desc), c.key) << std::hex << c.key;
        EXPECT_EQ(c.desc.m_stance, c.stance);
        // PackKey has already stored the stance in the outfit; GetStance has to come to the same
        // value.
        EXPECT_EQ(m_wear.GetStance(&c.desc), c.stance);
    }
}

TEST_F(WearManagerTest, OutfitsOfTheSameLooksShareAKey)
{
    Load(kWearFile);
    // LEATHER3 sits under the second naming of "leather", which keeps variant 1.
    SWearDesc a = Outfit(SWORD, LEATHER);
    SWearDesc b = Outfit(SWORD2, LEATHER3);
    SWearDesc c = Outfit(SWORD, PLATE);
    // Different items, same looks: both come to stance 1, weapon look 1 and armor look 1, so
    // 0x81010001.
    EXPECT_EQ(m_wear.PackKey(&a), m_wear.PackKey(&b));
    EXPECT_EQ(m_wear.Variant(WEAR_ARMOR, LEATHER3), 1);
    EXPECT_EQ(m_wear.Differs(&a, &b), 0);
    EXPECT_EQ(m_wear.Differs(&a, &c), 1);
    // Null is not treated alike on both sides: as the first outfit it counts as no difference, as
    // the second as a difference. The order of the arguments matters.
    EXPECT_EQ(m_wear.Differs(nullptr, &b), 0);
    EXPECT_EQ(m_wear.Differs(&a, nullptr), 1);
}

TEST_F(WearManagerTest, AnItemBeforeAnyGroupOfItsCategoryTakesTheLastGroupRead)
{
    Load(kWearFile);
    // "ITEM_SHIELD2" follows "category Shield" directly: it takes the variant of
    // the armor's last group ("plate", 2), as the file format has always been read.
    EXPECT_EQ(m_wear.Variant(WEAR_SHIELD, SHIELD2), 2);
    // The group "round" still starts the shield's own numbering at 1, whatever number the item
    // before it was given.
    EXPECT_EQ(m_wear.Variant(WEAR_SHIELD, SHIELD), 1);
    // The unknown category's items went nowhere.
    EXPECT_EQ(m_wear.Variant(WEAR_HELMET, CAP), 1);
}

TEST_F(WearManagerTest, UnpackingAndPackingAgainKeepsTheLooks)
{
    Load(kWearFile);
    for (SWearDesc desc : {Outfit(SWORD, PLATE, SHIELD, CAP, GLOVES), Outfit(BOW, LEATHER2), Outfit(-1, -1)})
    {
        uint32_t key = m_wear.PackKey(&desc);
        SWearDesc back{};
        ASSERT_EQ(m_wear.UnpackKey(key, &back), 1);
        // The items may change on the way: LEATHER2 comes back as LEATHER, the first of its look.
        // So the lower 24 bits are compared, and the stance is checked on the next line, after
        // packing has written it into back.
        EXPECT_EQ(m_wear.PackKey(&back) & 0x00FFFFFFu, key & 0x00FFFFFFu);
        EXPECT_EQ(back.m_stance, desc.m_stance);
    }
    SWearDesc out{};
    ASSERT_EQ(m_wear.UnpackKey(0x80000002u, &out), 1);
    EXPECT_EQ(out.m_armor, PLATE);
    // The weapon field is 0, which unpacks to the empty slot and the stance 0.
    EXPECT_EQ(out.m_weapon, -1);
    EXPECT_EQ(out.m_stance, 0);
    // The first item of the look in item order stands for it.
    ASSERT_EQ(m_wear.UnpackKey(0x80000001u, &out), 1);
    EXPECT_EQ(out.m_armor, LEATHER);
    // Without bit 31 the value is no wear key and is refused.
    EXPECT_EQ(m_wear.UnpackKey(0x7FFFFFFFu, &out), 0);
    EXPECT_EQ(m_wear.UnpackKey(0x80000000u, nullptr), 0);
}

TEST_F(WearManagerTest, LooksBeyondTheirKeyFieldAreNotEntered)
{
    // Sixteen armor looks and 256 weapon looks, one item each.
    std::string text = "category armor\n";
    for (int i = 1; i <= 16; ++i)
    {
        std::string item = "ARMOR_" + std::to_string(i);
        // The names go into the table before Load, as the reader looks each item up there. The ids
        // run from 1001 to 1016 for armor and from 2001 to 2256 for weapons.
        m_items.Add(item.c_str(), static_cast<uint32_t>(1000 + i));
        text += "group \"look" + std::to_string(i) + "\" item \"" + item + "\"\n";
    }
    text += "category weapon\n";
    for (int i = 1; i <= 256; ++i)
    {
        std::string item = "WEAPON_" + std::to_string(i);
        m_items.Add(item.c_str(), static_cast<uint32_t>(2000 + i));
        text += "group \"w" + std::to_string(i) + "\" \"bows\" item \"" + item + "\"\n";
    }
    Load(text);
    // The highest numbers that fit: 255 fills the weapon's eight bits (FF) and 15 the armor's four
    // (F).
    SWearDesc last = Outfit(2000 + 255, 1000 + 15);
    EXPECT_EQ(m_wear.PackKey(&last), 0x85FF000Fu);
    // The 16th armor look and the 256th weapon look show nothing, and no field
    // spills into its neighbour.
    SWearDesc over = Outfit(2000 + 256, 1000 + 16);
    // Armor look 16 would be 0x10 and weapon look 256 would be 0x100, each one bit too wide for
    // its field. As they were not entered, the weapon counts as unlisted, and its stance of -1
    // fills bits 24-27.
    EXPECT_EQ(m_wear.PackKey(&over), 0x8F000000u);
}

TEST_F(WearManagerTest, AMissingFileOrItemTableLeavesTheTablesEmpty)
{
    // Init returns 1 although there is no file yet, so its result does not tell whether anything
    // was read.
    ASSERT_EQ(m_wear.Init("scripts\\herowear.scr", &m_items), 1);
    SWearDesc desc = Outfit(SWORD, PLATE);
    EXPECT_EQ(m_wear.PackKey(&desc), 0x8F000000u);
    // The file is there now, so what the second manager lacks comes from the null item table
    // alone.
    m_fs.Add("scripts\\herowear.scr", kWearFile);
    CWearManager withoutItems;
    ASSERT_EQ(withoutItems.Init("scripts\\herowear.scr", nullptr), 1);
    EXPECT_EQ(withoutItems.Variant(WEAR_ARMOR, PLATE), 0);
}
} // namespace
