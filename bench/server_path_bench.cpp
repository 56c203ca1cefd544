// The path finder on a 512 x 512 sub-cell level of walled rooms, door gaps and
// pillars: seeded ways (in a room, across the level, unreachable) against a
// textbook A* written here over the same grid, and two frames under the frame
// budget: 64 walkers of the computer planning to unreachable cells in real time,
// and 8 persons asked 50 walk costs each in turn-based mode.
#include "BenchClock.h"
#include "ClientStandIns.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Services.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/LocationMap.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/world/AnimObject.h"
#include "server/world/PathFinder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <queue>
#include <random>
#include <vector>

// Measures the path finder on a generated level and reports mostly through counters. Each
// benchmark builds an SBench, which starts the server, lays out rooms in a CBenchLocation, gives
// that to g_pPathFinder and draws its queries. CTextbookAStar is the yardstick and reads the same
// cells and the same g_pOccupancy, while CBenchBody supplies persons that plan through SetState
// and EstimateWalkCost. Level, queries and persons draw from one seeded generator, so an added or
// moved draw changes all that follow. Code that works under the frame budget calls BeginFrame
// first.
extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
using benchclock::Clock;
using benchclock::Ms;

constexpr int32_t CELLS = 256; // 512 x 512 sub-cells
// CELLS / ROOM gives 16 rooms a side, so CELLS should stay a multiple of ROOM. The random offsets
// in BuildLevel divide by ROOM - 4 and ROOM - 6, so a room needs more than 6 cells.
constexpr int32_t ROOM = 16;   // cells a room, walls included
constexpr uint32_t WALL = 0xFF00;

// The bench's location: cell columns in one block, everything else empty.
class CBenchLocation final : public CLocationMap
{
  public:
    // Column c starts at index c * 256 of the one block, so Cell(2, 5) is element 517. The column
    // pointers point into m_cells, which must therefore never be resized.
    CBenchLocation() : m_cells(static_cast<std::size_t>(CELLS) * CELLS), m_columns(CELLS)
    {
        for (int32_t c = 0; c < CELLS; ++c)
            m_columns[static_cast<std::size_t>(c)] = &m_cells[static_cast<std::size_t>(c) * CELLS];
    }
    // Takes whole cells, column first, without a check of the range; most other coordinates here
    // are sub-cells, two to a cell each way.
    SMapCell& Cell(int32_t c, int32_t r) { return m_columns[static_cast<std::size_t>(c)][r]; }

    uint32_t GetWeather() override { return 0; }
    void SetMapSize(int32_t, int32_t) override {}
    const char* GetString(uint32_t) override { return nullptr; }
    int32_t FindTdsc(const char*) override { return -1; }
    int32_t FindSdsc(const char*) override { return -1; }
    int32_t FindDoor(const char*) override { return -1; }
    int32_t FindCellGroup(const char*) override { return -1; }
    STriggerDesc* GetTdsc(int32_t) override { return nullptr; }
    SMdscRecord* GetMdsc(int32_t) override { return nullptr; }
    SObjectDesc* GetSdsc(int32_t) override { return nullptr; }
    SObjectDesc* GetAdsc(int32_t) override { return nullptr; }
    SDoorRecord* GetDoor(int32_t) override { return nullptr; }
    SCellGroupDesc* GetCellGroup(int32_t) override { return nullptr; }
    CSprite* GetTriggerBitmaps() override { return nullptr; }
    int32_t GetMdscCount() override { return 0; }
    int32_t GetAdscCount() override { return 0; }
    int32_t GetSdscCount() override { return 0; }
    SPoint GetGridSize() override { return SPoint{CELLS, CELLS}; }
    SPoint GetSubGridSize() override { return SPoint{2 * CELLS, 2 * CELLS}; }
    SPoint GetMapSize() override { return SPoint{24 * CELLS, 18 * CELLS}; }
    const char* GetPackName() override { return "bench"; }
    const char* GetName() override { return "bench"; }
    const char* GetFolder() override { return "levels\\single\\bench"; }
    SMapCell** GetCellColumns() override { return m_columns.data(); }
    uint32_t GetFlags() override { return 0; }
    uint32_t TestCellFlags(int32_t x, int32_t y, uint32_t kinds) override
    {
        return TestSubCellFlags(m_columns.data(), GetSubGridSize(), x, y, kinds);
    }
    void SetCellFlags(int32_t, int32_t, uint32_t) override {}
    void ClearCellFlags(int32_t, int32_t, uint32_t) override {}
    int32_t IsInside(int32_t x, int32_t y) override
    {
        // Sub-cells 0 are outside, so the valid range is 1 to 511, the same limits the textbook
        // search puts on its neighbours.
        return x >= 1 && y >= 1 && x < 2 * CELLS && y < 2 * CELLS;
    }
    void ClearGroupFlags(int32_t, uint32_t) override {}
    void SetGroupFlags(int32_t, uint32_t) override {}
    void Load(const char*) override {}

