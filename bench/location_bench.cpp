// Cell flag tests over a 512 x 512 sub-cell grid in a path finder's pattern (a
// sub-cell and its eight neighbours, the sub-cells taken in the scattered order of
// an open list): through the inline cell function over the
// map's columns, against the same tests on a plain array of one word a sub-cell,
// and through the map's virtual operation. The last benchmark times the first two
// in one loop and reports their ratio.
#include "gamedata/HostLocationMap.h"
#include "host/DefaultAllocator.h"
#include "runtime/Allocation.h"
#include "runtime/Services.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace
{
constexpr int32_t SUB = 512;
constexpr int32_t CELLS = SUB / 2;
constexpr int VISITS = 65536;

struct SGrid
{
    SGrid()
    {
        if (g_pMemoryManager == nullptr)
            CreateDefaultAllocator();
        // The map owns the columns from here on and frees them as it clears.
        map.m_ppColumns = static_cast<SMapCell**>(SysAlloc(sizeof(SMapCell*) * CELLS));
        for (int32_t x = 0; x < CELLS; ++x)
            map.m_ppColumns[x] = static_cast<SMapCell*>(SysAlloc(sizeof(SMapCell) * CELLS));
        map.m_columns = map.m_rows = CELLS;
        map.m_subColumns = map.m_subRows = SUB;
        plain.assign(std::size_t(SUB) * SUB, 0);
        uint32_t seed = 12345;
        for (int i = 0; i < VISITS; ++i)
        {
            seed = seed * 1103515245 + 12345;
            int32_t x = 1 + int32_t((seed >> 8) % (SUB - 2));
            seed = seed * 1103515245 + 12345;
            int32_t y = 1 + int32_t((seed >> 8) % (SUB - 2));
            visits.push_back({x, y});
        }
        for (int32_t x = 0; x < CELLS; ++x)
            for (int32_t y = 0; y < CELLS; ++y)
            {
                map.m_ppColumns[x][y] = SMapCell{};
                for (int32_t s = 0; s < 4; ++s)
                {
                    seed = seed * 1103515245 + 12345;
                    if ((seed >> 16) % 5 != 0)
                        continue;
                    int32_t sx = 2 * x + (s & 1), sy = 2 * y + (s >> 1);
                    map.m_ppColumns[x][y].m_flags |= CELL_BLOCKS_WALKING << s;
                    plain[std::size_t(sy) * SUB + sx] = CELL_BLOCKS_WALKING;
                }
            }
    }

    // Every interior sub-cell with its eight neighbours: the free ones counted.
    uint32_t Inline() const
    {
        SMapCell* const* columns = map.m_ppColumns;
        const SPoint size{SUB, SUB};
        uint32_t free = 0;
        for (const SCellPoint& at : visits)
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    free += TestSubCellFlags(columns, size, at.x + dx, at.y + dy, CELL_BLOCKS_WALKING) == 0;
        return free;
    }

    uint32_t Plain() const
    {
        const uint32_t* cells = plain.data();
        uint32_t free = 0;
        for (const SCellPoint& at : visits)
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    free += (cells[std::size_t(at.y + dy) * SUB + std::size_t(at.x + dx)] &
                             CELL_BLOCKS_WALKING) == 0;
        return free;
    }

    uint32_t Virtual()
    {
        CLocationMap& location = map;
        uint32_t free = 0;
        for (const SCellPoint& at : visits)
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    free += location.TestCellFlags(at.x + dx, at.y + dy, CELL_BLOCKS_WALKING) == 0;
        return free;
    }

    CHostLocationMap map;
    std::vector<uint32_t> plain;
    std::vector<SCellPoint> visits;
};

SGrid& Grid()
{
    static SGrid grid;
    return grid;
}

void BM_InlineCellFunction(benchmark::State& state)
{
    SGrid& grid = Grid();
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.Inline());
}
BENCHMARK(BM_InlineCellFunction);

void BM_PlainArray(benchmark::State& state)
{
    SGrid& grid = Grid();
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.Plain());
}
BENCHMARK(BM_PlainArray);

void BM_VirtualSlot(benchmark::State& state)
{
    SGrid& grid = Grid();
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.Virtual());
}
BENCHMARK(BM_VirtualSlot);

// Both in the same loop: "ratio" is the inline function's time over the array's;
// "same" is 1 when both counted the same free cells.
void BM_InlineOverPlainArray(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    SGrid& grid = Grid();
    Clock::duration inlined{}, plain{};
    bool same = true;
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        const uint32_t a = grid.Inline();
        benchmark::DoNotOptimize(a);
        auto t1 = Clock::now();
        const uint32_t b = grid.Plain();
        benchmark::DoNotOptimize(b);
        auto t2 = Clock::now();
        inlined += t1 - t0;
        plain += t2 - t1;
        same = same && a == b;
    }
    state.counters["ratio"] = double(inlined.count()) / double(plain.count());
    state.counters["same"] = same ? 1 : 0;
}
BENCHMARK(BM_InlineOverPlainArray);
} // namespace
