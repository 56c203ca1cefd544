// The numeric conventions of the script language: every value is a double, and
// the few places that want an integer take it through these conversions, so a
// script reads the same whatever the processor does with out-of-range numbers.
#pragma once

#include <cstdint>

// Truncation toward zero into 32 bits; NaN and every value whose truncation lies
// outside the 32-bit range give -2147483648, the value the scripts were written
// against (not the saturation of the console's readers).
int32_t ScriptToInt(double value);
// The low 32 bits of the value truncated toward zero to 64 bits; NaN and values
// of magnitude 2^63 or more give 0.
uint32_t ScriptToDword(double value);
// A float argument of a built-in: values beyond the float range become infinities.
float ScriptToFloat(double value);

// "%i", "%u" and "%g" (C locale) of a variable's value, cut to the buffer.
void FormatScriptInt(char* out, uint32_t size, double value);
void FormatScriptDword(char* out, uint32_t size, double value);
void FormatScriptFloat(char* out, uint32_t size, double value);
