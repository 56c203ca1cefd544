// The path finder on grids drawn as text: golden ways, the open list against a
// model of the sorted list it stands for, the cut, flee and free-cell searches,
// line tests, capacities, coordinates outside the grid, the frame budget, and the
// finder's life with the levels.
#include "server/world/PathFinder.h"
#include "FakeLocation.h"
#include "ServerFixture.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "tools/datatool/LocationWriter.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using servertest::ServerTest;

namespace
{
const SCellPoint ONE_CELL[1] = {{0, 0}};

// The demo level: 8 x 6 cells walled round, a wall down the middle with the door
// gap in cell (4, 3).
const std::vector<std::string> DEMO = {
    "################", "################", "##......##....##", "##......##....##",
    "##......##....##", "##......##....##", "##............##", "##............##",
    "##......##....##", "##......##....##", "################", "################",
};

// Cells as pairs, which the test framework compares and prints.
using Cell = std::pair<int32_t, int32_t>;

Cell C(const SCellPoint& p)
{
    return {p.x, p.y};
}

std::vector<Cell> Points(const SCellPoint* p, int32_t n)
{
    std::vector<Cell> cells;
    for (int32_t i = 0; i < n; ++i)
        cells.push_back(C(p[i]));
    return cells;
}

bool Same(const SCellPoint& a, const SCellPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

// The open list as the sorted doubly linked list it stands for, written from its
// description: a push walks from the tail and goes behind the first cell whose f
// is not greater; a lowered cell moves toward the head behind the nearest cell
// whose f is not greater.
class CModelList
{
  public:
    struct SNode
    {
        int32_t x, y;
        uint32_t g, f;
    };
    void Reset(int32_t tx, int32_t ty, bool flee)
    {
        m_list.clear();
        m_tx = tx;
        m_ty = ty;
        m_flee = flee;
        m_g = 0;
    }
    uint32_t Key(int32_t x, int32_t y, uint32_t g) const
    {
        const uint32_t a = static_cast<uint32_t>(std::abs(m_tx - x));
        const uint32_t b = static_cast<uint32_t>(std::abs(m_ty - y));
        const uint32_t h = std::max(a, b) + 3 * std::min(a, b) / 8;
        return m_flee ? g + 57600u - 96u * h : g + 12u * h;
    }
    void Push(int32_t x, int32_t y, uint32_t step)
    {
        SNode node{x, y, m_g + step, Key(x, y, m_g + step)};
        std::size_t at = m_list.size();
        while (at > 0 && node.f < m_list[at - 1].f)
            --at;
        m_list.insert(m_list.begin() + static_cast<std::ptrdiff_t>(at), node);
    }
    bool Lower(int32_t x, int32_t y, uint32_t step)
    {
        if (m_list.empty())
            return false;
        std::size_t i = 0;
        while (m_list[i].x != x || m_list[i].y != y)
            ++i;
        const uint32_t g = m_g + step;
        const uint32_t f = Key(x, y, g);
        if (f >= m_list[i].f)
            return false;
        m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(i));
        std::size_t at = i;
        while (at > 0 && m_list[at - 1].f > f)
            --at;
        m_list.insert(m_list.begin() + static_cast<std::ptrdiff_t>(at), SNode{x, y, g, f});
        return true;
    }
    bool Pop(SCellPoint* out)
    {
        if (m_list.empty())
            return false;
        *out = {m_list.front().x, m_list.front().y};
        m_g = m_list.front().g;
        m_list.erase(m_list.begin());
        return true;
    }
    uint32_t Best() const { return m_list.empty() ? 0 : m_list.front().g; }

  private:
    std::vector<SNode> m_list;
    int32_t m_tx = 0, m_ty = 0;
    bool m_flee = false;
    uint32_t m_g = 0;
};

// The searches of ways and flee cells over the model list, for one-cell bodies on
// a grid without occupants: the raw way (destination first), or empty.
std::vector<Cell> ModelSearch(CFakeLocation& map, SCellPoint from, SCellPoint to, int32_t fleeLimit)
{
    const SPoint size = map.GetSubGridSize();
    auto passable = [&](int32_t x, int32_t y) {
        return x >= 1 && y >= 1 && x < size.m_x && y < size.m_y &&
               !map.TestCellFlags(x, y, CELL_BLOCKS_WALKING);
    };
    std::vector<int> state(static_cast<std::size_t>(size.m_x * size.m_y), 0);
    std::vector<SCellPoint> parent(state.size());
    CModelList open;
    open.Reset(to.x, to.y, fleeLimit > 0);
    static const int32_t N[8][3] = {{1, 0, 10},  {-1, 0, 10}, {0, 1, 10},   {0, -1, 10},
                                    {1, -1, 14}, {1, 1, 14},  {-1, -1, 14}, {-1, 1, 14}};
    SCellPoint current = from;
    for (;;)
    {
        state[static_cast<std::size_t>(current.y * size.m_x + current.x)] = 2;
        for (const auto& n : N)
        {
            const SCellPoint c{current.x + n[0], current.y + n[1]};
            if (!passable(c.x, c.y))
                continue;
            int& s = state[static_cast<std::size_t>(c.y * size.m_x + c.x)];
            if (s == 1 && open.Lower(c.x, c.y, n[2]))
                parent[static_cast<std::size_t>(c.y * size.m_x + c.x)] = current;
            else if (s == 0)
            {
                s = 1;
                parent[static_cast<std::size_t>(c.y * size.m_x + c.x)] = current;
                open.Push(c.x, c.y, n[2]);
            }
        }
        const uint32_t best = open.Best();
        if (!open.Pop(&current))
            return {};
        if (fleeLimit > 0 ? static_cast<int32_t>(best) >= fleeLimit : Same(current, to))
            break;
    }
    std::vector<Cell> way;
    for (SCellPoint at = current;; at = parent[static_cast<std::size_t>(at.y * size.m_x + at.x)])
    {
        way.push_back(C(at));
        if (Same(at, from))
            return way;
    }
}

class PathFinderTest : public ServerTest
{
  protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        g_pLocation = &m_fake.m_location;
        m_clip = gv_clip_path_calc->m_nValue;
    }
    void TearDown() override
    {
        gv_clip_path_calc->SetInt(m_clip);
        ServerTest::TearDown();
        g_pLocation = nullptr;
    }
    CPathFinder& Finder() { return *g_pPathFinder; }
    void Draw(const std::vector<std::string>& rows)
    {
        m_fake.m_location.Draw(rows);
        ASSERT_EQ(Finder().Init(&m_fake.m_location), 1);
    }
    // An open floor of w x h sub-cells.
    void Open(int32_t w, int32_t h)
    {
        Draw(std::vector<std::string>(static_cast<std::size_t>(h), std::string(w, '.')));
    }
    SPathRequest Request(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        SPathRequest request{};
        request.m_fromX = x0;
        request.m_fromY = y0;
        request.m_toX = x1;
        request.m_toY = y1;
        request.m_pFootprint = ONE_CELL;
        request.m_footprintCount = 1;
        request.m_goalOccupantId = -1;
        request.m_pPath = m_points;
        request.m_pathCapacity = 110;
        return request;
    }

