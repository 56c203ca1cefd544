// The person's calls into the world around it: the game clock, the item manager's
// inventories, the turn manager, an item pile opened, a door's approach cell, and
// what answers "none" today.
#include "server/world/PersonLinks.h"

#include "runtime/Exception.h"
#include "runtime/api/IWearManager.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/ItemManager.h"
#include "server/rules/GameEvents.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/TurnManager.h"
#include "server/world/AnimObject.h"
#include "server/world/Person.h"
#include "server/world/Door.h"
#include "server/world/Trigger.h"

#include <cstdio>

// Hands a person's requests to the global managers and the game server, testing each such pointer
// for null before it is used. A missing manager makes commands do nothing and lookups answer -1 or
// false. Three calls differ: TurnIsOf and CanKnowSpell then allow the action, and
// ChooseAttackState throws. Nothing is remembered between calls; whatever they change lives in the
// managers or the persons themselves.
bool TurnIsOf(int32_t id)
{
    return g_pTurnManager == nullptr || g_pTurnManager->IsTurnOf(id) != 0;
}

int32_t TurnSuspendedActor()
{
    // The -1 covers a missing manager; otherwise the manager's own field is passed on as it
    // stands.
    return g_pTurnManager != nullptr ? g_pTurnManager->m_suspendedActor : -1;
}

void TurnResume()
{
    if (g_pTurnManager != nullptr)
        g_pTurnManager->Resume(0);
}

void TurnSuspend()
{
    if (g_pTurnManager != nullptr)
        g_pTurnManager->Suspend();
}

void TurnEndOf(int32_t id, int32_t force)
{
    if (g_pTurnManager != nullptr)
        g_pTurnManager->EndTurnOf(id, force);
}

void TurnMarkStart()
{
    if (g_pTurnManager != nullptr)
        g_pTurnManager->MarkTurnStart(g_frameTime);
}

bool ClockHasReached(const SGameTime* due)
{
    // A missing clock or due time reads the same as "not yet", so a caller that waits for true
    // goes on waiting.
    if (g_pGameClock == nullptr || due == nullptr)
        return false;
    SGameTime now{};
    g_pGameClock->GetTime(&now);
    return g_pGameClock->HasReached(due, &now) != 0;
}

bool ClockSpan(const SGameTime* now, const SGameTime* from, SGameTime* span)
{
    if (g_pGameClock == nullptr || now == nullptr || from == nullptr || span == nullptr)
        return false;
    *span = *now;
    // Subtract works in place, which is why now is copied into span first. The caller may pass now
    // as span, but not from: the copy would overwrite it before the subtraction.
    g_pGameClock->Subtract(span, from);
    return true;
}

int32_t InventoryCreate()
{
    return g_pItemManager != nullptr ? g_pItemManager->CreateInventory() : -1;
}

void InventoryDelete(int32_t inventory)
{
    // The address given is that of this function's own copy, so the caller's variable keeps the
    // old id and the caller must forget it itself.
    if (g_pItemManager != nullptr)
        g_pItemManager->DeleteInventory(&inventory);
}

void InventoryAddItem(int32_t inventory, const char* techName)
{
    // An id without an inventory drops the request silently; the caller is not told that no item
    // was added.
    if (CInventory* target = g_pItemManager != nullptr ? g_pItemManager->GetInventory(inventory) : nullptr)
        target->AddItem(techName, nullptr, 1);
}

void InventoriesFill(int32_t trade, int32_t main, const char* script, int32_t force)
{
    if (g_pItemManager != nullptr)
        g_pItemManager->FillPersonInventories(trade, main, script, force);
}

int32_t InventoryFromScript(const char* script)
{
    if (g_pItemManager == nullptr || script == nullptr)
        return -1;
    char path[260];
    const int length = std::snprintf(path, sizeof(path), "scripts\\inventory\\%s.inv", script);
    // snprintf returns the length the whole path needs, so 260 or more means it was cut, and a cut
    // path would name another file. The fixed parts take 22 characters: a script name of 237 still
    // fits, one of 238 gives -1.
    return length > 0 && length < static_cast<int>(sizeof(path))
               ? g_pItemManager->CreateInventoryFromScript(path)
               : -1;
}

bool InventoryWornItems(int32_t equipment, SWearDesc* first, SWearDesc* second)
{
    // Each record is handed over as a bare pointer to its m_stance word, so its size is pinned to
    // six words; a field added to SWearDesc stops the build here. Both pointers must be non-null.
    static_assert(sizeof(SWearDesc) == 6 * sizeof(int32_t));
    return g_pItemManager != nullptr &&
           g_pItemManager->GetWornItems(equipment, &first->m_stance, &second->m_stance) != 0;
}

void PartyAddMember(CPerson* person)
{
    if (g_pGameServer != nullptr)
        g_pGameServer->AddPartyMember(person);
}

