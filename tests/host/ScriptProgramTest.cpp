// The script language in the real programs: a runaway entry script of the demo
// game stops before the client joins, and the demo's compiled guard dialog is what
// our compiler makes of its source.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

std::string SourceRoot()
{
    const std::string file = __FILE__;
    return file.substr(0, file.rfind("/tests/host/"));
}

// Our compiler with its arguments, through a small shell script: the process
// runner starts a program without any.
testing_support::SProcessResult RunScriptc(const CTempDir& dir, const std::string& arguments)
{
    dir.Write("scriptc.sh",
              "#!/bin/sh\nexec '" + testing_support::BinaryFolder() + "/scriptc' " + arguments + "\n");
    std::filesystem::permissions(dir.File("scriptc.sh"), std::filesystem::perms::owner_all);
    return RunProcess(dir.File("scriptc.sh"), dir.Path(), SProcessOptions{});
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
} // namespace

TEST(ScriptProgramTest, ARunawayEntryScriptStopsBeforeTheClientJoins)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\n");
    dir.Write("scripts/dialogs_special/every.scr", "top: goto top;");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.timeoutMs = 60000;
    options.input = "gv_in_game 1\nd_location demo\nsingle_start\n";
    options.inputSteps = {{"Headless client: joined the game as client 0", 1, "LastAnswer\nexit\n"}};
    auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::size_t stopped = result.output.find("Script stopped after 1000000 steps");
    const std::size_t joined = result.output.find("Headless client: joined the game as client 0");
    ASSERT_NE(stopped, std::string::npos) << result.output;
    ASSERT_NE(joined, std::string::npos) << result.output;
    EXPECT_LT(stopped, joined) << result.output;
    // The declarations of the new game were read: the variable is the console's.
    EXPECT_NE(result.output.find("LastAnswer is \"0\""), std::string::npos) << result.output;
    EXPECT_FALSE(dir.Exists("bugreport"));
}

TEST(ScriptProgramTest, TheDemosGuardDialogIsWhatOurCompilerWrites)
{
    CTempDir dir;
    const std::string root = SourceRoot();
    const std::string scripts = root + "/tools/demo-data/scripts";
    auto result = RunScriptc(dir, "'" + scripts + "/dialogs/guard.scr' guard.cs '" + scripts +
                                      "/dialogs_special/tarvo_vars.scr'");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "");
    const std::string compiled = dir.Read("guard.cs");
    ASSERT_FALSE(compiled.empty());
    EXPECT_EQ(compiled, ReadFile(root + "/demo/scripts/dialogs/guard.cs"));
    EXPECT_EQ(ReadFile(scripts + "/dialogs/guard.scr"), ReadFile(root + "/demo/scripts/dialogs/guard.scr"));
    // Its lines end in CR-LF, so that the comment before them ends.
    EXPECT_NE(ReadFile(scripts + "/dialogs/guard.scr").find("\r\n"), std::string::npos);

    // A call of an unknown name is printed with its line and fails the run.
    dir.Write("bad.scr", "int r;\r\nr = D_Sya(1);\r\n");
    result = RunScriptc(dir, "bad.scr bad.cs");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("bad.scr:2: unknown built-in function D_Sya"), std::string::npos)
        << result.output;
    EXPECT_TRUE(dir.Exists("bad.cs"));
}
