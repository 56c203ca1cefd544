// Magic in the real programs: the hero opens the demo's gate and stands in the door
// gap, learns every spell at the console, heals the guard in the west room and
// burns the bandit in the east room from the terminal; the client hears the
// healing over the guard and the fire ball's damage to the bandit, lists each
// spell's effect while it plays, and none once they are over.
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

// The lines of each "headless_objects" listing, in order: a listing runs through
// its objects by rising id, so a line whose id does not rise begins the next one.
std::vector<std::string> Listings(const std::string& out)
{
    std::vector<std::string> listings;
    const std::regex line("headless_objects: (\\d+) [^\n]*\n");
    int last = -1;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    {
        const int id = std::stoi((*it)[1]);
        if (listings.empty() || id <= last)
            listings.emplace_back();
        listings.back() += it->str();
        last = id;
    }
    return listings;
}

// One run of the scenario and what it printed.
testing_support::SProcessResult RunScenario()
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\n");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.timeoutMs = 90000;
    // Senses off: nobody starts a fight. The hero opens the gate and walks into the
    // door gap, sub-cell 8,6, from where the traced fire ball has a clear line to
    // the bandit in the east room.
    options.input = "ai_see 0\ngv_in_game 1\nd_location demo\nsingle_start\n";
    options.inputSteps = {
        {"Headless client: joined the game as client 0", 1, "headless_use gate\n"},
        {"Headless client: door 4 open", 1, "headless_click 102 58\n"},
        {"at cell 8,6", 1, "use_all_magic\nheadless_cast heal_light guard\n"},
        // The healing light plays on for a while after it has healed.
        {"Headless client: fx text 0: +", 1, "headless_objects\nheadless_cast fireball bandit\n"},
        // The fire ball waits for the caster's aura to play (300 ms) before it flies.
        {"headless_objects: 0 type", 1, "headless_objects\n", 150},
        // It lands soon after, and finished effects leave the client's game state
        // soon after they end.
        {"headless_objects: 0 type", 2, "headless_objects\nexit\n", 3000},
    };
    auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    EXPECT_FALSE(dir.Exists("bugreport"));
    return result;
}
} // namespace

TEST(MagicProgramTest, TheHeroHealsTheGuardAndBurnsTheBanditAndTheEffectsPlayOut)
{
    // The bandit may resist the fire ball (a draw of the rules, told as its game
    // event 252): the scenario is played again then, three times at most.
    testing_support::SProcessResult result;
    for (int run = 0; run < 3; ++run)
    {
        result = RunScenario();
        if (result.timedOut || result.output.find("Headless client: fx event 208: ") != std::string::npos ||
            result.output.find("Headless client: fx event 252: 1") == std::string::npos)
            break;
    }
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;

    std::smatch hero;
    ASSERT_TRUE(std::regex_search(out, hero, std::regex("Headless client: person (\\d+) at cell"))) << out;
    std::smatch healed;
    ASSERT_TRUE(std::regex_search(out, healed, std::regex("Headless client: fx text 0: \\+(\\d+)\n"))) << out;
    // The blow's record: the caster, the bandit (1) and the damage.
    std::smatch burnt;
    ASSERT_TRUE(
        std::regex_search(out, burnt, std::regex("Headless client: fx event 208: (\\d+) (\\d+) (\\d+)")))
        << out;
    EXPECT_EQ(burnt[1], hero[1].str()) << burnt[0];
    EXPECT_EQ(burnt[2], "1") << burnt[0];
    EXPECT_GT(std::stoi(burnt[3]), 0) << burnt[0];

    const std::vector<std::string> listings = Listings(out);
    ASSERT_EQ(listings.size(), 3u) << out;
    EXPECT_NE(listings[0].find("\"magic heal_light\""), std::string::npos) << listings[0];
    EXPECT_NE(listings[1].find("\"magic fireball\""), std::string::npos) << listings[1];
    EXPECT_EQ(listings[2].find("\"magic "), std::string::npos) << listings[2];
}
