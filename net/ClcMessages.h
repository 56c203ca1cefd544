// Client messages: each writer puts the id byte and the payload; each reader takes
// the payload after the id has been read (-1 for values past the end of the
// packet). Layouts: ClcMessages.cpp.
#pragma once

#include "net/Protocol.h"

#include <cstdint>

class CMsgBuffer;
struct SAdvancedCommand;
struct SRoleData;

void WriteClcStringCmd(CMsgBuffer& msg, const char* line);

struct SClcInputCmd
{
    int32_t type; // EClientEvent
    int32_t first;
    int32_t second;
    int32_t third; // -1 for the types that carry none
};
// Whether an event type carries the long third argument.
bool ClcInputCarriesThird(int type);
void WriteClcInputCmd(CMsgBuffer& msg, int type, int first, int second, int third);
void ReadClcInputCmd(CMsgBuffer& msg, SClcInputCmd* cmd);

struct SClcRFrame
{
    int32_t flags;
    int32_t first[2];  // with flags & 1
    int32_t second[2]; // with flags & 2
};
void WriteClcRFrame(CMsgBuffer& msg, const SClcRFrame& frame);
void ReadClcRFrame(CMsgBuffer& msg, SClcRFrame* frame);

void WriteClcAckFrame(CMsgBuffer& msg, int frame);
void WriteClcDlgClick(CMsgBuffer& msg, int answer);
void WriteClcDlgAck(CMsgBuffer& msg, int marker);
// CLC_AckFrame, CLC_DlgClick and CLC_DlgAck all carry one long.
int32_t ReadClcLong(CMsgBuffer& msg);

// CLC_ItemTransaction and CLC_ItemUsing: ushort length, that many bytes.
void WriteClcItemPayload(CMsgBuffer& msg, int id, const uint8_t* bytes, int length);
// At most capacity bytes are kept; the rest of a longer payload is read and
// dropped so that the next message starts in the right place. The kept length.
int ReadClcItemPayload(CMsgBuffer& msg, uint8_t* out, int capacity);

void WriteClcWearQuery(CMsgBuffer& msg);
// CLC_GameState, CLC_CurrentWeapon and CLC_CurrentImpact: one byte.
void WriteClcByte(CMsgBuffer& msg, int id, int value);

void WriteClcRoleDataUpdate(CMsgBuffer& msg, const SRoleData& data);
void WriteClcRoleChanges(CMsgBuffer& msg, const SRoleData& changes);
// Both prepare the record and fill the words their form carries.
void ReadClcRoleDataUpdate(CMsgBuffer& msg, SRoleData* data);
void ReadClcRoleChanges(CMsgBuffer& msg, SRoleData* changes);

void WriteClcClientMode(CMsgBuffer& msg, int mode, int value);
void ReadClcClientMode(CMsgBuffer& msg, int32_t* mode, int32_t* value);

struct SClcTransferAll
{
    int32_t flag;
    int32_t first;
    int32_t second;
};
void WriteClcTransferAll(CMsgBuffer& msg, int flag, int first, int second);
void ReadClcTransferAll(CMsgBuffer& msg, SClcTransferAll* transfer);

void WriteClcAdvancedCommand(CMsgBuffer& msg, const SAdvancedCommand& command);
void ReadClcAdvancedCommand(CMsgBuffer& msg, SAdvancedCommand* command);

void WriteClcSpawnClient(CMsgBuffer& msg, int spawnCount, const SRoleData& data);
void ReadClcSpawnClient(CMsgBuffer& msg, int32_t* spawnCount, SRoleData* data);
