// Broken person and wear-set files: every read stays inside its file, and what
// does not fit is refused or left out as the format's rules say.
#include "GameDataFixture.h"

#include "gamedata/PersonDataContainer.h"
#include "gamedata/WearManager.h"
#include "runtime/Exception.h"
#include "runtime/ExecContext.h"
#include "runtime/NameTable.h"

namespace
{
using gdtest::CGameDataTest;
using gdtest::NONE;
using gdtest::PixelAt;

// Feeds damaged person and wear-set files to the person container through the in-memory file
// system. The damage shows at three depths: a bad header costs the whole record (an exception for
// a .pad, a null hero for a .had), a bad entry costs its animation slot, and a bad layout or layer
// order costs the armor's pixels. Cases mostly start from valid data and spoil one field, then put
// the file under the same path again. Records are cached, so a case that got one calls ReleaseAll
// before the next case loads.
constexpr int32_t LEATHER = 20;

class BrokenFilesTest : public CGameDataTest
{
  protected:
    BrokenFilesTest()
    {
        m_items.Add("ITEM_LEATHER", LEATHER);
        SetExecContext(EXEC_CLIENT);
    }
    // The execution context is not part of the fixture and would outlive it, so it is put back for
    // the tests that follow.
    ~BrokenFilesTest() override { SetExecContext(EXEC_STARTUP); }

    // A minimal entry: one 4 x 4 frame with a shadow of the same size. The key is a single bit,
    // which the file's mask must also contain for a well-formed file.
    static SAnimEntry Anim(uint32_t bit)
    {
        SAnimEntry e;
        e.key = bit;
        e.frameCount = 1;
        e.frameWidth = e.frameHeight = e.shadowWidth = e.shadowHeight = 4;
        e.frameData = "abcd";
        return e;
    }
    // The script's height of 3 lets a test see that the person was loaded even when an animation
    // was dropped.
    void AddPad(const std::string& bytes)
    {
        m_fs.Add("persons\\orc\\orc.pad", bytes);
        m_fs.Add("scripts\\persons_res\\orc.prs", "height: 3");
    }
    // The order matters: Init reads the script, so the files must be there, and ITEM_LEATHER must
    // already be in m_items, which the constructor sees to.
    void BuildWearSet(const SSampleWearSet& set = SSampleWearSet{})
    {
        AddFiles(BuildSampleWearSet(set));
        m_wear.Init("scripts\\herowear.scr", &m_items);
        m_persons.SetWearManager(&m_wear);
    }
    // Describes a hero with the leather item and returns null when the .had file is refused. The
    // key that AcquireHero fills in is not needed here.
    SPersonData* Hero()
    {
        SWearDesc desc{0, -1, -1, LEATHER, -1, -1};
        uint32_t key = 0;
        return m_persons.AcquireHero(&desc, &key);
    }
    const std::string hadPath = "wear\\noweapon_thrw\\noweapon_thrw.had";
    const std::string iadPath = "wear\\noweapon_thrw\\armor\\leather\\leather.iad";

