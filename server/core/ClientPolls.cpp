// What the host reports to each client after a frame and the client's choices it
// hands back: the get-and-clear polls (each change reaches the client once), the
// setters of its choices, its user-interface state, the items it may see, and the
// kills its person counted.
#include "runtime/Allocation.h"
#include "runtime/NameTable.h"
#include "runtime/api/IWearManager.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/core/Weather.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/Person.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Each of the three arrays holds this many 32-bit words, so one array spans 512 bytes and the
// block must be at least 1536 bytes long. The same number bounds the kind index in
// UpdateMonsterStatistics and marks a whole-table answer in PollMonsterStatistics.
constexpr int32_t MONSTER_KINDS = 128;
// The three arrays of a person's statistics block: kills, the kills last sent,
// and the rank in which each kind was first counted.
constexpr int32_t STATS_COUNT = 0;
// The sent array holds the full 32-bit count of the last report. A kind is news exactly when this
// word differs from its count.
constexpr int32_t STATS_SENT = 1;
constexpr int32_t STATS_ORDER = 2;

// The arrays lie one after another, so word 5 of the order array starts at byte (2 * 128 + 5) * 4
// = 1044. The copy by memcpy needs no alignment of the byte block. The index is not checked here:
// callers must keep it within 0 to 127, or the access lands in the next array or past the block.
uint32_t StatsWord(const uint8_t* block, int32_t array, int32_t index)
{
    uint32_t value = 0;
    std::memcpy(&value, block + (array * MONSTER_KINDS + index) * 4, 4);
    return value;
}

void SetStatsWord(uint8_t* block, int32_t array, int32_t index, uint32_t value)
{
    std::memcpy(block + (array * MONSTER_KINDS + index) * 4, &value, 4);
}

// An effect whose time runs by its window word is the same effect while its id,
// value, flags and last word stay: the window moves every frame and is not news.
bool SameRoleState(const SRoleState& a, const SRoleState& b)
{
    // The comparison reads the state as five words by position. A field added to the structure
    // stops the build here, so that the word numbers below are looked at again.
    static_assert(sizeof(SRoleState) == 20);
    int32_t wa[5];
    int32_t wb[5];
    std::memcpy(wa, &a, sizeof wa);
    std::memcpy(wb, &b, sizeof wb);
    constexpr uint32_t TIMED = 0x10 | 0x20; // SPECF_TIME_IMMEDIATE, SPECF_TIME_DELAYED
    // Only the flags of the first state are tested, which is enough: the timed branch also demands
    // equal flags, so a state that gains or loses a timed flag counts as changed. Word 3 is the
    // one left out of that branch.
    if ((static_cast<uint32_t>(wa[2]) & TIMED) != 0)
        return wa[0] == wb[0] && wa[1] == wb[1] && wa[2] == wb[2] && wa[4] == wb[4];
    return std::memcmp(wa, wb, sizeof wa) == 0;
}
} // namespace

// A person is found only by way of a client's slot. Callers rely on this: once the person is not
// null, they use the slot of the same client without a check of its own.
CPerson* CGameServer::ClientPerson(int32_t client) const
{
    const SClientSlot* slot = m_clients.Get(client);
    return slot != nullptr ? CPerson::FromObject(m_objects.Get(slot->m_personId)) : nullptr;
}

// The slot holds a single sound, not a queue, so a second one set before the poll replaces the
// first. The answer -1 means either that no sound waits or that the client has no slot.
int32_t CGameServer::PollSfx(int32_t client)
{
    SClientSlot* slot = m_clients.Get(client);
    if (slot == nullptr)
        return -1;
    const int32_t sfx = slot->m_sfx;
    slot->m_sfx = -1;
    return sfx;
}

void CGameServer::GetClientInventories(int32_t client, int32_t* first, int32_t* second, int32_t* third)
{
    const SClientSlot* slot = m_clients.Get(client);
    *first = slot != nullptr ? slot->m_workInventories[0] : -1;
    *second = slot != nullptr ? slot->m_workInventories[1] : -1;
    *third = slot != nullptr ? slot->m_workInventories[2] : -1;
}

