// Server's calls into the client library: each reaches its object when every word
// on the way is there and does nothing (or answers "none") when one is missing.
#include "server/core/ClientCalls.h"
#include "ServerFixture.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/MemStream.h"

using servertest::ServerTest;

namespace
{
// A fake client library records what reaches it, and the tests compare its records with the calls
// they made. The first test takes one link of the chain away per round, makes the same six calls,
// and checks the growth of the records against the counts held in this struct, because the records
// pile up over the rounds. The second test covers the text itself: when a local message is shown,
// and that percent signs in it survive.
struct SCallCounts
{
    size_t prepares, loads, saves, messages, texts, prints;
};
} // namespace

TEST_F(ServerTest, EveryClientCallTestsEachWordOnItsWay)
{
    enum EMissing
    {
        NOTHING,
        TABLE,      // word 51 answers null
        TABLE_WORD, // word 51 itself is null
        GAME,
        HISTORY,
        PRINT,
    };
    CFakeEngine& fake = m_fake;
    const auto getClientApi = fake.m_engine.m_pfnGetClientApi;
    for (EMissing missing : {NOTHING, TABLE, TABLE_WORD, GAME, HISTORY, PRINT})
    {
        fake.m_clientTableGone = missing == TABLE;
        // Two ways to have no table: in the TABLE round the engine's function runs and returns
        // null, here the function pointer itself is null and must not be called.
        fake.m_engine.m_pfnGetClientApi = missing == TABLE_WORD ? nullptr : getClientApi;
        // Copied before a pointer is cleared and put back at the end of the round, so that one
        // round's gap does not reach the next.
        SClientApi saved = fake.m_client;
        if (missing == GAME)
            fake.m_client.m_pGame = nullptr;
        if (missing == HISTORY)
            fake.m_client.m_pHistory = nullptr;
        if (missing == PRINT)
            fake.m_client.m_pfnConsolePrint = nullptr;
        // Any number but -1 would do: -1 is the answer when the game cannot be reached.
        fake.m_game.m_focused = 12;
        const SCallCounts before{fake.m_game.m_prepareFlags.size(), fake.m_history.m_loads.size(),
                                 fake.m_history.m_saves.size(),     fake.m_history.m_messages.size(),
                                 fake.m_game.m_personTexts.size(),  fake.m_printed.size()};

        CBlockStream stream;
        ClientPrepareGameLoad(0);
        const int32_t focused = ClientGetFocusedEntity();
        ClientHistoryLoad(&stream);
        ClientHistorySave(&stream);
        ClientHistoryAddMessage("note");
        ClientPrint("line %d", 1);

        // Without the table nothing gets through, while a missing member stops only its own calls:
        // in the HISTORY round the load, the save and the message are lost, but the focus query
        // still answers 12 and the line is printed.
        const bool table = missing != TABLE && missing != TABLE_WORD;
        const bool game = table && missing != GAME;
        const bool history = table && missing != HISTORY;
        const bool print = table && missing != PRINT;
        EXPECT_EQ(fake.m_game.m_prepareFlags.size() - before.prepares, game ? 1u : 0u) << missing;
        EXPECT_EQ(focused, game ? 12 : -1) << missing;
        EXPECT_EQ(fake.m_history.m_loads.size() - before.loads, history ? 1u : 0u) << missing;
        EXPECT_EQ(fake.m_history.m_saves.size() - before.saves, history ? 1u : 0u) << missing;
        EXPECT_EQ(fake.m_history.m_messages.size() - before.messages, history ? 1u : 0u) << missing;
        EXPECT_EQ(fake.m_printed.size() - before.prints, print ? 1u : 0u) << missing;
        if (history)
        {
            // Checked with an ASSERT because back() on an empty vector is undefined.
            ASSERT_FALSE(fake.m_history.m_loads.empty() || fake.m_history.m_saves.empty()) << missing;
            EXPECT_EQ(fake.m_history.m_loads.back(), &stream);
            EXPECT_EQ(fake.m_history.m_saves.back(), &stream);
            EXPECT_EQ(fake.m_history.m_messages.back(), (std::pair<std::string, int32_t>{"note", 0}));
        }
        fake.m_client = saved;
        fake.m_clientTableGone = false;
    }
    fake.m_engine.m_pfnGetClientApi = getClientApi;
}

TEST_F(ServerTest, LocalMessagesShowOnlyInASinglePlayerGameAndAsTheyStand)
{
    ASSERT_NE(gv_is_multiplayer, nullptr);
    ShowLocalMessage(3, "multi");
    EXPECT_TRUE(m_fake.m_game.m_personTexts.empty()); // the default is a multiplayer game
    gv_is_multiplayer->SetInt(0);
    // The text must not be used as a format string: "%s" has no argument here and has to arrive
    // unchanged. The size of 1 below also shows that "multi" was dropped and not kept for later.
    ShowLocalMessage(3, "100%s done");
    ASSERT_EQ(m_fake.m_game.m_personTexts.size(), 1u);
    EXPECT_EQ(m_fake.m_game.m_personTexts[0], (std::pair<int32_t, std::string>{3, "100%s done"}));
    // ClientPrint does format, so the text goes in as an argument; its own "%d" must not be
    // expanded a second time.
    ClientPrint("%s", "50%d");
    EXPECT_EQ(m_fake.m_printed.back(), "50%d");
}
