// The performance counter and the millisecond clock. The counter can be replaced
// by a test so that the timer's arithmetic is checked on chosen values.
#pragma once

#include <cstdint>

namespace plat
{
int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();
// Replaces the counter until called again with null (back to the monotonic clock).
void SetPerformanceCounterSource(int64_t (*counter)(), int64_t frequency);
// Milliseconds of a monotonic clock, wrapping at 2^32.
uint32_t TimeGetTime();
void SleepMilliseconds(uint32_t ms);
} // namespace plat
