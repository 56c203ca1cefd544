// A person nobody fights: its wait between moves, staying home and turning, the
// route walked in order (a saved index of either side of it included), wanders to
// free cells, a follower keeping up with its leader, the party as its leader keeps
// it (places, the role data's member words, leaving, the server's list), a wrong's
// turn of the tribes, and the walk toward a shooter.
#include "PersonFixture.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/Tribes.h"
#include "server/world/PersonLinks.h"
#include "server/world/PersonScript.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace persontest;

namespace
{
using Cells = std::vector<std::pair<int32_t, int32_t>>;

// Every wait of this length: no draw is made for equal bounds.
std::vector<std::pair<std::string, std::string>> Route(const char* type, int32_t delay)
{
    // The type goes in quotes, as a word of the level text, and the numbers stay bare. The route
    // is named "round" whatever the type, which is the name EnterWithRound gives its cell group.
    return {{"route_type", std::string("\"") + type + "\""},
            {"route", "\"round\""},
            {"delay_min", std::to_string(delay)},
            {"delay_max", std::to_string(delay)}};
}

// Runs persons of a small made-up level. The tests set a person's fields by hand, call one step of
// its route logic and read what that step put into its action queue, so a queue left over from an
// earlier step must be emptied first.
class PersonRouteTest : public PersonTest
{
  protected:
    void TearDown() override
    {
        // The flag is a global that outlives the test, so it is set to 1 here whatever the test
        // left in it.
        gv_is_multiplayer->SetInt(1);
        PersonTest::TearDown();
    }
    // The level "town" of these persons and the cell group "round".
    void EnterWithRound(const std::vector<SSefEntry>& persons, const Cells& round)
    {
        SSefFile sef;
        sef.pack = "town";
        sef.persons = persons;
        // With no cells the group is left out altogether, so a route named "round" then has no
        // group in the level.
        if (!round.empty())
            sef.groups.push_back(SSefGroup{"round", round});
        // The same level is stored under both folders, so that it is found whether the game runs
        // as multiplayer or single.
        for (const char* kind : {"multiplayer", "single"})
            m_fake.m_files.Add(std::string("levels\\") + kind + "\\town\\town.sef", BuildSef(sef));
        // One frame runs after entering, so a person may already have something queued when a test
        // gets hold of it. Tests that look at the queue clear it first.
        Server().EnterLevel("town", 0);
        Frame();
    }
    // The goal of the walk the person has queued, (-1, -1) when it queued none;
    // the queue is emptied for the next step.
    static std::pair<int32_t, int32_t> TakeMove(CPerson& person)
    {
        // A queued move is two actions: the walk, which lasts until its end point is reached, and
        // the stand after it. The checks are EXPECT and not ASSERT, because ASSERT can only be
        // used in a function that returns void.
        if (person.m_actions.IsEmpty())
            return {-1, -1};
        const SPersonAction walk = person.m_actions.Peek(0);
        EXPECT_EQ(person.m_actions.Waiting(), 2u);
        EXPECT_EQ(walk.m_condition, AC_END_POINT);
        EXPECT_EQ(walk.m_command, PERSON_STATE_GO);
        EXPECT_EQ(person.m_actions.Peek(1).m_command, g_stayState);
        person.m_actions.Clear();
        return {walk.m_arg1, walk.m_arg2};
    }
};
} // namespace

