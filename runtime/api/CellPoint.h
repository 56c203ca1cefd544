// SCellPoint: one sub-cell of a location's grid, as cell groups and the persons'
// paths store it.
#pragma once

#include <cstdint>

struct SCellPoint
{
    int32_t x;
    int32_t y;
};
static_assert(sizeof(SCellPoint) == 8);
