// The built-in functions: the names and ids of the table, the console, message
// box and queued lines of family 01, and what scripts reach of the world through
// the others, with the refusals of missing names and unsafe ones.
#include "ScriptFixture.h"
#include "runtime/StrHash.h"
#include "server/script/ScriptArgs.h"
#include "server/script/ScriptBuiltins.h"

#include <string>
#include <utility>
#include <vector>

using scripttest::ScriptTest;

namespace
{
using SLine = std::pair<std::string, int32_t>;

class BuiltinsTest : public ScriptTest
{
  protected:
    // The lines the built-ins queued, without their priority (always 1).
    std::vector<std::string> Queued()
    {
        std::vector<std::string> lines;
        for (const auto& [line, priority] : Lines())
        {
            EXPECT_EQ(priority, 1) << line;
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(BuiltinsTest, ConsolePrintsItsArgumentAsText)
{
    Run("float r; r = Console(\"100% sure %s %n\"); r = Console(5);");
    ASSERT_EQ(Printed().size(), 1u);
    EXPECT_EQ(Printed()[0], "100% sure %s %n");
}

TEST_F(BuiltinsTest, CmdQueuesAnyLineAndSignalShowsItsBoxOnTheTerminal)
{
    testing::internal::CaptureStdout();
    Run("float r; r = Cmd(\"map demo\"); r = Cmd(\"gv_pause 1; quit\"); r = Signal(\"careful\");"
        "r = Cmd(3);");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Queued(), (std::vector<std::string>{"map demo", "gv_pause 1; quit"}));
    EXPECT_NE(out.find("Script - Signal: careful\n"), std::string::npos) << out;
}
} // namespace
