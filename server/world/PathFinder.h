// The searches on the walking grid of sub-cells: ways from cell to cell (a greedy
// A* whose way is then straightened into a few segments), flee cells, the nearest
// free cell, straight-line tests, and the occupancy grid of the persons' bodies.
#pragma once

#include "runtime/Point.h"
#include "runtime/api/CellPoint.h"
#include "runtime/api/LocationMap.h"
#include "server/world/PathGrid.h"

#include <cstdint>

// A body has at most this many cells; further footprint offsets are left out by
// the body and by every search alike.
constexpr int32_t MAX_FOOTPRINT = 9;

// A walker's question to the finder. m_pathCapacity is the number of points that
// m_pPath holds, the trailing copy of the destination included.
struct SPathRequest
{
    int32_t m_fromX;
    int32_t m_fromY;
    int32_t m_toX; // the flee search writes the cell it chose here
    int32_t m_toY;
    int32_t m_clip; // 1: a failing real-time search gives up early
    const SCellPoint* m_pFootprint;
    int32_t m_footprintCount;
    int32_t m_goalOccupantId; // a body that does not block, -1 none
    SCellPoint* m_pPath;
    int32_t m_pathCount;
    int32_t m_pathCapacity;
};

class CPathFinder
{
  public:
    // Popped cells a server frame may spend on deferrable searches before Admit
    // turns further ones away. A failing clipped plan pops 2102 cells, so 48000
    // admits 23 of them a frame: in bench/server_path_bench 64 walkers planning at
    // once all start within 3 frames (any budget above 44142 does), each frame's
    // searches under a tenth of a frame at 35 frames a second; from 65163 on they
    // would start in 2 frames, each half as dear again.
    static constexpr uint32_t FRAME_BUDGET = 48000;
    // Pops after which a clipped real-time search gives up.
    static constexpr uint32_t CLIP_POPS = 2100;

    CPathFinder() = default;
    ~CPathFinder() { Free(); }
    CPathFinder(const CPathFinder&) = delete;
    CPathFinder& operator=(const CPathFinder&) = delete;

    // Sizes the finder to the location just loaded: its cell columns and sub-cell
    // grid are taken once and stay valid until the location's next Load; doors
    // change the flags in place. 1 done, 0 no level (no columns, or no memory).
    int32_t Init(CLocationMap* location);
    int32_t Init(SMapCell* const* columns, int32_t width, int32_t height);
    void Free();
    bool HasLevel() const { return m_pOccupancy != nullptr; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }

    int32_t FindPath(SPathRequest* request);
    int32_t FindFleePath(SPathRequest* request, int32_t costLimit);
    void FindNearestFreeCell(SCellPoint* out, SPathRequest* request, int32_t x, int32_t y);

    int32_t IsLinePassable(int32_t x0, int32_t y0, int32_t dx, int32_t dy);
    int32_t IsLineFree(int32_t x0, int32_t y0, int32_t x1, int32_t y1, SCellPoint* blocked,
                       int32_t ignoredId);
    int32_t IsCellFreeFor(int32_t x, int32_t y, int32_t id) const;
    // Map flag 0x100 on (x, y); outside the grid (or without a level) 1.
    int32_t IsWalkBlocked(int32_t x, int32_t y) const;
    int32_t IsFootprintBlocked(int32_t x, int32_t y, const SPathRequest* request);
    // The straight moves of the straightening, for the request being served.
    int32_t IsLineFreeSingle(const SCellPoint* from, const SCellPoint* to);
    int32_t IsLineFreeForFootprint(const SCellPoint* from, const SCellPoint* to);

    // Outside the grid (or without a level) a cell has no owner and takes none.
    void SetCellOwner(int32_t x, int32_t y, int32_t id);
    void ClearCell(int32_t x, int32_t y);
    int32_t GetCellOwner(int32_t x, int32_t y) const;

    // Set by a walker that ran into another body; the next search that straightens
    // with the footprint walk and succeeds clears it.
    void SetFootprintStraightening(int32_t on) { m_footprintStraightening = on; }
    int32_t GetFootprintStraightening() const { return m_footprintStraightening; }

    // Bits 16 to 19 of the location cell under sub-cell (x, y); -1 outside.
    int32_t GetFloorMaterial(int32_t x, int32_t y) const;

    // The raw way of the last search that found one, destination first.
    const SCellPoint* GetRawPath() const { return m_pPathBuffer; }
    int32_t GetRawPathLength() const { return m_pathLength; }

