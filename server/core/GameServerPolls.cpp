// The server table's operations on the client state, the items, the weather and
// the clock; the dialog's are GameServerDialog.cpp. Each answers "nothing there"
// while the part that owns the work is not in the library.
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "server/core/Diary.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"
#include "server/core/Weather.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/script/DialogServer.h"
#include "server/script/ScriptVariables.h"
#include "server/world/Person.h"

#include <algorithm>
#include <cstring>

int32_t CGameServer::GetClientInfo(int32_t client, SClientInfo* out)
{
    return m_clients.GetInfo(client, out);
}

SRoleData* CGameServer::GetClientRoleData(int32_t client)
{
    return m_clients.GetRoleDataIn(client);
}

int32_t CGameServer::PollBlowCounter(int32_t client, int32_t* out)
{
    return m_clients.PollBlowCounter(client, out);
}

void CGameServer::SetClientMode(int32_t client, int32_t mode, int32_t value)
{
    m_clients.SetMode(client, mode, value);
}

CVarTable* CGameServer::GetVariables()
{
    return g_pScriptVars;
}

int32_t CGameServer::GetQuestBaselines(SDiaryQuest* buffer)
{
    return g_pDiary != nullptr ? g_pDiary->GetBaselines(buffer) : 0;
}

int32_t CGameServer::GetQuestUpdates(SDiaryQuest* buffer)
{
    return g_pDiary != nullptr ? g_pDiary->GetUpdates(buffer) : 0;
}

void CGameServer::SetCurrentImpact(int32_t client, int32_t value)
{
    SClientSlot* slot = m_clients.Get(client);
    if (slot == nullptr)
        return;
    slot->m_currentImpact = value;
    if (CPerson* person = CPerson::FromObject(m_objects.Get(slot->m_personId)))
        person->m_currentImpactChoice = value;
}

void CGameServer::SetClientGameState(int32_t client, int32_t state)
{
    SClientSlot* slot = m_clients.Get(client);
    if (slot == nullptr)
        return;
    // The computer's persons wait while any player looks at anything but the main
    // view (CClientSlots::AreIdle).
    const int32_t old = slot->m_gameState;
    slot->m_gameState = state;
    slot->m_secondContainer = -1;
    CPerson* person = CPerson::FromObject(m_objects.Get(slot->m_personId));
    if (person == nullptr)
        return;
    const bool speaks = g_pDialogServer != nullptr && g_pDialogServer->IsOpen() &&
                        g_pDialogServer->GetSpeakerId() == person->m_state.m_id;
    if (state != CClientSlots::GAME_STATE_MAIN_VIEW && !speaks)
        person->StopActions(false);
    // Leaving the two panels that cost a turn's action (states 14 and 18).
    if ((old == 14 || old == 18) && m_turnBased && (sv_cheats == nullptr || sv_cheats->m_nValue == 0) &&
        g_pRoleSystem != nullptr)
        person->m_ap = std::max(0, person->m_ap - g_pRoleSystem->GetActionCost(person->m_state.m_id));
    if (state != CClientSlots::GAME_STATE_MAIN_VIEW)
        return;
    // Back in the main view the panels are shut: what lay on the person's side of
    // the table goes back to its bag, what it had taken from the other side goes
    // back there.
    if (g_pItemManager != nullptr)
    {
        const int32_t main = person->m_state.m_inventoryId;
        if (slot->m_workInventories[0] != -1 && main != -1)
            g_pItemManager->MoveAllItems(slot->m_workInventories[0], main, 0);
        if (slot->m_workInventories[1] != -1 && slot->m_openContainer != -1)
            g_pItemManager->MoveAllItems(slot->m_workInventories[1], slot->m_openContainer, 0);
    }
    slot->QueueActivization(ACT_AREA_POSITION,
                            (m_lastGlobalMapTarget[0] & 0xffff) |
                                static_cast<int32_t>(static_cast<uint32_t>(m_lastGlobalMapTarget[1]) << 16));
    // What the client dropped lies down as a pile beside the person. A drop that
    // cannot become a pile (nothing in it, or no room in the object table) keeps
    // its inventory, which the next drop fills again: cleared without a pile, its
    // items would belong to nobody.
    if (slot->m_dropInventory != -1)
        DropItemPile(-1, person->m_cellX, person->m_cellY, &slot->m_dropInventory);
}

int32_t CGameServer::UpdateWeather(const SGameTime* time, int32_t* changed)
{
    if (g_pWeather != nullptr)
        return g_pWeather->Update(time, changed);
    if (changed)
        *changed = -1;
    return 0;
}

int32_t CGameServer::GetWeather()
{
    return g_pWeather != nullptr ? g_pWeather->GetWeather() : 0;
}

void CGameServer::ForceGameTimeSync()
{
    if (g_pGameClock != nullptr)
        g_pGameClock->RequestTimeSync();
}

int32_t CGameServer::GetGameTimeSync(SGameTimeSync* out)
{
    return g_pGameClock != nullptr ? g_pGameClock->GetTimeSync(out) : 0;
}

int32_t CGameServer::GetItemBaseline(int32_t, int32_t slot, SItemInfo* out)
{
    const CItem* item = g_pItemManager != nullptr ? g_pItemManager->GetItem(slot) : nullptr;
    if (item == nullptr)
        return 0;
    item->GetInfo(out);
    return 1;
}

int32_t CGameServer::GetItemCount()
{
    return g_pItemManager != nullptr ? g_pItemManager->GetItemCount() : 0;
}

int32_t CGameServer::GetItemCapacity()
{
    return g_pItemManager != nullptr ? g_pItemManager->GetItemCapacity() : 0;
}

int32_t CGameServer::GetItemZombies(int32_t* buffer)
{
    return g_pItemManager != nullptr ? g_pItemManager->GetItemZombies(reinterpret_cast<uint32_t*>(buffer))
                                     : 0;
}
