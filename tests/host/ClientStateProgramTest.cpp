// The server's console commands at the terminal of the real Tarvenhold, in a copy of
// the demo game started straight into its level with cheats allowed: the hero's
// money, the refusal of cheats, a location name that is no plain name, the persons'
// commands, the dialogs' batch compile, an ally and the test script; the calls of
// what the host's polls sent the client; a single-player game saved with the sheep
// in the party and loaded back as it was; and a second program joined over UDP
// whose cheat never reaches the host's world.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;
using testing_support::SProcessResult;

namespace
{
constexpr const char* JOINED = "Headless client: joined the game as client 0";
constexpr const char* START_LINES = "gv_in_game 1\nd_location demo\nsv_cheats 1\n";
// A game is saved only in single player, which the demo's start-up lines alone are
// not.
constexpr const char* SINGLE_PLAYER = "gv_is_multiplayer 0\n";

using testing_support::Utf8;

std::string Program()
{
    return testing_support::BinaryFolder() + "/Tarvenhold";
}

SProcessOptions Options(const CTempDir& dir)
{
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    return options;
}

using testing_support::WaitForLog;

// The names the demo's dialog sources give, below scripts\dialogs and without
// ".scr".
std::vector<std::string> DialogNames(const CTempDir& dir)
{
    std::vector<std::string> names;
    const std::filesystem::path root = dir.File("scripts/dialogs");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".scr")
        {
            std::string name = std::filesystem::relative(entry.path(), root).replace_extension().string();
            for (char& c : name)
                if (c == '/')
                    c = '\\';
            names.push_back(name);
        }
    return names;
}

// The "values" of an object's line in the last "headless_objects" listing, empty
// when it lists no such object.
std::string ValuesOf(const std::string& out, const std::string& idAndCell)
{
    const std::regex line("headless_objects: (\\d+) type 0x[0-9a-f]+ \"[^\"]*\" at .* values ([-0-9 ]+) cell "
                          "(-?\\d+,-?\\d+)\n");
    std::string values;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        if ((*it)[1].str() + " " + (*it)[3].str() == idAndCell || (*it)[1].str() == idAndCell)
            values = (*it)[2];
    return values;
}

// A person of a "headless_objects" listing: its life (the first value) and cell.
struct SListedPerson
{
    int life = 0;
    std::string cell;
};

// The persons of the listing (type & 0x3e is 2) by who they are: the guard and the
// companion by name, the hero by the client's own person id, the sheep as the one
// left; another nameless person is listed as "other <id>".
std::map<std::string, SListedPerson> PersonsOf(const std::string& listing, const std::string& heroId)
{
    const std::regex line(
        "headless_objects: (\\d+) type 0x([0-9a-f]+) \"([^\"]*)\" at .* values (-?\\d+)[-0-9 ]* cell "
        "(-?\\d+,-?\\d+)\n");
    std::map<std::string, SListedPerson> persons;
    for (std::sregex_iterator it(listing.begin(), listing.end(), line), end; it != end; ++it)
    {
        const std::smatch& m = *it;
        if ((std::stoul(m[2].str(), nullptr, 16) & 0x3e) != 2)
            continue;
        std::string who = m[3].str();
        if (who.empty())
            who = m[1].str() == heroId          ? "hero"
                  : persons.count("sheep") == 0 ? "sheep"
                                                : "other " + m[1].str();
        persons[who] = SListedPerson{std::stoi(m[4].str()), m[5].str()};
    }
    return persons;
}

// The own person's id the client named last before the position.
std::string HeroIdBefore(const std::string& out, std::size_t before)
{
    const std::string head = out.substr(0, before);
    std::string id;
    const std::regex line("Headless client: person (\\d+) at cell");
    for (std::sregex_iterator it(head.begin(), head.end(), line), end; it != end; ++it)
        id = (*it)[1];
    return id;
}
} // namespace

