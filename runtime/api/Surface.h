// The drawing target the client library hands to the sprite operations, and the
// rectangle they take. Both cross the library boundary, so their layouts are fixed.
#pragma once

#include <cstdint>

// {left, top, right, bottom}; right and bottom are exclusive.
struct SRect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(SRect) == 16);

// A surface of 16-bit pixels (8-bit for masks): the clip rectangle comes first, in
// the order top, left, right, bottom; pixel (x, y) lies at bits + x * depth + y * pitch.
struct SSurfaceDesc
{
    int32_t top;
    int32_t left;
    int32_t right;
    int32_t bottom;
    void* bits;
    int32_t pitch;
};
