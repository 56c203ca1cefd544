// The quest diary: what the five script operations queue, how the host's
// collection enters it, the join download, the savegame payload and its reader's
// refusals, the reset of a game and the diary's built-ins.
#include "server/core/Diary.h"
#include "ServerFixture.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/MemStream.h"
#include "runtime/NameTable.h"
#include "runtime/PairArray.h"
#include "runtime/StrHash.h"
#include "runtime/api/VarTable.h"
#include "server/core/GameClock.h"
#include "server/script/DiaryBuiltins.h"
#include "server/script/ScriptArgs.h"
#include "server/script/ScriptBuiltins.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using servertest::ServerTest;

namespace
{
// Fixture for the diary of a single-player game with a standing clock. Script operations only
// queue records; collecting the updates hands them out and enters them into the diary, which the
// baselines then show. Tests therefore call Collect() wherever a frame would pass.
class DiaryTest : public ServerTest
{
  protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // The tables take their buckets from the bound memory manager.
        m_questTable = std::make_unique<CNameTable>(8);
        m_cityTable = std::make_unique<CNameTable>(8);
        CNameTable& quests = *m_questTable;
        CNameTable& cities = *m_cityTable;
        // The global name tables are swapped for the test's own, so the ids in the expected texts
        // are fixed here.
        m_saved[0] = g_pSingleQuestTech;
        m_saved[1] = g_pCitiesTech;
        g_pSingleQuestTech = &quests;
        g_pCitiesTech = &cities;
        quests.Add("Q_RING", 1);
        quests.Add("Q_WOLF", 2);
        // Stage names share the table with the quests: S_0 to S_39 get the ids 10 to 49.
        for (int i = 0; i < 40; ++i)
            quests.Add(("S_" + std::to_string(i)).c_str(), static_cast<uint32_t>(10 + i));
        // 2046 and 2047 stand on either side of the largest id accepted, as city 256 does for the
        // cities.
        quests.Add("Q_LAST", 2046);
        quests.Add("Q_WIDE", 2047);
        cities.Add("C_TOWN", 7);
        cities.Add("C_WIDE", 256);
        m_multiplayer = gv_is_multiplayer->m_nValue;
        gv_is_multiplayer->SetInt(0);
        // The clock stands, so every record carries the start date.
        const SGameTime now{1124, 5, 11, 0, 6, 12, 0, 0};
        g_pGameClock->SetTime(&now);
        g_pGameClock->Stop();
    }
    void TearDown() override
    {
        gv_is_multiplayer->SetInt(m_multiplayer);
        g_pSingleQuestTech = m_saved[0];
        g_pCitiesTech = m_saved[1];
        // The tables are released after the globals stop pointing at them and before the base
        // TearDown, because their buckets come from the memory manager bound by the base fixture.
        m_questTable.reset();
        m_cityTable.reset();
        ServerTest::TearDown();
    }
    CDiary& Diary() { return *g_pDiary; }
    // Called with null, GetQuestUpdates only counts. The second call fills the buffer, empties the
    // queue and enters the records into the diary, so a second Collect() returns nothing new.
    std::vector<SDiaryQuest> Collect()
    {
        std::vector<SDiaryQuest> records(static_cast<size_t>(Server().GetQuestUpdates(nullptr)));
        EXPECT_EQ(Server().GetQuestUpdates(records.data()), static_cast<int32_t>(records.size()));
        return records;
    }
    // Uses the same two calls as Collect() but reads the diary without consuming it, so it can be
    // repeated.
    std::vector<SDiaryQuest> Baselines()
    {
        std::vector<SDiaryQuest> records(static_cast<size_t>(Server().GetQuestBaselines(nullptr)));
        EXPECT_EQ(Server().GetQuestBaselines(records.data()), static_cast<int32_t>(records.size()));
        return records;
    }
    // "quest/stage/state/order" of each record.
    static std::string Text(const std::vector<SDiaryQuest>& records)
    {
        std::string text;
        // A stage of -1 marks the quest's own record, and state 0 is open, 1 closed.
        for (const SDiaryQuest& r : records)
            text += std::to_string(r.m_questId) + "/" + std::to_string(r.m_stageId) + "/" +
                    std::to_string(r.m_state) + "/" + std::to_string(r.m_order) + " ";
        return text;
    }

