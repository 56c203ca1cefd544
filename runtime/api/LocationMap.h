// The current location as Server and the client library see it: the records of its
// description tables, the cell grid and the 32 operations of the host's location
// map, whose order is part of the interface. The cell arithmetic is inline here so
// that a path finder can take the columns once and test cells without a call.
//
// The grid is stored in cells of 2 x 2 sub-cells; every (x, y) below is a sub-cell.
// Sub-cell (x, y) lies in column x >> 1, row y >> 1, and is number
// s = (x & 1) + 2 * (y & 1) within its cell. A flag kind 1 << 4k owns bits 4k to
// 4k + 3 of the cell's flags, bit 4k + s for sub-cell s. Bits 16 to 19 hold the
// step surface of the whole cell instead.
#pragma once

#include "runtime/Point.h"
#include "runtime/Text260.h"
#include "runtime/api/CellPoint.h"

#include <cassert>
#include <cstdint>

class CSprite;

// Location flags.
constexpr uint32_t LOCATION_INTERNAL = 1;
constexpr uint32_t LOCATION_EXIT_TO_GLOBALMAP = 2;

// Flag kinds of the cells that Server uses.
constexpr uint32_t CELL_BLOCKS_WALKING = 0x100;
constexpr uint32_t CELL_BLOCKS_SIGHT = 0x1000;

struct SMapCell
{
    uint32_t m_flags;
    uint32_t m_words[3];
    int32_t m_values[4]; // the file's signed 16-bit values
    uint32_t m_extra[2]; // 0 after loading
};
static_assert(sizeof(SMapCell) == 40);

struct SMdscRecord
{
    int32_t m_x;
    int32_t m_y;
    int32_t m_word0;
    int32_t m_word1;
};
static_assert(sizeof(SMdscRecord) == 16);

struct SObjectDesc
{
    uint32_t m_flags = 0; // in the animated objects, value 2 is the visibility bit
    SText260 m_name;
    int32_t m_x = 0;
    int32_t m_y = 0;
    uint32_t m_value = 0;
};
static_assert(sizeof(SObjectDesc) == 280);

struct STriggerDesc
{
    SText260 m_name;
    int32_t m_x = 0; // top-left corner of the mask on the map, in pixels
    int32_t m_y = 0;
    int32_t m_bitmap = 0; // the mask's sprite number
};
static_assert(sizeof(STriggerDesc) == 276);

// The file's texts 1, 3, 2, 4, 5, 6 in this order: element 0 is the door's name,
// element 3 the cell group that the closed door blocks.
struct SDoorRecord
{
    SText260 m_texts[6];
};
static_assert(sizeof(SDoorRecord) == 1584);

struct SCellGroupDesc
{
    int32_t m_count = 0;
    SCellPoint* m_pCells = nullptr; // from the allocation operator
};

// Where a sub-cell's bits lie: its cell's flags word and the shift of sub-cell s.
struct SSubCell
{
    uint32_t* m_pFlags;
    uint32_t m_shift;
};

// The one place of the cell arithmetic. Unchecked in release builds: callers test
// CLocationMap::IsInside first.
inline SSubCell LocateSubCell(SMapCell* const* columns, SPoint subGridSize, int32_t x, int32_t y)
{
    assert(x >= 0 && x < subGridSize.m_x && y >= 0 && y < subGridSize.m_y);
    (void)subGridSize;
    const uint32_t ux = static_cast<uint32_t>(x);
    const uint32_t uy = static_cast<uint32_t>(y);
    return {&columns[ux >> 1][uy >> 1].m_flags, (ux & 1) + 2 * (uy & 1)};
}

inline uint32_t TestSubCellFlags(SMapCell* const* columns, SPoint subGridSize, int32_t x, int32_t y,
                                 uint32_t kinds)
{
    SSubCell cell = LocateSubCell(columns, subGridSize, x, y);
    return *cell.m_pFlags & (kinds << cell.m_shift);
}

inline void SetSubCellFlags(SMapCell* const* columns, SPoint subGridSize, int32_t x, int32_t y,
                            uint32_t kinds)
{
    SSubCell cell = LocateSubCell(columns, subGridSize, x, y);
    *cell.m_pFlags |= kinds << cell.m_shift;
}

inline void ClearSubCellFlags(SMapCell* const* columns, SPoint subGridSize, int32_t x, int32_t y,
                              uint32_t kinds)
{
    SSubCell cell = LocateSubCell(columns, subGridSize, x, y);
    *cell.m_pFlags &= ~(kinds << cell.m_shift);
}

// The getters of records do not test their index: callers pass one below the
// matching count, or a result of the matching Find. Texts and records stay the
// map's and stay valid until the next Load. Only the host destroys the map; its
// destructor comes after the 32 operations, so it moves none of them.
// clang-format off
class CLocationMap
{
  public:
    virtual uint32_t GetWeather() = 0;                                  // 0
    virtual void SetMapSize(int32_t width, int32_t height) = 0;         // 1
    virtual const char* GetString(uint32_t id) = 0;                     // 2: null when absent
    virtual int32_t FindTdsc(const char* name) = 0;                     // 3: index or -1
    virtual int32_t FindSdsc(const char* name) = 0;                     // 4
    virtual int32_t FindDoor(const char* name) = 0;                     // 5
    virtual int32_t FindCellGroup(const char* name) = 0;                // 6
    virtual STriggerDesc* GetTdsc(int32_t i) = 0;                       // 7
    virtual SMdscRecord* GetMdsc(int32_t i) = 0;                        // 8
    virtual SObjectDesc* GetSdsc(int32_t i) = 0;                        // 9
    virtual SObjectDesc* GetAdsc(int32_t i) = 0;                        // 10
    virtual SDoorRecord* GetDoor(int32_t i) = 0;                        // 11
    virtual SCellGroupDesc* GetCellGroup(int32_t i) = 0;                // 12
    virtual CSprite* GetTriggerBitmaps() = 0;                           // 13: element n is sprite n
    virtual int32_t GetMdscCount() = 0;                                 // 14
    virtual int32_t GetAdscCount() = 0;                                 // 15
    virtual int32_t GetSdscCount() = 0;                                 // 16
    virtual SPoint GetGridSize() = 0;                                   // 17: cells
    virtual SPoint GetSubGridSize() = 0;                                // 18: sub-cells
    virtual SPoint GetMapSize() = 0;                                    // 19: pixels
    virtual const char* GetPackName() = 0;                              // 20
    virtual const char* GetName() = 0;                                  // 21
    virtual const char* GetFolder() = 0;                                // 22
    virtual SMapCell** GetCellColumns() = 0;                            // 23
    virtual uint32_t GetFlags() = 0;                                    // 24
    virtual uint32_t TestCellFlags(int32_t x, int32_t y, uint32_t kinds) = 0;  // 25
    virtual void SetCellFlags(int32_t x, int32_t y, uint32_t kinds) = 0;       // 26
    virtual void ClearCellFlags(int32_t x, int32_t y, uint32_t kinds) = 0;     // 27
    virtual int32_t IsInside(int32_t x, int32_t y) = 0;                 // 28: sub-row and sub-column 0 are outside
    virtual void ClearGroupFlags(int32_t group, uint32_t kinds) = 0;    // 29
    virtual void SetGroupFlags(int32_t group, uint32_t kinds) = 0;      // 30
    virtual void Load(const char* name) = 0;                            // 31: throws CException
    virtual ~CLocationMap() = default;
};
// clang-format on
