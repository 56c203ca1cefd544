// The animated object over a person resource built in code: facings, turns, the
// state table, the frame clock and its catch-up, walks (arrival, failed plans,
// collisions, the person walked to), the body's cells, the walk-cost estimate and
// the step sounds.
#include "server/world/AnimObject.h"
#include "FakeLocation.h"
#include "ServerFixture.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "server/rules/TurnManager.h"

#include <cmath>
#include <string>
#include <vector>

using servertest::ServerTest;

namespace
{
// A person resource: every animation, a fighting stance of its own, walks of 4
// (sideways) and 3 (up and down) pixels a frame, step frames 2 and 6, and a step
// sound 100 + s for every step surface s.
struct SResource
{
    SPersonData data{};
    SPersonAnim anims[PERSON_ANIMATION_COUNT]{};
    SCellPoint footprint[3] = {{0, 0}, {1, 0}, {-1, 0}};

    explicit SResource(float walkX = 4.0f, float walkY = 3.0f)
    {
        auto set = [&](int n, uint16_t time, uint16_t count, float sx = 0, float sy = 0)
        {
            anims[n].m_frameTime = time;
            anims[n].m_frameCount = count;
            anims[n].m_speedX = sx;
            anims[n].m_speedY = sy;
            data.m_anims[n] = &anims[n];
            data.m_animMask |= 1u << n;
        };
        for (int n : {0, 2})
            set(n, 100, 4);
        for (int n : {1, 3, 7, 9, 10})
            set(n, 100, 3);
        set(PERSON_ANIMATION_TB_GO, 50, 8, walkX, walkY);
        set(PERSON_ANIMATION_RT_GO, 50, 8, walkX, walkY);
        set(PERSON_ANIMATION_CAST, 100, 5);
        set(PERSON_ANIMATION_DIE, 100, 4);
        for (int n = PERSON_ANIMATION_ATTACK_0; n <= PERSON_ANIMATION_ATTACK_3; ++n)
            set(n, 100, 6);
        set(PERSON_ANIMATION_RT_RUN, 40, 8, 2 * walkX, 2 * walkY);
        for (int32_t& frame : data.m_attackHitFrame)
            frame = 3;
        data.m_castHitFrame = 2;
        data.m_footprintCount = 1;
        data.m_pFootprint = footprint;
        for (int i = 0; i < SOUND_COUNT; ++i)
            data.m_sounds[i] = i >= STEP_GROUND ? 100 + i : -1;
        data.m_stepFrames[0] = 2;
        data.m_stepFrames[1] = 6;
        data.m_stepFrameCount = 2;
    }
};

class CBody final : public CAnimObject
{
  public:
    void Update() override {}
    void Release() override {}
    void OnDied() override { ++m_deaths; }
    void DoHit() override { m_hits.push_back(m_state.m_frame); }

    int m_deaths = 0;
    std::vector<int32_t> m_hits;
};

class AnimObjectTest : public ServerTest
{
  protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        g_pLocation = &m_fake.m_location;
        Open(40, 20);
        g_frameTime = 1000;
    }
    void TearDown() override
    {
        gv_anim_speed->SetInt(0);
        gv_is_multiplayer->SetInt(1);
        ServerTest::TearDown();
        g_pLocation = nullptr;
    }
    void Draw(const std::vector<std::string>& rows)
    {
        m_fake.m_location.Draw(rows);
        ASSERT_EQ(g_pPathFinder->Init(&m_fake.m_location), 1);
    }
    void Open(int32_t w, int32_t h)
    {
        Draw(std::vector<std::string>(static_cast<std::size_t>(h), std::string(w, '.')));
    }
    // A body on (x, y) with its clock started now.
    CBody& Place(CBody& body, int32_t x, int32_t y, int32_t direction = 6, SResource* resource = nullptr,
                 int32_t id = 1, int32_t controlMode = 2)
    {
        body.m_pResource = resource != nullptr ? &resource->data : &m_resource.data;
        body.BindResource(id, controlMode);
        body.m_controlMode = controlMode;
        body.SetCell(x, y, direction);
        body.m_lastFrameTime = g_frameTime;
        return body;
    }
    // Exactly one animation frame.
    void Frame(CBody& body)
    {
        g_frameTime = body.m_lastFrameTime + body.m_frameDuration + 1;
        body.UpdatePhysics();
    }
    // Frames until the walk ends (or 2000 frames).
    int WalkOut(CBody& body)
    {
        int frames = 0;
        while ((body.m_personState == PERSON_STATE_GO || body.m_personState == PERSON_STATE_RUN) &&
               frames < 2000)
        {
            Frame(body);
            ++frames;
        }
        return frames;
    }
    int32_t Owner(int32_t x, int32_t y) { return g_pPathFinder->GetCellOwner(x, y); }