    std::unique_ptr<CNameTable> m_questTable;
    std::unique_ptr<CNameTable> m_cityTable;
    CNameTable* m_saved[2] = {};
    int32_t m_multiplayer = 0;
};
} // namespace

TEST_F(DiaryTest, AQuestAndTwoStagesOpenedBeforeTheNextFrame)
{
    EXPECT_EQ(Diary().QuestEnable("Q_RING", "C_TOWN"), 1);
    EXPECT_EQ(Diary().StageEnable("Q_RING", "S_0"), 1);
    EXPECT_EQ(Diary().StageEnable("Q_RING", "S_1"), 1);
    const std::vector<SDiaryQuest> sent = Collect();
    // Updates keep the order of the calls. The quest comes first with order 255, and its stages
    // carry 0.
    EXPECT_EQ(Text(sent), "1/-1/0/255 1/10/0/0 1/11/0/0 ");
    EXPECT_EQ(sent[0].m_cityId, 7);
    EXPECT_EQ(sent[0].m_noCity, 0);
    EXPECT_EQ(sent[0].m_opened.m_year, 1124);
    EXPECT_EQ(Text(Baselines()), "1/-1/0/255 1/10/0/0 1/11/0/0 ");
    EXPECT_EQ(Server().GetQuestUpdates(nullptr), 0) << "collected once";
}

TEST_F(DiaryTest, CompletingAQuestClosesItsOpenStagesTwice)
{
    // Q_WOLF is opened first and never completed, to show that completing Q_RING leaves it alone.
    Diary().StorylineQuestEnable("Q_WOLF");
    Diary().StorylineQuestEnable("Q_RING");
    Diary().StageEnable("Q_RING", "S_0");
    Diary().StageEnable("Q_RING", "S_1");
    // Puts both quests and the stages into the diary before the completion, which takes its
    // opening date from there.
    Collect();
    // The clock is stopped, so the day is moved by hand from 11 to 12 to tell the opening date
    // from the closing one.
    const SGameTime later{1124, 5, 12, 0, 9, 0, 0, 0};
    g_pGameClock->SetTime(&later);
    EXPECT_EQ(Diary().QuestComplete("Q_RING"), 1);
    const std::vector<SDiaryQuest> sent = Collect();
    // Each of the two stages is closed, then both again, and the quest's own record comes last.
    EXPECT_EQ(Text(sent), "1/10/1/0 1/11/1/0 1/10/1/0 1/11/1/0 1/-1/1/510 ");
    EXPECT_EQ(sent.back().m_closed.m_day, 12);
    EXPECT_EQ(sent.back().m_opened.m_day, 11) << "the opening date comes from the diary";
    EXPECT_EQ(sent.back().m_noCity, 1);
    EXPECT_EQ(sent.back().m_cityId, -1);
    // The repeated closings leave one entry per stage. Quest 1 is listed before quest 2 although
    // it was opened later.
    EXPECT_EQ(Text(Baselines()), "1/-1/1/510 1/10/1/0 1/11/1/0 2/-1/0/255 ");
}

TEST_F(DiaryTest, AStageOfAQuestNeverOpenedOpensTheQuest)
{
    Diary().StageEnable("Q_WOLF", "S_3");
    // Only one record is sent, and it carries the quest's order 255 on the stage. Entering it
    // makes two entries, the quest with 255 and the stage with 0.
    EXPECT_EQ(Text(Collect()), "2/13/0/255 ");
    EXPECT_EQ(Text(Baselines()), "2/-1/0/255 2/13/0/0 ");
    // The closing of a stage never opened is not entered.
    Diary().StageComplete("Q_WOLF", "S_4");
    Collect();
    // S_4 would have appeared as stage 14.
    EXPECT_EQ(Text(Baselines()), "2/-1/0/255 2/13/0/0 ");
}

