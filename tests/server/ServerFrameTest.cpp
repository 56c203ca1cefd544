// The server frame: the one-time pass, the object walk, the flush, the turn-based
// reconcile, the area transition and the end sequences; the free-cell search.
#include "ServerFixture.h"
#include "server/core/ClientEvents.h"

using servertest::CTestObject;
using servertest::Log;
using servertest::ServerTest;

namespace
{
using LineList = std::vector<std::pair<std::string, int32_t>>;

// Copies the shared log and empties it, so every expectation compares only what was logged since
// the previous call. Calling it without using the result throws away the lines the setup left
// behind.
std::vector<std::string> Take()
{
    std::vector<std::string> log = Log();
    Log().clear();
    return log;
}
} // namespace

// All "entered" lines come before the first "update", so the pass after a load is a walk of its
// own and no object updates while another still waits to enter. The second frame logs no "entered"
// line, which shows the pass runs once per SetPostLoad.
TEST_F(ServerTest, AFrameAfterALoadEntersEveryObjectThenUpdatesItInTheSameFrame)
{
    Add(OBJECT_ITEM, 1);
    Add(OBJECT_ITEM, 3);
    Take();
    Server().SetPostLoad();
    Server().Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"entered 1", "entered 3", "update 1", "update 3"}));
    Server().Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"update 1", "update 3"}));
}

TEST_F(ServerTest, TheWalkUpdatesObjectsAddedAboveAndSkipsObjectsRemovedDuringIt)
{
    CTestObject* first = Add(OBJECT_ITEM, 1);
    Add(OBJECT_ITEM, 2);
    Add(OBJECT_PERSON, 5);
    // The callback runs while the walk stands at id 1. Remove acts at once, so "release 2" and
    // "destroy 2" appear before "update 5" and id 2 is never updated. Id 9 lies ahead and is still
    // reached in this frame.
    first->m_onUpdate = [this](CTestObject&)
    {
        Server().Objects().Remove(2);
        Add(OBJECT_ITEM, 9);
        Add(OBJECT_ITEM, 0); // below the walk: seen from the next frame on
    };
    Take();
    Server().Frame();
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"update 1", "release 2", "destroy 2", "update 5", "update 9"}));
    // Left in place, the callback would run again in the next frame and ask for ids 9 and 0 while
    // both are taken.
    first->m_onUpdate = nullptr;
    Server().Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"update 0", "update 1", "update 5", "update 9"}));
}

TEST_F(ServerTest, AZombieLeavesAtTheFlushOfItsFrame)
{
    CTestObject* zombie = Add(OBJECT_ITEM);
    // The log lines below spell out id 0, so the test stops here if a fresh server starts its ids
    // elsewhere.
    ASSERT_EQ(zombie->m_state.m_id, 0);
    zombie->m_onUpdate = [this](CTestObject& self)
    {
        self.m_isZombie = 1;
        // Queued rather than removed, because the object is still inside its own Update. An
        // immediate Remove would destroy it together with the callback that is running.
        Server().Objects().QueueRemoval(self.m_state.m_id);
    };
    Take();
    Server().Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"update 0", "release 0", "destroy 0"}));
    EXPECT_EQ(Server().GetObjectCount(), 0);
    // The id is free again.
    EXPECT_EQ(Server().Objects().AllocId(), 0);
}

TEST_F(ServerTest, OneRequestEntersTurnBasedModeAndTheModeIsLeftWithoutOne)
{
    CTestObject* asker = Add(OBJECT_PERSON, 6);
    Add(OBJECT_PERSON, 2);
    // The request comes from id 6, the last object walked, yet both updates precede the first "tb"
    // line: the mode changes after the walk, not inside it. Every object then enters the mode
    // before any turn starts.
    asker->m_onUpdate = [this](CTestObject&) { Server().RequestTurnBased(); };
    Take();
    Server().Frame();
    EXPECT_EQ(Server().IsTurnBased(), 1);
    EXPECT_EQ(g_stayState, 1);
    EXPECT_EQ(g_stayAnimation, 2);
    EXPECT_EQ(g_walkAnimation, 4);
    // Entering starts every object's turn.
    EXPECT_EQ(Take(), (std::vector<std::string>{"update 2", "update 6", "tb 2", "tb 6", "turn 2", "turn 6"}));

    // Without a request the mode waits for the end of the round.
    asker->m_onUpdate = nullptr;
    // One frame without a request is not enough to leave. The mode holds until FinishRound has
    // ended the turns of all actors.
    Server().Frame();
    EXPECT_EQ(Server().IsTurnBased(), 1);
    ASSERT_TRUE(FinishRound());
    EXPECT_EQ(Server().IsTurnBased(), 0);
    EXPECT_EQ(g_stayState, 0);
    EXPECT_EQ(g_stayAnimation, 0);
    EXPECT_EQ(g_walkAnimation, 5);
    // How many frames the round took is not fixed, so only the last four lines are compared. The
    // size check keeps end() - 4 from stepping in front of the first element.
    const std::vector<std::string> log = Take();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{"update 2", "update 6", "rt 2", "rt 6"}));

    // No request and no frame is involved: the setter switches the mode at once, and the last call
    // switches it back before the fixture is torn down.
    Server().SetTurnBased(1); // the console's forced entry
    EXPECT_EQ(Server().IsTurnBased(), 1);
    Server().SetTurnBased(0);
}

