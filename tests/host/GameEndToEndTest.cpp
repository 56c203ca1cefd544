// The demo game end to end for one player: the real Tarvenhold in a copy of demo/
// plays the road of demo/walkthrough.txt, its lines piped in as a player would
// (their waits pace them), and each step is checked by what the terminal prints:
// the new game, the walks, the guard's talk, the chest, the potion, the healing,
// the fight behind the gate in turns, the companion on the road, the fire ball and
// the road's fight, and the save; a second run loads the save and walks back to
// the town that the level cache kept.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

using testing_support::Utf8;

const std::string GREETING = Utf8(u8"Headless dialog: Здравствуй, путник.");
const std::string WORK = Utf8(u8"Headless dialog: Есть работа для тебя, Noname");
const std::string CREAK = Utf8(u8"Ворота скрипят");
const std::string SAVED = "Game was saved to file: \"Saves\\slot1.sav\"";

// The road as the demo ships it: one copy, read by the player and by this test.
std::string Walkthrough()
{
    std::string path = __FILE__;
    path = path.substr(0, path.rfind("/tests/host/")) + "/demo/walkthrough.txt";
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

testing_support::SProcessResult Play(const CTempDir& dir, const std::string& input)
{
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.timeoutMs = 600000;
    options.input = input;
    return RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
}

// The position of `what` at or after `from`, npos when it is not there.
std::size_t After(const std::string& out, const std::string& what, std::size_t from)
{
    return from == std::string::npos ? std::string::npos : out.find(what, from);
}

struct SCell
{
    int x = -1, y = -1;
};

// The cell of the named person in the first listing after `from`; the player's
// person has no name, and the player's type.
SCell ListedCell(const std::string& out, std::size_t from, const std::string& name)
{
    // The player's person carries the turn mark (0x800) for as long as the client
    // last heard of its turn.
    const std::string type = name.empty() ? "0x8?42" : "0x[0-9a-f]+";
    const std::regex line("headless_objects: \\d+ type " + type + " \"" + name + "\" at .* cell (-?\\d+),(-?\\d+)\n");
    std::smatch m;
    const std::string rest = out.substr(std::min(from, out.size()));
    if (!std::regex_search(rest, m, line))
        return {};
    return {std::stoi(m[1]), std::stoi(m[2])};
}

// The id of the player's person, as the client announces its cells, after `from`.
std::string HeroId(const std::string& out, std::size_t from)
{
    std::smatch m;
    const std::string rest = out.substr(std::min(from, out.size()));
    return std::regex_search(rest, m, std::regex("Headless client: person (\\d+) at cell")) ? m[1].str() : "";
}
} // namespace