    SCellPoint m_points[110] = {};
    int32_t m_clip = 1;
};
} // namespace

TEST_F(PathFinderTest, GoldenWays)
{
    // A straight corridor: every cell on the raw way, one point after straightening
    // and the destination's trailing copy behind it.
    Draw({"##################", "#................#", "##################", "##################"});
    SPathRequest corridor = Request(1, 1, 16, 1);
    ASSERT_EQ(Finder().FindPath(&corridor), 1);
    EXPECT_EQ(Finder().GetRawPathLength(), 16);
    EXPECT_EQ(C(Finder().GetRawPath()[0]), Cell(16, 1));
    EXPECT_EQ(C(Finder().GetRawPath()[15]), Cell(1, 1));
    EXPECT_EQ(Points(m_points, corridor.m_pathCount + 1), (std::vector<Cell>{{16, 1}, {16, 1}}));

    // The demo's door way, as "headless_path 3 8 12 8" prints it.
    Draw(DEMO);
    SPathRequest door = Request(3, 8, 12, 8);
    ASSERT_EQ(Finder().FindPath(&door), 1);
    EXPECT_EQ(Points(m_points, door.m_pathCount + 1), (std::vector<Cell>{{11, 7}, {12, 8}, {12, 8}}));
    SPathRequest wall = Request(3, 8, 8, 4);
    EXPECT_EQ(Finder().FindPath(&wall), 0);
}

