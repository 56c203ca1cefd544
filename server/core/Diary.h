// The party's diary of quests and their stages. Scripts open and close them by
// name; the changes wait until the host collects them once a frame, which enters
// them into the diary and sends them to the clients. A joining client gets the
// whole diary, and the savegame keeps both the diary and what is still pending.
#pragma once

#include "runtime/api/Records.h"

#include <cstdint>
#include <map>
#include <vector>

class CMemStream;

class CDiary
{
  public:
    // Records of a quest block: the quest's own, then at most 15 stages.
    static constexpr int32_t BLOCK_RECORDS = 16;
    static constexpr int32_t MAX_STAGES = BLOCK_RECORDS - 1;
    // The wire carries quest and stage ids in 11 bits (2047 meaning none) and a
    // city id in a byte: names of larger ids are refused like unknown ones.
    static constexpr int32_t MAX_QUEST_ID = 2046;
    static constexpr int32_t MAX_CITY_ID = 255;

    CDiary() = default;
    virtual ~CDiary() = default;
    CDiary(const CDiary&) = delete;
    CDiary& operator=(const CDiary&) = delete;

    // Each gives 1 when it queued records, 0 (changing nothing) for a missing
    // argument or a name its table does not hold.
    int32_t QuestEnable(const char* quest, const char* city);
    int32_t StorylineQuestEnable(const char* quest);
    int32_t QuestComplete(const char* quest);
    int32_t StageEnable(const char* quest, const char* stage);
    int32_t StageComplete(const char* quest, const char* stage);

    // Without out the number of pending records; with out they are copied, entered
    // into the diary and the table emptied.
    int32_t GetUpdates(SDiaryQuest* out);
    // The number of records of the diary; with out each quest's own record (stage
    // -1) and its stages, quests by id.
    int32_t GetBaselines(SDiaryQuest* out) const;

    // The savegame payload. Load reads a whole payload into an emptied diary: false
    // when a count runs past the payload's end, and then the diary stays empty.
    void Save(CMemStream* stream) const;
    bool Load(CMemStream* stream);
    void Clear();

  private:
    struct SQuestBlock
    {
        // records[0].m_stageId holds the stage count.
        SDiaryQuest m_records[BLOCK_RECORDS];
    };

    void Queue(const SDiaryQuest& record) { m_pending.push_back(record); }
    void Apply(SDiaryQuest& record);
    int32_t ClosedQuestCount() const;

    std::map<int32_t, SQuestBlock> m_quests;
    std::vector<SDiaryQuest> m_pending;
};

// The diary of the running game; null while none is made.
extern CDiary* g_pDiary;