    SResource m_resource;
    CBody m_body;
};
} // namespace

TEST_F(AnimObjectTest, FacingsAndTheFineDirectionThresholds)
{
    for (int32_t d = 0; d < 8; ++d)
    {
        EXPECT_EQ(CoarseToFineDirection(d), 10 + 2 * d);
        EXPECT_EQ(FineToCoarseDirection(10 + 2 * d), d);
    }
    const int32_t coarse[16] = {0, 1, 1, 1, 2, 3, 3, 3, 4, 5, 5, 5, 6, 7, 7, 7};
    for (int32_t f = 10; f <= 25; ++f)
        EXPECT_EQ(FineToCoarseDirection(f), coarse[f - 10]) << f;
    for (int32_t other : {-1, 8, 9, 26})
    {
        EXPECT_EQ(CoarseToFineDirection(other), other);
        EXPECT_EQ(FineToCoarseDirection(other), other);
    }
    // |cx| against the thresholds, exactly on one being "not above" it, in each
    // quadrant; cy = 0 counts as upward.
    const float a[9] = {0.99f, 0.9863f, 0.9f, 0.8616f, 0.7f, 0.5878f, 0.3f, 0.2079f, 0.1f};
    const int column[9] = {0, 1, 1, 2, 2, 3, 3, 4, 4};
    const struct
    {
        float sx, sy;
        int32_t fine[5];
    } quadrants[4] = {{-1, -1, {14, 13, 12, 11, 10}},
                      {-1, 1, {14, 15, 16, 17, 18}},
                      {1, 1, {22, 21, 20, 19, 18}},
                      {1, -1, {22, 23, 24, 25, 10}}};
    for (const auto& q : quadrants)
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(CAnimObject::VectorToFineDirection(q.sx * a[i], q.sy * std::sqrt(1 - a[i] * a[i])),
                      q.fine[column[i]])
                << q.sx << " " << q.sy << " " << a[i];
    EXPECT_EQ(CAnimObject::VectorToFineDirection(1, 0), 22);
    EXPECT_EQ(CAnimObject::VectorToFineDirection(-1, 0), 14);
    EXPECT_EQ(CAnimObject::VectorToFineDirection(0, 1), 18);
    EXPECT_EQ(CAnimObject::VectorToFineDirection(0, -1), 10);
    // Facing a point takes the even facing of the group.
    Place(m_body, 5, 5);
    const float x = 12 * 5 + 6, y = 9 * 5 + 4;
    EXPECT_EQ(m_body.DirectionToPoint(x + 100, y - 30), 24); // 23 by the vector
    EXPECT_EQ(m_body.DirectionToPoint(x - 100, y + 90), 16);
    EXPECT_EQ(m_body.DirectionToPoint(x, y + 50), 18);
}