TEST_F(ServerTest, AnAreaTransitionQueuesOneLineAndClearsTheStartInformation)
{
    // The random flag alone picks the command: 0 gives "map", 1 gives "load_area". Entrance and
    // target come out the same for both.
    struct Case
    {
        int32_t random;
        const char* line;
    } cases[] = {{0, "map demo"}, {1, "load_area demo"}};
    for (const Case& c : cases)
    {
        m_fake.m_commands.m_lines.clear();
        // Set anew for each case, because the frame that handles the transition clears it.
        m_fake.m_startInfo.m_valid = 1;
        m_fake.m_startInfo.m_area = "demo";
        m_fake.m_startInfo.m_random = c.random;
        m_fake.m_startInfo.m_target[0] = 14;
        m_fake.m_startInfo.m_target[1] = 27;
        Server().Frame();
        EXPECT_EQ(Lines(), (LineList{{c.line, 1}}));
        EXPECT_STREQ(Server().Clients().GetNextSpawnEntrance(), "GM");
        EXPECT_EQ(Server().GetLastGlobalMapTarget()[0], 14);
        EXPECT_EQ(Server().GetLastGlobalMapTarget()[1], 27);
        EXPECT_EQ(m_fake.m_startInfo.m_valid, 0);
        Server().Frame(); // nothing pending: nothing more
        EXPECT_EQ(Lines().size(), 1u);
    }

    // Without the start information word nothing is read.
    m_fake.m_engine.m_pStartInfo = nullptr;
    // The record still says it is valid, so the empty command list can only come from the missing
    // pointer.
    m_fake.m_startInfo.m_valid = 1;
    m_fake.m_commands.m_lines.clear();
    Server().Frame();
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ServerTest, TheFocusedObjectIsTheClientsAnswerWhenItNamesAnObject)
{
    Add(OBJECT_PERSON, 8);
    // Only 8 is registered. 9 and 5000 name no object, so the server turns them into -1 instead of
    // keeping an id that leads nowhere.
    struct Case
    {
        int32_t answer;
        int32_t focused;
    } cases[] = {{8, 8}, {9, -1}, {-1, -1}, {5000, -1}};
    for (const Case& c : cases)
    {
        m_fake.m_game.m_focused = c.answer;
        Server().Frame();
        EXPECT_EQ(Server().GetFocusedObjectId(), c.focused) << c.answer;
    }
    m_fake.m_client.m_pGame = nullptr;
    // The last case already left the focus at -1, so the query count is what proves that a client
    // without a game interface is not asked at all.
    const int asked = m_fake.m_game.m_focusQueries;
    Server().Frame();
    EXPECT_EQ(m_fake.m_game.m_focusQueries, asked);
    EXPECT_EQ(Server().GetFocusedObjectId(), -1);
}

TEST_F(ServerTest, EndSequencesNeedClientZerosPersonAndMoveOnWhenTheTitlesAreDone)
{
    Server().EndSequence().StartTitlesThenMap(3, "town", "gate");
    EXPECT_TRUE(Lines().empty()); // no client 0 yet
    EXPECT_EQ(Server().EndSequence().IsActive(), 0);

    // The test keeps the raw pointer to edit the slot after Put, and does not delete it itself.
    auto* slot = new SClientSlot;
    ASSERT_TRUE(Server().Clients().Put(0, slot));
    Server().EndSequence().StartTitlesThenMap(3, "town", "gate");
    EXPECT_TRUE(Lines().empty()); // a slot without a person
    // The number is enough: no object with id 1 is registered in this test, and the sequence
    // starts all the same.
    slot->m_personId = 1;
    // Fills entries 0 to 3, which leaves no room for the titles. The sequence must start and pause
    // the game even so.
    for (int i = 0; i < 4; ++i)
        slot->QueueActivization(ACT_MESSAGE, i); // every entry taken
    Server().EndSequence().StartTitlesThenMap(3, "town", "gate");
    EXPECT_EQ(Lines(), (LineList{{"gv_pause 1", 1}}));
    EXPECT_EQ(slot->m_activizationTypes[3], ACT_MESSAGE); // the titles were dropped
    EXPECT_STREQ(Server().EndSequence().GetMap(), "town");

    m_fake.m_commands.m_lines.clear();
    // The client's event drives the same step as OnTitlesDone. The map command is queued ahead of
    // the one that ends the pause.
    Server().OnClientEvent(0, CEVENT_TITLES_DONE, 0, 0, -1);
    EXPECT_EQ(Lines(), (LineList{{"map town", 1}, {"gv_pause 0", 1}}));
    EXPECT_STREQ(Server().Clients().GetNextSpawnEntrance(), "gate");
    EXPECT_EQ(Server().EndSequence().IsActive(), 0);

    // Frees the entries, so this time the titles find room: they land in entry 0 with their number
    // 5 as the argument.
    for (int& type : slot->m_activizationTypes)
        type = 0;
    m_fake.m_commands.m_lines.clear();
    Server().EndSequence().StartTitlesThenFinish(5, 2);
    EXPECT_EQ(slot->m_activizationTypes[0], ACT_TITLES);
    EXPECT_EQ(slot->m_activizationArgs[0], 5);
    Server().EndSequence().OnTitlesDone();
    EXPECT_EQ(Lines(), (LineList{{"gv_pause 1", 1}, {"ch_finish_game 2", 1}, {"gv_pause 0", 1}}));

    // Kept: titles done with nothing set still finish with -1.
    m_fake.m_commands.m_lines.clear();
    Server().EndSequence().OnTitlesDone();
    EXPECT_EQ(Lines(), (LineList{{"ch_finish_game -1", 1}, {"gv_pause 0", 1}}));
}

