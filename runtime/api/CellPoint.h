// SCellPoint: one sub-cell of a location's grid, as cell groups, the persons' paths
// and their footprints store it.
#pragma once

#include <cstdint>

struct SCellPoint
{
    int32_t x;
    int32_t y;
};
static_assert(sizeof(SCellPoint) == 8);