TEST_F(AnimObjectTest, TurnsStepTheShortWayRound)
{
    // {from (coarse), to (fine), facing after the first step}
    const int32_t cases[][3] = {{0, 25, 25}, {0, 18, 25}, {4, 10, 19}, {0, 12, 11}};
    for (const auto& c : cases)
    {
        CBody body;
        Place(body, 5, 5, c[0]);
        ASSERT_EQ(body.SetState(PERSON_STATE_SET_DIRECTION, c[1], 0), 1);
        EXPECT_EQ(body.m_rotateDone, 0);
        EXPECT_EQ(body.m_frameDuration, 22u); // 2 x (33 div 3)
        Frame(body);
        EXPECT_EQ(body.m_state.m_direction, c[2]) << c[1];
    }
    // One step takes two frames; the turn ends in the animation that follows it.
    Place(m_body, 5, 5, 0);
    m_body.m_resumeAnimation = PERSON_ANIMATION_RT_GO;
    m_body.SetState(PERSON_STATE_SET_DIRECTION, 25, 0);
    Frame(m_body);
    EXPECT_EQ(m_body.m_rotateDone, 0);
    Frame(m_body);
    EXPECT_EQ(m_body.m_rotateDone, 1);
    EXPECT_EQ(m_body.m_currentAnimation, PERSON_ANIMATION_RT_GO);
    EXPECT_EQ(m_body.m_state.m_direction, 25);
    // Toward the facing it has: done at once.
    Place(m_body, 5, 5, 0);
    m_body.m_resumeAnimation = PERSON_ANIMATION_RT_STAY;
    m_body.SetState(PERSON_STATE_SET_DIRECTION, 10, 0);
    EXPECT_EQ(m_body.m_rotateDone, 1);
    EXPECT_EQ(m_body.m_currentAnimation, PERSON_ANIMATION_RT_STAY);
    EXPECT_EQ(m_body.m_state.m_direction, 0);
}

TEST_F(AnimObjectTest, TheStateTable)
{
    const struct
    {
        int32_t state, animation, step;
    } cases[] = {
        {PERSON_STATE_RT_FUN, 1, 1},        {PERSON_STATE_TB_FUN, 3, 1},    {PERSON_STATE_START_ATTACK, 9, 1},
        {PERSON_STATE_STOP_ATTACK, 10, -1}, {PERSON_STATE_ATTACK_0, 11, 1}, {PERSON_STATE_ATTACK_3, 14, 1},
        {PERSON_STATE_CAST, 6, 1},          {PERSON_STATE_SUFFER, 7, 1},    {PERSON_STATE_TB_STAY, 2, 1}};
    for (const auto& c : cases)
    {
        Place(m_body, 5, 5);
        m_body.m_animDone = 1;
        ASSERT_EQ(m_body.SetState(c.state, 0, 0), 1);
        EXPECT_EQ(m_body.m_personState, c.state);
        EXPECT_EQ(m_body.m_currentAnimation, c.animation);
        EXPECT_EQ(m_body.m_frameStep, c.step);
        EXPECT_EQ(m_body.m_state.m_frame, c.step < 0 ? 2 : 0);
        EXPECT_EQ(m_body.m_animDone, c.state == PERSON_STATE_TB_STAY ? 1 : 0) << c.state;
    }
    // Idle holds the frames and keeps the animation.
    Place(m_body, 5, 5);
    m_body.SetState(PERSON_STATE_IDLE, 0, 0);
    EXPECT_EQ(m_body.m_frameStep, 0);
    EXPECT_EQ(m_body.m_currentAnimation, PERSON_ANIMATION_RT_STAY);
    // A walk to the own cell or onto a wall changes nothing; a walk is taken only
    // from standing, idling, walking and suffering (which stands first).
    Draw({"........", "........", "........", "........", ".....#..", "........"});
    Place(m_body, 2, 4);
    EXPECT_EQ(m_body.SetState(PERSON_STATE_GO, 2, 4), 1);
    EXPECT_EQ(m_body.SetState(PERSON_STATE_GO, 5, 4), 1);
    EXPECT_EQ(m_body.m_personState, PERSON_STATE_RT_STAY);
    EXPECT_EQ(m_body.m_onPath, 0);
    m_body.SetState(PERSON_STATE_CAST, 0, 0);
    EXPECT_EQ(m_body.SetState(PERSON_STATE_GO, 4, 2), 0);
    m_body.SetState(PERSON_STATE_SUFFER, 0, 0);
    EXPECT_EQ(m_body.SetState(PERSON_STATE_GO, 4, 2), 1);
    EXPECT_EQ(m_body.m_personState, PERSON_STATE_GO);
    EXPECT_EQ(m_body.m_onPath, 1);
    // Dying ends the table; only placing sets the state again.
    m_body.SetState(PERSON_STATE_DIE, 0, 0);
    EXPECT_EQ(m_body.SetState(PERSON_STATE_RT_STAY, 0, 0), 0);
    EXPECT_EQ(m_body.m_personState, PERSON_STATE_DIE);
    m_body.SetCell(2, 2, 0);
    EXPECT_EQ(m_body.m_personState, PERSON_STATE_RT_STAY);
}

