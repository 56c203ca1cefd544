// The headless client's game state: what the host sends, kept for inspection.
#include "client/HeadlessGame.h"

#include "client/HeadlessDialog.h"
#include "client/HeadlessFx.h"
#include "client/HeadlessInput.h"
#include "client/HeadlessInventory.h"
#include "client/HeadlessServices.h"
#include "client/HeadlessTurns.h"
#include "client/HeadlessWatch.h"
#include "client/HeadlessWorld.h"
#include "runtime/api/RoleWords.h"

#include <cstdio>
#include <cstring>

namespace
{
// Guards each use of an object id as an array index: 0 and 255 pass, -1 and 256 do not. Callers
// record the event first, so a refused id still shows up in the record.
bool ValidId(int32_t id)
{
    return id >= 0 && id < 256;
}

// The specials pointer leads to memory of the sender, so the kept copy drops it. The count goes to
// 0 with it, or a reader would trust a count that has no array behind it.
SItemInfo Stored(const SItemInfo& item)
{
    SItemInfo copy = item;
    copy.m_pSpecials = nullptr;
    copy.m_specialCount = 0;
    return copy;
}
} // namespace

CHeadlessGame::CHeadlessGame()
{
    std::memset(m_objects, 0, sizeof(m_objects));
    std::memset(m_baselines, 0, sizeof(m_baselines));
    // These flags, not the contents of the arrays, decide whether an object or a baseline exists;
    // the getters return null while a flag is false.
    std::memset(m_hasObject, 0, sizeof(m_hasObject));
    std::memset(m_hasBaseline, 0, sizeof(m_hasBaseline));
    std::memset(&m_roleData, 0, sizeof(m_roleData));
    // The hero the client asks for: every attribute 10, enough life and action
    // points for a blow; the rest stays 0.
    for (int32_t i = ROLE_STRENGTH; i < ROLE_STRENGTH + int32_t{ATTRIBUTE_COUNT}; ++i)
        m_roleData.m_words[i] = 10;
    std::memset(&m_dialog, 0, sizeof(m_dialog));
}

void CHeadlessGame::AddClientFX(const SClientFX* fx)
{
    // The text may come without its terminator: only its own bytes are read.
    RecordEvent("ClientFX %d %d %d %s", fx->m_kind, fx->m_value, fx->m_secondValue, ClientFxText(*fx).c_str());
    // The event above is recorded for every kind, while this prints a line only for kinds 0 to 2.
    PrintClientFx(*fx);
}

void CHeadlessGame::ShowPersonText(int32_t objectId, const char* text)
{
    RecordEvent("PersonText %d %s", objectId, text ? text : "");
    // A null text is recorded as an empty one but passed on here as null, so the receiver has to
    // accept it.
    HeadlessWatchText(objectId, text);
}

void CHeadlessGame::SetStatusText(const char* text)
{
    RecordEvent("StatusText %s", text ? text : "");
    PrintConsoleLine(text ? text : "");
}

void CHeadlessGame::GetPlayerRoleData(SRoleData* out)
{
    *out = m_roleData;
}

void CHeadlessGame::ShowText(const char* text)
{
    RecordEvent("ShowText %s", text ? text : "");
}

void CHeadlessGame::BeginLoading()
{
    RecordEvent("BeginLoading");
}

void CHeadlessGame::PrepareGameLoad(int32_t flag)
{
    RecordEvent("PrepareGameLoad %d", flag);
}

void CHeadlessGame::SetMapHeight(int32_t height)
{
    RecordEvent("MapHeight %d", height);
}

void CHeadlessGame::SetCameraPosition(int32_t x, int32_t y, int32_t)
{
    RecordEvent("Camera %d %d", x, y);
}

// Every frame is recorded, but only the first one after OnGameStatus completes the join. Clearing
// the flag makes the later frames return early, so the joined line is printed once for each join.
void CHeadlessGame::OnFrameReceived()
{
    RecordEvent("FrameReceived");
    if (!m_awaitingFirstFrame)
        return;
    m_awaitingFirstFrame = false;
    Record().m_joinedClient = m_clientNumber;
    char line[64];
    std::snprintf(line, sizeof(line), "Headless client: joined the game as client %d", m_clientNumber);
    PrintConsoleLine(line);
    HeadlessInputJoined();
    // A talk typed before the join goes out here. Its person is looked up by name among the
    // objects held by this class, which is why it waited for a frame.
    HeadlessDialogJoined();
    HeadlessInventoryJoined();
}

void CHeadlessGame::SetTurnBased(int32_t turnBased)
{
    RecordEvent("TurnBased %d", turnBased);
    HeadlessTurnBasedFlag(turnBased);
}