TEST_F(PathFinderTest, TheOpenListPopsInTheSortedListsOrder)
{
    // Random pushes, decreases and pops, ties included, against the model: on a
    // small grid, and on a long one whose keys spread beyond the window of lists
    // (and whose flee keys wrap), so that the heap and the window's moves take part.
    const struct
    {
        int32_t w, h, rounds, ops;
    } shapes[] = {{24, 24, 40, 300}, {6000, 3, 12, 3000}};
    std::mt19937 random(22);
    for (const auto& shape : shapes)
    {
        CPathGrid grid;
        ASSERT_EQ(grid.Init(shape.w, shape.h), 1);
        for (int round = 0; round < shape.rounds; ++round)
        {
            const int32_t tx = static_cast<int32_t>(random() % static_cast<uint32_t>(shape.w));
            const int32_t ty = static_cast<int32_t>(random() % static_cast<uint32_t>(shape.h));
            const uint32_t flee = round % 3 == 0;
            grid.Reset(tx, ty, flee);
            CModelList model;
            model.Reset(tx, ty, flee != 0);
            std::vector<int> open(static_cast<std::size_t>(shape.w * shape.h), 0);
            for (int op = 0; op < shape.ops; ++op)
            {
                const SCellPoint cell{static_cast<int32_t>(random() % static_cast<uint32_t>(shape.w)),
                                      static_cast<int32_t>(random() % static_cast<uint32_t>(shape.h))};
                int& state = open[static_cast<std::size_t>(cell.y * shape.w + cell.x)];
                const uint32_t step = random() % 2 ? 10 : 14;
                switch (random() % 3)
                {
                case 0:
                    if (state == 0)
                    {
                        state = 1;
                        grid.Push(&cell, step);
                        model.Push(cell.x, cell.y, step);
                    }
                    break;
                case 1:
                    if (state == 1)
                    {
                        ASSERT_EQ(grid.Lower(&cell, step), model.Lower(cell.x, cell.y, step) ? 1 : 0);
                    }
                    break;
                default:
                {
                    ASSERT_EQ(grid.BestCost(), model.Best());
                    SCellPoint a{}, b{};
                    const int32_t popped = grid.Pop(&a);
                    ASSERT_EQ(popped, model.Pop(&b) ? 1 : 0);
                    if (popped)
                    {
                        ASSERT_EQ(C(a), C(b)) << shape.w << " round " << round << " op " << op;
                        open[static_cast<std::size_t>(a.y * shape.w + a.x)] = 2;
                    }
                }
                }
            }
        }
    }
}

TEST_F(PathFinderTest, WaysAndFleeCellsMatchTheModelOnRandomGrids)
{
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round)
    {
        std::vector<std::string> rows(24, std::string(36, '.'));
        for (std::string& row : rows)
            for (char& c : row)
                if (random() % 4 == 0)
                    c = '#';
        Draw(rows);
        for (int q = 0; q < 10; ++q)
        {
            const SCellPoint from{1 + static_cast<int32_t>(random() % 35),
                                  1 + static_cast<int32_t>(random() % 23)};
            const SCellPoint to{1 + static_cast<int32_t>(random() % 35),
                                1 + static_cast<int32_t>(random() % 23)};
            if (Same(from, to))
                continue;
            SPathRequest request = Request(from.x, from.y, to.x, to.y);
            const std::vector<Cell> expected = ModelSearch(m_fake.m_location, from, to, 0);
            ASSERT_EQ(Finder().FindPath(&request), expected.empty() ? 0 : 1);
            if (!expected.empty())
            {
                ASSERT_EQ(Points(Finder().GetRawPath(), Finder().GetRawPathLength()), expected);
            }
            SPathRequest flee = Request(from.x, from.y, to.x, to.y);
            const std::vector<Cell> fled = ModelSearch(m_fake.m_location, from, to, 120);
            ASSERT_EQ(Finder().FindFleePath(&flee, 120), fled.empty() ? 0 : 1);
            if (!fled.empty())
            {
                ASSERT_EQ(Points(Finder().GetRawPath(), Finder().GetRawPathLength()), fled);
                EXPECT_EQ(Cell(flee.m_toX, flee.m_toY), fled.front());
            }
        }
    }
}

