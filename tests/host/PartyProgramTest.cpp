// Persons living on their own in the real Tarvenhold: in a copy of the demo game the
// level's guard walks its round of three cells, in order, over and over, as the
// headless client's watch of it shows.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace
{
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;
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
