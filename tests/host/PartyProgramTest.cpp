// Persons living on their own in the real Tarvenhold, in a copy of the demo game: the
// level's guard walks its round of three cells, in order, over and over, as the
// headless client's watch of it shows (that it fights back when struck is the
// combat test's); the road's bandit puts the world into turns when it perceives the hero walking
// up; a random start brings guards onto free cells; and the companion who joined
// the hero arrives beside him on the road and keeps up with him.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace
{
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

using testing_support::Utf8;

testing_support::SProcessResult RunGame(const CTempDir& dir, const std::string& input,
                                        std::vector<SProcessOptions::SInputStep> steps, int timeoutMs)
{
    testing_support::CopyDemoGame(dir, "");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.timeoutMs = timeoutMs;
    options.input = "gv_is_multiplayer 0\ngv_in_game 1\n" + input;
    options.inputSteps = std::move(steps);
    return RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
}

struct SCell
{
    int x = 0, y = 0;
};

// The cells of one "headless_objects" listing, by object id, and the name of each.
struct SListing
{
    std::map<int, SCell> cells;
    std::map<int, std::string> names;
};

// The listing that begins at or after `from`; it ends at the first other line.
SListing ListingAfter(const std::string& out, std::size_t from)
{
    SListing listing;
    const std::regex line("headless_objects: (\\d+) type 0x[0-9a-f]+ \"([^\"]*)\" at .* cell (-?\\d+),(-?\\d+)\n");
    std::smatch m;
    std::string rest = out.substr(std::min(from, out.size()));
    bool begun = false;
    while (std::regex_search(rest, m, line))
    {
        if (begun && m.position(0) != 0)
            break;
        begun = true;
        const int id = std::stoi(m[1]);
        listing.cells[id] = {std::stoi(m[3]), std::stoi(m[4])};
        listing.names[id] = m[2];
        rest = m.suffix();
    }
    return listing;
}

// The id of the player's person, as the client announces its cells.
int HeroId(const std::string& out)
{
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("Headless client: person (\\d+) at cell")))
        return -1;
    return std::stoi(m[1]);
}

// The distance the persons keep to their leader by: the longer side and three
// eighths of the shorter.
int Distance(SCell a, SCell b)
{
    const int dx = std::abs(a.x - b.x);
    const int dy = std::abs(a.y - b.y);
    return std::max(dx, dy) + 3 * std::min(dx, dy) / 8;
}

// The demo level's walls by sub-cell: its border and the wall between the rooms,
// except the door gap of cell (4, 3).
bool IsDemoWall(SCell c)
{
    const int cx = c.x / 2;
    const int cy = c.y / 2;
    return cx <= 0 || cx >= 7 || cy <= 0 || cy >= 5 || (cx == 4 && cy != 3);
}
} // namespace

TEST(PartyProgramTest, TheDemoGuardWalksItsRoundInOrderTwiceOver)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.timeoutMs = 90000;
    options.input = "gv_is_multiplayer 0\ngv_in_game 1\nd_location demo\nsingle_start\nheadless_watch 0\n";
    // It starts on the round's last cell: that cell's third line closes two rounds.
    options.inputSteps = {{"watch 0: cell 5,4\n", 3, "exit\n"}};
    const auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(result.exitCode, 0) << result.output;

    std::vector<std::string> cells;
    const std::regex line("watch 0: cell (\\d+,\\d+)\n");
    for (auto it = std::sregex_iterator(result.output.begin(), result.output.end(), line);
         it != std::sregex_iterator(); ++it)
        cells.push_back((*it)[1]);
    ASSERT_FALSE(cells.empty()) << result.output;
    EXPECT_EQ(cells.front(), "5,4") << result.output;
    // The cells on the way between them may be any; the round's own come in order.
    const std::vector<std::string> round = {"6,8", "6,5", "5,4", "6,8", "6,5", "5,4"};
    std::size_t next = 0;
    for (std::size_t i = 1; i < cells.size() && next < round.size(); ++i)
        if (cells[i] == round[next])
            ++next;
    EXPECT_EQ(next, round.size()) << result.output;
    EXPECT_FALSE(dir.Exists("bugreport"));
}

