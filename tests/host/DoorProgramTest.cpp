// The demo's gate in the real programs: shut at the start, it blocks the door gap's
// sub-cells; the hero uses it, its script speaks and the gap is free; entering the
// level again finds it open from the level cache, and a second use shuts it.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

const std::string SHUT = "headless_cell 8 6: walking blocked, sight blocked\n";
const std::string FREE = "headless_cell 8 6: free\n";
// The terminal shows the script's text in UTF-8.
const std::string CREAK = reinterpret_cast<const char*>(u8"Ворота скрипят");
} // namespace

TEST(DoorProgramTest, TheHeroOpensTheGateWhichStaysOpenInTheLevelCacheAndShutsItAgain)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\n");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.timeoutMs = 60000;
    options.input = "gv_in_game 1\nd_location demo\nsingle_start\n";
    // The client prints each door it sees when it joins and each change of one.
    options.inputSteps = {
        {"Headless client: joined the game as client 0", 1, "headless_cell 8 6\nheadless_use gate\n"},
        {"Headless client: door ", 2, "headless_cell 8 6\nmap demo\n"},
        {"Headless client: joined the game as client 0", 2, "headless_cell 8 6\nheadless_use gate\n"},
        {"Headless client: door ", 4, "headless_cell 8 6\nexit\n"},
    };
    const auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    std::size_t at = 0;
    for (const std::string& line : {SHUT, CREAK, FREE, std::string("joined the game"), FREE, CREAK, SHUT})
    {
        const std::size_t next = out.find(line, at);
        ASSERT_NE(next, std::string::npos) << "after " << at << ": " << line << "\n" << out;
        at = next + line.size();
    }
    EXPECT_FALSE(dir.Exists("bugreport"));
}
