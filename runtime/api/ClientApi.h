// The client library's table and the interfaces behind it. The client library is
// not part of this system; these declarations fix only what the host and Server
// call, in the order of the objects' operations. Slots nothing here calls keep
// their places under a reserved name.
#pragma once

#include <cstdint>

// Fixes the binary contract with the client library: a table of 22 pointer-wide slots holds plain
// functions and pointers to six interfaces, whose operations are reached by their position. A call
// goes either straight through a function pointer of the table or through one of its interface
// pointers and then that object's virtual table. Both sides must be built with the same order and
// signatures, since nothing checks them at run time. The types declared here are used through
// pointers alone, so their definitions are not needed.
class CTimer;
class CMemStream;
class CBlockStream;
struct SClientFX;
struct SRoleData;
struct SRoleState;
struct SClientInfo;
struct SObjectState;
struct SItemInfo;
struct SAdvancedCommand;
struct SDiaryQuest;
struct SGameTimeSync;
struct SDialogState;
struct SInputEvent;
struct SServerInfo;
struct SEngineApi;

// The slot tables are aligned by hand.
// clang-format off
class IClientGame
{
public:
    // The number behind each operation is its index from 0. Inserting, removing or moving one
    // shifts the operations after it, and a library built with the old order would then run the
    // wrong function.
    virtual void AddClientFX(const SClientFX* fx) = 0;                         // 0
    virtual void ShowPersonText(int32_t objectId, const char* text) = 0;       // 1
    virtual void SetStatusText(const char* text) = 0;                          // 2
    // The result comes back through out alone, with no code for failure; GetRoleChanges at 35
    // fills the same struct type but also returns a value.
    virtual void GetPlayerRoleData(SRoleData* out) = 0;                        // 3
    virtual void ShowText(const char* text) = 0;                               // 4
    virtual void BeginLoading() = 0;                                           // 5
    // Removing this placeholder would move PrepareGameLoad from 7 to 6, and each later operation
    // down with it.
    virtual void Reserved6() = 0;                                              // 6
    virtual void PrepareGameLoad(int32_t flag) = 0;                            // 7
    virtual void SetMapHeight(int32_t height) = 0;                             // 8
    virtual void SetCameraPosition(int32_t x, int32_t y, int32_t flag) = 0;    // 9
    virtual void OnFrameReceived() = 0;                                        // 10
    virtual void SetTurnBased(int32_t turnBased) = 0;                          // 11
    virtual void SetClientInfo(int32_t client, const SClientInfo* info) = 0;   // 12
    virtual void SetClientNumber(int32_t client) = 0;                          // 13
    virtual void GetInputEvent(SInputEvent* out) = 0;                          // 14
    // 15: the display-name id and its kind that came with the object's baseline.
    virtual void PlaceObject(int32_t id, int32_t nameId, int32_t nameKind) = 0; // 15
    virtual int32_t HasObject(int32_t id) = 0;                                 // 16
    // The pointer is not const, so a caller can change the state in place; the baseline at 18 is
    // handed out the same way.
    virtual SObjectState* GetObjectState(int32_t id) = 0;                      // 17
    virtual SObjectState* GetObjectBaseline(int32_t id) = 0;                   // 18
    // Takes a writable state, so the callee may alter the caller's struct, while SetObjectBaseline
    // promises through const not to.
    virtual void UpdateObject(SObjectState* state) = 0;                        // 19
    virtual void SetObjectBaseline(const SObjectState* state) = 0;             // 20
    virtual void SetItem(const SItemInfo* item) = 0;                           // 21
    virtual void RemoveObject(int32_t id, int32_t flags) = 0;                  // 22
    virtual void PlaySfx(int32_t code) = 0;                                    // 23
    virtual void SetBlowCounter(int32_t value) = 0;                            // 24
    // Both results are written through pointers, so the caller provides two variables.
    virtual void GetClientMode(int32_t* mode, int32_t* value) = 0;             // 25
    virtual void SetContainers(int32_t first, int32_t second, int32_t third) = 0; // 26
    virtual int32_t GetAdvancedCommand(SAdvancedCommand* out) = 0;             // 27
    // Three values come back through the pointers, beside the returned one.
    virtual int32_t GetTransferAll(int32_t* first, int32_t* second, int32_t* flag) = 0; // 28
    virtual void OnActivization(int32_t type, int32_t argument) = 0;           // 29
    virtual void SetAvailableDamage(int32_t value) = 0;                        // 30
    // One count accompanies both arrays, and neither has a length of its own in the call.
    virtual void SetMonsterStatistics(int32_t count, const uint16_t* first, const uint16_t* second) = 0; // 31
    virtual void AddQuestBaseline(const SDiaryQuest* quest) = 0;               // 32
    virtual void UpdateQuests(int32_t count, const SDiaryQuest* quests) = 0;   // 33
    virtual void SetRoleStates(int32_t count, const SRoleState* states) = 0;   // 34
    virtual int32_t GetRoleChanges(SRoleData* out) = 0;                        // 35
    virtual void SetRoleData(const SRoleData* data) = 0;                       // 36
    virtual int32_t GetCurrentWeapon() = 0;                                    // 37
    virtual int32_t GetCurrentImpact() = 0;                                    // 38
    virtual int32_t GetGameState() = 0;                                        // 39
    virtual int32_t IsWearQueryPending() = 0;                                  // 40
    virtual void Reserved41() = 0;                                             // 41
    virtual void SetWeather(int32_t weather) = 0;                              // 42
    virtual void Reserved43() = 0;                                             // 43
    virtual void SyncGameTime(const SGameTimeSync* time) = 0;                  // 44
    virtual void SetDialogData(const SDialogState* state) = 0;                 // 45
    virtual int32_t GetDlgClick() = 0;                                         // 46
    virtual int32_t GetDlgAck() = 0;                                           // 47
    virtual SItemInfo* GetItemBaseline(int32_t number) = 0;                    // 48
    virtual SItemInfo* GetItem(int32_t number) = 0;                            // 49
    virtual void UpdateItem(SItemInfo* item) = 0;                              // 50
    virtual int32_t HasItem(int32_t number) = 0;                               // 51
    // No capacity travels with the buffer, here or in GetItemUsing, so the two sides have to agree
    // beforehand on how many bytes it must hold.
    virtual int32_t GetItemTransaction(uint8_t* buffer) = 0;                   // 52
    virtual int32_t GetItemUsing(uint8_t* buffer) = 0;                         // 53
    virtual void RemoveItem(int32_t number) = 0;                               // 54
    virtual int32_t GetFocusedEntity() = 0;                                    // 55
    virtual int32_t IsReady() = 0;                                             // 56
    virtual void OnGameStatus() = 0;                                           // 57
    // The last of 59 operations; one appended after it would leave the existing indexes alone.
    virtual void ClearGameState() = 0;                                         // 58

protected:
    // Protected, so code holding this interface cannot delete the object, which remains the
    // library's to destroy. Not being virtual, it takes no slot in the table either; the other
    // interfaces here follow the same pattern.
    ~IClientGame() = default;
};

