// The quest diary: the five script operations that queue records, the collection
// that enters them into the diary, the join download and the savegame payload.
//
// A record, 88 bytes little-endian, the same in the diary, the savegame and the
// host's buffers:
//   0   i32  quest id            4   i32  stage id, -1 for the quest's own record
//   8   i32  state, 0 open       12  i32  1 for a quest without a city
//   16  i32  order of a quest    20  32   opened (SGameTime, eight i32)
//   52  32   closed, 0 while open 84 i32  city id, -1 for none
// Inside the diary a quest's own record holds its stage count as its stage id.
//
// "BT_DIARY" payload:
//   i32 quest count; per quest in id order: i32 k (stages + 1), k records
//   i32 pending count; the pending records in their order
// A count the payload ends before counts as none, so an empty payload is an empty
// diary; a negative count, or one whose records run past the payload's end,
// refuses the payload.
#include "server/core/Diary.h"

#include "runtime/ByteReader.h"
#include "runtime/CVarList.h"
#include "runtime/MemStream.h"
#include "runtime/NameTable.h"
#include "server/core/GameClock.h"
#include "server/core/ServerGlobals.h"

#include <algorithm>

CDiary* g_pDiary = nullptr;

namespace
{
constexpr uint32_t RECORD_SIZE = 88;
static_assert(sizeof(SDiaryQuest) == RECORD_SIZE);
constexpr int32_t QUEST_RECORD = -1;

bool LookUp(CNameTable* table, const char* name, int32_t limit, int32_t* id)
{
    int32_t value = -1;
    if (name == nullptr || table == nullptr || !table->GetId(name, &value))
        return false;
    if (value < 0 || value > limit)
        return false;
    *id = value;
    return true;
}

bool QuestId(const char* name, int32_t* id)
{
    return LookUp(g_pSingleQuestTech, name, CDiary::MAX_QUEST_ID, id);
}

SGameTime Now()
{
    SGameTime now{};
    if (g_pGameClock != nullptr)
        g_pGameClock->GetTime(&now);
    return now;
}

bool IsMultiplayer()
{
    return gv_is_multiplayer != nullptr && gv_is_multiplayer->m_nValue != 0;
}

void PutTime(uint8_t* out, const SGameTime& t)
{
    const int32_t fields[8] = {t.m_year, t.m_month,  t.m_day,    t.m_weekday,
                               t.m_hour, t.m_minute, t.m_second, t.m_millisecond};
    for (int i = 0; i < 8; ++i)
        StoreU32(out + 4 * i, static_cast<uint32_t>(fields[i]));
}

SGameTime GetTime(const uint8_t* in)
{
    int32_t f[8];
    for (int i = 0; i < 8; ++i)
        f[i] = static_cast<int32_t>(LoadU32(in + 4 * i));
    return SGameTime{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
}

void PackRecord(const SDiaryQuest& r, uint8_t* out)
{
    StoreU32(out + 0, static_cast<uint32_t>(r.m_questId));
    StoreU32(out + 4, static_cast<uint32_t>(r.m_stageId));
    StoreU32(out + 8, static_cast<uint32_t>(r.m_state));
    StoreU32(out + 12, static_cast<uint32_t>(r.m_noCity));
    StoreU32(out + 16, static_cast<uint32_t>(r.m_order));
    PutTime(out + 20, r.m_opened);
    PutTime(out + 52, r.m_closed);
    StoreU32(out + 84, static_cast<uint32_t>(r.m_cityId));
}

SDiaryQuest UnpackRecord(const uint8_t* in)
{
    SDiaryQuest r{};
    r.m_questId = static_cast<int32_t>(LoadU32(in + 0));
    r.m_stageId = static_cast<int32_t>(LoadU32(in + 4));
    r.m_state = static_cast<int32_t>(LoadU32(in + 8));
    r.m_noCity = static_cast<int32_t>(LoadU32(in + 12));
    r.m_order = static_cast<int32_t>(LoadU32(in + 16));
    r.m_opened = GetTime(in + 20);
    r.m_closed = GetTime(in + 52);
    r.m_cityId = static_cast<int32_t>(LoadU32(in + 84));
    return r;
}

void WriteRecord(CMemStream* stream, const SDiaryQuest& record)
{
    uint8_t bytes[RECORD_SIZE];
    PackRecord(record, bytes);
    stream->Write(bytes, RECORD_SIZE);
}

// One of the payload's two counts: none when the payload ends before it. False
// for a negative count, which no writer makes.
bool ReadCount(CByteReader& reader, uint32_t* count)
{
    *count = 0;
    if (reader.Remaining() < 4)
        return true;
    reader.ReadU32(*count);
    return static_cast<int32_t>(*count) >= 0;
}

int32_t StageCount(const SDiaryQuest& own)
{
    return std::clamp(own.m_stageId, 0, CDiary::MAX_STAGES);
}
} // namespace

int32_t CDiary::QuestEnable(const char* quest, const char* city)
{
    if (IsMultiplayer())
        return StorylineQuestEnable(quest);
    SDiaryQuest record{};
    if (!QuestId(quest, &record.m_questId) || !LookUp(g_pCitiesTech, city, MAX_CITY_ID, &record.m_cityId))
        return 0;
    record.m_stageId = QUEST_RECORD;
    record.m_opened = Now();
    Queue(record);
    return 1;
}

int32_t CDiary::StorylineQuestEnable(const char* quest)
{
    SDiaryQuest record{};
    if (!QuestId(quest, &record.m_questId))
        return 0;
    record.m_stageId = QUEST_RECORD;
    record.m_noCity = 1;
    record.m_opened = Now();
    record.m_cityId = -1;
    Queue(record);
    return 1;
}

int32_t CDiary::StageEnable(const char* quest, const char* stage)
{
    SDiaryQuest record{};
    if (!QuestId(quest, &record.m_questId) || !QuestId(stage, &record.m_stageId))
        return 0;
    Queue(record);
    return 1;
}

int32_t CDiary::StageComplete(const char* quest, const char* stage)
{
    SDiaryQuest record{};
    if (!QuestId(quest, &record.m_questId) || !QuestId(stage, &record.m_stageId))
        return 0;
    record.m_state = 1;
    record.m_closed = Now();
    Queue(record);
    return 1;
}

int32_t CDiary::QuestComplete(const char* quest)
{
    int32_t id = -1;
    if (!QuestId(quest, &id))
        return 0;
    const SGameTime now = Now();
    SDiaryQuest close{};
    close.m_questId = id;
    close.m_stageId = QUEST_RECORD;
    close.m_state = 1;
    close.m_closed = now;
    close.m_opened = now;
    const auto block = m_quests.find(id);
    const SDiaryQuest* opener = nullptr;
    if (block != m_quests.end())
        opener = &block->second.m_records[0];
    else
    {
        for (const SDiaryQuest& pending : m_pending)
        {
            if (pending.m_questId == id && pending.m_stageId < 0 && pending.m_state == 0)
            {
                opener = &pending;
                break;
            }
        }
    }
    if (opener != nullptr)
    {
        close.m_opened = opener->m_opened;
        close.m_noCity = opener->m_noCity;
        close.m_cityId = opener->m_cityId;
    }
    if (block != m_quests.end())
    {
        const SQuestBlock& records = block->second;
        for (int32_t i = 1; i <= StageCount(records.m_records[0]); ++i)
        {
            if (records.m_records[i].m_state != 0)
                continue;
            SDiaryQuest closed = records.m_records[i];
            closed.m_state = 1;
            closed.m_closed = now;
            Queue(closed);
        }
    }
    // Kept: the stage closings just queued are copied once more here, so a client
    // hears each of them twice.
    const size_t pendingNow = m_pending.size();
    for (size_t i = 0; i < pendingNow; ++i)
    {
        if (m_pending[i].m_questId != id)
            continue;
        SDiaryQuest closed = m_pending[i];
        closed.m_state = 1;
        closed.m_closed = now;
        Queue(closed);
    }
    Queue(close);
    return 1;
}

int32_t CDiary::ClosedQuestCount() const
{
    int32_t closed = 0;
    for (const auto& [id, block] : m_quests)
    {
        if (block.m_records[0].m_state != 0)
            ++closed;
    }
    return closed;
}

void CDiary::Apply(SDiaryQuest& r)
{
    const auto found = m_quests.find(r.m_questId);
    if (found == m_quests.end())
    {
        SQuestBlock block{};
        SDiaryQuest& own = block.m_records[0];
        own = r;
        if (r.m_stageId < 0)
            own.m_stageId = 0;
        else
        {
            own.m_state = 0;
            own.m_stageId = 1;
            block.m_records[1] = r;
        }
        own.m_order = 255 - static_cast<int32_t>(m_quests.size());
        r.m_order = own.m_order;
        m_quests.emplace(r.m_questId, block);
        return;
    }
    SQuestBlock& block = found->second;
    SDiaryQuest& own = block.m_records[0];
    if (r.m_stageId < 0)
    {
        // Only a closing counts for a quest the diary holds.
        if (r.m_state == 0)
            return;
        own.m_state = r.m_state;
        own.m_noCity = r.m_noCity;
        own.m_closed = r.m_closed;
        own.m_order = 511 - ClosedQuestCount();
        r.m_order = own.m_order;
        return;
    }
    const int32_t stages = StageCount(own);
    for (int32_t i = 1; i <= stages; ++i)
    {
        SDiaryQuest& stage = block.m_records[i];
        if (stage.m_stageId != r.m_stageId)
            continue;
        if (r.m_state != 0)
        {
            stage.m_state = r.m_state;
            stage.m_noCity = r.m_noCity;
        }
        return;
    }
    // A further stage past the block's room, or the closing of a stage never
    // opened, is not entered.
    if (r.m_state == 0 && stages < MAX_STAGES)
    {
        block.m_records[stages + 1] = r;
        own.m_stageId = stages + 1;
    }
}

int32_t CDiary::GetUpdates(SDiaryQuest* out)
{
    const int32_t count = static_cast<int32_t>(m_pending.size());
    if (out == nullptr)
        return count;
    std::copy(m_pending.begin(), m_pending.end(), out);
    for (int32_t i = 0; i < count; ++i)
        Apply(out[i]);
    m_pending.clear();
    return count;
}

int32_t CDiary::GetBaselines(SDiaryQuest* out) const
{
    int32_t count = 0;
    for (const auto& [id, block] : m_quests)
    {
        const int32_t stages = StageCount(block.m_records[0]);
        if (out != nullptr)
        {
            out[count] = block.m_records[0];
            out[count].m_stageId = QUEST_RECORD;
            std::copy(block.m_records + 1, block.m_records + 1 + stages, out + count + 1);
        }
        count += 1 + stages;
    }
    return count;
}

void CDiary::Save(CMemStream* stream) const
{
    stream->WriteLong(static_cast<int32_t>(m_quests.size()));
    for (const auto& [id, block] : m_quests)
    {
        const int32_t records = StageCount(block.m_records[0]) + 1;
        stream->WriteLong(records);
        for (int32_t i = 0; i < records; ++i)
            WriteRecord(stream, block.m_records[i]);
    }
    stream->WriteLong(static_cast<int32_t>(m_pending.size()));
    for (const SDiaryQuest& record : m_pending)
        WriteRecord(stream, record);
}

bool CDiary::Load(CMemStream* stream)
{
    Clear();
    const uint32_t position = stream->GetPosition();
    if (stream->GetData() == nullptr || position >= stream->GetSize())
        return true;
    CByteReader reader(stream->GetData() + position, stream->GetSize() - position);
    uint32_t quests = 0;
    // Every quest takes at least its record count.
    bool whole = ReadCount(reader, &quests) && quests <= reader.Remaining() / 4;
    for (uint32_t q = 0; whole && q < quests; ++q)
    {
        uint32_t records = 0;
        if (!reader.ReadU32(records) || records > reader.Remaining() / RECORD_SIZE)
        {
            whole = false;
            break;
        }
        if (records == 0)
            continue;
        SQuestBlock block{};
        const uint32_t kept = std::min<uint32_t>(records, BLOCK_RECORDS);
        for (uint32_t i = 0; i < kept; ++i)
        {
            block.m_records[i] = UnpackRecord(reader.Current());
            reader.Skip(RECORD_SIZE);
        }
        reader.Skip(static_cast<size_t>(records - kept) * RECORD_SIZE);
        // The stage count says no more than the records that came with it.
        SDiaryQuest& own = block.m_records[0];
        own.m_stageId = std::min({std::max(own.m_stageId, 0), static_cast<int32_t>(kept) - 1, MAX_STAGES});
        m_quests[own.m_questId] = block;
    }
    uint32_t pending = 0;
    whole = whole && ReadCount(reader, &pending) && pending <= reader.Remaining() / RECORD_SIZE;
    for (uint32_t i = 0; whole && i < pending; ++i)
    {
        m_pending.push_back(UnpackRecord(reader.Current()));
        reader.Skip(RECORD_SIZE);
    }
    if (!whole)
    {
        Clear();
        return false;
    }
    stream->Seek(static_cast<int32_t>(position + reader.Position()), 0);
    return true;
}

void CDiary::Clear()
{
    m_pending.clear();
    m_quests.clear();
}