// The console's test of the second weather kind, and of a reputation change.
void CGameServer::TestWeather()
{
    // The two tests are independent: without a person named Hero or without the rules object the
    // weather is still set.
    if (CPerson* hero = FindPersonByName("Hero"); hero != nullptr && g_pRoleSystem != nullptr)
        g_pRoleSystem->SetReputation(hero->m_state.m_id, g_pRoleSystem->GetReputation(hero->m_state.m_id) + 1);
    if (g_pWeather != nullptr)
        g_pWeather->SetWeather(0x10002);
}

// A message keeps the index it had in the slot, so both output arrays need room for ACTIVIZATIONS
// entries. Entries without a message are not written: the caller must fill the arrays beforehand
// if it reads them all. The result is the number of messages copied.
int32_t CGameServer::PollActivizationMessages(int32_t client, int32_t* types, int32_t* arguments)
{
    SClientSlot* slot = m_clients.Get(client);
    if (slot == nullptr)
        return 0;
    int32_t count = 0;
    for (int i = 0; i < SClientSlot::ACTIVIZATIONS; ++i)
    {
        if (slot->m_activizationTypes[i] == ACT_NONE)
            continue;
        types[i] = slot->m_activizationTypes[i];
        arguments[i] = slot->m_activizationArgs[i];
        ++count;
    }
    // Types and arguments are reset together after the copy, so a message queued later starts from
    // an empty table and an old argument is not paired with a new type.
    std::fill(std::begin(slot->m_activizationTypes), std::end(slot->m_activizationTypes), ACT_NONE);
    std::fill(std::begin(slot->m_activizationArgs), std::end(slot->m_activizationArgs), -1);
    return count;
}

// The change flag decides, not the mask's value: a mask that was set again to the same value is
// still reported if the flag was raised. On 0 the output is left untouched.
int32_t CGameServer::PollAvailableDamage(int32_t client, int32_t* out)
{
    SClientSlot* slot = m_clients.Get(client);
    if (slot == nullptr || slot->m_impactMasksChanged == 0)
        return 0;
    slot->m_impactMasksChanged = 0;
    *out = slot->m_impactMasks;
    return 1;
}

// The result tells the caller which of two layouts was written. At 128, first holds the counts and
// second the ranks, both indexed by kind. Below 128, first holds pairs of kind and count, and
// second holds one rank per pair. The two cannot be confused, since at most 63 changed kinds take
// the pair form and give 126 words.
int32_t CGameServer::PollMonsterStatistics(int32_t client, uint16_t* first, uint16_t* second)
{
    CPerson* person = ClientPerson(client);
    if (person == nullptr || person->m_pMonsterStats == nullptr)
        return 0;
    uint8_t* stats = person->m_pMonsterStats;
    int32_t changed = 0;
    // The changes are counted in a pass of their own because the layout must be known before the
    // first word is written.
    for (int32_t i = 0; i < MONSTER_KINDS; ++i)
        changed += StatsWord(stats, STATS_COUNT, i) != StatsWord(stats, STATS_SENT, i) ? 1 : 0;
    // From half the table on, the whole table is the shorter message.
    if (changed >= MONSTER_KINDS / 2)
    {
        for (int32_t i = 0; i < MONSTER_KINDS; ++i)
        {
            first[i] = static_cast<uint16_t>(StatsWord(stats, STATS_COUNT, i));
            second[i] = static_cast<uint16_t>(StatsWord(stats, STATS_ORDER, i));
            // The whole table was written, so every kind is marked as sent, including those that
            // had not changed.
            SetStatsWord(stats, STATS_SENT, i, StatsWord(stats, STATS_COUNT, i));
        }
        return MONSTER_KINDS;
    }
    int32_t n = 0;
    for (int32_t i = 0; i < MONSTER_KINDS; ++i)
    {
        const uint32_t count = StatsWord(stats, STATS_COUNT, i);
        if (count == StatsWord(stats, STATS_SENT, i))
            continue;
        // Here n counts words in first, two per changed kind, so n / 2 is the number of the pair.
        // For the third changed kind n is 4: its rank goes to second[2], its kind to first[4] and
        // its count to first[5].
        second[n / 2] = static_cast<uint16_t>(StatsWord(stats, STATS_ORDER, i));
        first[n] = static_cast<uint16_t>(i);
        first[n + 1] = static_cast<uint16_t>(count);
        SetStatsWord(stats, STATS_SENT, i, count);
        n += 2;
    }
    // With no change this is 0, the same answer as for a client without a person or without
    // statistics.
    return n;
}

