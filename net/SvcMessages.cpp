// Server messages.
//
// | id | message                 | payload                                                  |
// |----|-------------------------|----------------------------------------------------------|
// |  2 | SVC_Disconnect          | -                                                        |
// |  3 | SVC_Reconnect           | -                                                        |
// |  4 | SVC_Print               | string                                                   |
// |  5 | SVC_ClientInfo          | char n; n >= 0: string name, char person id              |
// |  7 | SVC_GameStatus          | long protocol, long spawn count, short client, string    |
// |  8 | SVC_Frame               | long frame, long delta frame, byte turn-based, 2 lists   |
// | 10 | SVC_WeatherImmediate    | byte                                                     |
// | 11 | SVC_GameTimeSync        | 13 bytes                                                 |
// | 12 | SVC_DlgData             | packed dialog state                                      |
// | 13 | SVC_StuffText           | string                                                   |
// | 15 | SVC_SpawnBaseline       | object delta from zero (forced), long name id, long kind |
// | 16 | SVC_SpawnItemBaseline   | item delta from zero (forced)                            |
// | 17 | SVC_SpawnQuestBaseline  | packed quest                                             |
// | 18 | SVC_Zombies             | {short id, long flags}..., short -1                      |
// | 19 | SVC_ItemZombies         | short count, count shorts                                |
// | 20 | SVC_RoleDataUpdate      | full role data, three shorts                             |
// | 21 | SVC_RoleStatesUpdate    | byte count, {byte id, short value, ushort flags, long    |
// |    |                         | window, ushort extra}...                                 |
// | 22 | SVC_QuestUpdate         | byte count, packed quests                                |
// | 23 | SVC_MonsterStatistics   | short n; 128: {short, byte} x 128; else {short, short,   |
// |    |                         | byte} x n / 2                                            |
// | 24 | SVC_ActivizationMessage | byte type, long argument                                 |
// | 25 | SVC_AvailableDamage     | long min OR max << 16                                    |
// | 26 | SVC_BlowCounter         | byte                                                     |
// | 27 | SVC_SFX                 | byte                                                     |
// | 28 | SVC_StatusString        | string                                                   |
// | 29 | SVC_CameraPosition      | short x, short y                                         |
// | 30 | SVC_ClientFX            | {byte kind, byte flags, [short x, short y] [short value] |
// |    |                         | [short second] [string]}..., byte 0xff                   |
// | 31 | SVC_SyncCVar            | string name, string value                                |
// | 32 | SVC_SoundString         | string "%d (%s)"                                         |
#include "net/SvcMessages.h"

#include "net/MsgBuffer.h"
#include "net/PackedRecords.h"
#include "runtime/api/Records.h"

namespace
{
// Stands where the next record's kind would be, so no effect may use this value as its kind.
constexpr int FX_END = 0xff;
// Each bit announces one optional field, and the fields follow in the order of the bits. Flags of
// 5 mean a position and a second value: kind, flags, x, y and second value, 8 bytes together.
constexpr int FX_POSITION = 1;
constexpr int FX_VALUE = 2;
constexpr int FX_SECOND = 4;
constexpr int FX_TEXT = 8;

void WriteIdAndString(CMsgBuffer& msg, int id, const char* text)
{
    msg.WriteByte(id);
    msg.WriteString(text);
}

// Keeps a count within what its field on the wire can carry: with a maximum of 32767, 40000
// becomes 32767 and -3 becomes 0. Callers must use the result for both the count field and the
// loop, or the reader loses its place.
int ClampCount(int count, int maximum)
{
    return count < 0 ? 0 : (count > maximum ? maximum : count);
}
} // namespace

void WriteSvcDisconnect(CMsgBuffer& msg)
{
    msg.WriteByte(SVC_Disconnect);
}

void WriteSvcReconnect(CMsgBuffer& msg)
{
    msg.WriteByte(SVC_Reconnect);
}

void WriteSvcPrint(CMsgBuffer& msg, const char* text)
{
    WriteIdAndString(msg, SVC_Print, text);
}

void WriteSvcStuffText(CMsgBuffer& msg, const char* line)
{
    WriteIdAndString(msg, SVC_StuffText, line);
}

void WriteSvcStatusString(CMsgBuffer& msg, const char* text)
{
    WriteIdAndString(msg, SVC_StatusString, text);
}

