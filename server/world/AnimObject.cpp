// The animated object: states and animations, the frame clock, turning, walking
// along found ways, the body's cells and the walk-cost estimate.
#include "server/world/AnimObject.h"

#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameServer.h"
#include "server/core/LogFile.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/rules/TurnManager.h"
#include "server/world/PersonNames.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace
{
// Turns requests for a state into animations, and elapsed time into frames that turn, hit, walk or
// end the state. SetState picks the animation and its starting frame. UpdatePhysics then uses up
// the time since m_lastFrameTime in steps of m_frameDuration, acts on the frames reached, and
// itself calls SetState when a played-out animation must give way to a stay. SetAnimation lies
// under both: it sets frame count, duration and the scale of the facing, so code that depends on
// them must run after it. The body also holds cells in the grid of g_pPathFinder, which it has to
// lift before testing a goal and put back afterwards.
int32_t ReadInt(const CCVar* var)
{
    return var != nullptr ? var->m_nValue : 0;
}
} // namespace

// Maps the eight coarse facings 0 to 7 onto the even fine ones, so 3 becomes 16. Other values pass
// through, so a facing that is already fine comes back unchanged.
int32_t CoarseToFineDirection(int32_t direction)
{
    return direction >= 0 && direction <= 7 ? 10 + 2 * direction : direction;
}

// The even coarse facings take one fine facing and the odd ones three: 10 gives 0, while 11, 12
// and 13 give 1. Going coarse, fine and back keeps the value, but a fine 13 returns as 12 after a
// pass through the coarse scale.
int32_t FineToCoarseDirection(int32_t direction)
{
    static const int32_t COARSE[16] = {0, 1, 1, 1, 2, 3, 3, 3, 4, 5, 5, 5, 6, 7, 7, 7};
    return direction >= 10 && direction <= 25 ? COARSE[direction - 10] : direction;
}

CAnimObject::CAnimObject()
{
    // The way is always written into the object's own array.
    m_pathRequest.m_pPath = m_pathNodes;
    m_pathRequest.m_pathCapacity = PATH_POINTS;
    // -1 stands for no occupant, the same value that marks a free cell in the grid.
    m_pathRequest.m_goalOccupantId = -1;
}

CAnimObject::~CAnimObject() = default;

void CAnimObject::Log(const char* format, ...)
{
    if (m_pLog == nullptr)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // The finished line goes through "%s" so that a percent sign in it is not read as a format
    // again. Text beyond 511 characters was cut above.
    m_pLog->Printf("%s", line);
}

void CAnimObject::MarkActivity()
{
    if (g_pTurnManager != nullptr)
        g_pTurnManager->MarkActivity(g_frameTime);
}

void CAnimObject::ResumeTurn()
{
    if (g_pTurnManager != nullptr)
        g_pTurnManager->Resume(0);
}

// Null covers three cases alike: no table bound, a number out of range, and an empty slot of the
// table. SetAnimation throws on it.
const SPersonAnim* CAnimObject::Entry(int32_t animation) const
{
    if (m_pAnimTable == nullptr || animation < 0 || animation >= PERSON_ANIMATION_COUNT)
        return nullptr;
    return m_pAnimTable[animation];
}

// --- binding and placing ---

void CAnimObject::BindResource(int32_t id, int32_t controlMode)
{
    // Without a resource the table, footprint and delays keep their former values, and the path
    // request is still filled from them.
    m_state.m_id = id;
    if (m_pResource != nullptr)
    {
        m_pAnimTable = m_pResource->m_anims;
        m_pFootprint = m_pResource->m_pFootprint;
        // A missing footprint counts as zero cells and the count is capped at MAX_FOOTPRINT, since
        // the loops over the body's cells rely on it without checking the pointer again.
        m_footprintCount =
            m_pFootprint != nullptr ? std::clamp(m_pResource->m_footprintCount, 0, MAX_FOOTPRINT) : 0;
        m_animMask = m_pResource->m_animMask;
        m_idleDelayMin = 3000;
        m_idleDelayMax = 10000;
    }
    m_pathRequest.m_pFootprint = m_pFootprint;
    m_pathRequest.m_footprintCount = m_footprintCount;
    m_pathRequest.m_goalOccupantId = -1;
    m_pathRequest.m_pPath = m_pathNodes;
    m_pathRequest.m_pathCapacity = PATH_POINTS;
    m_pathRequest.m_clip = controlMode == 2 ? 1 : 0;
}