// Kills are counted only for a person that a client plays. The kind's name is turned into a table
// index, and an index outside 0 to 127 is dropped because it would write outside the count array.
// The new count differs from the sent one, which is what makes the next PollMonsterStatistics
// report it.
void CGameServer::UpdateMonsterStatistics(int32_t personId, const char* kindName)
{
    if (kindName == nullptr || m_clients.FindByPersonId(personId) < 0 || g_pStatisticsTech == nullptr)
        return;
    int32_t index = -1;
    if (g_pStatisticsTech->GetId(kindName, &index) == 0 || index < 0 || index >= MONSTER_KINDS)
        return;
    CPerson* person = CPerson::FindById(personId);
    if (person == nullptr || person->m_pMonsterStats == nullptr)
        return;
    uint8_t* stats = person->m_pMonsterStats;
    const uint32_t count = StatsWord(stats, STATS_COUNT, index);
    // A kind that already has a count keeps its rank, so only the count moves.
    if (count > 0)
    {
        SetStatsWord(stats, STATS_COUNT, index, count + 1);
        return;
    }
    // The rank is one more than the number of kinds counted so far: with three kinds on the table,
    // the new one gets rank 4. This must run before the kind's own count becomes 1, or the kind
    // would count itself and the rank would come out one too high.
    uint32_t counted = 0;
    for (int32_t i = 0; i < MONSTER_KINDS; ++i)
        counted += StatsWord(stats, STATS_COUNT, i) > 0 ? 1 : 0;
    SetStatsWord(stats, STATS_ORDER, index, counted + 1);
    SetStatsWord(stats, STATS_COUNT, index, 1);
}

// The list handed out is the slot's own copy, not the caller's: it stays valid until a later poll
// finds a change and frees it. When the last effect has ended, the result is 1 with a null list
// and a count of 0, which differs from the result 0 for no change.
int32_t CGameServer::PollRoleStates(int32_t client, const SRoleState** list, int32_t* count)
{
    SClientSlot* slot = m_clients.Get(client);
    CPerson* person = ClientPerson(client);
    *list = nullptr;
    *count = 0;
    if (person == nullptr)
        return 0;
    // The count is held to the size of the effects array, since it sets the length of both the
    // comparison and the copy.
    const int32_t n = std::clamp(person->m_effectCount, 0, CPerson::MAX_EFFECTS);
    // Effects are compared place by place, so the same effects in another order count as a change.
    // A different count is a change without a look at the contents.
    if (n == slot->m_roleStatesSentCount)
    {
        bool same = true;
        for (int32_t i = 0; i < n && same; ++i)
            same = SameRoleState(person->m_effects[i], slot->m_pRoleStatesSent[i]);
        if (same)
            return 0;
    }
    SRoleState* copy = nullptr;
    if (n > 0)
    {
        copy = static_cast<SRoleState*>(SysAlloc(static_cast<std::size_t>(n) * sizeof(SRoleState)));
        // Without a block the old copy stays and the change is tried again next frame.
        if (copy == nullptr)
            return 0;
        std::memcpy(copy, person->m_effects, static_cast<std::size_t>(n) * sizeof(SRoleState));
    }
    // The old copy is released only now, after the new one is complete, so that the slot's pointer
    // and count always describe the same block.
    SysFree(slot->m_pRoleStatesSent);
    slot->m_pRoleStatesSent = copy;
    slot->m_roleStatesSentCount = n;
    *list = copy;
    *count = n;
    return 1;
}

// Only the host's own player may hand in a whole role data block: a remote one
// would rewrite its person's attributes at will.
void CGameServer::UpdateRoleData(int32_t client, const SRoleData* data)
{
    // The slot is used without its own null check: the person test comes first in the condition
    // and fails when there is no slot.
    const SClientSlot* slot = m_clients.Get(client);
    CPerson* person = ClientPerson(client);
    if (person == nullptr || data == nullptr || g_pRoleSystem == nullptr ||
        std::strcmp(slot->m_address.c_str(), "loopback") != 0)
        return;
    g_pRoleSystem->SetRoleData(person->m_state.m_id, data);
}

