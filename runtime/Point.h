// SPoint: a pair of 32-bit values (a position, a size, a grid extent), passed by value.
#pragma once

#include <cstdint>

struct SPoint
{
    int32_t m_x = 0;
    int32_t m_y = 0;
};
static_assert(sizeof(SPoint) == 8);