void WriteSvcSoundString(CMsgBuffer& msg, const char* text)
{
    WriteIdAndString(msg, SVC_SoundString, text);
}

void WriteSvcSyncCVar(CMsgBuffer& msg, const char* name, const char* value)
{
    msg.WriteByte(SVC_SyncCVar);
    msg.WriteString(name);
    msg.WriteString(value);
}

void WriteSvcClientInfo(CMsgBuffer& msg, int client, const SClientInfo& info)
{
    msg.WriteByte(SVC_ClientInfo);
    msg.WriteByte(client);
    msg.WriteString(info.m_name.c_str());
    msg.WriteByte(info.m_personId);
}

// Shares its id with WriteSvcClientInfo. A negative number is what tells the reader that neither a
// name nor a person id follows.
void WriteSvcClientLeft(CMsgBuffer& msg, int client)
{
    msg.WriteByte(SVC_ClientInfo);
    msg.WriteByte(-client);
}

// Like the other readers here, it starts behind the id byte, which the caller has already
// consumed. A negative result is handed back as it was read, and info stays unchanged.
int ReadSvcClientInfo(CMsgBuffer& msg, SClientInfo* info)
{
    int client = msg.ReadChar();
    if (client < 0)
        return client;
    info->m_name.Assign(msg.ReadString());
    info->m_personId = msg.ReadChar();
    return client;
}

// The protocol number comes first, so a client can compare it before it relies on the rest of the
// layout.
void WriteSvcGameStatus(CMsgBuffer& msg, int spawnCount, int clientNumber, const char* location)
{
    msg.WriteByte(SVC_GameStatus);
    msg.WriteLong(PROTOCOL_VERSION);
    msg.WriteLong(spawnCount);
    msg.WriteShort(clientNumber);
    msg.WriteString(location);
}

void ReadSvcGameStatus(CMsgBuffer& msg, SSvcGameStatus* status)
{
    status->protocol = msg.ReadLong();
    status->spawnCount = msg.ReadLong();
    status->clientNumber = msg.ReadShort();
    status->location = msg.ReadString();
}

// Writes only the fixed part of the frame message; the caller must append the two lists directly
// behind it.
void WriteSvcFrameHeader(CMsgBuffer& msg, int frame, int deltaFrame, int turnBased)
{
    msg.WriteByte(SVC_Frame);
    msg.WriteLong(frame);
    msg.WriteLong(deltaFrame);
    msg.WriteByte(turnBased);
}

void ReadSvcFrameHeader(CMsgBuffer& msg, SSvcFrameHeader* header)
{
    header->frame = msg.ReadLong();
    header->deltaFrame = msg.ReadLong();
    header->turnBased = msg.ReadByte();
}

void WriteSvcWeatherImmediate(CMsgBuffer& msg, int weather)
{
    msg.WriteByte(SVC_WeatherImmediate);
    msg.WriteByte(weather);
}

int ReadSvcWeatherImmediate(CMsgBuffer& msg)
{
    return msg.ReadByte();
}

void WriteSvcGameTimeSync(CMsgBuffer& msg, const SGameTimeSync& time)
{
    msg.WriteByte(SVC_GameTimeSync);
    WriteGameTimeSync(msg, time);
}

void ReadSvcGameTimeSync(CMsgBuffer& msg, SGameTimeSync* time)
{
    ReadGameTimeSync(msg, time);
}

void WriteSvcDlgData(CMsgBuffer& msg, const SDialogState& state)
{
    msg.WriteByte(SVC_DlgData);
    WriteDialogState(msg, state);
}

// The result of ReadDialogState is passed on, so the caller has to check it before using the
// state.
bool ReadSvcDlgData(CMsgBuffer& msg, SDialogState* state)
{
    return ReadDialogState(msg, state);
}

// The object is written as a difference from an all-zero state, so the receiver needs no earlier
// data to rebuild it. The third argument forces the record out even if no field differs from zero.
void WriteSvcSpawnBaseline(CMsgBuffer& msg, const SObjectState& state, int nameId, int nameKind)
{
    static const SObjectState s_zero{};
    msg.WriteByte(SVC_SpawnBaseline);
    msg.WriteObjectDelta(&s_zero, &state, 1, nullptr);
    msg.WriteLong(nameId);
    msg.WriteLong(nameKind);
}

