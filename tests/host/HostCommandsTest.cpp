// The host's commands that hand their work to Server, the client library or the
// network server, on the host's real objects with a recording server object and
// user interface in the libraries' place: each command reaches its target, and a
// level that cannot be opened is refused before the current one is left.
#include "NullGameServer.h"
#include "TestSupport.h"
#include "gamedata/HostLocationMap.h"
#include "host/GameLibraries.h"
#include "host/HostMain.h"
#include "net/NetServer.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/ExecContext.h"
#include "runtime/Services.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/IGameServer.h"
#include "tools/datatool/LocationWriter.h"
#include "tools/datatool/PakWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

using testing_support::CTempDir;

namespace
{
std::vector<std::string> s_calls;
std::vector<std::string> s_printed;

void Call(const std::string& line)
{
    s_calls.push_back(line);
}

void CapturePrint(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    s_printed.emplace_back(text);
}

// The client's shutdown word is the host's bound flag.
void NoShutdown() {}

class CRecordingGameServer final : public CNullGameServer
{
  public:
    void ResetGame() override { Call("ResetGame"); }
    void EnterLevel(const char* name, int32_t load) override
    {
        Call("EnterLevel " + std::string(name) + " " + std::to_string(load) + " random " +
             std::to_string(gv_random_location->m_nValue));
    }
    void UnloadLevel() override { Call("UnloadLevel"); }
    void TestWeather() override { Call("TestWeather"); }
    void TestDialog() override { Call("TestDialog"); }
};

class CRecordingUi final : public IClientUi
{
  public:
    void Reserved0() override {}
    void Reserved1() override {}
    void ShowScreen(int32_t screen, int32_t argument) override
    {
        Call("ShowScreen " + std::to_string(screen) + " " + std::to_string(argument));
    }
};

// A game folder with the single-player levels "keep" (whole), "hollow" (its pack
// has no block file) and "bare" (its pack name is not quoted), and the host started
// in it with its local server spawned, no level entered.
class HostCommandsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        SLvlFile lvl;
        lvl.columns = 2;
        lvl.rows = 2;
        lvl.cells.resize(4);
        SSefFile keep;
        keep.pack = "keep";
        SSefFile hollow;
        hollow.pack = "nowhere";
        SSefFile bare;
        bare.pack = "keep";
        bare.quotePack = false;
        m_dir.Write("Data/levels.pak",
                    BuildPak({{"levels\\single\\keep\\keep.sef", BuildSef(keep), true},
                              {"levels\\single\\hollow\\hollow.sef", BuildSef(hollow), true},
                              {"levels\\single\\bare\\bare.sef", BuildSef(bare), true},
                              {"levels\\lvl\\keep.lvl", BuildLvl(lvl), true}}));
        testing_support::WriteMinimalMagicScripts(m_dir);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        m_previous = here;
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
        m_context = GetExecContext();
        HostStartup();
        g_serverApi.m_pGameServer = &m_server;
        g_clientApi.m_pfnShutdown = NoShutdown;
        g_clientApi.m_pfnConsolePrint = CapturePrint;
        g_clientApi.m_pUi = &m_ui;
        // Single-player: the network server opens no sockets.
        gv_is_multiplayer->SetInt(0);
        g_pNetServer->SpawnServer(0);
        SetExecContext(EXEC_CLIENT);
        s_calls.clear();
        s_printed.clear();
    }
    void TearDown() override
    {
        g_serverApi.m_pGameServer = nullptr;
        g_clientApi = SClientApi{};
        HostShutdown();
        SetExecContext(m_context);
        EXPECT_EQ(chdir(m_previous.c_str()), 0);
    }

    void Run(const char* line) { g_pCmdSystem->ExecuteCmd(line, 0); }

    CTempDir m_dir;
    std::string m_previous;
    int32_t m_context = EXEC_STARTUP;
    CRecordingGameServer m_server;
    CRecordingUi m_ui;
};
} // namespace

TEST_F(HostCommandsTest, TestCommandsReachServerAndTheUserInterface)
{
    const struct
    {
        const char* line;
        const char* call;
    } cases[] = {
        {"test_weather", "TestWeather"},
        {"test_dialog", "TestDialog"},
        {"test_inv", "ShowScreen 14 -1"},
    };
    for (const auto& c : cases)
    {
        s_calls.clear();
        Run(c.line);
        EXPECT_EQ(s_calls, std::vector<std::string>{c.call}) << c.line;
    }
    // Without the libraries bound the calls are skipped.
    g_serverApi.m_pGameServer = nullptr;
    g_clientApi.m_pfnShutdown = nullptr;
    s_calls.clear();
    for (const auto& c : cases)
        Run(c.line);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(HostCommandsTest, MapAndLoadAreaLeaveTheLevelAndEnterTheNamedOne)
{
    gv_in_game->SetInt(1);
    Run("load_area keep");
    Run("map keep");
    // The random flag is what the server reads while it enters the level.
    const std::vector<std::string> expected = {"UnloadLevel", "EnterLevel keep 0 random 1", "UnloadLevel",
                                               "EnterLevel keep 0 random 0"};
    EXPECT_EQ(s_calls, expected);
    EXPECT_STREQ(d_location->m_value, "keep");
    EXPECT_TRUE(s_printed.empty());
}

TEST_F(HostCommandsTest, ALevelThatCannotBeOpenedLeavesTheGameWhereItWas)
{
    gv_in_game->SetInt(1);
    Run("map keep");
    ASSERT_EQ(s_calls.size(), 2u);
    const struct
    {
        const char* line;
        const char* level;
    } cases[] = {
        {"map nosuch", "nosuch"}, {"load_area nosuch", "nosuch"}, {"map ..\\keep", "..\\keep"},
        {"map hollow", "hollow"}, {"load_area bare", "bare"},
    };
    for (const auto& c : cases)
    {
        s_calls.clear();
        s_printed.clear();
        gv_change_location->m_nValue = 0;
        Run(c.line);
        EXPECT_TRUE(s_calls.empty()) << c.line;
        EXPECT_STREQ(d_location->m_value, "keep") << c.line;
        EXPECT_EQ(gv_random_location->m_nValue, 0) << c.line;
        EXPECT_EQ(gv_change_location->m_nValue, 0) << c.line;
        // The line is the one the location's own loading throws.
        std::string thrown;
        try
        {
            g_pLocation->Load(c.level);
        }
        catch (const CException& e)
        {
            thrown = e.GetMessage();
        }
        EXPECT_FALSE(thrown.empty()) << c.line;
        EXPECT_EQ(s_printed, std::vector<std::string>{thrown}) << c.line;
        if (c.line == cases[0].line)
        {
            EXPECT_EQ(thrown, "Can't open file 'levels\\single\\nosuch\\nosuch.sef'");
        }
    }
}

// A game started from the menu in a mistyped level says so and stays in the menu;
// from the menu's own settings (not in a game) it starts as always.
TEST_F(HostCommandsTest, ASingleStartInALevelThatCannotBeOpenedStaysInTheMenu)
{
    gv_in_game->SetInt(1);
    d_location->SetString("nosuch");
    Run("single_start");
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(s_printed, std::vector<std::string>{"Can't open file 'levels\\single\\nosuch\\nosuch.sef'"});
    d_location->SetString("keep");
    Run("single_start");
    EXPECT_EQ(s_calls.back(), "EnterLevel keep 0 random 0");
}
