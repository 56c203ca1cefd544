// Item records from .itm files and the item registry: versions, type blocks,
// specials, shared pictures, reference counting, and broken files.
#include "CountingManager.h"
#include "MemoryFileSystem.h"
#include "gamedata/ItemDataManager.h"
#include "runtime/Allocation.h"
#include "runtime/Exception.h"
#include "runtime/HostLink.h"
#include "runtime/Sprite.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/ItemSpecials.h"
#include "tools/datatool/ItemWriter.h"
#include "tools/datatool/SpriteWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace testing_support;

namespace
{
// Five bits at shift 11, six at shift 5 and five at shift 0. It lives at namespace scope because
// the host link keeps its address.
const SPixelFormat kFormat = {11, 0x1f, 5, 0x3f, 0, 0x1f};

// Builds a one-colour picture: each pixel has palette index 1 (0x102030). Only the size tells two
// such pictures apart, so the tests identify a loaded file by its width or height.
std::string Picture(uint32_t width, uint32_t height)
{
    SBmpPicture p;
    p.palette = {0xff00ff, 0x102030, 0x405060};
    p.width = width;
    p.height = height;
    p.pixels.assign(width * height, 1);
    return WriteBmp(p);
}

// Tech names 1 to 6 and the pictures the cases name.
struct CItemFixture
{
    // Members are built in this order and destroyed in reverse, so the manager is there before the
    // file system and name table and outlives them.
    CManagerScope manager;
    CMemoryFileSystem fs;
    CFileSystemScope scope{&fs};
    // Copied before the constructor body installs a changed link, so the destructor can put the
    // old one back.
    SHostLink previousLink = GetHostLink();
    CNameTable techNames{8};
    CItemDataManager* items = nullptr;

    CItemFixture()
    {
        SHostLink link = previousLink;
        link.pPixelFormat = &kFormat;
        SetHostLink(link);
        const char* names[] = {"",          "ITEM_ONE",  "ITEM_TWO", "ITEM_THREE",
                               "ITEM_FOUR", "ITEM_FIVE", "ITEM_SIX", "ITEM_SEVEN"};
        // Starts at 1 so that a name's id matches its number: ITEM_ONE is 1 and ITEM_SEVEN is 7.
        // The empty entry 0 is only padding.
        for (uint32_t i = 1; i < 8; ++i)
            techNames.Add(names[i], i);
        // The seven pictures have seven different sizes, so a test that finds width 5 knows that
        // a_sword.bmp in the weapons folder was read and not one of its namesakes.
        fs.Add("items\\res\\weapons\\sword.bmp", Picture(3, 2));
        fs.Add("items\\res\\weapons\\a_sword.bmp", Picture(5, 4));
        fs.Add("items\\res\\sword.bmp", Picture(1, 1));
        fs.Add("items\\res\\a_sword.bmp", Picture(2, 1));
        fs.Add("items\\res\\a_\\sword.bmp", Picture(2, 2));
        // The doubled separator is intended: the folder "items\res\" followed by the picture name
        // "\sword" gives this path.
        fs.Add("items\\res\\\\sword.bmp", Picture(4, 1));
        fs.Add("items\\res\\potion.bmp", Picture(1, 2));
        items = SYS_NEW CItemDataManager;
        items->SetTechNames(&techNames);
    }
    ~CItemFixture()
    {
        // Runs before the members are destroyed, so the registry can still use the name table and
        // the manager while it releases its records. A test that deletes the registry itself must
        // set items to null, which makes this delete harmless.
        delete items;
        SetHostLink(previousLink);
    }
    // Stores a file under the tech name's id, not under a registry index: Item(1, ...) is what
    // registering ITEM_ONE reads.
    void Item(uint32_t number, const SItmFile& file)
    {
        fs.Add("items\\data\\" + std::to_string(number) + ".itm", WriteItm(file));
    }
    // Registers without an explicit index, so the index becomes the tech id. Each call takes a
    // reference, and the result is null when the name has no item file.
    SItemRecord* Load(const char* name)
    {
        int32_t index = items->Register(name, -1);
        return items->FindByIndex(index);
    }
};

// The reference item the cases start from. Its numbers differ from field to field (parameters 100
// to 106, requirements 10 to 16), so a value read from the wrong place shows up in the checks.
SItmFile Sword()
{
    SItmFile f;
    f.version = 4;
    f.type = T_SWORD;
    f.flags = 0x1;
    f.stackLimit = 1;
    // The two pictures differ only in their extension, which the loader cuts off, so both lead to
    // the same sprite.
    f.pictureA = "weapons\\sword.csx";
    f.pictureB = "weapons\\sword.bmp";
    f.text = "A plain sword";
    for (uint32_t i = 0; i < 7; ++i)
        f.params[i] = 100 + i;
    f.hitBonus = 7;
    f.param9 = 9;
    for (uint32_t i = 0; i < 7; ++i)
        f.requirements[i] = 10 + i;
    f.typeWords = {1, 2, 3, 4, 5, 6};
    // The flag words differ in bit 0x200. The first special has it and keeps its extra value 42;
    // the second lacks it, so its 99 must not reach the record.
    f.specials = {{IDSPEC_FIRE_DMG, 5, 0x202, 3, 42}, {IDSPEC_LUCK, 1, 0x2, 0, 99}};
    return f;
}

// The smallest useful item: version 1, one picture, no type words and no specials. The text is
// there to show that a version-1 file does not carry it.
SItmFile Potion()
{
    SItmFile f;
    f.version = 1;
    f.type = T_POTIONS;
    f.stackLimit = 20;
    f.pictureA = "potion.bmp";
    f.text = "never written";
    f.typeWords = {};
    return f;
}
} // namespace

