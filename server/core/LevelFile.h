// What the server keeps of a location's settings script: its entrance points and
// its cell groups, and the direction names the script uses.
#pragma once

#include "runtime/api/CellPoint.h"

#include <cstdint>

struct SEntrancePoint
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t direction = 0; // coarse, 0 (up) to 7
};

struct SCellGroup
{
    static constexpr int32_t CAPACITY = 50;
    SCellPoint cells[CAPACITY] = {};
    int32_t count = 0;
    int32_t capacity = CAPACITY;
};

constexpr int32_t MAX_ENTRANCES = 50;
// Far above any real level; the groups beyond it are read and ignored, so that a
// damaged file cannot make the server hold groups without end.
constexpr int32_t MAX_CELL_GROUPS = 256;

// "UP" 0, "UP_LEFT" 1, "LEFT" 2, "DOWN_LEFT" 3, "DOWN" 4, "DOWN_RIGHT" 5,
// "RIGHT" 6, "UP_RIGHT" 7; any other word 0.
int32_t ParseDirection(const char* name);
