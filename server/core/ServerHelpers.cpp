// Rounding, the random helpers and the fixed-record formatter of the game logic.
#include "server/core/ServerHelpers.h"

#include "runtime/Random.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

int32_t RoundToInt(float x)
{
    return static_cast<int32_t>(x > 0.0f ? x + 0.5f : x - 0.5f);
}

bool RandomRangeDraws(int32_t lo, int32_t hi)
{
    return hi > lo;
}

// Kept as the game has always computed it: the 0.99999 widening means that for
// (0, 1) every draw from 16384 up already gives 1, so hi is far likelier than
// "only on the top draw" would suggest, and saved games and balance rely on it.
int32_t RandomRangeOf(int32_t lo, int32_t hi, int draw)
{
    if (hi <= lo)
        return lo;
    const double r = static_cast<double>(draw) / RANDOM_MAX;
    // The step may pass the int range when the bounds lie far apart (a script's);
    // lo plus the step always lies within lo and hi.
    const int64_t step = static_cast<int64_t>(std::trunc(r * (static_cast<double>(hi) - lo + 0.99999)));
    return static_cast<int32_t>(lo + step);
}

int32_t RandomRange(int32_t lo, int32_t hi)
{
    return RandomRangeDraws(lo, hi) ? RandomRangeOf(lo, hi, Random()) : lo;
}

float RandomFloatOf(float lo, float hi, int draw)
{
    if (!(hi > lo))
        return lo;
    return lo + (hi - lo) * static_cast<float>(draw) / RANDOM_MAX;
}

float RandomFloat(float lo, float hi)
{
    return hi > lo ? RandomFloatOf(lo, hi, Random()) : lo;
}

bool RandomChanceDraws(float p)
{
    return p > 0.0f && !(p > 1.0f);
}

// Kept: a probability of exactly 1.0 still fails on the top draw (32767 / 32767
// is not below 1); only a value above 1 always succeeds.
int32_t RandomChanceOf(float p, int draw)
{
    if (p <= 0.0f)
        return 0;
    if (p > 1.0f)
        return 1;
    return static_cast<double>(draw) / RANDOM_MAX < p ? 1 : 0;
}

int32_t RandomChance(float p)
{
    return RandomChanceDraws(p) ? RandomChanceOf(p, Random()) : RandomChanceOf(p, 0);
}

int32_t FormatText260(SText260* text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int count = std::vsnprintf(text->m_text, sizeof(text->m_text), format, args);
    va_end(args);
    return count;
}
