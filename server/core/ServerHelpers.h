// Small number and text helpers the whole game logic shares: rounding, the three
// random helpers over the run-time library's 15-bit generator, and formatting into
// a fixed text record. Each random helper has a form over one given draw, so that
// the arithmetic can be checked on chosen draws.
#pragma once

#include "runtime/Text260.h"

#include <cstdint>

// Halves go away from zero; 0.0 gives 0.
int32_t RoundToInt(float x);

// lo to hi, both included; lo without drawing when hi <= lo.
int32_t RandomRange(int32_t lo, int32_t hi);
int32_t RandomRangeOf(int32_t lo, int32_t hi, int draw);
// lo without drawing when hi is not above lo.
float RandomFloat(float lo, float hi);
float RandomFloatOf(float lo, float hi, int draw);
// 0 without drawing for p <= 0, 1 without drawing for p > 1.
int32_t RandomChance(float p);
int32_t RandomChanceOf(float p, int draw);
// Whether the helper needs a draw at all for these bounds.
bool RandomRangeDraws(int32_t lo, int32_t hi);
bool RandomChanceDraws(float p);

// At most 259 characters and a terminator into the text part; the length word is
// left as it was. Returns the number of characters the format produced.
int32_t FormatText260(SText260* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