  private:
    std::vector<SMapCell> m_cells;
    std::vector<SMapCell*> m_columns;
};

struct SQuery
{
    SCellPoint from, to;
};

// The textbook A*: a binary heap with lazy deletion, the same grid read the same
// way, the same neighbours, costs and estimate, arrays made once and reset by a
// stamp. It builds the raw way but does not straighten it.
class CTextbookAStar
{
  public:
    // The arrays hold one entry per sub-cell, indexed by y * w + x. The stamps start at 0 and Find
    // raises m_stamp before using it, so the first search finds nothing marked.
    CTextbookAStar(SMapCell* const* columns, int32_t w, int32_t h)
        : m_columns(columns), m_w(w), m_h(h), m_g(static_cast<std::size_t>(w) * h),
          m_parent(static_cast<std::size_t>(w) * h), m_seen(static_cast<std::size_t>(w) * h, 0),
          m_closed(static_cast<std::size_t>(w) * h, 0)
    {
        // Room for 2048 points; a longer way still fits, at the price of a new allocation.
        m_way.reserve(static_cast<std::size_t>(2 * (w + h)));
    }
    // Returns true when the goal is reached and leaves the way in m_way from the goal back to the
    // start. The start itself is not tested for walls or occupants, so a person may stand on it.
    bool Find(SCellPoint from, SCellPoint to)
    {
        // A new stamp makes all old marks invalid at once, instead of clearing two arrays of
        // 262,144 entries for each search.
        ++m_stamp;
        m_way.clear();
        using Entry = std::pair<uint64_t, int32_t>;
        // The comparison puts the smallest estimated total on top; among equal totals the lower
        // cell index comes first.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        const int32_t start = from.y * m_w + from.x;
        const int32_t goal = to.y * m_w + to.x;
        m_g[static_cast<std::size_t>(start)] = 0;
        m_seen[static_cast<std::size_t>(start)] = m_stamp;
        open.push({Estimate(from.x, from.y, to), start});
        // Each row is a step in x, a step in y and its cost: 10 straight and 14 diagonal, close to
        // 10 times the root of 2.
        static const int32_t N[8][3] = {{1, 0, 10},  {-1, 0, 10}, {0, 1, 10},   {0, -1, 10},
                                        {1, -1, 14}, {1, 1, 14},  {-1, -1, 14}, {-1, 1, 14}};
        while (!open.empty())
        {
            const int32_t at = open.top().second;
            open.pop();
            // A cell whose cost improved is pushed again and its older entry stays in the heap;
            // that entry surfaces later and is dropped here.
            if (m_closed[static_cast<std::size_t>(at)] == m_stamp)
                continue;
            m_closed[static_cast<std::size_t>(at)] = m_stamp;
            if (at == goal)
            {
                for (int32_t c = goal;; c = m_parent[static_cast<std::size_t>(c)])
                {
                    m_way.push_back(SCellPoint{c % m_w, c / m_w});
                    // Tested before the parent is followed, because the start has no parent in
                    // this search and its slot may hold one from an earlier search. If start and
                    // goal are the same, the way is a single point.
                    if (c == start)
                        return true;
                }
            }
            const int32_t x = at % m_w;
            const int32_t y = at / m_w;
            for (const auto& n : N)
            {
                const int32_t nx = x + n[0];
                const int32_t ny = y + n[1];
                // The limits come first because they guard the reads after them. An occupancy
                // other than -1 blocks the cell, the goal included, and a diagonal step looks only
                // at the cell it lands on.
                if (nx < 1 || ny < 1 || nx >= m_w || ny >= m_h ||
                    TestSubCellFlags(m_columns, SPoint{m_w, m_h}, nx, ny, CELL_BLOCKS_WALKING) ||
                    g_pOccupancy[ny * m_w + nx] != -1)
                    continue;
                const std::size_t i = static_cast<std::size_t>(ny * m_w + nx);
                if (m_closed[i] == m_stamp)
                    continue;
                const uint32_t g = m_g[static_cast<std::size_t>(at)] + static_cast<uint32_t>(n[2]);
                // m_g holds an old search's cost unless m_seen carries the current stamp, so the
                // stamp is tested first. An equal cost is not pushed again.
                if (m_seen[i] == m_stamp && g >= m_g[i])
                    continue;
                m_seen[i] = m_stamp;
                m_g[i] = g;
                m_parent[i] = at;
                open.push({static_cast<uint64_t>(g) + Estimate(nx, ny, to), static_cast<int32_t>(i)});
            }
        }
        return false;
    }

