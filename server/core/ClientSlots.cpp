// The table of client slots and the operations on the connected clients.
#include "server/core/ClientSlots.h"

#include "runtime/Allocation.h"
#include "server/core/ClientCalls.h"
#include "server/core/Level.h"
#include "server/core/ObjectTable.h"
#include "server/items/ItemManager.h"
#include "server/script/DialogServer.h"

CClientSlots::CClientSlots(const CObjectTable& objects, const CLevel& level)
    : m_objects(objects), m_level(level)
{
    // A table that cannot be had stays empty and grows on first use.
    m_slots.Create(8);
}

// The table takes over the record only when this returns true; on false it still belongs to the
// caller. The record passed in must not be the one already stored for that number, because the old
// one is deleted before the new one goes in.
bool CClientSlots::Put(int32_t client, SClientSlot* slot)
{
    if (client < 0 || client >= MAX_CLIENTS)
        return false;
    if (SClientSlot* old = m_slots.Get(client))
    {
        // A number connected again: the old record's work inventories go with it.
        DeleteWorkInventories(*old);
        delete old;
    }
    return m_slots.Put(client, slot);
}

// An id of -1 marks an inventory that was never made and is skipped. Without an item manager the
// ids stay as they are.
void CClientSlots::DeleteWorkInventories(SClientSlot& slot)
{
    if (g_pItemManager == nullptr)
        return;
    for (int32_t& inventory : slot.m_workInventories)
        if (inventory != -1)
            g_pItemManager->DeleteInventory(&inventory);
}

void CClientSlots::DeleteWorkInventories()
{
    for (int32_t client = First(); client >= 0; client = Next(client))
        DeleteWorkInventories(*m_slots.Get(client));
}

// Work inventories are not given back here, and their ids vanish with the records. A caller that
// wants them returned runs DeleteWorkInventories() first.
void CClientSlots::DeleteAll()
{
    for (int32_t client = First(); client >= 0; client = Next(client))
        delete m_slots.Get(client);
    // Until this call the entries still point at deleted records, so nothing may look up a client
    // between the loop and here.
    m_slots.ClearAll();
}

// The new record is filled completely before Put swaps it in, so when a number reconnects its new
// inventories are made before the old ones are given back.
int32_t CClientSlots::Connect(int32_t client, const char* name, const char* address)
{
    if (client < 0 || client >= MAX_CLIENTS)
        return 0;
    SClientSlot* slot = SYS_NEW SClientSlot;
    if (slot == nullptr)
        return 0;
    // The connect name always replaces "Noname", an empty one too.
    slot->m_name.Assign(name != nullptr ? name : "");
    slot->m_address.Assign(address != nullptr ? address : "");
    // Made in the order 0, 2, 1, as the panels have always numbered them.
    if (g_pItemManager != nullptr)
        for (const int index : {0, 2, 1})
            slot->m_workInventories[index] = g_pItemManager->CreateInventory();
    if (!Put(client, slot))
    {
        delete slot;
        return 0;
    }
    ClientPrint("%s connected", slot->m_name.c_str());
    return 1;
}

// On 0 the output is left untouched.
int32_t CClientSlots::GetInfo(int32_t client, SClientInfo* out) const
{
    const SClientSlot* slot = Get(client);
    if (slot == nullptr)
        return 0;
    out->m_name = slot->m_name;
    out->m_personId = slot->m_personId;
    return 1;
}

// The pointer leads into the record itself and dies with it, when the client number connects again
// or DeleteAll runs.
SRoleData* CClientSlots::GetRoleDataIn(int32_t client) const
{
    SClientSlot* slot = Get(client);
    return slot != nullptr ? &slot->m_roleDataIn : nullptr;
}

