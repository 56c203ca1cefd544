// Packed records of the message catalogue.
//
// SRoleData by word (raw rows by byte offset, copied as the record's
// little-endian bytes lie):
//
// | words         | full            | short           | changes         |
// |---------------|-----------------|-----------------|-----------------|
// | 0-6           | byte            | byte            | byte            |
// | 7             | byte, signed    | byte, signed    | -               |
// | 8             | long            | long            | -               |
// | 9-10          | short           | short           | short           |
// | 11-37         | byte            | byte            | byte            |
// | 38            | short           | short           | -               |
// | 39-41         | byte            | byte            | -               |
// | 42            | long            | long            | -               |
// | 43            | short           | -               | -               |
// | 44-46         | 12 raw bytes    | -               | -               |
// | 47-55         | byte, signed    | byte, signed    | byte, signed    |
// | 56-59         | short           | -               | -               |
// | bytes 240-281 | 42 raw bytes    | -               | -               |
//
// SDiaryQuest: long w (bits 0-10 quest id; 11-21 stage, 2047 for the quest's own
// record; 22-29 order; bit 30 no city; bit 31 closed); byte city unless bit 30;
// only for a quest's own record: the opening date (short year, bytes month, day,
// hour, minute) and, with bit 31, the closing date the same way. Kept: the order
// travels in its low 8 bits, so a closed quest's 510 arrives as 254.
//
// SGameTimeSync, 13 bytes as they lie: u16 year; u8 month, day, weekday, hour,
// minute, second, running; f32 speed at byte 9.
//
// SDialogState: long change marker; ushort phrase id; byte answer count, then a
// ushort per answer; long listener id; byte trade services; byte pair-bytes
// length (record byte 180) and that many bytes of pairs; byte sound-name length
// and its characters.
#include "net/PackedRecords.h"

#include "net/MsgBuffer.h"
#include "runtime/api/Records.h"

#include <cstring>

namespace
{
enum EField
{
    FIELD_BYTE,
    FIELD_CHAR,
    FIELD_SHORT,
    FIELD_LONG,
    FIELD_RAW, // first and last are byte offsets
};

enum EFormBits
{
    IN_FULL = 1 << ROLEDATA_FULL,
    IN_SHORT = 1 << ROLEDATA_SHORT,
    IN_CHANGES = 1 << ROLEDATA_CHANGES,
};

struct SRoleRow
{
    int first;
    int last;
    EField field;
    int forms;
};

constexpr SRoleRow kRoleRows[] = {
    {0, 6, FIELD_BYTE, IN_FULL | IN_SHORT | IN_CHANGES},
    {7, 7, FIELD_CHAR, IN_FULL | IN_SHORT},
    {8, 8, FIELD_LONG, IN_FULL | IN_SHORT},
    {9, 10, FIELD_SHORT, IN_FULL | IN_SHORT | IN_CHANGES},
    {11, 37, FIELD_BYTE, IN_FULL | IN_SHORT | IN_CHANGES},
    {38, 38, FIELD_SHORT, IN_FULL | IN_SHORT},
    {39, 41, FIELD_BYTE, IN_FULL | IN_SHORT},
    {42, 42, FIELD_LONG, IN_FULL | IN_SHORT},
    {43, 43, FIELD_SHORT, IN_FULL},
    {44 * 4, 47 * 4 - 1, FIELD_RAW, IN_FULL},
    {47, 55, FIELD_CHAR, IN_FULL | IN_SHORT | IN_CHANGES},
    {56, 59, FIELD_SHORT, IN_FULL},
    {240, 245, FIELD_RAW, IN_FULL},
    {246, 281, FIELD_RAW, IN_FULL},
};

// Calls visit(field, index) for every word (or raw byte) the form carries, in wire
// order; the writer and the reader share it so that they cannot disagree on which
// rows a form holds or in what order they travel.
template <typename Visit> void ForEachRoleField(ERoleDataForm form, Visit&& visit)
{
    for (const SRoleRow& row : kRoleRows)
    {
        if ((row.forms & (1 << form)) == 0)
            continue;
        for (int i = row.first; i <= row.last; ++i)
            visit(row.field, i);
    }
}

uint8_t RoleByte(const SRoleData& data, int offset)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(data.m_words[offset / 4]) >> (8 * (offset % 4)));
}