  private:
    static uint64_t Estimate(int32_t x, int32_t y, SCellPoint to)
    {
        const uint32_t a = static_cast<uint32_t>(std::abs(to.x - x));
        const uint32_t b = static_cast<uint32_t>(std::abs(to.y - y));
        // For 10 columns and 4 rows this is 12 * (10 + 12 / 8) = 132, while the free way costs 4 *
        // 14 + 6 * 10 = 116. The estimate can exceed the real cost, so the search leans towards
        // the goal and the way need not be the cheapest, but one is found if any exists.
        return 12u * (std::max(a, b) + 3u * std::min(a, b) / 8u);
    }

    SMapCell* const* m_columns;
    int32_t m_w, m_h;
    std::vector<uint32_t> m_g;
    std::vector<int32_t> m_parent;
    std::vector<uint32_t> m_seen, m_closed;
    uint32_t m_stamp = 0;
    std::vector<SCellPoint> m_way;
};

// A body of the bench's own kind over a resource made here.
class CBenchBody final : public CAnimObject
{
  public:
    // With the hooks empty, a body changes only through the calls a benchmark makes on it.
    void Update() override {}
    void Release() override {}
    void OnDied() override {}
    void DoHit() override {}
};

struct SBench
{
    SBench()
    {
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &memory;
        GetServerAPI(&engine, &table);
        server = g_pGameServer;
        server->Init();
        // Points the global at the fixture's own variable, so the destructor has to clear it
        // before that variable goes.
        gv_clip_path_calc = &clip;
        // The cells are complete before the finder is initialised with them, and the queries come
        // after the level because InRoom tests the finished cells.
        BuildLevel();
        g_pPathFinder->Init(&location);
        BuildQueries();
        SPersonAnim walk{};
        walk.m_frameTime = 50;
        walk.m_frameCount = 8;
        walk.m_speedX = 4.0f;
        walk.m_speedY = 3.0f;
        // The vector gets its full size before the addresses are taken; growing it later would
        // leave the resource with dangling pointers.
        anims.assign(PERSON_ANIMATION_COUNT, walk);
        for (int n = 0; n < PERSON_ANIMATION_COUNT; ++n)
            resource.m_anims[n] = &anims[static_cast<std::size_t>(n)];
        // The footprint is the single offset 0, 0, which Request uses too, so bodies and bare
        // requests search with the same shape.
        resource.m_footprintCount = 1;
        resource.m_pFootprint = &one;
    }
    ~SBench()
    {
        gv_clip_path_calc = nullptr;
        table.m_pfnShutdown();
        g_pMemoryManager = nullptr;
    }

