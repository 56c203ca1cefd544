// The path finder: its open list, the searches, the line tests and the occupancy
// grid. Nothing here allocates once a level has been sized.
#include "server/world/PathFinder.h"

#include "runtime/Allocation.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

CPathFinder* g_pPathFinder = nullptr;
int32_t* g_pOccupancy = nullptr;

namespace
{
// {dx, dy, cost}: the ways and the flee search look right, left, down, up first
// (CPathFinder::Expand); the free-cell search left, up, right, down.
constexpr int32_t FREE_NEIGHBOURS[8][3] = {{-1, 0, 10}, {0, -1, 10}, {1, 0, 10},  {0, 1, 10},
                                           {1, 1, 14},  {1, -1, 14}, {-1, 1, 14}, {-1, -1, 14}};

template <class T> T* AllocArray(int64_t count)
{
    if (count <= 0)
        return nullptr;
    return static_cast<T*>(SysAlloc(static_cast<std::size_t>(count) * sizeof(T), __FILE__, __LINE__));
}

bool IsClipEnabled()
{
    return gv_clip_path_calc != nullptr && gv_clip_path_calc->m_nValue != 0;
}


} // namespace

// --- CPathFinder: life cycle ---

int32_t CPathFinder::Init(CLocationMap* location)
{
    if (location == nullptr)
    {
        Free();
        return 0;
    }
    const SPoint size = location->GetSubGridSize();
    return Init(location->GetCellColumns(), size.m_x, size.m_y);
}

int32_t CPathFinder::Init(SMapCell* const* columns, int32_t width, int32_t height)
{
    Free();
    // Node coordinates are 16-bit; the heap holds two entries a cell.
    if (columns == nullptr || width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX ||
        static_cast<int64_t>(width) * height > INT32_MAX / 64)
        return 0;
    m_width = width;
    m_height = height;
    m_cellCount = width * height;
    m_pathCapacity = 2 * (width + height);
    m_pOpen = SYS_NEW CPathGrid;
    if (m_pOpen == nullptr || !m_pOpen->Init(width, height))
    {
        Free();
        return 0;
    }
    m_pPathBuffer = AllocArray<SCellPoint>(m_pathCapacity);
    m_pOccupancy = AllocArray<int32_t>(m_cellCount);
    if (m_pPathBuffer == nullptr || m_pOccupancy == nullptr)
    {
        Free();
        return 0;
    }
    std::fill(m_pOccupancy, m_pOccupancy + m_cellCount, -1);
    m_pathLength = 0;
    m_pColumns = columns;
    m_size = SPoint{width, height};
    g_pOccupancy = m_pOccupancy;
    return 1;
}

void CPathFinder::Free()
{
    if (g_pOccupancy == m_pOccupancy)
        g_pOccupancy = nullptr;
    SysFree(m_pOccupancy);
    SysFree(m_pPathBuffer);
    delete m_pOpen;
    m_pOccupancy = nullptr;
    m_pPathBuffer = nullptr;
    m_pOpen = nullptr;
    m_pColumns = nullptr;
    m_size = SPoint{0, 0};
    m_width = m_height = 0;
    m_cellCount = 0;
    m_pathCapacity = 0;
    m_pathLength = 0;
    m_pRequest = nullptr;
}

// --- cells ---

void CPathFinder::SetCellOwner(int32_t x, int32_t y, int32_t id)
{
    if (m_pOccupancy != nullptr && Inside(x, y))
        m_pOccupancy[y * m_width + x] = id;
}

void CPathFinder::ClearCell(int32_t x, int32_t y)
{
    if (m_pOccupancy != nullptr && Inside(x, y))
        m_pOccupancy[y * m_width + x] = -1;
}

int32_t CPathFinder::GetCellOwner(int32_t x, int32_t y) const
{
    return m_pOccupancy != nullptr && Inside(x, y) ? m_pOccupancy[y * m_width + x] : -1;
}

int32_t CPathFinder::IsCellFreeFor(int32_t x, int32_t y, int32_t id) const
{
    if (m_pOccupancy == nullptr || !Inside(x, y))
        return 0;
    const int32_t owner = m_pOccupancy[y * m_width + x];
    if (owner != -1 && owner != id)
        return 0;
    return TestSubCellFlags(m_pColumns, m_size, x, y, CELL_BLOCKS_SIGHT) ? 0 : 1;
}

