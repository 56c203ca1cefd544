// What the formula tests share: a person of role words, effect records and a
// fixture that makes a table-driven rules object under either rule set.
#pragma once

#include "ServerFixture.h"
#include "TableRules.h"
#include "runtime/CVarList.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace rolestest
{
// The person every case asks about.
constexpr int32_t ID = 1;

constexpr uint32_t ABS = SPECF_VALUE_CHANGE_ABSOLUTE | SPECF_TIME_PERMANENT;
constexpr uint32_t REL = SPECF_VALUE_CHANGE_RELATIVE | SPECF_TIME_PERMANENT;
constexpr uint32_t REP = SPECF_VALUE_REPLACE | SPECF_TIME_PERMANENT;

inline SRoleState Eff(int32_t special, int32_t value, uint32_t flags)
{
    return SRoleState{special, value, flags, 0, 0};
}

constexpr int32_t Sk(ESkill skill)
{
    return ROLE_SKILLS + static_cast<int32_t>(skill);
}

// Every attribute 10, everything else 0 (level 1), then the given words.
inline SRoleData Person(std::initializer_list<std::pair<int32_t, int32_t>> words)
{
    SRoleData data{};
    for (int32_t a = 0; a < ATTRIBUTE_COUNT; ++a)
        data.m_words[a] = 10;
    data.m_words[ROLE_EQUIPMENT_INVENTORY] = -1;
    for (const auto& [word, value] : words)
        data.m_words[word] = value;
    return data;
}

inline SItemData Item(int32_t kind, uint32_t flags = 0)
{
    SItemData data;
    data.m_kind = kind;
    data.m_flags = flags;
    return data;
}

using World = std::function<void(CTableRules&)>;
using Getter = std::function<double(CTableRules&)>;

class RoleFormulaTest : public servertest::ServerTest
{
  protected:
    std::unique_ptr<CTableRules> Make(int32_t addon, const SRoleData& person, const World& world = nullptr)
    {
        gv_addon->SetInt(addon);
        auto rules = std::make_unique<CTableRules>();
        rules->m_roles[ID] = person;
        if (world)
            world(*rules);
        return rules;
    }
};
} // namespace rolestest