// WaitOnRoute returns 1 while the person has to wait and 0 when it may move. It keeps its place
// between calls in m_routeWaiting and m_routeWaitUntil. The bound is 500: a wait of 499 is dropped
// at once and leaves m_routeWaiting at 0.
TEST_F(PersonRouteTest, AWaitOfHalfASecondOrMoreComesBetweenMovesAndAShorterOneIsNone)
{
    EnterWithRound({Placement("guard", 5, 4)}, {});
    CPerson& guard = *Person(0);
    const struct
    {
        int32_t delay;
        bool waits;
    } cases[] = {{0, false}, {499, false}, {500, true}, {1500, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.delay);
        guard.m_delayMin = guard.m_delayMax = c.delay;
        // Both fields are put back, so that the next call starts a new wait of this case's length
        // and does not go on with the last one.
        guard.m_routeWaiting = 0;
        guard.m_routeWaitUntil = g_frameTime;
        EXPECT_EQ(guard.WaitOnRoute(), c.waits ? 1 : 0);
        if (!c.waits)
        {
            EXPECT_EQ(guard.m_routeWaiting, 0);
            continue;
        }
        EXPECT_EQ(guard.m_routeWaitUntil, g_frameTime + static_cast<uint32_t>(c.delay));
        // One unit short of the end still waits, and the end itself does not: with 500 the call at
        // +499 gives 1 and the call at +500 gives 0.
        g_frameTime += static_cast<uint32_t>(c.delay) - 1;
        EXPECT_EQ(guard.WaitOnRoute(), 1);
        ++g_frameTime;
        EXPECT_EQ(guard.WaitOnRoute(), 0); // the move's turn
        EXPECT_EQ(guard.m_routeWaiting, 0);
        EXPECT_EQ(guard.WaitOnRoute(), 1); // and a new wait
    }
}

// The guard is placed at (5, 4), so a home column of 5 is where it stands and gives no walk, while
// 9 gives a walk to (9, 4). The row is that of its placement.
TEST_F(PersonRouteTest, AStayingPersonOffItsHomeWalksBackAfterItsWaitAndAtHomeOnlyWaits)
{
    EnterWithRound({Placement("guard", 5, 4, "LEFT", Route("STAY", 1000))}, {});
    CPerson& guard = *Person(0);
    const struct
    {
        int32_t homeX;
        std::pair<int32_t, int32_t> move;
    } cases[] = {{5, {-1, -1}}, {9, {9, 4}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.homeX);
        guard.m_homeX = c.homeX;
        guard.m_routeWaiting = 0;
        guard.m_routeWaitUntil = g_frameTime;
        guard.UpdateRoute();
        EXPECT_EQ(TakeMove(guard), std::make_pair(-1, -1)); // waiting first
        // This reaches the end of the wait exactly, as the first UpdateRoute set it 1000 ahead of
        // the same frame time.
        g_frameTime += 1000;
        guard.UpdateRoute();
        EXPECT_EQ(TakeMove(guard), c.move);
    }
    // Looking round instead: a turn to a direction of 10 to 25, and a stand.
    guard.m_routeType = STAY_ROTATE;
    // The wait before the last walk is used up, so this call only starts a new one and the turn is
    // queued by the call after it.
    guard.UpdateRoute();
    g_frameTime += 1000;
    guard.UpdateRoute();
    ASSERT_EQ(guard.m_actions.Waiting(), 2u);
    EXPECT_EQ(guard.m_actions.Peek(0).m_condition, AC_ROTATE);
    EXPECT_EQ(guard.m_actions.Peek(0).m_command, PERSON_STATE_SET_DIRECTION);
    EXPECT_GE(guard.m_actions.Peek(0).m_arg1, 10);
    EXPECT_LE(guard.m_actions.Peek(0).m_arg1, 25);
    EXPECT_EQ(guard.m_rotateDone, 0);
    // A queue that is not empty is left alone.
    guard.m_homeX = 9;
    g_frameTime += 5000;
    guard.m_routeType = STAY;
    guard.UpdateRoute();
    EXPECT_EQ(guard.m_actions.Peek(0).m_command, PERSON_STATE_SET_DIRECTION);
}

