// Client messages.
//
// | id | message             | payload                                               |
// |----|---------------------|-------------------------------------------------------|
// |  2 | CLC_StringCmd       | string                                                |
// |  3 | CLC_InputCmd        | byte type, short, short, long only for the types      |
// |    |                     | 1, 2, 8, 9, 10, 11, 12, 14, 15                        |
// |  4 | CLC_RFrame          | byte flags; & 1: two shorts; & 2: two shorts          |
// |  5 | CLC_AckFrame        | long                                                  |
// |  6 | CLC_DlgClick        | long                                                  |
// |  7 | CLC_DlgAck          | long                                                  |
// |  8 | CLC_ItemTransaction | ushort length, bytes                                  |
// |  9 | CLC_ItemUsing       | ushort length, bytes                                  |
// | 10 | CLC_WearQuery       | -                                                     |
// | 11 | CLC_GameState       | byte                                                  |
// | 12 | CLC_CurrentWeapon   | byte                                                  |
// | 13 | CLC_CurrentImpact   | byte                                                  |
// | 14 | CLC_RoleDataUpdate  | short role data                                       |
// | 15 | CLC_RoleChanges     | role changes                                          |
// | 16 | CLC_ClientMode      | byte mode, long value                                 |
// | 17 | CLC_TransferAll     | byte flag, long first, long second                    |
// | 18 | CLC_AdvancedCommand | byte code, long item1, long item2, short result,      |
// |    |                     | short recipe                                          |
// | 19 | CLC_SpawnClient     | long spawn count, short role data                     |
#include "net/ClcMessages.h"

#include "net/MsgBuffer.h"
#include "net/PackedRecords.h"
#include "runtime/api/Records.h"

// Packs client messages into a CMsgBuffer and unpacks them again. The fields carry no tags, so a
// reader must take the same widths in the same order as its writer puts them, or the rest of the
// packet is misread. Two payloads have optional parts, and a value sent earlier decides them: the
// event type for an input command, the flag bits for an RFrame. Role data goes through the
// packed-record functions, and writer and reader must name the same form. Nothing is kept here
// between calls; the position lies in the buffer.
void WriteClcStringCmd(CMsgBuffer& msg, const char* line)
{
    msg.WriteByte(CLC_StringCmd);
    msg.WriteString(line);
}

// The writer and the reader both ask this function, so they agree on whether a long follows. Both
// ends of a connection need the same list: a type added at one end only would shift everything
// after it by four bytes.
bool ClcInputCarriesThird(int type)
{
    switch (type)
    {
    case 1:
    case 2:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 14:
    case 15:
        return true;
    default:
        return false;
    }
}

// The argument third is ignored for a type that carries none. With the id, type 3 takes 1 + 1 + 2
// + 2 = 6 bytes and type 1 takes 10.
void WriteClcInputCmd(CMsgBuffer& msg, int type, int first, int second, int third)
{
    msg.WriteByte(CLC_InputCmd);
    msg.WriteByte(type);
    msg.WriteShort(first);
    msg.WriteShort(second);
    if (ClcInputCarriesThird(type))
        msg.WriteLong(third);
}

void ReadClcInputCmd(CMsgBuffer& msg, SClcInputCmd* cmd)
{
    cmd->type = msg.ReadByte();
    cmd->first = msg.ReadShort();
    cmd->second = msg.ReadShort();
    // A type of -1, read from an exhausted packet, falls into the default case, so no long is read
    // for it either.
    cmd->third = ClcInputCarriesThird(cmd->type) ? msg.ReadLong() : -1;
}

void WriteClcRFrame(CMsgBuffer& msg, const SClcRFrame& frame)
{
    msg.WriteByte(CLC_RFrame);
    msg.WriteByte(frame.flags);
    // The two bits are independent, and a pair that is absent leaves no gap: flags 2 puts the
    // second pair directly after the flags, and flags 3 sends both pairs, 10 bytes with the id.
    if (frame.flags & 1)
    {
        msg.WriteShort(frame.first[0]);
        msg.WriteShort(frame.first[1]);
    }
    if (frame.flags & 2)
    {
        msg.WriteShort(frame.second[0]);
        msg.WriteShort(frame.second[1]);
    }
}

void ReadClcRFrame(CMsgBuffer& msg, SClcRFrame* frame)
{
    *frame = SClcRFrame{};
    frame->flags = msg.ReadByte();
    // -1 means that the packet has ended. It has all bits set, so without this return both pairs
    // would be read past the end; they stay zero instead.
    if (frame->flags == -1)
        return;
    if (frame->flags & 1)
    {
        frame->first[0] = msg.ReadShort();
        frame->first[1] = msg.ReadShort();
    }
    if (frame->flags & 2)
    {
        frame->second[0] = msg.ReadShort();
        frame->second[1] = msg.ReadShort();
    }
}

void WriteClcAckFrame(CMsgBuffer& msg, int frame)
{
    msg.WriteByte(CLC_AckFrame);
    msg.WriteLong(frame);
}

void WriteClcDlgClick(CMsgBuffer& msg, int answer)
{
    msg.WriteByte(CLC_DlgClick);
    msg.WriteLong(answer);
}