// Piles get consecutive ids from m_nextId, so the server and the counter have to be reset
// together, which Restart does.
class FreeCellTest : public ServerTest
{
  protected:
    // An item pile placed by an earlier search, at the cell.
    void Pile(int32_t x, int32_t y)
    {
        CTestObject* pile = Add(OBJECT_ITEM, m_nextId++);
        ASSERT_NE(pile, nullptr);
        pile->m_state.m_x = x;
        pile->m_state.m_y = y;
        // A nonzero animation is what makes the search count an item as a placed pile; a dropped
        // item without it is ignored.
        pile->m_state.m_animation = 1;
    }
    // Covers a square centred on the cell. The half width is side / 2 in whole numbers, so sides
    // are odd: 5 around 10 covers 8 to 12, which is 25 piles.
    void Block(int32_t cx, int32_t cy, int32_t side)
    {
        for (int32_t y = cy - side / 2; y <= cy + side / 2; ++y)
            for (int32_t x = cx - side / 2; x <= cx + side / 2; ++x)
                Pile(x, y);
    }
    void Restart()
    {
        Server().Shutdown();
        Server().Init();
        m_nextId = 0;
    }
    // Checks the result without relying on the search: it walks the registered objects until the
    // next id is negative and compares cells.
    bool IsPile(SCell cell)
    {
        for (int32_t id = Server().GetFirstObjectId(); id >= 0; id = Server().GetNextObjectId(id))
        {
            const SObjectState* s = Server().GetObjectState(id);
            if (s->m_animation != 0 && s->m_x == cell.x && s->m_y == cell.y)
                return true;
        }
        return false;
    }
    int32_t m_nextId = 0;
};

TEST_F(FreeCellTest, TheSearchGoesAroundThePlacedPiles)
{
    // With nothing placed the cell to the left of the centre wins. A block of 5 covers x from 8 to
    // 12, so the first free cell to the left is 7; a block of 7 covers 7 to 13, so it is 6.
    struct Case
    {
        int32_t block;
        int32_t wantX, wantY;
    } cases[] = {{0, 9, 10}, {5, 7, 10}, {7, 6, 10}};
    for (const Case& c : cases)
    {
        Restart();
        if (c.block > 0)
            Block(10, 10, c.block);
        SCell cell = Server().FreeCells().Find(10, 10);
        EXPECT_EQ(cell.x, c.wantX) << c.block;
        EXPECT_EQ(cell.y, c.wantY) << c.block;
    }
    Restart();
    // One pile on the preferred cell moves the answer to a neighbour in the same ring, (9, 9), not
    // further left to (8, 10).
    Pile(9, 10);
    SCell cell = Server().FreeCells().Find(10, 10);
    EXPECT_EQ(cell.x, 9);
    EXPECT_EQ(cell.y, 9);

    // A pile the search did not place, or an object of another kind, marks nothing.
    Restart();
    CTestObject* dropped = Add(OBJECT_ITEM, m_nextId++);
    dropped->m_state.m_x = 9;
    dropped->m_state.m_y = 10;
    CTestObject* person = Add(OBJECT_PERSON, m_nextId++);
    person->m_state.m_x = 9;
    person->m_state.m_y = 10;
    person->m_state.m_animation = 1;
    cell = Server().FreeCells().Find(10, 10);
    EXPECT_EQ(cell.x, 9);
    EXPECT_EQ(cell.y, 10);
}

TEST_F(FreeCellTest, BlocksTooLargeForTheRingStillEndOnAFreeCell)
{
    for (int32_t side : {9, 15})
    {
        Restart();
        Block(50, 50, side);
        SCell cell = Server().FreeCells().Find(50, 50);
        EXPECT_FALSE(IsPile(cell)) << side << ": " << cell.x << "," << cell.y;
        EXPECT_FALSE(cell.x == 50 && cell.y == 50);
        // The exact cell is left open here, but it may lie at most one cell outside the block: 9 /
        // 2 + 1 = 5 for the smaller block, 15 / 2 + 1 = 8 for the larger.
        const int32_t reach = side / 2 + 1;
        EXPECT_LE(std::abs(cell.x - 50), reach);
        EXPECT_LE(std::abs(cell.y - 50), reach);
    }
}
