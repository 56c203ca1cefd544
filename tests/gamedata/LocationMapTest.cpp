// The host's location map: the settings script, the block file in both layouts,
// the cell grid, the name maps, the trigger masks and the calls into the client.
#include "LocationFixture.h"
#include "tools/datatool/SpriteWriter.h"
#include "runtime/Sprite.h"

#include <cstring>

using namespace gamedatatest;

namespace
{
// Writes location files with known values, loads them through CHostLocationMap and compares what
// its accessors return. The settings script is read first and names the pack; the pack name then
// leads to the block file and the trigger masks, which is why leaving out one piece produces one
// particular failure. Each test has its own map, file system and client from LocationTest, but
// loads within a test share the map, so they also show that a load clears the one before. Flag
// calls take sub-cell coordinates, two to a cell in each direction, while the grid itself is
// indexed by cell.
TEST_F(LocationTest, GridOfThreeByTwoCells)
{
    SLvlFile lvl = Grid(3, 2);
    lvl.cells[1 * 2 + 1].words[1] = 0xABCD; // cell (1, 1), column by column
    lvl.cells[1 * 2 + 1].values[3] = -2;
    // Cells are numbered x * rows + y, so with two rows this is cell (2, 0).
    lvl.cells[2 * 2 + 0].words[0] = 0x50000;
    AddLocation("grid", Settings("grid"), lvl);
    m_map->Load("grid");

    EXPECT_EQ(m_map->GetGridSize().m_x, 3);
    EXPECT_EQ(m_map->GetGridSize().m_y, 2);
    EXPECT_EQ(m_map->GetSubGridSize().m_x, 6);
    EXPECT_EQ(m_map->GetSubGridSize().m_y, 4);
    struct
    {
        // The sub-grid is 6 by 4, yet inside means x from 1 to 5 and y from 1 to 3: the first
        // sub-column and the first sub-row count as outside, although the grid has memory for
        // them.
        int32_t x, y, inside;
    } const cases[] = {{1, 1, 1}, {5, 3, 1}, {0, 1, 0}, {6, 1, 0}, {1, 4, 0}, {1, 0, 0}, {-1, 2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(m_map->IsInside(c.x, c.y), c.inside) << c.x << "," << c.y;

    SMapCell** columns = m_map->GetCellColumns();
    // The first word of a written cell becomes m_flags, so the second word arrives as m_words[0].
    EXPECT_EQ(columns[1][1].m_words[0], 0xABCDu);
    EXPECT_EQ(columns[1][1].m_values[3], -2);
    // These fields are not taken from the words and values set above and must start at zero.
    EXPECT_EQ(columns[1][1].m_extra[0] | columns[1][1].m_extra[1], 0u);
    EXPECT_EQ(columns[2][0].m_flags, 0x50000u);

    // Sub-cell (3, 2) lies in cell (1, 1) with number 3 % 2 + 2 * (2 % 2) = 1, so the walking bit
    // 0x100 is stored as 0x100 << 1 = 0x200.
    m_map->SetCellFlags(3, 2, CELL_BLOCKS_WALKING);
    EXPECT_EQ(columns[1][1].m_flags, 0x200u);
    EXPECT_EQ(m_map->TestCellFlags(2, 2, CELL_BLOCKS_WALKING), 0u);
    // The result is the stored bit itself, not 1, so callers may only compare it with zero or with
    // the shifted value.
    EXPECT_EQ(m_map->TestCellFlags(3, 2, CELL_BLOCKS_WALKING), 0x200u);
    EXPECT_EQ(m_map->TestCellFlags(3, 2, CELL_BLOCKS_SIGHT), 0u);

    // Several kinds at once, on sub-cell 3 of cell (1, 1).
    m_map->SetCellFlags(3, 3, 0x1100);
    // Both kinds move by the same three places, 0x1100 << 3 = 0x8800, and the 0x200 of sub-cell 1
    // stays as it was.
    EXPECT_EQ(columns[1][1].m_flags, 0x200u | 0x800u | 0x8000u);
    EXPECT_EQ(m_map->TestCellFlags(3, 3, CELL_BLOCKS_SIGHT), 0x8000u);
    // Clearing takes the bits of sub-cell 3 only; its neighbour in the same cell shares the word
    // and must keep its own.
    m_map->ClearCellFlags(3, 3, 0x1100);
    EXPECT_EQ(columns[1][1].m_flags, 0x200u);
    m_map->ClearCellFlags(2, 2, CELL_BLOCKS_SIGHT); // a kind not set there
    EXPECT_EQ(columns[1][1].m_flags, 0x200u);

    // The inline arithmetic over the columns is the operations' own.
    EXPECT_EQ(TestSubCellFlags(columns, m_map->GetSubGridSize(), 3, 2, CELL_BLOCKS_WALKING), 0x200u);
}

TEST_F(LocationTest, SettingsKeys)
{
    struct SCase
    {
        const char* what;
        SSefFile sef;
        uint32_t flags;
        uint32_t weather;
    };
    // Starts from settings that hold only what Settings provides and applies one change, so each
    // case differs from the base in what it names.
    auto with = [](auto change)
    {
        SSefFile sef = Settings("p");
        change(sef);
        return sef;
    };
    // Weather 1 and 2 come back with 0x10000 added, while 3 counts as none and gives 0. For the
    // internal location key a value of 5 sets the same flag that 1 does. The first case also
    // removes the version, which a load can do without.
    const SCase cases[] = {
        {"only pack", with([](SSefFile& s) { s.version.reset(); }), 0, 0},
        {"weather 1", with([](SSefFile& s) { s.weather = 1; }), 0, 0x10001},
        {"weather 2", with([](SSefFile& s) { s.weather = 2; }), 0, 0x10002},
        {"weather 3", with([](SSefFile& s) { s.weather = 3; }), 0, 0},
        {"internal 5", with([](SSefFile& s) { s.internalLocation = 5; }), LOCATION_INTERNAL, 0},
        {"internal 0", with([](SSefFile& s) { s.internalLocation = 0; }), 0, 0},
        {"exit", with([](SSefFile& s) { s.exitToGlobalmap = 1; }), LOCATION_EXIT_TO_GLOBALMAP, 0},
        {"behind sections",
         with(
             [](SSefFile& s)
             {
                 // Puts the keys after the person and group sections, so the parser must step over
                 // those sections completely to reach them.
                 s.keysBehindSections = true;
                 s.internalLocation = 1;
                 s.exitToGlobalmap = 1;
                 s.weather = 2;
                 s.persons.push_back({"guard", {{"position", "3 4"}, {"tribe", "\"guards\""}}});
                 s.groups.push_back({"gate", {{1, 1}}});
             }),
         LOCATION_INTERNAL | LOCATION_EXIT_TO_GLOBALMAP, 0x10002},
    };
    // One block file serves all the cases, since each of them names pack p; only the settings file
    // is replaced from case to case.
    AddBlockFile("p", BuildLvl(Grid(1, 1)));
    for (const SCase& c : cases)
    {
        AddSettings("loc", BuildSef(c.sef));
        ASSERT_EQ(LoadError("loc"), "") << c.what;
        EXPECT_EQ(m_map->GetFlags(), c.flags) << c.what;
        EXPECT_EQ(m_map->GetWeather(), c.weather) << c.what;
        EXPECT_STREQ(m_map->GetPackName(), "p") << c.what;
        EXPECT_STREQ(m_map->GetName(), "loc");
        EXPECT_STREQ(m_map->GetFolder(), "levels\\multiplayer\\loc");
    }

    SSefFile unquoted = Settings("p");
    unquoted.quotePack = false;
    AddSettings("loc", BuildSef(unquoted));
    // Only part of the message is compared. What matters is that an unquoted pack name ends the
    // load as a syntax error.
    EXPECT_NE(LoadError("loc").find("Expecting token"), std::string::npos);
}

TEST_F(LocationTest, SingleFolderWhenNotMultiplayer)
{
    // With the variable at 0 the settings and the texts come from the single folder. The block
    // file does not depend on it and stays in levels\lvl.
    m_multiplayer.m_nValue = 0;
    AddSettings("solo", BuildSef(Settings("p")), "single");
    AddBlockFile("p", BuildLvl(Grid(1, 1)));
    m_fs.Add("levels\\single\\solo\\solo.sdb", BuildSdb({{0, "Solo title"}, {7, "seven"}}, true));
    ASSERT_EQ(LoadError("solo"), "");
    EXPECT_STREQ(m_map->GetFolder(), "levels\\single\\solo");
    EXPECT_STREQ(m_map->GetString(0), "Solo title");
    EXPECT_STREQ(m_map->GetString(7), "seven");
    // Texts are found by their number, not by position: 0 and 7 exist, and a number between them
    // gives null.
    EXPECT_EQ(m_map->GetString(3), nullptr);
}

TEST_F(LocationTest, MapSizeAndTheClientCalls)
{
    SLvlFile lvl = Grid(2, 2);
    // AddLocation builds the bytes at once, so the size and environment set below reach only the
    // second location.
    AddLocation("plain", Settings("plain"), lvl);
    lvl.mapSize = {{800, 1000}};
    // The first four bytes are 42 in little-endian order. The length has to be given because the
    // literal contains zero bytes, at which a plain conversion would stop.
    lvl.environment = std::string("\x2A\x00\x00\x00rest", 8);
    AddLocation("sized", Settings("sized"), lvl);

    m_map->Load("plain");
    // Without a stored size the map is 100 by 100.
    EXPECT_EQ(m_map->GetMapSize().m_x, 100);
    EXPECT_EQ(m_map->GetMapSize().m_y, 100);
    EXPECT_TRUE(m_environment.m_loads.empty());
    m_map->Load("sized");
    EXPECT_EQ(m_map->GetMapSize().m_x, 800);
    EXPECT_EQ(m_map->GetMapSize().m_y, 1000);
    // The game is told a height on both loads, also when the file stores no map size: 0 for the
    // default 100 and 5 for 1000.
    EXPECT_EQ(m_game.m_mapHeights, (std::vector<int32_t>{0, 5}));
    // The environment object is handed the stream at the payload's first byte.
    EXPECT_EQ(m_environment.m_loads, (std::vector<int64_t>{42}));
    // Each load clears first, and clearing tells the environment.
    EXPECT_EQ(m_environment.m_clears, 2);
    // The size can also be changed between loads, without reading a file.
    m_map->SetMapSize(7, 9);
    EXPECT_EQ(m_map->GetMapSize().m_y, 9);
}

TEST_F(LocationTest, CurrentLayoutTablesAndNames)
{
    SLvlFile lvl = Grid(4, 4);
    lvl.mdsc.Add({11, 12, 13, 14});
    lvl.sdsc.Add({0x10, 5, 0, 30, 40, "barrel"});
    lvl.sdsc.Add({0x20, 6, 0, 31, 41, "crate"});
    lvl.sdsc.Add({0x30, 7, 0, 32, 42, "barrel"}); // repeats: the later record answers
    lvl.adsc.Add({0, 9, 0, 50, 60, "torch"});
    lvl.tdsc.Add({0xFFFF, 2, 120, 90, "porch"});
    lvl.groups.Add({"gate", {{2, 3}, {-1, 7}}, -1});
    lvl.doors.Add({{"door1", "two", "three", "gate", "five", "six"}});
    AddLocation("tables", Settings("tables"), lvl);
    m_map->Load("tables");

    ASSERT_EQ(m_map->GetMdscCount(), 1);
    const SMdscRecord* m = m_map->GetMdsc(0);
    EXPECT_EQ(m->m_word0, 11);
    EXPECT_EQ(m->m_word1, 12);
    EXPECT_EQ(m->m_x, 13);
    EXPECT_EQ(m->m_y, 14);

    ASSERT_EQ(m_map->GetSdscCount(), 3);
    // A repeated name drops no record: all three stay in the table, and only the name lookup moves
    // on to the later one.
    EXPECT_EQ(m_map->FindSdsc("barrel"), 2);
    EXPECT_EQ(m_map->FindSdsc("crate"), 1);
    EXPECT_EQ(m_map->FindSdsc("none"), -1);
    const SObjectDesc* crate = m_map->GetSdsc(1);
    EXPECT_EQ(crate->m_flags, 0x20u);
    EXPECT_EQ(crate->m_value, 6u);
    EXPECT_EQ(crate->m_x, 31);
    EXPECT_EQ(crate->m_y, 41);
    EXPECT_EQ(crate->m_name.m_length, 5u);
    EXPECT_EQ(m_map->GetAdscCount(), 1);
    EXPECT_EQ(m_map->GetAdsc(0)->m_value, 9u);

    ASSERT_EQ(m_map->FindTdsc("porch"), 0);
    const STriggerDesc* t = m_map->GetTdsc(0);
    EXPECT_EQ(t->m_bitmap, 2);
    EXPECT_EQ(t->m_x, 120);
    EXPECT_EQ(t->m_y, 90);
    // The only trigger uses mask 2, which makes slots 0, 1 and 2. No mask picture was added to the
    // file system, and that does not fail the load.
    EXPECT_EQ(m_map->GetTriggerBitmapCount(), 3);

    ASSERT_EQ(m_map->FindCellGroup("gate"), 0);
    const SCellGroupDesc* g = m_map->GetCellGroup(0);
    ASSERT_EQ(g->m_count, 2);
    // Group cells are stored as written, even off the grid; the bounds are applied when a group
    // operation uses them.
    EXPECT_EQ(g->m_pCells[1].x, -1);
    EXPECT_EQ(g->m_pCells[1].y, 7);

    ASSERT_EQ(m_map->FindDoor("door1"), 0);
    // The second and third texts change places on loading: written as two, three, they are held as
    // three, two. The other four keep their positions.
    const char* expected[6] = {"door1", "three", "two", "gate", "five", "six"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(m_map->GetDoor(0)->m_texts[i].c_str(), expected[i]) << i;
}

TEST_F(LocationTest, OlderLayout)
{
    SLvlFile lvl = Grid(2, 2);
    // In this layout objects carry no names, and each record has a further value, 0x99 here, that
    // must be stepped over. If it were taken for a coordinate, the positions checked below would
    // be wrong.
    lvl.version = 0x10002;
    lvl.sdsc.Add({0x11, 0x22, 0x99, 5, 6, ""});
    lvl.sdsc.Add({0x33, 0x44, 0x99, 7, 8, ""});
    lvl.adsc.Add({0x55, 0x66, 0x99, 9, 10, ""});
    lvl.groups.Add({"gate", {{1, 1}}, -1});
    AddLocation("old", Settings("old"), lvl);
    m_map->Load("old");

    EXPECT_EQ(m_map->GetVersion(), 0x10002u);
    ASSERT_EQ(m_map->GetSdscCount(), 2);
    const SObjectDesc* s = m_map->GetSdsc(1);
    EXPECT_EQ(s->m_flags, 0x33u);
    EXPECT_EQ(s->m_value, 0x44u);
    EXPECT_EQ(s->m_x, 7);
    EXPECT_EQ(s->m_y, 8);
    EXPECT_STREQ(s->m_name.c_str(), "_NOT_DEFINED_");
    // The placeholder is entered in the name map like a real name, so both records share it and
    // the later one answers.
    EXPECT_EQ(m_map->FindSdsc("_NOT_DEFINED_"), 1);
    const SObjectDesc* a = m_map->GetAdsc(0);
    EXPECT_EQ(a->m_flags, 0x55u);
    EXPECT_EQ(a->m_value, 0x66u);
    EXPECT_EQ(a->m_x, 9);
    EXPECT_EQ(a->m_y, 10);
    // Groups do not come through for this version, although one was given to the writer.
    EXPECT_EQ(m_map->GetGroupCount(), 0);
    EXPECT_EQ(m_map->FindCellGroup("gate"), -1);
}

TEST_F(LocationTest, CapacitiesOfTheTables)
{
    SLvlFile lvl = Grid(2, 2);
    // Every table is given more records than it can hold, by one or two, so that each limit is
    // tested at its edge: for triggers, 127 is the last index kept, and 128 and 129 are dropped.
    for (int i = 0; i < 130; ++i)
        lvl.tdsc.Add({0, 0, i, i, "t" + std::to_string(i)});
    for (int i = 0; i < 65; ++i)
        lvl.doors.Add({{"d" + std::to_string(i), "", "", "", "", ""}});
    for (int i = 0; i < 257; ++i)
        lvl.groups.Add({"g" + std::to_string(i), {{1, 1}}, -1});
    for (int i = 0; i < 257; ++i)
        lvl.sdsc.Add({0, 0, 0, i, i, "s" + std::to_string(i)});
    for (int i = 0; i < 129; ++i)
        lvl.adsc.Add({0, 0, 0, i, i, "a" + std::to_string(i)});
    for (int i = 0; i < 257; ++i)
        lvl.mdsc.Add({i, 0, 0, 0});
    AddLocation("full", Settings("full"), lvl);
    m_map->Load("full");

    EXPECT_EQ(m_map->GetTriggerCount(), 128);
    EXPECT_EQ(m_map->FindTdsc("t127"), 127);
    // A dropped record must not enter the name map either, or the lookup would hand out an index
    // past the end of the table.
    EXPECT_EQ(m_map->FindTdsc("t128"), -1);
    EXPECT_EQ(m_map->FindTdsc("t129"), -1);
    EXPECT_EQ(m_map->GetDoorCount(), 64);
    EXPECT_EQ(m_map->FindDoor("d64"), -1);
    EXPECT_EQ(m_map->GetGroupCount(), 256);
    EXPECT_EQ(m_map->FindCellGroup("g255"), 255);
    EXPECT_EQ(m_map->FindCellGroup("g256"), -1);
    EXPECT_EQ(m_map->GetSdscCount(), 256);
    EXPECT_EQ(m_map->FindSdsc("s256"), -1);
    EXPECT_EQ(m_map->GetAdscCount(), 128);
    EXPECT_EQ(m_map->GetMdscCount(), 256);
    // Blocks after the dropped records were read from their own start.
    EXPECT_EQ(m_map->GetMdsc(255)->m_word0, 255);
}

TEST_F(LocationTest, TriggerMasksFromZeroToTheGreatestNumber)
{
    SLvlFile lvl = Grid(2, 2);
    // Masks 0 and 3 give four slots; 1 and 2 belong to no trigger and have no picture, so they
    // stay empty.
    lvl.tdsc.Add({0, 0, 10, 10, "first"});
    lvl.tdsc.Add({0, 3, 20, 20, "fourth"});
    AddLocation("masks", Settings("masks"), lvl);
    testing_support::SBmpPicture mask;
    // Colour 0xFF00FF at palette index 0 is the one the sprite treats as transparent, which the
    // transparent index of 0 below confirms.
    mask.palette = {0xFF00FF, 0xFFFFFF};
    mask.width = 4;
    mask.height = 2;
    mask.pixels = {0, 1, 1, 0, 1, 1, 1, 1};
    m_fs.Add("levels\\pack\\masks\\bitmaps\\triggers\\trigger_0.bmp", testing_support::WriteBmp(mask));
    m_fs.Add("levels\\pack\\masks\\bitmaps\\triggers\\trigger_3.bmp", testing_support::WriteBmp(mask));
    m_map->Load("masks");

    ASSERT_EQ(m_map->GetTriggerBitmapCount(), 4);
    CSprite* sprites = m_map->GetTriggerBitmaps();
    ASSERT_NE(sprites, nullptr);
    const uint32_t states[4] = {SPRITE_RLE, SPRITE_EMPTY, SPRITE_EMPTY, SPRITE_RLE};
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(sprites[n].m_state, states[n]) << n;
    EXPECT_EQ(sprites[3].m_width, 4u);
    EXPECT_EQ(sprites[0].TransparentIndex(), 0);
    // The masks take the pixel format that the fixture handed over through the host link.
    EXPECT_EQ(sprites[0].m_format.m_greenMask, m_format.m_greenMask);
}

TEST_F(LocationTest, TheFourFailures)
{
    // The message holds the whole path of the settings file, unlike a refused name, which is
    // reported by itself.
    EXPECT_EQ(LoadError("nowhere"), "Can't open file 'levels\\multiplayer\\nowhere\\nowhere.sef'");
    // The settings load here and the block file does not exist, so the message names the pack, not
    // the location.
    AddSettings("nolvl", BuildSef(Settings("absent")));
    EXPECT_EQ(LoadError("nolvl"), "Location 'absent' not found");

    SLvlFile noVersion = Grid(1, 1);
    noVersion.version.reset();
    AddLocation("old", Settings("old"), noVersion);
    // Windows-1251 bytes of the system's own text.
    const std::string text =
        "old.lvl: \xcd\xe5 \xed\xe0\xe9\xe4\xe5\xed\xe0 \xf1\xe5\xea\xf6\xe8\xff BLK_LVER. "
        "\xc2\xe5\xf0\xf1\xe8\xff \xf4\xe0\xe9\xeb\xe0. \xd1\xeb\xe8\xf8\xea\xee\xec "
        "\xf1\xf2\xe0\xf0\xfb\xe9 old.lvl?";
    // The text is compared byte for byte, so it must not be converted to another encoding. It
    // starts and ends with the block file's name, built from the pack.
    EXPECT_EQ(LoadError("old"), text);

    SLvlFile noGrid = Grid(1, 1);
    // The version is present here, so the load gets past that check and fails on the grid.
    noGrid.hasGrid = false;
    AddLocation("flat", Settings("flat"), noGrid);
    EXPECT_EQ(LoadError("flat"), "Block 'BLK_MHDR' not found");
}

TEST_F(LocationTest, FailedLoadLeavesNothingAndTheNextStartsEmpty)
{
    SLvlFile full = Grid(3, 3);
    // One record in each of several tables, so that anything left over from this location would
    // show up after the next load.
    full.sdsc.Add({0, 0, 0, 1, 1, "barrel"});
    full.tdsc.Add({0, 1, 1, 1, "porch"});
    full.groups.Add({"gate", {{1, 1}}, -1});
    full.doors.Add({{"door", "", "", "gate", "", ""}});
    AddLocation("full", Settings("full"), full);
    AddTexts("full", {{0, "Full"}});
    // A copy of the full location without its grid: its own tables are filled as well, and none of
    // them may survive the failure, whether read before it or not.
    SLvlFile broken = full;
    broken.hasGrid = false;
    AddLocation("broken", Settings("broken"), broken);
    AddLocation("small", Settings("small"), Grid(1, 1));

    m_map->Load("full");
    m_map->SetCellFlags(2, 2, CELL_BLOCKS_WALKING);
    EXPECT_EQ(LoadError("broken"), "Block 'BLK_MHDR' not found");
    EXPECT_EQ(m_map->GetCellColumns(), nullptr);
    EXPECT_EQ(m_map->GetSubGridSize().m_x, 0);
    EXPECT_EQ(m_map->GetSdscCount(), 0);
    EXPECT_EQ(m_map->GetTriggerCount(), 0);
    EXPECT_EQ(m_map->GetDoorCount(), 0);
    EXPECT_EQ(m_map->GetGroupCount(), 0);
    EXPECT_EQ(m_map->GetTriggerBitmaps(), nullptr);
    EXPECT_EQ(m_map->FindSdsc("barrel"), -1);
    EXPECT_EQ(m_map->FindDoor("door"), -1);
    EXPECT_EQ(m_map->GetString(0), nullptr);
    // What the failed load had reached stays.
    EXPECT_STREQ(m_map->GetName(), "broken");
    EXPECT_STREQ(m_map->GetPackName(), "broken");

    m_map->Load("small");
    EXPECT_EQ(m_map->GetSubGridSize().m_x, 2);
    // In a grid of one cell (1, 1) is the only sub-cell that counts as inside, and it has to start
    // without flags.
    EXPECT_EQ(m_map->TestCellFlags(1, 1, CELL_BLOCKS_WALKING), 0u);
}

TEST_F(LocationTest, AnimatedObjectVisibility)
{
    SLvlFile lvl = Grid(1, 1);
    // Visibility is bit 0x2. Showing lamp turns 0x1 into 0x3, hiding flag turns 0x3 into 0x1, and
    // bit 0x1 is kept in both.
    lvl.adsc.Add({0x1, 0, 0, 0, 0, "lamp"});
    lvl.adsc.Add({0x3, 0, 0, 0, 0, "flag"});
    AddLocation("vis", Settings("vis"), lvl);
    m_map->Load("vis");
    m_map->SetAnimObjectVisibility("lamp", 1);
    m_map->SetAnimObjectVisibility("flag", 0);
    // A name that no object has is ignored and changes neither record.
    m_map->SetAnimObjectVisibility("nobody", 1);
    EXPECT_EQ(m_map->GetAdsc(0)->m_flags, 0x3u);
    EXPECT_EQ(m_map->GetAdsc(1)->m_flags, 0x1u);
}

TEST_F(LocationTest, NoClientCallsAfterUnbinding)
{
    AddLocation("grid", Settings("grid"), Grid(1, 1));
    m_map->Load("grid");
    // Taken after the load, because loading clears the map and so already counts once.
    const int clears = m_environment.m_clears;
    // Unbinding empties the host's client table before the map is destroyed.
    m_client = SClientApi{};
    // Neither the explicit clear nor the destructor may go through the environment pointer, which
    // is null from here on.
    m_map->Clear();
    m_map.reset();
    EXPECT_EQ(m_environment.m_clears, clears);

    m_map = std::make_unique<CHostLocationMap>();
    SLvlFile lvl = Grid(1, 1);
    // The file has environment data but there is no object to receive it, so the load must pass
    // over the block and still succeed.
    lvl.environment = "data";
    AddLocation("env", Settings("env"), lvl);
    m_map->Load("env");
    // The one height comes from the first load, made while the client was still bound.
    EXPECT_EQ(m_game.m_mapHeights.size(), 1u);
    EXPECT_EQ(m_environment.m_loads.size(), 0u);
}
} // namespace
