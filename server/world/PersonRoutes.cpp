// What a person nobody fights does with its time: it stays at home, looks around,
// walks the cells of its route or wanders, with a random wait between moves; a
// party follower keeps near its leader, and a person shot at from afar walks
// toward the shooter.
#include "server/world/Person.h"

#include "runtime/api/LocationMap.h"
#include "server/core/GameServer.h"
#include "server/core/LevelFile.h"
#include "server/core/LogFile.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/world/PersonLinks.h"
#include "server/world/PersonScript.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// A draw that finds nothing free this often gives up: around a point walled in on
// every side it would never end.
constexpr int32_t MAX_CELL_DRAWS = 1000;
// The radius a wander and a follower's goal are drawn in when the person names none.
constexpr int32_t DEFAULT_ROUTE_RADIUS = 13;
// A follower farther than this from its leader walks up to it.
constexpr int32_t FOLLOW_DISTANCE = 13;
// A person shot at walks toward the shooter within this many cells of its way.
constexpr int32_t SHOOTER_APPROACH_SPREAD = 10;
// Shorter waits are no waits: the person moves on at once.
constexpr int32_t MIN_ROUTE_DELAY = 500;


int32_t Distance(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int32_t dx = std::abs(x1 - x0);
    const int32_t dy = std::abs(y1 - y0);
    return std::max(dx, dy) + (3 * std::min(dx, dy)) / 8;
}
} // namespace

int32_t CPerson::IsCellFree(int32_t x, int32_t y) const
{
    CLocationMap* map = g_pLocation;
    return map != nullptr && map->IsInside(x, y) != 0 && map->TestCellFlags(x, y, CELL_BLOCKS_WALKING) == 0 ? 1
                                                                                                          : 0;
}

bool CPerson::DrawFreeCell(int32_t x, int32_t y, int32_t r, SCellPoint* out) const
{
    for (int32_t draw = 0; draw < MAX_CELL_DRAWS; ++draw)
    {
        const int32_t cx = x + RandomRange(-r, r);
        const int32_t cy = y + RandomRange(-r, r);
        if (IsCellFree(cx, cy))
        {
            *out = SCellPoint{cx, cy};
            return true;
        }
    }
    return false;
}

SCellPoint CPerson::FindFreeCellNear(int32_t x, int32_t y)
{
    SCellPoint cell{x, y};
    if (g_pLocation == nullptr || g_pLocation->IsInside(x, y) == 0)
        return cell;
    if (!DrawFreeCell(x, y, m_routeRadius != 0 ? m_routeRadius : DEFAULT_ROUTE_RADIUS, &cell))
        return SCellPoint{x, y};
    return cell;
}

int32_t CPerson::ApproachShooter()
{
    if (!m_actions.IsEmpty() || m_rangedAttackerId == -1 || !m_approachAttacker)
        return 0;
    const CPerson* shooter = FindById(m_rangedAttackerId);
    if (shooter == nullptr || shooter->m_isZombie || shooter->m_hp <= 0)
        return 0;
    // A quarter of the way toward the shooter, give or take ten cells.
    const int32_t x = m_cellX + (shooter->m_cellX - m_cellX) / 4;
    const int32_t y = m_cellY + (shooter->m_cellY - m_cellY) / 4;
    SCellPoint cell{};
    const bool found = DrawFreeCell(x, y, SHOOTER_APPROACH_SPREAD, &cell);
    // Walled in: it gives the approach up rather than draw again every frame.
    m_approachAttacker = 0;
    if (!found)
        return 0;
    QueueGoTo(cell.x, cell.y, false);
    return 1;
}

int32_t CPerson::WaitOnRoute()
{
    if (static_cast<int32_t>(g_frameTime - m_routeWaitUntil) < 0)
        return 1;
    if (!m_routeWaiting)
    {
        const int32_t delay = RandomRange(m_delayMin, m_delayMax);
        if (delay < MIN_ROUTE_DELAY)
            return 0;
        m_routeWaiting = 1;
        m_routeWaitUntil = g_frameTime + static_cast<uint32_t>(delay);
        return 1;
    }
    m_routeWaiting = 0;
    return 0;
}

