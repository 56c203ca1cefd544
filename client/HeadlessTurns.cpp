// The headless client's line for each change of the frames' turn-based flag.
#include "client/HeadlessTurns.h"

#include "client/HeadlessServices.h"

#include <cstdio>

namespace
{
int32_t s_turnBased = 0;
} // namespace

void HeadlessTurnBasedFlag(int32_t turnBased)
{
    if (turnBased == s_turnBased)
        return;
    s_turnBased = turnBased;
    char line[64];
    std::snprintf(line, sizeof(line), "Headless client: turn-based %d", turnBased);
    PrintConsoleLine(line);
}

int32_t HeadlessTurnBasedNow()
{
    return s_turnBased;
}
