// The clock the server benches time their frames and baselines with, and its
// spans in the milliseconds their counters report.
#pragma once

#include <chrono>

namespace benchclock
{
using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}
} // namespace benchclock
