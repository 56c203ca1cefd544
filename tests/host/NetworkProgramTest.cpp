// Real Tarvenhold processes on the network: a dedicated server and a second
// program that joins it over UDP on 127.0.0.1, and the host commands that work on
// files of the game folder, typed at the headless client.
#include "TestSupport.h"

#include "platform/Socket.h"
#include "runtime/MemStream.h"
#include "runtime/SaveFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;
using testing_support::SProcessResult;

namespace
{
void Install(const CTempDir& dir, const std::string& ini)
{
    std::string bin = testing_support::BinaryFolder();
    for (const char* file : {"Tarvenhold", "Server.so", "Client.so"})
        testing_support::CopyFile(bin + "/" + file, dir.File(file));
    dir.Write("tarvenhold.ini", ini);
    testing_support::WriteMinimalMagicScripts(dir);
}

// The demo game's data and scripts (its tribes and the world's variables a new
// game reads among them), for folders that enter its level.
void InstallDemoData(const CTempDir& dir)
{
    std::string demo = __FILE__;
    demo = demo.substr(0, demo.rfind("/tests/host/")) + "/demo";
    std::filesystem::copy(demo + "/Data", dir.File("Data"), std::filesystem::copy_options::recursive);
    std::filesystem::copy(demo + "/scripts", dir.File("scripts"),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

SProcessOptions Options(const CTempDir& dir)
{
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    return options;
}


bool Has(const SProcessResult& result, const std::string& text)
{
    return result.output.find(text) != std::string::npos;
}
} // namespace

TEST(NetworkProgramTest, ASecondProgramJoinsADedicatedServerOverUdp)
{
    const int serverPort = testing_support::FreeUdpPort();
    const int otherServerPort = testing_support::FreeUdpPort();
    const int clientPort = testing_support::FreeUdpPort();
    CTempDir a;
    CTempDir b;
    // The dedicated server plays the demo level; the joining client loads it too.
    Install(a, "sv_dedicated 1\ngv_in_game 1\nd_location demo\nnet_ip 127.0.0.1\nnet_hostport " +
                   std::to_string(serverPort) + "\n");
    InstallDemoData(a);
    InstallDemoData(b);
    Install(b, "net_ip 127.0.0.1\nnet_hostport " + std::to_string(otherServerPort) + "\nnet_port " +
                   std::to_string(clientPort) + "\n");

    // The dedicated server has no console: it runs until it is stopped.
    SProcessResult server;
    std::atomic<bool> clientDone{false};
    SProcessOptions serverOptions = Options(a);
    serverOptions.timeoutMs = 15000;
    serverOptions.signalFlag = &clientDone;
    std::thread serverThread([&] { server = RunProcess(a.File("Tarvenhold"), a.Path(), serverOptions); });

    SProcessOptions clientOptions = Options(b);
    clientOptions.timeoutMs = 10000;
    clientOptions.inputSteps = {
        // The first join is the program's own server, the second the remote one.
        {"Headless client: joined the game as client 0", 1,
         "connect 127.0.0.1:" + std::to_string(serverPort) + "\n"},
        // "exit" ends this program, not the remote server.
        {"Headless client: joined the game as client 0", 2, "exit\n"},
    };
    SProcessResult client = RunProcess(b.File("Tarvenhold"), b.Path(), clientOptions);
    clientDone = true;
    serverThread.join();
    EXPECT_EQ(server.exitCode, 0) << server.output;

    EXPECT_FALSE(client.timedOut) << client.output;
    EXPECT_EQ(client.exitCode, 0) << client.output;
    EXPECT_TRUE(Has(client, "Client : Connecting to 127.0.0.1:" + std::to_string(serverPort) + "..."))
        << client.output;
    EXPECT_TRUE(Has(client, "Client : Connected.")) << client.output;

    // The server names the client by its name alone.
    EXPECT_TRUE(Has(server, "\nNoname connected\n")) << server.output;
    for (const char* step :
         {"FetchSyncCVars", "FetchSounds", "FetchBaselines", "FetchItemBaselines", "FetchQuestsBaselines"})
        EXPECT_TRUE(Has(server, std::string("   ") + step + " ")) << step << "\n" << server.output;
}

TEST(NetworkProgramTest, HostCommandsOnTheGameFolder)
{
    CTempDir dir;
    Install(dir, "gv_is_multiplayer 0\n");
    dir.Write("Video/.keep", "");
    // Whole sections with their phase files (header and five empty phases), since
    // start-up loads every magic.
    dir.Write("scripts/magic.scr", "magic: \"Fire\"\n{\n    school \"ELEMENTALS\"\n}\nmagic: \"Air\"\n{\n}\n");
    dir.Write("magic/Fire.mdf", std::string(28, '\0'));
    dir.Write("magic/Air.mdf", std::string(28, '\0'));
    // The reset before a load reads the tribes.
    dir.Write("scripts/tribes.scr", "Tribes: { hero }\n[hero] { }\n");
    const uint16_t when[8] = {};
    uint8_t head[SAVE_HEADER_SIZE];
    WriteSaveHeader(MakeSaveHeader("test", when), head);
    const std::string header(reinterpret_cast<const char*>(head), SAVE_HEADER_SIZE);
    auto save = [&](int version, std::size_t size)
    {
        std::string bytes = header;
        bytes[20] = static_cast<char>(version);
        return bytes.substr(0, size);
    };
    // A whole file for slot 1: the host checks all of it before it loads.
    CBlockStream body;
    body.BeginBlock("BT_INFO ");
    body.EndBlock();
    CMemStream file;
    file.Write(head, SAVE_HEADER_SIZE);
    file.WriteCompressed(body, 3);
    file.WriteLong(0);
    dir.Write("Saves/slot1.sav", std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize()));
    dir.Write("Saves/slot2.sav", save(16, 104));
    dir.Write("Saves/slot3.sav", save(17, 20));

    SProcessOptions options = Options(dir);
    options.inputSteps = {
        {"Headless client: start 1", 1,
         "rec_demo ../x\nrec_demo a\ngame_load 2\ngame_load 3\ngame_load 7\nd_location\n"},
        {"d_location is", 1, "game_load 1\nd_location\n"},
        {"d_location is", 2, "choice_magic\n"},
        {"Number of the entry", 1, "2\nd_test_magic\nchoice_magic\n"},
        {"Number of the entry", 2, "0\nd_test_magic\nexit\n"},
    };
    SProcessResult result = RunProcess(dir.File("Tarvenhold"), dir.Path(), options);
    EXPECT_EQ(result.exitCode, 0) << result.output;

    // Only one plain name inside "Video", and exactly the mark.
    EXPECT_FALSE(dir.Exists("x"));
    EXPECT_TRUE(dir.Exists("Video/a"));
    EXPECT_EQ(dir.Read("Video/a"), "VID");
    // Versions 16 and a file of 20 bytes change nothing; 17 loads slot 1.
    EXPECT_TRUE(Has(result, "Can't load \"Saves\\slot2.sav\": version 16")) << result.output;
    EXPECT_TRUE(Has(result, "Can't load \"Saves\\slot3.sav\": not a savegame")) << result.output;
    EXPECT_TRUE(Has(result, "Can't load \"Saves\\slot7.sav\": no such file")) << result.output;
    const std::size_t first = result.output.find("d_location is \"\"");
    EXPECT_NE(first, std::string::npos) << result.output;
    EXPECT_NE(result.output.find("d_location is \"1\"", first), std::string::npos) << result.output;
    // The list is sorted: entry 2 is "Fire"; cancelling keeps it.
    EXPECT_TRUE(Has(result, " 1. Air")) << result.output;
    EXPECT_TRUE(Has(result, " 2. Fire")) << result.output;
    const std::size_t chosen = result.output.find("d_test_magic is \"Fire\"");
    EXPECT_NE(chosen, std::string::npos) << result.output;
    EXPECT_NE(result.output.find("d_test_magic is \"Fire\"", chosen + 1), std::string::npos) << result.output;
}