TEST_F(DiaryTest, NamesTheTablesOrTheWireCannotCarryAreRefused)
{
    EXPECT_EQ(Diary().QuestEnable("Q_RING", "C_NOWHERE"), 0);
    // C_WIDE is in the table, so it is the id that is refused and not the name.
    EXPECT_EQ(Diary().QuestEnable("Q_RING", "C_WIDE"), 0) << "city 256";
    EXPECT_EQ(Diary().QuestEnable("Q_RING", nullptr), 0);
    EXPECT_EQ(Diary().StorylineQuestEnable("Q_WIDE"), 0) << "quest 2047";
    // Stages are looked up in the quest table, which is why a quest's name can serve as a stage
    // here.
    EXPECT_EQ(Diary().StageEnable("Q_RING", "Q_WIDE"), 0) << "stage 2047";
    EXPECT_EQ(Diary().StageComplete(nullptr, "S_0"), 0);
    EXPECT_EQ(Diary().QuestComplete("Q_NONE"), 0);
    // None of the refused calls left a record behind.
    EXPECT_EQ(Server().GetQuestUpdates(nullptr), 0);
    EXPECT_EQ(Diary().StorylineQuestEnable("Q_LAST"), 1) << "2046 is the last id";
    // In multiplayer a quest of a city opens as a storyline quest.
    gv_is_multiplayer->SetInt(1);
    // The city is not looked up in this mode, so a name missing from the table is no obstacle.
    EXPECT_EQ(Diary().QuestEnable("Q_RING", "C_NOWHERE"), 1);
    const std::vector<SDiaryQuest> sent = Collect();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].m_noCity, 1);
}

TEST_F(DiaryTest, AQuestKeepsFifteenStages)
{
    Diary().StorylineQuestEnable("Q_RING");
    // Forty stages over three collections.
    for (int i = 0; i < 40; ++i)
    {
        Diary().StageEnable("Q_RING", ("S_" + std::to_string(i)).c_str());
        // Collecting after 11 and after 26 stages checks the limit across collections: the first
        // enters 11, the second has room for only four more.
        if (i == 10 || i == 25)
            Collect();
    }
    Collect();
    const std::vector<SDiaryQuest> diary = Baselines();
    ASSERT_EQ(diary.size(), 16u);
    // Entry 0 is the quest, so entry 15 is its fifteenth stage, S_14 with id 24. The first stages
    // are kept and later ones dropped.
    EXPECT_EQ(diary[15].m_stageId, 24);
}

TEST_F(DiaryTest, TheSavegamePayloadKeepsTheDiaryAndWhatIsPending)
{
    Diary().QuestEnable("Q_RING", "C_TOWN");
    Diary().StageEnable("Q_RING", "S_0");
    // Splits the records: what came before goes into the diary, and the two operations after it
    // are still queued when the game is saved.
    Collect();
    Diary().StageComplete("Q_RING", "S_0");
    Diary().StorylineQuestEnable("Q_WOLF");
    CMemStream payload;
    Diary().Save(&payload);
    // In order: the number of quests, the quest's record count, its two records, the pending count
    // and the two pending records, 364 bytes in all.
    EXPECT_EQ(payload.GetSize(), 4u + 4 + 2 * 88 + 4 + 2 * 88);

    CDiary loaded;
    // Saving left the position at the end, so the stream is rewound before reading.
    payload.Seek(0, 0);
    ASSERT_TRUE(loaded.Load(&payload));
    EXPECT_EQ(loaded.GetBaselines(nullptr), 2);
    ASSERT_EQ(loaded.GetUpdates(nullptr), 2) << "pending records stay pending";
    std::vector<SDiaryQuest> sent(2);
    // Taking the pending records also enters them into the loaded diary, which the text below
    // relies on.
    loaded.GetUpdates(sent.data());
    EXPECT_EQ(Text(sent), "1/10/1/0 2/-1/0/254 ");
    std::vector<SDiaryQuest> diary(static_cast<size_t>(loaded.GetBaselines(nullptr)));
    loaded.GetBaselines(diary.data());
    EXPECT_EQ(Text(diary), "1/-1/0/255 1/10/1/0 2/-1/0/254 ");
    EXPECT_EQ(diary[0].m_cityId, 7);

    // An empty payload is an empty diary.
    CMemStream empty;
    EXPECT_TRUE(loaded.Load(&empty));
    // Loading replaces what was there: the two quests from the first payload are gone.
    EXPECT_EQ(loaded.GetBaselines(nullptr), 0);
}

