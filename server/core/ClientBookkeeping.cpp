// Once a frame, after every object moved: what the host polls for each client is
// brought up to date with the person it plays, the location is marked as visited
// for the scripts, and a rest whose time has come gives the clock its speed back.
#include "runtime/api/LocationMap.h"
#include "runtime/api/RoleWords.h"
#include "runtime/api/VarTable.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/ItemManager.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/script/ScriptVariables.h"
#include "server/world/Person.h"

#include <cstdio>

namespace
{
// The panels that ask for it: the main view puts away what the person may no
// longer wear, the identification panel shows the open container identified.
constexpr int32_t STATE_MAIN_VIEW = 13;
constexpr int32_t STATE_IDENTIFY = 15;

bool HasAlarm(const CGameClock& clock, int32_t id)
{
    for (int32_t i = 0; i < clock.GetAlarmCount(); ++i)
    {
        if (clock.GetAlarms()[i].m_id == id)
            return true;
    }
    return false;
}
} // namespace

void CGameServer::UpdateClients()
{
    for (int32_t client = m_clients.First(); client >= 0; client = m_clients.Next(client))
    {
        SClientSlot* slot = m_clients.Get(client);
        CPerson* person = ClientPerson(client);
        if (person == nullptr || person->m_hp <= 0)
            continue;
        const int32_t id = person->m_state.m_id;
        if (slot->m_gameState == STATE_MAIN_VIEW && g_pRoleSystem != nullptr &&
            g_pRoleSystem->UnequipUnusableItems(id) != 0)
            OnWearQuery(client);
        if (slot->m_gameState == STATE_IDENTIFY && g_pItemManager != nullptr && slot->m_openContainer != -1)
            g_pItemManager->IdentifyAllItems(slot->m_openContainer);
        slot->m_blowCounter = person->m_blowCounter;
        if (g_pRoleSystem == nullptr)
            continue;
        uint32_t first = 0;
        uint32_t second = 0;
        // Only a pair of answers is news: a hand that allows no blow leaves the
        // masks the client has.
        if (g_pRoleSystem->GetImpacts(id, &first, 0) != 0 && g_pRoleSystem->GetImpacts(id, &second, 1) != 0)
        {
            const int32_t packed = static_cast<int32_t>((first & 0xffffu) | (second << 16));
            if (packed != slot->m_impactMasks)
            {
                slot->m_impactMasks = packed;
                slot->m_impactMasksChanged = 1;
            }
        }
        if (g_pItemManager == nullptr)
            continue;
        const int32_t level = g_pRoleSystem->GetSkill(id, SKILL_IDENTIFY);
        for (int32_t inventory : {person->m_state.m_inventoryId, person->m_state.m_extraInventoryId,
                                  person->m_role.m_words[ROLE_EQUIPMENT_INVENTORY]})
        {
            if (CInventory* held = g_pItemManager->GetInventory(inventory))
                held->IdentifyItems(level);
        }
    }

    // While the party is here its location reads as visited, whatever a script
    // stored in the variable.
    const char* location = g_pLocation != nullptr ? g_pLocation->GetName() : nullptr;
    if (location != nullptr && g_pScriptVars != nullptr)
    {
        char name[300];
        std::snprintf(name, sizeof name, "%s_state", location);
        if (g_pScriptVars->GetType(name) == -1)
            g_pScriptVars->Create(name, VAR_INT, 0.0);
        g_pScriptVars->SetNumber(name, 1.0);
    }

    // The clock's speed is the whole game's: the first rest that ends brings
    // everybody back to normal time, and only one ends a frame.
    if (g_pGameClock == nullptr)
        return;
    for (int32_t client = m_clients.First(); client >= 0; client = m_clients.Next(client))
    {
        SClientSlot* slot = m_clients.Get(client);
        if (slot->m_restAlarm == -1)
            continue;
        const bool gone = !HasAlarm(*g_pGameClock, slot->m_restAlarm);
        if (!gone && g_pGameClock->IsAlarmDue(slot->m_restAlarm) == 0)
            continue;
        if (!gone)
            g_pGameClock->RemoveAlarm(slot->m_restAlarm);
        g_pGameClock->SetSpeed(1.0f);
        slot->m_restAlarm = -1;
        return;
    }
}
