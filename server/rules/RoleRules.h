// The pieces every rules formula shares: the rule set and limits from the console
// variables, and the notation of the formulas (R rounds, T truncates).
#pragma once

#include "runtime/CVarList.h"
#include "server/core/ServerHelpers.h"

#include <cstdint>

namespace rules
{
// The add-on rules apply while gv_addon is non-zero.
inline bool Addon()
{
    return gv_addon != nullptr && gv_addon->m_nValue != 0;
}
inline int32_t MaxPrimaryValue()
{
    return ch_max_primary_value != nullptr ? ch_max_primary_value->m_nValue : 30;
}
inline int32_t MaxSkillValue()
{
    return ch_max_skill_value != nullptr ? ch_max_skill_value->m_nValue : 15;
}
inline bool StrongBackCheat()
{
    return ch_KrepkajaSpina != nullptr && ch_KrepkajaSpina->m_nValue != 0;
}

// Every formula is worked in single precision: its values are floats, its
// constants f constants, each product and sum rounded as a float variable rounds
// it, and the effect sum comes back into it as a float (ApplyStatesToFloat).
// R and T take that float only: a double handed to them would be a formula
// worked in another precision, so the build refuses it (and an integer, which
// has to say where it becomes a float).
//
// A float at or beyond the integer range (an effect value or a weight near the
// ends of a word) gives the nearest end instead of an undefined conversion.
inline int32_t R(float x)
{
    if (x >= 2147483648.0f)
        return INT32_MAX;
    if (x <= -2147483648.0f)
        return INT32_MIN;
    return RoundToInt(x);
}
inline int32_t T(float x)
{
    if (x >= 2147483648.0f)
        return INT32_MAX;
    if (x <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(x);
}
template <typename X> int32_t R(X) = delete;
template <typename X> int32_t T(X) = delete;
} // namespace rules