TEST_F(PathFinderTest, EqualKeysLeaveFirstInFirstOut)
{
    CPathGrid grid;
    ASSERT_EQ(grid.Init(8, 8), 1);
    grid.Reset(0, 0, 0);
    // Three cells one step from the target; c is pushed first, and dearer.
    const SCellPoint c{0, 1}, a{1, 1}, b{1, 0};
    grid.Push(&c, 14);
    grid.Push(&a, 10);
    grid.Push(&b, 10);
    EXPECT_EQ(grid.Lower(&c, 14), 0); // not cheaper: unchanged
    // As cheap as a and b now, c goes behind both.
    EXPECT_EQ(grid.Lower(&c, 10), 1);
    SCellPoint out{};
    ASSERT_EQ(grid.Pop(&out), 1);
    EXPECT_EQ(C(out), C(a));
    ASSERT_EQ(grid.Pop(&out), 1);
    EXPECT_EQ(C(out), C(b));
    ASSERT_EQ(grid.Pop(&out), 1);
    EXPECT_EQ(C(out), C(c));
    EXPECT_EQ(grid.Pop(&out), 0);
    EXPECT_EQ(grid.Lower(&c, 0), 0); // an empty list lowers nothing
}

TEST_F(PathFinderTest, KeptGreedyEstimateAndFleeKeyWrap)
{
    // The estimate outweighs the steps, so some ways cost more than the cheapest:
    // on random grids at least one way is dearer than a plain shortest-path search
    // finds, and none is cheaper.
    std::mt19937 random(3);
    int dearer = 0;
    for (int round = 0; round < 20; ++round)
    {
        std::vector<std::string> rows(20, std::string(30, '.'));
        for (std::string& row : rows)
            for (char& c : row)
                if (random() % 3 == 0)
                    c = '#';
        Draw(rows);
        const SCellPoint from{2, 2}, to{27, 17};
        if (m_fake.m_location.TestCellFlags(from.x, from.y, CELL_BLOCKS_WALKING) ||
            m_fake.m_location.TestCellFlags(to.x, to.y, CELL_BLOCKS_WALKING))
            continue;
        // The cheapest cost by a plain search over the same steps.
        std::vector<uint32_t> best(30 * 20, UINT32_MAX);
        std::vector<SCellPoint> queue{from};
        best[2 * 30 + 2] = 0;
        for (std::size_t i = 0; i < queue.size(); ++i)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const SCellPoint n{queue[i].x + dx, queue[i].y + dy};
                    if ((dx == 0 && dy == 0) || n.x < 1 || n.y < 1 || n.x >= 30 || n.y >= 20 ||
                        m_fake.m_location.TestCellFlags(n.x, n.y, CELL_BLOCKS_WALKING))
                        continue;
                    const uint32_t g = best[static_cast<std::size_t>(queue[i].y * 30 + queue[i].x)] +
                                       (dx != 0 && dy != 0 ? 14 : 10);
                    if (g < best[static_cast<std::size_t>(n.y * 30 + n.x)])
                    {
                        best[static_cast<std::size_t>(n.y * 30 + n.x)] = g;
                        queue.push_back(n);
                    }
                }
        SPathRequest request = Request(from.x, from.y, to.x, to.y);
        const uint32_t cheapest = best[static_cast<std::size_t>(to.y * 30 + to.x)];
        ASSERT_EQ(Finder().FindPath(&request), cheapest == UINT32_MAX ? 0 : 1);
        if (cheapest == UINT32_MAX)
            continue;
        uint32_t cost = 0;
        const SCellPoint* way = Finder().GetRawPath();
        for (int32_t i = 1; i < Finder().GetRawPathLength(); ++i)
            cost += way[i].x != way[i - 1].x && way[i].y != way[i - 1].y ? 14 : 10;
        EXPECT_GE(cost, cheapest);
        dearer += cost > cheapest;
    }
    EXPECT_GT(dearer, 0);

    // Kept: on a grid so large that 96 x H passes 57600 plus the cost so far, the
    // flee key wraps and such far cells sort last.
    CPathGrid grid;
    ASSERT_EQ(grid.Init(1000, 2), 1);
    grid.Reset(0, 0, 1);
    const SCellPoint far{700, 0}, near{10, 0}, nearer{5, 0};
    grid.Push(&far, 10);  // 57610 - 67200 wraps
    grid.Push(&near, 10); // 57610 - 960
    grid.Push(&nearer, 10);
    SCellPoint out{};
    ASSERT_EQ(grid.Pop(&out), 1);
    EXPECT_EQ(C(out), C(near));
    ASSERT_EQ(grid.Pop(&out), 1);
    EXPECT_EQ(C(out), C(nearer));
    ASSERT_EQ(grid.Pop(&out), 1);
    EXPECT_EQ(C(out), C(far));
}