void CAnimObject::SetResourceDefaults(SPersonData* resource)
{
    m_pResource = resource;
    if (resource != nullptr)
    {
        m_pAnimTable = resource->m_anims;
        m_pFootprint = resource->m_pFootprint;
        m_footprintCount =
            m_pFootprint != nullptr ? std::clamp(resource->m_footprintCount, 0, MAX_FOOTPRINT) : 0;
        m_animMask = resource->m_animMask;
    }
    // These delays must be in place before the SetState below, because entering a stay draws the
    // next idle time from them.
    m_idleDelayMin = 3000;
    m_idleDelayMax = 10000;
    m_pathRequest.m_pFootprint = m_pFootprint;
    m_pathRequest.m_footprintCount = m_footprintCount;
    // Comes last because SetAnimation looks the stay up in the table taken over above and throws
    // if it is not there.
    SetState(g_stayState, 0, 0);
}

// Marks animation, walk and turn as finished and makes the current cell the home. It does not
// revive: SetState refuses a dead body, which SetCell gets round by writing the state directly.
void CAnimObject::Reset(int32_t id)
{
    m_state.m_id = id;
    m_pathRequest.m_goalOccupantId = -1;
    m_animDone = m_walkDone = m_rotateDone = m_reachedPerson = 1;
    m_pathFailed = 0;
    SetState(g_stayState, 0, 0);
    m_homeX = m_cellX;
    m_homeY = m_cellY;
}

void CAnimObject::SetCell(int32_t x, int32_t y, int32_t direction)
{
    // A body placed again leaves no cells behind where it stood.
    UnmarkCells();
    m_markedCount = 0;
    // The position is a point inside a cell 12 wide and 9 high: cell (5, 2) gives x = 66 and y =
    // 22.
    m_posX = m_lastPosX = static_cast<float>(12 * x + 6);
    m_posY = m_lastPosY = static_cast<float>(9 * y + 4);
    m_state.m_x = 12 * x + 6;
    m_state.m_y = 9 * y + 4;
    m_cellX = m_nextCellX = x;
    m_cellY = m_nextCellY = y;
    m_state.m_direction = direction;
    // Set directly, so that a dead body can be placed as well.
    m_personState = g_stayState;
    // The direction passed in counts as coarse from here on, so SetAnimation leaves it alone when
    // it enters a standing animation.
    m_fineDirections = 0;
    SetState(g_stayState, 0, 0);
    // Needs the new m_cellX and m_cellY, whereas UnmarkCells at the top needed the old list of
    // cells. Swapping the two would leave the old cells occupied.
    ComputeAndMarkCells();
    if (g_pGameServer != nullptr)
        g_pGameServer->PersonBuckets().OnCellChanged(this);
}

// --- body cells ---
//
// A body never takes a cell that another body holds, and clears only the cells it
// holds itself: a walk that goes on through another person (after a second
// collision) must not wipe that person out of the grid when it moves on.

