// The performance counter and the millisecond clock over the monotonic clock.
#include "platform/Clock.h"

#include <time.h>

namespace plat
{
namespace
{
// Readings come from the installed counter and its frequency together, or from monotonic
// nanoseconds at a billion per second when none is installed. TimeGetTime and the sleep ignore the
// installed source.
int64_t (*s_counter)() = nullptr;
int64_t s_frequency = 0;

int64_t MonotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
} // namespace

int64_t QueryPerformanceCounter()
{
    return s_counter ? s_counter() : MonotonicNanoseconds();
}

int64_t QueryPerformanceFrequency()
{
    return s_counter ? s_frequency : 1000000000LL;
}

void SetPerformanceCounterSource(int64_t (*counter)(), int64_t frequency)
{
    s_counter = counter;
    s_frequency = frequency;
}

uint32_t TimeGetTime()
{
    // The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
    return static_cast<uint32_t>(MonotonicNanoseconds() / 1000000LL);
}

void SleepMilliseconds(uint32_t ms)
{
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // An interrupted nanosleep leaves the remaining time in ts, so the next round sleeps only the
    // rest.
    while (nanosleep(&ts, &ts) != 0)
    {
    }
}
} // namespace plat