TEST_F(PathFinderTest, TheGoalsOccupantDoesNotBlockAnyOtherDoes)
{
    Open(20, 12);
    Finder().SetCellOwner(15, 5, 9);
    SPathRequest request = Request(3, 5, 15, 5);
    EXPECT_EQ(Finder().FindPath(&request), 0);
    request.m_goalOccupantId = 9;
    EXPECT_EQ(Finder().FindPath(&request), 1);
    // A three-cell body cannot squeeze past a body in a one-cell gap.
    const SCellPoint wide[3] = {{0, -1}, {0, 0}, {0, 1}};
    request = Request(3, 5, 10, 5);
    request.m_pFootprint = wide;
    request.m_footprintCount = 3;
    Finder().SetCellOwner(8, 4, 3);
    EXPECT_EQ(Finder().IsFootprintBlocked(8, 5, &request), 1);
    EXPECT_EQ(Finder().IsFootprintBlocked(7, 7, &request), 0);
    EXPECT_EQ(Finder().IsFootprintBlocked(0, 5, &request), 1);  // column 0
    EXPECT_EQ(Finder().IsFootprintBlocked(20, 5, &request), 1); // beyond the grid
}

TEST_F(PathFinderTest, TheCutNeedsTheClipTheVariableAndRealTime)
{
    // A target walled in on a wide floor: a search that does not give up floods
    // every reachable cell.
    std::vector<std::string> rows(120, std::string(120, '.'));
    for (int y = 98; y <= 102; ++y)
        for (int x = 98; x <= 102; ++x)
            if (y == 98 || y == 102 || x == 98 || x == 102)
                rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    Draw(rows);
    auto pops = [&](int32_t clip)
    {
        SPathRequest request = Request(5, 5, 100, 100);
        request.m_clip = clip;
        Finder().BeginFrame();
        EXPECT_EQ(Finder().FindPath(&request), 0);
        return Finder().GetFramePops();
    };
    const uint32_t flood = pops(0);
    EXPECT_GT(flood, 10000u);
    EXPECT_EQ(pops(1), 2102u); // the 2102nd popped cell ends it
    gv_clip_path_calc->SetInt(0);
    EXPECT_EQ(pops(1), flood);
    gv_clip_path_calc->SetInt(1);
    Server().SetTurnBased(1);
    EXPECT_EQ(pops(1), flood);
    ASSERT_TRUE(FinishRound()); // without a request the round's end is back in real time
    ASSERT_EQ(Server().IsTurnBased(), 0);
    EXPECT_EQ(pops(1), 2102u);
}