void CAnimObject::ComputeAndMarkCells()
{
    m_markedCount = 0;
    if (g_pPathFinder == nullptr || !g_pPathFinder->HasLevel())
        return;
    const int32_t width = g_pPathFinder->GetWidth();
    const int32_t height = g_pPathFinder->GetHeight();
    for (int32_t i = 0; i < m_footprintCount; ++i)
    {
        const SCellPoint p{m_cellX + m_pFootprint[i].x, m_cellY + m_pFootprint[i].y};
        // At the edge of the map a body holds fewer cells than its footprint has.
        if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height)
            continue;
        const int32_t owner = g_pPathFinder->GetCellOwner(p.x, p.y);
        if (owner != -1 && owner != m_state.m_id)
            continue;
        // Just the cells really obtained are listed, so the list can be shorter than the footprint
        // and lifting it cannot touch a neighbour's cells.
        m_markedCells[m_markedCount++] = p;
        g_pPathFinder->SetCellOwner(p.x, p.y, m_state.m_id);
    }
}

// Clears the grid but keeps the list, so that MarkCells can put the same cells back after a test.
void CAnimObject::UnmarkCells()
{
    if (g_pPathFinder == nullptr)
        return;
    for (int32_t i = 0; i < m_markedCount; ++i)
        if (g_pPathFinder->GetCellOwner(m_markedCells[i].x, m_markedCells[i].y) == m_state.m_id)
            g_pPathFinder->ClearCell(m_markedCells[i].x, m_markedCells[i].y);
}

// Takes back the listed cells that are still free. It does not recompute them, so after a change
// of cell ComputeAndMarkCells is the one to call.
void CAnimObject::MarkCells()
{
    if (g_pPathFinder == nullptr)
        return;
    for (int32_t i = 0; i < m_markedCount; ++i)
        if (g_pPathFinder->GetCellOwner(m_markedCells[i].x, m_markedCells[i].y) == -1)
            g_pPathFinder->SetCellOwner(m_markedCells[i].x, m_markedCells[i].y, m_state.m_id);
}

// Stores the owner of the first occupied cell the footprint would cover at the goal, or -1. The
// body's own cells must be lifted beforehand: with a footprint wider than one cell, a goal one
// cell away overlaps the present place and the body would find itself.
void CAnimObject::FindOccupantAtGoal(int32_t x, int32_t y)
{
    m_pathRequest.m_goalOccupantId = -1;
    if (g_pPathFinder == nullptr)
        return;
    for (int32_t i = 0; i < m_footprintCount; ++i)
    {
        const int32_t owner = g_pPathFinder->GetCellOwner(x + m_pFootprint[i].x, y + m_pFootprint[i].y);
        if (owner != -1)
        {
            m_pathRequest.m_goalOccupantId = owner;
            return;
        }
    }
}

// --- facings ---

void CAnimObject::SetRun(bool run)
{
    // The conditional covers the whole "or": the console variable turns running on even when the
    // caller passes false.
    m_run = run || ReadInt(gv_run_always) != 0 ? 1 : 0;
}

// m_fineDirections tells which scale m_state.m_direction is in: 1 for fine, 0 for coarse. Reading
// the direction without it mixes up the two.
int32_t CAnimObject::GetCoarseDirection() const
{
    return m_fineDirections == 1 ? FineToCoarseDirection(m_state.m_direction) : m_state.m_direction;
}

int32_t CAnimObject::GetFineDirection() const
{
    return m_fineDirections == 0 ? CoarseToFineDirection(m_state.m_direction) : m_state.m_direction;
}

int32_t CAnimObject::VectorToFineDirection(float cx, float cy)
{
    static const int32_t TABLE[4][5] = {
        {14, 13, 12, 11, 10}, // left, up
        {14, 15, 16, 17, 18}, // left, down
        {22, 21, 20, 19, 18}, // right, down
        {22, 23, 24, 25, 10}, // right, up
    };
    const float a = std::fabs(cx);
    const int row = cx < 0.0f ? (cy > 0.0f ? 1 : 0) : (cy > 0.0f ? 2 : 3);
    const int column = a > 0.9863f ? 0 : a > 0.8616f ? 1 : a > 0.5878f ? 2 : a > 0.2079f ? 3 : 4;
    return TABLE[row][column];
}

