// The real Tarvenhold in a copy of the demo game: an area start that the server
// turns into one "map" line, and a game that starts in the demo level, leaves it
// and enters it again (paused, the location kept; that the return comes from the
// level cache is seen only by the server tests); a level name that would climb out
// of the levels' folder ends the program through the crash path.
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

// The demo game folder copied, as a single-player game: its client meets its server
// over the loopback queues.
void CopyDemo(const CTempDir& dir, const std::string& extraLines)
{
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\n" + extraLines);
}

SProcessOptions Options(const CTempDir& dir)
{
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    return options;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}
} // namespace

TEST(LevelProgramTest, AnAreaStartBecomesOneMapLineAndRunsOnce)
{
    CTempDir dir;
    CopyDemo(dir, "");
    SProcessOptions options = Options(dir);
    options.inputSteps = {
        {"Client : Connected.", 1, "headless_start_area demo\n"},
        {"Server restarted", 1, "d_location\n"},
        {"d_location is \"demo\"", 1, "d_location x\n"},
        {"d_location is \"x\"", 1, "sv_fps\n"},
        {"sv_fps is", 1, "d_location\nexit\n"},
    };
    auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The transition ran once: the location stays as the console set it.
    EXPECT_EQ(Count(result.output, "d_location is \"x\""), 2u) << result.output;
    EXPECT_EQ(Count(result.output, "Server restarted"), 1u) << result.output;
}

TEST(LevelProgramTest, AGameStartsInTheDemoLevelLeavesItAndEntersItAgain)
{
    CTempDir dir;
    CopyDemo(dir, "gv_in_game 1\nd_location demo\n");
    SProcessOptions options = Options(dir);
    options.inputSteps = {
        {"joined the game as client 0", 1, "map demo\n"},
        {"Server restarted", 1, "gv_pause\n"},
        {"gv_pause is", 2, "d_location\nexit\n"},
    };
    auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Server restarted\ngv_pause is \"1\""), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("d_location is \"demo\"", result.output.find("Server restarted")),
              std::string::npos)
        << result.output;
    EXPECT_FALSE(dir.Exists("bugreport"));
}

TEST(LevelProgramTest, ALevelNameThatClimbsOutEndsTheProgram)
{
    CTempDir dir;
    CopyDemo(dir, "gv_in_game 1\nd_location ..\\demo\n");
    SProcessOptions options = Options(dir);
    options.input = "exit\n";
    auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    EXPECT_EQ(result.exitCode, 3) << result.output;
    EXPECT_NE(result.output.find("Tarvenhold: Can't open file '..\\demo'"), std::string::npos)
        << result.output;
    EXPECT_EQ(dir.List("bugreport").size(), 1u);
}
