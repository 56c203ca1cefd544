// The item vocabularies and the item class specials scripts.
#include "CountingManager.h"
#include "MemoryFileSystem.h"
#include "gamedata/HostItemSpecials.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using testing_support::CFileSystemScope;
using testing_support::CMemoryFileSystem;

// Exercises the item name tables and the two script loaders of CHostItemSpecials. The first two
// tests look names up directly; the later ones put script text into an in-memory file system, load
// it by name and read the result back through counts, indexes and find calls. Both loaders return
// 1 for a script they could open, even when a fault cuts it short, so the stored contents tell how
// far loading got. The CManagerScope is created first in each test and is therefore destroyed
// last, after the objects under test.
TEST(ItemNames, LookupsFollowTheLists)
{
    CManagerScope manager;
    CHostItemSpecials specials;
    EXPECT_EQ(specials.ItemTypeByName("T_STONE"), 28);
    EXPECT_EQ(specials.ItemTypeByName("T_SWORD"), 0);
    EXPECT_EQ(specials.ItemTypeByName("t_stone"), -1);
    EXPECT_EQ(specials.ItemTypeByName(""), -1);

    // The starting value shows whether a lookup wrote to the output. IDSPEC_POISON_DMG has id 0,
    // so only the return value tells a hit from a miss, and a miss leaves the 1234 in place.
    int32_t id = 1234;
    EXPECT_EQ(specials.SpecialIdByName("IDSPEC_SUMMON_VIOLIA", &id), 1);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(specials.SpecialIdByName("IDSPEC_POISON_DMG", &id), 1);
    EXPECT_EQ(id, 0);
    id = 1234;
    EXPECT_EQ(specials.SpecialIdByName("IDSPEC_NOTHING", &id), 0);
    EXPECT_EQ(id, 1234);

    // Flag values are single bits, not running numbers: 512 is bit 9 and 1 is bit 0.
    uint32_t flag = 99;
    EXPECT_EQ(specials.SpecialFlagByName("SPECF_ANTI_MONSTER_SPECIFIED", &flag), 1);
    EXPECT_EQ(flag, 512u);
    EXPECT_EQ(specials.SpecialFlagByName("SPECF_TIME_PERMANENT", &flag), 1);
    EXPECT_EQ(flag, 1u);
    flag = 99;
    // Matching is case-sensitive, so the lower-case spelling is a miss and the 99 survives.
    EXPECT_EQ(specials.SpecialFlagByName("specf_time_day", &flag), 0);
    EXPECT_EQ(flag, 99u);
}

TEST(ItemNames, EveryRowHasItsValue)
{
    CManagerScope manager;
    // The 8 is smaller than each of the row counts expected below, so it must not act as a limit
    // on how many names a table takes.
    CNameTable specials(8), flags(8), types(8);
    RegisterSpecialNames(specials);
    RegisterSpecialFlagNames(flags);
    RegisterItemTypeNames(types);
    // The counts catch a row that was dropped or registered twice, which the spot checks by name
    // would not notice.
    EXPECT_EQ(specials.Count(), 78u);
    EXPECT_EQ(flags.Count(), 10u);
    EXPECT_EQ(types.Count(), 29u);
    EXPECT_STREQ(specials.GetNamePtr(IDSPEC_OGLUSHENIE), "IDSPEC_OGLUSHENIE");
    EXPECT_STREQ(specials.GetNamePtr(IDSPEC_MAX_WEIGHT_CARRIED), "IDSPEC_MAX_WEIGHT_CARRIED");
    // SPECF_VALUE_REPLACE is 256 while its table holds 10 rows, so GetNamePtr has to search by
    // value and cannot use it as a row index.
    EXPECT_STREQ(flags.GetNamePtr(SPECF_VALUE_REPLACE), "SPECF_VALUE_REPLACE");
    EXPECT_STREQ(types.GetNamePtr(T_CROSIER), "T_CROSIER");
    EXPECT_STREQ(types.GetNamePtr(T_QUEST_ITEM), "T_QUEST_ITEM");
}

namespace
{
const char* const kSpecialsName = "specials.scr";
const char* const kInitName = "init.scr";

// Member order matters here. The manager comes first and outlives the rest, the scope needs the
// address of fs, and specials comes last so that it is destroyed while manager and file system are
// still in place.
struct CSpecialsFixture
{
    CManagerScope manager;
    CMemoryFileSystem fs;
    CFileSystemScope scope{&fs};
    CHostItemSpecials specials;