// Measures from m_lastPosX and m_lastPosY and, besides returning the facing, leaves the unit
// vector and its squares in the members. The result is one of eight even values on the fine scale:
// a cosine of 0.9 to the right and down gives 21, which becomes 20.
int32_t CAnimObject::DirectionToPoint(float px, float py)
{
    UnitVector(px - m_lastPosX, py - m_lastPosY, m_cos, m_sin, m_cos2);
    m_sin2 = 1.0f - m_cos2;
    const int32_t fine = VectorToFineDirection(m_cos, m_sin);
    // The odd facings of a group go to its middle one.
    switch (fine)
    {
    case 11:
    case 13:
        return 12;
    case 15:
    case 17:
        return 16;
    case 19:
    case 21:
        return 20;
    case 23:
    case 25:
        return 24;
    default:
        return fine;
    }
}

// --- animations and states ---

void CAnimObject::SetAnimation(int32_t animation)
{
    // Turning has no frames of its own and borrows those of the walk. m_currentAnimation still
    // records the turn, which is how UpdatePhysics tells them apart.
    const SPersonAnim* entry =
        animation == PERSON_ANIMATION_SETDIRECTION ? Entry(g_walkAnimation) : Entry(animation);
    // Nothing in the server catches this: a resource without an animation its
    // person needs ends the program, as it always has.
    if (entry == nullptr)
        throw CException(FormatTemp("Анимация \"%s\" не загружена", GetPersonAnimationName(animation)));
    m_pAnim = entry;
    m_frameCount = entry->m_frameCount;
    // Signed and at least 1 ms: a duration of 0 (frame time 17 at the default
    // speed) would hold the frame clock in its catch-up loop for ever, and a
    // negative one would wrap and freeze the animation.
    const int32_t duration = static_cast<int32_t>(entry->m_frameTime) + ReadInt(gv_anim_speed) - 17;
    // With the speed variable at 0, a frame time of 50 gives 33 ms.
    m_frameDuration = static_cast<uint32_t>(std::max(duration, 1));
    // Entries are compared, not numbers, so a turn, which borrows the walk's entry, counts as a
    // walk and gets the fine scale.
    const bool walk = entry == Entry(g_walkAnimation) || entry == Entry(PERSON_ANIMATION_RT_RUN);
    // The facing is converted when the scale changes: a walker facing 13 stands facing 1, and
    // walks off again facing 12.
    if (m_fineDirections == 1 && !walk)
        m_state.m_direction = FineToCoarseDirection(m_state.m_direction);
    else if (m_fineDirections == 0 && walk)
        m_state.m_direction = CoarseToFineDirection(m_state.m_direction);
    m_fineDirections = walk ? 1 : 0;
    m_currentAnimation = animation;
    m_playingOut = 0;
}

void CAnimObject::EnterStay(int32_t state, int32_t animation)
{
    m_state.m_frame = 0;
    m_personState = state;
    SetAnimation(animation);
    m_frameStep = 1;
    StopInPlace();
    // The idle time is counted from the frame clock, not from the current time, so it agrees with
    // frames that are still being caught up.
    m_nextIdleTime =
        m_lastFrameTime + static_cast<uint32_t>(RandomRange(static_cast<int32_t>(m_idleDelayMin),
                                                            static_cast<int32_t>(m_idleDelayMax)));
    m_idleStarted = 0;
    Log("Set state '%s'\n", GetPersonAnimationName(animation));
}

// Unlike EnterStay this clears m_animDone and does not stop the body itself.
void CAnimObject::EnterAnimation(int32_t state, int32_t animation)
{
    m_state.m_frame = 0;
    m_personState = state;
    SetAnimation(animation);
    m_animDone = 0;
    m_frameStep = 1;
    Log("Set state '%s'\n", GetPersonAnimationName(animation));
}