// The changes apply to the client's own person only; what they may change the
// rules object decides.
void CGameServer::ApplyRoleChanges(int32_t client, const SRoleData* data)
{
    CPerson* person = ClientPerson(client);
    if (person == nullptr || data == nullptr || g_pRoleSystem == nullptr)
        return;
    g_pRoleSystem->ApplyRoleChanges(person->m_state.m_id, data);
}

// The role data is compared byte for byte with the copy last sent, so a change in any word sends
// the whole block. The sent copy is updated together with the output, which keeps a change from
// being reported twice.
int32_t CGameServer::PollRoleData(int32_t client, SRoleData* out)
{
    SClientSlot* slot = m_clients.Get(client);
    CPerson* person = ClientPerson(client);
    if (person == nullptr || std::memcmp(&person->m_role, &slot->m_roleDataSent, sizeof(SRoleData)) == 0)
        return 0;
    slot->m_roleDataSent = person->m_role;
    *out = person->m_role;
    return 1;
}

// The choice is stored in the slot even when the client has no person at the moment. OnWearQuery
// reads the slot's value, not the person's.
void CGameServer::SetCurrentWeapon(int32_t client, int32_t value)
{
    SClientSlot* slot = m_clients.Get(client);
    if (slot == nullptr)
        return;
    slot->m_currentWeapon = value;
    if (CPerson* person = ClientPerson(client))
        person->m_currentWeapon = value;
}

void CGameServer::OnWearQuery(int32_t client)
{
    const SClientSlot* slot = m_clients.Get(client);
    CPerson* person = ClientPerson(client);
    if (person == nullptr || g_pItemManager == nullptr)
        return;
    SWearDesc a;
    SWearDesc b;
    // Every byte is set to 0xff, so a signed word that the lookup leaves alone reads as -1 and not
    // as 0.
    std::memset(&a, 0xff, sizeof a);
    std::memset(&b, 0xff, sizeof b);
    if (g_pItemManager->GetWornItems(person->m_role.m_words[ROLE_EQUIPMENT_INVENTORY], &a.m_stance,
                                     &b.m_stance) == 0)
        return;
    // The person's actions are cleared only after the worn items were found; a failed lookup
    // leaves both actions and appearance as they were.
    person->m_actions.Clear();
    // The order of the two descriptions carries the choice: with weapon 0 the first set leads,
    // with any other value the second.
    if (slot->m_currentWeapon == 0)
        person->SetAppearance(&a, &b);
    else
        person->SetAppearance(&b, &a);
}

// This uses up nothing: it only leaves a sound number in the slot, which the next PollSfx hands
// out. An item of another kind leaves a sound that is already waiting in place.
void CGameServer::PrepareItemUse(int32_t client, int32_t itemId)
{
    SClientSlot* slot = m_clients.Get(client);
    const CItem* item = g_pItemManager != nullptr ? g_pItemManager->GetItem(itemId) : nullptr;
    if (slot == nullptr || item == nullptr)
        return;
    switch (item->m_kind)
    {
    case T_POTIONS: slot->m_sfx = 32; break;
    case T_FOOD: slot->m_sfx = 31; break;
    case T_BOOK: slot->m_sfx = 30; break;
    case T_ROLLS: slot->m_sfx = 34; break;
    case T_RECIPE: slot->m_sfx = 33; break;
    default: break;
    }
}