    // Members are destroyed in reverse order, so the container goes before the wear manager it
    // points to, and that one before the item names it was given.
    CNameTable m_items{8};
    CWearManager m_wear;
    CPersonDataContainer m_persons{m_nameBuffer};
};

TEST_F(BrokenFilesTest, PadHeadersOutsideTheFileAreRefused)
{
    SPadFile good;
    good.mask = 0x4;
    good.entries = {Anim(0x4)};
    good.footprint = {{1, 2}};
    // The length of the valid file, from which the offsets just past its end and just before it
    // are worked out.
    const std::size_t size = BuildPad(good).size();
    struct SCase
    {
        const char* what;
        SPadFile pad;
    } cases[] = {
        {"E before the body",
         [&]
         {
             SPadFile p = good;
             p.footprintOffsetField = 8;
             return p;
         }()},
        {"E past the end",
         [&]
         {
             SPadFile p = good;
             p.footprintOffsetField = int64_t(size) + 4;
             return p;
         }()},
        {"no room for n",
         [&]
         {
             // The offset lies inside the file but leaves two bytes, too few to hold the count.
             SPadFile p = good;
             p.footprintOffsetField = int64_t(size) - 2;
             return p;
         }()},
        {"more cells than bytes",
         [&]
         {
             // The file stores one cell, so a count of 2 asks for one more than there is.
             SPadFile p = good;
             p.footprintCountField = 2;
             return p;
         }()},
        {"huge n",
         [&]
         {
             // At eight bytes a cell this count comes to 2^32 bytes, which is 0 in 32-bit
             // arithmetic; a check made on such a product would let it through.
             SPadFile p = good;
             p.footprintCountField = 0x20000000;
             return p;
         }()},
    };
    for (const SCase& c : cases)
    {
        AddPad(BuildPad(c.pad));
        // Caught by hand because the message is compared too: it has to name the file.
        try
        {
            m_persons.AcquirePerson("orc", nullptr);
            ADD_FAILURE() << c.what;
        }
        catch (const CException& e)
        {
            EXPECT_STREQ(e.GetMessage(),
                         "CPersonDataContainer::InitContainer() : Bad file persons\\orc\\orc.pad")
                << c.what;
        }
        // A refused person must not stay in the cache, or the next case would get it back instead
        // of reading its own file.
        EXPECT_EQ(m_persons.FindCached("orc"), nullptr);
    }
    // Seven bytes, one short of two 32-bit fields. The length is given explicitly because the text
    // starts with zero bytes, which would otherwise end it at once.
    AddPad(std::string("\0\0\0\0\x0c\0\0", 7));
    EXPECT_THROW(m_persons.AcquirePerson("orc", nullptr), CException);
}

TEST_F(BrokenFilesTest, BrokenPadEntriesLeaveTheirSlotsEmpty)
{
    struct SCase
    {
        const char* what;
        SPadFile pad;
    } cases[] = {
        {"size below 8",
         []
         {
             // The damaged entry is the first, key 0x10, yet the slot checked below belongs to the
             // intact 0x4 entry after it: with a wrong size the reader cannot find where the next
             // entry starts.
             SPadFile p;
             p.mask = 0x14;
             p.entries = {Anim(0x10), Anim(0x4)};
             p.entries[0].sizeField = 4;
             return p;
         }()},
        {"size past E",
         []
         {
             SPadFile p;
             p.mask = 0x14;
             p.entries = {Anim(0x10), Anim(0x4)};
             p.entries[0].sizeField = 4000;
             return p;
         }()},
        {"k past the entry",
         []
         {
             // Here the damaged entry is the 0x4 one itself, so its own slot is the one that stays
             // empty.
             SPadFile p;
             p.mask = 0x14;
             p.entries = {Anim(0x4), Anim(0x10)};
             p.entries[0].frameDataSizeField = 1000;
             return p;
         }()},
        {"m past the entry",
         []
         {
             SPadFile p;
             p.mask = 0x14;
             p.entries = {Anim(0x4), Anim(0x10)};
             // Close to 2^32, so adding a position of 16 or more in 32 bits wraps round to a small
             // number; the bound has to hold without such a sum.
             p.entries[0].shadowDataSizeField = 0xFFFFFFF0;
             return p;
         }()},
        {"a mask bit without entry",
         []
         {
             // The mask 0x14 promises 0x4 and 0x10, but the file holds just 0x10. The promised
             // slot stays null rather than failing the load.
             SPadFile p;
             p.mask = 0x14;
             p.entries = {Anim(0x10)};
             return p;
         }()},
    };
    for (const SCase& c : cases)
    {
        AddPad(BuildPad(c.pad));
        SPersonData* orc = m_persons.AcquirePerson("orc", nullptr);
        ASSERT_NE(orc, nullptr) << c.what;
        EXPECT_EQ(orc->m_anims[PERSON_ANIMATION_TB_STAY], nullptr) << c.what;
        EXPECT_EQ(orc->m_height, 3);
        m_persons.ReleaseAll();
    }
}

// Unlike a bad .pad, which throws, a bad .had makes AcquireHero return null. There is then no
// record to release between the cases.
TEST_F(BrokenFilesTest, BrokenHadFilesGiveNoHeroAndLoseNothing)
{
    BuildWearSet();
    const std::string good = FileBytes(hadPath);
    struct SCase
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"shorter than 20", good.substr(0, 16)},
        {"not a multiple of 4", good + "x"},
        {"footprint offset outside",
         [&]
         {
             // Sets the low half of the footprint offset to 0xFFF0. That is still a multiple of 4,
             // so it is the range and not the alignment that refuses it.
             std::string b = good;
             b[4] = '\xF0';
             b[5] = '\xFF';
             return b;
         }()},
        {"footprint count too large",
         [&]
         {
             // The count sits 20 bytes before the end with 16 bytes of cells after it, so 127
             // cells cannot fit.
             std::string b = good;
             b[b.size() - 20] = '\x7F';
             return b;
         }()},
    };
    for (const SCase& c : cases)
    {
        m_fs.Add(hadPath, c.bytes);
        EXPECT_EQ(Hero(), nullptr) << c.what;
    }
}