    // The cost bound of a server frame. BeginFrame starts the count of popped
    // cells. Admit tells a deferrable search (a new walk plan, a client's cost
    // query) whether it may start now: the frame's first one always may; later
    // ones while the frame's pops are below the budget, and only when no
    // requester that was turned away earlier waits before them. A refused
    // requester keeps its place, and loses it when it does not ask again in the
    // next frame. Searches that are not deferrable never ask and are only counted.
    void BeginFrame();
    int32_t Admit(int32_t requester);
    uint32_t GetFramePops() const { return m_framePops; }
    void SetFrameBudget(uint32_t pops) { m_frameBudget = pops; }
    int32_t GetWaitingCount() const { return m_waitingCount; }

  private:
    static constexpr int32_t MAX_WAITING = 512;

    bool Inside(int32_t x, int32_t y) const
    {
        return static_cast<uint32_t>(x) < static_cast<uint32_t>(m_width) &&
               static_cast<uint32_t>(y) < static_cast<uint32_t>(m_height);
    }
    bool IsPassable(int32_t x, int32_t y) const
    {
        // Row 0 and column 0 count as outside the map.
        if (x < 1 || y < 1 || x >= m_width || y >= m_height)
            return false;
        return IsPassableInside(x, y, y * m_width + x);
    }
    // IsPassable of a cell of the map proper (not in row or column 0), index
    // y * width + x.
    bool IsPassableInside(int32_t x, int32_t y, int32_t index) const
    {
        if (TestSubCellFlags(m_pColumns, m_size, x, y, CELL_BLOCKS_WALKING))
            return false;
        if (m_singleCellBody)
        {
            const int32_t owner = m_pOccupancy[index];
            return owner == -1 || owner == m_goalOccupant;
        }
        for (int32_t i = 0; i < m_footprintCount; ++i)
        {
            const int32_t bx = x + m_pFootprint[i].x;
            const int32_t by = y + m_pFootprint[i].y;
            if (!Inside(bx, by))
                continue;
            const int32_t owner = m_pOccupancy[by * m_width + bx];
            if (owner != -1 && owner != m_goalOccupant)
                return false;
        }
        return true;
    }
    void StartSearch(SPathRequest* request);
    // The request's body, goal occupant included, for the passability tests.
    void TakeBody(const SPathRequest* request);
    // Expands the node popped last (or the start) with the ways' neighbours.
    void Expand(int32_t node);
    // Asks the caches for what a test of cell (x, y) reads.
    void Prefetch(int32_t x, int32_t y) const;
    template <int DX, int DY, uint32_t COST, bool CHECKED>
    void Visit(int32_t node, int32_t x, int32_t y, int32_t index);
    // The raw way from the destination's node back to the start's into the path
    // buffer; 0 when it does not fit.
    int32_t BuildRawPath(int32_t startNode, int32_t endNode);
    int32_t Straighten(SPathRequest* request);
    // The cells strictly between two cells, each written to blocked (when given)
    // before test(x, y) decides whether it passes.
    template <class Test>
    int32_t TestLineBetween(int32_t x0, int32_t y0, int64_t x1, int64_t y1, SCellPoint* blocked, Test&& test);

    SMapCell* const* m_pColumns = nullptr;
    SPoint m_size{0, 0};
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_pathCapacity = 0;
    int32_t m_cellCount = 0;
    // A cell's state in the current search is its tag in the open list: its node
    // while it is open, the mark once it is closed (or found not to pass), else
    // new. Each node keeps the node it was reached from.
    SCellPoint* m_pPathBuffer = nullptr;
    int32_t m_pathLength = 0;
    CPathGrid* m_pOpen = nullptr;
    int32_t* m_pOccupancy = nullptr;
    SPathRequest* m_pRequest = nullptr;
    // The request's body, at most MAX_FOOTPRINT cells.
    const SCellPoint* m_pFootprint = nullptr;
    int32_t m_footprintCount = 0;
    bool m_singleCellBody = false; // the footprint is the cell itself alone
    int32_t m_goalOccupant = -1;
    int32_t m_footprintStraightening = 0;

    uint32_t m_frameBudget = FRAME_BUDGET;
    uint32_t m_framePops = 0;
    int32_t m_frameAdmitted = 0;
    int32_t m_waiting[MAX_WAITING] = {};
    uint8_t m_askedThisFrame[MAX_WAITING] = {};
    int32_t m_waitingCount = 0;
};

extern CPathFinder* g_pPathFinder;
// The occupancy grid of the current level: width x height object ids (index
// y * width + x), -1 where no body stands; null without a level.
extern int32_t* g_pOccupancy;
