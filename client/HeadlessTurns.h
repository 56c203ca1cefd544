// The headless client's report of turn-based rounds: the turn-based flag that
// every server frame brings, printed each time it changes.
#pragma once

#include <cstdint>

// The flag of a received frame: "Headless client: turn-based %d" when it differs
// from the flag of the frame before (real time before the first).
void HeadlessTurnBasedFlag(int32_t turnBased);
// The flag of the last frame: 1 while the level plays in turns.
int32_t HeadlessTurnBasedNow();
