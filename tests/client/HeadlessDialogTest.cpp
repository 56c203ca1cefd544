// The headless client's printing of dialog records: the phrase and the numbered
// answers with their placeholders filled, each new record once.
#include "CountingManager.h"
#include "MemoryFileSystem.h"
#include "client/HeadlessRecord.h"
#include "runtime/StringDB.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/EngineApi.h"
#include "tools/datatool/SdbWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

extern "C" void GetClientAPI(SEngineApi* engine, SClientApi* table);

namespace
{
// Builds a dialog record from a zeroed one, so the answer count starts at 0 and grows with each
// id. The pairs must leave room for the length byte in front of them.
SDialogState Record(int32_t changed, int32_t phrase, std::initializer_list<int32_t> answers,
                    const std::string& pairs = "")
{
    SDialogState state{};
    state.m_changed = changed;
    state.m_phraseId = phrase;
    for (int32_t answer : answers)
        state.m_answerIds[state.m_answerCount++] = answer;
    // The first byte of the area is the length of the pairs, and the pairs follow from the second
    // byte on.
    state.m_placeholders[0] = static_cast<char>(pairs.size());
    std::memcpy(state.m_placeholders + 1, pairs.data(), pairs.size());
    return state;
}
} // namespace

TEST(HeadlessDialogTest, ANewRecordPrintsItsPhraseAndNumberedAnswersOnce)
{
    CManagerScope manager;
    testing_support::CMemoryFileSystem files;
    testing_support::CFileSystemScope scope(&files);
    // Id 9 is left out on purpose: the first record offers it as its third answer, which then
    // prints as "#9".
    files.Add("phrases.sdb",
              BuildSdb({{1, "Hello, %%HeroName."}, {3, "Bye"}, {4, "Work for %%who %%none"}}, true));
    CStringDB phrases;
    ASSERT_EQ(phrases.Load("phrases.sdb"), 1);
    SEngineApi engine;
    std::memset(&engine, 0, sizeof(engine));
    engine.m_pDialogPhrases = &phrases;
    SClientApi table;
    std::memset(&table, 0, sizeof(table));
    GetClientAPI(&engine, &table);
    // The length is given because the text holds zero bytes, at which a plain conversion would
    // stop: 10 + 7 + 4 + 4 bytes and the literal's own terminator make 26. The first name includes
    // its full stop, so "%%HeroName." is replaced whole and the line ends in "Noname" without a
    // stop.
    const std::string pairs = std::string("HeroName.\0Noname\0who\0you\0", 26);

    testing::internal::CaptureStdout();
    const SDialogState first = Record(1, 1, {3, 4, 9}, pairs);
    table.m_pGame->SetDialogData(&first);
    table.m_pGame->SetDialogData(&first); // sent again until acknowledged
    // A record with 0 in m_changed prints nothing, though its phrase and answers are the same as
    // before.
    const SDialogState acknowledged = Record(0, 1, {3, 4, 9}, pairs);
    table.m_pGame->SetDialogData(&acknowledged);
    const SDialogState closed = Record(2, 0, {});
    table.m_pGame->SetDialogData(&closed);
    // A length byte beyond the area and names without their end are read no further.
    SDialogState damaged = Record(3, 4, {});
    // The area is all 'w' with no zero byte, so no name ends and no pair comes out of it. Both
    // placeholders of phrase 4 therefore stay as written, while the first record turned %%who into
    // "you".
    damaged.m_placeholders[0] = static_cast<char>(255);
    std::memset(damaged.m_placeholders + 1, 'w', sizeof(damaged.m_placeholders) - 1);
    table.m_pGame->SetDialogData(&damaged);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Headless dialog: Hello, Noname\n"
                       "Headless answer 1: Bye\n"
                       "Headless answer 2: Work for you %%none\n"
                       "Headless answer 3: #9\n"
                       "Headless dialog: Work for %%who %%none\n");
}
