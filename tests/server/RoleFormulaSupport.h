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
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace rolestest
{
// The person every case asks about.
constexpr int32_t ID = 1;

// The three ways an effect changes a value. With a base of 10 and an effect of 25, before any
// limits, ABS gives 35, REL adds 25 % of the base for 12.5, and REP gives 25.
constexpr uint32_t ABS = SPECF_VALUE_CHANGE_ABSOLUTE | SPECF_TIME_PERMANENT;
constexpr uint32_t REL = SPECF_VALUE_CHANGE_RELATIVE | SPECF_TIME_PERMANENT;
constexpr uint32_t REP = SPECF_VALUE_REPLACE | SPECF_TIME_PERMANENT;

inline SRoleState Eff(int32_t special, int32_t value, uint32_t flags)
{
    return SRoleState{special, value, flags, 0, 0};
}

// Turns a skill into its index among the role words, so skills and attributes can stand in the
// same list for Person.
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
    // The given pairs are written last, so they override the defaults, and of two pairs for the
    // same word the later one counts.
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

// Where the worn items of the person sit in the item table.
constexpr int32_t WEAPON = 10;
// Each constant is both the item's index in the table and the slot that Wear tells apart.
constexpr int32_t SHIELD = 11;
constexpr int32_t ARMOUR = 12;
constexpr int32_t HELM = 13;
constexpr int32_t ELBARMS = 14;

inline World Own(std::vector<SRoleState> states)
{
    return [states](CTableRules& r) { r.m_own[ID] = states; };
}
inline World Wield(SItemData data, int32_t condition = 100)
{
    return [data, condition](CTableRules& r)
    {
        r.m_worn[ID].weapon = WEAPON;
        r.m_items[WEAPON] = data;
        r.m_condition[WEAPON] = condition;
    };
}
// A slot other than SHIELD, ARMOUR or HELM ends up as the elbarms, so WEAPON must go through
// Wield.
inline World Wear(int32_t slot, SItemData data, int32_t condition = 100)
{
    return [slot, data, condition](CTableRules& r)
    {
        CTableRules::SWorn& worn = r.m_worn[ID];
        (slot == SHIELD   ? worn.offHand
         : slot == ARMOUR ? worn.armour
         : slot == HELM   ? worn.helm
                          : worn.elbarms) = slot;
        r.m_items[slot] = data;
        r.m_condition[slot] = condition;
    };
}
// The member pointer picks which table gets the value, such as weight, life or blows.
inline World Table(std::map<int32_t, int32_t> CTableRules::*table, int32_t value)
{
    return [table, value](CTableRules& r) { (r.*table)[ID] = value; };
}
// Steps run in list order, so the later ones win. A null step must not be in the list, since
// calling it throws.
inline World All(std::vector<World> worlds)
{
    return [worlds](CTableRules& r)
    {
        for (const World& w : worlds)
            w(r);
    };
}

class RoleFormulaTest : public servertest::ServerTest
{
  protected:
    std::unique_ptr<CTableRules> Make(int32_t addon, const SRoleData& person, const World& world = nullptr)
    {
        // The rule set lives in a server variable, not in the object, so it is set on every call
        // and stays in force until the next one.
        gv_addon->SetInt(addon);
        auto rules = std::make_unique<CTableRules>();
        rules->m_roles[ID] = person;
        if (world)
            world(*rules);
        return rules;
    }
};
} // namespace rolestest