TEST_F(AnimObjectTest, WithoutAFightingStanceTheWeaponIsDrawnAtOnce)
{
    SResource plain;
    plain.data.m_anims[PERSON_ANIMATION_TB_STAY] = plain.data.m_anims[PERSON_ANIMATION_RT_STAY];
    Place(m_body, 5, 5, 0, &plain);
    m_body.m_animDone = 0;
    EXPECT_EQ(m_body.SetState(PERSON_STATE_START_ATTACK, 0, 0), 1);
    EXPECT_EQ(m_body.m_personState, PERSON_STATE_TB_STAY);
    EXPECT_EQ(m_body.m_animDone, 1);
    EXPECT_EQ(m_body.SetState(PERSON_STATE_STOP_ATTACK, 0, 0), 1);
    EXPECT_EQ(m_body.m_personState, PERSON_STATE_TB_STAY);
    EXPECT_EQ(m_body.m_frameStep, 1);
}

TEST_F(AnimObjectTest, AMissingAnimationEndsWithItsName)
{
    SResource partial;
    partial.data.m_anims[PERSON_ANIMATION_CAST] = nullptr;
    Place(m_body, 5, 5, 0, &partial);
    // Kept: nothing in the server catches it.
    try
    {
        m_body.SetState(PERSON_STATE_CAST, 0, 0);
        FAIL() << "no exception";
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Анимация \"PERSON_ANIMATION_CAST\" не загружена");
    }
}

TEST_F(AnimObjectTest, TheClockCatchesUpFrameByFrame)
{
    CBody idle;
    idle.m_pResource = &m_resource.data;
    idle.BindResource(3, 2);
    EXPECT_EQ(idle.UpdatePhysics(), PERSON_ANIMATION_NONE); // not started

    CTurnManager& turns = *g_pTurnManager;
    // Six frames of a blow in one call: the hit at frame 3, then standing.
    Place(m_body, 5, 5);
    m_body.SetState(PERSON_STATE_ATTACK_0, 0, 0);
    g_frameTime = m_body.m_lastFrameTime + 6 * 83 + 1;
    m_body.UpdatePhysics();
    EXPECT_EQ(m_body.m_hits, std::vector<int32_t>{3});
    EXPECT_EQ(m_body.m_personState, PERSON_STATE_RT_STAY);
    EXPECT_EQ(turns.m_activity, 1);
    EXPECT_EQ(turns.m_turnStart, g_frameTime);
    // A cast hits at frame 2 and raises the condition when it wraps.
    m_body.m_hits.clear();
    m_body.SetState(PERSON_STATE_CAST, 0, 0);
    g_frameTime = m_body.m_lastFrameTime + 5 * 83 + 1;
    m_body.UpdatePhysics();
    EXPECT_EQ(m_body.m_hits, std::vector<int32_t>{2});
    EXPECT_EQ(m_body.m_animDone, 1);
    // Standing wraps raise both conditions.
    m_body.m_animDone = m_body.m_walkDone = 0;
    g_frameTime = m_body.m_lastFrameTime + 4 * 83 + 1;
    m_body.UpdatePhysics();
    EXPECT_EQ(m_body.m_animDone, 1);
    EXPECT_EQ(m_body.m_walkDone, 1);
    // A hit reaction gives the suspended turn back when it ends.
    turns.m_suspendedActor = 4;
    m_body.SetState(PERSON_STATE_SUFFER, 0, 0);
    g_frameTime = m_body.m_lastFrameTime + 3 * 83 + 1;
    m_body.UpdatePhysics();
    EXPECT_EQ(turns.m_currentActor, 4);
    EXPECT_EQ(m_body.m_personState, PERSON_STATE_RT_STAY);
    // Death: told once however many frames are caught up after it; the body stays
    // on its last frame.
    m_body.SetState(PERSON_STATE_DIE, 0, 0);
    g_frameTime = m_body.m_lastFrameTime + 12 * 83 + 1;
    m_body.UpdatePhysics();
    EXPECT_EQ(m_body.m_deaths, 1);
    EXPECT_EQ(m_body.m_state.m_frame, 3);
    EXPECT_EQ(m_body.m_animDone, 1);
}

