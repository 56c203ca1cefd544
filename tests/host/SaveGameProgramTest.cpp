// The real Tarvenhold in a copy of the demo game: a game saved into a slot comes
// back with the hero where it stood, the date, the weather the console set and the
// diary the level's entry script opened; a damaged file is refused with one line
// and the game goes on where it was.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

SProcessOptions Options(const CTempDir& dir)
{
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.timeoutMs = 60000;
    options.input = "gv_is_multiplayer 0\ngv_in_game 1\nd_location demo\nsingle_start\n";
    return options;
}

// Whether a headless_objects line after from ends with the cell: the hero is the
// only body that ever stands on the cells the tests look at.
bool ObjectOn(const std::string& output, std::size_t from, const std::string& cell)
{
    for (std::size_t at = output.find("headless_objects: ", from); at != std::string::npos;
         at = output.find("headless_objects: ", at + 1))
    {
        const std::string line = output.substr(at, output.find('\n', at) - at);
        const std::string end = " cell " + cell;
        if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0)
            return true;
    }
    return false;
}
} // namespace

TEST(SaveGameProgramTest, AGameComesBackFromItsSlotAndADamagedOneIsRefused)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "");
    SProcessOptions options = Options(dir);
    options.inputSteps = {
        {"joined the game as client 0", 1, "headless_click 66 58\n"},
        {"at cell 5,6", 1, "game_save test 1\nheadless_click 42 76\n"},
        {"at cell 3,8", 1, "game_load 1\n"},
        // The hero stands where it was saved; a walk lets frames pass, which bring
        // the weather the console set.
        {"joined the game as client 0", 2, "headless_objects\ntest_weather\nheadless_click 42 76\n"},
        {"at cell 3,8", 2, "headless_world\nexit\n"},
    };
    auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    EXPECT_NE(out.find("Game was saved to file: \"Saves\\slot1.sav\""), std::string::npos) << out;
    const std::size_t loaded = out.find("Server restarted", out.find("Game was saved"));
    ASSERT_NE(loaded, std::string::npos) << out;
    EXPECT_TRUE(ObjectOn(out, loaded, "5,6")) << out;
    for (const char* line :
         {"date 1124-05-11 weekday 0 running 1 speed 1.00", "weather 2", "location demo", "quest 1 stage 3 state 0"})
        EXPECT_NE(out.find(line, loaded), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("quest 1 stage -1 state 1", loaded), std::string::npos) << out;
    EXPECT_FALSE(dir.Exists("bugreport"));

    // A new run with byte 200 of the file flipped.
    std::string file = dir.Read("Saves/slot1.sav");
    ASSERT_GT(file.size(), 200u);
    file[200] = static_cast<char>(file[200] ^ 0x5a);
    dir.Write("Saves/slot1.sav", file);
    SProcessOptions again = Options(dir);
    again.inputSteps = {
        {"joined the game as client 0", 1, "game_load 1\nheadless_objects\n"},
        {"headless_objects: ", 1, "exit\n"},
    };
    auto refused = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), again);
    ASSERT_EQ(refused.exitCode, 0) << refused.output;
    EXPECT_EQ(testing_support::CountOf(refused.output, "Can't load \"Saves\\slot1.sav\": damaged body"), 1u)
        << refused.output;
    // Only the start of the game restarted the server.
    EXPECT_EQ(testing_support::CountOf(refused.output, "Server restarted"), 1u) << refused.output;
    EXPECT_TRUE(ObjectOn(refused.output, 0, "3,3")) << refused.output;
}