void CPerson::SetRouteType(int32_t type)
{
    m_routeType = type;
    m_homeX = m_cellX;
    m_homeY = m_cellY;
}

void CPerson::QueueRouteMove(int32_t x, int32_t y)
{
    m_actions.Push(AC_END_POINT, PERSON_STATE_GO, x, y);
    m_actions.Push(AC_NONE, g_stayState, 0, 0);
}

void CPerson::UpdateRoute()
{
    if (!m_actions.IsEmpty())
        return;
    const bool turnBased = IsTurnBasedNow();
    switch (m_routeType)
    {
    case STAY:
        if (turnBased)
            TurnEndOf(m_state.m_id, 0);
        else if (!WaitOnRoute() && (m_cellX != m_homeX || m_cellY != m_homeY))
            QueueRouteMove(m_homeX, m_homeY);
        return;
    case STAY_ROTATE:
        if (turnBased)
            TurnEndOf(m_state.m_id, 0);
        else if (!WaitOnRoute())
        {
            m_rotateDone = 0;
            m_actions.Push(AC_ROTATE, PERSON_STATE_SET_DIRECTION, RandomRange(10, 25), 0);
            m_actions.Push(AC_NONE, g_stayState, 0, 0);
            m_resumeAnimation = g_stayAnimation;
        }
        return;
    default:
        break;
    }
    if (!turnBased && WaitOnRoute())
        return;
    switch (m_routeType)
    {
    case MOVED:
    case MOVED_FLIP:
    {
        if (m_pRoute == nullptr || m_pRoute->count <= 0)
            return;
        const int32_t count = std::min(m_pRoute->count, SCellGroup::CAPACITY);
        // A saved index may lie on either side of the route.
        if (m_routeIndex < 0 || m_routeIndex >= count)
            m_routeIndex = 0;
        const SCellPoint cell = m_pRoute->cells[m_routeIndex];
        QueueRouteMove(cell.x, cell.y);
        if (m_routeType == MOVED)
        {
            ++m_routeIndex;
            if (m_pLog != nullptr)
                m_pLog->Printf("Next moved - 'ERT_MOVED'\n");
        }
        else
        {
            m_routeIndex += RandomChance(0.5f) ? -1 : 1;
            if (m_pLog != nullptr)
                m_pLog->Printf("Next moved - 'ERT_RAND_MOVED'\n");
        }
        return;
    }
    case RANDOM_RADIUS:
    case RANDOM:
    {
        const SCellPoint cell = m_routeType == RANDOM_RADIUS ? FindFreeCellNear(m_homeX, m_homeY)
                                                             : FindFreeCellNear(m_cellX, m_cellY);
        QueueRouteMove(cell.x, cell.y);
        if (m_pLog != nullptr)
            m_pLog->Printf("New move route\n");
        return;
    }
    default:
        return;
    }
}

int32_t CPerson::FollowLeader()
{
    if (m_controlMode != 1)
        return 0;
    const CPerson* leader = FindById(m_leaderId);
    if (leader == nullptr)
        return 0;
    // A follower on its way measures from the leader's cell it set out for.
    const bool walking = !m_actions.IsEmpty();
    const int32_t fromX = walking ? m_homeX : m_cellX;
    const int32_t fromY = walking ? m_homeY : m_cellY;
    if (Distance(fromX, fromY, leader->m_cellX, leader->m_cellY) <= FOLLOW_DISTANCE)
        return 0;
    m_homeX = leader->m_cellX;
    m_homeY = leader->m_cellY;
    const SCellPoint goal = FindFreeCellNear(leader->m_cellX, leader->m_cellY);
    QueueGoTo(goal.x, goal.y, false);
    return 1;
}