TEST(ClientStateProgramTest, TheServersCommandsWorkAtTheTerminalOfTheDemoLevel)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, START_LINES);
    SProcessOptions options = Options(dir);
    options.timeoutMs = 40000;
    options.inputSteps = {
        {JOINED, 1,
         "ch_give MON_1_0_1 5\nch_money 250\nch_money\nsv_cheats 0\nch_money\nsv_cheats 1\n"
         "transition ..\\demo\nkill_person nobody\ncache_all_dialogs\nbOpenDoor\nkill_person bandit\n"},
        // The bandit's body leaves the level when its death is over.
        {"All dialogs was cached ok.", 1, "add_ally 0 4 8\nfire_start\n", 4000},
        // The client learns of the new person and of the guard's life in the next
        // frames.
        {Utf8(u8"вступил в партию героя."), 1, "headless_objects\n", 1000},
        {"headless_objects: ", 1, "exit\n", 1000},
    };
    const SProcessResult result = RunProcess(Program(), dir.Path(), options);
    const std::string& out = result.output;
    ASSERT_FALSE(result.timedOut) << out;
    // The location name is refused and the program runs on to its exit.
    EXPECT_EQ(result.exitCode, 0) << out;

    const std::size_t money = out.find("money: 250\n");
    ASSERT_NE(money, std::string::npos) << out;
    EXPECT_NE(out.find("sv_cheats is \"0\"\nError: cheats disabled\n", money), std::string::npos) << out;
    EXPECT_NE(out.find("usage: transition <location_name>\n"), std::string::npos) << out;
    EXPECT_NE(out.find(Utf8(u8"Персонаж \"nobody\" не найден\n")), std::string::npos) << out;
    // Started from the start-up lines, the game has the world's declared variables.
    EXPECT_NE(out.find("bOpenDoor is \"1\"\n"), std::string::npos) << out;

    const std::vector<std::string> dialogs = DialogNames(dir);
    ASSERT_FALSE(dialogs.empty());
    const std::size_t cache = out.find("Dialogs cache...\n");
    ASSERT_NE(cache, std::string::npos) << out;
    for (const std::string& name : dialogs)
        EXPECT_NE(out.find("   cached (" + name + ") ok.\n", cache), std::string::npos) << name << out;
    EXPECT_NE(out.find("All dialogs was cached ok. Found: " + std::to_string(dialogs.size()) + "\n", cache),
              std::string::npos)
        << out;

    // The last listing: the guard at life 5 after the test script, the sheep that
    // joined the hero on its cell, no bandit, and the hero.
    const std::string listing = out.substr(out.rfind("All dialogs was cached ok."));
    EXPECT_EQ(ValuesOf(listing, "0").substr(0, 2), "5 ") << listing;
    EXPECT_EQ(ValuesOf(listing, "1"), "") << listing;
    // The guard, the hero and the sheep at least.
    const std::regex person("headless_objects: \\d+ type 0x[0-9a-f]*[048c]2 ");
    EXPECT_GE(
        std::distance(std::sregex_iterator(listing.begin(), listing.end(), person), std::sregex_iterator()),
        3)
        << listing;
    EXPECT_TRUE(std::regex_search(listing, std::regex("headless_objects: \\d+ type 0x42 .* cell 4,8\n")))
        << listing;
    EXPECT_NE(listing.find(Utf8(u8"вступил в партию героя.")), std::string::npos) << listing;
}