void ReadSvcSpawnBaseline(CMsgBuffer& msg, SObjectState* state, int32_t* nameId, int32_t* nameKind)
{
    static const SObjectState s_zero{};
    int bits = 0;
    // The header yields the object's number and the bits that say which fields follow, so it must
    // be read before the delta.
    int number = msg.ReadDeltaHeader(&bits);
    msg.ReadObjectDelta(state, &s_zero, &bits);
    // The number comes from the header, not from the fields, and is set last so that filling the
    // state from the zero base cannot overwrite it.
    state->m_id = number;
    *nameId = msg.ReadLong();
    *nameKind = msg.ReadLong();
}

void WriteSvcSpawnItemBaseline(CMsgBuffer& msg, const SItemInfo& item)
{
    static const SItemInfo s_zero{};
    msg.WriteByte(SVC_SpawnItemBaseline);
    msg.WriteItemDelta(&s_zero, &item, 1, nullptr);
}

bool ReadSvcSpawnItemBaseline(CMsgBuffer& msg, SItemInfo* item)
{
    // Must be the same base that the writer compares with, because fields that were not sent are
    // taken from it.
    static const SItemInfo s_zero{};
    int bits = 0;
    int number = msg.ReadDeltaHeader(&bits);
    // On failure the item's number is not set, and the caller must not use the item.
    if (!msg.ReadItemDelta(item, &s_zero, &bits))
        return false;
    item->m_number = number;
    return true;
}

void WriteSvcSpawnQuestBaseline(CMsgBuffer& msg, const SDiaryQuest& quest)
{
    msg.WriteByte(SVC_SpawnQuestBaseline);
    WriteDiaryQuest(msg, quest);
}

void ReadSvcSpawnQuestBaseline(CMsgBuffer& msg, SDiaryQuest* quest)
{
    ReadDiaryQuest(msg, quest);
}

// There is no count in front: the list runs until an id of -1, which therefore cannot be used for
// an object. Three objects take 1 + 3 * 6 + 2 = 21 bytes.
void WriteSvcZombies(CMsgBuffer& msg, const int32_t* ids, const int32_t* flags, int count)
{
    msg.WriteByte(SVC_Zombies);
    for (int i = 0; i < count; ++i)
    {
        msg.WriteShort(ids[i]);
        msg.WriteLong(flags[i]);
    }
    msg.WriteShort(-1);
}

// Reads one entry per call; the caller repeats it until it returns false. At the end mark *flags
// is left alone, as no flags follow it.
bool ReadSvcZombie(CMsgBuffer& msg, int32_t* id, int32_t* flags)
{
    *id = msg.ReadShort();
    if (*id == -1)
        return false;
    *flags = msg.ReadLong();
    return true;
}

void WriteSvcItemZombies(CMsgBuffer& msg, const int32_t* numbers, int count)
{
    // 32767 is the largest count that a signed short can hold; a larger one would arrive negative
    // and be read as an empty list.
    count = ClampCount(count, 32767);
    msg.WriteByte(SVC_ItemZombies);
    msg.WriteShort(count);
    for (int i = 0; i < count; ++i)
        msg.WriteShort(numbers[i]);
}

int ReadSvcItemZombieCount(CMsgBuffer& msg)
{
    int count = msg.ReadShort();
    return count > 0 ? count : 0;
}

// The container numbers travel as signed shorts, so the -1 that WriteClientStatus starts them with
// reaches the client as -1.
void WriteSvcRoleDataUpdate(CMsgBuffer& msg, const SRoleData& data, int container1, int container2,
                            int container3)
{
    msg.WriteByte(SVC_RoleDataUpdate);
    WriteRoleData(msg, data, ROLEDATA_FULL);
    msg.WriteShort(container1);
    msg.WriteShort(container2);
    msg.WriteShort(container3);
}

void ReadSvcRoleDataUpdate(CMsgBuffer& msg, SRoleData* data, int32_t containers[3])
{
    // The record has to be prepared before ReadRoleData fills it, as is also done before role data
    // is read from a client.
    PrepareRoleData(data);
    ReadRoleData(msg, data, ROLEDATA_FULL);
    for (int i = 0; i < 3; ++i)
        containers[i] = msg.ReadShort();
}

