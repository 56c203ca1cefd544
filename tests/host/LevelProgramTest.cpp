// The real Tarvenhold in a copy of the demo game: an area start that the server
// turns into one "map" line, and a game that starts in the demo level, leaves it
// and enters it again (paused, the location kept; that the return comes from the
// level cache is seen only by the server tests); lines piped after an area start
// wait for it; a mistyped level leaves the game where it was, and a start-up
// level that cannot be opened ends the program through the crash path.
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::CountOf;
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
    EXPECT_EQ(CountOf(result.output, "d_location is \"x\""), 2u) << result.output;
    EXPECT_EQ(CountOf(result.output, "Server restarted"), 1u) << result.output;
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

TEST(LevelProgramTest, PipedLinesWaitForTheAreaStartBeforeThem)
{
    CTempDir dir;
    CopyDemo(dir, "");
    SProcessOptions options = Options(dir);
    // One write, as a pipe delivers it: the next line runs after the start, as
    // when typed after it.
    options.input = "headless_start_area demo\nd_location\nexit\n";
    auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("d_location is \"demo\""), std::string::npos) << result.output;
}

TEST(LevelProgramTest, AMistypedLevelLeavesTheGameWhereItWas)
{
    CTempDir dir;
    // A multiplayer game, whose levels lie in the multiplayer folder.
    testing_support::CopyDemoGame(dir, "gv_in_game 1\nd_location demo\n");
    SProcessOptions options = Options(dir);
    options.inputSteps = {
        {"joined the game as client 0", 1,
         "map nosuch\nmap ..\\demo\nload_area nosuch\nheadless_start_area nosuch\nd_location\nexit\n"},
    };
    auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string missing = "Can't open file 'levels\\multiplayer\\nosuch\\nosuch.sef'\n";
    // "map", "load_area" and the area start's own "map" line.
    EXPECT_EQ(CountOf(result.output, missing), 3u) << result.output;
    EXPECT_EQ(CountOf(result.output, "Can't open file '..\\demo'\n"), 1u) << result.output;
    // The demo level was never left.
    EXPECT_NE(result.output.find("d_location is \"demo\"", result.output.rfind(missing)), std::string::npos)
        << result.output;
    EXPECT_EQ(CountOf(result.output, "Server restarted"), 0u) << result.output;
    EXPECT_FALSE(dir.Exists("bugreport"));
}

TEST(LevelProgramTest, AStartLevelThatCannotBeOpenedEndsTheProgram)
{
    const struct
    {
        const char* location;
        const char* line;
    } cases[] = {
        {"..\\demo", "Tarvenhold: Can't open file '..\\demo'\n"},
        {"nosuch", "Tarvenhold: Can't open file 'levels\\single\\nosuch\\nosuch.sef'\n"},
        {"", "Tarvenhold: no level to start (d_location is empty)\n"},
    };
    for (const auto& c : cases)
    {
        CTempDir dir;
        CopyDemo(dir, std::string("gv_in_game 1\nd_location ") + c.location + "\n");
        SProcessOptions options = Options(dir);
        options.input = "exit\n";
        auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
        EXPECT_EQ(result.exitCode, 3) << result.output;
        EXPECT_NE(result.output.find(c.line), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("Can't open file ''"), std::string::npos) << result.output;
        EXPECT_EQ(dir.List("bugreport").size(), 1u) << c.location;
    }
}