// Info about any client is recorded and passed on; the rest applies only when the client is this
// one, judged by the number SetClientNumber last stored.
void CHeadlessGame::SetClientInfo(int32_t client, const SClientInfo* info)
{
    RecordEvent("ClientInfo %d %s", client, info ? info->m_name.c_str() : "");
    HeadlessInputClientInfo(client, m_clientNumber, info);
    // The own person's state may have come before the host named it (a loaded
    // game's hero standing still): its cell is told as soon as it is known.
    if (info != nullptr && client == m_clientNumber)
        if (const SObjectState* own = GetObjectState(info->m_personId))
            HeadlessInputObjectUpdated(*own);
    // A new own person starts with the host's choice of blow; the client's hero
    // holds no weapon, so it tells the host it strikes crushing blows.
    if (info != nullptr && client == m_clientNumber && info->m_personId != m_ownPersonId)
    {
        // Remembered so that repeated info about the same person queues nothing again: person 12
        // named twice sends the choices once. OnGameStatus puts this back to -1, after which 12
        // counts as new. A negative id is remembered too but sends nothing.
        m_ownPersonId = info->m_personId;
        if (m_ownPersonId >= 0)
        {
            m_impactToSend = IMPACT_CHOICE_CRUSHING;
            m_gameStateToSend = GAME_STATE_MAIN_VIEW;
        }
    }
}

void CHeadlessGame::SetClientNumber(int32_t client)
{
    m_clientNumber = client;
    RecordEvent("ClientNumber %d", client);
}

// Hands out the oldest queued event, one for each call. With an empty queue the caller gets an
// event of all zeros, and nothing is recorded.
void CHeadlessGame::GetInputEvent(SInputEvent* out)
{
    std::memset(out, 0, sizeof(*out));
    auto& queue = Record().m_inputEvents;
    if (queue.empty())
        return;
    *out = queue.front();
    queue.pop_front();
    RecordEvent("InputEvent %d %d %d %d", out->m_type, out->m_first, out->m_second, out->m_third);
}

void CHeadlessGame::PlaceObject(int32_t id, int32_t nameId, int32_t nameKind)
{
    RecordEvent("ObjectName %d %d %d", id, nameId, nameKind);
    // The name is kept apart from the object's state, so it may come before the state does and
    // UpdateObject does not disturb it.
    if (ValidId(id))
        m_names[id] = SObjectName{nameId, nameKind};
}

CHeadlessGame::SObjectName CHeadlessGame::GetObjectName(int32_t id) const
{
    return ValidId(id) ? m_names[id] : SObjectName{};
}

int32_t CHeadlessGame::HasObject(int32_t id)
{
    return ValidId(id) && m_hasObject[id] ? 1 : 0;
}

// The pointer leads into this object's own array: the next UpdateObject for that id changes what
// it shows, and after RemoveObject a new call returns null.
SObjectState* CHeadlessGame::GetObjectState(int32_t id)
{
    return ValidId(id) && m_hasObject[id] ? &m_objects[id] : nullptr;
}

SObjectState* CHeadlessGame::GetObjectBaseline(int32_t id)
{
    return ValidId(id) && m_hasBaseline[id] ? &m_baselines[id] : nullptr;
}

void CHeadlessGame::UpdateObject(SObjectState* state)
{
    RecordEvent("UpdateObject %d", state ? state->m_id : -1);
    if (state == nullptr || !ValidId(state->m_id))
        return;
    // Stored and flagged before the input and watch code is told, so a lookup of this id from
    // there finds the new state.
    m_objects[state->m_id] = *state;
    m_hasObject[state->m_id] = true;
    HeadlessInputObjectUpdated(*state);
    HeadlessWatchObjectUpdated(*state);
}

void CHeadlessGame::SetObjectBaseline(const SObjectState* state)
{
    RecordEvent("ObjectBaseline %d", state ? state->m_id : -1);
    if (state == nullptr || !ValidId(state->m_id))
        return;
    m_baselines[state->m_id] = *state;
    m_hasBaseline[state->m_id] = true;
}

void CHeadlessGame::SetItem(const SItemInfo* item)
{
    RecordEvent("SetItem %d", item ? item->m_number : -1);
    // Items are keyed by their number, so a second one with the same number replaces the first.
    // UpdateItem writes to the same map in the same way.
    if (item != nullptr)
        m_items[item->m_number] = Stored(*item);
}

void CHeadlessGame::RemoveObject(int32_t id, int32_t flags)
{
    RecordEvent("RemoveObject %d %d", id, flags);
    // Only the flag falls: the old state stays in the array out of reach of the getters, and the
    // object's baseline and name are kept.
    if (ValidId(id))
        m_hasObject[id] = false;
}