// Takes one complete version-4 file through the writer and the loader and compares the record
// field by field. The variant cases below then check only what they change.
TEST(ItemRecords, SwordFieldsInTheirPlaces)
{
    CItemFixture f;
    f.Item(1, Sword());
    SItemRecord* r = f.Load("ITEM_ONE");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_refCount, 1u);
    EXPECT_EQ(r->m_type, T_SWORD);
    EXPECT_EQ(r->m_flags, 1u);
    EXPECT_EQ(r->m_param1, 100u);
    EXPECT_EQ(r->m_weight, 101u);
    EXPECT_EQ(r->m_param3, 102u);
    EXPECT_EQ(r->m_blowCost, 103u);
    EXPECT_EQ(r->m_param5, 104u);
    EXPECT_EQ(r->m_param6, 105u);
    EXPECT_EQ(r->m_armourClass, 106u);
    EXPECT_EQ(r->m_hitBonus, 7u);
    EXPECT_EQ(r->m_param9, 9);
    // File order: level, strength, wisdom, constitution, intelligence, perception, dexterity.
    EXPECT_EQ(r->m_reqLevel, 10u);
    EXPECT_EQ(r->m_reqStrength, 11u);
    EXPECT_EQ(r->m_reqWisdom, 12u);
    EXPECT_EQ(r->m_reqConstitution, 13u);
    EXPECT_EQ(r->m_reqIntelligence, 14u);
    EXPECT_EQ(r->m_reqPerception, 15u);
    EXPECT_EQ(r->m_reqDexterity, 16u);
    // Names are stored without their extension, so "weapons\sword.csx" and "weapons\sword.bmp"
    // become equal here and share one sprite object below.
    EXPECT_STREQ(r->m_spriteNameA, "weapons\\sword");
    EXPECT_STREQ(r->m_spriteNameB, "weapons\\sword");
    ASSERT_NE(r->m_pSpriteA, nullptr);
    EXPECT_EQ(r->m_pSpriteA, r->m_pSpriteB);
    EXPECT_EQ(r->m_pSpriteA->m_width, 3u);
    // Ordinary item pictures end up row-coded; the animated case further down expects a raw sprite
    // instead.
    EXPECT_EQ(r->m_pSpriteA->m_state, uint32_t(SPRITE_RLE));
    EXPECT_EQ(r->m_animSpriteName, nullptr);
    EXPECT_STREQ(r->m_text, "A plain sword");
    EXPECT_EQ(r->m_shotEffect, nullptr);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(r->m_typeWords[i], i + 1);
    // A sword has six type words, so the seventh slot must stay zero.
    EXPECT_EQ(r->m_typeWords[6], 0u);
    ASSERT_EQ(r->m_specialCount, 2u);
    EXPECT_EQ(r->m_pSpecials[0].m_specialId, int32_t(IDSPEC_FIRE_DMG));
    EXPECT_EQ(r->m_pSpecials[0].m_flags, 0x202u);
    EXPECT_EQ(r->m_pSpecials[0].m_window, 3);
    EXPECT_EQ(r->m_pSpecials[0].m_extra, 42);
    EXPECT_EQ(r->m_pSpecials[1].m_specialId, int32_t(IDSPEC_LUCK));
    // The file description says 99, but without flag bit 0x200 the record gets -1.
    EXPECT_EQ(r->m_pSpecials[1].m_extra, -1);
    EXPECT_EQ(f.fs.OpenHandles(), 0);
}

