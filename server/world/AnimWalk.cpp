// The animated object's walks: planning, the segments between the way's points,
// the step of each frame, running into other bodies, and the walk-cost estimate.
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/world/AnimObject.h"
#include "server/world/PersonNames.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float MAX_SEGMENT_FRAMES = 1048576.0f;
constexpr int64_t MAX_COST_CAP = int64_t(1) << 20;
constexpr float TWELFTH = 1.0f / 12.0f;
constexpr float NINTH = 1.0f / 9.0f;


// RoundToInt (d / v): the whole frames of one axis of a segment; false when they
// do not fit (a speed far too small for the distance).
bool SegmentFrames(float d, float v, int32_t& frames)
{
    const float n = d / v;
    if (!(std::fabs(n) <= MAX_SEGMENT_FRAMES))
        return false;
    frames = RoundToInt(n);
    return true;
}
} // namespace

void CAnimObject::UnitVector(float dx, float dy, float& c, float& s, float& c2)
{
    c2 = dx == 0.0f ? 0.0f : 1.0f / (1.0f + dy * dy * (1.0f / (dx * dx)));
    c = std::sqrt(c2);
    s = std::sqrt(1.0f - c2);
    if (dx < 0.0f)
        c = -c;
    if (dy < 0.0f)
        s = -s;
}

bool CAnimObject::SetUpSegment(const SPersonAnim* entry, float dx, float dy, float& cosOut, float& sinOut,
                               float& cos2Out, float& stepOut)
{
    UnitVector(dx, dy, cosOut, sinOut, cos2Out);
    // From the vertical speed (straight up or down) to the horizontal one.
    stepOut = cos2Out * entry->m_speedX + (1.0f - cos2Out) * entry->m_speedY;
    return stepOut > 0.0f && stepOut <= MAX_STEP_LENGTH;
}

void CAnimObject::SetVelocity(float vx, float vy)
{
    m_velX = vx;
    m_velY = vy;
    m_speed = std::sqrt(vx * vx + vy * vy);
}

void CAnimObject::StopInPlace()
{
    SetVelocity(0.0f, 0.0f);
    m_posX = m_lastPosX;
    m_posY = m_lastPosY;
    m_nextCellX = m_cellX;
    m_nextCellY = m_cellY;
}

void CAnimObject::ResetSegmentStart()
{
    m_lastPosX = static_cast<float>(12 * m_cellX + 6);
    m_lastPosY = static_cast<float>(9 * m_cellY + 4);
}

void CAnimObject::StartWalk(int32_t state, int32_t walkAnimation, int32_t x, int32_t y)
{
    UnmarkCells();
    FindOccupantAtGoal(x, y);
    // The own cell, or a goal the body cannot stand on: the order is ignored.
    if ((x == m_cellX && y == m_cellY) || g_pPathFinder == nullptr ||
        g_pPathFinder->IsFootprintBlocked(x, y, &m_pathRequest))
    {
        MarkCells();
        return;
    }
    const SPersonAnim* walk =
        m_pAnimTable != nullptr && walkAnimation >= 0 && walkAnimation < PERSON_ANIMATION_COUNT
            ? m_pAnimTable[walkAnimation]
            : nullptr;
    if (walk == nullptr)
    {
        MarkCells();
        throw CException(FormatTemp("Анимация \"%s\" не загружена", GetPersonAnimationName(walkAnimation)));
    }
    m_frameStep = 1;
    m_goalX = x;
    m_goalY = y;
    m_onPath = m_replanned = m_reachedPerson = 0;
    m_playingOut = 0;
    // Its speeds serve the first segment at once; its frames come with the turn.
    m_pAnim = walk;
    const int32_t direction = StepWalk();
    m_walkDone = 0;
    if (!m_onPath)
        return;
    m_resumeAnimation = walkAnimation;
    if (state != m_personState)
    {
        m_state.m_frame = 0;
        m_personState = state;
    }
    // Turn toward the first segment, then walk.
    SetState(PERSON_STATE_SET_DIRECTION, direction, 0);
}

void CAnimObject::EndWalk()
{
    SetState(g_stayState, 0, 0);
    m_walkDone = 1;
}

