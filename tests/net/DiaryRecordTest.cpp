// A diary record on the wire: the quest's own record with its dates and city, a
// stage without them, and the order that travels in one byte.
#include "NetFixture.h"
#include "net/MsgBuffer.h"
#include "net/PackedRecords.h"
#include "runtime/api/Records.h"

#include <gtest/gtest.h>

using nettest::NewBuffer;

TEST(DiaryRecordTest, AClosedQuestAndAClosedStage)
{
    SDiaryQuest quest{};
    quest.m_questId = 1;
    quest.m_stageId = -1;
    quest.m_state = 1;
    quest.m_order = 510;
    quest.m_opened = SGameTime{1124, 5, 11, 0, 6, 12, 0, 0};
    quest.m_closed = SGameTime{1124, 5, 12, 0, 9, 30, 0, 0};
    quest.m_cityId = 7;
    SDiaryQuest stage{};
    stage.m_questId = 1;
    stage.m_stageId = 3;
    stage.m_state = 1;
    stage.m_noCity = 1;
    stage.m_opened = quest.m_opened;
    auto msg = NewBuffer();
    WriteDiaryQuest(*msg, quest);
    WriteDiaryQuest(*msg, stage);
    // The quest: its word, the city byte, two dates of 6 bytes; the stage: its word.
    EXPECT_EQ(msg->m_curSize, 4 + 1 + 6 + 6 + 4);

    SDiaryQuest got{};
    ReadDiaryQuest(*msg, &got);
    EXPECT_EQ(got.m_stageId, -1);
    EXPECT_EQ(got.m_state, 1);
    // Kept: the order's low 8 bits only.
    EXPECT_EQ(got.m_order, 254);
    EXPECT_EQ(got.m_cityId, 7);
    EXPECT_EQ(got.m_closed.m_minute, 30);
    EXPECT_EQ(got.m_opened.m_day, 11);
    SDiaryQuest gotStage{};
    ReadDiaryQuest(*msg, &gotStage);
    EXPECT_EQ(gotStage.m_stageId, 3);
    EXPECT_EQ(gotStage.m_state, 1);
    EXPECT_EQ(gotStage.m_noCity, 1);
    EXPECT_EQ(gotStage.m_opened.m_year, 0) << "a stage carries no dates";
}
