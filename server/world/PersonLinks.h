// What a person asks of the parts of the world around it: the game clock, the item
// manager's inventories, the turn manager, the party and the clients' panels, item
// piles, the rewards of a kill, game events, the rules' blow kinds and spell test,
// and the trigger zones' and doors' approach cells. What the
// library does not hold yet answers "none" and changes nothing; the opening of an
// item pile is done here directly.
#pragma once

#include "runtime/api/CellPoint.h"
#include "runtime/api/Records.h"

#include <cstdint>

class CPerson;
class CServerObject;
struct SWearDesc;

// The turn manager: everyone may act outside turn-based mode and while there is
// no manager.
bool TurnIsOf(int32_t id);
int32_t TurnSuspendedActor(); // -1 when none
void TurnResume();
void TurnSuspend();
// Ends the person's own turn; nothing when another has the turn.
void TurnEndOf(int32_t id, int32_t force);
// The current turn counts from this frame.
void TurnMarkStart();

// The game clock: whether its time has reached a time, and the calendar's span from
// one time to another. Without a clock no time passes: nothing is reached and no
// span is given.
bool ClockHasReached(const SGameTime* due);
bool ClockSpan(const SGameTime* now, const SGameTime* from, SGameTime* span);

// Inventories of the item manager; -1 and nothing without one.
int32_t InventoryCreate();
void InventoryDelete(int32_t inventory);
void InventoryAddItem(int32_t inventory, const char* techName);
void InventoriesFill(int32_t trade, int32_t main, const char* script, int32_t force);
// A new inventory filled from "scripts\inventory\<script>.inv".
int32_t InventoryFromScript(const char* script);
// The two wear records of an equipment inventory's worn items; false, and the
// records left as given, when the inventory does not exist.
bool InventoryWornItems(int32_t equipment, SWearDesc* first, SWearDesc* second);

// The party and the clients.
void PartyAddMember(CPerson* person);
void PartyRemoveMember(CPerson* person);
void PartyRemoveFollower(CPerson* leader, CPerson* follower);
void DropItemPile(int32_t ownerId, int32_t x, int32_t y, int32_t* inventory);
void ShowDeathMessage(int32_t client);
// The lowest client whose person it is, -1; and whether there is one.
int32_t FindClientByPersonId(int32_t personId);
int32_t IsClientPerson(int32_t personId);
int32_t GetClientImpact(int32_t client);        // the client's blow-kind choice
void TalkToPerson(int32_t personId, int32_t otherId);
// A trigger or an item pile opens in the client's panels.
void OpenObject(int32_t client, int32_t objectId);
// The id of a technical name among the dynamic technical names; -1.
int32_t DynamicTechNameId(const char* techName);

// Rules and events.
// Experience for a deed, shared with the person's group; and experience a
// person earns alone (a theft).
void ShareExperience(int32_t personId, int32_t amount);
void AddExperience(int32_t personId, int32_t amount);
// A person wronged by another turns against it with the relation given.
void PersonAttackedBy(int32_t personId, int32_t attackerId, int32_t relation);
void UpdateMonsterStatistics(int32_t personId, const char* resourceName);
// The attack state of a blow kind (the rules object's); throws CException with
// the reason when the person cannot strike so.
int32_t ChooseAttackState(int32_t personId, uint32_t impact);
int32_t CanKnowSpell(int32_t personId, int32_t a, int32_t b); // 1: every spell
// A game event for the client (-1: every client).
void SendGameEvent(int32_t event, const char* text, int32_t client);
// The magic effect a shot of the weapon launches; null for none, as today for
// every item.
const char* GetShotMagicName(int32_t itemId);
// The use-item script of an item that was used.
void RunUseItemScript(int32_t itemId);

// The cell from which a person uses a trigger zone or a door; false when it has none.
bool FindApproachCell(CServerObject* object, int32_t fromX, int32_t fromY, SCellPoint* out);