int32_t CAnimObject::StepWalk()
{
    // A step that went past the previous point is taken back.
    m_posX = m_lastPosX;
    m_posY = m_lastPosY;
    auto fail = [this]()
    {
        // The person stands and drops its orders at its next update.
        m_onPath = 0;
        m_pathFailed = 1;
        SetState(g_stayState, 0, 0);
        MarkCells();
        m_walkDone = 1;
        m_reachedPerson = 1;
        return m_state.m_direction;
    };
    if (!m_onPath)
    {
        m_pathRequest.m_toX = m_goalX;
        m_pathRequest.m_toY = m_goalY;
        m_pathRequest.m_fromX = m_cellX;
        m_pathRequest.m_fromY = m_cellY;
        m_pathFailed = 1;
        if (g_pPathFinder == nullptr || !g_pPathFinder->FindPath(&m_pathRequest))
            return fail();
        m_onPath = 1;
        m_waypointsLeft = m_pathRequest.m_pathCount;
        m_pathFailed = 0;
    }
    // The points after the start up to the destination, then once more the
    // destination's trailing copy when the last segment ended beside the goal.
    const int32_t index =
        std::clamp(m_pathRequest.m_pathCount - m_waypointsLeft, 0, m_pathRequest.m_pathCount);
    const SCellPoint p = m_pathNodes[index];
    --m_waypointsLeft;

    const float dx = static_cast<float>(12 * p.x + 6 - m_state.m_x);
    const float dy = static_cast<float>(9 * p.y + 4 - m_state.m_y);
    if (m_pAnim == nullptr || !SetUpSegment(m_pAnim, dx, dy, m_cos, m_sin, m_cos2, m_stepLength))
        return fail();
    m_sin2 = 1.0f - m_cos2;
    SetVelocity(m_cos * m_stepLength, m_sin * m_stepLength);
    // The segment ends after a whole number of frames.
    int32_t framesX = 0;
    int32_t framesY = 0;
    if ((dx != 0.0f && !SegmentFrames(dx, m_velX, framesX)) ||
        (dy != 0.0f && !SegmentFrames(dy, m_velY, framesY)))
        return fail();
    m_segEndX =
        dx == 0.0f ? m_state.m_x : static_cast<int32_t>(static_cast<float>(framesX) * m_velX + m_lastPosX);
    m_segEndY =
        dy == 0.0f ? m_state.m_y : static_cast<int32_t>(static_cast<float>(framesY) * m_velY + m_lastPosY);

    // One step at once.
    m_posX += m_velX;
    m_posY += m_velY;
    m_nextCellX = static_cast<int32_t>(m_posX * TWELFTH);
    m_nextCellY = static_cast<int32_t>(m_posY * NINTH);
    if (IsTurnBasedNow())
        m_unitsPerFrame = static_cast<int32_t>(m_speed);
    if (m_nextCellX != m_cellX || m_nextCellY != m_cellY)
    {
        m_cellChanged = 1;
        if (EnterCell(m_nextCellX, m_nextCellY))
        {
            MarkCells();
            return m_state.m_direction;
        }
    }
    MarkCells();
    return VectorToFineDirection(m_cos, m_sin);
}

void CAnimObject::WalkFrame()
{
    // Arrived with play_to_the_end: the walk ends when its animation comes back to
    // frame 0, which nothing else would ever do for a walker that stands still.
    if (m_playingOut)
    {
        m_animDone = MoveStep();
        if (m_animDone)
            EndWalk();
        return;
    }
    const float ex = static_cast<float>(m_segEndX);
    const float ey = static_cast<float>(m_segEndY);
    const float d1 = (ex - m_lastPosX) * (ex - m_lastPosX) + (ey - m_lastPosY) * (ey - m_lastPosY);
    const float d2 = (ex - m_posX) * (ex - m_posX) + (ey - m_posY) * (ey - m_posY);
    if (d2 <= d1)
    {
        m_animDone = MoveStep();
        return;
    }
    // The last step went past the segment's end.
    if (m_waypointsLeft >= 0 && (m_cellX != m_goalX || m_cellY != m_goalY))
    {
        m_state.m_direction = StepWalk();
        m_animDone = MoveStep();
        return;
    }
    if (m_pResource == nullptr || m_pResource->m_playToTheEnd == 0 || m_state.m_frame < 2)
    {
        EndWalk();
        return;
    }
    StopInPlace();
    m_animDone = MoveStep();
    if (m_animDone)
        EndWalk();
    else
        m_playingOut = 1;
}

int32_t CAnimObject::MoveStep()
{
    m_lastPosX = m_posX;
    m_lastPosY = m_posY;
    m_posX += m_velX;
    m_posY += m_velY;
    // The network position trails the float position by one step.
    m_state.m_x = static_cast<int32_t>(m_lastPosX);
    m_state.m_y = static_cast<int32_t>(m_lastPosY);
    m_walkedUnits += m_unitsPerFrame;
    if (m_cellChanged)
    {
        m_cellChanged = 0;
        m_cellX = m_nextCellX;
        m_cellY = m_nextCellY;
        UnmarkCells();
        ComputeAndMarkCells();
        if (g_pGameServer != nullptr)
            g_pGameServer->PersonBuckets().OnCellChanged(this);
    }
    m_nextCellX = static_cast<int32_t>(m_posX * TWELFTH);
    m_nextCellY = static_cast<int32_t>(m_posY * NINTH);
    if (m_nextCellX != m_cellX || m_nextCellY != m_cellY)
    {
        m_cellChanged = 1;
        EnterCell(m_nextCellX, m_nextCellY);
        UnmarkCells();
        ComputeAndMarkCells();
    }
    const int32_t wrapped = WrapFrame();
    PlayStepSound();
    return wrapped;
}