int32_t CPathFinder::IsWalkBlocked(int32_t x, int32_t y) const
{
    if (m_pColumns == nullptr || !Inside(x, y))
        return 1;
    return TestSubCellFlags(m_pColumns, m_size, x, y, CELL_BLOCKS_WALKING) ? 1 : 0;
}

int32_t CPathFinder::IsFootprintBlocked(int32_t x, int32_t y, const SPathRequest* request)
{
    if (m_pOccupancy == nullptr || request == nullptr)
        return 1;
    TakeBody(request);
    return IsPassable(x, y) ? 0 : 1;
}

int32_t CPathFinder::GetFloorMaterial(int32_t x, int32_t y) const
{
    if (m_pColumns == nullptr || !Inside(x, y))
        return -1;
    return static_cast<int32_t>((*LocateSubCell(m_pColumns, m_size, x, y).m_pFlags >> 16) & 15);
}

// --- searches ---

void CPathFinder::TakeBody(const SPathRequest* request)
{
    m_pFootprint = request->m_pFootprint;
    m_footprintCount = m_pFootprint != nullptr ? std::clamp(request->m_footprintCount, 0, MAX_FOOTPRINT) : 0;
    m_singleCellBody = m_footprintCount == 1 && m_pFootprint[0].x == 0 && m_pFootprint[0].y == 0;
    m_goalOccupant = request->m_goalOccupantId;
}

void CPathFinder::StartSearch(SPathRequest* request)
{
    m_pRequest = request;
    TakeBody(request);
    m_pathLength = 0;
}

inline void CPathFinder::Prefetch(int32_t x, int32_t y) const
{
    __builtin_prefetch(LocateSubCell(m_pColumns, m_size, x, y).m_pFlags);
    __builtin_prefetch(&m_pOccupancy[y * m_width + x]);
    m_pOpen->Prefetch(y * m_width + x);
}

template <int DX, int DY, uint32_t COST, bool CHECKED>
inline void CPathFinder::Visit(int32_t node, int32_t x, int32_t y, int32_t index)
{
    const int32_t nx = x + DX;
    const int32_t ny = y + DY;
    // Row 0 and column 0 never pass.
    if (CHECKED && (nx < 1 || ny < 1 || nx >= m_width || ny >= m_height))
        return;
    const int32_t n = index + DY * m_width + DX;
    const uint32_t slot = m_pOpen->SlotOf(n);
    if (slot < m_pOpen->GetNodeCount())
    {
        // Open: perhaps cheaper from here.
        if (m_pOpen->LowerNode(static_cast<int32_t>(slot), COST))
            m_pOpen->Node(static_cast<int32_t>(slot)).m_parent = node;
        return;
    }
    // Closed cells are left alone. Nothing a search reads changes during it: a cell
    // that did not pass is not tested again (it stays unclosed all the same, as far
    // as the search can tell).
    if (slot == m_pOpen->MarkedSlot())
        return;
    if (!IsPassableInside(nx, ny, n))
    {
        m_pOpen->Mark(n);
        return;
    }
    const int32_t pushed = m_pOpen->PushCell(n, nx, ny, COST);
    m_pOpen->Node(pushed).m_parent = node;
    // The cells beyond it, which its expansion will read, are fetched while the
    // search goes on.
    const int32_t fx = std::clamp(nx + DX, 0, m_width - 1);
    const int32_t fy = std::clamp(ny + DY, 0, m_height - 1);
    Prefetch(fx, fy);
}