// An entry takes 11 bytes: 1 for the id, 2 each for value, flags and extra, and 4 for the window.
// Only the low 16 bits of m_flags are sent.
void WriteSvcRoleStatesUpdate(CMsgBuffer& msg, const SRoleState* states, int count)
{
    count = ClampCount(count, SVC_MAX_LIST);
    msg.WriteByte(SVC_RoleStatesUpdate);
    msg.WriteByte(count);
    for (int i = 0; i < count; ++i)
    {
        msg.WriteByte(states[i].m_specialId);
        msg.WriteShort(states[i].m_value);
        msg.WriteShort(static_cast<int>(states[i].m_flags));
        msg.WriteLong(states[i].m_window);
        msg.WriteShort(states[i].m_extra);
    }
}

// The caller's array must have room for as many entries as the count byte announces, which can be
// up to 255.
int ReadSvcRoleStatesUpdate(CMsgBuffer& msg, SRoleState* out)
{
    int count = msg.ReadByte();
    // ReadByte gives -1 when the message has ended, and that is reported as an empty list.
    if (count < 0)
        return 0;
    for (int i = 0; i < count; ++i)
    {
        out[i].m_specialId = msg.ReadByte();
        out[i].m_value = msg.ReadShort();
        // Read as unsigned so that a set top bit stays bit 15: 0x8000 would otherwise be widened
        // to 0xffff8000.
        out[i].m_flags = static_cast<uint32_t>(msg.ReadUShort());
        out[i].m_window = msg.ReadLong();
        out[i].m_extra = msg.ReadUShort();
    }
    return count;
}

void WriteSvcQuestUpdate(CMsgBuffer& msg, const SDiaryQuest* quests, int count)
{
    count = ClampCount(count, SVC_MAX_LIST);
    msg.WriteByte(SVC_QuestUpdate);
    msg.WriteByte(count);
    for (int i = 0; i < count; ++i)
        WriteDiaryQuest(msg, quests[i]);
}

int ReadSvcQuestUpdateCount(CMsgBuffer& msg)
{
    int count = msg.ReadByte();
    return count > 0 ? count : 0;
}

// The count also selects the layout. A full table has one second value for each first value; a
// shorter list has one second value for each pair of first values.
void WriteSvcMonsterStatistics(CMsgBuffer& msg, int n, const uint16_t* first, const uint16_t* second)
{
    n = ClampCount(n, MONSTER_STATISTICS_ENTRIES);
    msg.WriteByte(SVC_MonsterStatistics);
    msg.WriteShort(n);
    if (n == MONSTER_STATISTICS_ENTRIES)
    {
        for (int i = 0; i < n; ++i)
        {
            msg.WriteShort(first[i]);
            msg.WriteByte(second[i]);
        }
        return;
    }
    // With n = 6 this writes three records from first[0] to first[5] and second[0] to second[2],
    // 15 bytes in all. With an odd n the last first value is not sent; the reader halves n in the
    // same way, so both sides stay in step.
    for (int k = 0; k < n / 2; ++k)
    {
        msg.WriteShort(first[2 * k]);
        msg.WriteShort(first[2 * k + 1]);
        msg.WriteByte(second[k]);
    }
}

bool ReadSvcMonsterStatistics(CMsgBuffer& msg, int* n, uint16_t first[MONSTER_STATISTICS_ENTRIES],
                              uint16_t second[MONSTER_STATISTICS_ENTRIES])
{
    *n = msg.ReadShort();
    // The count is checked before it is used as an index into the two arrays. On false the entries
    // behind it are still unread, so the caller cannot simply go on with the next message.
    if (*n < 0 || *n > MONSTER_STATISTICS_ENTRIES)
        return false;
    if (*n == MONSTER_STATISTICS_ENTRIES)
    {
        for (int i = 0; i < *n; ++i)
        {
            first[i] = static_cast<uint16_t>(msg.ReadShort());
            second[i] = static_cast<uint16_t>(msg.ReadByte());
        }
        return true;
    }
    // Fills the first n / 2 elements of second and twice as many of first; the elements behind
    // them keep what the caller had there.
    for (int k = 0; k < *n / 2; ++k)
    {
        first[2 * k] = static_cast<uint16_t>(msg.ReadShort());
        first[2 * k + 1] = static_cast<uint16_t>(msg.ReadShort());
        second[k] = static_cast<uint16_t>(msg.ReadByte());
    }
    return true;
}