int32_t CAnimObject::EnterCell(int32_t x, int32_t y)
{
    UnmarkCells();
    if (g_pPathFinder == nullptr)
        return 0;
    for (int32_t i = 0; i < m_footprintCount; ++i)
    {
        const int32_t owner = g_pPathFinder->GetCellOwner(x + m_pFootprint[i].x, y + m_pFootprint[i].y);
        if (owner == -1)
            continue;
        m_cellChanged = 0;
        if (owner == m_pathRequest.m_goalOccupantId)
        {
            // The person walked to: the walk ends beside it.
            m_onPath = 0;
            SetState(g_stayState, 0, 0);
            MarkCells();
            m_reachedPerson = 1;
            return 1;
        }
        g_pPathFinder->SetFootprintStraightening(1);
        if (m_replanned)
        {
            // A second collision in a row: the walk goes on through the occupied
            // cell, as it always has, rather than planning for ever.
            ResetSegmentStart();
            m_replanned = 0;
            return 0;
        }
        m_replanned = 1;
        m_posX = m_lastPosX;
        m_posY = m_lastPosY;
        m_onPath = 0;
        const int32_t direction = StepWalk();
        if (m_onPath)
            m_fineDirections = 1;
        m_state.m_direction = direction;
        return 1;
    }
    return 0;
}

int32_t CAnimObject::EstimateWalkCost(int32_t x, int32_t y, int32_t byAP)
{
    m_costCellX = x;
    m_costCellY = y;
    // The action points as the person's network record carries them (value 2),
    // which is what the player sees.
    const int64_t actionPoints = m_state.m_values[2];
    const int64_t cap = byAP ? std::min<int64_t>(8 * (actionPoints + 1), MAX_COST_CAP) : 500;
    if (g_pPathFinder == nullptr || !g_pPathFinder->HasLevel())
        return -1;
    // Outside the grid counts as impassable as well.
    if (x < 0 || y < 0 || x >= g_pPathFinder->GetWidth() || y >= g_pPathFinder->GetHeight() ||
        g_pPathFinder->IsWalkBlocked(x, y))
    {
        ShowLocalMessage(m_state.m_id, FormatTemp("Непроходимость (x:%d, y:%d)", x, y));
        return -1;
    }
    // Running is walking too: the way in m_pathNodes is in use.
    if ((x == m_cellX && y == m_cellY) || m_personState == PERSON_STATE_GO ||
        m_personState == PERSON_STATE_RUN)
        return 0;

    UnmarkCells();
    m_goalX = x;
    m_goalY = y;
    FindOccupantAtGoal(x, y);
    m_pathRequest.m_fromX = m_cellX;
    m_pathRequest.m_fromY = m_cellY;
    m_pathRequest.m_toX = x;
    m_pathRequest.m_toY = y;
    const int32_t clip = m_pathRequest.m_clip;
    m_pathRequest.m_clip = 1;
    const int32_t found = g_pPathFinder->FindPath(&m_pathRequest);
    m_pathRequest.m_clip = clip;
    if (!found)
    {
        ComputeAndMarkCells();
        return -1;
    }
    auto capped = [this]()
    {
        m_walkCostAP = 61;
        MarkCells();
        return 61;
    };
    const SPersonAnim* walk =
        m_pAnimTable != nullptr && g_walkAnimation >= 0 && g_walkAnimation < PERSON_ANIMATION_COUNT
            ? m_pAnimTable[g_walkAnimation]
            : nullptr;
    if (walk == nullptr)
        return capped();
    double simX = m_lastPosX;
    double simY = m_lastPosY;
    int64_t cost = 0;
    for (int32_t i = 0; i < m_pathRequest.m_pathCount; ++i)
    {
        const SCellPoint& p = m_pathNodes[i];
        const int32_t fromX = static_cast<int32_t>(simX);
        const int32_t fromY = static_cast<int32_t>(simY);
        const float dx = static_cast<float>(12 * p.x + 6 - fromX);
        const float dy = static_cast<float>(9 * p.y + 4 - fromY);
        float c = 0.0f;
        float s = 0.0f;
        float c2 = 0.0f;
        float step = 0.0f;
        // A walk speed of 0 would never reach the cap: such a walk is too far.
        if (!SetUpSegment(walk, dx, dy, c, s, c2, step))
            return capped();
        const float vx = c * step;
        const float vy = s * step;
        int32_t framesX = 0;
        int32_t framesY = 0;
        if ((dx != 0.0f && !SegmentFrames(dx, vx, framesX)) ||
            (dy != 0.0f && !SegmentFrames(dy, vy, framesY)))
            return capped();
        const int32_t ex = dx == 0.0f ? fromX : static_cast<int32_t>(static_cast<float>(framesX) * vx + simX);
        const int32_t ey = dy == 0.0f ? fromY : static_cast<int32_t>(static_cast<float>(framesY) * vy + simY);
        while (std::abs(ex - RoundToInt(static_cast<float>(simX))) > 3 ||
               std::abs(ey - RoundToInt(static_cast<float>(simY))) > 3)
        {
            simX += vx;
            simY += vy;
            cost = static_cast<int64_t>(static_cast<float>(cost) + step);
            if (cost >= cap)
                return capped();
        }
    }
    MarkCells();
    m_walkCostAP = static_cast<int32_t>(cost / 8);
    return m_walkCostAP;
}
