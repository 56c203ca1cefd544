// A player's cast, from the spell book or through a held item, at a point or on a
// person: the request is outside input, so who casts, what is cast and where are
// checked against the world before any rule is asked; then the refusals the
// player is told of, the costs, the caster's aura and the spell after it.
#include "runtime/CVarList.h"
#include "runtime/Text260.h"
#include "runtime/api/LocationMap.h"
#include "runtime/api/MagicDataContainer.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ClientEvents.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/rules/RoleRules.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/Person.h"
#include "server/world/PersonLinks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Pixels of a cell of the walking grid.
constexpr int32_t CELL_WIDTH = 12;
constexpr int32_t CELL_HEIGHT = 9;
constexpr int32_t SCHOOLS = 6;
constexpr int32_t SPELLS_PER_SCHOOL = 16;

// The texts of the refusals a player is told of.
enum ECastRefusal : int32_t
{
    REFUSE_TURN_BASED_ONLY = 171,
    REFUSE_OUTDOOR_ONLY = 172,
    REFUSE_AIMED_ONLY = 173,
    REFUSE_TOO_FAR = 174,
    REFUSE_ACTION_POINTS = 175,
    REFUSE_ENERGY = 176,
    REFUSE_REQUIREMENTS = 196,
};

CMagicDataContainer* MagicData()
{
    return g_pEngine != nullptr ? g_pEngine->m_pMagicData : nullptr;
}

bool InsideGrid(int32_t x, int32_t y)
{
    if (g_pLocation == nullptr)
        return false;
    const SPoint size = g_pLocation->GetSubGridSize();
    return x >= 0 && y >= 0 && x < size.m_x && y < size.m_y;
}

// The spell's bit in the person's school masks: two schools to a word, the lower
// school in the low half. A spell in no school list has no bit, so nobody knows it.
bool KnowsSpell(const CPerson& person, const SMagicRecord& spell)
{
    const int32_t school = spell.m_school;
    const int32_t bit = spell.m_schoolIndex;
    if (school < 0 || school >= SCHOOLS || bit < 0 || bit >= SPELLS_PER_SCHOOL)
        return false;
    const uint32_t word = static_cast<uint32_t>(person.m_role.m_words[ROLE_KNOWN_SPELLS + school / 2]);
    return (word & (1u << (bit + SPELLS_PER_SCHOOL * (school % 2)))) != 0;
}

// The item lies in the person's main or equipment inventory: only what a caster
// carries casts, never an item of a chest or of another person.
CItem* CarriedItem(const CPerson& person, int32_t itemId)
{
    if (g_pItemManager == nullptr)
        return nullptr;
    for (const int32_t inventory :
         {person.m_state.m_inventoryId, person.m_role.m_words[ROLE_EQUIPMENT_INVENTORY]})
        if (const CInventory* held = g_pItemManager->GetInventory(inventory))
            if (CItem* item = held->GetItem(itemId))
                return item;
    return nullptr;
}

// The record of a spell id: its tech name, then the record of that name.
const SMagicRecord* SpellOfId(int32_t id)
{
    CMagicDataContainer* magic = MagicData();
    const char* name = magic != nullptr ? magic->GetTechName(id) : nullptr;
    return name != nullptr ? magic->FindMagic(name) : nullptr;
}

bool IsItemCast(int32_t type)
{
    return type == CEVENT_ITEM_CAST_AT_POINT || type == CEVENT_ITEM_CAST_AT_OBJECT;
}

bool IsPointCast(int32_t type)
{
    return type == CEVENT_ITEM_CAST_AT_POINT || type == CEVENT_CAST_AT_POINT;
}
} // namespace