TEST_F(AnimObjectTest, FrameDurationsAreAtLeastOneMillisecond)
{
    // {gv_anim_speed, frame duration of the blow (frame time 100)}
    const int32_t cases[][2] = {{0, 83}, {-83, 1}, {-200, 1}, {20, 103}};
    for (const auto& c : cases)
    {
        gv_anim_speed->SetInt(c[0]);
        Place(m_body, 5, 5);
        m_body.SetState(PERSON_STATE_ATTACK_0, 0, 0);
        EXPECT_EQ(m_body.m_frameDuration, static_cast<uint32_t>(c[1]));
        // A turn of a 1 ms walk frame lasts 1 ms too.
        m_body.SetState(PERSON_STATE_SET_DIRECTION, 20, 0);
        EXPECT_GE(m_body.m_frameDuration, 1u);
        // The clock comes out of its loop.
        g_frameTime = m_body.m_lastFrameTime + 50;
        m_body.UpdatePhysics();
        EXPECT_LE(g_frameTime - m_body.m_lastFrameTime, m_body.m_frameDuration);
    }
}

TEST_F(AnimObjectTest, AWalkArrivesWithItsBodyInTheGrid)
{
    Place(m_body, 3, 5, 6, nullptr, 7);
    EXPECT_EQ(Owner(3, 5), 7);
    ASSERT_EQ(m_body.SetState(PERSON_STATE_GO, 14, 9), 1);
    EXPECT_EQ(m_body.m_walkDone, 0);
    int cellsHeld = 0;
    for (int frame = 0; frame < 2000 && m_body.m_personState == PERSON_STATE_GO; ++frame)
    {
        Frame(m_body);
        cellsHeld = 0;
        for (int32_t i = 0; i < 40 * 20; ++i)
            cellsHeld += g_pOccupancy[i] == 7;
        ASSERT_EQ(cellsHeld, 1) << frame;
        ASSERT_EQ(Owner(m_body.m_cellX, m_body.m_cellY), 7);
    }
    EXPECT_EQ(m_body.m_personState, PERSON_STATE_RT_STAY);
    EXPECT_EQ(m_body.m_walkDone, 1);
    EXPECT_EQ(m_body.m_reachedPerson, 0);
    EXPECT_EQ(m_body.m_cellX, 14);
    EXPECT_EQ(m_body.m_cellY, 9);
    EXPECT_EQ(Owner(3, 5), -1);
    // Taken out, the body leaves no cell; placed elsewhere, it leaves none behind.
    m_body.UnmarkCells();
    EXPECT_EQ(Owner(14, 9), -1);
    m_body.MarkCells();
    m_body.SetCell(20, 4, 0);
    EXPECT_EQ(Owner(14, 9), -1);
    EXPECT_EQ(Owner(20, 4), 7);
    // Over another body it takes none of that body's cells, and leaving takes none
    // away.
    CBody other;
    Place(other, 25, 4, 0, nullptr, 8);
    m_body.SetCell(25, 4, 0);
    EXPECT_EQ(Owner(25, 4), 8);
    m_body.SetCell(26, 4, 0);
    EXPECT_EQ(Owner(25, 4), 8);
    EXPECT_EQ(Owner(26, 4), 7);
}

