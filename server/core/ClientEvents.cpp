// A client's input events: the checks each makes against the world and against
// what the client may do, and the orders and requests it turns into. An event is
// outside input: one that is refused changes nothing and reports nothing.
#include "server/core/ClientEvents.h"

#include "runtime/CVarList.h"
#include "runtime/api/LocationMap.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/script/DialogServer.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"
#include "server/world/PersonLinks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
// Pixels of a cell of the walking grid.
constexpr int32_t CELL_WIDTH = 12;
constexpr int32_t CELL_HEIGHT = 9;
// A client's cost query waits at the path finder under a number no object has.
constexpr int32_t PATH_QUERY_REQUESTER = 0x10000;
// Grid units within which a person uses an item on another.
constexpr int32_t ITEM_USE_REACH = 8;

int32_t IntOf(const CCVar* var, int32_t fallback)
{
    return var != nullptr ? var->m_nValue : fallback;
}

// The cell lies in the walking grid of the current level.
bool InsideGrid(int32_t x, int32_t y)
{
    if (g_pLocation == nullptr)
        return false;
    const SPoint size = g_pLocation->GetSubGridSize();
    return x >= 0 && y >= 0 && x < size.m_x && y < size.m_y;
}

// A click's pixel point as a cell; the divisions truncate toward zero.
bool PointCell(int32_t px, int32_t py, int32_t* x, int32_t* y)
{
    *x = px / CELL_WIDTH;
    *y = py / CELL_HEIGHT;
    return InsideGrid(*x, *y);
}

bool IsLiving(const CPerson* person)
{
    return person != nullptr && person->m_isZombie == 0;
}

// The events that leave a conversation open: the panels, the trade services and
// the cost query.
bool KeepsDialog(int32_t type)
{
    return type == CEVENT_OPEN_INVENTORY || type == CEVENT_TRADE || type == CEVENT_CANCEL ||
           type == CEVENT_TRANSFER || type == CEVENT_TRANSFER_BACK || type == CEVENT_QUERY_PATH_COST;
}

bool DialogSpokenBy(int32_t personId)
{
    return g_pDialogServer != nullptr && g_pDialogServer->IsOpen() && personId != -1 &&
           g_pDialogServer->GetSpeakerId() == personId;
}

// Whose panels a client may open: its own person's, its party's and its talk or
// trade partner's.
bool MayLookInto(const CPerson& own, int32_t targetId)
{
    if (targetId == own.m_state.m_id || targetId == own.m_partnerId)
        return true;
    for (int32_t i = 0; i < ROLE_PARTY_COUNT; ++i)
        if (own.m_role.m_words[ROLE_PARTY + i] == targetId)
            return true;
    return false;
}

// Whom a client's person may use an item on: itself, or a living person within
// reach (a finished body takes no potion).
bool MayUseItemOn(const CPerson& own, int32_t targetId)
{
    if (targetId == own.m_state.m_id)
        return true;
    const CPerson* target = g_pGameServer != nullptr && targetId >= 0 && targetId < 256
                                ? CPerson::FromObject(g_pGameServer->Objects().Get(targetId))
                                : nullptr;
    if (target == nullptr || target->m_isZombie != 0)
        return false;
    const int32_t dx = std::abs(target->m_cellX - own.m_cellX);
    const int32_t dy = std::abs(target->m_cellY - own.m_cellY);
    return std::max(dx, dy) + 3 * std::min(dx, dy) / 8 <= ITEM_USE_REACH;
}

// The item lies in the person's main or equipment inventory.
bool CarriesItem(const CPerson& person, int32_t itemId)
{
    if (g_pItemManager == nullptr)
        return false;
    for (const int32_t inventory :
         {person.m_state.m_inventoryId, person.m_role.m_words[ROLE_EQUIPMENT_INVENTORY]})
        if (const CInventory* held = g_pItemManager->GetInventory(inventory))
            if (held->GetItem(itemId) != nullptr)
                return true;
    return false;
}
} // namespace

