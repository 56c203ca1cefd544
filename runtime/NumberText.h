// The console's number readers and writers. They behave as the C library's
// atoi/atof/strtol and printf did on the 32-bit system the texts come from, in the
// "C" locale whatever the process locale is: decimal only for atof (no hexadecimal
// floats, no "inf" or "nan"), and 32-bit saturation where strtol saturated.
#pragma once

#include <cstddef>
#include <cstdint>

// atoi: optional blanks and sign, then digits up to the first other character;
// 0 when there are none. Saturates at the 32-bit limits.
int32_t ReadDecimalInt(const char* text);
// atof without the hexadecimal, "inf" and "nan" forms: optional blanks and sign,
// digits with an optional point, an optional exponent; 0.0 when there is no number.
// Overflow gives an infinity and underflow 0, as strtod does.
double ReadDecimalDouble(const char* text);
// strtol base 16 on a text IsHexString accepts: the "0x" prefix, then digits;
// values above 2147483647 saturate to it.
int32_t ReadHexInt(const char* text);

// A double as a 32-bit float: values beyond the float range become infinities.
float DoubleToFloat(double value);
// Truncation toward zero into 32 bits: NaN gives 0 and values outside the range
// the nearest limit (the plain conversion is undefined there).
int32_t TruncateToInt32(double value);

// printf "%g" and "%f" (six decimals) in the "C" locale; the result is cut to
// the buffer and always terminated.
void FormatGeneral(char* out, std::size_t size, double value);
void FormatFixed6(char* out, std::size_t size, double value);