TEST(GameEndToEndTest, TheWalkthroughPlaysTheRoadFromANewGameToASavedOne)
{
    const std::string road = Walkthrough();
    ASSERT_NE(road.find("game_save road 1\n"), std::string::npos) << road;
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "");
    const testing_support::SProcessResult result = Play(dir, road);
    EXPECT_FALSE(dir.Exists("bugreport"));
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;

    // The new game, and the walk by click to sub-cell 5,6.
    const std::size_t spawned = out.find("Client \"Noname\" was spawned.");
    ASSERT_NE(spawned, std::string::npos) << out;
    const std::size_t joined = After(out, "Headless client: joined the game as client 0", spawned);
    ASSERT_NE(joined, std::string::npos) << out;
    const std::string hero = HeroId(out, joined);
    ASSERT_FALSE(hero.empty()) << out;
    const std::size_t walked = After(out, "Headless client: person " + hero + " at cell 5,6\n", joined);
    ASSERT_NE(walked, std::string::npos) << out;

    // The town's guard: the greeting, the question and the answer that names the hero.
    const std::size_t greeting = After(out, GREETING, walked);
    const std::size_t asked = After(out, Utf8(u8"Headless answer 2: Есть ли для меня работа?"), greeting);
    const std::size_t work = After(out, WORK, asked);
    ASSERT_NE(work, std::string::npos) << out;

    // The chest's potion and coins come to the hero, and a potion drunk leaves three.
    const std::string emptied = testing_support::HeroMainStacks(out, work);
    EXPECT_NE(emptied.find(" ITEM_POTION_HEAL x4\n"), std::string::npos) << out;
    EXPECT_NE(emptied.find(" MON_1_0_1 x25\n"), std::string::npos) << out;
    const std::size_t firstList = After(out, " (hero main)\n", work);
    const std::size_t drunk = After(out, " (hero main)\n", firstList + 1);
    ASSERT_NE(drunk, std::string::npos) << out;
    EXPECT_NE(testing_support::HeroMainStacks(out, drunk).find(" ITEM_POTION_HEAL x3\n"), std::string::npos) << out;

    // The healing light's effect record over the hero.
    const std::size_t healed = After(out, "Headless client: fx text " + hero + ": +", drunk);
    ASSERT_NE(healed, std::string::npos) << out;

    // The companion's offer taken, then the gate's text and the round as the bandit
    // sees the hero; the hero's turns come until the bandit (object 1) dies, and
    // the round ends with it.
    const std::size_t joins = After(out, Utf8(u8"Headless dialog: Идём, я за тобой."), healed);
    ASSERT_NE(joins, std::string::npos) << out;
    const std::size_t creak = After(out, CREAK, joins);
    const std::size_t townTurns = After(out, "Headless client: turn-based 1", creak);
    const std::size_t townDeath = After(out, "Headless client: fx event 240: 1\n", townTurns);
    const std::size_t townRealTime = After(out, "Headless client: turn-based 0", townDeath);
    ASSERT_NE(townRealTime, std::string::npos) << out;
    const std::string townFight = out.substr(townTurns, townDeath - townTurns);
    EXPECT_NE(townFight.find("Headless client: your turn"), std::string::npos) << townFight;
    EXPECT_LE(testing_support::CountOf(townFight, "Headless client: your turn"), 40u) << townFight;

    // Through the open gate into the way out.
    const std::size_t onRoad = After(out, "d_location is \"road\"", townRealTime);
    ASSERT_NE(onRoad, std::string::npos) << out;
    // The companion arrived beside the hero at the road's entrance.
    const SCell heroCell = ListedCell(out, onRoad, "");
    const SCell companion = ListedCell(out, onRoad, "companion");
    EXPECT_EQ(heroCell.x, 3) << out.substr(onRoad, 2000);
    EXPECT_EQ(heroCell.y, 4) << out.substr(onRoad, 2000);
    ASSERT_GE(companion.x, 0) << out.substr(onRoad, 2000);
    EXPECT_LE(std::max(std::abs(companion.x - heroCell.x), std::abs(companion.y - heroCell.y)), 3)
        << out.substr(onRoad, 2000);

    // The road's guard was clicked from far off: the hero walks up before its
    // greeting shows.
    const std::size_t listed = After(out, "headless_objects: ", onRoad);
    const std::string roadHero = HeroId(out, listed);
    ASSERT_FALSE(roadHero.empty()) << out;
    const std::size_t roadGreeting = After(out, GREETING, listed);
    ASSERT_NE(roadGreeting, std::string::npos) << out;
    const std::string walkUp = out.substr(listed, roadGreeting - listed);
    EXPECT_GE(testing_support::CountOf(walkUp, "Headless client: person " + roadHero + " at cell "), 3u) << walkUp;

    // East along the road, then the fire ball's blow on the bandit while the road
    // is still in real time, then its turns until it dies.
    const std::size_t farEast = After(out, "Headless client: person " + roadHero + " at cell 24,4\n", roadGreeting);
    ASSERT_NE(farEast, std::string::npos) << out;
    const std::size_t roadTurns = After(out, "Headless client: turn-based 1", farEast);
    ASSERT_NE(roadTurns, std::string::npos) << out;
    const std::string realTime = out.substr(farEast, roadTurns - farEast);
    // The bandit may resist the fire ball, a draw of the rules told as its game
    // event 252; else the fire ball's blow is the hero's on the bandit (object 1).
    const bool resisted = realTime.find("Headless client: fx event 252: 1\n") != std::string::npos;
    EXPECT_TRUE(resisted ||
                std::regex_search(realTime, std::regex("Headless client: fx event 208: " + roadHero + " 1 \\d+\n")))
        << realTime;
    const std::size_t roadDeath = After(out, "Headless client: fx event 240: 1\n", farEast);
    const std::size_t roadRealTime = After(out, "Headless client: turn-based 0", std::max(roadDeath, roadTurns));
    ASSERT_NE(roadRealTime, std::string::npos) << out;

    // Saved in real time, and the program ends well.
    const std::size_t saved = After(out, SAVED, roadRealTime);
    ASSERT_NE(saved, std::string::npos) << out;
    ASSERT_TRUE(dir.Exists("Saves/slot1.sav"));
    // The listing the walkthrough makes before it saves.
    const std::size_t lastList = out.rfind("location road\n", saved);
    ASSERT_NE(lastList, std::string::npos) << out;

    // The second run in the same folder loads the save: the road again, the hero
    // where he stood with his life, the companion beside him, no bandit, the
    // inventory as it was; walking back through the road's way out finds the town
    // as the level cache kept it: the gate open (a town read afresh has it shut),
    // the chest empty.
    const auto loaded = Play(dir, "game_load 1\nheadless_wait joined 30\nheadless_world\nheadless_objects\n"
                                  "headless_inventory\nheadless_click 54 67\nheadless_wait (joined the game) 60\n"
                                  "d_location\nheadless_cell 8 6\nheadless_inventory\nexit\n");
    ASSERT_FALSE(loaded.timedOut) << loaded.output;
    ASSERT_EQ(loaded.exitCode, 0) << loaded.output;
    const std::string& back = loaded.output;
    const std::size_t rejoined = back.find("Headless client: joined the game as client 0");
    ASSERT_NE(rejoined, std::string::npos) << back;
    EXPECT_NE(After(back, "location road\n", rejoined), std::string::npos) << back;
    const std::size_t listing = After(back, "headless_objects: ", rejoined);
    ASSERT_NE(listing, std::string::npos) << back;
    // The hero's line as saved, life and all: the same values and cell.
    const std::regex heroLine("headless_objects: \\d+ type 0x8?42 \"\" at \\d+ \\d+ animation \\d+ direction \\d+ "
                              "values (\\d+) [^\n]* cell (\\d+,\\d+)\n");
    std::smatch before, after;
    const std::string savedList = out.substr(lastList);
    const std::string loadedList = back.substr(listing);
    ASSERT_TRUE(std::regex_search(savedList, before, heroLine)) << savedList.substr(0, 2000);
    ASSERT_TRUE(std::regex_search(loadedList, after, heroLine)) << loadedList.substr(0, 2000);
    EXPECT_EQ(after[1], before[1]) << after[0] << before[0];
    EXPECT_EQ(after[2], before[2]) << after[0] << before[0];
    const SCell loadedHero = ListedCell(back, listing, "");
    const SCell loadedCompanion = ListedCell(back, listing, "companion");
    ASSERT_GE(loadedCompanion.x, 0) << loadedList.substr(0, 2000);
    EXPECT_LE(std::max(std::abs(loadedCompanion.x - loadedHero.x), std::abs(loadedCompanion.y - loadedHero.y)), 3)
        << loadedList.substr(0, 2000);
    const std::size_t listingEnd = back.find("inventory ", listing);
    EXPECT_EQ(back.substr(listing, listingEnd - listing).find("\"bandit\""), std::string::npos)
        << loadedList.substr(0, 2000);
    const std::string inventory = testing_support::HeroMainStacks(back, listing);
    EXPECT_NE(inventory.find(" ITEM_POTION_HEAL x3\n"), std::string::npos) << back;
    EXPECT_NE(inventory.find(" MON_1_0_1 x25\n"), std::string::npos) << back;
    const std::size_t town = After(back, "d_location is \"demo\"", listing);
    ASSERT_NE(town, std::string::npos) << back;
    EXPECT_NE(After(back, "headless_cell 8 6: free", town), std::string::npos) << back;
    // The level's objects take the first free ids again, and the dead bandit is no
    // longer among them: the chest is the one zone with an inventory.
    std::smatch chest;
    const std::string inTown = back.substr(town);
    ASSERT_TRUE(std::regex_search(inTown, chest, std::regex("inventory \\d+ \\(trigger \\d+\\)\n"))) << inTown;
    EXPECT_NE(chest.suffix().str().compare(0, 2, "  "), 0) << inTown;
    EXPECT_FALSE(dir.Exists("bugreport"));
}