void CClientSlots::PollCamera(int32_t* xy, int32_t client) const
{
    SClientSlot* slot = Get(client);
    xy[0] = slot != nullptr ? slot->m_cameraX : -1;
    xy[1] = slot != nullptr ? slot->m_cameraY : -1;
    // Only x marks a position as taken; y keeps its value. After (120, 80) is polled, the next
    // poll gives (-1, 80).
    if (slot != nullptr)
        slot->m_cameraX = -1;
}

int32_t CClientSlots::PollBlowCounter(int32_t client, int32_t* out) const
{
    SClientSlot* slot = Get(client);
    // A new record starts with counter 0 and sent value -1, so its first poll reports 0. Several
    // blows between two polls give one report with the latest value.
    if (slot == nullptr || slot->m_blowCounter == slot->m_blowCounterSent)
        return 0;
    slot->m_blowCounterSent = slot->m_blowCounter;
    *out = slot->m_blowCounter;
    return 1;
}

void CClientSlots::SetMode(int32_t client, int32_t mode, int32_t value) const
{
    if (SClientSlot* slot = Get(client))
    {
        slot->m_clientMode = mode;
        slot->m_clientModeValue = value;
    }
}

bool CClientSlots::SetPersonId(int32_t client, int32_t personId) const
{
    SClientSlot* slot = Get(client);
    if (slot == nullptr)
        return false;
    if (personId != -1)
    {
        // The mask keeps bits 1 to 5 of the type, so bit 0 and the higher bits play no part in the
        // test. A refused id leaves the client's former person in place.
        const CServerObject* object = m_objects.Get(personId);
        if (object == nullptr || (object->m_state.m_type & 0x3e) != OBJECT_PERSON)
            return false;
    }
    slot->m_personId = personId;
    return true;
}

SEntrancePoint CClientSlots::GetSpawnEntrancePoint() const
{
    const SEntrancePoint* point = m_level.FindEntrance(m_nextSpawnEntrance.c_str());
    return point != nullptr ? *point : m_level.GetFirstEntrance();
}

int32_t CClientSlots::GetHeroId() const
{
    for (int32_t client = First(); client >= 0; client = Next(client))
        if (Get(client)->m_personId != -1)
            return Get(client)->m_personId;
    return -1;
}

// The buffer needs room for every used slot; a call with null gives that number first.
int32_t CClientSlots::ListPersonIds(int32_t* out) const
{
    int32_t count = 0;
    for (int32_t client = First(); client >= 0; client = Next(client), ++count)
        if (out != nullptr)
            out[count] = Get(client)->m_personId;
    return count;
}

// Searching for -1 finds the first client without a person, which is why
// QueueActivizationForPerson rules out -1 beforehand.
int32_t CClientSlots::FindByPersonId(int32_t personId) const
{
    for (int32_t client = First(); client >= 0; client = Next(client))
        if (Get(client)->m_personId == personId)
            return client;
    return -1;
}

void CClientSlots::QueueActivizationForPerson(int32_t personId, int32_t type, int32_t argument) const
{
    const int32_t client = personId == -1 ? -1 : FindByPersonId(personId);
    if (client >= 0)
        Get(client)->QueueActivization(type, argument);
}

void CClientSlots::ShowMessage(int32_t textId) const
{
    SClientSlot* first = Get(0);
    if (first != nullptr && first->m_personId != -1)
        first->QueueActivization(ACT_MESSAGE, textId);
}

int32_t CClientSlots::AreIdle() const
{
    // An open dialog keeps everyone waiting.
    if (g_pDialogServer != nullptr && g_pDialogServer->IsOpen())
        return 0;
    for (int32_t client = First(); client >= 0; client = Next(client))
    {
        const SClientSlot* slot = Get(client);
        // A client without a person, or whose person is no longer in the object table, holds
        // nobody up. With no clients at all the answer is 1.
        if (slot->m_personId == -1 || m_objects.Get(slot->m_personId) == nullptr)
            continue;
        if (slot->m_gameState != GAME_STATE_MAIN_VIEW || slot->m_objectOpen != 0)
            return 0;
    }
    return 1;
}
