// The rules object's use of an item (rules slot 21): scrolls, spell books and
// recipes are used up whole; potions and food restore life and energy, raise
// attributes for good or add their effects, and lose one piece of their stack.
#include "server/rules/ServerRoleSystem.h"

#include "runtime/NameTable.h"
#include "runtime/api/IPersonData.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/MagicDataContainer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/rules/RecipeBits.h"
#include "server/rules/RoleRules.h"
#include "server/world/Person.h"
#include "server/world/PersonLinks.h"

#include <algorithm>

namespace
{
constexpr int32_t USED_UP = 1;
constexpr int32_t KEPT = 0;
constexpr int32_t ALL_CLIENTS = -1;
constexpr uint32_t PERMANENT_ABSOLUTE = SPECF_TIME_PERMANENT | SPECF_VALUE_CHANGE_ABSOLUTE;

// The role-data word a permanent gain of a special raises, -1 for the others.
int32_t GainWord(int32_t specialId)
{
    switch (specialId)
    {
    case IDSPEC_STRENGTH:
        return ROLE_STRENGTH;
    case IDSPEC_CONSTITUTION:
        return ROLE_CONSTITUTION;
    case IDSPEC_DEXTERITY:
        return ROLE_DEXTERITY;
    case IDSPEC_PERCEPTION:
        return ROLE_PERCEPTION;
    case IDSPEC_INTELLIGENCE:
        return ROLE_INTELLIGENCE;
    case IDSPEC_WISDOM:
        return ROLE_WISDOM;
    case IDSPEC_LUCK:
        return ROLE_LUCK;
    case IDSPEC_REPUTATION:
        return ROLE_REPUTATION;
    default:
        return -1;
    }
}

// The recipe's id in a recipe table, -1 when the table lacks it.
int32_t RecipeId(CNameTable* table, const char* name)
{
    int32_t id = -1;
    return table != nullptr && name != nullptr && table->GetId(name, &id) ? id : -1;
}
} // namespace

int32_t CServerRoleSystem::UseItem(int32_t userId, int32_t itemId, int32_t targetId)
{
    Select(userId);
    CItem* item = g_pItemManager != nullptr ? g_pItemManager->GetItem(itemId) : nullptr;
    if (item == nullptr)
        return KEPT;
    switch (item->m_kind)
    {
    case T_ROLLS:
        RunUseItemScript(itemId);
        return USED_UP;
    case T_BOOK:
        UseBook(*item, targetId);
        RunUseItemScript(itemId);
        return USED_UP;
    case T_RECIPE:
        UseRecipe(*item, userId);
        RunUseItemScript(itemId);
        return USED_UP;
    case T_POTIONS:
    case T_FOOD:
        return UsePotion(*item, targetId);
    default:
        return KEPT;
    }
}

void CServerRoleSystem::UseBook(const CItem& item, int32_t targetId)
{
    CMagicDataContainer* magic = g_pEngine != nullptr ? g_pEngine->m_pMagicData : nullptr;
    const char* spell =
        magic != nullptr ? magic->GetTechName(static_cast<int32_t>(item.m_kindWords[0])) : nullptr;
    CPerson* target = CPerson::FindById(targetId);
    if (spell != nullptr && target != nullptr)
        target->LearnSpell(spell);
}

void CServerRoleSystem::UseRecipe(const CItem& item, int32_t userId)
{
    // The selected record is the user's.
    const char* name = g_pItemTechName != nullptr ? g_pItemTechName->GetNamePtr(item.m_techIndex) : nullptr;
    ERecipeBook book = RECIPES_ALCHEMY;
    int32_t id = RecipeId(g_pRecipeAlchemy, name);
    if (id < 0)
    {
        book = RECIPES_SMITH;
        id = RecipeId(g_pRecipeSmith, name);
    }
    if (id < 0)
        return;
    // An id past the book's bits learns nothing.
    const int32_t learned = LearnRecipe(m_selected, book, id);
    if (learned < 0)
        return;
    if (learned == 1)
        SendGameEvent(GAME_EVENT_RECIPE_LEARNED, "", ALL_CLIENTS);
    CommitRoleData(userId);
}

int32_t CServerRoleSystem::UsePotion(CItem& item, int32_t targetId)
{
    CPerson* target = CPerson::FindById(targetId);
    if (target == nullptr ||
        (target->m_pResource != nullptr && target->m_pResource->m_personType == PERSON_TYPE_CHILD))
        return KEPT;
    Select(targetId);
    for (uint32_t i = 0; i < item.m_specialCount; ++i)
    {
        const SRoleState& special = item.m_pSpecials[i];
        const int32_t word = GainWord(special.m_specialId);
        if ((special.m_flags & PERMANENT_ABSOLUTE) != PERMANENT_ABSOLUTE || word < 0)
        {
            target->AddEffect(&special);
            continue;
        }
        const int64_t sum = static_cast<int64_t>(m_selected.m_words[word]) + special.m_value;
        const int32_t value = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
        m_selected.m_words[word] = word == ROLE_REPUTATION ? ClampInt(value, m_reputationMin, m_reputationMax)
                                                           : ClampInt(value, 1, rules::MaxPrimaryValue());
        CommitRoleData(targetId);
        Refresh(targetId);
    }
    // The rules' current values, held to their maxima.
    int32_t current = 0;
    int32_t maximum = 0;
    GetLifePoints(targetId, &current, &maximum);
    const int64_t life = static_cast<int64_t>(current) + item.m_kindWords[0];
    target->SetHP(static_cast<int32_t>(std::min<int64_t>(life, maximum)));
    GetEnergyPoints(targetId, &current, &maximum);
    const int64_t energy = static_cast<int64_t>(current) + item.m_kindWords[1];
    target->m_mana = static_cast<int32_t>(std::min<int64_t>(energy, maximum));
    const int32_t itemId = item.m_id;
    RunUseItemScript(itemId);
    // The script may have taken the item away: then there is nothing left to use up.
    CItem* stack = g_pItemManager->GetItem(itemId);
    if (stack == nullptr)
        return KEPT;
    if (stack->m_quantity <= 1)
        return USED_UP;
    --stack->m_quantity;
    return KEPT;
}