// The delay is 0, so each UpdateRoute queues a walk at once and TakeMove empties the queue for the
// next. The walk goes to the place of the saved index, and after the last place the route begins
// again: from 2 it goes to places 2 and 0.
TEST_F(PersonRouteTest, ARouteIsWalkedInOrderFromAnySavedIndex)
{
    EnterWithRound({Placement("guard", 5, 4, "LEFT", Route("MOVED", 0))}, {{8, 4}, {8, 8}, {4, 8}});
    CPerson& guard = *Person(0);
    guard.m_actions.Clear();
    const struct
    {
        // An index outside 0 to 2 starts at place 0. That holds for 3, which is one past the end,
        // as well as for -1, -7 and 50.
        int32_t savedIndex;
        std::vector<int32_t> cells; // route places walked to
    } cases[] = {{0, {0, 1, 2, 0, 1}}, {2, {2, 0}}, {3, {0, 1}}, {-1, {0, 1}}, {-7, {0}}, {50, {0}}};
    // These must be the cells handed to EnterWithRound, in the same order, since the places in the
    // table index this list.
    const Cells round = {{8, 4}, {8, 8}, {4, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.savedIndex);
        guard.m_routeIndex = c.savedIndex;
        for (const int32_t place : c.cells)
        {
            guard.UpdateRoute();
            EXPECT_EQ(TakeMove(guard), round[place]);
        }
    }
    // The person of the level walks it, one cell after the other.
    guard.m_routeIndex = 0;
    std::vector<std::pair<int32_t, int32_t>> reached;
    // The limit of 600 frames ends the loop if the guard gets stuck; the comparison below then
    // fails on the shorter list.
    for (int frame = 0; frame < 600 && reached.size() < 4; ++frame)
    {
        Frame();
        const std::pair<int32_t, int32_t> cell{guard.m_cellX, guard.m_cellY};
        // A cell is noted when it belongs to the route and is not the one noted last, so standing
        // on a corner for many frames counts once. The fourth entry shows the route closing on its
        // first cell.
        if (std::find(round.begin(), round.end(), cell) != round.end() && (reached.empty() || reached.back() != cell))
            reached.push_back(cell);
    }
    EXPECT_EQ(reached, (Cells{{8, 4}, {8, 8}, {4, 8}, {8, 4}}));
}

// Two guards are used so that both MOVED and MOVED_FLIP go through the same steps: no group, a
// group without cells, then a round of the turn-based mode.
TEST_F(PersonRouteTest, ARouteOfNoCellsOrNoGroupQueuesNothingAndTurnBasedModeSkipsTheWait)
{
    EnterWithRound({Placement("guard", 5, 4, "LEFT", Route("MOVED", 0)),
                    Placement("guard", 5, 8, "LEFT", Route("MOVED_FLIP", 0))},
                   {{8, 4}, {8, 8}});
    for (const int32_t id : {0, 1})
    {
        CPerson& guard = *Person(id);
        SCOPED_TRACE(id);
        guard.m_actions.Clear();
        guard.m_routeIndex = -1;
        // The real group is kept aside, because the pointer is replaced twice below and the round
        // needs the real one again.
        SCellGroup* round = guard.m_pRoute;
        ASSERT_NE(round, nullptr);
        guard.m_pRoute = nullptr;
        g_frameTime += 5000;
        guard.UpdateRoute();
        guard.UpdateRoute();
        EXPECT_TRUE(guard.m_actions.IsEmpty());
        // This group lives only to the end of the loop pass, so m_pRoute must point elsewhere
        // before then.
        SCellGroup empty;
        guard.m_pRoute = &empty;
        guard.UpdateRoute();
        EXPECT_TRUE(guard.m_actions.IsEmpty());
        guard.m_pRoute = round;
        // In a round the move comes at once, however long the wait: the first
        // place, as the saved index lay before the route.
        StartRound(id);
        guard.m_actions.Clear();
        // In real time this delay would hold the first move back by 1000. Here one UpdateRoute has
        // to queue it, and m_routeWaiting has to stay 0.
        guard.m_delayMin = guard.m_delayMax = 1000;
        guard.m_routeIndex = -1;
        guard.m_routeWaiting = 0;
        guard.m_routeWaitUntil = g_frameTime;
        guard.UpdateRoute();
        EXPECT_EQ(TakeMove(guard), std::make_pair(8, 4));
        EXPECT_EQ(guard.m_routeWaiting, 0);
        // Both outcomes of stepping on from place 0 are accepted for either route type.
        EXPECT_TRUE(guard.m_routeIndex == -1 || guard.m_routeIndex == 1) << guard.m_routeIndex;
        // The round is ended so that the next guard's steps begin in real time again.
        Server().SetTurnBased(0);
    }
    // Staying at home in a round ends the turn.
    CPerson& guard = *Person(0);
    guard.m_routeType = STAY;
    // The guard stands at its home and so has nowhere to walk. One call is enough to give up the
    // turn although its delay is still 1000, and -1 then stands for no current actor.
    StartRound(0);
    guard.m_actions.Clear();
    guard.UpdateRoute();
    EXPECT_EQ(m_turns.m_currentActor, -1);
}