void SetRoleByte(SRoleData* data, int offset, uint8_t value)
{
    uint32_t word = static_cast<uint32_t>(data->m_words[offset / 4]);
    int shift = 8 * (offset % 4);
    word = (word & ~(0xffu << shift)) | (static_cast<uint32_t>(value) << shift);
    data->m_words[offset / 4] = static_cast<int32_t>(word);
}

void WriteDate(CMsgBuffer& msg, const SGameTime& date)
{
    msg.WriteShort(date.m_year);
    msg.WriteByte(date.m_month);
    msg.WriteByte(date.m_day);
    msg.WriteByte(date.m_hour);
    msg.WriteByte(date.m_minute);
}

void ReadDate(CMsgBuffer& msg, SGameTime* date)
{
    date->m_year = msg.ReadShort();
    date->m_month = msg.ReadByte();
    date->m_day = msg.ReadByte();
    date->m_hour = msg.ReadByte();
    date->m_minute = msg.ReadByte();
}

constexpr uint32_t QUEST_OWN_RECORD = 2047;
constexpr uint32_t QUEST_NO_CITY = 1u << 30;
constexpr uint32_t QUEST_CLOSED = 1u << 31;
constexpr int PAIRS_OFFSET = 1;      // the length byte comes first, at record byte 180
constexpr int MAX_PACKED_TEXT = 255; // lengths travel as one byte
} // namespace

void PrepareRoleData(SRoleData* data)
{
    std::memset(data, 0, sizeof(*data));
    data->m_words[43] = -1;
    for (int w = 47; w <= 59; ++w)
        data->m_words[w] = -1;
}

void WriteRoleData(CMsgBuffer& msg, const SRoleData& data, ERoleDataForm form)
{
    ForEachRoleField(form,
                     [&](EField field, int i)
                     {
                         switch (field)
                         {
                         case FIELD_BYTE:
                         case FIELD_CHAR:
                             msg.WriteByte(data.m_words[i]);
                             break;
                         case FIELD_SHORT:
                             msg.WriteShort(data.m_words[i]);
                             break;
                         case FIELD_LONG:
                             msg.WriteLong(data.m_words[i]);
                             break;
                         case FIELD_RAW:
                             msg.WriteByte(RoleByte(data, i));
                             break;
                         }
                     });
}

void ReadRoleData(CMsgBuffer& msg, SRoleData* data, ERoleDataForm form)
{
    ForEachRoleField(form,
                     [&](EField field, int i)
                     {
                         switch (field)
                         {
                         case FIELD_BYTE:
                             data->m_words[i] = msg.ReadByte();
                             break;
                         case FIELD_CHAR:
                             data->m_words[i] = msg.ReadChar();
                             break;
                         case FIELD_SHORT:
                             data->m_words[i] = msg.ReadShort();
                             break;
                         case FIELD_LONG:
                             data->m_words[i] = msg.ReadLong();
                             break;
                         case FIELD_RAW:
                             SetRoleByte(data, i, static_cast<uint8_t>(msg.ReadByte()));
                             break;
                         }
                     });
}

void WriteDiaryQuest(CMsgBuffer& msg, const SDiaryQuest& quest)
{
    uint32_t parent = quest.m_stageId < 0 ? QUEST_OWN_RECORD : static_cast<uint32_t>(quest.m_stageId) & 0x7ff;
    uint32_t w = (static_cast<uint32_t>(quest.m_questId) & 0x7ff) | (parent << 11) |
                 ((static_cast<uint32_t>(quest.m_order) & 0xff) << 22);
    if (quest.m_noCity)
        w |= QUEST_NO_CITY;
    if (quest.m_state)
        w |= QUEST_CLOSED;
    msg.WriteLong(static_cast<int32_t>(w));
    if (!quest.m_noCity)
        msg.WriteByte(quest.m_cityId);
    if (parent == QUEST_OWN_RECORD)
    {
        WriteDate(msg, quest.m_opened);
        if (quest.m_state)
            WriteDate(msg, quest.m_closed);
    }
}