void CPathFinder::Expand(int32_t node)
{
    const int32_t x = m_pOpen->Node(node).x;
    const int32_t y = m_pOpen->Node(node).y;
    const int32_t index = y * m_width + x;
    // Right, left, down, up at 10, then the diagonals at 14. Away from the map's
    // edge every neighbour is inside, and none lies in row or column 0.
    if (x >= 2 && y >= 2 && x < m_width - 1 && y < m_height - 1)
    {
        Visit<1, 0, 10, false>(node, x, y, index);
        Visit<-1, 0, 10, false>(node, x, y, index);
        Visit<0, 1, 10, false>(node, x, y, index);
        Visit<0, -1, 10, false>(node, x, y, index);
        Visit<1, -1, 14, false>(node, x, y, index);
        Visit<1, 1, 14, false>(node, x, y, index);
        Visit<-1, -1, 14, false>(node, x, y, index);
        Visit<-1, 1, 14, false>(node, x, y, index);
    }
    else
    {
        Visit<1, 0, 10, true>(node, x, y, index);
        Visit<-1, 0, 10, true>(node, x, y, index);
        Visit<0, 1, 10, true>(node, x, y, index);
        Visit<0, -1, 10, true>(node, x, y, index);
        Visit<1, -1, 14, true>(node, x, y, index);
        Visit<1, 1, 14, true>(node, x, y, index);
        Visit<-1, -1, 14, true>(node, x, y, index);
        Visit<-1, 1, 14, true>(node, x, y, index);
    }
}

int32_t CPathFinder::BuildRawPath(int32_t startNode, int32_t endNode)
{
    m_pathLength = 0;
    for (int32_t at = endNode;; at = m_pOpen->Node(at).m_parent)
    {
        if (at < 0 || m_pathLength >= m_pathCapacity)
        {
            m_pathLength = 0;
            return 0;
        }
        const SPathNode& node = m_pOpen->Node(at);
        m_pPathBuffer[m_pathLength++] = SCellPoint{node.x, node.y};
        if (at == startNode)
            return 1;
    }
}

int32_t CPathFinder::Straighten(SPathRequest* request)
{
    const bool footprintWalk = m_footprintStraightening != 0;
    const int32_t oldCount = request->m_pathCount;
    if (request->m_pPath == nullptr || request->m_pathCapacity < 1)
        return 0;
    // Every point but the trailing copy of the destination.
    const int32_t room = request->m_pathCapacity - 1;
    int32_t count = 0;
    int32_t anchor = m_pathLength - 1;
    while (anchor > 0)
    {
        const SCellPoint& from = m_pPathBuffer[anchor];
        // The cell beside the anchor on the way always passes, so the anchor moves
        // on every time.
        int32_t next = anchor - 1;
        for (int32_t i = 0; i < anchor - 1; ++i)
        {
            const int32_t open = footprintWalk ? IsLineFreeForFootprint(&from, &m_pPathBuffer[i])
                                               : IsLineFreeSingle(&from, &m_pPathBuffer[i]);
            if (open)
            {
                next = i;
                break;
            }
        }
        if (count >= room)
        {
            request->m_pathCount = oldCount;
            return 0;
        }
        request->m_pPath[count++] = m_pPathBuffer[next];
        anchor = next;
    }
    request->m_pathCount = count;
    // The walker takes the destination once more as a last point.
    request->m_pPath[count] = m_pPathBuffer[0];
    if (footprintWalk)
        m_footprintStraightening = 0;
    return 1;
}

int32_t CPathFinder::FindPath(SPathRequest* request)
{
    if (m_pOccupancy == nullptr || request == nullptr)
        return 0;
    StartSearch(request);
    m_pOpen->Reset(request->m_toX, request->m_toY, 0);
    // A start outside the grid comes only from broken placements.
    if (!Inside(request->m_fromX, request->m_fromY))
        return 0;
    const bool clip = request->m_clip != 0 && IsClipEnabled() && !IsTurnBasedNow();
    const int32_t start =
        m_pOpen->AddNode(request->m_fromY * m_width + request->m_fromX, request->m_fromX, request->m_fromY);
    int32_t current = start;
    uint32_t pops = 0;
    int32_t found = 0;
    // Neither the start's passability nor its occupancy is tested. A start equal to
    // the destination is closed before it could be popped: no way.
    for (;;)
    {
        Expand(current);
        current = m_pOpen->PopNode();
        if (current < 0)
            break;
        ++m_framePops;
        const SPathNode& node = m_pOpen->Node(current);
        if (node.x == request->m_toX && node.y == request->m_toY)
        {
            found = 1;
            break;
        }
        // Counted before this pop: from the 2102nd popped cell on.
        if (pops > CLIP_POPS && clip)
            break;
        ++pops;
    }
    if (!found)
        return 0;
    if (!BuildRawPath(start, current))
        return 0;
    return Straighten(request);
}

