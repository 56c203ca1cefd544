// The path finder on a grid, a body, occupants and questions made from the bytes:
// every search and line test runs, and the answers are checked against the grid.
//
// Input: u8 columns, u8 rows (cells, 1 to 40 each); a byte a cell (low nibble: the
// sub-cells that block walking, high nibble: those that block sight); u8 footprint
// count (up to 15) and two signed bytes an offset; u8 occupant count and three bytes
// each (x, y, id); then questions of six bytes: kind, x0, y0, x1, y1, argument. A
// coordinate byte is signed and taken as it is, so that cells outside the grid are
// asked too; the kind's bit 7 makes the first point far outside instead.
#include "ClientStandIns.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Services.h"
#include "server/world/PathFinder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
struct SReader
{
    const uint8_t* p;
    size_t left;
    bool Take(uint8_t& out)
    {
        if (left == 0)
            return false;
        out = *p++;
        --left;
        return true;
    }
};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool Inside(int32_t x, int32_t y, int32_t w, int32_t h)
{
    return x >= 0 && y >= 0 && x < w && y < h;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CHeapManager heap;
    static CCVar clip("gv_clip_path_calc", 1, 0);
    g_pMemoryManager = &heap;
    gv_clip_path_calc = &clip;

    SReader in{data, size};
    uint8_t columns = 0, rows = 0;
    if (!in.Take(columns) || !in.Take(rows))
        return 0;
    columns = static_cast<uint8_t>(1 + columns % 40);
    rows = static_cast<uint8_t>(1 + rows % 40);
    std::vector<SMapCell> cells(static_cast<size_t>(columns) * rows, SMapCell{});
    std::vector<SMapCell*> pointers(columns);
    for (size_t c = 0; c < columns; ++c)
        pointers[c] = &cells[c * rows];
    for (SMapCell& cell : cells)
    {
        uint8_t b = 0;
        in.Take(b);
        cell.m_flags = static_cast<uint32_t>(b & 15) << 8 | static_cast<uint32_t>(b >> 4) << 12;
    }
    const int32_t w = 2 * columns;
    const int32_t h = 2 * rows;

    CPathFinder finder;
    if (!finder.Init(pointers.data(), w, h))
        return 0;
    uint8_t count = 0;
    in.Take(count);
    std::vector<SCellPoint> footprint;
    for (int i = 0; i < count % 16; ++i)
    {
        uint8_t x = 0, y = 0;
        in.Take(x);
        in.Take(y);
        footprint.push_back({static_cast<int8_t>(x) % 4, static_cast<int8_t>(y) % 4});
    }
    in.Take(count);
    for (int i = 0; i < count % 32; ++i)
    {
        uint8_t x = 0, y = 0, id = 0;
        in.Take(x);
        in.Take(y);
        in.Take(id);
        finder.SetCellOwner(static_cast<int8_t>(x), static_cast<int8_t>(y), id % 8);
    }

    SCellPoint points[12];
    for (;;)
    {
        uint8_t q[6];
        bool whole = true;
        for (uint8_t& b : q)
            whole = in.Take(b) && whole;
        if (!whole)
            break;
        int32_t x0 = static_cast<int8_t>(q[1]), y0 = static_cast<int8_t>(q[2]);
        const int32_t x1 = static_cast<int8_t>(q[3]), y1 = static_cast<int8_t>(q[4]);
        if (q[0] & 0x80)
        {
            x0 = q[1] & 1 ? INT32_MAX - q[1] : INT32_MIN + q[1];
            y0 = q[2] & 1 ? INT32_MAX - q[2] : INT32_MIN + q[2];
        }
        SPathRequest request{};
        request.m_fromX = x0;
        request.m_fromY = y0;
        request.m_toX = x1;
        request.m_toY = y1;
        request.m_clip = q[5] & 1;
        request.m_pFootprint = footprint.empty() ? nullptr : footprint.data();
        request.m_footprintCount = static_cast<int32_t>(footprint.size());
        request.m_goalOccupantId = q[5] % 3 == 0 ? -1 : q[5] % 8;
        request.m_pPath = points;
        request.m_pathCapacity = 1 + q[5] % 12;
        request.m_pathCount = -7;
        finder.BeginFrame();
        finder.SetFootprintStraightening(q[0] & 0x40 ? 1 : 0);
        switch (q[0] % 8)
        {
        case 0:
            if (finder.FindPath(&request))
            {
                Check(request.m_pathCount >= 0 && request.m_pathCount < request.m_pathCapacity);
                for (int32_t i = 0; i <= request.m_pathCount; ++i)
                    Check(Inside(points[i].x, points[i].y, w, h));
                Check(points[request.m_pathCount].x == x1 && points[request.m_pathCount].y == y1);
                const SCellPoint* way = finder.GetRawPath();
                const int32_t length = finder.GetRawPathLength();
                Check(length >= 2 && length <= 2 * (w + h));
                for (int32_t i = 1; i < length; ++i)
                    Check(std::abs(way[i].x - way[i - 1].x) <= 1 && std::abs(way[i].y - way[i - 1].y) <= 1);
                // The straightening's moves, for the request just served.
                finder.IsLineFreeSingle(&way[length - 1], &way[0]);
                finder.IsLineFreeForFootprint(&way[length - 1], &way[0]);
            }
            else
                Check(request.m_pathCount == -7);
            break;
        case 1:
            if (finder.FindFleePath(&request, q[5] * 4))
                Check(Inside(request.m_toX, request.m_toY, w, h) && finder.GetRawPathLength() >= 1);
            break;
        case 2:
        {
            SCellPoint out{};
            finder.FindNearestFreeCell(&out, &request, x0, y0);
            Check((out.x == x0 && out.y == y0) || (out.x >= 1 && out.y >= 1 && out.x < w && out.y < h));
            Check(request.m_goalOccupantId == -1);
            break;
        }
        case 3:
            finder.IsLinePassable(x0, y0, x1 * (q[5] + 1), y1 * (q[5] + 1));
            break;
        case 4:
        {
            SCellPoint blocked{};
            finder.IsLineFree(x0, y0, x1, y1, &blocked, q[5] % 8);
            break;
        }
        case 5:
            finder.IsFootprintBlocked(x0, y0, &request);
            finder.IsCellFreeFor(x1, y1, q[5] % 8);
            break;
        case 6:
            finder.SetCellOwner(x0, y0, q[5] % 8);
            Check(finder.GetCellOwner(x0, y0) == (Inside(x0, y0, w, h) ? q[5] % 8 : -1));
            finder.ClearCell(x1, y1);
            Check(finder.GetCellOwner(x1, y1) == -1);
            break;
        default:
            finder.Admit(q[5]);
            finder.GetFloorMaterial(x0, y0);
            break;
        }
    }
    finder.Free();
    Check(g_pOccupancy == nullptr);
    gv_clip_path_calc = nullptr;
    return 0;
}