    int LoadSpecials(const std::string& text)
    {
        fs.Add(kSpecialsName, text);
        return specials.LoadSpecials(kSpecialsName);
    }
    int LoadInit(const std::string& text)
    {
        fs.Add(kInitName, text);
        return specials.LoadInit(kInitName);
    }
};
} // namespace

TEST(ItemSpecials, DescriptionSlots)
{
    CSpecialsFixture f;
    // Value flags and time flags go to separate slot arrays, each filled in order of appearance. A
    // flag that repeats within one description takes no second slot, and a second description of
    // the same special is dropped, so three blocks leave two descriptions.
    EXPECT_EQ(f.LoadSpecials("special_desc IDSPEC_STRENGTH random_sign {\n"
                             "  SPECF_VALUE_CHANGE_ABSOLUTE + 1 5\n"
                             "  SPECF_VALUE_CHANGE_ABSOLUTE - 2 3\n"
                             "  SPECF_VALUE_REPLACE - 0.5 -1.25 // comment\n"
                             "  SPECF_VALUE_CHANGE_RELATIVE + 7 8\n"
                             "  SPECF_TIME_DAY + 1 2\n"
                             "  SPECF_TIME_DAY + 3 4\n"
                             "  SPECF_TIME_PERMANENT x 5 6\n"
                             "}\n"
                             "special_desc IDSPEC_STRENGTH { SPECF_TIME_NIGHT + 1 1 }\n"
                             "special_desc IDSPEC_LUCK { }\n"),
              1);
    ASSERT_EQ(f.specials.GetDescCount(), 2u);
    SSpecialDesc* desc = f.specials.FindSpecialDesc(IDSPEC_STRENGTH);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->m_randomSign, 1u);
    // The first SPECF_VALUE_CHANGE_ABSOLUTE line wins with its range 1 to 5; the later one with 2
    // and 3 must not overwrite it.
    EXPECT_EQ(desc->m_valueSlots[0].m_flag, 64u);
    EXPECT_EQ(desc->m_valueSlots[0].m_plus, 1u);
    EXPECT_FLOAT_EQ(desc->m_valueSlots[0].m_min, 1.0f);
    EXPECT_FLOAT_EQ(desc->m_valueSlots[0].m_max, 5.0f);
    // The slots keep script order, 64, 256, 128, and are not sorted by flag.
    EXPECT_EQ(desc->m_valueSlots[1].m_flag, 256u);
    EXPECT_EQ(desc->m_valueSlots[1].m_plus, 0u);
    // The sign token and the number's own sign are independent: the token only sets m_plus, and
    // -1.25 is stored as written even though it lies below the 0.5 before it.
    EXPECT_FLOAT_EQ(desc->m_valueSlots[1].m_max, -1.25f);
    EXPECT_EQ(desc->m_valueSlots[2].m_flag, 128u);
    EXPECT_EQ(desc->m_timeSlots[0].m_flag, 2u);
    EXPECT_FLOAT_EQ(desc->m_timeSlots[0].m_min, 1.0f);
    // SPECF_TIME_PERMANENT lands in slot 1 because the second SPECF_TIME_DAY used none. Its sign
    // token x is accepted and counts as not plus.
    EXPECT_EQ(desc->m_timeSlots[1].m_flag, 1u);
    EXPECT_EQ(desc->m_timeSlots[1].m_plus, 0u);
    // A flag of 0 marks an unused slot, and the SPECF_TIME_NIGHT of the dropped second description
    // must not turn up here.
    EXPECT_EQ(desc->m_timeSlots[2].m_flag, 0u);
    SSpecialDesc* luck = f.specials.FindSpecialDesc(IDSPEC_LUCK);
    ASSERT_NE(luck, nullptr);
    EXPECT_EQ(luck->m_randomSign, 0u);
    EXPECT_EQ(f.specials.FindSpecialDesc(IDSPEC_RAGE), nullptr);
}