// "headless_events" shows each call the host's polls made on the client: at the
// join the blow choice asked of it, its attack kinds and role data; a potion's
// sound and effect; a kill counted by the hero's statistics.
TEST(ClientStateProgramTest, TheEventsShowWhatThePollsSentTheClient)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, std::string(START_LINES) + SINGLE_PLAYER);
    SProcessOptions options = Options(dir);
    options.timeoutMs = 120000;
    // The console's test script leaves the bandit 1 life, so that the first blow
    // kills it.
    dir.Write("Data/Test.scr", "int r;\nr = RS_SetPersonParameterI( \"bandit\", \"LIFE\", 1 );\n");
    // The hero walks up to the bandit unseen (senses off) and puts the level into
    // turns; a use is a blow in its own turn only, which comes soon, at the latest
    // once the others' have run out: the use is repeated until then, and does
    // nothing to the body once the bandit is dead. The cheat makes the blow land.
    options.inputSteps = {
        {JOINED, 1, "headless_events\nheadless_use_item ITEM_POTION_HEAL\n"},
        {JOINED, 1, "headless_events\nch_ZorkijGlaz 1\nai_see 0\nfire_start\nheadless_use gate\n", 1500},
        {"Headless client: door 4 open", 1, "headless_click 126 58\n"},
        {"at cell 10,6", 1, "headless_event 4 0 0\n"},
    };
    for (int i = 0; i < 9; ++i)
        options.inputSteps.push_back({"Headless client: turn-based 1", 1, "headless_use 1\n", 3000});
    options.inputSteps.push_back({"Headless client: fx event 240: 1", 1, "headless_events\nexit\n", 1000});
    const SProcessResult result = RunProcess(Program(), dir.Path(), options);
    const std::string& out = result.output;
    ASSERT_FALSE(result.timedOut) << out;
    EXPECT_EQ(result.exitCode, 0) << out;

    // Each in the listing that follows what made it.
    const std::size_t joined = out.find(JOINED);
    const std::size_t drunk = out.find("headless_events: Typed headless_use_item");
    const std::size_t killed = out.find("Headless client: fx event 240: 1\n");
    ASSERT_NE(joined, std::string::npos) << out;
    ASSERT_NE(drunk, std::string::npos) << out;
    ASSERT_NE(killed, std::string::npos) << out;
    const std::string atJoin = out.substr(joined, drunk - joined);
    const std::string afterPotion = out.substr(drunk, killed - drunk);
    const std::string afterKill = out.substr(killed);
    for (const char* call : {"Activization 7 ", "AvailableDamage ", "RoleData\n"})
        EXPECT_NE(atJoin.find(std::string("headless_events: ") + call), std::string::npos) << call << out;
    // The potion's sound, and its healing effect on the hero's list.
    EXPECT_NE(afterPotion.find("headless_events: Sfx 32\n"), std::string::npos) << out;
    EXPECT_NE(afterPotion.find("headless_events: RoleStates 1\n"), std::string::npos) << out;
    // One kind changed: its index and count.
    EXPECT_NE(afterKill.find("headless_events: MonsterStatistics 2\n"), std::string::npos) << out;
    // The experience of the kill.
    EXPECT_NE(afterKill.find("headless_events: RoleData\n"), std::string::npos) << out;
    EXPECT_FALSE(dir.Exists("bugreport"));
}

// The game saved with the sheep in the hero's party and the guard at life 5 comes
// back from the file with the same persons on the same cells at the same lives.
TEST(ClientStateProgramTest, ASavedGameLoadsBackItsPersonsCellsAndLives)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, std::string(START_LINES) + SINGLE_PLAYER);
    SProcessOptions options = Options(dir);
    options.timeoutMs = 60000;
    options.inputSteps = {
        // Nothing hostile is left to start turn-based mode, where saving is refused;
        // the guard stops its round where it is, so that its cell after the load is
        // not a moment of its walk.
        {JOINED, 1, "kill_person bandit\nap_set_route 0 STAY\n"},
        {"Headless client: fx event 240: 1", 1, "add_ally 0 4 8\nfire_start\n", 3000},
        // The client learns of the sheep and of the guard's life in the next frames.
        {Utf8(u8"вступил в партию героя."), 1, "headless_objects\ngame_save test 1\n", 1000},
        {"Game was saved to file:", 1, "game_load 1\n"},
        {JOINED, 2, "headless_objects\n"},
        {JOINED, 2, "exit\n", 1000},
    };
    const SProcessResult result = RunProcess(Program(), dir.Path(), options);
    const std::string& out = result.output;
    ASSERT_FALSE(result.timedOut) << out;
    EXPECT_EQ(result.exitCode, 0) << out;

    const std::size_t saved = out.find("Game was saved to file: \"Saves\\slot1.sav\"\n");
    ASSERT_NE(saved, std::string::npos) << out;
    EXPECT_TRUE(dir.Exists("Saves/slot1.sav"));
    const std::size_t rejoined = out.find(JOINED, out.find("Server restarted", saved));
    ASSERT_NE(rejoined, std::string::npos) << out;
    const std::size_t before = out.rfind("headless_objects: ", saved);
    ASSERT_NE(before, std::string::npos) << out;
    const std::size_t listed = out.rfind(JOINED, before);
    const auto atSave = PersonsOf(out.substr(listed, saved - listed), HeroIdBefore(out, saved));
    const auto atLoad =
        PersonsOf(out.substr(rejoined), HeroIdBefore(out, out.find("headless_objects: ", rejoined)));

    ASSERT_EQ(atSave.size(), 4u) << out.substr(listed, saved - listed);
    for (const char* who : {"hero", "companion", "sheep", "guard"})
        ASSERT_EQ(atSave.count(who), 1u) << who << out.substr(listed, saved - listed);
    EXPECT_EQ(atSave.at("guard").life, 5);
    EXPECT_EQ(atSave.at("sheep").cell, "4,8");
    ASSERT_EQ(atLoad.size(), 4u) << out.substr(rejoined);
    for (const auto& [who, person] : atSave)
    {
        ASSERT_EQ(atLoad.count(who), 1u) << who << out.substr(rejoined);
        EXPECT_EQ(atLoad.at(who).life, person.life) << who << out.substr(rejoined);
        EXPECT_EQ(atLoad.at(who).cell, person.cell) << who << out.substr(rejoined);
    }
    // The sheep, named as it joins, follows the loaded hero as it followed the
    // saved one.
    const std::size_t followed = out.find(Utf8(u8"Персонаж \"Белянка\" вступил в партию героя."), saved);
    EXPECT_LT(followed, rejoined) << out;
    EXPECT_FALSE(dir.Exists("bugreport"));
}