void CHeadlessGame::PlaySfx(int32_t code)
{
    RecordEvent("Sfx %d", code);
}

void CHeadlessGame::SetBlowCounter(int32_t value)
{
    RecordEvent("BlowCounter %d", value);
}

void CHeadlessGame::GetClientMode(int32_t* mode, int32_t* value)
{
    *mode = 0;
    *value = 0;
}

void CHeadlessGame::SetContainers(int32_t first, int32_t second, int32_t third)
{
    RecordEvent("Containers %d %d %d", first, second, third);
}

int32_t CHeadlessGame::GetAdvancedCommand(SAdvancedCommand*)
{
    return 0;
}

// Hands out the oldest queued transfer and returns 1, or returns 0 and leaves the outputs alone.
// An end given as HEADLESS_HERO_INVENTORY is replaced by the own person's inventory id: with
// inventory 3, a transfer from it to 7 goes out as 3 and 7.
int32_t CHeadlessGame::GetTransferAll(int32_t* first, int32_t* second, int32_t* flag)
{
    auto& queue = Record().m_transfers;
    if (queue.empty())
        return 0;
    // Copied and not yet popped: if the own state is missing, the entry stays in front for the
    // next call, and those queued behind it wait as well.
    std::array<int32_t, 3> transfer = queue.front();
    // The own person's main inventory is known once its state has come; the
    // transfer waits for it.
    for (int i = 0; i < 2; ++i)
    {
        if (transfer[i] != HEADLESS_HERO_INVENTORY)
            continue;
        // An own person id outside 0 to 255 gives null here too, so the transfer also waits while
        // no usable person is known.
        const SObjectState* own = GetObjectState(HeadlessInputPersonId());
        if (own == nullptr)
            return 0;
        transfer[i] = own->m_inventoryId;
    }
    *first = transfer[0];
    *second = transfer[1];
    *flag = transfer[2];
    queue.pop_front();
    RecordEvent("TransferAll %d %d %d", *first, *second, *flag);
    return 1;
}

void CHeadlessGame::OnActivization(int32_t type, int32_t argument)
{
    RecordEvent("Activization %d %d", type, argument);
}

void CHeadlessGame::SetAvailableDamage(int32_t value)
{
    RecordEvent("AvailableDamage %d", value);
}

void CHeadlessGame::SetMonsterStatistics(int32_t count, const uint16_t*, const uint16_t*)
{
    RecordEvent("MonsterStatistics %d", count);
}

void CHeadlessGame::AddQuestBaseline(const SDiaryQuest* quest)
{
    RecordEvent("QuestBaseline %d", quest ? quest->m_questId : -1);
    // A single baseline takes the same path as an update, as a list of one quest.
    HeadlessWorldQuests(1, quest);
}

void CHeadlessGame::UpdateQuests(int32_t count, const SDiaryQuest* quests)
{
    RecordEvent("UpdateQuests %d", count);
    HeadlessWorldQuests(count, quests);
}

void CHeadlessGame::SetRoleStates(int32_t count, const SRoleState*)
{
    RecordEvent("RoleStates %d", count);
}

int32_t CHeadlessGame::GetRoleChanges(SRoleData* out)
{
    // Takes one queued change for each call and does not touch m_roleData; the role data kept here
    // changes only when the host sends it through SetRoleData.
    auto& queue = Record().m_roleChanges;
    if (queue.empty())
        return 0;
    *out = queue.front();
    queue.pop_front();
    RecordEvent("RoleChanges");
    return 1;
}

void CHeadlessGame::SetRoleData(const SRoleData* data)
{
    RecordEvent("RoleData");
    if (data != nullptr)
        m_roleData = *data;
}

int32_t CHeadlessGame::GetCurrentWeapon()
{
    return -1;
}

int32_t CHeadlessGame::GetCurrentImpact()
{
    // Given out once: the choice set by SetClientInfo is returned by the next call, and calls
    // after that get -1 until a new own person is named. GetGameState works the same way.
    const int32_t choice = m_impactToSend;
    m_impactToSend = -1;
    return choice;
}

int32_t CHeadlessGame::GetGameState()
{
    const int32_t state = m_gameStateToSend;
    m_gameStateToSend = -1;
    return state;
}

int32_t CHeadlessGame::IsWearQueryPending()
{
    return 0;
}

void CHeadlessGame::SetWeather(int32_t weather)
{
    RecordEvent("Weather %d", weather);
    HeadlessWorldWeather(weather);
}

void CHeadlessGame::SyncGameTime(const SGameTimeSync* time)
{
    RecordEvent("GameTime %d", time ? time->m_year : -1);
    if (time != nullptr)
        HeadlessWorldTime(*time);
}