    // Looks at the walls alone and not at the occupants, so two bodies can be given the same
    // sub-cell.
    bool Open(int32_t x, int32_t y)
    {
        return !TestSubCellFlags(location.GetCellColumns(), location.GetSubGridSize(), x, y,
                                 CELL_BLOCKS_WALKING);
    }
    // An open sub-cell of room (rx, ry).
    SCellPoint InRoom(int32_t rx, int32_t ry)
    {
        // Draws until it hits an open sub-cell, so it relies on pillars never filling a room.
        for (;;)
        {
            // The range leaves out the walls at cell offset 0: room 1 covers cells 17 to 31, which
            // are sub-cells 34 to 63.
            const int32_t x = 2 * (rx * ROOM + 1) + static_cast<int32_t>(random() % (2 * (ROOM - 1)));
            const int32_t y = 2 * (ry * ROOM + 1) + static_cast<int32_t>(random() % (2 * (ROOM - 1)));
            if (x < 2 * CELLS && y < 2 * CELLS && Open(x, y))
                return SCellPoint{x, y};
        }
    }
    // Checks the block of 3 x 3 rooms around this one, itself included; neighbours beyond the
    // level's edge are skipped.
    bool NearClosedRoom(int32_t rx, int32_t ry) const
    {
        for (int32_t y = ry - 1; y <= ry + 1; ++y)
            for (int32_t x = rx - 1; x <= rx + 1; ++x)
                if (x >= 0 && y >= 0 && x < CELLS / ROOM && y < CELLS / ROOM &&
                    closed[static_cast<std::size_t>(y * (CELLS / ROOM) + x)] != 0)
                    return true;
        return false;
    }
    // Draws until a room of the wanted kind comes up, so both kinds must exist; BuildLevel
    // provides at least one closed room and at least 246 open ones.
    void Room(int32_t& rx, int32_t& ry, bool closedRoom)
    {
        do
        {
            rx = static_cast<int32_t>(random() % (CELLS / ROOM));
            ry = static_cast<int32_t>(random() % (CELLS / ROOM));
        } while ((closed[static_cast<std::size_t>(ry * (CELLS / ROOM) + rx)] != 0) != closedRoom);
    }

