// The script language's conversions of doubles into integers and texts.
#include "server/script/ScriptValues.h"

#include "runtime/NumberText.h"

#include <cstdio>

int32_t ScriptToInt(double value)
{
    // Written as one range test so that NaN fails it too.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t ScriptToDword(double value)
{
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

float ScriptToFloat(double value)
{
    return DoubleToFloat(value);
}

void FormatScriptInt(char* out, uint32_t size, double value)
{
    std::snprintf(out, size, "%i", ScriptToInt(value));
}

void FormatScriptDword(char* out, uint32_t size, double value)
{
    std::snprintf(out, size, "%u", ScriptToDword(value));
}

void FormatScriptFloat(char* out, uint32_t size, double value)
{
    FormatGeneral(out, size, value);
}
