// The server's console commands at the terminal of the real Tarvenhold, in a copy of
// the demo game started straight into its level with cheats allowed: the hero's
// money, the refusal of cheats, a location name that is no plain name, the persons'
// commands, the dialogs' batch compile, an ally and the test script; and a second
// program joined over UDP whose cheat never reaches the host's world.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

// The terminal shows the texts in UTF-8.
std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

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

// Waits until the program's log holds the text: the log is written line by line.
bool WaitForLog(const CTempDir& dir, const std::string& text, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        std::ifstream in(dir.File("Logfile.log"), std::ios::binary);
        std::stringstream log;
        log << in.rdbuf();
        if (log.str().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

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