TEST(ItemSpecials, ClassLists)
{
    CSpecialsFixture f;
    // A repeated special and an unknown one are passed over without ending the load. The class
    // name t_ring is unknown because of its case, so the IDSPEC_RAGE behind it must reach neither
    // T_RING nor the preceding T_SWORD.
    EXPECT_EQ(f.LoadSpecials("itemclass T_SWORD\n special IDSPEC_FIRE_DMG special IDSPEC_LUCK\n"
                             " special IDSPEC_FIRE_DMG special IDSPEC_UNKNOWN\n"
                             "itemclass t_ring special IDSPEC_RAGE\n"
                             "itemclass T_RING special IDSPEC_COLD_RES\n"
                             "junk tokens are skipped\n"),
              1);
    EXPECT_EQ(f.specials.GetClassSpecialCount(T_SWORD), 2u);
    EXPECT_EQ(f.specials.GetClassSpecial(T_SWORD, 0), int32_t(IDSPEC_FIRE_DMG));
    EXPECT_EQ(f.specials.GetClassSpecial(T_SWORD, 1), int32_t(IDSPEC_LUCK));
    // An index past the end gives -1, which cannot be confused with a special, since ids start at
    // 0.
    EXPECT_EQ(f.specials.GetClassSpecial(T_SWORD, 2), -1);
    EXPECT_EQ(f.specials.GetClassSpecialCount(T_RING), 1u);
    EXPECT_EQ(f.specials.GetClassSpecial(T_RING, 0), int32_t(IDSPEC_COLD_RES));
    EXPECT_EQ(f.specials.GetClassSpecialCount(T_AXE), 0u);
    EXPECT_EQ(f.specials.GetClassSpecial(T_AXE, 0), -1);
    EXPECT_EQ(f.specials.GetClassSpecialCount(-1), 0u);

    // Removal reports 1 only when the special was in the list, so the same call repeated below
    // gives 0.
    EXPECT_EQ(f.specials.RemoveClassSpecial(T_RING, IDSPEC_COLD_RES), 1);
    EXPECT_EQ(f.specials.GetClassSpecialCount(T_RING), 0u);
    EXPECT_EQ(f.specials.GetClassSpecial(T_RING, 0), -1);
    EXPECT_EQ(f.specials.RemoveClassSpecial(T_RING, IDSPEC_COLD_RES), 0);
    // A list that was emptied by removal can be filled again, starting at index 0.
    f.specials.AddClassSpecial(T_RING, IDSPEC_RAGE);
    EXPECT_EQ(f.specials.GetClassSpecial(T_RING, 0), int32_t(IDSPEC_RAGE));
    // Removing the first entry closes the gap: IDSPEC_LUCK moves from index 1 to index 0.
    EXPECT_EQ(f.specials.RemoveClassSpecial(T_SWORD, IDSPEC_FIRE_DMG), 1);
    EXPECT_EQ(f.specials.GetClassSpecial(T_SWORD, 0), int32_t(IDSPEC_LUCK));
}

// Each of these ends the loading at its fault: what came before stays, the result
// is still 1.
TEST(ItemSpecials, ErrorsEndTheLoading)
{
    // In order: a known flag that a description does not accept, an unknown flag, an unknown
    // special, no opening brace, a word for a number, and a line cut off after its sign. In the
    // last case the text appended below puts the word special_desc where the number belongs.
    const char* const cases[] = {
        "special_desc IDSPEC_LUCK { SPECF_ANTI_MONSTER_SPECIFIED + 1 2 }",
        "special_desc IDSPEC_LUCK { SPECF_NOTHING + 1 2 }",
        "special_desc IDSPEC_NOTHING { }",
        "special_desc IDSPEC_LUCK SPECF_TIME_DAY + 1 2 }",
        "special_desc IDSPEC_LUCK { SPECF_TIME_DAY + one 2 }",
        "special_desc IDSPEC_LUCK { SPECF_TIME_DAY +",
    };
    for (const char* broken : cases)
    {
        SCOPED_TRACE(broken);
        CSpecialsFixture f;
        // The broken piece sits between good text. If loading went on behind it, IDSPEC_FREEZE
        // would gain a description, and the loose special line could join T_AXE and raise its
        // count above 1.
        std::string text =
            std::string("special_desc IDSPEC_RAGE { }\nitemclass T_AXE special IDSPEC_RAGE\n") + broken +
            "\nspecial_desc IDSPEC_FREEZE { }\nspecial IDSPEC_FREEZE\n";
        EXPECT_EQ(f.LoadSpecials(text), 1);
        EXPECT_NE(f.specials.FindSpecialDesc(IDSPEC_RAGE), nullptr);
        // A description that breaks off halfway is not kept in part.
        EXPECT_EQ(f.specials.FindSpecialDesc(IDSPEC_LUCK), nullptr);
        EXPECT_EQ(f.specials.FindSpecialDesc(IDSPEC_FREEZE), nullptr);
        EXPECT_EQ(f.specials.GetClassSpecialCount(T_AXE), 1u);
    }
}