// Takes a fine direction, 10 to 25, and needs m_resumeAnimation set to the animation to return to.
// m_personState stays as it was. The switch to the turning animation comes first because it brings
// the present facing onto the fine scale, without which the comparison would be meaningless.
void CAnimObject::Turn(int32_t direction)
{
    m_rotateDone = 0;
    SetAnimation(PERSON_ANIMATION_SETDIRECTION);
    m_frameStep = 1;
    if (direction == m_state.m_direction)
    {
        SetAnimation(m_resumeAnimation);
        m_rotateDone = 1;
        return;
    }
    const int32_t d = direction - m_state.m_direction;
    // Turning frames last two thirds of a walk frame, at least 1 ms.
    m_frameDuration = std::max<uint32_t>(2 * (m_frameDuration / 3), 1);
    const bool big = d >= 8 || d <= -8;
    // Chooses the shorter way round the ring of 16. From 12 to 24 the difference is 12, so it goes
    // backward through 11, 10 and 25 in 4 steps instead of 12. A half turn of 8 goes backward and
    // one of -8 forward.
    m_rotateBackward = d >= 0 ? (big ? 1 : 0) : (big ? 0 : 1);
    m_targetDirection = direction;
}

// Gives 0 when the request is refused and 1 otherwise, also for a state the switch does not know.
// The arguments a and b are the goal cell of a walk; for a turn, a is the fine direction. Death is
// final here.
int32_t CAnimObject::SetState(int32_t state, int32_t a, int32_t b)
{
    if (m_personState == PERSON_STATE_DIE)
        return 0;
    switch (state)
    {
    case PERSON_STATE_RT_STAY:
        EnterStay(PERSON_STATE_RT_STAY, PERSON_ANIMATION_RT_STAY);
        break;
    case PERSON_STATE_TB_STAY:
        EnterStay(PERSON_STATE_TB_STAY, PERSON_ANIMATION_TB_STAY);
        break;
    case PERSON_STATE_RT_FUN:
        EnterAnimation(state, PERSON_ANIMATION_RT_FUN);
        break;
    case PERSON_STATE_TB_FUN:
        EnterAnimation(state, PERSON_ANIMATION_TB_FUN);
        break;
    case PERSON_STATE_GO:
    case PERSON_STATE_RUN:
    {
        const int32_t from = m_personState;
        const bool walking = from == PERSON_STATE_IDLE || from == PERSON_STATE_RT_STAY ||
                             from == PERSON_STATE_TB_STAY || from == PERSON_STATE_GO ||
                             from == PERSON_STATE_RUN;
        // A walk may start from standing, idling, walking or suffering. During an attack, a cast
        // or the drawing of a weapon it is refused.
        if (!walking && from != PERSON_STATE_SUFFER)
            return 0;
        // A plan the frame has no room for waits, with nothing changed, for the
        // order queue to ask again.
        if (!WalkPlanAdmitted(a, b))
            return 0;
        // Suffering is cut short just once the plan is admitted, so a refused order lets it play
        // on.
        if (from == PERSON_STATE_SUFFER)
            SetState(PERSON_STATE_TB_STAY, 0, 0);
        // In turn-based play even a request to run uses g_walkAnimation.
        int32_t walk = g_walkAnimation;
        if (!IsTurnBasedNow())
        {
            if (state == PERSON_STATE_RUN)
                walk = PERSON_ANIMATION_RT_RUN;
            else if (m_controlMode == 0 && (ReadInt(gv_run_always) != 0 || m_run != 0))
            {
                walk = PERSON_ANIMATION_RT_RUN;
                // A run asked for through SetRun is spent by one walk.
                m_run = 0;
            }
        }
        StartWalk(state, walk, a, b);
        break;
    }
    case PERSON_STATE_START_ATTACK:
        if (m_pAnimTable != nullptr &&
            m_pAnimTable[PERSON_ANIMATION_RT_STAY] == m_pAnimTable[PERSON_ANIMATION_TB_STAY])
        {
            // No fighting stance of its own: the weapon is drawn at once.
            m_animDone = 1;
            SetState(PERSON_STATE_TB_STAY, 0, 0);
            return 1;
        }
        Log("Seting start attack...\n");
        m_state.m_frame = 0;
        m_personState = PERSON_STATE_START_ATTACK;
        SetAnimation(PERSON_ANIMATION_START_ATTACK);
        m_animDone = 0;
        StopInPlace();
        m_frameStep = 1;
        Log("Set state '%s'\n", GetPersonAnimationName(PERSON_ANIMATION_START_ATTACK));
        Log("Start attack is seted\n");
        break;
    case PERSON_STATE_STOP_ATTACK:
        // With one entry serving both stances there is nothing to put away: the request counts as
        // accepted and the state stays unchanged.
        if (m_pAnimTable != nullptr &&
            m_pAnimTable[PERSON_ANIMATION_RT_STAY] == m_pAnimTable[PERSON_ANIMATION_TB_STAY])
            return 1;
        // Putting the weapon away plays backward: with 8 frames it starts at 7 and ends when the
        // frame drops below 0. The starting frame is set after SetAnimation, which supplies the
        // count.
        m_frameStep = -1;
        m_personState = PERSON_STATE_STOP_ATTACK;
        SetAnimation(PERSON_ANIMATION_STOP_ATTACK);
        m_animDone = 0;
        m_state.m_frame = static_cast<int32_t>(m_frameCount) - 1;
        StopInPlace();
        break;
    case PERSON_STATE_ATTACK_0:
    case PERSON_STATE_ATTACK_1:
    case PERSON_STATE_ATTACK_2:
    case PERSON_STATE_ATTACK_3:
        EnterAnimation(state, PERSON_ANIMATION_ATTACK_0 + (state - PERSON_STATE_ATTACK_0));
        break;
    case PERSON_STATE_CAST:
        EnterAnimation(state, PERSON_ANIMATION_CAST);
        break;
    case PERSON_STATE_SUFFER:
        EnterAnimation(state, PERSON_ANIMATION_SUFFER);
        break;
    case PERSON_STATE_DIE:
        EnterAnimation(state, PERSON_ANIMATION_DIE);
        break;
    case PERSON_STATE_IDLE:
        // Idling freezes the picture: animation and frame are kept and the step is 0.
        m_frameStep = 0;
        m_personState = PERSON_STATE_IDLE;
        break;
    case PERSON_STATE_SET_DIRECTION:
        Turn(a);
        break;
    default:
        break;
    }
    // A turn changes the animation without resetting the frame, so frame 11 of a 12-frame
    // animation may be past the end of an 8-frame one. It then starts over at 0.
    if (m_personState == PERSON_STATE_STOP_ATTACK)
    {
        if (m_state.m_frame < 0)
            m_state.m_frame = static_cast<int32_t>(m_frameCount) - 1;
    }
    else if (static_cast<int64_t>(m_state.m_frame) >= m_frameCount)
        m_state.m_frame = 0;
    Log("frame: %d\n", m_state.m_frame);
    return 1;
}

