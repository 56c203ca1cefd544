// Fakes the network server and client tests run against: a server object that
// records each call and answers from tables, a client library game object that
// records what it is told, a console that runs the protocol's lines, and a UDP
// peer on 127.0.0.1.
#pragma once

#include "net/MsgBuffer.h"
#include "platform/Socket.h"
#include "runtime/ObjectArray.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/IGameServer.h"
#include "runtime/api/Records.h"
#include "runtime/api/ServerApi.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace nettest
{
// Every call is recorded as one line ("ClientConnect 0 Tester 127.0.0.1:5000").
class CFakeGameServer final : public IGameServer
{
  public:
    // Lines are in call order and are never cleared by the fake, so a test that wants only later
    // calls has to clear them itself.
    std::vector<std::string> m_calls;
    // Needs the complete line with its arguments, as in "SpawnClient 0".
    bool Called(const std::string& line) const;
    // Matches the beginning of a line, so a call can be counted whatever its arguments were.
    int Count(const std::string& prefix) const;

    // Answers.
    std::map<int32_t, SObjectState> m_objects; // the world, by id
    std::vector<SItemInfo> m_items;            // what BuildItemList gives, ascending
    // The index is the slot, and GetItemCapacity gives the size of this table. An entry with a
    // negative m_number is an empty slot.
    std::vector<SItemInfo> m_itemSlots;        // GetItemBaseline's slots
    std::vector<SDiaryQuest> m_quests;
    // Returned by ClientConnect for any client. The call is recorded whatever the answer is.
    int32_t m_connectAnswer = 1;
    // GetWeather returns this as it stands on each call, until the test changes it.
    int32_t m_weather = -1;
    int32_t m_availableDamage = 0; // 0: nothing to tell
    // PollSfx does not use the value up: each poll returns it again until the test sets another.
    int32_t m_sfx = -1;
    // Copied out by GetDialogData for any client. AckDialogData clears its m_changed.
    SDialogState m_dialog{};
    SRoleData m_roleData{};
    // While this is false, GetClientFrameRecord answers null and m_frameRecord is not looked at.
    bool m_hasFrameRecord = false;
    int32_t m_frameRecord[4] = {};
    // ListZombieObjects copies these out and leaves them here, so each call reports the same ids.
    std::vector<int32_t> m_zombies;
    std::map<int32_t, std::string> m_clientNames; // GetClientInfo answers
    // Turns the answer of GetGameTimeSync from length 0 into a full record with the year 1234.
    bool m_gameTime = false;
    std::vector<int32_t> m_itemZombies; // what GetItemZombies gives

    // clang-format off
    int32_t GetObjectFlags(int32_t id) override { Record("GetObjectFlags %d", id); return id * 10; }
    void ResetGame() override { Record("ResetGame"); }
    void SpawnClient(int32_t client) override { Record("SpawnClient %d", client); }
    // Hands out the fake's own array, not a copy, so whatever the caller writes there shows up in
    // m_frameRecord.
    int32_t* GetClientFrameRecord(int32_t) override { return m_hasFrameRecord ? m_frameRecord : nullptr; }
    // Both coordinates are written on each call, so the caller's array needs room for two values.
    void PollCameraPosition(int32_t* xy, int32_t) override { xy[0] = -1; xy[1] = -1; }
    int32_t IsTurnBased() override { return 0; }
    int32_t ListZombieObjects(int32_t* ids) override;
    void ClientDisconnect(int32_t client) override { Record("ClientDisconnect %d", client); }
    void Init() override {}
    void Shutdown() override {}
    void EnterLevel(const char* name, int32_t load) override { Record("EnterLevel %s %d", name, load); }
    void UnloadLevel() override { Record("UnloadLevel"); }
    // Derived from the id, with a different offset for each query, so that a value seen on the
    // client tells both its object and its field. Object 5 has name id 1005, name kind 2005 and
    // flags 50.
    int32_t GetObjectNameId(int32_t id) override { return id + 1000; }
    int32_t GetObjectNameKind(int32_t id) override { return id + 2000; }
    // Counts the whole world, while GetObjectStates stops at 256.
    int32_t GetObjectCount() override { return static_cast<int32_t>(m_objects.size()); }
    void OnClientEvent(int32_t client, int32_t type, int32_t a, int32_t b, int32_t c) override
    { Record("OnClientEvent %d %d %d %d %d", client, type, a, b, c); }
    int32_t GetObjectStates(int32_t client, SObjectState* out) override;
    SObjectState* GetObjectState(int32_t id) override;
    int32_t ClientConnect(int32_t client, const char* name, const char* address) override
    { Record("ClientConnect %d %s %s", client, name, address); return m_connectAnswer; }
    int32_t GetClientInfo(int32_t client, SClientInfo* out) override;
    // One record serves all clients and stays owned by the fake. The caller gets a pointer to it
    // and must not free it.
    SRoleData* GetClientRoleData(int32_t) override { return &m_roleData; }
    int32_t PollSfx(int32_t) override { return m_sfx; }
    // This poll, like the others here that only return 0, leaves its output arguments unwritten.
    // The caller has to go by the return value.
    int32_t PollBlowCounter(int32_t, int32_t*) override { return 0; }
    void SetClientMode(int32_t client, int32_t mode, int32_t value) override
    { Record("SetClientMode %d %d %d", client, mode, value); }
    // Three different numbers, so that a mix-up in their order shows in the client's
    // "SetContainers 1 2 3".
    void GetClientInventories(int32_t, int32_t* a, int32_t* b, int32_t* c) override { *a = 1; *b = 2; *c = 3; }
    void ExecuteAdvancedCommand(int32_t client, SAdvancedCommand* c) override
    { Record("ExecuteAdvancedCommand %d %d %d %d %d %d", client, c->m_code, c->m_item1, c->m_item2, c->m_result, c->m_recipe); }
    int32_t TransferAll(int32_t client, int32_t from, int32_t to, int32_t flag) override
    { Record("TransferAll %d %d %d %d", client, from, to, flag); return 0; }
    CVarTable* GetVariables() override { return nullptr; }
    void TestWeather() override { Record("TestWeather"); }
    int32_t PollActivizationMessages(int32_t, int32_t*, int32_t*) override { return 0; }
    // The value is both written and returned, so 25 gives 25 in both places, and 0 writes a 0 and
    // reports nothing.
    int32_t PollAvailableDamage(int32_t, int32_t* out) override { *out = m_availableDamage; return m_availableDamage; }
    int32_t PollMonsterStatistics(int32_t, uint16_t*, uint16_t*) override { return 0; }
    int32_t GetQuestBaselines(SDiaryQuest* buffer) override;
    int32_t GetQuestUpdates(SDiaryQuest*) override { return 0; }
    int32_t PollRoleStates(int32_t, const SRoleState**, int32_t*) override { return 0; }
    void UpdateRoleData(int32_t client, const SRoleData*) override { Record("UpdateRoleData %d", client); }
    // Only the first word goes into the line, which is enough to tell whose data came through. The
    // other words are not kept.
    void ApplyRoleChanges(int32_t client, const SRoleData* d) override { Record("ApplyRoleChanges %d %d", client, d->m_words[0]); }
    int32_t PollRoleData(int32_t, SRoleData*) override { return 0; }
    void SetCurrentWeapon(int32_t client, int32_t v) override { Record("SetCurrentWeapon %d %d", client, v); }
    void SetCurrentImpact(int32_t client, int32_t v) override { Record("SetCurrentImpact %d %d", client, v); }
    void SetClientGameState(int32_t client, int32_t v) override { Record("SetClientGameState %d %d", client, v); }
    void OnWearQuery(int32_t client) override { Record("OnWearQuery %d", client); }
    int32_t UpdateWeather(const SGameTime*, int32_t*) override { return 0; }
    int32_t GetWeather() override { return m_weather; }
    void ForceGameTimeSync() override { Record("ForceGameTimeSync"); }
    int32_t GetGameTimeSync(SGameTimeSync* out) override;
    // Gives a copy, so later changes to m_dialog do not reach a state already fetched.
    void GetDialogData(int32_t, SDialogState* out) override { *out = m_dialog; }
    int32_t OnDialogClick(int32_t client, int32_t answer) override { Record("OnDialogClick %d %d", client, answer); return 0; }
    void CloseDialog() override {}
    int32_t IsDialogOpen() override { return 0; }
    // Clears the flag in the stored dialog, so the next GetDialogData reports it as unchanged
    // until a test sets it again.
    void AckDialogData(int32_t client) override { Record("AckDialogData %d", client); m_dialog.m_changed = 0; }
    void DialogSay(int32_t) override {}
    void DialogAddAnswer(int32_t) override {}
    void RequestDialogExit() override {}
    int32_t BuildItemList(int32_t client, CObjectArray<SItemInfo>* list) override;
    int32_t GetItemBaseline(int32_t, int32_t slot, SItemInfo* out) override;
    int32_t GetItemCount() override { return 0; }
    // Empty slots count too. Slots 0 up to this number less one are the range GetItemBaseline
    // accepts.
    int32_t GetItemCapacity() override { return static_cast<int32_t>(m_itemSlots.size()); }
    // Records the last byte of the data, which shows that the block arrived to its end. The length
    // must be at least 1 for that byte to exist.
    void ExecuteItemTransaction(int32_t client, int32_t length, const uint8_t* d) override
    { Record("ExecuteItemTransaction %d %d %d", client, length, d[length - 1]); }
    void ExecuteItemUsing(int32_t client, int32_t length, const uint8_t*) override { Record("ExecuteItemUsing %d %d", client, length); }
    int32_t GetItemZombies(int32_t* out) override;
    void TestDialog() override { Record("TestDialog"); }
    // Starts a walk that GetNextObjectId goes on with. With objects 3 and 7 it gives 3, then 7,
    // then -1, and an empty world gives -1 at once.
    int32_t GetFirstObjectId() override { return m_objects.empty() ? -1 : m_objects.begin()->first; }
    int32_t GetNextObjectId(int32_t id) override;
    // clang-format on

  private:
    // The hidden this pointer counts as argument 1, so the format is argument 2 and its values
    // begin at 3. The attribute lets the compiler check each Record line against its arguments.
    void Record(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// The client library's game object: records what the handlers tell it and keeps
// objects and baselines so that frames can be followed.
class CFakeClientGame final : public IClientGame
{
  public:
    // One line for each recorded call, in order. The queries that only return something leave no
    // line.
    std::vector<std::string> m_calls;
    int Count(const std::string& prefix) const;
    // Filled by UpdateObject, or directly by a test that needs an object to exist beforehand.
    std::map<int32_t, SObjectState> m_objects;
    // Kept apart from m_objects: a baseline alone does not make HasObject answer 1.
    std::map<int32_t, SObjectState> m_baselines;
    // Holds one entry per item number, written by both SetItem and UpdateItem.
    std::map<int32_t, SItemInfo> m_items;
    // A test pushes events at the back, and GetInputEvent takes them from the front.
    std::deque<SInputEvent> m_inputs;
    // The answer of IsReady. A test sets it to 0 to play a client that is still loading.
    int32_t m_ready = 1;

    // clang-format off
    void AddClientFX(const SClientFX* fx) override { Record("AddClientFX %d %d %s", fx->m_kind, fx->m_value, fx->m_text.c_str()); }
    void ShowPersonText(int32_t, const char*) override {}
    void SetStatusText(const char* text) override { Record("SetStatusText %s", text); }
    // Sets the first word alone. The other words keep what the caller had in them.
    void GetPlayerRoleData(SRoleData* out) override { out->m_words[0] = 77; }
    void ShowText(const char* text) override { Record("ShowText %s", text); }
    void BeginLoading() override { Record("BeginLoading"); }
    void Reserved6() override {}
    void PrepareGameLoad(int32_t) override {}
    void SetMapHeight(int32_t) override {}
    void SetCameraPosition(int32_t x, int32_t y, int32_t f) override { Record("SetCameraPosition %d %d %d", x, y, f); }
    void OnFrameReceived() override { Record("OnFrameReceived"); }
    void SetTurnBased(int32_t) override {}
    // A null info is allowed and is recorded as "(left)", so a departure can be told from a name.
    void SetClientInfo(int32_t client, const SClientInfo* info) override
    { Record("SetClientInfo %d %s", client, info ? info->m_name.c_str() : "(left)"); }
    void SetClientNumber(int32_t client) override { Record("SetClientNumber %d", client); }
    void GetInputEvent(SInputEvent* out) override;
    void PlaceObject(int32_t id, int32_t nameId, int32_t kind) override { Record("PlaceObject %d %d %d", id, nameId, kind); }
    int32_t HasObject(int32_t id) override { return m_objects.count(id) ? 1 : 0; }
    // The count is checked first because operator[] would create a missing object. The pointer
    // leads into the map, so the caller can change the stored state through it, and it stays valid
    // while other objects are added.
    SObjectState* GetObjectState(int32_t id) override { return m_objects.count(id) ? &m_objects[id] : nullptr; }
    SObjectState* GetObjectBaseline(int32_t id) override { return m_baselines.count(id) ? &m_baselines[id] : nullptr; }
    // The whole state is copied, but the line shows only the id and x. Later updates can then be
    // built on the state kept here.
    void UpdateObject(SObjectState* s) override { Record("UpdateObject %d %d", s->m_id, s->m_x); m_objects[s->m_id] = *s; }
    void SetObjectBaseline(const SObjectState* s) override { Record("SetObjectBaseline %d", s->m_id); m_baselines[s->m_id] = *s; }
    void SetItem(const SItemInfo* item) override;
    // Only recorded: the object stays in m_objects, so HasObject still answers 1 afterwards. A
    // test has to look for the line in m_calls.
    void RemoveObject(int32_t id, int32_t flags) override { Record("RemoveObject %d %d", id, flags); }
    void PlaySfx(int32_t code) override { Record("PlaySfx %d", code); }
    void SetBlowCounter(int32_t v) override { Record("SetBlowCounter %d", v); }
    // Fixed and different values, so a test can tell mode and value apart where they arrive.
    void GetClientMode(int32_t* mode, int32_t* value) override { *mode = 1; *value = 2; }
    void SetContainers(int32_t a, int32_t b, int32_t c) override { Record("SetContainers %d %d %d", a, b, c); }
    int32_t GetAdvancedCommand(SAdvancedCommand*) override { return 0; }
    int32_t GetTransferAll(int32_t*, int32_t*, int32_t*) override { return 0; }
    void OnActivization(int32_t t, int32_t a) override { Record("OnActivization %d %d", t, a); }
    void SetAvailableDamage(int32_t v) override { Record("SetAvailableDamage %d", v); }
    void SetMonsterStatistics(int32_t n, const uint16_t*, const uint16_t*) override { Record("SetMonsterStatistics %d", n); }
    void AddQuestBaseline(const SDiaryQuest* q) override { Record("AddQuestBaseline %d", q->m_questId); }
    void UpdateQuests(int32_t n, const SDiaryQuest*) override { Record("UpdateQuests %d", n); }
    void SetRoleStates(int32_t n, const SRoleState*) override { Record("SetRoleStates %d", n); }
    int32_t GetRoleChanges(SRoleData*) override { return 0; }
    void SetRoleData(const SRoleData*) override { Record("SetRoleData"); }
    // This and the two queries below give the same -1 on each call, so these fakes never name a
    // weapon, an impact or a state.
    int32_t GetCurrentWeapon() override { return -1; }
    int32_t GetCurrentImpact() override { return -1; }
    int32_t GetGameState() override { return -1; }
    int32_t IsWearQueryPending() override { return 0; }
    void Reserved41() override {}
    void SetWeather(int32_t w) override { Record("SetWeather %d", w); }
    void Reserved43() override {}
    void SyncGameTime(const SGameTimeSync* t) override { Record("SyncGameTime %d", t->m_year); }
    void SetDialogData(const SDialogState* s) override { Record("SetDialogData %d", s->m_answerCount); }
    int32_t GetDlgClick() override { return 0; }
    int32_t GetDlgAck() override { return 0; }
    // Reads the same map as GetItem. There is no separate store for item baselines, so after an
    // UpdateItem this gives the updated item.
    SItemInfo* GetItemBaseline(int32_t number) override { return m_items.count(number) ? &m_items[number] : nullptr; }
    SItemInfo* GetItem(int32_t number) override { return m_items.count(number) ? &m_items[number] : nullptr; }
    // The stored copy must not keep a pointer to specials that belong to the caller, so the
    // pointer is set to null once the item has been copied.
    void UpdateItem(SItemInfo* item) override { Record("UpdateItem %d %d", item->m_number, item->m_quantity); m_items[item->m_number] = *item; m_items[item->m_number].m_pSpecials = nullptr; }
    int32_t HasItem(int32_t number) override { return m_items.count(number) ? 1 : 0; }
    int32_t GetItemTransaction(uint8_t*) override { return 0; }
    int32_t GetItemUsing(uint8_t*) override { return 0; }
    // Like RemoveObject, this leaves the map alone, so HasItem still finds the number.
    void RemoveItem(int32_t number) override { Record("RemoveItem %d", number); }
    int32_t GetFocusedEntity() override { return -1; }
    int32_t IsReady() override { return m_ready; }
    void OnGameStatus() override { Record("OnGameStatus"); }
    void ClearGameState() override { Record("ClearGameState"); }
    // clang-format on

  private:
    void Record(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// The client library's sound device: a handle per name, the forced one if given.
class CFakeSound final : public IClientSound
{
  public:
    // A forced handle of 0 or more is returned as it is and does not move the counter. Otherwise
    // handles run 100, 101, 102. The name is not looked at, so loading one name twice gives two
    // handles.
    int32_t LoadSound(const char*, int32_t forced) override { return forced >= 0 ? forced : m_next++; }
    // Counts the calls only: m_next goes on from where it was, so handles are not given out again.
    void ReleaseAll() override { ++m_releases; }
    int32_t LoadSoundEx(const char*, int32_t, int32_t, int32_t, int32_t) override { return -1; }
    void Release(int32_t*) override {}
    int32_t m_next = 100;
    int m_releases = 0;
};

// The console of the protocol: the lines client and server exchange run their
// handlers at once or at the end of the pass; every other line is recorded.
class CFakeConsole final : public CCmdSystem
{
  public:
    int32_t RegisterVariable(const char*, CCVar*) override { return 0; }
    // Registering has no effect. ExecuteCmd picks the handler by comparing the command name
    // itself, so a new protocol command must be added there.
    int32_t RegisterCommand(const char*, PFN_CmdHandler, uint32_t) override { return 0; }
    const char* Complete(const char*, int32_t) override { return nullptr; }
    void ExecFile(const char*) override {}
    // Returns CMD_OK in every case, also for an unknown command or when the side it is meant for
    // does not exist.
    int32_t ExecuteCmd(const char* line, int32_t priority) override;
    // Nothing in this class calls it. The test decides when a pass ends and the waiting lines run.
    void RunQueued();

    // A queued line appears here only once it has run, so the order is that of execution and not
    // of arrival.
    std::vector<std::string> m_lines;  // every line, as run
    std::vector<std::string> m_queued; // waiting for the end of the pass
};

// A UDP socket on 127.0.0.1 that speaks connectionless texts.
class CUdpPeer
{
  public:
    CUdpPeer();
    ~CUdpPeer();
    // The destructor closes the socket, so a copy would close the same handle a second time.
    CUdpPeer(const CUdpPeer&) = delete;
    CUdpPeer& operator=(const CUdpPeer&) = delete;
    // Puts the four 0xff bytes in front, whereas SendBytes sends the data exactly as given. Both
    // take the port in host order and send to 127.0.0.1.
    void SendText(int port, const std::string& text);
    void SendBytes(int port, const void* data, int length);
    // The next datagram within the time, without the leading long -1 when it
    // has one; empty when none came.
    std::string Receive(int timeoutMs = 200);
    // In host order and fixed since construction, so it can be printed or compared with a port in
    // a recorded address.
    int Port() const { return m_port; }

  private:
    plat::SocketHandle m_socket = 0;
    int m_port = 0;
};

// The server table the host link hands to the network code; every word null
// unless a test sets one.
SServerApi& TestServer();

// A scope in which the host link's tables point at these fakes.
class CNetWorld
{
  public:
    // From here on the global console and the tables lead to the members below, so the world must
    // outlive any client or server that still uses them.
    CNetWorld();
    // Puts the former console back and clears the whole server table, including entries a test set
    // itself. In the client table only the three entries set by the constructor are cleared.
    ~CNetWorld();
    CFakeGameServer m_game;
    CFakeClientGame m_client;
    CFakeSound m_sound;
    CFakeConsole m_console;
    // Text the client library prints through its table, one entry for each call, with any line end
    // still in it.
    std::vector<std::string> m_printed;

  private:
    // Not owned, only remembered so that the destructor can put it back. It may be null when no
    // console was set before.
    CCmdSystem* m_previousConsole;
};

// A text's bytes as written by the console's "%s": for looking into prints.
bool Contains(const std::vector<std::string>& lines, const std::string& text);
} // namespace nettest
