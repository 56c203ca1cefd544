// A talk in the real programs: the headless player uses the demo's guard, reads its
// phrase and answers, picks one and reads the next phrase, which names the hero.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

using testing_support::Utf8;

testing_support::SProcessResult RunDemo(const CTempDir& dir, const std::string& input,
                                        std::vector<SProcessOptions::SInputStep> steps)
{
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\n");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.timeoutMs = 60000;
    options.input = "gv_in_game 1\nd_location demo\nsingle_start\n" + input;
    options.inputSteps = std::move(steps);
    return RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
}

const std::string FIRST_PHRASE = Utf8(u8"Headless dialog: Здравствуй, путник.");
const std::string SECOND_PHRASE = Utf8(u8"Headless dialog: Есть работа для тебя, Noname");
} // namespace

TEST(DialogProgramTest, TheHeroTalksToTheGuardAndAnswers)
{
    CTempDir dir;
    // Both lines come before the join: the talk waits for the first frame, the
    // answer for the guard's first offer.
    const auto result =
        RunDemo(dir, "headless_talk guard\nheadless_answer 2\n", {{SECOND_PHRASE, 1, "LastAnswer\nexit\n"}});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    const std::size_t first = out.find(FIRST_PHRASE);
    const std::size_t answer = out.find(Utf8(u8"Headless answer 2: Есть ли для меня работа?"));
    const std::size_t second = out.find(SECOND_PHRASE);
    const std::size_t last = out.find("LastAnswer is \"4\"");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(answer, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    ASSERT_NE(last, std::string::npos) << out;
    EXPECT_LT(first, answer);
    EXPECT_LT(answer, second);
    EXPECT_LT(second, last);
    // The second step offers the farewell alone.
    EXPECT_NE(out.find(Utf8(u8"Headless answer 1: Прощай."), second), std::string::npos) << out;
    EXPECT_EQ(out.find("Headless answer 2:", second), std::string::npos) << out;
    EXPECT_FALSE(dir.Exists("bugreport"));
}

TEST(DialogProgramTest, TheTalkCommandsRefuseWhatTheyCannotDo)
{
    CTempDir dir;
    // After the join: a name no person bears sends nothing; malformed lines are
    // refused; an answer beyond the offer is refused when the offer comes, and
    // the dialog stays at its first step.
    const auto result =
        RunDemo(dir, "",
                {{"Headless client: joined the game as client 0", 1,
                  "headless_talk nobody\nheadless_talk\nheadless_answer 0\nheadless_answer x\n"
                  "headless_answer 7\nheadless_talk 1\nheadless_talk guard\n"},
                 {"headless_answer: no such answer", 1, "LastAnswer\nexit\n"}});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    EXPECT_NE(out.find("headless_talk: no person \"nobody\""), std::string::npos) << out;
    EXPECT_NE(out.find("usage: headless_talk <person name|id>"), std::string::npos) << out;
    const std::size_t usage = out.find("usage: headless_answer <n 1-40>");
    ASSERT_NE(usage, std::string::npos) << out;
    EXPECT_NE(out.find("usage: headless_answer <n 1-40>", usage + 1), std::string::npos) << out;
    EXPECT_NE(out.find(FIRST_PHRASE), std::string::npos) << out;
    EXPECT_EQ(out.find(SECOND_PHRASE), std::string::npos) << out;
    EXPECT_NE(out.find("LastAnswer is \"0\""), std::string::npos) << out;
    EXPECT_FALSE(dir.Exists("bugreport"));
}