TEST_F(AnimObjectTest, ABodyAtTheEdgeMarksOnlyCellsInside)
{
    SResource wide;
    wide.data.m_footprintCount = 3;
    Place(m_body, 0, 3, 0, &wide, 5);
    EXPECT_EQ(m_body.m_markedCount, 2);
    EXPECT_EQ(Owner(0, 3), 5);
    EXPECT_EQ(Owner(1, 3), 5);
    // A footprint of more than nine offsets keeps its first nine.
    SCellPoint many[12];
    for (int i = 0; i < 12; ++i)
        many[i] = {i, 0};
    wide.data.m_pFootprint = many;
    wide.data.m_footprintCount = 12;
    CBody big;
    Place(big, 5, 8, 0, &wide, 6);
    EXPECT_EQ(big.m_markedCount, 9);
    EXPECT_EQ(Owner(13, 8), 6);
    EXPECT_EQ(Owner(14, 8), -1);
    EXPECT_EQ(big.m_pathRequest.m_footprintCount, 9);
}

TEST_F(AnimObjectTest, FailedPlansAndWalkSpeedsOfZero)
{
    // A goal in a walled pocket: the person stands; the plan's conditions are
    // raised, and the walk's start takes m_walkDone back, as it always has.
    Draw({"..........", "......###.", "......#.#.", "......###.", ".........."});
    Place(m_body, 2, 2);
    ASSERT_EQ(m_body.SetState(PERSON_STATE_GO, 7, 2), 1);
    EXPECT_EQ(m_body.m_personState, PERSON_STATE_RT_STAY);
    EXPECT_EQ(m_body.m_pathFailed, 1);
    EXPECT_EQ(m_body.m_reachedPerson, 1);
    EXPECT_EQ(m_body.m_walkDone, 0);
    EXPECT_EQ(Owner(2, 2), 1);
    // Speeds of 0 would never end a segment: the plan fails.
    SResource still(0.0f, 0.0f);
    CBody stuck;
    Place(stuck, 2, 4, 6, &still, 2);
    ASSERT_EQ(stuck.SetState(PERSON_STATE_GO, 8, 4), 1);
    EXPECT_EQ(stuck.m_personState, PERSON_STATE_RT_STAY);
    EXPECT_EQ(stuck.m_pathFailed, 1);
    EXPECT_EQ(stuck.m_onPath, 0);
    // So would a vertical speed of 0 on a vertical segment.
    SResource flat(4.0f, 0.0f);
    CBody sideways;
    Place(sideways, 9, 1, 6, &flat, 3);
    ASSERT_EQ(sideways.SetState(PERSON_STATE_GO, 9, 4), 1);
    EXPECT_EQ(sideways.m_pathFailed, 1);
}