TEST_F(PathFinderTest, FleeingOnAnOpenFloorGoesFarEnough)
{
    Open(80, 80);
    SPathRequest request = Request(40, 40, 38, 40);
    ASSERT_EQ(Finder().FindFleePath(&request, 300), 1);
    const SCellPoint* way = Finder().GetRawPath();
    const int32_t length = Finder().GetRawPathLength();
    EXPECT_EQ(Cell(request.m_toX, request.m_toY), C(way[0]));
    EXPECT_EQ(C(way[length - 1]), Cell(40, 40));
    int32_t cost = 0;
    for (int32_t i = 1; i < length; ++i)
        cost += way[i].x != way[i - 1].x && way[i].y != way[i - 1].y ? 14 : 10;
    EXPECT_GE(cost, 300);
    EXPECT_LT(cost, 314);
    EXPECT_GT(request.m_toX, 40); // away from the threat on the left
    // The request's own path is not touched.
    EXPECT_EQ(request.m_pathCount, 0);
    // Everything reachable is cheaper than the limit: none.
    Open(8, 8);
    request = Request(4, 4, 3, 4);
    EXPECT_EQ(Finder().FindFleePath(&request, 300), 0);
}

TEST_F(PathFinderTest, TheNearestFreeCell)
{
    Open(20, 12);
    SPathRequest request = Request(0, 0, 0, 0);
    request.m_goalOccupantId = 4;
    SCellPoint out{};
    // The start is never tried first: its first neighbour is.
    Finder().FindNearestFreeCell(&out, &request, 5, 5);
    EXPECT_EQ(C(out), Cell(4, 5));
    EXPECT_EQ(request.m_goalOccupantId, -1);
    // Never row or column 0.
    Finder().FindNearestFreeCell(&out, &request, 1, 1);
    EXPECT_EQ(C(out), Cell(2, 1));
    // A pocket of nine cells whose eight outer ones are held: the start itself,
    // reached from one of them.
    std::vector<std::string> pocket(10, std::string(10, '#'));
    for (int y = 4; y <= 6; ++y)
        pocket[static_cast<std::size_t>(y)].replace(4, 3, "...");
    Draw(pocket);
    for (int y = 4; y <= 6; ++y)
        for (int x = 4; x <= 6; ++x)
            if (x != 5 || y != 5)
                Finder().SetCellOwner(x, y, 7);
    Finder().FindNearestFreeCell(&out, &request, 5, 5);
    EXPECT_EQ(C(out), Cell(5, 5));
    // Nothing free at all: the start.
    Draw(std::vector<std::string>(8, std::string(8, '#')));
    Finder().FindNearestFreeCell(&out, &request, 3, 3);
    EXPECT_EQ(C(out), Cell(3, 3));
    // A nine-cell body beside another body: only occupants count under the body,
    // the map flags only under its centre.
    const SCellPoint nine[9] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    Open(10, 8);
    Finder().SetCellOwner(2, 4, 1);
    request.m_pFootprint = nine;
    request.m_footprintCount = 9;
    Finder().FindNearestFreeCell(&out, &request, 3, 4);
    EXPECT_EQ(C(out), Cell(4, 4));
}

TEST_F(PathFinderTest, LineTests)
{
    Draw({"..........", "..........", ".....s....", ".....w....", "..........", "........#.", ".........."});
    // Cells that touch test nothing, whatever they are.
    EXPECT_EQ(Finder().IsLinePassable(8, 4, 0, 1), 1);
    EXPECT_EQ(Finder().IsLinePassable(7, 4, 1, 1), 1);
    // Sight is blocked by sight flags only.
    EXPECT_EQ(Finder().IsLinePassable(4, 2, 2, 0), 0);
    EXPECT_EQ(Finder().IsLinePassable(4, 3, 2, 0), 1);
    // The free line: the first failing cell is reported, the ignored id passes.
    SCellPoint blocked{-9, -9};
    Finder().SetCellOwner(4, 6, 5);
    EXPECT_EQ(Finder().IsLineFree(1, 6, 8, 6, &blocked, -1), 0);
    EXPECT_EQ(C(blocked), Cell(4, 6));
    EXPECT_EQ(Finder().IsLineFree(1, 6, 8, 6, &blocked, 5), 1);
    EXPECT_EQ(C(blocked), Cell(7, 6)); // the last cell tested
    EXPECT_EQ(Finder().IsLineFree(1, 6, 2, 5, &blocked, -1), 1);

    // The footprint walk: a straight neighbour tests nothing, a diagonal one its
    // destination, and a line that moves to the next row tests the corner first.
    SPathRequest request = Request(0, 0, 0, 0);
    // The walker whose lines the straightening tests: its body is taken from here.
    Finder().IsFootprintBlocked(1, 1, &request);
    const SCellPoint from{7, 4}, right{8, 4}, diagonal{8, 5}, wallCell{8, 5};
    EXPECT_EQ(Finder().IsLineFreeForFootprint(&from, &right), 1);
    EXPECT_EQ(Finder().IsLineFreeForFootprint(&from, &diagonal), 0); // (8, 5) is a wall
    EXPECT_EQ(Finder().IsLineFreeSingle(&from, &wallCell), 1);
    // From (2, 2) to (4, 3) the single line tests (3, 3) alone; the footprint walk
    // tests (3, 3), the corner (3, 2) and (4, 3).
    Draw({"..........", "..........", "...w......", "..........", ".........."});
    const SCellPoint a{2, 2}, b{4, 3};
    EXPECT_EQ(Finder().IsLineFreeSingle(&a, &b), 1);
    EXPECT_EQ(Finder().IsLineFreeForFootprint(&a, &b), 0);
}

