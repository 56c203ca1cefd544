// The path finder's straight-line tests: sight, free lines of fire, and the
// straightening's moves of a one-cell walker and of a whole body.
#include "server/world/PathFinder.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Line ends from outside (clients' points) are taken only this far from the grid;
// beyond it the float walk could not be trusted, and every such line crosses cells
// outside anyway.
constexpr int32_t LINE_REACH = 65536;

// The digital line between two cells: the steps k = 1 .. |major| - 1, the minor
// coordinate trunc(from + sign * acc_k + 0.5) with a single-precision slope
// accumulated step by step. test(x, y) answers whether a cell passes.
template <class Test> bool WalkLine(int32_t x0, int32_t y0, int32_t dx, int32_t dy, Test&& test)
{
    const int32_t adx = std::abs(dx);
    const int32_t ady = std::abs(dy);
    if (adx > ady)
    {
        const float slope = static_cast<float>(ady) / static_cast<float>(adx);
        const int32_t sx = dx > 0 ? 1 : -1;
        const float sy = dy < 0 ? -1.0f : 1.0f;
        float acc = 0.0f;
        for (int32_t k = 1; k < adx; ++k)
        {
            acc = acc + slope;
            const int32_t y = static_cast<int32_t>(static_cast<float>(y0) + sy * acc + 0.5f);
            if (!test(x0 + sx * k, y))
                return false;
        }
        return true;
    }
    if (ady == 0)
        return true;
    const float slope = static_cast<float>(adx) / static_cast<float>(ady);
    const int32_t sy = dy > 0 ? 1 : -1;
    const float sx = dx < 0 ? -1.0f : 1.0f;
    float acc = 0.0f;
    for (int32_t k = 1; k < ady; ++k)
    {
        acc = acc + slope;
        const int32_t x = static_cast<int32_t>(static_cast<float>(x0) + sx * acc + 0.5f);
        if (!test(x, y0 + sy * k))
            return false;
    }
    return true;
}
} // namespace

int32_t CPathFinder::IsLinePassable(int32_t x0, int32_t y0, int32_t dx, int32_t dy)
{
    return TestLineBetween(x0, y0, int64_t(x0) + dx, int64_t(y0) + dy, nullptr,
                           [this](int32_t x, int32_t y)
                           { return TestSubCellFlags(m_pColumns, m_size, x, y, CELL_BLOCKS_SIGHT) == 0; });
}

int32_t CPathFinder::IsLineFree(int32_t x0, int32_t y0, int32_t x1, int32_t y1, SCellPoint* blocked,
                                int32_t ignoredId)
{
    return TestLineBetween(x0, y0, x1, y1, blocked,
                           [this, ignoredId](int32_t x, int32_t y)
                           { return IsCellFreeFor(x, y, ignoredId) != 0; });
}

template <class Test>
int32_t CPathFinder::TestLineBetween(int32_t x0, int32_t y0, int64_t x1, int64_t y1, SCellPoint* blocked,
                                     Test&& test)
{
    const int64_t dx = x1 - x0;
    const int64_t dy = y1 - y0;
    // Two cells that touch: nothing lies between them.
    if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1)
        return 1;
    auto far = [this](int64_t x, int64_t y)
    { return x < -LINE_REACH || y < -LINE_REACH || x > m_width + LINE_REACH || y > m_height + LINE_REACH; };
    // Ends so far out can only be joined through cells outside the grid, which
    // block: the answer is "blocked", at the start.
    if (far(x0, y0) || far(x1, y1))
    {
        if (blocked != nullptr)
            *blocked = SCellPoint{x0, y0};
        return 0;
    }
    // Outside the grid a cell blocks sight and is not free.
    return WalkLine(x0, y0, static_cast<int32_t>(dx), static_cast<int32_t>(dy),
                    [&](int32_t x, int32_t y)
                    {
                        if (blocked != nullptr)
                            *blocked = SCellPoint{x, y};
                        return m_pColumns != nullptr && Inside(x, y) && test(x, y);
                    })
               ? 1
               : 0;
}

int32_t CPathFinder::IsLineFreeSingle(const SCellPoint* from, const SCellPoint* to)
{
    return WalkLine(from->x, from->y, to->x - from->x, to->y - from->y,
                    [this](int32_t x, int32_t y) { return IsPassable(x, y); })
               ? 1
               : 0;
}

int32_t CPathFinder::IsLineFreeForFootprint(const SCellPoint* from, const SCellPoint* to)
{
    const int32_t dx = to->x - from->x;
    const int32_t dy = to->y - from->y;
    const bool majorX = std::abs(dx) > std::abs(dy);
    const int32_t major = majorX ? dx : dy;
    const int32_t minor = majorX ? dy : dx;
    const int32_t steps = std::abs(major);
    const int32_t majorStep = major > 0 ? 1 : -1;
    const int32_t majorFrom = majorX ? from->x : from->y;
    const int32_t minorFrom = majorX ? from->y : from->x;
    auto test = [&](int32_t majorAt, int32_t minorAt)
    { return majorX ? IsPassable(majorAt, minorAt) : IsPassable(minorAt, majorAt); };
    if (minor == 0)
    {
        for (int32_t k = 1; k < steps; ++k)
            if (!test(majorFrom + majorStep * k, minorFrom))
                return 0;
        return 1;
    }
    // The wider walk: both deltas one longer, so that the last cell tested lies past
    // the destination's row or column, and the corner cell before every step on
    // which the line moves to the next minor row.
    const float slope = static_cast<float>(std::abs(minor) + 1) / static_cast<float>(steps + 1);
    const float sign = minor < 0 ? -1.0f : 1.0f;
    auto minorOf = [&](float acc)
    { return static_cast<int32_t>(static_cast<float>(minorFrom) + sign * acc + 0.5f); };
    float before = 0.0f;   // acc_(k-2)
    float previous = 0.0f; // acc_(k-1)
    for (int32_t k = 1; k <= steps; ++k)
    {
        const float acc = previous + slope;
        if (k >= 2 && static_cast<int32_t>(previous) != static_cast<int32_t>(acc) &&
            !test(majorFrom + majorStep * (k - 1), minorOf(before)))
            return 0;
        if (!test(majorFrom + majorStep * k, minorOf(acc)))
            return 0;
        before = previous;
        previous = acc;
    }
    return 1;
}