// FindFreeCellNear draws a free cell from the square of the radius around a point. When that
// square has none, it returns the point itself, free or not, so a caller can't take the answer for
// a free cell without asking IsCellFree.
TEST_F(PersonRouteTest, AFreeCellIsDrawnWithinTheRadiusAndAWalledInPointGivesItself)
{
    // Sub-cells 1 to 3 of rows 1 to 3 are walled in but for (2, 2); (6, 6) lies
    // in the open.
    m_fake.m_location.Draw({"##########", "##########", "##.#######", "##########", "##########", "..........",
                            "..........", ".........."});
    EnterWithRound({Placement("guard", 7, 6, "LEFT", Route("RANDOM", 0))}, {});
    CPerson& guard = *Person(0);
    EXPECT_EQ(guard.IsCellFree(2, 2), 1);
    EXPECT_EQ(guard.IsCellFree(3, 2), 0);
    EXPECT_EQ(guard.IsCellFree(0, 6), 0); // sub-column 0 is outside
    EXPECT_EQ(guard.IsCellFree(10, 6), 0);
    const struct
    {
        // Around (4, 3) with radius 1 all is wall, so the answer is (4, 3). Around (1, 1) the
        // square reaches (2, 2), its only free cell. (40, 40) lies outside the map and comes back
        // unchanged.
        int32_t radius, x, y;
        std::pair<int32_t, int32_t> only; // the one answer, or (-1, -1) for any free cell
    } cases[] = {{1, 4, 3, {4, 3}}, {1, 2, 2, {2, 2}}, {1, 1, 1, {2, 2}}, {2, 40, 40, {40, 40}}, {2, 6, 6, {-1, -1}},
                 {0, 6, 6, {-1, -1}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.x << "," << c.y);
        guard.m_routeRadius = c.radius;
        // The cell is drawn at random, so each case is repeated to let a draw outside the bounds
        // show itself.
        for (int draw = 0; draw < 20; ++draw)
        {
            const SCellPoint cell = guard.FindFreeCellNear(c.x, c.y);
            if (c.only.first >= 0)
            {
                ASSERT_EQ(std::make_pair(cell.x, cell.y), c.only);
                continue;
            }
            // A radius of 0 means 13 and not the point alone.
            const int32_t r = c.radius != 0 ? c.radius : 13;
            EXPECT_EQ(guard.IsCellFree(cell.x, cell.y), 1);
            EXPECT_LE(std::abs(cell.x - c.x), r);
            EXPECT_LE(std::abs(cell.y - c.y), r);
        }
    }
    // A wander goes to such a cell near where it stands, or near home.
    guard.m_routeRadius = 1;
    guard.m_actions.Clear();
    // Home is moved beside the walled-in free cell, far from the guard at (7, 6), so the two kinds
    // of wander can't be mistaken for each other.
    guard.m_homeX = guard.m_homeY = 1;
    guard.m_routeType = RANDOM;
    guard.UpdateRoute();
    const std::pair<int32_t, int32_t> wander = TakeMove(guard);
    EXPECT_LE(std::abs(wander.first - guard.m_cellX), 1);
    EXPECT_LE(std::abs(wander.second - guard.m_cellY), 1);
    EXPECT_EQ(guard.IsCellFree(wander.first, wander.second), 1);
    guard.m_actions.Clear();
    guard.m_routeType = RANDOM_RADIUS;
    guard.UpdateRoute();
    // RANDOM_RADIUS draws around home: within 1 of (1, 1) only (2, 2) is free, so the goal is
    // certain.
    EXPECT_EQ(TakeMove(guard), std::make_pair(2, 2));
}