TEST_F(PathFinderTest, CapacitiesFailWithinTheArrays)
{
    // A serpentine whose way is far longer than 2 x (width + height).
    std::vector<std::string> rows;
    rows.push_back(std::string(30, '#'));
    for (int i = 0; i < 12; ++i)
    {
        rows.push_back("#" + std::string(28, '.') + "#");
        std::string wall(30, '#');
        wall[i % 2 ? 1 : 28] = '.';
        rows.push_back(wall);
    }
    rows.push_back(std::string(30, '#'));
    Draw(rows);
    SPathRequest request = Request(1, 1, 28, 23);
    request.m_pathCount = 77;
    EXPECT_EQ(Finder().FindPath(&request), 0);
    EXPECT_EQ(request.m_pathCount, 77);

    // Two points and the trailing copy need three; two points of room fail.
    Draw(DEMO);
    request = Request(3, 8, 12, 8);
    request.m_pathCount = 77;
    request.m_pathCapacity = 2;
    EXPECT_EQ(Finder().FindPath(&request), 0);
    EXPECT_EQ(request.m_pathCount, 77);
    request.m_pathCapacity = 3;
    EXPECT_EQ(Finder().FindPath(&request), 1);
    EXPECT_EQ(request.m_pathCount, 2);
}

TEST_F(PathFinderTest, TheFootprintFlagSurvivesAFailedSearch)
{
    Draw(DEMO);
    Finder().SetFootprintStraightening(1);
    SPathRequest request = Request(3, 8, 8, 4);
    EXPECT_EQ(Finder().FindPath(&request), 0);
    // Kept: the flag set by one walker's collision waits for the next search that
    // succeeds, whoever asks it.
    EXPECT_EQ(Finder().GetFootprintStraightening(), 1);
    request = Request(3, 8, 12, 8);
    ASSERT_EQ(Finder().FindPath(&request), 1);
    EXPECT_EQ(Finder().GetFootprintStraightening(), 0);
}