class IClientUi
{
public:
    // The two placeholders put ShowScreen at index 2.
    virtual void Reserved0() = 0;                                 // 0
    virtual void Reserved1() = 0;                                 // 1
    virtual void ShowScreen(int32_t screen, int32_t argument) = 0; // 2

protected:
    ~IClientUi() = default;
};

class IClientSound
{
public:
    // A handle for the name; forced is the handle to use, or -1.
    virtual int32_t LoadSound(const char* name, int32_t forced) = 0;                              // 0
    // Has no parameters, so it cannot be limited to some of the handles; Release at 3 takes one.
    virtual void ReleaseAll() = 0;                                                                  // 1
    virtual int32_t LoadSoundEx(const char* name, int32_t a, int32_t b, int32_t c, int32_t d) = 0; // 2
    // Receives the handle's address, not its value, so the callee is able to overwrite the
    // caller's variable.
    virtual void Release(int32_t* handle) = 0;                                                      // 3

protected:
    ~IClientSound() = default;
};

class IClientEnvironment
{
public:
    // The stream is passed for loading only; unlike IClientHistory, this interface has no
    // operation for saving.
    virtual void Load(CBlockStream* stream) = 0; // 0
    virtual void Clear() = 0;                    // 1

protected:
    ~IClientEnvironment() = default;
};