// True means that the order may go ahead, not that a way exists. The body's own cell and a goal it
// cannot stand on both pass, since neither needs a search.
bool CAnimObject::WalkPlanAdmitted(int32_t x, int32_t y)
{
    if (g_pPathFinder == nullptr || (x == m_cellX && y == m_cellY))
        return true;
    // A goal the body cannot stand on is ignored without a search.
    UnmarkCells();
    // Runs while the body's own cells are lifted and before the check below, which is handed the
    // same request.
    FindOccupantAtGoal(x, y);
    const bool blocked = g_pPathFinder->IsFootprintBlocked(x, y, &m_pathRequest) != 0;
    MarkCells();
    // A blocked goal short-circuits, so it does not ask for admission.
    return blocked || g_pPathFinder->Admit(m_state.m_id) != 0;
}

// --- the frame clock ---

int32_t CAnimObject::WrapFrame()
{
    // Catches the upper end alone. The frame is widened so that a negative one stays negative;
    // backward play has to check for it separately.
    if (static_cast<int64_t>(m_state.m_frame) >= m_frameCount)
    {
        m_state.m_frame = 0;
        return 1;
    }
    return 0;
}

// Gives PERSON_ANIMATION_NONE while the clock has not started, otherwise the animation current
// after the update, which may differ from the one at the call.
int32_t CAnimObject::UpdatePhysics()
{
    if (m_lastFrameTime == 0)
        return PERSON_ANIMATION_NONE;
    const uint32_t now = g_frameTime;
    // The unsigned difference survives a wrap of the clock. A body 100 ms behind at 33 ms a frame
    // plays three frames and keeps 1 ms for the next call. The duration is read again on each pass
    // because a state change may alter it.
    while (now - m_lastFrameTime > m_frameDuration)
    {
        m_lastFrameTime += m_frameDuration;
        // An idle body uses up one duration per call and leaves its frame alone.
        if (m_personState == PERSON_STATE_IDLE)
            break;
        const int32_t next = m_state.m_frame + m_frameStep;
        const int64_t count = m_frameCount;
        // Chosen by animation and not by state, because a turn leaves the state untouched.
        switch (m_currentAnimation)
        {
        case PERSON_ANIMATION_RT_STAY:
        case PERSON_ANIMATION_TB_STAY:
            m_animDone = next >= count ? 1 : 0;
            m_state.m_frame = m_animDone ? 0 : next;
            // A stay loops on its own; m_animDone is 1 just for the pass that starts it over.
            if (m_animDone)
                m_walkDone = 1;
            break;
        case PERSON_ANIMATION_RT_FUN:
        case PERSON_ANIMATION_TB_FUN:
            m_animDone = next >= count ? 1 : 0;
            m_state.m_frame = m_animDone ? 0 : next;
            if (m_animDone)
            {
                Log("Seting stay after fun...\n");
                SetState(g_stayState, 0, 0);
            }
            break;
        case PERSON_ANIMATION_TB_GO:
        case PERSON_ANIMATION_RT_GO:
        case PERSON_ANIMATION_RT_RUN:
            m_state.m_frame = next;
            MarkActivity();
            WalkFrame();
            break;
        case PERSON_ANIMATION_SETDIRECTION:
            m_state.m_frame = next;
            MarkActivity();
            RotateStep();
            break;
        case PERSON_ANIMATION_CAST:
        {
            m_state.m_frame = next;
            MarkActivity();
            // The frame wraps before the hit is tested, so in a 10-frame cast a hit frame of 0
            // strikes on the final step and one of 10 does not strike.
            const int32_t wrapped = WrapFrame();
            m_animDone = wrapped;
            if (m_pResource != nullptr && m_state.m_frame == m_pResource->m_castHitFrame)
                DoHit();
            if (wrapped)
                SetState(g_stayState, 0, 0);
            break;
        }
        case PERSON_ANIMATION_ATTACK_0:
        case PERSON_ANIMATION_ATTACK_1:
        case PERSON_ANIMATION_ATTACK_2:
        case PERSON_ANIMATION_ATTACK_3:
            m_state.m_frame = next;
            MarkActivity();
            // Here the hit is tested before the wrap: a 10-frame attack runs through 1 to 10, so a
            // hit frame of 10 still strikes, on the final step.
            if (m_pResource != nullptr &&
                m_state.m_frame ==
                    m_pResource->m_attackHitFrame[m_currentAnimation - PERSON_ANIMATION_ATTACK_0])
                DoHit();
            if (WrapFrame())
                SetState(g_stayState, 0, 0);
            break;
        case PERSON_ANIMATION_SUFFER:
            m_state.m_frame = next;
            MarkActivity();
            if (WrapFrame())
            {
                // The stay is entered before the turn goes on, so the turn manager resumes with
                // the body already out of its suffering.
                SetState(g_stayState, 0, 0);
                ResumeTurn();
                Log("Stop pause in physics\n");
            }
            break;
        case PERSON_ANIMATION_DIE:
            m_state.m_frame = next;
            MarkActivity();
            if (next >= count)
            {
                // The body stays on its last frame. The death is told once: frames
                // caught up after it would otherwise tell it again each.
                m_state.m_frame = static_cast<int32_t>(count) - 1;
                // EnterAnimation cleared the flag when the death began, which makes this the first
                // arrival at the end.
                if (!m_animDone)
                {
                    m_animDone = 1;
                    OnDied();
                    ResumeTurn();
                }
            }
            break;
        case PERSON_ANIMATION_START_ATTACK:
            m_state.m_frame = next;
            MarkActivity();
            if (WrapFrame())
                SetState(PERSON_STATE_TB_STAY, 0, 0);
            break;
        case PERSON_ANIMATION_STOP_ATTACK:
            m_state.m_frame = next;
            MarkActivity();
            // The end of backward play, which WrapFrame does not see. It leads to the peaceful
            // stay whatever g_stayState says.
            if (m_state.m_frame < 0)
            {
                m_state.m_frame = static_cast<int32_t>(count) - 1;
                m_animDone = 1;
                SetState(PERSON_STATE_RT_STAY, 0, 0);
            }
            else
                m_animDone = 0;
            break;
        default:
            m_state.m_frame = next;
            break;
        }
    }
    Log("frame: %d\n", m_state.m_frame);
    return m_currentAnimation;
}