void WriteClcDlgAck(CMsgBuffer& msg, int marker)
{
    msg.WriteByte(CLC_DlgAck);
    msg.WriteLong(marker);
}

int32_t ReadClcLong(CMsgBuffer& msg)
{
    return msg.ReadLong();
}

// The caller chooses the id, as two messages share this layout.
void WriteClcItemPayload(CMsgBuffer& msg, int id, const uint8_t* bytes, int length)
{
    // Cut first, so that the length sent and the number of bytes written agree: 65537 becomes 1,
    // and one byte follows.
    length &= 0xffff;
    msg.WriteByte(id);
    msg.WriteShort(length);
    msg.WriteData(bytes, length);
}

int ReadClcItemPayload(CMsgBuffer& msg, uint8_t* out, int capacity)
{
    int length = msg.ReadUShort();
    // Covers an empty payload and the -1 of an exhausted packet; out is left as it was.
    if (length <= 0)
        return 0;
    // With a length of 10 and a capacity of 4, four bytes go to out and the loop below reads the
    // other six away.
    int kept = length < capacity ? length : capacity;
    msg.ReadData(out, kept);
    for (int i = kept; i < length; ++i)
        msg.ReadByte();
    return kept;
}

void WriteClcWearQuery(CMsgBuffer& msg)
{
    msg.WriteByte(CLC_WearQuery);
}

void WriteClcByte(CMsgBuffer& msg, int id, int value)
{
    msg.WriteByte(id);
    msg.WriteByte(value);
}

void WriteClcRoleDataUpdate(CMsgBuffer& msg, const SRoleData& data)
{
    msg.WriteByte(CLC_RoleDataUpdate);
    WriteRoleData(msg, data, ROLEDATA_SHORT);
}

void WriteClcRoleChanges(CMsgBuffer& msg, const SRoleData& changes)
{
    msg.WriteByte(CLC_RoleChanges);
    WriteRoleData(msg, changes, ROLEDATA_CHANGES);
}

void ReadClcRoleDataUpdate(CMsgBuffer& msg, SRoleData* data)
{
    // Must come before the read, which fills only the words of the short form; the others would
    // otherwise keep what the caller's record held.
    PrepareRoleData(data);
    ReadRoleData(msg, data, ROLEDATA_SHORT);
}

void ReadClcRoleChanges(CMsgBuffer& msg, SRoleData* changes)
{
    // The same order as for the short form: the words that the changes form does not carry get
    // their values here.
    PrepareRoleData(changes);
    ReadRoleData(msg, changes, ROLEDATA_CHANGES);
}

void WriteClcClientMode(CMsgBuffer& msg, int mode, int value)
{
    msg.WriteByte(CLC_ClientMode);
    msg.WriteByte(mode);
    msg.WriteLong(value);
}

void ReadClcClientMode(CMsgBuffer& msg, int32_t* mode, int32_t* value)
{
    *mode = msg.ReadByte();
    *value = msg.ReadLong();
}

// The flag goes first on the wire, although WriteClientCommands gets it from the game as the last
// of the three.
void WriteClcTransferAll(CMsgBuffer& msg, int flag, int first, int second)
{
    msg.WriteByte(CLC_TransferAll);
    msg.WriteByte(flag);
    msg.WriteLong(first);
    msg.WriteLong(second);
}

void ReadClcTransferAll(CMsgBuffer& msg, SClcTransferAll* transfer)
{
    transfer->flag = msg.ReadByte();
    transfer->first = msg.ReadLong();
    transfer->second = msg.ReadLong();
}

// A fixed size of 14 bytes with the id: two bytes, two longs, two shorts. The result and the
// recipe therefore have 16 bits each.
void WriteClcAdvancedCommand(CMsgBuffer& msg, const SAdvancedCommand& command)
{
    msg.WriteByte(CLC_AdvancedCommand);
    msg.WriteByte(command.m_code);
    msg.WriteLong(command.m_item1);
    msg.WriteLong(command.m_item2);
    msg.WriteShort(command.m_result);
    msg.WriteShort(command.m_recipe);
}

void ReadClcAdvancedCommand(CMsgBuffer& msg, SAdvancedCommand* command)
{
    command->m_code = msg.ReadByte();
    command->m_item1 = msg.ReadLong();
    command->m_item2 = msg.ReadLong();
    command->m_result = msg.ReadShort();
    command->m_recipe = msg.ReadShort();
}

void WriteClcSpawnClient(CMsgBuffer& msg, int spawnCount, const SRoleData& data)
{
    msg.WriteByte(CLC_SpawnClient);
    msg.WriteLong(spawnCount);
    WriteRoleData(msg, data, ROLEDATA_SHORT);
}

// The count stands before the role data and must be taken first; the role data then starts at the
// right byte.
void ReadClcSpawnClient(CMsgBuffer& msg, int32_t* spawnCount, SRoleData* data)
{
    *spawnCount = msg.ReadLong();
    PrepareRoleData(data);
    ReadRoleData(msg, data, ROLEDATA_SHORT);
}