// FollowLeader returns 1 when it has queued a walk. It acts only for control mode 1, and the
// distance must be more than 13, measured in a straight line.
TEST_F(PersonRouteTest, AFollowerFartherThanThirteenUnitsWalksToAFreeCellNearItsLeader)
{
    EnterWithRound({Placement("guard", 2, 2), Placement("guard", 3, 12)}, {});
    CPerson& leader = *Person(0);
    CPerson& follower = *Person(1);
    follower.m_routeRadius = 1;
    const struct
    {
        // The leader stands at (2, 2). From (15, 2) it is 13 cells, which is not enough, and from
        // (16, 2) it is 14. From (12, 10) it is about 12.8 and from (13, 10) about 13.6. The last
        // case is far enough but has control mode 2.
        int32_t x, y, controlMode;
        bool walks;
    } cases[] = {{15, 2, 1, false}, {16, 2, 1, true}, {12, 10, 1, false}, {13, 10, 1, true}, {16, 2, 2, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        follower.m_actions.Clear();
        follower.m_cellX = c.x;
        follower.m_cellY = c.y;
        // Home is cleared so that the check below sees FollowLeader write the leader's cell into
        // it.
        follower.m_homeX = follower.m_homeY = 0;
        follower.m_controlMode = c.controlMode;
        follower.m_leaderId = 0;
        EXPECT_EQ(follower.FollowLeader(), c.walks ? 1 : 0);
        if (!c.walks)
        {
            EXPECT_TRUE(follower.m_actions.IsEmpty());
            continue;
        }
        EXPECT_EQ(std::make_pair(follower.m_homeX, follower.m_homeY), std::make_pair(2, 2));
        const SPersonAction walk = follower.m_actions.Peek(0);
        EXPECT_EQ(walk.m_command, PERSON_STATE_GO);
        EXPECT_LE(std::abs(walk.m_arg1 - leader.m_cellX), 1);
        EXPECT_LE(std::abs(walk.m_arg2 - leader.m_cellY), 1);
        // On its way it measures from the leader's cell it set out for.
        EXPECT_EQ(follower.FollowLeader(), 0);
    }
    follower.m_actions.Clear();
    follower.m_controlMode = 1;
    // The follower still stands at (16, 2), far enough to walk, so only the missing leader stops
    // it.
    follower.m_leaderId = 7; // no such person
    EXPECT_EQ(follower.FollowLeader(), 0);
}

TEST_F(PersonRouteTest, APartyTakesFourFollowersAndItsLeadersWordsNameThemInOrder)
{
    std::vector<SSefEntry> persons;
    for (int32_t i = 0; i < 7; ++i)
        persons.push_back(Placement("guard", 2 + 2 * i, 4));
    EnterWithRound(persons, {});
    CPerson& leader = *Person(0);
    // All were placed as "guard", and FindPartyMember goes by the technical name, so each gets a
    // name of its own.
    for (int32_t id = 1; id < 7; ++id)
        Person(id)->m_techName.Assign(("member" + std::to_string(id)).c_str());
    // The leader has to be on the server's list itself: the count of 5 below is the leader and
    // four followers.
    Server().AddPartyMember(&leader);
    // Reads the four member words afresh at each call. A place without a member holds -1.
    const auto words = [&leader] {
        return std::vector<int32_t>(leader.m_role.m_words + ROLE_PARTY, leader.m_role.m_words + ROLE_PARTY + 4);
    };
    // The return value of both party calls is the number of free places left, even when nobody was
    // removed; AddToParty gives -1 when it refuses.
    EXPECT_EQ(leader.RemoveFromParty(1), 4); // no followers yet
    EXPECT_EQ(leader.AddToParty(42), -1);    // no such person
    EXPECT_EQ(leader.m_followerCount, 0);
    for (int32_t id = 1; id <= 5; ++id)
        EXPECT_EQ(leader.AddToParty(id), id <= 4 ? 4 - id : -1) << id;
    EXPECT_EQ(words(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(Server().Party().Count(), 5);
    EXPECT_EQ(Server().IsPartyMember(Person(5)), 0);
    EXPECT_EQ(Person(5)->m_controlMode, 2);
    CPerson& third = *Person(3);
    EXPECT_EQ(third.m_controlMode, 1);
    EXPECT_EQ(third.m_leaderId, 0);
    EXPECT_EQ(third.m_pathRequest.m_clip, 0);
    EXPECT_EQ(third.m_nameKind, 2);
    // A follower carries the leader's list too, so a change of the party has to reach every
    // member's copy.
    EXPECT_EQ(third.m_followerCount, 4);
    EXPECT_EQ(third.m_followers[3], 4);
    ASSERT_FALSE(m_fake.m_printed.empty());
    // The text says that someone joined the hero's party. The fifth, refused add came later and
    // put no other message behind it.
    EXPECT_NE(m_fake.m_printed.back().find("вступил в партию героя."), std::string::npos);
    EXPECT_EQ(leader.FindPartyMember("member3"), &third);
    // Upper and lower case count in the name.
    EXPECT_EQ(leader.FindPartyMember("Member3"), nullptr);
    EXPECT_EQ(leader.FindPartyMember("member5"), nullptr);

    // Someone who is no follower stays as it is, the leader on the server's list.
    for (const int32_t id : {0, 5, 42})
    {
        // The three are the leader itself, a person outside the party and an id without a person.
        // The 0 returned is the number of free places in the full party.
        SCOPED_TRACE(id);
        EXPECT_EQ(leader.RemoveFromParty(id), 0);
        EXPECT_EQ(words(), (std::vector<int32_t>{1, 2, 3, 4}));
        EXPECT_EQ(Server().Party().Count(), 5);
    }
    EXPECT_EQ(leader.RemoveFromParty(2), 1);
    // The list closes up behind the one who left, and the freed place at the end becomes -1.
    EXPECT_EQ(words(), (std::vector<int32_t>{1, 3, 4, -1}));
    EXPECT_NE(m_fake.m_printed.back().find("исключен из партии героя."), std::string::npos);
    CPerson& second = *Person(2);
    EXPECT_EQ(second.m_controlMode, 2);
    EXPECT_EQ(second.m_leaderId, -1);
    EXPECT_EQ(Server().IsPartyMember(&second), 0);
    EXPECT_EQ(Server().IsPartyMember(&leader), 1);
    EXPECT_EQ(third.m_followerCount, 3);
    EXPECT_EQ(third.m_followers[1], 3);
    // The leader's blows, or death, take a follower out the same way.
    PartyRemoveFollower(&leader, Person(1));
    EXPECT_EQ(words(), (std::vector<int32_t>{3, 4, -1, -1}));
    EXPECT_EQ(leader.AddToParty(6), 1);
    EXPECT_EQ(words(), (std::vector<int32_t>{3, 4, 6, -1}));

    leader.ClearParty();
    EXPECT_EQ(leader.m_followerCount, 0);
    EXPECT_EQ(leader.m_leaderId, -1);
    EXPECT_EQ(leader.FindPartyMember("member3"), nullptr);
}

TEST_F(PersonRouteTest, AWrongTurnsTheTribeAgainstTheWrongdoersButAChildOnlyResumesTheTurn)
{
    // A tribe's number is its place in this list: hero is 0 and guards is 1.
    UseTribes({"hero", "guards"});
    EnterWithRound({Placement("guard", 2, 4), Placement("guard", 8, 4)}, {});
    CPerson& owner = *Person(0);
    CPerson& thief = *Person(1);
    owner.m_tribe = 1;
    thief.m_tribe = 0;
    PersonAttackedBy(0, 1, VERY_EVIL);
    EXPECT_EQ(g_pTribes->GetRelation(1, 0), VERY_EVIL);
    // GOOD differs from the relation already set, so a change made by mistake would show.
    PersonAttackedBy(0, 42, GOOD); // no such wrongdoer
    EXPECT_EQ(g_pTribes->GetRelation(1, 0), VERY_EVIL);

    owner.m_pResource->m_personType = PERSON_TYPE_CHILD;
    StartRound(1);
    // The suspended actor is set so that its return to -1 shows the turn being resumed.
    m_turns.m_suspendedActor = 1;
    owner.OnAttackedBy(1, GOOD);
    EXPECT_EQ(g_pTribes->GetRelation(1, 0), VERY_EVIL);
    EXPECT_EQ(m_turns.m_suspendedActor, -1);
}

// ApproachShooter returns 1 when it has queued a walk. It needs a living shooter that exists, the
// approach flag and an empty queue.
TEST_F(PersonRouteTest, APersonShotAtWalksAQuarterOfTheWayToTheShooterUnlessWalledIn)
{
    EnterWithRound({Placement("guard", 2, 6), Placement("guard", 18, 14)}, {});
    CPerson& target = *Person(0);
    CPerson& shooter = *Person(1);
    const struct
    {
        // Each case but the last fails one condition: no shooter, no approach flag, a shooter
        // without hit points, an id nobody has, and an action already queued.
        int32_t shooterId, approach, shooterHp;
        bool queued, walks;
    } cases[] = {{-1, 1, 10, false, false}, {1, 0, 10, false, false}, {1, 1, 0, false, false},
                 {7, 1, 10, false, false},  {1, 1, 10, true, false},  {1, 1, 10, false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.shooterId << " " << c.approach << " " << c.shooterHp << " "
                                        << c.queued);
        target.m_actions.Clear();
        if (c.queued)
            target.m_actions.Push(AC_NONE, g_stayState, 0, 0);
        target.m_rangedAttackerId = c.shooterId;
        target.m_approachAttacker = c.approach;
        shooter.m_hp = c.shooterHp;
        EXPECT_EQ(target.ApproachShooter(), c.walks ? 1 : 0);
        if (!c.walks)
            continue;
        // The flag is used up by the walk, so one shot leads to one approach.
        EXPECT_EQ(target.m_approachAttacker, 0);
        const std::pair<int32_t, int32_t> goal = TakeMove(target);
        // From (2, 6) to (18, 14) is 16 across and 8 down. A quarter of that is 4 and 2, so the
        // point is (6, 8), and the goal is a free cell within 10 of it.
        EXPECT_LE(std::abs(goal.first - (2 + 16 / 4)), 10);
        EXPECT_LE(std::abs(goal.second - (6 + 8 / 4)), 10);
        EXPECT_EQ(target.IsCellFree(goal.first, goal.second), 1);
    }
    // Nowhere free to go: it gives the approach up and queues nothing.
    m_fake.m_location.Draw(std::vector<std::string>(16, std::string(20, '#')));
    // The shooter is still person 1 with 10 hit points from the last case, so only the walls keep
    // the target from walking.
    target.m_actions.Clear();
    target.m_approachAttacker = 1;
    EXPECT_EQ(target.ApproachShooter(), 0);
    EXPECT_TRUE(target.m_actions.IsEmpty());
    EXPECT_EQ(target.m_approachAttacker, 0);
}