int32_t CGameServer::RequestCast(int32_t client, int32_t a, int32_t b, int32_t c, int32_t type)
{
    if (type < CEVENT_ITEM_CAST_AT_POINT || type > CEVENT_CAST_AT_OBJECT)
        return 0;
    SClientSlot* slot = m_clients.Get(client);
    if (slot == nullptr || slot->m_personId < 0 || slot->m_personId >= 256)
        return 0;
    const int32_t casterId = slot->m_personId;
    CPerson* caster = CPerson::FromObject(m_objects.Get(casterId));
    // The caster is the client's own person, and only while it lives.
    if (caster == nullptr || caster->m_isZombie != 0 || caster->m_hp <= 0)
        return 0;
    const bool turnBased = m_turnBased != 0;
    if (turnBased && !TurnIsOf(casterId))
        return 0;
    const bool itemCast = IsItemCast(type);
    // An item cast names an item the caster carries; asked of the rules before
    // that, a foreign item would tell the player of its requirements.
    CItem* item = itemCast ? CarriedItem(*caster, c) : nullptr;
    if (itemCast && item == nullptr)
        return 0;
    auto refuse = [slot](int32_t text)
    {
        slot->QueueActivization(ACT_MESSAGE, text);
        return 0;
    };
    if (itemCast && rules::Addon() &&
        (g_pRoleSystem == nullptr || g_pRoleSystem->CanUseItem(casterId, c) == 0))
        return refuse(REFUSE_REQUIREMENTS);

    const SMagicRecord* spell = nullptr;
    if (itemCast)
        spell = SpellOfId(static_cast<int32_t>(item->m_kindWords[0]));
    else if (c != -1)
        spell = SpellOfId(c);
    if (spell == nullptr)
        return 0;
    // A spell of the book is cast only by a person who has learnt it.
    if (!itemCast && !KnowsSpell(*caster, *spell))
        return 0;

    if (!turnBased && (spell->m_modeFlags & MAGIC_RT_MODE) == 0)
        return refuse(REFUSE_TURN_BASED_ONLY);
    if ((spell->m_modeFlags & MAGIC_ENCLOSED_SPACE) == 0 && g_pLocation != nullptr &&
        (g_pLocation->GetFlags() & 0x1) != 0)
        return refuse(REFUSE_OUTDOOR_ONLY);
    if (IsPointCast(type) && (spell->m_modeFlags & MAGIC_AIMED_CAST) != 0)
        return refuse(REFUSE_AIMED_ONLY);

    const int32_t range = g_pRoleSystem != nullptr ? g_pRoleSystem->GetSpellRange(casterId) : 0;
    CServerObject* target = nullptr;
    int32_t targetX = 0;
    int32_t targetY = 0;
    if (IsPointCast(type))
    {
        targetX = a / CELL_WIDTH;
        targetY = b / CELL_HEIGHT;
        if (!InsideGrid(targetX, targetY))
            return 0;
    }
    else
    {
        target = a >= 0 && a < 256 ? m_objects.Get(a) : nullptr;
        const CPerson* person = CPerson::FromObject(target);
        if (person == nullptr)
            return 0;
        targetX = person->m_cellX;
        targetY = person->m_cellY;
    }
    const double dx = static_cast<double>(targetX) - caster->m_cellX;
    const double dy = static_cast<double>(targetY) - caster->m_cellY;
    // The straight line in cells, its fraction cut off: 50.9 cells is 50.
    if (static_cast<int64_t>(std::sqrt(dx * dx + dy * dy)) > range)
        return refuse(REFUSE_TOO_FAR);

    int32_t apCost = 0;
    int32_t energyCost = 0;
    if (!itemCast && g_pRoleSystem != nullptr)
    {
        apCost = g_pRoleSystem->GetSpellApCost(casterId, spell);
        energyCost = g_pRoleSystem->GetSpellEnergyCost(casterId, spell);
    }
    if (turnBased && caster->m_ap < apCost)
        return refuse(REFUSE_ACTION_POINTS);
    if (caster->m_mana < energyCost)
        return refuse(REFUSE_ENERGY);
    if (energyCost > 0)
        caster->m_mana -= energyCost;
    if (turnBased && apCost > 0)
        caster->m_ap = std::max(0, caster->m_ap - apCost);

    // The record's name outlives the magic data's next call.
    const SText260 spellName{spell->m_name.c_str()};
    if (target == caster)
    {
        // On oneself the spell starts at once, with no aura.
        TurnSuspend();
        CastMagic(spellName.c_str(), caster, caster, 0, 0, 0, 0, 0);
    }
    else
    {
        // The aura of the spell's school plays on the caster first; the spell
        // starts when the aura has played for its time.
        CMagicDataContainer* magic = MagicData();
        const char* visibility = magic != nullptr ? magic->GetVisibilityName(spellName.c_str()) : nullptr;
        const SText260 auraName{visibility != nullptr ? visibility : ""};
        int32_t delay = 0;
        if (!auraName.empty() && CastMagic(auraName.c_str(), caster, caster, 0, 0, 0, 0, 0) != nullptr)
        {
            const SMagicRecord* aura = magic->FindMagic(auraName.c_str());
            delay = aura != nullptr ? aura->m_timeApply : 0;
        }
        TurnSuspend();
        if (target != nullptr)
            CastMagic(spellName.c_str(), caster, target, delay, 0, 0, 0, 0);
        else
            CastMagic(spellName.c_str(), caster, nullptr, delay, a, b, 0, 0);
    }

    if (itemCast)
    {
        // The item is used up whole, whatever its stack: every client hears of it.
        if (CItem* used = g_pItemManager->GetItem(c))
        {
            char text[32];
            std::snprintf(text, sizeof(text), "%d %d", casterId, used->m_techIndex);
            SendGameEvent(GAME_EVENT_ITEM_USED, text, -1);
            if (CInventory* holder = g_pItemManager->GetInventory(used->m_inventoryId))
                holder->DeleteItem(c);
        }
    }
    caster->ReleaseTalkPartner();
    return 1;
}
