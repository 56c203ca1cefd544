// The seven attributes of a person with their effects, and their setters, which
// change only the pending-change record.
#include "runtime/api/ItemSpecials.h"
#include "server/rules/RoleRules.h"
#include "server/rules/RoleSystem.h"

#include <cstdint>

namespace
{
// The effect of each attribute, in attribute order (perception's id comes before
// dexterity's, unlike the words).
constexpr int32_t kAttributeEffect[ATTRIBUTE_COUNT] = {
    IDSPEC_STRENGTH,     IDSPEC_CONSTITUTION, IDSPEC_DEXTERITY, IDSPEC_PERCEPTION,
    IDSPEC_INTELLIGENCE, IDSPEC_WISDOM,       IDSPEC_LUCK,
};
int32_t Saturate(double value)
{
    if (value >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (value <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
} // namespace

int32_t CRoleSystem::GetAttribute(int32_t id, EAttribute attribute)
{
    if (attribute < 0 || attribute >= ATTRIBUTE_COUNT)
        return 1;
    Select(id);
    int32_t value = rules::R(
        ApplyStatesToFloat(static_cast<float>(m_selected.m_words[attribute]), kAttributeEffect[attribute]));
    if (m_pendingOn)
        value += m_pending.m_words[attribute];
    if (attribute == ATTR_INTELLIGENCE && GetSkill(id, SKILL_TALKING) >= 10)
        value += 2;
    else if (attribute == ATTR_WISDOM && GetSkill(id, SKILL_TALKING) >= 5)
        value += 1;
    return ClampInt(value, 1, rules::MaxPrimaryValue());
}

int32_t CRoleSystem::SetAttribute(int32_t id, EAttribute attribute, int32_t value, int32_t direct)
{
    if (attribute < 0 || attribute >= ATTRIBUTE_COUNT)
        return 0;
    Select(id);
    if (value > rules::MaxPrimaryValue() || value < 1)
        return 0;
    // The words may come from a client: the sums are made wide.
    const int32_t base = m_selected.m_words[attribute];
    int32_t& pending = m_pending.m_words[attribute];
    int32_t& pendingPoints = m_pending.m_words[ROLE_ATTRIBUTE_POINTS];
    const int64_t current = static_cast<int64_t>(base) + pending;
    if (value == current)
        return 1;
    if (direct)
    {
        pending = static_cast<int32_t>(static_cast<int64_t>(value) - base);
        return 1;
    }
    if (value < base)
        return 0;
    if (value < current)
    {
        // Lowering returns what each step cost when it was raised: n points for the
        // step down from n, summed over value + 1 .. current in closed form, since
        // a client's word may put current far away.
        const int64_t steps = current - value;
        const double refund = static_cast<double>(steps) * static_cast<double>(value + 1 + current) / 2.0;
        pendingPoints = Saturate(static_cast<double>(pendingPoints) + refund);
        pending = Saturate(static_cast<double>(pending) - static_cast<double>(steps));
        return 1;
    }
    // Raising to n costs n points; a raise the pool cannot pay for stops there.
    for (int64_t n = current + 1; n <= value; ++n)
    {
        if (static_cast<int64_t>(m_selected.m_words[ROLE_ATTRIBUTE_POINTS]) + pendingPoints < n)
            break;
        pendingPoints = static_cast<int32_t>(pendingPoints - n);
        ++pending;
    }
    return 1;
}