void CGameServer::OnClientEvent(int32_t client, int32_t type, int32_t a, int32_t b, int32_t c)
{
    SClientSlot* slot = m_clients.Get(client);
    // A client with no person yet only closes its dialog, and has none.
    if (slot == nullptr || slot->m_personId == -1)
        return;
    SClientEvent event{
        client, type, a, b, c, slot, slot->m_personId, CPerson::FromObject(m_objects.Get(slot->m_personId))};
    if (!KeepsDialog(type) && DialogSpokenBy(event.personId))
        g_pDialogServer->AbortDialog();
    switch (type)
    {
    case CEVENT_MOVE:
        return OnMove(event);
    case CEVENT_USE:
        return OnUse(event);
    case CEVENT_REQUEST_TURN_MODE:
        return ExecuteServerLine("set_tb_mode", 1);
    case CEVENT_END_TURN:
        return OnEndTurn(event);
    case CEVENT_OPEN_INVENTORY:
    case CEVENT_TRADE:
        return OnOpenPanel(event);
    case CEVENT_ITEM_CAST_AT_POINT:
    case CEVENT_ITEM_CAST_AT_OBJECT:
    case CEVENT_CAST_AT_POINT:
    case CEVENT_CAST_AT_OBJECT:
        RequestCast(client, a, b, c, type);
        return;
    case CEVENT_USE_ITEM:
        return OnUseItem(event);
    case CEVENT_CANCEL:
        return OnCancel(event);
    case CEVENT_TRANSFER:
        return RunTradeService(client, a, c);
    case CEVENT_TRANSFER_BACK:
        return TakeOffAndPay(client, a, c);
    case CEVENT_REST:
        return OnRest(event);
    case CEVENT_WAKE:
        return OnRestEvent(client, type, a);
    case CEVENT_STOP:
        if (IsLiving(event.person))
            event.person->StopActions(false);
        return;
    case CEVENT_QUERY_PATH_COST:
        return OnQueryPathCost(event);
    case CEVENT_TITLES_DONE:
        // Titles run only inside an end sequence; the event closes nothing else.
        if (m_endSequence.IsActive())
            m_endSequence.OnTitlesDone();
        return;
    default:
        return; // 3 and unknown types: nothing beyond the dialog
    }
}

void CGameServer::OnMove(const SClientEvent& event)
{
    m_clickFlag = 1;
    CPerson* person = event.person;
    int32_t x = 0;
    int32_t y = 0;
    if (person == nullptr || !TurnIsOf(person->m_state.m_id) || !PointCell(event.a, event.b, &x, &y))
        return;
    person->ReleaseTalkPartner();
    if (IntOf(d_go_to_cast, 1) == 0)
    {
        CastMagic(d_test_magic != nullptr ? d_test_magic->m_value : "Test", person, nullptr, 0, event.a,
                  event.b, 0, 0);
        return;
    }
    person->SetRun(event.c != 0);
    person->QueueGoTo(x, y, false);
}

void CGameServer::OnUse(const SClientEvent& event)
{
    m_clickFlag = 1;
    CPerson* person = event.person;
    if (person == nullptr || !TurnIsOf(person->m_state.m_id))
        return;
    CServerObject* target = event.a >= 0 && event.a < 256 ? m_objects.Get(event.a) : nullptr;
    if (target == nullptr || target->m_isZombie != 0)
        return;
    if (const CPerson* other = CPerson::FromObject(target); other != nullptr && other->m_hp <= 0)
        return;
    if (IntOf(d_go_to_cast, 1) == 0)
    {
        // The effect's target is the magic's to set once effects are made.
        CastMagic(d_test_magic != nullptr ? d_test_magic->m_value : "Test", person, target, 0, 0, 0, 0, 0);
        return;
    }
    person->SetRun(event.b != 0);
    person->UseObject(target);
}

void CGameServer::OnEndTurn(const SClientEvent& event)
{
    if (event.person != nullptr && m_turnBased != 0 && TurnIsOf(event.personId))
        event.person->EndTurn();
}