TEST_F(BrokenFilesTest, BrokenHadEntriesAreLeftOut)
{
    SSampleWearSet set;
    set.animations = {{0x4, 1}, {0x10, 1}};
    BuildWearSet(set);
    // A field of -1 is one that the case does not damage.
    struct SCase
    {
        const char* what;
        int64_t sizeField, kField;
    } cases[] = {{"size not a multiple of 4", 6, -1},
                 {"size past the block", 100000, -1},
                 {"k past the entry", -1, 5000}};
    for (const SCase& c : cases)
    {
        SPadFile had;
        had.mask = 0x14;
        had.entries = {Anim(0x4), Anim(0x10)};
        had.entries[0].sizeField = c.sizeField;
        had.entries[0].frameDataSizeField = c.kField;
        m_fs.Add(hadPath, BuildHad(had));
        SPersonData* hero = Hero();
        ASSERT_NE(hero, nullptr) << c.what;
        EXPECT_EQ(hero->m_anims[PERSON_ANIMATION_TB_STAY], nullptr) << c.what;
        m_persons.ReleaseAll();
    }
}

TEST_F(BrokenFilesTest, BrokenLayoutsAndLayerOrdersLeaveThePartOut)
{
    SSampleWearSet set;
    set.animations = {{0x4, 1}, {0x10, 1}};
    set.armorLayers = {3};
    BuildWearSet(set);
    // With one frame, animation 0x4 needs 5 rectangles and 8 shadow rectangles, and 0x10 needs 9
    // and 16. The cases below go one under these numbers.
    auto layout = [&](uint32_t bit, std::size_t rects, std::size_t shadowRects)
    {
        SIadEntry e;
        e.key = bit;
        e.cellWidth = e.cellHeight = e.shadowCellWidth = e.shadowCellHeight = 8;
        e.rects.assign(rects, SIadRect{0, 0, 8, 8});
        e.shadowRects.assign(shadowRects, SIadRect{0, 0, 8, 8});
        return e;
    };
    const std::string goodIad = FileBytes(iadPath);
    struct SCase
    {
        const char* what;
        std::string iad;
        bool stayArmored, goArmored;
    } cases[] = {
        {"cut short", goodIad.substr(0, goodIad.size() - 3), false, false},
        {"wrong magic", BuildIad({layout(0x4, 5, 8), layout(0x10, 9, 16)}, "DAI "), false, false},
        // A layout with fewer rectangles than cells stays out of that animation.
        {"too few rectangles", BuildIad({layout(0x4, 4, 8), layout(0x10, 9, 16)}), false, true},
        {"too few shadow rectangles", BuildIad({layout(0x4, 5, 8), layout(0x10, 9, 15)}), true, false},
        {"an unknown key skipped",
         [&]
         {
             // The unknown entry comes first, so the known layouts are found only if its payload
             // is stepped over correctly.
             SIadEntry u;
             u.key = 0x1000;
             u.unknownPayload = "zzzz";
             return BuildIad({u, layout(0x4, 5, 8), layout(0x10, 9, 16)});
         }(),
         true, true},
    };
    for (const SCase& c : cases)
    {
        m_fs.Add(iadPath, c.iad);
        SPersonData* hero = Hero();
        ASSERT_NE(hero, nullptr) << c.what;
        // The armor is what paints the pixel at (0, 0), so NONE there means the part was left out
        // while the hero and its animation remain.
        EXPECT_EQ(PixelAt(hero->m_anims[PERSON_ANIMATION_TB_STAY]->m_pSprite, 0, 0) != NONE, c.stayArmored)
            << c.what;
        EXPECT_EQ(PixelAt(hero->m_anims[PERSON_ANIMATION_TB_GO]->m_pSprite, 0, 0) != NONE, c.goArmored)
            << c.what;
        m_persons.ReleaseAll();
    }
}