TEST(PartyProgramTest, TheRoadsBanditStartsTurnsWhenItPerceivesTheHeroWalkingUp)
{
    CTempDir dir;
    // The hero walks east from the road's entrance toward the bandit, 37 sub-cells
    // away, beyond its sight: nobody asks for turns.
    const auto result = RunGame(dir, "d_location road\nsingle_start\n",
                                {
                                    {"Headless client: joined the game as client 0", 1, "headless_click 438 40\n"},
                                    {"Headless client: turn-based 1", 1, "exit\n"},
                                },
                                90000);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    const std::size_t turns = out.find("Headless client: turn-based 1");
    ASSERT_NE(turns, std::string::npos) << out;
    // Not at the entrance: the hero had walked up to within the bandit's sight.
    const std::string before = out.substr(0, turns);
    const std::regex cell("Headless client: person \\d+ at cell (\\d+),(\\d+)");
    int lastX = -1;
    for (auto it = std::sregex_iterator(before.begin(), before.end(), cell); it != std::sregex_iterator(); ++it)
        lastX = std::stoi((*it)[1]);
    EXPECT_GE(lastX, 40 - 15) << out;
    EXPECT_EQ(out.find("headless_event 4"), std::string::npos);
    EXPECT_FALSE(dir.Exists("bugreport"));
}

TEST(PartyProgramTest, ARandomStartPutsEachNamedGuardOnAFreeCell)
{
    CTempDir dir;
    // The sub-cell query behind the listing marks its end.
    const auto result = RunGame(dir, "d_location demo\n",
                                {
                                    {"joined the game as client 0", 1, "headless_start_area demo random guard 2\n"},
                                    {"joined the game as client 0", 2, "headless_objects\nheadless_cell 0 0\n", 1000},
                                    {"headless_cell 0 0:", 1, "exit\n"},
                                },
                                90000);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    const std::size_t restart = out.find("Server restarted");
    ASSERT_NE(restart, std::string::npos) << out;
    const SListing listing = ListingAfter(out, restart);
    std::vector<SCell> guards;
    for (const auto& [id, name] : listing.names)
        if (name == "guard")
            guards.push_back(listing.cells.at(id));
    ASSERT_EQ(guards.size(), 3u) << out;
    for (const SCell& guard : guards)
    {
        EXPECT_FALSE(IsDemoWall(guard)) << guard.x << "," << guard.y << "\n" << out;
        // No other person stands on its cell.
        int sharing = 0;
        for (const auto& [id, cell] : listing.cells)
            if (cell.x == guard.x && cell.y == guard.y && !listing.names.at(id).empty())
                ++sharing;
        EXPECT_EQ(sharing, 1) << guard.x << "," << guard.y << "\n" << out;
    }
    EXPECT_FALSE(dir.Exists("bugreport"));
}

TEST(PartyProgramTest, TheCompanionWhoJoinedArrivesBesideTheHeroOnTheRoadAndFollowsHim)
{
    CTempDir dir;
    // The companion's first answer takes it into the party; the level is left with
    // the talk still open, and on the road the hero walks 20 sub-cells east, from
    // 3,4 to 23,4.
    const auto result = RunGame(
        dir, "d_location demo\nsingle_start\nheadless_talk companion\nheadless_answer 1\n",
        {
            {Utf8(u8"Headless dialog: Идём, я за тобой."), 1, "map road\n", 500},
            {"Headless client: joined the game as client 0", 2, "headless_objects\nheadless_click 282 40\n", 1000},
            {"at cell 23,4", 1, "headless_objects\nheadless_cell 0 0\n", 15000},
            {"headless_cell 0 0:", 1, "exit\n"},
        },
        120000);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    const std::size_t arrived = out.find("headless_objects: ", out.find(Utf8(u8"Headless dialog: Идём, я за тобой.")));
    ASSERT_NE(arrived, std::string::npos) << out;
    const int hero = HeroId(out.substr(arrived));
    ASSERT_GE(hero, 0) << out;

    auto companionOf = [](const SListing& listing) {
        for (const auto& [id, name] : listing.names)
            if (name == "companion")
                return id;
        return -1;
    };
    const SListing onArrival = ListingAfter(out, arrived);
    const int companion = companionOf(onArrival);
    ASSERT_GE(companion, 0) << out;
    ASSERT_TRUE(onArrival.cells.count(hero)) << out;
    const SCell heroCell = onArrival.cells.at(hero);
    const SCell besideCell = onArrival.cells.at(companion);
    EXPECT_LE(std::max(std::abs(heroCell.x - besideCell.x), std::abs(heroCell.y - besideCell.y)), 3) << out;

    const std::size_t walked = out.find("at cell 23,4", arrived);
    ASSERT_NE(walked, std::string::npos) << out;
    const SListing later = ListingAfter(out, out.find("headless_objects: ", walked));
    ASSERT_TRUE(later.cells.count(companion) && later.cells.count(hero)) << out;
    // It walked after him, and keeps within its following distance.
    EXPECT_GE(later.cells.at(companion).x, besideCell.x + 5) << out;
    EXPECT_LE(Distance(later.cells.at(companion), later.cells.at(hero)), 13) << out;
    // The road's bandit saw neither of them: nothing stopped the walks.
    EXPECT_EQ(out.find("Headless client: turn-based 1"), std::string::npos) << out;
    EXPECT_FALSE(dir.Exists("bugreport"));
}
