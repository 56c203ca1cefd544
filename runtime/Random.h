// The system's random source: the classic 15-bit linear congruential generator
// (x = x * 214013 + 2531011, result bits 16 to 30), seedable so that results and
// tests repeat. Each module that links the run-time library has its own state.
#pragma once

#include <cstdint>

constexpr int RANDOM_MAX = 32767;

void SeedRandom(uint32_t seed);
int Random(); // 0 .. RANDOM_MAX