// One table of files: each case changes the sword or the potion and checks the
// record it gives.
TEST(ItemRecords, FileVariants)
{
    struct SCase
    {
        // Shown by SCOPED_TRACE when a check fails, since the line number alone does not say which
        // case was running.
        const char* what;
        std::function<SItmFile()> file;
        std::function<void(const SItemRecord&)> check;
    };
    const SCase cases[] = {
        {"version-1 potion", [] { return Potion(); },
         [](const SItemRecord& r)
         {
             // Version 1 has no hit bonus and no ninth parameter. The record then holds 0 for the
             // first and -1 for the second.
             EXPECT_EQ(r.m_hitBonus, 0u);
             EXPECT_EQ(r.m_param9, -1);
             EXPECT_EQ(r.m_text, nullptr);
             EXPECT_EQ(r.m_shotEffect, nullptr);
             EXPECT_EQ(r.m_typeWords[0], 0u);
             EXPECT_EQ(r.m_typeWords[1], 0u);
             EXPECT_EQ(r.m_stackLimit, 20u);
             EXPECT_EQ(r.m_pSpecials, nullptr);
         }},
        {"version-2 potion has its words",
         []
         {
             SItmFile p = Potion();
             p.version = 2;
             // From version 2 on a potion has two type words. The same potion as version 1 leaves
             // both at zero.
             p.typeWords = {30, 40};
             return p;
         },
         [](const SItemRecord& r)
         {
             EXPECT_EQ(r.m_typeWords[0], 30u);
             EXPECT_EQ(r.m_typeWords[1], 40u);
             EXPECT_EQ(r.m_param9, -1);
         }},
        {"version 3 with 0x10 has no shot string",
         []
         {
             SItmFile s = Sword();
             // The shot string needs both flag 0x10 and version 4. Version 3 also lacks the item
             // text, yet it already has the ninth parameter and the specials' extra value.
             s.version = 3;
             s.flags = 0x10;
             s.shotEffect = "never";
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_EQ(r.m_shotEffect, nullptr);
             EXPECT_EQ(r.m_text, nullptr);
             EXPECT_EQ(r.m_param9, 9);
             EXPECT_EQ(r.m_reqLevel, 10u);
             EXPECT_EQ(r.m_pSpecials[0].m_extra, 42);
         }},
        {"version 4 with 0x10 has one",
         []
         {
             SItmFile s = Sword();
             // The flag replaces the sword's 0x1. The dexterity check guards against the
             // additional string shifting other fields.
             s.flags = 0x10;
             s.shotEffect = "arrow_fire";
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_STREQ(r.m_shotEffect, "arrow_fire");
             EXPECT_EQ(r.m_reqDexterity, 16u);
         }},
        {"version 7 reads as 4, bytes 4 to 7 anything",
         []
         {
             SItmFile s = Sword();
             // Versions above 4 take the version-4 path, so text and hit bonus are present. The
             // odd value in the unused word shows that the loader does not depend on it.
             s.version = 7;
             s.unused = 0xdeadbeef;
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_STREQ(r.m_text, "A plain sword");
             EXPECT_EQ(r.m_hitBonus, 7u);
         }},
        {"version 0 reads as 1",
         []
         {
             SItmFile s = Sword();
             // The loader treats 0 like 1: no text, no hit bonus, and -1 for the ninth parameter.
             // A sword still gets its six type words, so their absence in the version-1 potion
             // belongs to potions and not to the version alone.
             s.version = 0;
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_EQ(r.m_text, nullptr);
             EXPECT_EQ(r.m_hitBonus, 0u);
             EXPECT_EQ(r.m_param9, -1);
             EXPECT_EQ(r.m_reqLevel, 10u);
             EXPECT_EQ(r.m_typeWords[5], 6u);
         }},
        {"empty picture A",
         []
         {
             SItmFile s = Sword();
             // An empty name is not an error: name and sprite stay null, and picture B loads on
             // its own.
             s.pictureA = "";
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_EQ(r.m_spriteNameA, nullptr);
             EXPECT_EQ(r.m_pSpriteA, nullptr);
             EXPECT_STREQ(r.m_spriteNameB, "weapons\\sword");
             EXPECT_NE(r.m_pSpriteB, nullptr);
         }},
        {"animated weapons\\sword.bmp",
         []
         {
             SItmFile s = Sword();
             // A non-zero value asks for a third picture whose name comes from picture B, with
             // "a_" put after the last backslash: "weapons\sword" gives "weapons\a_sword", the 5
             // by 4 picture.
             s.animated = 3;
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_EQ(r.m_animated, 3u);
             EXPECT_STREQ(r.m_animSpriteName, "weapons\\a_sword");
             ASSERT_NE(r.m_pAnimSprite, nullptr);
             EXPECT_EQ(r.m_pAnimSprite->m_width, 5u);
             // The animated sprite stays raw while picture B of the same item is row-coded, so the
             // loader must switch its compression setting between the two.
             EXPECT_EQ(r.m_pAnimSprite->m_state, uint32_t(SPRITE_RAW));
             EXPECT_EQ(r.m_pSpriteB->m_state, uint32_t(SPRITE_RLE));
         }},
        {"animated sword",
         []
         {
             SItmFile s = Sword();
             s.pictureA = "";
             // Without a folder the prefix goes to the front, "a_sword", and the name without an
             // extension is kept whole.
             s.pictureB = "sword";
             s.animated = 1;
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_STREQ(r.m_spriteNameB, "sword");
             EXPECT_STREQ(r.m_animSpriteName, "a_sword");
             EXPECT_EQ(r.m_pAnimSprite->m_width, 2u);
         }},
        {"animated \\sword",
         []
         {
             SItmFile s = Sword();
             s.pictureA = "";
             // A backslash in first position does not count as a folder: the prefix goes before
             // it, giving "a_\sword" (2 by 2) and not "\a_sword".
             s.pictureB = "\\sword";
             s.animated = 1;
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_STREQ(r.m_spriteNameB, "\\sword");
             EXPECT_EQ(r.m_pSpriteB->m_width, 4u);
             EXPECT_STREQ(r.m_animSpriteName, "a_\\sword");
             EXPECT_EQ(r.m_pAnimSprite->m_height, 2u);
         }},
        {"T_RING reads no type words",
         []
         {
             SItmFile s = Sword();
             // The specials follow the type block, so finding value 5 in the first one shows that
             // the loader skipped no bytes for a ring.
             s.type = T_RING;
             s.typeWords = {};
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_EQ(r.m_typeWords[0], 0u);
             ASSERT_EQ(r.m_specialCount, 2u);
             EXPECT_EQ(r.m_pSpecials[0].m_value, 5);
         }},
        {"T_CROSIER reads nine",
         []
         {
             SItmFile s = Sword();
             s.type = T_CROSIER;
             // Nine words instead of six. The second special's id would come out wrong if the
             // loader stopped reading the block early.
             s.typeWords = {1, 2, 3, 4, 5, 6, 7, 8, 9};
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_EQ(r.m_typeWords[6], 7u);
             EXPECT_EQ(r.m_typeWords[8], 9u);
             EXPECT_EQ(r.m_pSpecials[1].m_specialId, int32_t(IDSPEC_LUCK));
         }},
        {"no specials",
         []
         {
             SItmFile s = Sword();
             // With a count of zero no array is made, so the pointer stays null.
             s.specials = {};
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_EQ(r.m_specialCount, 0u);
             EXPECT_EQ(r.m_pSpecials, nullptr);
         }},
    };
    // Each case gets a new fixture, so references and pictures do not carry over. An ASSERT inside
    // a check leaves only that lambda, and the loop goes on to the next case.
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CItemFixture f;
        f.Item(1, c.file());
        SItemRecord* r = f.Load("ITEM_ONE");
        ASSERT_NE(r, nullptr);
        c.check(*r);
        EXPECT_EQ(f.fs.OpenHandles(), 0);
    }
}