TEST_F(AnimObjectTest, ACollisionPlansOnceMoreThenWalksThrough)
{
    Place(m_body, 3, 5, 6, nullptr, 1);
    ASSERT_EQ(m_body.SetState(PERSON_STATE_GO, 20, 5), 1);
    // Another body steps onto the straight way after the plan: the walker plans
    // again round it (and may still clip its cell, and walk on through).
    g_pPathFinder->SetCellOwner(8, 5, 9);
    bool collided = false;
    for (int frame = 0; frame < 2000 && m_body.m_personState == PERSON_STATE_GO; ++frame)
    {
        Frame(m_body);
        collided = collided || m_body.m_replanned != 0 || g_pPathFinder->GetFootprintStraightening() != 0;
    }
    EXPECT_TRUE(collided);
    EXPECT_EQ(m_body.m_cellX, 20);
    EXPECT_EQ(m_body.m_cellY, 5);
    // The other body is still in the grid however the walker passed it.
    EXPECT_EQ(Owner(8, 5), 9);

    // Kept: a second collision in a row walks on through the occupied cell.
    Place(m_body, 3, 5, 6, nullptr, 1);
    m_body.m_replanned = 1;
    m_body.m_cellChanged = 1;
    EXPECT_EQ(m_body.EnterCell(8, 5), 0);
    EXPECT_EQ(m_body.m_replanned, 0);
    EXPECT_EQ(m_body.m_cellChanged, 0);
    EXPECT_EQ(m_body.m_lastPosX, 12.0f * 3 + 6);
    EXPECT_EQ(m_body.m_lastPosY, 9.0f * 5 + 4);
    EXPECT_EQ(g_pPathFinder->GetFootprintStraightening(), 1);
}

TEST_F(AnimObjectTest, AWalkToAPersonStopsBesideIt)
{
    CBody other;
    Place(other, 12, 6, 2, nullptr, 9);
    Place(m_body, 3, 6, 6, nullptr, 1);
    ASSERT_EQ(m_body.SetState(PERSON_STATE_GO, 12, 6), 1);
    EXPECT_EQ(m_body.m_pathRequest.m_goalOccupantId, 9);
    WalkOut(m_body);
    EXPECT_EQ(m_body.m_reachedPerson, 1);
    EXPECT_EQ(m_body.m_personState, PERSON_STATE_RT_STAY);
    EXPECT_EQ(m_body.m_cellX, 11);
    EXPECT_EQ(Owner(12, 6), 9);
    EXPECT_EQ(Owner(11, 6), 1);
}

TEST_F(AnimObjectTest, PlayToTheEndFinishesTheWalkAnimation)
{
    // Arrived on a later frame of the walk, the walker stands still showing the
    // walk animation until it comes back to frame 0; then the walk ends.
    SResource res;
    res.data.m_playToTheEnd = 1;
    int playedOut = 0;
    for (int32_t goal = 5; goal <= 12; ++goal)
    {
        CBody body;
        Place(body, 3, 3, 6, &res, 1);
        ASSERT_EQ(body.SetState(PERSON_STATE_GO, goal, 3), 1);
        int frames = 0;
        for (; frames < 2000 && body.m_personState == PERSON_STATE_GO; ++frames)
        {
            Frame(body);
            if (body.m_playingOut)
            {
                ++playedOut;
                EXPECT_EQ(body.m_velX, 0.0f);
                EXPECT_NE(body.m_state.m_frame, 0);
            }
        }
        EXPECT_LT(frames, 2000) << goal;
        EXPECT_EQ(body.m_walkDone, 1);
        EXPECT_EQ(body.m_cellX, goal);
        body.UnmarkCells();
    }
    EXPECT_GT(playedOut, 0);
}

TEST_F(AnimObjectTest, ANewPlanWaitsWhenTheFrameHasNoRoom)
{
    Place(m_body, 3, 3);
    g_pPathFinder->SetFrameBudget(0);
    g_pPathFinder->BeginFrame();
    ASSERT_EQ(g_pPathFinder->Admit(50), 1); // the frame's first plan is another's
    m_body.SetState(PERSON_STATE_SUFFER, 0, 0);
    EXPECT_EQ(m_body.SetState(PERSON_STATE_GO, 9, 3), 0);
    EXPECT_EQ(m_body.m_personState, PERSON_STATE_SUFFER);
    // A walk that needs no search is not held back.
    EXPECT_EQ(m_body.SetState(PERSON_STATE_GO, 3, 3), 1);
    g_pPathFinder->BeginFrame();
    EXPECT_EQ(m_body.SetState(PERSON_STATE_GO, 9, 3), 1);
    EXPECT_EQ(m_body.m_personState, PERSON_STATE_GO);
}