TEST_F(PathFinderTest, CoordinatesOutsideTheGrid)
{
    Open(12, 10);
    const SCellPoint outside[] = {{-1, 3}, {3, -1}, {12, 3}, {3, 10}, {INT32_MIN, 0}, {INT32_MAX, INT32_MAX}};
    for (const SCellPoint& p : outside)
    {
        Finder().SetCellOwner(p.x, p.y, 4);
        Finder().ClearCell(p.x, p.y);
        EXPECT_EQ(Finder().GetCellOwner(p.x, p.y), -1);
        EXPECT_EQ(Finder().IsCellFreeFor(p.x, p.y, -1), 0);
        SPathRequest request = Request(p.x, p.y, 5, 5);
        EXPECT_EQ(Finder().FindPath(&request), 0);
        EXPECT_EQ(Finder().FindFleePath(&request, 100), 0);
        SCellPoint out{};
        Finder().FindNearestFreeCell(&out, &request, p.x, p.y);
        EXPECT_EQ(C(out), C(p));
    }
    for (int32_t i = 0; i < 12 * 10; ++i)
        ASSERT_EQ(g_pOccupancy[i], -1);
    // Lines that leave the grid are blocked there; far ends are never walked.
    SCellPoint blocked{};
    EXPECT_EQ(Finder().IsLinePassable(5, 5, 20, 0), 0);
    EXPECT_EQ(Finder().IsLinePassable(5, 5, INT32_MAX, INT32_MIN), 0);
    EXPECT_EQ(Finder().IsLineFree(INT32_MIN, 5, INT32_MAX, 5, &blocked, -1), 0);
    EXPECT_EQ(Finder().IsLineFree(-1, -1, 0, 0, &blocked, -1), 1);
    EXPECT_EQ(Finder().IsLineFree(-3, 4, 5, 4, &blocked, -1), 0);
    EXPECT_EQ(C(blocked), Cell(-2, 4));
    // A start in row 0 searches its neighbours above the grid without reading them.
    SPathRequest request = Request(5, 0, 5, 4);
    EXPECT_EQ(Finder().FindPath(&request), 1);
}

TEST_F(PathFinderTest, TheFrameBudget)
{
    Open(12, 10);
    Finder().SetFrameBudget(0);
    Finder().BeginFrame();
    EXPECT_EQ(Finder().Admit(1), 1); // the frame's first always starts
    EXPECT_EQ(Finder().Admit(2), 0);
    EXPECT_EQ(Finder().Admit(3), 0);
    Finder().BeginFrame();
    EXPECT_EQ(Finder().Admit(3), 0); // 2 was turned away first
    EXPECT_EQ(Finder().Admit(2), 1);
    EXPECT_EQ(Finder().Admit(3), 0);
    Finder().SetFrameBudget(1000);
    Finder().BeginFrame();
    EXPECT_EQ(Finder().Admit(4), 0); // 3 waits before it
    EXPECT_EQ(Finder().Admit(3), 1);
    SPathRequest request = Request(1, 1, 10, 8);
    ASSERT_EQ(Finder().FindPath(&request), 1);
    EXPECT_GT(Finder().GetFramePops(), 0u);
    EXPECT_EQ(Finder().Admit(4), 1);
    // A waiting requester that does not ask again for a frame loses its place.
    Finder().SetFrameBudget(0);
    Finder().BeginFrame();
    EXPECT_EQ(Finder().Admit(5), 1);
    EXPECT_EQ(Finder().Admit(6), 0);
    Finder().BeginFrame();
    EXPECT_EQ(Finder().Admit(7), 0);
    Finder().BeginFrame();
    EXPECT_EQ(Finder().GetWaitingCount(), 1);
    EXPECT_EQ(Finder().Admit(7), 1);
}

TEST_F(PathFinderTest, EnteringALevelSizesTheFinderAndLeavingFreesIt)
{
    SSefFile sef;
    sef.pack = "p";
    for (const char* name : {"one", "two"})
        m_fake.m_files.Add(std::string("levels\\multiplayer\\") + name + "\\" + name + ".sef", BuildSef(sef));
    EXPECT_FALSE(Finder().HasLevel());
    m_fake.m_location.Resize(7, 5);
    Server().EnterLevel("one", 0);
    EXPECT_EQ(Finder().GetWidth(), 14);
    EXPECT_EQ(Finder().GetHeight(), 10);
    ASSERT_NE(g_pOccupancy, nullptr);
    EXPECT_EQ(g_pOccupancy[14 * 10 - 1], -1);
    Server().UnloadLevel();
    EXPECT_FALSE(Finder().HasLevel());
    EXPECT_EQ(g_pOccupancy, nullptr);
    Server().EnterLevel("two", 0);
    Server().UnloadLevel();
    // Back into "one" from the level cache, on a location grown meanwhile.
    m_fake.m_location.Resize(9, 6);
    Server().EnterLevel("one", 0);
    ASSERT_EQ(m_fake.m_location.m_loads.size(), 3u);
    EXPECT_EQ(Finder().GetWidth(), 18);
    EXPECT_EQ(Finder().GetHeight(), 12);
}