void CHeadlessGame::SetDialogData(const SDialogState* state)
{
    RecordEvent("DialogData %d", state ? state->m_answerCount : -1);
    if (state == nullptr)
        return;
    m_dialog = *state;
    // Besides printing, this may turn an answer typed ahead of the offer into a click, which
    // GetDlgClick then hands to the host. A record equal to the last one printed is skipped there,
    // yet it is still acknowledged below.
    PrintDialogRecord(*state);
    // A headless player reads nothing, but acknowledges what arrived so the
    // server does not resend it forever.
    m_dialogAck = state->m_changed;
}

int32_t CHeadlessGame::GetDlgClick()
{
    return TakeDialogClick();
}

int32_t CHeadlessGame::GetDlgAck()
{
    // Read and reset, so each record is acknowledged once: after one with m_changed 5 the calls
    // return 5, then 0. If two records arrive between calls, only the later value is returned.
    int32_t ack = m_dialogAck;
    m_dialogAck = 0;
    return ack;
}

SItemInfo* CHeadlessGame::GetItemBaseline(int32_t number)
{
    // The pointer leads to the stored entry itself, so it must not be kept across ClearGameState,
    // which empties the map. An unknown number gives null.
    auto it = m_itemBaselines.find(number);
    return it == m_itemBaselines.end() ? nullptr : &it->second;
}

SItemInfo* CHeadlessGame::GetItem(int32_t number)
{
    auto it = m_items.find(number);
    return it == m_items.end() ? nullptr : &it->second;
}

void CHeadlessGame::UpdateItem(SItemInfo* item)
{
    RecordEvent("UpdateItem %d", item ? item->m_number : -1);
    if (item != nullptr)
        m_items[item->m_number] = Stored(*item);
}

int32_t CHeadlessGame::HasItem(int32_t number)
{
    return m_items.count(number) ? 1 : 0;
}

namespace
{
// The host's buffers hold 8448 and 8444 bytes.
int32_t TakePayload(std::deque<std::vector<uint8_t>>& queue, uint8_t* buffer, std::size_t room,
                    const char* what)
{
    if (queue.empty())
        return 0;
    std::vector<uint8_t> payload = queue.front();
    queue.pop_front();
    // A payload longer than the host's buffer is cut to fit, and its tail is gone because the
    // whole entry has left the queue: of 9000 bytes with room for 8448, 552 are dropped. An empty
    // payload returns 0 just as an empty queue does, but it is still consumed and recorded.
    std::size_t length = payload.size() < room ? payload.size() : room;
    std::memcpy(buffer, payload.data(), length);
    RecordEvent("%s %zu", what, length);
    return static_cast<int32_t>(length);
}
} // namespace

int32_t CHeadlessGame::GetItemTransaction(uint8_t* buffer)
{
    return TakePayload(Record().m_itemTransactions, buffer, 8448, "ItemTransaction");
}

int32_t CHeadlessGame::GetItemUsing(uint8_t* buffer)
{
    return TakePayload(Record().m_itemUses, buffer, 8444, "ItemUsing");
}

void CHeadlessGame::RemoveItem(int32_t number)
{
    RecordEvent("RemoveItem %d", number);
    // Erasing a number that is not held does nothing, so a repeated removal is harmless.
    m_items.erase(number);
}

int32_t CHeadlessGame::GetFocusedEntity()
{
    return -1;
}

int32_t CHeadlessGame::IsReady()
{
    return 1;
}

void CHeadlessGame::OnGameStatus()
{
    // Arms OnFrameReceived, which treats the next frame as the first of the new game.
    m_awaitingFirstFrame = true;
    // A new game (a load, a level change) gives the client a new slot: whatever
    // person it names, the host hears the blow and the main view again.
    m_ownPersonId = -1;
    // These undo the joined state in the input, dialog and inventory code. For the dialog, a talk
    // typed from here on is held until the first frame instead of being looked up among the old
    // game's objects.
    HeadlessInputJoinStarted();
    HeadlessDialogJoinStarted();
    HeadlessInventoryJoinStarted();
    RecordEvent("GameStatus");
}

void CHeadlessGame::ClearGameState()
{
    // Clearing the flags is enough to hide the states and baselines, so their bytes are left as
    // they are. Role data, the last dialog and the queues of outgoing requests are not touched
    // here.
    std::memset(m_hasObject, 0, sizeof(m_hasObject));
    std::memset(m_hasBaseline, 0, sizeof(m_hasBaseline));
    // The names came with the baselines and go with them.
    for (SObjectName& name : m_names)
        name = SObjectName{};
    m_items.clear();
    m_itemBaselines.clear();
    // So does the diary: a joining client receives it whole again.
    HeadlessWorldClear();
    RecordEvent("ClearGameState");
}