TEST_F(AnimObjectTest, TheWalkCostEstimate)
{
    Open(100, 12);
    gv_is_multiplayer->SetInt(0);
    Place(m_body, 5, 5);
    m_body.m_state.m_values[2] = 5; // action points
    // 80 cells with 5 action points: the cap of 48 is reached.
    EXPECT_EQ(m_body.EstimateWalkCost(85, 5, 1), 61);
    EXPECT_EQ(m_body.m_walkCostAP, 61);
    // 48 pixels at 4 a frame: 12 frames, 48 units, 6 action points.
    EXPECT_EQ(m_body.EstimateWalkCost(9, 5, 0), 6);
    EXPECT_EQ(m_body.m_costCellX, 9);
    EXPECT_EQ(m_body.EstimateWalkCost(5, 5, 0), 0);
    EXPECT_EQ(Owner(5, 5), 1);
    // A cell that blocks walking is named to the player.
    m_fake.m_location.SetCellFlags(7, 3, CELL_BLOCKS_WALKING);
    EXPECT_EQ(m_body.EstimateWalkCost(7, 3, 0), -1);
    ASSERT_EQ(m_fake.m_game.m_personTexts.size(), 1u);
    EXPECT_EQ(m_fake.m_game.m_personTexts[0].second, "Непроходимость (x:7, y:3)");
    EXPECT_EQ(m_body.EstimateWalkCost(-1, 300, 0), -1);
    // An unreachable cell.
    for (int32_t y = 0; y < 12; ++y)
        m_fake.m_location.SetCellFlags(50, y, CELL_BLOCKS_WALKING);
    EXPECT_EQ(m_body.EstimateWalkCost(60, 5, 0), -1);
    EXPECT_EQ(Owner(5, 5), 1);
    // While walking there is nothing to estimate.
    m_body.SetState(PERSON_STATE_GO, 20, 5);
    EXPECT_EQ(m_body.EstimateWalkCost(9, 5, 0), 0);
    // Walk speeds of 0 never reach the cap: too far.
    SResource still(0.0f, 0.0f);
    CBody stuck;
    Place(stuck, 5, 8, 6, &still, 2);
    EXPECT_EQ(stuck.EstimateWalkCost(9, 8, 0), 61);
}

TEST_F(AnimObjectTest, StepSoundsByTheFloor)
{
    // {floor material, control mode, turn-based, sound or -1}
    const int32_t cases[][4] = {{STEP_WOOD, 0, 0, 100 + STEP_WOOD},
                                {STEP_SNOW, 0, 0, 100 + STEP_SNOW},
                                {STEP_GROUND, 0, 0, 100 + STEP_GROUND},
                                {1, 0, 0, -1},
                                {15, 0, 0, -1},
                                {STEP_STONE, 2, 0, -1},
                                {STEP_STONE, 2, 1, 100 + STEP_STONE}};
    for (const auto& c : cases)
    {
        m_fake.m_location.SetFloor(2, 2, static_cast<uint32_t>(c[0]));
        CBody body;
        Place(body, 4, 5, 6, nullptr, 1, c[1]);
        if (c[2])
            Server().SetTurnBased(1);
        body.SetAnimation(PERSON_ANIMATION_RT_GO);
        m_fake.m_effects.clear();
        for (int32_t frame : {1, 2, 6, 7})
        {
            body.m_state.m_frame = frame;
            body.PlayStepSound();
        }
        std::vector<int32_t> sounds;
        for (const SClientFX& fx : m_fake.m_effects)
            sounds.push_back(fx.m_value);
        const std::vector<int32_t> expected =
            c[3] < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c[3], c[3]};
        EXPECT_EQ(sounds, expected) << c[0];
        body.UnmarkCells();
        if (c[2])
            Server().Frame();
    }
}