int32_t CPathFinder::FindFleePath(SPathRequest* request, int32_t costLimit)
{
    if (m_pOccupancy == nullptr || request == nullptr)
        return 0;
    StartSearch(request);
    m_pOpen->Reset(request->m_toX, request->m_toY, 1);
    if (!Inside(request->m_fromX, request->m_fromY))
        return 0;
    const int32_t start =
        m_pOpen->AddNode(request->m_fromY * m_width + request->m_fromX, request->m_fromX, request->m_fromY);
    int32_t current = start;
    Expand(current);
    for (;;)
    {
        const uint32_t best = m_pOpen->BestCost();
        current = m_pOpen->PopNode();
        if (current < 0)
            return 0;
        ++m_framePops;
        if (static_cast<int32_t>(best) >= costLimit)
            break;
        Expand(current);
    }
    request->m_toX = m_pOpen->Node(current).x;
    request->m_toY = m_pOpen->Node(current).y;
    return BuildRawPath(start, current);
}

void CPathFinder::FindNearestFreeCell(SCellPoint* out, SPathRequest* request, int32_t x, int32_t y)
{
    *out = SCellPoint{x, y};
    if (request == nullptr)
        return;
    request->m_goalOccupantId = -1;
    if (m_pOccupancy == nullptr || !Inside(x, y))
        return;
    StartSearch(request);
    m_pOpen->Reset(x, y, 0);
    SCellPoint current{x, y};
    for (;;)
    {
        for (const auto& offset : FREE_NEIGHBOURS)
        {
            const SCellPoint n{current.x + offset[0], current.y + offset[1]};
            if (!Inside(n.x, n.y))
                continue;
            const int32_t index = n.y * m_width + n.x;
            if (m_pOpen->IsMet(index))
                continue;
            // Cells of row 0 and column 0 are searched through, never answered.
            if (IsPassable(n.x, n.y))
            {
                *out = n;
                return;
            }
            // Met once and for all, so that no cell goes into the list twice. The
            // start is not met first: it is the answer when it is reached from a
            // neighbour.
            m_pOpen->PushCell(index, n.x, n.y, static_cast<uint32_t>(offset[2]));
        }
        const int32_t node = m_pOpen->PopNode();
        if (node < 0)
            return;
        ++m_framePops;
        current = SCellPoint{m_pOpen->Node(node).x, m_pOpen->Node(node).y};
    }
}

// --- the frame's budget ---

void CPathFinder::BeginFrame()
{
    int32_t kept = 0;
    for (int32_t i = 0; i < m_waitingCount; ++i)
        if (m_askedThisFrame[i])
            m_waiting[kept++] = m_waiting[i];
    m_waitingCount = kept;
    std::memset(m_askedThisFrame, 0, sizeof(m_askedThisFrame));
    m_framePops = 0;
    m_frameAdmitted = 0;
}

int32_t CPathFinder::Admit(int32_t requester)
{
    int32_t at = -1;
    for (int32_t i = 0; i < m_waitingCount; ++i)
        if (m_waiting[i] == requester)
        {
            at = i;
            break;
        }
    if (at >= 0)
        m_askedThisFrame[at] = 1;
    const int32_t ahead = at >= 0 ? at : m_waitingCount;
    if (ahead == 0 && (m_frameAdmitted == 0 || m_framePops < m_frameBudget))
    {
        if (at == 0)
        {
            std::memmove(m_waiting, m_waiting + 1,
                         sizeof(int32_t) * static_cast<std::size_t>(m_waitingCount - 1));
            std::memmove(m_askedThisFrame, m_askedThisFrame + 1,
                         static_cast<std::size_t>(m_waitingCount - 1));
            --m_waitingCount;
        }
        ++m_frameAdmitted;
        return 1;
    }
    if (at < 0 && m_waitingCount < MAX_WAITING)
    {
        m_waiting[m_waitingCount] = requester;
        m_askedThisFrame[m_waitingCount] = 1;
        ++m_waitingCount;
    }
    return 0;
}