TEST_F(DiaryTest, TheReaderHoldsEveryCountToItsPayload)
{
    // Builds an 88-byte record that is zero except for its first two numbers. In a quest's own
    // record the second is its stage count instead of a stage id.
    auto record = [](int32_t quest, int32_t stage)
    {
        std::string bytes(88, '\0');
        const int32_t words[2] = {quest, stage};
        std::memcpy(&bytes[0], words, sizeof(words));
        return bytes;
    };
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    struct SCase
    {
        const char* what;
        std::string bytes;
        bool loads;
        // Records expected in the diary after loading. A refused payload leaves it empty rather
        // than half filled. A payload that ends before the pending count still loads.
        int32_t records;
    } cases[] = {
        // A stage count of 40 over the three records that came: two stages.
        {"count past its records", u32(1) + u32(3) + record(1, 40) + record(1, 10) + record(1, 11) + u32(0),
         true, 3},
        {"seventeen records keep sixteen",
         [&]
         {
             // The quest's record claims 15 stages but 16 follow. The quest and its first 15
             // stages are kept, and the last is read without being entered.
             std::string s = u32(1) + u32(17) + record(1, 15);
             for (int i = 0; i < 16; ++i)
                 s += record(1, 10 + i);
             return s + u32(0);
         }(),
         true, 16},
        {"quests past the end", u32(2) + u32(1) + record(1, 0), false, 0},
        {"records past the end", u32(1) + u32(3) + record(1, 2) + record(1, 10), false, 0},
        {"pending past the end", u32(0) + u32(2) + record(1, -1), false, 0},
        {"a count of 2^31", u32(0x80000000u) + u32(0), false, 0},
        {"no pending count", u32(1) + u32(1) + record(3, 0), true, 1},
    };
    for (const SCase& c : cases)
    {
        CMemStream payload;
        payload.Write(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        payload.Seek(0, 0);
        CDiary diary;
        // A record is pending before the load, so the zero updates below show that loading clears
        // the old queue, even when it fails.
        diary.StorylineQuestEnable("Q_RING");
        EXPECT_EQ(diary.Load(&payload), c.loads) << c.what;
        EXPECT_EQ(diary.GetBaselines(nullptr), c.records) << c.what;
        EXPECT_EQ(diary.GetUpdates(nullptr), 0) << c.what;
    }
}

TEST_F(DiaryTest, ANewGameEmptiesTheDiary)
{
    Diary().StorylineQuestEnable("Q_RING");
    // Leaves one quest in the diary and the next one pending, so the reset has to clear both.
    Collect();
    Diary().StorylineQuestEnable("Q_WOLF");
    Server().ResetGame();
    EXPECT_EQ(Server().GetQuestBaselines(nullptr), 0);
    EXPECT_EQ(Server().GetQuestUpdates(nullptr), 0);
}

TEST_F(DiaryTest, TheBuiltinsOpenAndCloseByName)
{
    struct SCall
    {
        const char* name;
        std::vector<const char*> args;
    } calls[] = {
        {"RS_StorylineQuestEnable", {"Q_RING"}}, {"RS_StageEnable", {"Q_RING", "S_0"}},
        {"RS_StageComplete", {"Q_RING", "S_0"}}, {"RS_QuestEnable", {"Q_WOLF", "C_TOWN"}},
        {"RS_QuestComplete", {"Q_WOLF"}},        {"RS_QuestComplete", {}}, // its argument missing: nothing
    };
    for (const SCall& call : calls)
    {
        uintptr_t id = 0;
        // A built-in is found in two steps, from its name to an id and from the id to the
        // function.
        ASSERT_TRUE(g_pBuiltinIds->Lookup(call.name, &id)) << call.name;
        uintptr_t function = 0;
        ASSERT_TRUE(g_pBuiltinFuncs->Find(static_cast<uint32_t>(id), &function)) << call.name;
        for (size_t i = 0; i < call.args.size(); ++i)
        {
            g_scriptArgs[i].m_type = VAR_STRING;
            g_scriptArgs[i].m_text = call.args[i];
        }
        // The type -1 ends the argument list. The array is shared by all calls, so entries of an
        // earlier, longer call may still lie behind it.
        g_scriptArgs[call.args.size()].m_type = -1;
        // The return value is 0.0 even for calls that queue a record, so their effect shows only
        // in the collected updates.
        EXPECT_EQ(reinterpret_cast<ScriptBuiltin>(function)(), 0.0) << call.name;
    }
    EXPECT_EQ(Text(Collect()), "1/-1/0/255 1/10/0/0 1/10/1/0 2/-1/0/254 2/-1/1/510 2/-1/1/510 ");
}