    // Rooms of 15 x 15 cells behind whole-cell walls, two-cell door gaps in every
    // wall between two open rooms, a few closed rooms, pillars in every room.
    void BuildLevel()
    {
        const int32_t rooms = CELLS / ROOM;
        closed.assign(static_cast<std::size_t>(rooms * rooms), 0);
        // The same room can be drawn twice, so between 1 and 10 rooms end up closed.
        for (int i = 0; i < 10; ++i)
            closed[random() % closed.size()] = 1;
        // Every room owns the wall on its west and north side. The last column and row close the
        // level, so the rooms there are one cell narrower.
        for (int32_t c = 0; c < CELLS; ++c)
            for (int32_t r = 0; r < CELLS; ++r)
                if (c % ROOM == 0 || r % ROOM == 0 || c == CELLS - 1 || r == CELLS - 1)
                    location.Cell(c, r).m_flags = WALL;
        for (int32_t ry = 0; ry < rooms; ++ry)
            for (int32_t rx = 0; rx < rooms; ++rx)
            {
                const bool shut = closed[static_cast<std::size_t>(ry * rooms + rx)] != 0;
                // A door east and south unless either room is closed.
                if (rx + 1 < rooms && !shut && !closed[static_cast<std::size_t>(ry * rooms + rx + 1)])
                {
                    // The offset is 2 to 13, so the gap of two cells ends at 14 at the latest and
                    // never touches a corner of the room. For room row 1 the first cell lies
                    // between 18 and 29.
                    const int32_t r = ry * ROOM + 2 + static_cast<int32_t>(random() % (ROOM - 4));
                    location.Cell((rx + 1) * ROOM, r).m_flags = 0;
                    location.Cell((rx + 1) * ROOM, r + 1).m_flags = 0;
                }
                if (ry + 1 < rooms && !shut && !closed[static_cast<std::size_t>((ry + 1) * rooms + rx)])
                {
                    // The same offsets along the south wall; a wall is opened once, by the room to
                    // its north or west.
                    const int32_t c = rx * ROOM + 2 + static_cast<int32_t>(random() % (ROOM - 4));
                    location.Cell(c, (ry + 1) * ROOM).m_flags = 0;
                    location.Cell(c + 1, (ry + 1) * ROOM).m_flags = 0;
                }
                for (int p = 0; p < 6; ++p)
                {
                    // Pillars keep to offsets 3 to 12, which leaves the cells along the walls
                    // free, so no pillar can stand in or directly before a door. Two may fall on
                    // the same cell.
                    const int32_t c = rx * ROOM + 3 + static_cast<int32_t>(random() % (ROOM - 6));
                    const int32_t r = ry * ROOM + 3 + static_cast<int32_t>(random() % (ROOM - 6));
                    location.Cell(c, r).m_flags = WALL;
                }
            }
    }
    void BuildQueries()
    {
        for (int i = 0; i < 20; ++i)
        {
            int32_t rx = 0, ry = 0;
            Room(rx, ry, false);
            // A braced list is evaluated from left to right, so the start is always drawn before
            // the goal.
            queries.push_back({InRoom(rx, ry), InRoom(rx, ry)});
        }
        // The two rooms are drawn independently, so they can be the same one, and nothing checks
        // that a way exists between them.
        for (int i = 0; i < 20; ++i)
        {
            int32_t ax = 0, ay = 0, bx = 0, by = 0;
            Room(ax, ay, false);
            Room(bx, by, false);
            queries.push_back({InRoom(ax, ay), InRoom(bx, by)});
        }
        // The goal lies in a room without doors, so these searches fail only after using up what
        // they can reach. With them the list has 46 queries.
        for (int i = 0; i < 6; ++i)
        {
            int32_t ax = 0, ay = 0, bx = 0, by = 0;
            Room(ax, ay, false);
            Room(bx, by, true);
            queries.push_back({InRoom(ax, ay), InRoom(bx, by)});
        }
    }
    SPathRequest Request(const SQuery& q, int32_t clipped)
    {
        SPathRequest request{};
        request.m_fromX = q.from.x;
        request.m_fromY = q.from.y;
        request.m_toX = q.to.x;
        request.m_toY = q.to.y;
        request.m_clip = clipped;
        request.m_pFootprint = &one;
        request.m_footprintCount = 1;
        request.m_goalOccupantId = -1;
        // All requests write to the one buffer of the fixture, so a way has to be used before the
        // next search.
        request.m_pPath = points;
        request.m_pathCapacity = CAnimObject::PATH_POINTS;
        return request;
    }
    // The body borrows the fixture's resource and must not outlive it; the benchmarks declare
    // their bodies after the bench, so they are destroyed first. The resource is set before the
    // body is bound and placed.
    std::unique_ptr<CBenchBody> Body(int32_t id, SCellPoint at)
    {
        auto body = std::make_unique<CBenchBody>();
        body->m_pResource = &resource;
        body->BindResource(id, 2);
        body->SetCell(at.x, at.y, 0);
        body->m_lastFrameTime = 1;
        return body;
    }

    CHeapManager memory;
    SEngineApi engine;
    SServerApi table{};
    CGameServer* server = nullptr;
    CCVar clip{"gv_clip_path_calc", 1, 0};
    CBenchLocation location;
    // The fixed seed gives every SBench the same level and queries, so the benchmarks and their
    // runs can be compared.
    std::mt19937 random{2201};
    // Indexed by ry * 16 + rx; a nonzero entry marks a room that gets no doors.
    std::vector<uint8_t> closed;
    std::vector<SQuery> queries;
    SCellPoint one{0, 0};
    SCellPoint points[CAnimObject::PATH_POINTS] = {};
    std::vector<SPersonAnim> anims;
    SPersonData resource{};
};