// Broken files: each gives its exception or its bounded record, and none leaves a
// handle, a record or a picture behind.
TEST(ItemRecords, FailuresLeaveNothingBehind)
{
    struct SCase
    {
        const char* what;
        std::function<SItmFile()> file;
        const char* error; // null: loads
    };
    const SCase cases[] = {
        {"type 29",
         []
         {
             SItmFile s = Sword();
             // A type without a known block layout is refused, because the loader could not tell
             // where the specials begin.
             s.type = 29;
             return s;
         },
         "Для данного типа предметов нет доп. параметров"},
        {"missing picture A",
         []
         {
             SItmFile s = Sword();
             // The fixture has no such picture. The message names the full path without the
             // extension.
             s.pictureA = "weapons\\axe.bmp";
             return s;
         },
         "Не могу загрузить спрайт: 'items\\res\\weapons\\axe'"},
        {"animated with empty picture B",
         []
         {
             SItmFile s = Sword();
             // An empty picture B is fine by itself, but the animated name is still derived from
             // it. That leaves just "a_", which does not exist.
             s.pictureB = "";
             s.animated = 1;
             return s;
         },
         "Не могу загрузить спрайт: 'items\\res\\a_'"},
        {"a .. component",
         []
         {
             SItmFile s = Sword();
             // The message shows the path as it was written, with the ".." parts left in place.
             s.pictureB = "..\\..\\secret.bmp";
             return s;
         },
         "Не могу загрузить спрайт: 'items\\res\\..\\..\\secret'"},
        {"a .. component with slashes",
         []
         {
             SItmFile s = Sword();
             // The extension is cut at the last dot, even when a slash follows it. Here that is
             // the second dot of the second "..", so "./x" is dropped and "weapons/../." remains.
             s.pictureA = "weapons/../../x";
             return s;
         },
         "Не могу загрузить спрайт: 'items\\res\\weapons/../.'"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CItemFixture f;
        f.Item(1, c.file());
        // Measured after the fixture and the file are set up, so the count covers the registry
        // itself and any growth after the failed load is something it left behind.
        std::size_t live = f.manager->Live();
        try
        {
            // ADD_FAILURE records the missing exception without ending the test, so the checks
            // after the catch still run.
            f.items->Register("ITEM_ONE", -1);
            ADD_FAILURE() << "no exception";
        }
        catch (const CException& e)
        {
            // Compared byte for byte, so the Cyrillic literals in the table must keep the encoding
            // of the loader's own messages.
            EXPECT_STREQ(e.GetMessage(), c.error);
        }
        EXPECT_EQ(f.fs.OpenHandles(), 0);
        EXPECT_EQ(f.items->RecordCount(), 0u);
        EXPECT_EQ(f.items->PictureCount(), 0u);
        // The compression setting has to be back at 1 after a load that was broken off, or the
        // next item's pictures would be loaded in the wrong form.
        EXPECT_EQ(f.items->m_keepCompressed, 1u);
        EXPECT_EQ(f.manager->Live(), live);
    }
}

// Every open of a bad item used to keep its handle: more than the 31 handles of
// bad items must leave later opens working.
TEST(ItemRecords, ManyBadItemsKeepNoHandles)
{
    CItemFixture f;
    SItmFile bad = Sword();
    bad.type = 40;
    f.Item(1, bad);
    for (int i = 0; i < 40; ++i)
        EXPECT_THROW(f.items->Register("ITEM_ONE", -1), CException);
    // A good item needs working opens for its .itm file and its picture, so it fails here if the
    // forty refused loads had used up the handles.
    f.Item(2, Sword());
    EXPECT_NE(f.Load("ITEM_TWO"), nullptr);
}

// Files whose lengths or counts do not match their contents. They still give a record, with each
// string and array kept within bounds; the one case without a check function expects an exception.
TEST(ItemRecords, HardenedReads)
{
    struct SCase
    {
        const char* what;
        std::function<SItmFile()> file;
        std::function<void(const SItemRecord&)> check;
    };
    const SCase cases[] = {
        {"a text of 300 keeps 259 and the fields after it",
         []
         {
             SItmFile s = Sword();
             // 259 characters and a terminator make 260. The loader must also step over the 41
             // characters it drops, or the first parameter would not read as 100.
             s.text = std::string(300, 'x');
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_EQ(std::string(r.m_text), std::string(259, 'x'));
             EXPECT_EQ(r.m_param1, 100u);
             EXPECT_EQ(r.m_reqDexterity, 16u);
         }},
        {"a text with a zero byte ends there",
         []
         {
             SItmFile s = Sword();
             // The length 5 is given explicitly; without it the string would already end at the
             // zero byte here and the file would hold just "ab".
             s.text = std::string("ab\0cd", 5);
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_STREQ(r.m_text, "ab");
             EXPECT_EQ(r.m_param1, 100u);
         }},
        {"an animated picture B of 300 derives a name of 259",
         []
         {
             SItmFile s = Sword();
             s.pictureA = "";
             // The name is cut to 259, which matches the picture the loop adds. With "a_" in front
             // it is cut again, to the prefix and 257 letters, and that file does not exist.
             s.pictureB = std::string(300, 'q');
             s.animated = 1;
             return s;
         },
         nullptr},
        {"cut after the requirements",
         []
         {
             SItmFile s = Sword();
             // Counted back from the end: the specials take 20 + 16 bytes, their count 4 and the
             // six type words 24, so going back 64 bytes reaches the first type word. Adding 8
             // keeps two words, so the cut lies 56 bytes before the end.
             s.truncateAt = static_cast<int64_t>(WriteItm(s).size()) - (20 + 16) - 4 - 6 * 4 + 8;
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_EQ(r.m_typeWords[0], 1u);
             EXPECT_EQ(r.m_typeWords[1], 2u);
             // Words past the cut read as zero, and so does the special count, which leaves no
             // array.
             EXPECT_EQ(r.m_typeWords[2], 0u);
             EXPECT_EQ(r.m_specialCount, 0u);
             EXPECT_EQ(r.m_pSpecials, nullptr);
         }},
        {"a special count beyond the bytes",
         []
         {
             SItmFile s = Sword();
             // The count must be limited by the bytes that are left before anything is allocated
             // from it. The two real specials still have to come through.
             s.specialCountField = 0x7fffffff;
             return s;
         },
         [](const SItemRecord& r)
         {
             // 44 bytes of specials: two records' worth.
             ASSERT_EQ(r.m_specialCount, 2u);
             EXPECT_EQ(r.m_pSpecials[0].m_extra, 42);
             EXPECT_EQ(r.m_pSpecials[1].m_specialId, int32_t(IDSPEC_LUCK));
         }},
        {"a picture length past the end",
         []
         {
             SItmFile s = Sword();
             s.pictureA = "";
             // The length swallows the rest of the file, so the name is dropped and later fields
             // read as zero. The ninth parameter is 0 and not -1, because a version-4 file has
             // that field and it is read past the end.
             s.pictureBLengthField = 0x7fffffff;
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_EQ(r.m_spriteNameB, nullptr);
             EXPECT_EQ(r.m_param1, 0u);
             EXPECT_EQ(r.m_param9, 0);
             EXPECT_EQ(r.m_specialCount, 0u);
         }},
        {"an empty file",
         []
         {
             SItmFile s = Sword();
             // With no bytes the version reads as 0 and is handled as version 1, which is why the
             // ninth parameter has its default -1 here and not 0.
             s.truncateAt = 0;
             return s;
         },
         [](const SItemRecord& r)
         {
             EXPECT_EQ(r.m_type, 0);
             EXPECT_EQ(r.m_param9, -1);
         }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CItemFixture f;
        // Present in each case but needed by the long-name one: picture B must load there, so that
        // the exception comes from the derived name.
        f.fs.Add("items\\res\\" + std::string(259, 'q') + ".bmp", Picture(1, 1));
        f.Item(1, c.file());
        // No check function marks the case that must throw. There is no record to look at
        // afterwards, so the loop moves on.
        if (c.check == nullptr)
        {
            try
            {
                f.items->Register("ITEM_ONE", -1);
                ADD_FAILURE() << "no exception";
            }
            catch (const CException& e)
            {
                EXPECT_EQ(std::string(e.GetMessage()),
                          "Не могу загрузить спрайт: 'items\\res\\a_" + std::string(257, 'q') + "'");
            }
            continue;
        }
        SItemRecord* r = f.Load("ITEM_ONE");
        ASSERT_NE(r, nullptr);
        c.check(*r);
    }
}

// Code holding only the interface pointer and code holding the object must see the same address.
// The casts to void* compare raw addresses; a plain comparison would convert the pointers first
// and hide an offset base.
TEST(ItemRegistry, RegistryIsTheObjectsStart)
{
    CItemFixture f;
    IItemDataRegistry* registry = f.items;
    EXPECT_EQ(static_cast<void*>(registry), static_cast<void*>(f.items));
    SEngineApi engine{};
    engine.m_pItemData = f.items;
    EXPECT_EQ(static_cast<void*>(engine.m_pItemData), static_cast<void*>(f.items));
}

TEST(ItemRegistry, CountsLoadsAndReleases)
{
    CItemFixture f;
    f.Item(1, Sword());
    // Counted from here, so that opens made while the fixture was set up do not matter.
    int opens = f.fs.Opens();
    EXPECT_EQ(f.items->Register("ITEM_ONE", 1), 1);
    EXPECT_EQ(f.items->Register("ITEM_ONE", 1), 1);
    // -1 finds the name already bound and returns its index. The three calls add up to three
    // references on one record.
    EXPECT_EQ(f.items->Register("ITEM_ONE", -1), 1);
    // One .itm and one picture (A and B share it).
    EXPECT_EQ(f.fs.Opens() - opens, 2);
    SItemRecord* r = f.items->FindByIndex(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_refCount, 3u);
    f.items->UnregisterByName("ITEM_ONE");
    f.items->UnregisterByIndex(1);
    // Releasing by name and by index lowers the same count, 3 to 1, and the record stays at its
    // address until the last reference goes.
    EXPECT_EQ(f.items->FindByIndex(1), r);
    EXPECT_EQ(r->m_refCount, 1u);
    f.items->UnregisterByName("ITEM_ONE");
    EXPECT_EQ(f.items->FindByIndex(1), nullptr);
    EXPECT_EQ(f.items->IndexCount(), 0u);
    EXPECT_EQ(f.items->PictureCount(), 0u);
    // Extra releases do nothing.
    f.items->UnregisterByName("ITEM_ONE");
    f.items->UnregisterByIndex(1);
    f.items->UnregisterByIndex(55);
    // Releasing an unknown name is ignored, whereas registering one throws.
    f.items->UnregisterByName("ITEM_NONE");
    EXPECT_EQ(f.items->FindByIndex(1), nullptr);
    EXPECT_EQ(f.items->FindByIndex(-1), nullptr);
}

TEST(ItemRegistry, IndexesAndFiles)
{
    CItemFixture f;
    SItmFile seven = Sword();
    // A value no other item uses, to show which file the record came from.
    seven.stackLimit = 77;
    f.Item(7, seven);
    // The explicit index 5 decides where the record is bound; the file is still chosen by the tech
    // id, 7.
    EXPECT_EQ(f.items->Register("ITEM_SEVEN", 5), 5);
    EXPECT_EQ(f.items->FindByIndex(5)->m_stackLimit, 77u);
    // A name keeps its first index: asking for 9 returns 5, and 9 stays unbound.
    EXPECT_EQ(f.items->Register("ITEM_SEVEN", 9), 5);
    EXPECT_EQ(f.items->FindByIndex(9), nullptr);
}

TEST(ItemRegistry, UnknownAndMissing)
{
    CItemFixture f;
    try
    {
        f.items->Register("ITEM_NONE", -1);
        ADD_FAILURE();
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Error - g_pItemTechName does not contain \"ITEM_NONE\" tech name.");
    }
    // The name is looked up before anything is bound, so the exception leaves no index behind.
    EXPECT_EQ(f.items->IndexCount(), 0u);
    // No file: bound without a record, every later registration tries again.
    EXPECT_EQ(f.items->Register("ITEM_THREE", -1), 3);
    EXPECT_EQ(f.items->FindByIndex(3), nullptr);
    f.items->UnregisterByName("ITEM_THREE");
    // A release does not remove a binding that has no record, so the index count stays at 1.
    EXPECT_EQ(f.items->IndexCount(), 1u);
    // The file turns up after the failed attempt. Registering again must load it under the same
    // index 3.
    f.Item(3, Potion());
    EXPECT_EQ(f.items->Register("ITEM_THREE", -1), 3);
    ASSERT_NE(f.items->FindByIndex(3), nullptr);
    EXPECT_EQ(f.items->FindByIndex(3)->m_type, T_POTIONS);
    EXPECT_EQ(f.fs.OpenHandles(), 0);
}

// Two names with one explicit index: the second is loaded but never bound.
TEST(ItemRegistry, CollisionText)
{
    CItemFixture f;
    f.Item(1, Sword());
    f.Item(2, Potion());
    EXPECT_EQ(f.items->Register("ITEM_ONE", 4), 4);
    // The call returns the requested index although it belongs to ITEM_ONE, so the result alone
    // does not show that the binding worked; FindByIndex(4) still gives the sword.
    EXPECT_EQ(f.items->Register("ITEM_TWO", 4), 4);
    EXPECT_EQ(f.items->FindByIndex(4)->m_type, T_SWORD);
    try
    {
        // The record exists by now but has no index to return, so this call throws. Its reference
        // is counted all the same.
        f.items->Register("ITEM_TWO", 4);
        ADD_FAILURE();
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Ресурс был зарегистрирован, но не идексирован");
    }
    // Two references now; the last release frees the record and then throws, with
    // the registry already sound, so a later registration loads afresh.
    f.items->UnregisterByName("ITEM_TWO");
    // Taken before the last release, so the later comparison shows that the item file was read
    // again and not served from a kept record.
    int opens = f.fs.Opens();
    try
    {
        f.items->UnregisterByName("ITEM_TWO");
        ADD_FAILURE();
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Ресурс был зарегистрирован, но не идексирован");
    }
    // Only ITEM_ONE is left. The record of ITEM_TWO is gone even though its release threw.
    EXPECT_EQ(f.items->RecordCount(), 1u);
    // Index 6 is free, so this time the record is bound and starts again with one reference.
    EXPECT_EQ(f.items->Register("ITEM_TWO", 6), 6);
    EXPECT_GT(f.fs.Opens(), opens);
    EXPECT_EQ(f.items->FindByIndex(6)->m_type, T_POTIONS);
    EXPECT_EQ(f.items->FindByIndex(6)->m_refCount, 1u);
}

TEST(ItemRegistry, SharedPictures)
{
    CItemFixture f;
    f.Item(1, Sword());
    SItmFile other = Potion();
    // The sword names its picture A with .csx and this item uses .bmp. Pictures are shared by the
    // name without extension, so both get the same sprite.
    other.pictureA = "weapons\\sword.bmp";
    f.Item(2, other);
    SItemRecord* one = f.Load("ITEM_ONE");
    SItemRecord* two = f.Load("ITEM_TWO");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(one->m_pSpriteA, two->m_pSpriteA);
    EXPECT_EQ(f.items->PictureCount(), 1u);
    f.items->UnregisterByIndex(1);
    // The picture must outlive the first of its two users; reading its width through the other
    // record uses that same sprite.
    EXPECT_EQ(f.items->PictureCount(), 1u);
    EXPECT_EQ(two->m_pSpriteA->m_width, 3u);
    f.items->UnregisterByIndex(2);
    EXPECT_EQ(f.items->PictureCount(), 0u);
}

TEST(ItemRegistry, DestructionReleasesWhatIsLeft)
{
    CManagerScope manager;
    std::size_t live = 0;
    {
        CItemFixture f;
        f.Item(1, Sword());
        // Taken before the load and including the registry object. After the delete the count must
        // fall below it, not just return to it, because the registry is gone as well.
        live = f.manager->Live();
        f.Load("ITEM_ONE");
        delete f.items;
        // The fixture's destructor deletes this pointer too, so it has to be null by then.
        f.items = nullptr;
        EXPECT_LT(f.manager->Live(), live);
    }
}

// Two kinds used in turn, by name and by index, with records freed and loaded
// again in between: every answer is the one of the kind asked for.
TEST(ItemRegistry, KindsInTurnKeepTheirAnswers)
{
    CItemFixture f;
    f.Item(1, Sword());
    f.Item(2, Potion());
    // Later rounds repeat the sequence after all records were freed, so an answer remembered from
    // an earlier round would point at a dead record.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        EXPECT_EQ(f.items->Register("ITEM_ONE", -1), 1);
        EXPECT_EQ(f.items->Register("ITEM_TWO", 7), 7);
        // The name is already bound to 1, so the 9 is ignored and the call just adds the second
        // reference checked below.
        EXPECT_EQ(f.items->Register("ITEM_ONE", 9), 1);
        ASSERT_NE(f.items->FindByIndex(1), nullptr);
        EXPECT_EQ(f.items->FindByIndex(1)->m_type, T_SWORD);
        EXPECT_EQ(f.items->FindByIndex(7)->m_type, T_POTIONS);
        EXPECT_EQ(f.items->FindByIndex(1)->m_refCount, 2u);
        // Frees the potion while the sword is still in use; the sword's lookups after this must
        // not be affected.
        f.items->UnregisterByIndex(7);
        EXPECT_EQ(f.items->FindByIndex(7), nullptr);
        f.items->UnregisterByName("ITEM_ONE");
        EXPECT_EQ(f.items->FindByIndex(1)->m_refCount, 1u);
        f.items->UnregisterByIndex(1);
        EXPECT_EQ(f.items->FindByIndex(1), nullptr);
        // The round has to end empty, or the reference counts expected at the start of the next
        // one would be off.
        EXPECT_EQ(f.items->RecordCount(), 0u);
        EXPECT_EQ(f.items->IndexCount(), 0u);
    }
}
