// Server messages: each writer puts the id byte and the payload; each reader takes
// the payload after the id has been read. Values read past the end of the packet
// are -1, as everywhere; a reader that returns false found a payload it cannot
// take (the rest of the packet is not to be parsed). Layouts: SvcMessages.cpp.
#pragma once

#include "net/Protocol.h"

#include <cstdint>

class CMsgBuffer;
struct SClientFX;
struct SClientInfo;
struct SDialogState;
struct SDiaryQuest;
struct SGameTimeSync;
struct SItemInfo;
struct SObjectState;
struct SRoleData;
struct SRoleState;

void WriteSvcDisconnect(CMsgBuffer& msg);
void WriteSvcReconnect(CMsgBuffer& msg);
void WriteSvcPrint(CMsgBuffer& msg, const char* text);
void WriteSvcStuffText(CMsgBuffer& msg, const char* line);
void WriteSvcStatusString(CMsgBuffer& msg, const char* text);
void WriteSvcSoundString(CMsgBuffer& msg, const char* text); // "%d (%s)": handle and name
void WriteSvcSyncCVar(CMsgBuffer& msg, const char* name, const char* value);

void WriteSvcClientInfo(CMsgBuffer& msg, int client, const SClientInfo& info);
// Client n has left: the number travels as -n (so client 0 cannot be told so).
void WriteSvcClientLeft(CMsgBuffer& msg, int client);
// The client number; for n >= 0 the record is filled (name cut to 259 characters).
int ReadSvcClientInfo(CMsgBuffer& msg, SClientInfo* info);

struct SSvcGameStatus
{
    int32_t protocol;
    int32_t spawnCount;
    int32_t clientNumber;
    const char* location; // valid until the next string read; empty: no location
};
void WriteSvcGameStatus(CMsgBuffer& msg, int spawnCount, int clientNumber, const char* location);
void ReadSvcGameStatus(CMsgBuffer& msg, SSvcGameStatus* status);

// SVC_Frame up to its two delta lists, which follow as WriteObjectDelta /
// WriteItemDelta runs each ended by CMsgBuffer::WriteDeltaListEnd.
struct SSvcFrameHeader
{
    int32_t frame;
    int32_t deltaFrame; // -1: from baselines
    int32_t turnBased;
};
void WriteSvcFrameHeader(CMsgBuffer& msg, int frame, int deltaFrame, int turnBased);
void ReadSvcFrameHeader(CMsgBuffer& msg, SSvcFrameHeader* header);

void WriteSvcWeatherImmediate(CMsgBuffer& msg, int weather);
int ReadSvcWeatherImmediate(CMsgBuffer& msg);
void WriteSvcGameTimeSync(CMsgBuffer& msg, const SGameTimeSync& time);
void ReadSvcGameTimeSync(CMsgBuffer& msg, SGameTimeSync* time);
void WriteSvcDlgData(CMsgBuffer& msg, const SDialogState& state);
bool ReadSvcDlgData(CMsgBuffer& msg, SDialogState* state);

// The two longs behind the state: the object's display-name id and its kind.
void WriteSvcSpawnBaseline(CMsgBuffer& msg, const SObjectState& state, int nameId, int nameKind);
void ReadSvcSpawnBaseline(CMsgBuffer& msg, SObjectState* state, int32_t* nameId, int32_t* nameKind);
void WriteSvcSpawnItemBaseline(CMsgBuffer& msg, const SItemInfo& item);
// The item owns a new special list when it has one (release with ReleaseItemSpecials).
bool ReadSvcSpawnItemBaseline(CMsgBuffer& msg, SItemInfo* item);
void WriteSvcSpawnQuestBaseline(CMsgBuffer& msg, const SDiaryQuest& quest);
void ReadSvcSpawnQuestBaseline(CMsgBuffer& msg, SDiaryQuest* quest);

void WriteSvcZombies(CMsgBuffer& msg, const int32_t* ids, const int32_t* flags, int count);
// One pair; false at the end of the list.
bool ReadSvcZombie(CMsgBuffer& msg, int32_t* id, int32_t* flags);
void WriteSvcItemZombies(CMsgBuffer& msg, const int32_t* numbers, int count);
// The count (0 when none or cut off); each number then follows as a short.
int ReadSvcItemZombieCount(CMsgBuffer& msg);

void WriteSvcRoleDataUpdate(CMsgBuffer& msg, const SRoleData& data, int container1, int container2,
                            int container3);
// The record is prepared and filled from the full form.
void ReadSvcRoleDataUpdate(CMsgBuffer& msg, SRoleData* data, int32_t containers[3]);

constexpr int SVC_MAX_LIST = 255; // counts that travel as one byte
void WriteSvcRoleStatesUpdate(CMsgBuffer& msg, const SRoleState* states, int count);
// Fills out[0..count-1] (room for SVC_MAX_LIST records) and returns count.
int ReadSvcRoleStatesUpdate(CMsgBuffer& msg, SRoleState* out);
void WriteSvcQuestUpdate(CMsgBuffer& msg, const SDiaryQuest* quests, int count);
int ReadSvcQuestUpdateCount(CMsgBuffer& msg);

constexpr int MONSTER_STATISTICS_ENTRIES = 128;
// n = 128: the whole table (value, second value per entry); any other n: n / 2
// changed entries, first[] holding (index, value) pairs.
void WriteSvcMonsterStatistics(CMsgBuffer& msg, int n, const uint16_t* first, const uint16_t* second);
// False when n is negative or above 128: the arrays have no room for it.
bool ReadSvcMonsterStatistics(CMsgBuffer& msg, int* n, uint16_t first[MONSTER_STATISTICS_ENTRIES],
                              uint16_t second[MONSTER_STATISTICS_ENTRIES]);

void WriteSvcActivizationMessage(CMsgBuffer& msg, int type, int argument);
void ReadSvcActivizationMessage(CMsgBuffer& msg, int32_t* type, int32_t* argument);
void WriteSvcAvailableDamage(CMsgBuffer& msg, int minimum, int maximum);
int32_t ReadSvcAvailableDamage(CMsgBuffer& msg); // minimum | maximum << 16
void WriteSvcBlowCounter(CMsgBuffer& msg, int value);
void WriteSvcSFX(CMsgBuffer& msg, int code);
void WriteSvcCameraPosition(CMsgBuffer& msg, int x, int y);
void ReadSvcCameraPosition(CMsgBuffer& msg, int32_t* x, int32_t* y);

// SVC_ClientFX with the records meant for one client (target -1 or that client).
void WriteSvcClientFX(CMsgBuffer& msg, const SClientFX* fx, int count, int client);
// Reads the next record over the previous one (fields the flags do not name
// keep their values); false at the end byte or the end of the packet.
bool ReadSvcClientFXRecord(CMsgBuffer& msg, SClientFX* fx);