void PartyRemoveMember(CPerson* person)
{
    if (g_pGameServer != nullptr)
        g_pGameServer->RemovePartyMember(person);
}

void PartyRemoveFollower(CPerson* leader, CPerson* follower)
{
    // The leader does the work: RemoveFromParty closes the gap in its list and calls
    // PartyRemoveMember for the server's list. A person not in the leader's list stays as it is.
    if (leader != nullptr && follower != nullptr)
        leader->RemoveFromParty(follower->m_state.m_id);
}

void DropItemPile(int32_t ownerId, int32_t x, int32_t y, int32_t* inventory)
{
    if (g_pGameServer != nullptr)
        g_pGameServer->DropItemPile(ownerId, x, y, inventory);
}

void ShowDeathMessage(int32_t client)
{
    if (g_pGameServer != nullptr)
        g_pGameServer->ShowDeathMessage(client);
}

int32_t FindClientByPersonId(int32_t personId)
{
    // The id -1 stands for no person and is answered without a search.
    return g_pGameServer != nullptr && personId != -1 ? g_pGameServer->Clients().FindByPersonId(personId) : -1;
}

int32_t IsClientPerson(int32_t personId)
{
    // Client 0 is a valid find, so the test is for zero or more.
    return FindClientByPersonId(personId) >= 0 ? 1 : 0;
}

int32_t GetClientImpact(int32_t client)
{
    const SClientSlot* slot = g_pGameServer != nullptr ? g_pGameServer->Clients().Get(client) : nullptr;
    return slot != nullptr ? slot->m_currentImpact : -1;
}

void TalkToPerson(int32_t personId, int32_t otherId)
{
    if (g_pGameServer != nullptr)
        g_pGameServer->TalkToPerson(personId, otherId);
}

void OpenObject(int32_t client, int32_t objectId)
{
    if (g_pGameServer != nullptr)
        g_pGameServer->OpenObject(client, objectId);
}

int32_t DynamicTechNameId(const char* techName)
{
    int32_t id = -1;
    // The id counts only when GetId reports success; whatever it left there on failure is not
    // returned.
    if (g_pGameServer == nullptr || techName == nullptr ||
        g_pGameServer->DynamicTechNames().GetId(techName, &id) == 0)
        return -1;
    return id;
}

void ShareExperience(int32_t personId, int32_t amount)
{
    if (g_pRoleSystem != nullptr)
        g_pRoleSystem->ShareExperience(personId, amount);
}

void AddExperience(int32_t personId, int32_t amount)
{
    if (g_pRoleSystem != nullptr)
        g_pRoleSystem->AddExperience(personId, amount);
}

void PersonAttackedBy(int32_t personId, int32_t attackerId, int32_t relation)
{
    // An unknown person is skipped. For a child OnAttackedBy only resumes the turn; for others it
    // sets the relation between the two tribes.
    if (CPerson* person = CPerson::FindById(personId))
        person->OnAttackedBy(attackerId, relation);
}

void UpdateMonsterStatistics(int32_t personId, const char* resourceName)
{
    if (g_pGameServer != nullptr)
        g_pGameServer->UpdateMonsterStatistics(personId, resourceName);
}

int32_t ChooseAttackState(int32_t personId, uint32_t impact)
{
    // Unlike its neighbours this has no neutral answer, so callers must be ready for the
    // exception.
    if (g_pRoleSystem == nullptr)
        throw CException("Персонажа нет в этом мире.");
    return g_pRoleSystem->ChooseAttackState(personId, impact);
}

int32_t CanKnowSpell(int32_t, int32_t a, int32_t b)
{
    // The person's id is not consulted; only a and b reach the rules.
    return g_pRoleSystem != nullptr ? g_pRoleSystem->CanKnowSpell(a, b) : 1;
}

void SendGameEvent(int32_t event, const char* text, int32_t client)
{
    // The number is cast without a range check, so callers must pass a value of EGameEvent.
    SendServerEvent(static_cast<EGameEvent>(event), text, client);
}

const char* GetShotMagicName(int32_t)
{
    return nullptr;
}

void RunUseItemScript(int32_t itemId)
{
    if (g_pRoleSystem != nullptr)
        g_pRoleSystem->RunUseItemScript(itemId);
}

bool FindApproachCell(CServerObject* object, int32_t fromX, int32_t fromY, SCellPoint* out)
{
    // The -1 marks "no cell" and survives when the object is neither a trigger nor a door, or when
    // its search leaves the cell alone.
    SCellPoint cell{-1, -1};
    if (CTrigger* trigger = CTrigger::FromObject(object))
        trigger->GetNearestApproachCell(&cell, fromX, fromY);
    else if (CDoor* door = CDoor::FromObject(object))
        door->GetNearestApproachCell(&cell, fromX, fromY);
    // Only x is tested, and out is written on success alone, so a caller's earlier cell outlives a
    // failure.
    if (cell.x == -1)
        return false;
    *out = cell;
    return true;
}
