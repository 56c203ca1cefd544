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

// The formulas round in single precision: a double result becomes a float first.
inline int32_t R(double x)
{
    return RoundToInt(static_cast<float>(x));
}
inline int32_t T(double x)
{
    return static_cast<int32_t>(x);
}
} // namespace rules