void CGameServer::OnOpenPanel(const SClientEvent& event)
{
    CPerson* target = CPerson::FromObject(event.a >= 0 && event.a < 256 ? m_objects.Get(event.a) : nullptr);
    if (event.person == nullptr || target == nullptr || !MayLookInto(*event.person, event.a))
        return;
    const bool trade = event.type == CEVENT_TRADE;
    event.slot->QueueActivization(trade ? ACT_TRADE_PANEL : ACT_OPEN_OBJECT, event.a);
    event.slot->m_openContainer = trade ? target->m_state.m_extraInventoryId : target->m_state.m_inventoryId;
    event.slot->m_openContainerWindow = 0;
    if (trade && g_pItemManager != nullptr)
        g_pItemManager->IdentifyAllItems(target->m_state.m_extraInventoryId);
}

void CGameServer::OnUseItem(const SClientEvent& event)
{
    CPerson* person = event.person;
    if (person == nullptr || !TurnIsOf(event.personId) || !CarriesItem(*person, event.c))
        return;
    // No target (-1) suits the items that need none; any other is the person itself
    // or a person near it, never one across the level.
    if (event.a != -1 && !MayUseItemOn(*person, event.a))
        return;
    PrepareItemUse(event.client, event.c);
    if (g_pRoleSystem == nullptr || g_pRoleSystem->UseItem(event.personId, event.c, event.a) == 0)
        return;
    // Used up: every client hears of it and the stack leaves the inventory that holds it.
    if (CItem* item = g_pItemManager->GetItem(event.c))
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%d %d", event.personId, item->m_techIndex);
        SendGameEvent(GAME_EVENT_ITEM_USED, text, -1);
        if (CInventory* holder = g_pItemManager->GetInventory(item->m_inventoryId))
            holder->DeleteItem(event.c);
    }
}

void CGameServer::OnCancel(const SClientEvent& event)
{
    // Closing a container costs a turn's action less five points.
    if (m_turnBased != 0 && event.person != nullptr && IntOf(sv_cheats, 0) == 0 && g_pRoleSystem != nullptr)
    {
        const int32_t cost = g_pRoleSystem->GetActionCost(event.personId) - 5;
        event.person->m_ap = event.person->m_ap > cost ? event.person->m_ap - cost : 0;
    }
    if (DialogSpokenBy(event.personId))
        return;
    event.slot->m_openContainer = -1;
    event.slot->m_openContainerWindow = 0;
}

void CGameServer::OnRest(const SClientEvent& event)
{
    if (event.a < 1 || g_pGameClock == nullptr)
        return;
    OnRestEvent(event.client, event.type, event.a);
    if (IsLiving(event.person))
        event.person->StopActions(false);
}

void CGameServer::OnQueryPathCost(const SClientEvent& event)
{
    if (m_turnBased == 0 || !IsLiving(event.person) || !InsideGrid(event.a, event.b))
        return;
    SPathQuery& query = m_pathQueries[event.client];
    if (g_pPathFinder != nullptr && !g_pPathFinder->Admit(PATH_QUERY_REQUESTER + event.client))
    {
        // Only the newest question of a client is worth an answer.
        query = SPathQuery{1, event.a, event.b};
        return;
    }
    query.pending = 0;
    AnswerPathCost(event.person, event.a, event.b);
}

void CGameServer::AnswerPathQueries()
{
    for (int32_t client = 0; client < CClientSlots::MAX_CLIENTS; ++client)
    {
        SPathQuery& query = m_pathQueries[client];
        if (query.pending == 0)
            continue;
        const SClientSlot* slot = m_clients.Get(client);
        CPerson* person = CPerson::FromObject(slot != nullptr ? m_objects.Get(slot->m_personId) : nullptr);
        if (m_turnBased == 0 || !IsLiving(person))
        {
            query.pending = 0;
            continue;
        }
        if (g_pPathFinder != nullptr && !g_pPathFinder->Admit(PATH_QUERY_REQUESTER + client))
            continue;
        query.pending = 0;
        AnswerPathCost(person, query.x, query.y);
    }
}

void CGameServer::AnswerPathCost(CPerson* person, int32_t x, int32_t y)
{
    // The cost travels to the client as a game event once game events are sent;
    // the estimate also leaves the queried cell and its cost on the person.
    person->EstimateWalkCost(x, y, 1);
}
