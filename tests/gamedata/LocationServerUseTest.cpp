// What Server does with the location, through the shared interface alone: a person
// tested against a trigger's mask, a door closing and opening its cell group, the
// step surface read from the columns, and a path finder's flag test.
#include "LocationFixture.h"
#include "tools/datatool/SpriteWriter.h"
#include "runtime/Sprite.h"
#include "runtime/api/LocationMap.h"

using namespace gamedatatest;

namespace
{
// Server's trigger test: inside the mask's box and on an opaque pixel.
bool InsideTrigger(CLocationMap& map, const char* name, int32_t px, int32_t py)
{
    int32_t index = map.FindTdsc(name);
    if (index < 0)
        return false;
    const STriggerDesc* trigger = map.GetTdsc(index);
    CSprite& mask = map.GetTriggerBitmaps()[trigger->m_bitmap];
    int32_t x = px - trigger->m_x;
    int32_t y = py - trigger->m_y;
    if (x <= 0 || y <= 0 || x >= int32_t(mask.m_width) || y >= int32_t(mask.m_height))
        return false;
    if (mask.Decompress() == 0 && mask.m_pPixels == nullptr)
        return false;
    return mask.m_pPixels[y * mask.m_width + x] != mask.TransparentIndex();
}

// A door's state as Server's door sets it: closed blocks walking and sight.
void SetDoorOpen(CLocationMap& map, const char* door, bool open)
{
    const SDoorRecord* record = map.GetDoor(map.FindDoor(door));
    int32_t group = map.FindCellGroup(record->m_texts[3].c_str());
    for (uint32_t kind : {CELL_BLOCKS_WALKING, CELL_BLOCKS_SIGHT})
    {
        if (open)
            map.ClearGroupFlags(group, kind);
        else
            map.SetGroupFlags(group, kind);
    }
}

TEST_F(LocationTest, ServerTestsAPersonAgainstATriggerMask)
{
    SLvlFile lvl = Grid(4, 4);
    lvl.tdsc.Add({0, 1, 100, 50, "well"});
    AddLocation("yard", Settings("yard"), lvl);
    // A 4 x 3 mask whose right half is opaque.
    testing_support::SBmpPicture mask;
    mask.palette = {0xFF00FF, 0x00FF00};
    mask.width = 4;
    mask.height = 3;
    mask.pixels = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    m_fs.Add("levels\\pack\\yard\\bitmaps\\triggers\\trigger_1.bmp", testing_support::WriteBmp(mask));
    m_map->Load("yard");
    CLocationMap& map = *m_map;

    EXPECT_TRUE(InsideTrigger(map, "well", 102, 51));
    EXPECT_TRUE(InsideTrigger(map, "well", 103, 52));
    EXPECT_FALSE(InsideTrigger(map, "well", 101, 51)); // transparent
    EXPECT_FALSE(InsideTrigger(map, "well", 104, 51)); // right of the box
    EXPECT_FALSE(InsideTrigger(map, "well", 102, 50)); // on the top edge
    EXPECT_FALSE(InsideTrigger(map, "pond", 102, 51));
}

TEST_F(LocationTest, ServerClosesAndOpensADoor)
{
    SLvlFile lvl = Grid(3, 3);
    lvl.groups.Add({"gate_cells", {{2, 2}, {3, 2}}, -1});
    lvl.doors.Add({{"gate", "closed text", "open text", "gate_cells", "", ""}});
    AddLocation("keep", Settings("keep"), lvl);
    m_map->Load("keep");
    CLocationMap& map = *m_map;

    SetDoorOpen(map, "gate", false);
    for (int32_t x : {2, 3})
    {
        EXPECT_NE(map.TestCellFlags(x, 2, CELL_BLOCKS_WALKING), 0u) << x;
        EXPECT_NE(map.TestCellFlags(x, 2, CELL_BLOCKS_SIGHT), 0u) << x;
    }
    EXPECT_EQ(map.TestCellFlags(2, 3, CELL_BLOCKS_WALKING), 0u);
    EXPECT_EQ(map.GetCellColumns()[1][1].m_flags, 0x3300u);
    SetDoorOpen(map, "gate", true);
    EXPECT_EQ(map.GetCellColumns()[1][1].m_flags, 0u);
}

TEST_F(LocationTest, ServerReadsTheStepSurfaceFromTheColumns)
{
    SLvlFile lvl = Grid(3, 2);
    lvl.cells[2 * 2 + 1].words[0] = 0x00070100; // cell (2, 1): surface 7, one walking bit
    AddLocation("steps", Settings("steps"), lvl);
    m_map->Load("steps");
    SMapCell** columns = m_map->GetCellColumns();
    for (int32_t x : {4, 5})
        for (int32_t y : {2, 3})
            EXPECT_EQ((columns[uint32_t(x) >> 1][uint32_t(y) >> 1].m_flags >> 16) & 0xF, 7u);
    EXPECT_EQ((columns[0][0].m_flags >> 16) & 0xF, 0u);
}

TEST_F(LocationTest, PathFinderTestsCellsWithoutACall)
{
    SLvlFile lvl = Grid(4, 4);
    for (int32_t x = 0; x < 4; ++x)
        lvl.cells[std::size_t(x) * 4 + 2].words[0] = 0xF00; // row 2 of cells blocks walking
    AddLocation("wall", Settings("wall"), lvl);
    m_map->Load("wall");
    SMapCell** columns = m_map->GetCellColumns();
    const SPoint size = m_map->GetSubGridSize();
    int blocked = 0;
    for (int32_t y = 1; y < size.m_y; ++y)
        for (int32_t x = 1; x < size.m_x; ++x)
            if (m_map->IsInside(x, y) && TestSubCellFlags(columns, size, x, y, CELL_BLOCKS_WALKING) != 0)
            {
                ++blocked;
                EXPECT_TRUE(y == 4 || y == 5) << x << "," << y;
            }
    EXPECT_EQ(blocked, 2 * 7);
}
} // namespace