// Moves the facing by one fine step per frame. The turn ends on the frame after the target is
// reached, not on the one that reaches it.
void CAnimObject::RotateStep()
{
    if (m_state.m_direction == m_targetDirection)
    {
        // The frame is wrapped afterwards because the resumed animation may have fewer frames. If
        // it is not a walk, the facing also returns to the coarse scale, 24 becoming 7.
        SetAnimation(m_resumeAnimation);
        WrapFrame();
        m_rotateDone = 1;
        return;
    }
    // The ring closes between 25 and 10 in both directions.
    if (m_rotateBackward)
        m_state.m_direction = m_state.m_direction == 10 ? 25 : m_state.m_direction - 1;
    else
        m_state.m_direction = m_state.m_direction == 25 ? 10 : m_state.m_direction + 1;
    WrapFrame();
    PlayStepSound();
}

void CAnimObject::PlayStepSound()
{
    // Bodies with a control mode other than 0 make step sounds in turn-based play alone.
    if ((m_controlMode != 0 && !IsTurnBasedNow()) || m_pResource == nullptr || g_pPathFinder == nullptr)
        return;
    const int32_t frames = std::clamp(m_pResource->m_stepFrameCount, 0, 2);
    for (int32_t i = 0; i < frames; ++i)
    {
        const int32_t frame = m_pResource->m_stepFrames[i];
        // A step frame past the end of the animation ends the search, so a second one behind it is
        // not tried.
        if (static_cast<int64_t>(frame) >= m_frameCount)
            return;
        if (frame != m_state.m_frame)
            continue;
        // The floor's four bits name 16 materials; only the step surfaces have a
        // sound among the resource's.
        const int32_t material = g_pPathFinder->GetFloorMaterial(m_cellX, m_cellY);
        // A sound of -1 means that the resource has none for this surface. With or without a
        // sound, the first matching step frame ends the search, so one frame sends at most one
        // effect.
        if (material >= STEP_GROUND && material <= STEP_SNOW && m_pResource->m_sounds[material] != -1)
            SendClientFx(m_pResource->m_sounds[material]);
        return;
    }
}