class IClientHistory
{
public:
    // Load and Save take the same stream type, so whatever Save writes has to match what Load
    // reads back.
    virtual void Load(CBlockStream* stream) = 0;                  // 0
    virtual void Save(CBlockStream* stream) = 0;                  // 1
    virtual void AddMessage(const char* text, int32_t kind) = 0;  // 2

protected:
    ~IClientHistory() = default;
};

class IClientMessages
{
public:
    // Holds index 0, so that ShowMessage stays at 1.
    virtual void Reserved0() = 0;                                                 // 0
    virtual void ShowMessage(const char* title, const char* text, int32_t kind) = 0; // 1

protected:
    ~IClientMessages() = default;
};

struct SClientApi
{
    // An untyped pointer is as wide as the typed slots, so it keeps m_pfnInit at index 1.
    void* m_reserved0;                                                       // 0
    void (*m_pfnInit)();                                                     // 1
    // Test this slot for zero to learn whether the table is bound before calling through the
    // others.
    void (*m_pfnShutdown)();                                                 // 2: non-zero while bound
    void (*m_pfnFrame)(CTimer* timer);                                       // 3
    void* m_reserved4;                                                       // 4
    // Compare with 0 before calling; the same goes for the other slots marked so.
    void (*m_pfnOnServerInfo)(const SServerInfo* info);                      // 5: may be 0
    // Slots 6 to 11 hold objects, not functions, so a call through them takes one more step, as in
    // m_pGame->ShowText(text).
    IClientGame* m_pGame;                                                    // 6
    IClientUi* m_pUi;                                                        // 7
    IClientSound* m_pSound;                                                  // 8
    IClientEnvironment* m_pEnvironment;                                      // 9
    IClientHistory* m_pHistory;                                              // 10
    IClientMessages* m_pMessages;                                            // 11
    // The untyped result keeps the platform's window type out of this header.
    void* (*m_pfnGetMainWindow)();                                           // 12
    // Arguments after the format are not type-checked here and must match it; a float arrives as a
    // double.
    void (*m_pfnConsolePrint)(const char* format, ...);                      // 13: may be 0
    void (*m_pfnDebugLine)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);        // 14
    void (*m_pfnDebugCircle)(int32_t x, int32_t y, int32_t radius, uint32_t colour, int32_t flag);  // 15
    // The two angles are floats between integer parameters, so the argument order matters: a
    // swapped value would be converted without an error.
    void (*m_pfnDebugSector)(int32_t x, int32_t y, int32_t radius, float start, float end, uint32_t colour,
                             int32_t flag);                                                          // 16
    void (*m_pfnDebugCaption)(const char* title, int32_t x, int32_t y, int32_t show);              // 17: may be 0
    void (*m_pfnDebugPrint)(const char* format, ...);                                               // 18: may be 0
    void (*m_pfnPrepareLocation)();                                                                 // 19
    void (*m_pfnCaptureScreen)(CMemStream* stream, int32_t width, int32_t height);                 // 20
    void (*m_pfnOnGameLoaded)();                                                                    // 21
};
// 22 slots make 176 bytes with 8-byte pointers. This catches an added or lost slot, but not two
// that changed places.
static_assert(sizeof(SClientApi) == 22 * sizeof(void*));

using PFN_GetClientAPI = void (*)(SEngineApi* engine, SClientApi* table);
// clang-format on
