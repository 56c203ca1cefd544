// A fight in the real programs: the hero opens the demo's gate and walks through the
// door gap up to the bandit in the east room, the player puts the level into
// turn-based mode, the hero strikes the bandit on its turn, every client sees the blow as a game
// event and its damage or the death, and once the hero ends its turn and nothing
// hostile is left the round ends and real time comes back. The demo's guard, struck
// in a round, turns against the hero and strikes back on its own turn.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

namespace
{
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

// The terminal shows the texts in UTF-8.
const std::string GUARD_STRIKES = reinterpret_cast<const char*>(u8"watch 0: Рукопашный бой");
} // namespace

TEST(CombatProgramTest, TheHeroKillsOrWoundsTheBanditInTurnsAndTheRoundEnds)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\n");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.timeoutMs = 120000;
    // The cheat makes every blow land, so one is enough. The persons see nobody: the
    // bandit would start the round as soon as the gate shows it the hero, and one
    // that lives on keeps it going.
    options.input = "sv_cheats 1\nch_ZorkijGlaz 1\nai_see 0\ngv_in_game 1\nd_location demo\nsingle_start\n";
    // The hero walks to sub-cell 10,6, beside the bandit at 12,6. The hero's turn
    // comes after the pause before the first actor and, at the latest, after the
    // other persons' turns have run out: nothing says when, so the blow waits for
    // the longest of them.
    options.inputSteps = {
        {"Headless client: joined the game as client 0", 1, "headless_use gate\n"},
        {"Headless client: door 4 open", 1, "headless_click 126 58\n"},
        {"at cell 10,6", 1, "headless_event 4 0 0\n"},
        {"Headless client: turn-based 1", 1, "headless_use 1\n", 26000},
        {"Headless client: fx event 208:", 1, "headless_event 5 0 0\n", 3000},
        {"Headless client: turn-based 0", 1, "exit\n"},
    };
    const auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;

    std::smatch hero;
    ASSERT_TRUE(std::regex_search(out, hero, std::regex("Headless client: person (\\d+) at cell"))) << out;
    // The level's persons, zones, gate, companion and way out hold its first ids.
    EXPECT_EQ(std::stoi(hero[1]), 7) << hero[0];
    // The bandit was reached through the open gate.
    const std::size_t open = out.find("Headless client: door 4 open");
    ASSERT_NE(open, std::string::npos) << out;
    EXPECT_LT(open, out.find("at cell 10,6")) << out;

    const std::size_t turnBased = out.find("Headless client: turn-based 1");
    ASSERT_NE(turnBased, std::string::npos) << out;
    std::smatch blow;
    const std::string afterStart = out.substr(turnBased);
    ASSERT_TRUE(std::regex_search(afterStart, blow,
                                  std::regex("Headless client: fx event 208: (\\d+) 1 (\\d+)\n")))
        << out;
    EXPECT_EQ(blow[1], hero[1]) << blow[0];
    const int damage = std::stoi(blow[2]);
    EXPECT_GE(damage, 1) << blow[0];
    const std::size_t blowAt = turnBased + static_cast<std::size_t>(blow.position(0));

    // The bandit takes the damage as a floating text, or dies of it.
    const std::size_t wound = out.find("Headless client: fx text 1: -" + std::to_string(damage) + "\n", blowAt);
    const std::size_t death = out.find("Headless client: fx event 240: 1\n", blowAt);
    ASSERT_TRUE(wound != std::string::npos || death != std::string::npos) << out;
    const std::size_t outcome = std::min(wound, death);

    const std::size_t realTime = out.find("Headless client: turn-based 0", outcome);
    ASSERT_NE(realTime, std::string::npos) << out;
    EXPECT_EQ(out.find("Headless client: turn-based 0"), realTime) << out;
    EXPECT_FALSE(dir.Exists("bugreport"));
}

TEST(CombatProgramTest, TheGuardStruckInTurnsFightsBackOnItsTurn)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\n");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.timeoutMs = 120000;
    // The cheat makes every blow land, so one is enough; the guard's life outlasts
    // it.
    options.input =
        "sv_cheats 1\nch_ZorkijGlaz 1\ngv_in_game 1\nd_location demo\nsingle_start\nheadless_watch 0\n";
    // The others' turns pass at once while nobody is hostile, so the hero's comes
    // well within the wait before its blow.
    options.inputSteps = {
        {"Headless client: joined the game as client 0", 1, "headless_event 4 0 0\n"},
        {"Headless client: turn-based 1", 1, "headless_use 0\n", 10000},
        {"Headless client: fx event 208:", 1, "headless_event 5 0 0\n", 3000},
        {GUARD_STRIKES, 1, "exit\n", 3000},
    };
    const auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;

    std::smatch hero;
    ASSERT_TRUE(std::regex_search(out, hero, std::regex("Headless client: person (\\d+) at cell"))) << out;
    // The hero's blow at the guard, then the guard's decision to strike back.
    const std::size_t blow = out.find("Headless client: fx event 208: " + hero[1].str() + " 0 ");
    ASSERT_NE(blow, std::string::npos) << out;
    EXPECT_NE(out.find(GUARD_STRIKES, blow), std::string::npos) << out;
    // The round goes on while the hostile guard lives beside the hero.
    EXPECT_EQ(out.find("Headless client: turn-based 0"), std::string::npos) << out;
    EXPECT_FALSE(dir.Exists("bugreport"));
}
