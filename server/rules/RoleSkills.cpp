// Skills, experience and level, reputation and the perk word of a person.
#include "runtime/api/ItemSpecials.h"
#include "server/rules/RoleRules.h"
#include "server/rules/RoleSystem.h"

#include <cstdint>

namespace
{
constexpr int32_t MAX_EXPERIENCE = 500000;
constexpr int32_t MAX_LEVEL = 99;
} // namespace

int32_t CRoleSystem::GetSkill(int32_t id, int32_t skill)
{
    // Beyond the 27 words lies other data; a negative number would read before them.
    if (skill < 0 || skill >= SKILL_COUNT)
        return 0;
    Select(id);
    int32_t value = m_selected.m_words[ROLE_SKILLS + skill];
    if (m_pendingOn)
        value += m_pending.m_words[ROLE_SKILLS + skill];
    return ClampInt(value, 0, rules::MaxSkillValue());
}

int32_t CRoleSystem::GetExperience(int32_t id)
{
    Select(id);
    return ClampInt(m_selected.m_words[ROLE_EXPERIENCE], 0, MAX_EXPERIENCE);
}

int32_t CRoleSystem::GetLevel(int32_t id)
{
    const int32_t experience = GetExperience(id);
    // Level L begins at 50 L (L - 1).
    int32_t level = 1;
    while (level <= MAX_LEVEL && 50 * (level + 1) * level <= experience)
        ++level;
    return ClampInt(level, 1, MAX_LEVEL);
}

int32_t CRoleSystem::GetExperienceForLevel(int32_t n)
{
    // Far beyond the last level the threshold no longer fits a word; it stays at
    // the largest one.
    const int64_t wide = static_cast<int64_t>(n) * (50 * static_cast<int64_t>(n) + 50);
    return wide > INT32_MAX ? INT32_MAX : static_cast<int32_t>(wide);
}

int32_t CRoleSystem::GetReputation(int32_t id)
{
    Select(id);
    // The clamped word stays in the selected record; the person keeps its own.
    const int32_t stored = ClampInt(m_selected.m_words[ROLE_REPUTATION], m_reputationMin, m_reputationMax);
    m_selected.m_words[ROLE_REPUTATION] = stored;
    const int32_t value = rules::R(ApplyStatesToFloat(static_cast<float>(stored), IDSPEC_REPUTATION));
    return ClampInt(value, m_reputationMin, m_reputationMax);
}

int32_t CRoleSystem::GetPerks(int32_t id)
{
    Select(id);
    return m_selected.m_words[ROLE_PERKS];
}
