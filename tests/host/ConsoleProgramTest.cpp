// The console end to end: the real Tarvenhold in a game folder, lines typed at the
// headless client, the configuration file run at every start.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::CountOf;
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

namespace
{
void Install(const CTempDir& dir, const std::string& ini)
{
    std::string bin = testing_support::BinaryFolder();
    for (const char* file : {"Tarvenhold", "Server.so", "Client.so"})
        testing_support::CopyFile(bin + "/" + file, dir.File(file));
    // One player over the loopback queue: no test claims the UDP ports.
    dir.Write("tarvenhold.ini", "gv_is_multiplayer 0\n" + ini);
    testing_support::WriteMinimalMagicScripts(dir);
}

SProcessOptions Options(const CTempDir& dir)
{
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    return options;
}

const char* const kBound = "Headless client: Server and client libraries bound";
} // namespace

TEST(ConsoleProgramTest, RegistryLinesApplyAndExitTypedAtTheClientEndsTheProgram)
{
    CTempDir dir;
    Install(dir, "");
    // The registry's values run as console lines before the configuration file;
    // an empty one is skipped.
    dir.Write("none.reg", "[HKEY_LOCAL_MACHINE\\Software\\Malvo Soft\\Tarvenhold]\n"
                          "\"r_gamma\"=\"1.5\"\n"
                          "\"gv_weather\"=\"\"\n");
    SProcessOptions options = Options(dir);
    options.input = "sv_fps\nr_gamma\ngv_weather\nexit\n";
    auto result = RunProcess(dir.File("Tarvenhold"), dir.Path(), options);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Tarvenhold v1.3 ("), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("sv_fps is \"35\""), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("r_gamma is \"1.5\""), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("gv_weather is \"1\""), std::string::npos) << result.output;
    EXPECT_EQ(CountOf(result.output, kBound), 1u);
    EXPECT_EQ(CountOf(result.output, "Headless client: shut down"), 1u);
}

TEST(ConsoleProgramTest, RestartStartsAfreshAndRerunsTheConfiguration)
{
    CTempDir dir;
    // Written on the game's home system: CR LF line ends, an over-long line whose
    // tail must not run as a line of its own, and a constant that only the first
    // start may set (a restart runs the file in the client context).
    std::string overLong = "gv_weather 0" + std::string(259 - 12, ' ') + "gv_blood 0";
    Install(dir, "cl_username Bob\r\n" + overLong + "\r\nsv_fps 20\r\n");
    SProcessOptions options = Options(dir);
    options.input = "cl_username\ngv_weather\ngv_blood\nsv_fps\ngv_day_night 0\nrestart\n";
    options.inputSteps = {{kBound, 2, "cl_username\ngv_day_night\nsv_fps\ncl_username Eve\nexit\n"}};
    auto result = RunProcess(dir.File("Tarvenhold"), dir.Path(), options);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::string out = result.output;
    std::size_t second = out.find(kBound, out.find(kBound) + 1);
    ASSERT_NE(second, std::string::npos) << out;
    std::string first = out.substr(0, second);
    std::string after = out.substr(second);

    EXPECT_NE(first.find("cl_username is \"Bob\""), std::string::npos) << first;
    EXPECT_NE(first.find("gv_weather is \"0\""), std::string::npos) << first;
    EXPECT_NE(first.find("gv_blood is \"1\""), std::string::npos) << first;
    EXPECT_NE(first.find("sv_fps is \"20\""), std::string::npos) << first;
    EXPECT_NE(first.find("Headless client: shut down"), std::string::npos) << first;

    // Fresh libraries, fresh defaults; the file ran again but its constant was refused.
    EXPECT_EQ(CountOf(out, "Headless client: start 1 of this load"), 2u) << out;
    EXPECT_NE(after.find("Tarvenhold v1.3 ("), std::string::npos) << after;
    EXPECT_NE(after.find("cl_username is \"Noname\""), std::string::npos) << after;
    EXPECT_NE(after.find("gv_day_night is \"1\""), std::string::npos) << after;
    EXPECT_NE(after.find("sv_fps is \"20\""), std::string::npos) << after;
    EXPECT_NE(after.find("Error: Variable 'cl_username' is read-only"), std::string::npos) << after;
    EXPECT_EQ(CountOf(out, "Headless client: shut down"), 2u);
}

// Every line arrives at once and the input ends: the lines behind "restart" must
// outlive the client library that read it, and "exit" still ends the program.
TEST(ConsoleProgramTest, LinesPipedBehindARestartRunAfterIt)
{
    CTempDir dir;
    Install(dir, "");
    SProcessOptions options = Options(dir);
    options.input = "restart\nsv_fps\nexit\n";
    auto result = RunProcess(dir.File("Tarvenhold"), dir.Path(), options);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::size_t second = result.output.find(kBound, result.output.find(kBound) + 1);
    ASSERT_NE(second, std::string::npos) << result.output;
    EXPECT_NE(result.output.find("sv_fps is \"35\"", second), std::string::npos) << result.output;
    EXPECT_EQ(CountOf(result.output, "Headless client: shut down"), 2u);
}

TEST(ConsoleProgramTest, ClientCommandAndCheatGateFromTheTerminal)
{
    CTempDir dir;
    Install(dir, "");
    SProcessOptions options = Options(dir);
    options.input = "ch_finish_game 2\nch_ZorkijGlaz 1\nsv_cheats 1\nch_ZorkijGlaz 1\nexit\n";
    auto result = RunProcess(dir.File("Tarvenhold"), dir.Path(), options);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("ch_finish_game 2"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Error: cheats disabled"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("ch_ZorkijGlaz is \"1\""), std::string::npos) << result.output;
}