// The list is rebuilt from nothing on each call, and the result is how many entries at its start
// are filled.
int32_t CGameServer::BuildItemList(int32_t client, CObjectArray<SItemInfo>* list)
{
    SClientSlot* slot = m_clients.Get(client);
    if (list == nullptr || slot == nullptr || g_pItemManager == nullptr)
        return 0;
    // The list gets room for every item in the world, more than one client can be shown, so that
    // it seldom has to grow in the loop below.
    const uint32_t inUse = static_cast<uint32_t>(std::max(0, g_pItemManager->GetItemCount()));
    if (list->GetCapacity() < inUse && !list->Resize(inUse))
        return 0;
    list->ClearAll();
    // The ids are passed by address, so the check can correct them in the slot itself. It has to
    // come before the windows and sources below take their copies.
    for (int32_t* id : {&slot->m_dropInventory, &slot->m_openContainer, &slot->m_secondContainer,
                        &slot->m_workInventories[0], &slot->m_workInventories[1], &slot->m_workInventories[2]})
        g_pItemManager->ValidateInventoryId(id);
    const CPerson* person = ClientPerson(client);
    uint32_t listed = 0;
    if (person != nullptr)
    {
        const int32_t main = person->m_state.m_inventoryId;
        const int32_t worn = person->m_role.m_words[ROLE_EQUIPMENT_INVENTORY];
        const int32_t trade = person->m_state.m_extraInventoryId;
        // Large inventories reach the client a few items a frame.
        struct SWindow
        {
            int32_t inventory;
            int32_t window;
            int32_t listed;
        } windows[5] = {{slot->m_openContainer, slot->m_openContainerWindow, 0},
                        {slot->m_secondContainer, slot->m_secondContainerWindow, 0},
                        {main, slot->m_mainWindow, 0},
                        {worn, slot->m_wornWindow, 0},
                        {trade, slot->m_tradeWindow, 0}};
        // Only the items of the client's own inventories can be listed: they are
        // gathered from those inventories and taken in ascending id order, as the
        // windows count them, instead of walking every item of the world for each
        // client.
        std::vector<const CItem*>& candidates = m_itemListCandidates;
        // The vector is a member shared by the calls for all clients, so its memory is reused. Its
        // pointers are meant for this call only and are dropped here at the next one.
        candidates.clear();
        const int32_t sources[9] = {slot->m_dropInventory, slot->m_workInventories[0], slot->m_workInventories[1],
                                    slot->m_workInventories[2], slot->m_openContainer, slot->m_secondContainer,
                                    main, worn, trade};
        for (int s = 0; s < 9; ++s)
        {
            // An inventory named twice is gathered once.
            if (sources[s] < 0 || std::find(sources, sources + s, sources[s]) != sources + s)
                continue;
            if (const CInventory* inventory = g_pItemManager->GetInventory(sources[s]))
                inventory->ForEachItem([&candidates](const CItem& item) { candidates.push_back(&item); });
        }
        // The fixed order makes the window steady: the items listed in one frame are again the
        // first ones in the next, followed by the newly admitted ones.
        std::sort(candidates.begin(), candidates.end(),
                  [](const CItem* a, const CItem* b) { return a->m_id < b->m_id; });
        for (const CItem* item : candidates)
        {
            const int32_t at = item->m_inventoryId;
            // Items in the drop inventory and the three work inventories are listed at once and in
            // full; they use up no window.
            bool show = at == slot->m_dropInventory || at == slot->m_workInventories[0] ||
                        at == slot->m_workInventories[1] || at == slot->m_workInventories[2];
            // The first window with a matching inventory decides, and the break keeps an item from
            // being counted in a second one. With a window of 3 and five items, the three lowest
            // ids are listed; after the growth below, the next call has a window of 6 and lists
            // all five.
            for (int w = 0; w < 5 && !show; ++w)
            {
                if (at != windows[w].inventory)
                    continue;
                show = windows[w].listed < windows[w].window;
                windows[w].listed += show ? 1 : 0;
                break;
            }
            if (!show)
                continue;
            // If the list cannot grow, the loop ends and the items gathered so far are still
            // returned.
            if (listed >= list->GetCapacity() && !list->Resize(list->GetCapacity() + 10))
                break;
            SItemInfo info{};
            item->GetInfo(&info);
            list->SetObject(listed++, info);
        }
    }
    // The windows widen after the listing, so a window of 0 shows nothing in this call and three
    // items in the next. They widen even without a person. Near the top they stop at INT32_MAX,
    // since the addition would overflow.
    for (int32_t* window : {&slot->m_openContainerWindow, &slot->m_secondContainerWindow, &slot->m_wornWindow,
                            &slot->m_mainWindow, &slot->m_tradeWindow})
        *window = *window > INT32_MAX - 3 ? INT32_MAX : *window + 3;
    return static_cast<int32_t>(listed);
}