// Each row of the layer order serves one direction. In the two-row case directions 0 and 1 get
// their armor and 2 to 4 do not; the oversized file is still used for the rows and columns that
// fit.
TEST_F(BrokenFilesTest, LayerOrdersTakeNineRowsAndSixtyFourColumnsAtMost)
{
    SSampleWearSet set;
    set.animations = {{0x4, 1}};
    BuildWearSet(set);
    const std::string seqPath = "wear\\noweapon_thrw\\seq\\tb_stay_armor.seq";
    struct SCase
    {
        const char* what;
        std::string seq;
        bool drawn[5]; // armor at (0, 0) of each direction
    } cases[] = {
        {"oversized",
         BuildSeq(std::vector<std::vector<uint8_t>>(12, std::vector<uint8_t>(70, 3))),
         {true, true, true, true, true}},
        // Cells that the file does not cover are not drawn.
        {"two rows", BuildSeq({{3}, {4}}), {true, true, false, false, false}},
        {"a zero count", std::string(1, '\0') + "\x03\x03", {false, false, false, false, false}},
        {"empty", std::string(), {false, false, false, false, false}},
    };
    for (const SCase& c : cases)
    {
        m_fs.Add(seqPath, c.seq);
        SPersonData* hero = Hero();
        ASSERT_NE(hero, nullptr) << c.what;
        const CSprite* stay = hero->m_anims[PERSON_ANIMATION_TB_STAY]->m_pSprite;
        // The directions are stacked in cells 8 pixels high, so direction 3 starts at row 24.
        for (uint32_t d = 0; d < 5; ++d)
            EXPECT_EQ(PixelAt(stay, 0, 8 * d) != NONE, c.drawn[d]) << c.what << " " << d;
        m_persons.ReleaseAll();
    }
}

TEST_F(BrokenFilesTest, AnimationsTooLargeToPaintStayWithoutSprites)
{
    SSampleWearSet set;
    set.animations = {{0x4, 1}, {0x10000, 8}};
    BuildWearSet(set);
    SPadFile had;
    had.mask = 0x10004;
    had.entries = {Anim(0x4), Anim(0x10000)};
    // 65535 frames of 65535 x 65535 pixels come to about 2.8 * 10^14, far beyond 32 bits. The
    // animation record survives with a null sprite, so code that uses an animation has to check
    // its sprite separately.
    had.entries[1].frameCount = 0xFFFF;
    had.entries[1].frameWidth = 0xFFFF;
    had.entries[1].frameHeight = 0xFFFF;
    m_fs.Add(hadPath, BuildHad(had));
    SPersonData* hero = Hero();
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->m_anims[PERSON_ANIMATION_ATTACK_0], nullptr);
    EXPECT_EQ(hero->m_anims[PERSON_ANIMATION_ATTACK_0]->m_pSprite, nullptr);
    EXPECT_EQ(hero->m_attackHitFrame[0], 0);
    EXPECT_NE(hero->m_anims[PERSON_ANIMATION_TB_STAY]->m_pSprite, nullptr);
    m_persons.ReleaseAll();
}

// A path that does not fit is an error, since a shortened one could open another file; a body part
// name that does not fit is merely shortened.
TEST_F(BrokenFilesTest, ScriptPathsAreNeverCutAndNamesAre)
{
    // "scripts\persons_res\" + 104 characters + ".prs" is 128: one too many.
    const std::string name(104, 'n');
    SSamplePerson person;
    person.name = name;
    AddFiles(BuildSamplePerson(person));
    try
    {
        m_persons.AcquirePerson(name.c_str(), nullptr);
        ADD_FAILURE();
    }
    catch (const CException& e)
    {
        EXPECT_EQ(std::string(e.GetMessage()),
                  "Can't open script \"scripts\\persons_res\\" + name + ".prs\"");
    }
    EXPECT_EQ(m_persons.FindCached(name.c_str()), nullptr);

    // One character less gives a path of 127, which fits 128 bytes with its terminator. The
    // 200-character head name is likewise cut to 127, and the left hand, which the script leaves
    // out, keeps its default name.
    person.name = name.substr(0, 103);
    person.script = {"body_part: { head: \"" + std::string(200, 'h') + "\" }"};
    AddFiles(BuildSamplePerson(person));
    SPersonData* record = m_persons.AcquirePerson(person.name.c_str(), nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->m_bodyParts[BODY_PART_HEAD]), std::string(127, 'h'));
    EXPECT_STREQ(record->m_bodyParts[BODY_PART_LEFT_HAND], "levaia_ruka");
    m_persons.ReleaseAll();
}
} // namespace