// The straightening of the last way, as FindPath runs it, for its share.
void Straighten(CPathFinder& finder)
{
    const SCellPoint* way = finder.GetRawPath();
    // From the anchor it tries the points at the low end first and jumps to the first one in a
    // free line. With 10 points and a free line from 9 to 3, the anchor goes to 3 and then on
    // towards 0. A way of one point or none skips the loop.
    for (int32_t anchor = finder.GetRawPathLength() - 1; anchor > 0;)
    {
        // The neighbouring point is the fallback and needs no test, so the anchor drops in every
        // round and the loop ends.
        int32_t next = anchor - 1;
        for (int32_t i = 0; i < anchor - 1; ++i)
            if (finder.IsLineFreeSingle(&way[anchor], &way[i]))
            {
                next = i;
                break;
            }
        anchor = next;
    }
}

void BM_WaysAgainstTheTextbook(benchmark::State& state)
{
    SBench bench;
    CPathFinder& finder = *g_pPathFinder;
    CTextbookAStar textbook(bench.location.GetCellColumns(), 2 * CELLS, 2 * CELLS);
    Clock::duration ours{}, theirs{}, straightening{};
    bool same = true;
    int found = 0;
    for (auto _ : state)
    {
        for (const SQuery& q : bench.queries)
        {
            // Made anew for every search, because FindPath takes the request by pointer. Clipping
            // is off, so the finder can be held to the textbook's answer.
            SPathRequest request = bench.Request(q, 0);
            const auto t0 = Clock::now();
            const int32_t a = finder.FindPath(&request);
            const auto t1 = Clock::now();
            const bool b = textbook.Find(q.from, q.to);
            const auto t2 = Clock::now();
            // Has to follow before the next FindPath, since it works on the raw way of the last
            // search. It is timed apart and not added to the finder's time.
            if (a)
                Straighten(finder);
            const auto t3 = Clock::now();
            ours += t1 - t0;
            theirs += t2 - t1;
            straightening += t3 - t2;
            // One query on which the two disagree about whether a way exists turns the counter to
            // 0 for the whole run.
            same = same && (a != 0) == b;
            found += a;
        }
    }
    state.counters["ratio"] = Ms(ours) / Ms(theirs);
    state.counters["same"] = same ? 1 : 0;
    state.counters["straighten_share"] = Ms(straightening) / Ms(ours);
    state.counters["found_per_run"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.counters["queries"] = static_cast<double>(bench.queries.size());
}
BENCHMARK(BM_WaysAgainstTheTextbook)->Unit(benchmark::kMillisecond);

// 64 walkers of the computer plan to unreachable cells in real time (clipped); each
// frame admits plans while the budget (the argument; 0 the finder's own) lasts.
void BM_RealTimeFrameOf64Walkers(benchmark::State& state)
{
    SBench bench;
    CPathFinder& finder = *g_pPathFinder;
    const uint32_t budget =
        state.range(0) > 0 ? static_cast<uint32_t>(state.range(0)) : CPathFinder::FRAME_BUDGET;
    finder.SetFrameBudget(budget);
    // Drawn once before the loop, so every iteration starts the same 64 walkers on the same plans.
    std::vector<std::pair<SCellPoint, SCellPoint>> plans;
    for (int i = 0; i < 64; ++i)
    {
        int32_t ax = 0, ay = 0, bx = 0, by = 0;
        bench.Room(ax, ay, false);
        bench.Room(bx, by, true);
        plans.push_back({bench.InRoom(ax, ay), bench.InRoom(bx, by)});
    }
    double worstFrame = 0, allFrames = 0;
    long frameCount = 0;
    int worstFrames = 0;
    for (auto _ : state)
    {
        // Fresh bodies for each iteration, since those of the last one have already taken their
        // order; making them is outside the frame times.
        std::vector<std::unique_ptr<CBenchBody>> walkers;
        for (int i = 0; i < 64; ++i)
            walkers.push_back(bench.Body(i, plans[static_cast<std::size_t>(i)].first));
        std::vector<bool> started(64, false);
        int frames = 0;
        // Ends when all walkers have started, or after 100 frames, so a reported 100 can mean that
        // some never did.
        for (int left = 64; left > 0 && frames < 100; ++frames)
        {
            // Opens a new budget; without it, walkers refused once would go on being refused.
            finder.BeginFrame();
            const auto t0 = Clock::now();
            for (int i = 0; i < 64; ++i)
                if (!started[static_cast<std::size_t>(i)])
                {
                    const SCellPoint to = plans[static_cast<std::size_t>(i)].second;
                    // A walker whose order is refused stays unstarted and asks again next frame.
                    // The walkers are asked in index order, so the low ones are served first.
                    if (walkers[static_cast<std::size_t>(i)]->SetState(PERSON_STATE_GO, to.x, to.y))
                    {
                        started[static_cast<std::size_t>(i)] = true;
                        --left;
                    }
                }
            const double ms = Ms(Clock::now() - t0);
            worstFrame = std::max(worstFrame, ms);
            allFrames += ms;
            ++frameCount;
        }
        worstFrames = std::max(worstFrames, frames);
        // Takes the bodies off the shared occupancy grid, so that the next iteration does not find
        // their cells taken.
        for (auto& walker : walkers)
            walker->UnmarkCells();
    }
    state.counters["budget"] = budget;
    state.counters["frame_ms_mean"] = allFrames / static_cast<double>(frameCount);
    state.counters["frame_ms_max"] = worstFrame;
    // A frame at 35 per second lasts 28.6 ms, so a mean of 2 ms would show as 0.07.
    state.counters["mean_share_of_35fps"] = allFrames / static_cast<double>(frameCount) / (1000.0 / 35.0);
    state.counters["frames_to_start_all"] = worstFrames;
}
BENCHMARK(BM_RealTimeFrameOf64Walkers)->Arg(0)->Arg(48000)->Unit(benchmark::kMillisecond);

// One clipped search toward a closed room, again and again: the cost of a popped
// cell with the level's data in the caches.
void BM_OneClippedSearch(benchmark::State& state)
{
    SBench bench;
    CPathFinder& finder = *g_pPathFinder;
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    bench.Room(ax, ay, false);
    bench.Room(bx, by, true);
    const SQuery q{bench.InRoom(ax, ay), bench.InRoom(bx, by)};
    uint32_t pops = 0;
    for (auto _ : state)
    {
        SPathRequest request = bench.Request(q, 1);
        // Starts the count of pops anew, so GetFramePops below reports this search alone.
        finder.BeginFrame();
        benchmark::DoNotOptimize(finder.FindPath(&request));
        pops = finder.GetFramePops();
    }
    state.counters["pops"] = pops;
    // As an inverted rate this is time divided by pops: 1000 pops in each of 10 iterations within
    // 1 ms give 100 ns a pop. It relies on every iteration popping the same number.
    state.counters["ns_per_pop"] =
        benchmark::Counter(static_cast<double>(pops) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OneClippedSearch)->Unit(benchmark::kMicrosecond);

// 8 persons in turn-based mode, each asked 50 walk costs a frame (a cursor moving
// over the cells near it, walls included); a query the frame has no room for is
// kept, the newest of each person, and answered first next frame. The persons'
// rooms have no closed room beside them: a cell in one would be searched for
// without a cut, over the whole level (BM_OneUncutQueryIntoAClosedRoom).
void BM_TurnBasedFrameOf400CostQueries(benchmark::State& state)
{
    SBench bench;
    CPathFinder& finder = *g_pPathFinder;
    const uint32_t budget =
        state.range(0) > 0 ? static_cast<uint32_t>(state.range(0)) : CPathFinder::FRAME_BUDGET;
    finder.SetFrameBudget(budget);
    bench.server->SetTurnBased(1);
    std::vector<std::unique_ptr<CBenchBody>> persons;
    for (int i = 0; i < 8; ++i)
    {
        int32_t rx = 0, ry = 0;
        do
            bench.Room(rx, ry, false);
        while (bench.NearClosedRoom(rx, ry));
        persons.push_back(bench.Body(i, bench.InRoom(rx, ry)));
        persons.back()->m_state.m_values[2] = 12; // action points
    }
    // The pair -1, -1 marks a person with no query waiting. The list lives outside the loop, so a
    // kept query passes from one frame and iteration to the next.
    std::vector<SCellPoint> pending(8, SCellPoint{-1, -1});
    std::vector<double> frames;
    long answered = 0, asked = 0;
    for (auto _ : state)
    {
        for (int frame = 0; frame < 10; ++frame)
        {
            finder.BeginFrame();
            double frameMs = 0;
            // Answers one query if the finder admits the person, and returns false without any
            // search if not. The time covers the estimate alone and not the admission.
            auto answer = [&](int i, SCellPoint q)
            {
                CBenchBody& person = *persons[static_cast<std::size_t>(i)];
                if (!finder.Admit(i))
                    return false;
                const auto t0 = Clock::now();
                benchmark::DoNotOptimize(person.EstimateWalkCost(q.x, q.y, 1));
                frameMs += Ms(Clock::now() - t0);
                ++answered;
                return true;
            };
            for (int i = 0; i < 8; ++i)
            {
                SCellPoint& kept = pending[static_cast<std::size_t>(i)];
                if (kept.x >= 0 && answer(i, kept))
                    kept = SCellPoint{-1, -1};
            }
            for (int q = 0; q < 50; ++q)
                for (int i = 0; i < 8; ++i)
                {
                    const CBenchBody& person = *persons[static_cast<std::size_t>(i)];
                    // Draws a cell up to 20 sub-cells away on either side: 41 values, from -20 to
                    // 20.
                    const SCellPoint cell{person.m_cellX - 20 + static_cast<int32_t>(bench.random() % 41),
                                          person.m_cellY - 20 + static_cast<int32_t>(bench.random() % 41)};
                    ++asked;
                    SCellPoint& kept = pending[static_cast<std::size_t>(i)];
                    // While a query is waiting, the person is not asked about again in this frame;
                    // the new cell just replaces the older one. Replaced queries are never
                    // answered and lower answered_share.
                    if (kept.x >= 0 || !answer(i, cell))
                        kept = cell;
                }
            frames.push_back(frameMs);
        }
    }
    std::sort(frames.begin(), frames.end());
    double sum = 0;
    for (double ms : frames)
        sum += ms;
    const double mean = sum / static_cast<double>(frames.size());
    state.counters["budget"] = budget;
    state.counters["frame_ms_mean"] = mean;
    // The median is the upper of the two middle values when the number of frames is even; it and
    // the maximum rely on the sort above.
    state.counters["frame_ms_median"] = frames[frames.size() / 2];
    state.counters["frame_ms_max"] = frames.back();
    state.counters["mean_share_of_35fps"] = mean / (1000.0 / 35.0);
    state.counters["answered_share"] = static_cast<double>(answered) / static_cast<double>(asked);
    bench.server->Frame();
}
BENCHMARK(BM_TurnBasedFrameOf400CostQueries)->Arg(0)->Arg(48000)->Unit(benchmark::kMillisecond);

// A turn-based cost query into a closed room: never cut, it pops every cell the
// person can reach before it answers -1.
void BM_OneUncutQueryIntoAClosedRoom(benchmark::State& state)
{
    SBench bench;
    CPathFinder& finder = *g_pPathFinder;
    bench.server->SetTurnBased(1);
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    bench.Room(ax, ay, false);
    bench.Room(bx, by, true);
    // Placed before the goal is drawn, so the order of the random draws stays start first, then
    // goal.
    auto person = bench.Body(0, bench.InRoom(ax, ay));
    const SCellPoint to = bench.InRoom(bx, by);
    for (auto _ : state)
    {
        finder.BeginFrame();
        benchmark::DoNotOptimize(person->EstimateWalkCost(to.x, to.y, 1));
    }
    // Counts the last iteration only, which stands for all of them because the query does not
    // change.
    state.counters["pops"] = finder.GetFramePops();
    person->UnmarkCells();
    bench.server->Frame();
}
BENCHMARK(BM_OneUncutQueryIntoAClosedRoom)->Unit(benchmark::kMillisecond);
} // namespace
