// The demo's gate and the east room's trigger zone in the real programs: shut at the
// start, the gate blocks the door gap's sub-cells, so no walk enters the east
// room; the hero uses it, its script speaks and the gap is free; a walk then
// enters the room, whose script speaks; entering the level again finds
// the gate open from the level cache, and a second use shuts it. The east room's
// way out takes the hero to the road's entrance, and the road's way back to the
// town's.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace
{
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

const std::string SHUT = "headless_cell 8 6: walking blocked, sight blocked\n";
const std::string FREE = "headless_cell 8 6: free\n";
// The terminal shows the script's text in UTF-8.
const std::string CREAK = reinterpret_cast<const char*>(u8"Ворота скрипят");
const std::string EAST_ROOM = reinterpret_cast<const char*>(u8"Вы вошли в восточную комнату");

testing_support::SProcessResult RunDemo(const CTempDir& dir, const std::string& input,
                                        std::vector<SProcessOptions::SInputStep> steps)
{
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\n");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.timeoutMs = 60000;
    // Senses off: the bandit starts no fight that would stop the walks.
    options.input = "ai_see 0\ngv_in_game 1\nd_location demo\nsingle_start\n" + input;
    options.inputSteps = std::move(steps);
    return RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
}

// Each line in order, from the start of the output.
void ExpectInOrder(const std::string& out, const std::vector<std::string>& lines)
{
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        const std::size_t next = out.find(line, at);
        ASSERT_NE(next, std::string::npos) << "after " << at << ": " << line << "\n" << out;
        at = next + line.size();
    }
}
} // namespace

TEST(DoorTriggerProgramTest, TheShutGateKeepsTheHeroOutOfTheEastRoomWhoseScriptSpeaksOnceItIsOpen)
{
    CTempDir dir;
    // The first click, into the east room, waits for the game's first frame and
    // finds no way through the shut gate; the use of the gate walks the hero to
    // its approach cell.
    const auto result = RunDemo(dir, "headless_click 138 49\n",
                                {
                                    {"Headless client: joined the game as client 0", 1,
                                     "headless_cell 8 6\nheadless_use gate\n", 3000},
                                    {"Headless client: door ", 2, "headless_cell 8 6\nheadless_click 138 49\n"},
                                    {EAST_ROOM, 1, "headless_use gate\n"},
                                    {"Headless client: door ", 3, "headless_cell 8 6\nexit\n"},
                                });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    ExpectInOrder(out, {SHUT, CREAK, FREE, EAST_ROOM, CREAK, SHUT});
    // The walk before the gate opened never reached the room.
    EXPECT_GT(out.find(EAST_ROOM), out.find(CREAK)) << out;
    EXPECT_FALSE(dir.Exists("bugreport"));
}

TEST(DoorTriggerProgramTest, TheHeroOpensTheGateWhichStaysOpenInTheLevelCacheAndShutsItAgain)
{
    CTempDir dir;
    // The client prints each door it sees when it joins and each change of one.
    const auto result = RunDemo(dir, "", {
                                         {"Headless client: joined the game as client 0", 1,
                                          "headless_cell 8 6\nheadless_use gate\n"},
                                         {"Headless client: door ", 2, "headless_cell 8 6\nmap demo\n"},
                                         {"Headless client: joined the game as client 0", 2,
                                          "headless_cell 8 6\nheadless_use gate\n"},
                                         {"Headless client: door ", 4, "headless_cell 8 6\nexit\n"},
                                     });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    ExpectInOrder(result.output, {SHUT, CREAK, FREE, "joined the game", FREE, CREAK, SHUT});
    EXPECT_FALSE(dir.Exists("bugreport"));
}

namespace
{
// The hero's cell in the listing after `from`: the player's person has no name.
std::string HeroCell(const std::string& out, std::size_t from)
{
    const std::regex line("headless_objects: \\d+ type 0x42 \"\" at .* cell (\\d+,\\d+)\n");
    std::smatch m;
    const std::string rest = out.substr(std::min(from, out.size()));
    return std::regex_search(rest, m, line) ? m[1].str() : "(none)";
}
} // namespace

TEST(DoorTriggerProgramTest, TheWaysOutLeadFromTheEastRoomToTheRoadAndBackToTheTown)
{
    CTempDir dir;
    // Through the opened gate to the east room's north wall (11,2), then on the
    // road from its entrance south-east into the way back (4,7).
    const auto result =
        RunDemo(dir, "",
                {
                    {"Headless client: joined the game as client 0", 1, "headless_use gate\n"},
                    {"Headless client: door 4 open", 1, "headless_click 138 22\n"},
                    {"Headless client: joined the game as client 0", 2, "d_location\nheadless_objects\n", 1000},
                    {"d_location is \"road\"", 1, "headless_click 54 67\n", 500},
                    {"Headless client: joined the game as client 0", 3, "d_location\nheadless_objects\n", 1000},
                    {"d_location is \"demo\"", 1, "exit\n", 500},
                });
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    const std::size_t road = out.find("d_location is \"road\"");
    ASSERT_NE(road, std::string::npos) << out;
    // The party stands at the road's entrance "0", outside the way back.
    EXPECT_EQ(HeroCell(out, road), "3,4") << out;
    const std::size_t town = out.find("d_location is \"demo\"", road);
    ASSERT_NE(town, std::string::npos) << out;
    // Back at the town's entrance "GM" in the west room.
    EXPECT_EQ(HeroCell(out, town), "6,3") << out;
    // The walk to the way out went through the open gate.
    EXPECT_LT(out.find("Headless client: door 4 open"), road) << out;
    EXPECT_FALSE(dir.Exists("bugreport"));
}