void ReadDiaryQuest(CMsgBuffer& msg, SDiaryQuest* quest)
{
    uint32_t w = static_cast<uint32_t>(msg.ReadLong());
    uint32_t parent = (w >> 11) & 0x7ff;
    quest->m_questId = static_cast<int32_t>(w & 0x7ff);
    quest->m_stageId = parent == QUEST_OWN_RECORD ? -1 : static_cast<int32_t>(parent);
    quest->m_order = static_cast<int32_t>((w >> 22) & 0xff);
    quest->m_noCity = (w & QUEST_NO_CITY) ? 1 : 0;
    quest->m_state = (w & QUEST_CLOSED) ? 1 : 0;
    if (!quest->m_noCity)
        quest->m_cityId = msg.ReadByte();
    if (parent == QUEST_OWN_RECORD)
    {
        ReadDate(msg, &quest->m_opened);
        if (quest->m_state)
            ReadDate(msg, &quest->m_closed);
    }
}

void WriteGameTimeSync(CMsgBuffer& msg, const SGameTimeSync& time)
{
    msg.WriteShort(time.m_year);
    msg.WriteByte(time.m_month);
    msg.WriteByte(time.m_day);
    msg.WriteByte(time.m_weekday);
    msg.WriteByte(time.m_hour);
    msg.WriteByte(time.m_minute);
    msg.WriteByte(time.m_second);
    msg.WriteByte(time.m_running);
    float speed = time.m_speed;
    uint32_t bits = 0;
    std::memcpy(&bits, &speed, sizeof(bits));
    msg.WriteLong(static_cast<int32_t>(bits));
}

void ReadGameTimeSync(CMsgBuffer& msg, SGameTimeSync* time)
{
    uint8_t raw[GAME_TIME_SYNC_SIZE];
    msg.ReadData(raw, sizeof(raw));
    time->m_year = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
    time->m_month = raw[2];
    time->m_day = raw[3];
    time->m_weekday = raw[4];
    time->m_hour = raw[5];
    time->m_minute = raw[6];
    time->m_second = raw[7];
    time->m_running = raw[8];
    uint32_t bits = static_cast<uint32_t>(raw[9]) | (static_cast<uint32_t>(raw[10]) << 8) |
                    (static_cast<uint32_t>(raw[11]) << 16) | (static_cast<uint32_t>(raw[12]) << 24);
    float speed;
    std::memcpy(&speed, &bits, sizeof(speed));
    time->m_speed = speed;
}

void WriteDialogState(CMsgBuffer& msg, const SDialogState& state)
{
    msg.WriteLong(state.m_changed);
    msg.WriteShort(state.m_phraseId);
    int count = state.m_answerCount;
    if (count < 0)
        count = 0;
    if (count > DIALOG_MAX_ANSWERS)
        count = DIALOG_MAX_ANSWERS;
    msg.WriteByte(count);
    for (int i = 0; i < count; ++i)
        msg.WriteShort(state.m_answerIds[i]);
    msg.WriteLong(state.m_listenerId);
    msg.WriteByte(state.m_tradeServices);
    int pairBytes = static_cast<uint8_t>(state.m_placeholders[0]);
    msg.WriteByte(pairBytes);
    msg.WriteData(state.m_placeholders + PAIRS_OFFSET, pairBytes);
    // The length travels as one byte, so a longer name is cut to 255 characters.
    std::size_t sound = strnlen(state.m_soundName, sizeof(state.m_soundName));
    if (sound > MAX_PACKED_TEXT)
        sound = MAX_PACKED_TEXT;
    msg.WriteByte(static_cast<int>(sound));
    msg.WriteData(state.m_soundName, static_cast<int>(sound));
}

bool ReadDialogState(CMsgBuffer& msg, SDialogState* state)
{
    std::memset(state, 0, sizeof(*state));
    state->m_changed = msg.ReadLong();
    state->m_phraseId = msg.ReadUShort();
    int count = msg.ReadByte();
    if (count < 0 || count > DIALOG_MAX_ANSWERS)
        return false;
    state->m_answerCount = count;
    for (int i = 0; i < count; ++i)
        state->m_answerIds[i] = msg.ReadUShort();
    state->m_listenerId = msg.ReadLong();
    state->m_tradeServices = msg.ReadByte();
    int pairBytes = msg.ReadByte();
    if (pairBytes > 0)
    {
        state->m_placeholders[0] = static_cast<char>(pairBytes);
        msg.ReadData(state->m_placeholders + PAIRS_OFFSET, pairBytes);
    }
    int sound = msg.ReadByte();
    if (sound > 0)
        msg.ReadData(state->m_soundName, sound);
    return true;
}