void WriteSvcActivizationMessage(CMsgBuffer& msg, int type, int argument)
{
    msg.WriteByte(SVC_ActivizationMessage);
    msg.WriteByte(type);
    msg.WriteLong(argument);
}

void ReadSvcActivizationMessage(CMsgBuffer& msg, int32_t* type, int32_t* argument)
{
    *type = msg.ReadByte();
    *argument = msg.ReadLong();
}

void WriteSvcAvailableDamage(CMsgBuffer& msg, int minimum, int maximum)
{
    msg.WriteByte(SVC_AvailableDamage);
    // A minimum of 5 and a maximum of 20 give 0x00140005, or 1310725. The mask keeps a negative
    // minimum from spilling into the upper half, and the shift is done unsigned so that a large
    // maximum does not run into the sign bit.
    msg.WriteLong(static_cast<int32_t>((static_cast<uint32_t>(minimum) & 0xffff) |
                                       (static_cast<uint32_t>(maximum) << 16)));
}

// Returns the packed number as it is; the caller takes the minimum from the low 16 bits and the
// maximum from the high 16.
int32_t ReadSvcAvailableDamage(CMsgBuffer& msg)
{
    return msg.ReadLong();
}

void WriteSvcBlowCounter(CMsgBuffer& msg, int value)
{
    msg.WriteByte(SVC_BlowCounter);
    msg.WriteByte(value);
}

void WriteSvcSFX(CMsgBuffer& msg, int code)
{
    msg.WriteByte(SVC_SFX);
    msg.WriteByte(code);
}

// Each coordinate is cut to a signed 16-bit value, so only positions from -32768 to 32767 arrive
// unchanged.
void WriteSvcCameraPosition(CMsgBuffer& msg, int x, int y)
{
    msg.WriteByte(SVC_CameraPosition);
    msg.WriteShort(x);
    msg.WriteShort(y);
}

void ReadSvcCameraPosition(CMsgBuffer& msg, int32_t* x, int32_t* y)
{
    *x = msg.ReadShort();
    *y = msg.ReadShort();
}

// Takes the whole queue and picks out what concerns one client, so the same array can be used for
// each of them. If nothing applies, the message is still written and consists of the id and the
// end mark alone.
void WriteSvcClientFX(CMsgBuffer& msg, const SClientFX* fx, int count, int client)
{
    msg.WriteByte(SVC_ClientFX);
    for (int i = 0; i < count; ++i)
    {
        const SClientFX& record = fx[i];
        // A target of -1 means every client. The target itself is not sent, so the receiver cannot
        // tell a general effect from one of its own.
        if (record.m_targetClient != -1 && record.m_targetClient != client)
            continue;
        msg.WriteByte(record.m_kind);
        msg.WriteByte(record.m_flags);
        // These tests must keep the same order as those in ReadSvcClientFXRecord, since nothing
        // but the flags says which fields are present.
        if (record.m_flags & FX_POSITION)
        {
            msg.WriteShort(record.m_x);
            msg.WriteShort(record.m_y);
        }
        if (record.m_flags & FX_VALUE)
            msg.WriteShort(record.m_value);
        if (record.m_flags & FX_SECOND)
            msg.WriteShort(record.m_secondValue);
        if (record.m_flags & FX_TEXT)
            msg.WriteString(record.m_text.c_str());
    }
    msg.WriteByte(FX_END);
}

// Reads one record per call, and the caller repeats it until it returns false. Fields whose flag
// is not set are not touched, so a record reused between calls still holds the earlier values
// there.
bool ReadSvcClientFXRecord(CMsgBuffer& msg, SClientFX* fx)
{
    int kind = msg.ReadByte();
    // The list ends at its end mark or, if that is absent, where the message runs out.
    if (kind == -1 || kind == FX_END)
        return false;
    int flags = msg.ReadByte();
    if (flags == -1)
        return false; // cut off after the kind: nothing to hand on
    fx->m_kind = kind;
    fx->m_flags = flags;
    if (fx->m_flags & FX_POSITION)
    {
        fx->m_x = msg.ReadShort();
        fx->m_y = msg.ReadShort();
    }
    if (fx->m_flags & FX_VALUE)
        fx->m_value = msg.ReadShort();
    if (fx->m_flags & FX_SECOND)
        fx->m_secondValue = msg.ReadShort();
    if (fx->m_flags & FX_TEXT)
        fx->m_text.Assign(msg.ReadString());
    return true;
}