// A line of a remote client goes to the server as "cmd ..."; the server takes only
// its protocol's lines from a client, so the second program's cheat, allowed by its
// own sv_cheats, leaves the host's hero as it was.
TEST(ClientStateProgramTest, ARemoteClientsCheatLeavesTheHostsMoneyAsItWas)
{
    const int hostPort = testing_support::FreeUdpPort();
    const std::string ports = "net_ip 127.0.0.1\nnet_hostport " + std::to_string(hostPort) + "\nnet_port " +
                              std::to_string(testing_support::FreeUdpPort()) + "\n";
    CTempDir first;
    CTempDir second;
    testing_support::CopyDemoGame(first, ports + START_LINES);
    testing_support::CopyDemoGame(
        second, "net_ip 127.0.0.1\nnet_hostport " + std::to_string(testing_support::FreeUdpPort()) +
                    "\nnet_port " + std::to_string(testing_support::FreeUdpPort()) + "\nsv_cheats 1\n");
    SProcessOptions a = Options(first);
    a.timeoutMs = 40000;
    a.inputSteps = {
        {JOINED, 1, "ch_give MON_1_0_1 5\nch_money 250\nch_money\n"},
        {Utf8(u8"Noname покинул игру."), 1, "ch_money\nexit\n"},
    };
    SProcessOptions b = Options(second);
    b.timeoutMs = 30000;
    b.inputSteps = {
        {"Client : Connected.", 1, "connect 127.0.0.1:" + std::to_string(hostPort) + "\n"},
        // The host hears what is said after the cheat, so the cheat's line went
        // before it.
        {"Headless client: joined the game as client 1", 1, "ch_money 999\nch_money\nsay after the cheat\n"},
        {"Noname say: after the cheat", 1, "exit\n", 500},
    };
    SProcessResult resultA;
    SProcessResult resultB;
    std::thread host([&] { resultA = RunProcess(Program(), first.Path(), a); });
    // The second starts once the host's own client is in.
    if (WaitForLog(first, "Client : Connected.", 20000))
        resultB = RunProcess(Program(), second.Path(), b);
    host.join();

    EXPECT_FALSE(resultB.timedOut) << resultB.output;
    EXPECT_EQ(resultB.exitCode, 0) << resultB.signal << resultB.output;
    // Forwarded, not refused and not run where it was typed.
    EXPECT_EQ(resultB.output.find("Error: cheats disabled"), std::string::npos) << resultB.output;
    EXPECT_EQ(resultB.output.find("money:"), std::string::npos) << resultB.output;
    ASSERT_FALSE(resultA.timedOut) << resultA.output;
    EXPECT_NE(resultA.output.find("Noname say: after the cheat"), std::string::npos) << resultA.output;
    EXPECT_EQ(resultA.exitCode, 0) << resultA.output;
    EXPECT_EQ(testing_support::CountOf(resultA.output, "money: 250\n"), 2u) << resultA.output;
    EXPECT_EQ(resultA.output.find("money: 999"), std::string::npos) << resultA.output;
}