TEST(ItemSpecials, InitScript)
{
    CSpecialsFixture f;
    // Quality rows run from 0 to 10, and a later row replaces an earlier one with the same number.
    // A suffix or desc goes to the latest special record, so the one before the first special is
    // lost. An unknown special makes no record, and its suffix falls to the second IDSPEC_LUCK.
    EXPECT_EQ(f.LoadInit("suffix \"lost\"\n"
                         "quantity 10 \"a\" \"b\" \"c\" \"d\"\n"
                         "quantity 0 \"w\" \"x\" \"y\" \"z\"\n"
                         "quantity 0 \"W\" \"X\" \"Y\" \"Z\"\n"
                         "quantity 11 \"e\" \"f\" \"g\" \"h\"\n"
                         "quantity -1 \"e\" \"f\" \"g\" \"h\"\n"
                         "quantity 3 \"e\" \"f\" notatext \"h\"\n"
                         "special IDSPEC_LUCK \"Luck\"\n suffix \"of luck\"\n"
                         "special IDSPEC_LUCK\n desc \"second\"\n"
                         "special IDSPEC_NOTHING \"x\"\n suffix \"to the second\"\n"
                         "special IDSPEC_RAGE desc \"rage\"\n"),
              1);
    EXPECT_STREQ(f.specials.GetQualityText(10, 3), "d");
    EXPECT_STREQ(f.specials.GetQualityText(0, 0), "W");
    // One entry that is not a quoted text discards the whole row, including the texts before it.
    EXPECT_EQ(f.specials.GetQualityText(3, 0), nullptr);
    EXPECT_EQ(f.specials.GetQualityText(11, 0), nullptr);
    EXPECT_EQ(f.specials.GetQualityText(0, 4), nullptr);
    EXPECT_EQ(f.specials.GetQualityText(uint32_t(-1), 0), nullptr);
    ASSERT_EQ(f.specials.GetSpecialCount(), 3u);
    SItemSpecial* luck = f.specials.FindSpecial(IDSPEC_LUCK);
    ASSERT_NE(luck, nullptr);
    EXPECT_STREQ(luck->m_name, "Luck");
    EXPECT_STREQ(luck->m_suffix, "of luck");
    EXPECT_EQ(luck->m_desc, nullptr);
    // Repeated specials each get a record. FindSpecial returns the first, and the second is
    // reached as its neighbour because records lie side by side in script order.
    SItemSpecial* second = luck + 1;
    EXPECT_EQ(second->m_name, nullptr);
    EXPECT_STREQ(second->m_suffix, "to the second");
    EXPECT_STREQ(second->m_desc, "second");
    SItemSpecial* rage = f.specials.FindSpecial(IDSPEC_RAGE);
    ASSERT_NE(rage, nullptr);
    EXPECT_EQ(rage->m_name, nullptr);
    EXPECT_STREQ(rage->m_desc, "rage");
}

TEST(ItemSpecials, MissingFilesAndCleanUp)
{
    CManagerScope manager;
    CMemoryFileSystem fs;
    CFileSystemScope scope(&fs);
    fs.Add("s", "special_desc IDSPEC_LUCK { SPECF_TIME_DAY + 1 2 } itemclass T_BOW special IDSPEC_LUCK");
    fs.Add("i", "quantity 1 \"a\" \"b\" \"c\" \"d\" special IDSPEC_LUCK \"n\" suffix \"s\" desc \"d\"");
    // The file system's own blocks come from the same manager: count after them.
    std::size_t before = manager->Live();
    {
        // An object that loads nothing must still give back whatever its constructor allocated.
        CHostItemSpecials specials;
    }
    EXPECT_EQ(manager->Live(), before);
    {
        CHostItemSpecials specials;
        // Failed opens come first on purpose: they return 0 and leave the object able to load the
        // scripts that follow.
        EXPECT_EQ(specials.LoadSpecials("none.scr"), 0);
        EXPECT_EQ(specials.LoadInit("none.scr"), 0);
        EXPECT_EQ(specials.LoadSpecials("s"), 1);
        EXPECT_EQ(specials.LoadInit("i"), 1);
        // Both loaders have to close their script before they return, not when the object is
        // destroyed.
        EXPECT_EQ(fs.OpenHandles(), 0);
    }
    EXPECT_EQ(manager->Live(), before);
}
