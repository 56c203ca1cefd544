// The location map against names and block files made to break it: names that
// would leave their folder, grids and counts larger than their bytes, mask numbers
// out of range and cell groups off the grid.
#include "LocationFixture.h"
#include "tools/datatool/SpriteWriter.h"
#include "runtime/PathComponent.h"
#include "runtime/Sprite.h"

#include <cstring>

using namespace gamedatatest;

namespace
{
// Feeds the path check and the location map input that contradicts itself or exceeds a limit. The
// outcome is one of three: the load is refused with an exception, a record is cut or dropped while
// the rest loads, or a group operation passes over a cell. The writers' override fields let a
// header or count disagree with the bytes behind it; the built files go into the in-memory file
// system, and LoadError turns the exception into text to compare. An empty text means the location
// loaded.
TEST(PathComponentTest, OnePlainComponent)
{
    // The limit is inclusive: with a maximum of 3, abc passes and abcd does not. Dots are refused
    // only when they form the whole name . or .., so ... and a.b pass.
    struct
    {
        const char* name;
        std::size_t max;
        bool plain;
    } const cases[] = {
        {"demo", 117, true}, {"a.b", 117, true}, {"...", 117, true},   {"", 117, false},
        {".", 117, false},   {"..", 117, false}, {"a\\b", 117, false}, {"a/b", 117, false},
        {"c:", 117, false},  {"abc", 3, true},   {"abcd", 3, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlainPathComponent(c.name, c.max), c.plain) << c.name;
    EXPECT_FALSE(IsPlainPathComponent(nullptr, 10));
}

TEST_F(LocationTest, LocationNameMustBeOnePlainComponent)
{
    AddLocation("good", Settings("good"), Grid(1, 1));
    // 117 characters is the longest name accepted; the last refused entry, with 118, sits just
    // past it.
    const std::string longest(117, 'n');
    AddLocation(longest, Settings("good"), Grid(1, 1));
    const std::string refused[] = {"", ".", "..", "..\\demo", "a/b", "c:demo", std::string(118, 'n')};
    for (const std::string& name : refused)
    {
        // Loading a good location first gives the refused load a name and a grid to clear, so the
        // empty state checked below is its own doing.
        m_map->Load("good");
        EXPECT_EQ(LoadError(name.c_str()), "Can't open file '" + name + "'") << name;
        EXPECT_STREQ(m_map->GetName(), "") << name;
        EXPECT_EQ(m_map->GetCellColumns(), nullptr);
        EXPECT_EQ(m_fs.OpenHandles(), 0);
    }
    EXPECT_EQ(LoadError(longest.c_str()), "");
    EXPECT_EQ(std::strlen(m_map->GetFolder()), 19 + 117u);
}

TEST_F(LocationTest, PackNameMustBeOnePlainComponentThatFitsEveryPath)
{
    // The limit follows from the longest path built from a pack name: 12 characters before it and
    // 34 behind it, with a four-digit mask number, leave 259 - 12 - 34 = 213 for the name.
    const std::string fits(CHostLocationMap::MAX_PACK_LENGTH, 'p');
    AddLocation("fits", Settings(fits), Grid(1, 1));
    SLvlFile masked = Grid(1, 1);
    masked.tdsc.Add({0, 1023, 0, 0, "last"});
    // Replaces the plain block file that AddLocation stored under the same pack name.
    AddBlockFile(fits, BuildLvl(masked));
    // The longest path formed, 259 characters with the extension, is found whole.
    testing_support::SBmpPicture mask;
    mask.palette = {0xFF00FF, 0xFFFFFF};
    mask.width = mask.height = 1;
    mask.pixels = {1};
    const std::string maskPath = "levels\\pack\\" + fits + "\\bitmaps\\triggers\\trigger_1023.bmp";
    ASSERT_EQ(maskPath.size(), 259u);
    m_fs.Add(maskPath, testing_support::WriteBmp(mask));
    EXPECT_EQ(LoadError("fits"), "");
    // There is one bitmap slot for each number from 0 to the greatest in use, hence 1023 + 1.
    ASSERT_EQ(m_map->GetTriggerBitmapCount(), 1024);
    EXPECT_NE(m_map->GetTriggerBitmaps()[1023].m_state, uint32_t(SPRITE_EMPTY));
    const std::string refused[] = {"..", ".", "", "..\\..\\etc", "a/b", std::string(fits.size() + 1, 'p')};
    for (const std::string& pack : refused)
    {
        AddSettings("bad", BuildSef(Settings(pack)));
        // A block file is stored under the refused name as well, so the error cannot come from its
        // absence.
        AddBlockFile(pack, BuildLvl(Grid(1, 1)));
        EXPECT_EQ(LoadError("bad"), "Location '" + pack + "' not found") << pack;
        EXPECT_STREQ(m_map->GetPackName(), "") << pack;
    }
}

TEST_F(LocationTest, GridHeaderMustFitItsBlock)
{
    struct
    {
        const char* what;
        // The fields are wider than the 32 bits of a grid side, so a case can hold any value
        // written to the header. The ceiling itself is already refused, although all its cells are
        // present. For 0x10000 by 0x10000 the product is 2 to the 32nd, which becomes 0 in 32
        // bits, so the sides must be checked before they are multiplied.
        int64_t columns, rows, cellsWritten;
    } const cases[] = {
        {"no columns", 0, 2, 0},
        {"negative rows", 2, -1, 0},
        {"at the ceiling", CHostLocationMap::MAX_GRID_SIDE, 1, CHostLocationMap::MAX_GRID_SIDE},
        {"one cell short", 3, 3, 8},
        {"sides far past the ceiling", 0x10000, 0x10000, 1},
    };
    for (const auto& c : cases)
    {
        SLvlFile lvl = Grid(1, 1);
        lvl.columnsField = c.columns;
        lvl.rowsField = c.rows;
        lvl.gridCellsWritten = c.cellsWritten;
        AddLocation("grid", Settings("grid"), lvl);
        // A header that does not fit is reported like an absent block, and no grid is left behind.
        EXPECT_EQ(LoadError("grid"), "Block 'BLK_MHDR' not found") << c.what;
        EXPECT_EQ(m_map->GetCellColumns(), nullptr) << c.what;
    }
    // A header with nothing behind it.
    SLvlFile bare = Grid(1, 1);
    bare.hasGrid = false;
    // Only the first of the two sizes is there, four bytes in all, so reading the second would run
    // past the block.
    bare.extraBlocks.push_back({"BLK_MHDR", std::string("\x01\x00\x00\x00", 4)});
    AddLocation("grid", Settings("grid"), bare);
    EXPECT_EQ(LoadError("grid"), "Block 'BLK_MHDR' not found");
}

TEST_F(LocationTest, CountsAreBoundByTheBytesOfTheirBlock)
{
    SLvlFile lvl = Grid(2, 2);
    // Each table holds one real record while its count field claims far more. The reader has to
    // stop at the end of the block, and must not multiply the claimed count by a record size in 32
    // bits.
    lvl.mdsc.Add({1, 2, 3, 4});
    lvl.mdsc.countField = 0x7FFFFFFF;
    lvl.sdsc.Add({0, 0, 0, 0, 0, "one"});
    lvl.sdsc.countField = 1000000;
    lvl.adsc.Add({0, 0, 0, 0, 0, "two"});
    lvl.adsc.countField = 0x40000000;
    lvl.tdsc.Add({0, 0, 0, 0, "three"});
    lvl.tdsc.countField = 0x7FFFFFFF;
    SLvlGroup group{"gate", {{1, 1}, {2, 2}}, 0x7FFFFFFF};
    lvl.groups.Add(group);
    lvl.groups.countField = 500000;
    lvl.doors.Add({{"door", "", "", "gate", "", ""}});
    lvl.doors.countField = 0x7FFFFFFF;
    AddLocation("counts", Settings("counts"), lvl);
    ASSERT_EQ(LoadError("counts"), "");
    EXPECT_EQ(m_map->GetMdscCount(), 1);
    EXPECT_EQ(m_map->GetSdscCount(), 1);
    EXPECT_EQ(m_map->GetAdscCount(), 1);
    EXPECT_EQ(m_map->GetTriggerCount(), 1);
    EXPECT_EQ(m_map->GetDoorCount(), 1);
    // A group's least size is 8 bytes: the 20 bytes of the block admit a second
    // one, read from what follows, with no cells left for it.
    ASSERT_EQ(m_map->GetGroupCount(), 2);
    EXPECT_EQ(m_map->GetCellGroup(1)->m_count, 0);
    // The count claims more cells than the block holds: only those are taken.
    EXPECT_EQ(m_map->GetCellGroup(0)->m_count, 2);
    EXPECT_EQ(m_map->FindDoor("door"), 0);
}

TEST_F(LocationTest, OverlongStringsAreCutAndSkipped)
{
    SLvlFile lvl = Grid(1, 1);
    // 259 characters are kept and the other 41 must be stepped over; otherwise the next record
    // would start inside this name, and its flags of 7 would not be found.
    lvl.sdsc.Add({0, 0, 0, 0, 0, std::string(300, 'x')});
    lvl.sdsc.Add({7, 0, 0, 5, 6, "after"});
    AddLocation("long", Settings("long"), lvl);
    ASSERT_EQ(LoadError("long"), "");
    ASSERT_EQ(m_map->GetSdscCount(), 2);
    EXPECT_EQ(m_map->GetSdsc(0)->m_name.m_length, 259u);
    EXPECT_EQ(m_map->FindSdsc("after"), 1);
    EXPECT_EQ(m_map->GetSdsc(1)->m_flags, 7u);
}

TEST_F(LocationTest, TriggersWithMaskNumbersOutOfRangeAreDropped)
{
    SLvlFile lvl = Grid(1, 1);
    // The slot count is the greatest mask number plus one, and 0x7FFFFFFF + 1 does not fit in 32
    // signed bits, so the range check has to come first.
    lvl.tdsc.Add({0, -1, 0, 0, "negative"});
    lvl.tdsc.Add({0, CHostLocationMap::MAX_TRIGGER_BITMAP, 0, 0, "ceiling"});
    lvl.tdsc.Add({0, 0x7FFFFFFF, 0, 0, "overflow"});
    lvl.tdsc.Add({0, 2, 0, 0, "kept"});
    AddLocation("masks", Settings("masks"), lvl);
    ASSERT_EQ(LoadError("masks"), "");
    EXPECT_EQ(m_map->GetTriggerCount(), 1);
    // Dropped triggers use up no index: the fourth record written becomes trigger 0. They do not
    // enlarge the slot count either, which is 2 + 1.
    EXPECT_EQ(m_map->FindTdsc("kept"), 0);
    EXPECT_EQ(m_map->FindTdsc("negative"), -1);
    EXPECT_EQ(m_map->FindTdsc("overflow"), -1);
    EXPECT_EQ(m_map->GetTriggerBitmapCount(), 3);
}

TEST_F(LocationTest, GroupOperationsSkipCellsOffTheGrid)
{
    SLvlFile lvl = Grid(2, 2);
    // Group cells are sub-cells, two per cell each way, so 2 by 2 cells allow 0 to 3. Of these
    // seven only (0, 0) and (3, 3) are on the grid; (4, 1) and (1, 4) are one step past it.
    lvl.groups.Add({"wild", {{-1, 0}, {0, -3}, {4, 1}, {1, 4}, {0x7FFF, 0x7FFF}, {0, 0}, {3, 3}}, -1});
    AddLocation("wild", Settings("wild"), lvl);
    ASSERT_EQ(LoadError("wild"), "");
    int32_t group = m_map->FindCellGroup("wild");
    m_map->SetGroupFlags(group, CELL_BLOCKS_WALKING);
    SMapCell** columns = m_map->GetCellColumns();
    // Sub-cell (0, 0) is grid memory and stays writable; (3, 3) is sub-cell 3 of cell (1, 1).
    EXPECT_EQ(columns[0][0].m_flags, 0x100u);
    // The bit is shifted by the sub-cell number, x % 2 + 2 * (y % 2): for (3, 3) that is 3, and
    // 0x100 << 3 gives 0x800.
    EXPECT_EQ(columns[1][1].m_flags, 0x800u);
    EXPECT_EQ(columns[0][1].m_flags | columns[1][0].m_flags, 0u);
    m_map->ClearGroupFlags(group, CELL_BLOCKS_WALKING);
    EXPECT_EQ(columns[0][0].m_flags | columns[1][1].m_flags, 0u);
    // Group numbers that are not groups change nothing.
    m_map->SetGroupFlags(-1, CELL_BLOCKS_WALKING);
    // The location has one group, number 0, so 1 is the first number past the end.
    m_map->SetGroupFlags(1, CELL_BLOCKS_WALKING);
    EXPECT_EQ(columns[0][0].m_flags | columns[1][1].m_flags, 0u);
}
} // namespace
