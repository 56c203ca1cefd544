// The location in the host: the file system keeping loose files inside the game
// folder, a location loaded from an archive through the host's objects with its
// console command, and Tarvenhold showing the demo location to a person at the
// terminal, but not while a level is entered.
#include "HostFixtures.h"
#include "TestSupport.h"
#include "gamedata/HostLocationMap.h"
#include "host/FileSystem.h"
#include "host/GameLibraries.h"
#include "host/HostMain.h"
#include "runtime/ExecContext.h"
#include "runtime/Services.h"
#include "runtime/Sprite.h"
#include "runtime/api/CmdSystem.h"
#include "tools/datatool/LocationWriter.h"
#include "tools/datatool/PakWriter.h"
#include "tools/datatool/SpriteWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

using testing_support::CTempDir;

namespace
{
std::string BaseName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

TEST(LocationHostTest, LooseFilesAreReadFromTheGameFolderOnly)
{
    CTempDir game;
    CTempDir beside;
    game.Write("inside.txt", "in");
    game.Write("sub/deeper.txt", "deep");
    beside.Write("secret.txt", "out");
    game.Write("Data/x.pak", BuildPak({{"odd\\..\\member.txt", "member", false}}));
    testing_support::CGameFolder folder;
    ASSERT_NO_FATAL_FAILURE(folder.Enter(game.Path()));
    {
        CFileSystem fs;
        fs.AddPakDirectory("Data");
        const std::string refused[] = {
            "/etc/hostname",
            beside.File("secret.txt"),
            "..\\" + BaseName(beside.Path()) + "\\secret.txt",
            "../" + BaseName(beside.Path()) + "/secret.txt",
            "sub\\..\\inside.txt",
            "\\etc\\hostname",
            "C:\\inside.txt",
        };
        for (const std::string& name : refused)
        {
            EXPECT_EQ(fs.Open(name.c_str(), 0), 0) << name;
            EXPECT_EQ(fs.Exists(name.c_str(), 0), 0) << name;
        }
        const char* const allowed[] = {"inside.txt", "sub\\deeper.txt", "SUB/Deeper.TXT", "..inside"};
        for (const char* name : allowed)
        {
            int handle = fs.Open(name, 0);
            EXPECT_EQ(handle != 0, std::string(name) != "..inside") << name;
            fs.Close(&handle);
        }
        // Archive members are found by their stored names as before.
        int member = fs.Open("odd\\..\\member.txt", 0);
        EXPECT_NE(member, 0);
        fs.Close(&member);
        fs.Shutdown();
    }
    folder.Leave();
}

// A game folder whose Data/levels.pak holds one location, with the host started in it.
class LocationHostStartupTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        SLvlFile lvl;
        lvl.columns = 2;
        lvl.rows = 2;
        lvl.cells.resize(4);
        lvl.adsc.Add({0x1, 0, 0, 10, 20, "lamp"});
        lvl.tdsc.Add({0, 0, 4, 4, "porch"});
        SSefFile sef;
        sef.pack = "keep";
        sef.weather = 2;
        SPakMember mask{"levels\\pack\\keep\\bitmaps\\triggers\\trigger_0.bmp", Bmp(), true};
        m_dir.Write("Data/levels.pak", BuildPak({{"levels\\multiplayer\\keep\\keep.sef", BuildSef(sef), true},
                                                 {"levels\\lvl\\keep.lvl", BuildLvl(lvl), true},
                                                 mask}));
        testing_support::WriteMinimalMagicScripts(m_dir);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        m_previous = here;
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
        HostStartup();
    }
    void TearDown() override
    {
        HostShutdown();
        EXPECT_EQ(g_pLocation, nullptr);
        EXPECT_EQ(chdir(m_previous.c_str()), 0);
    }

    static std::string Bmp()
    {
        testing_support::SBmpPicture mask;
        mask.palette = {0xFF00FF, 0xFFFFFF};
        mask.width = mask.height = 2;
        mask.pixels = {1, 0, 0, 1};
        return testing_support::WriteBmp(mask);
    }

    CTempDir m_dir;
    std::string m_previous;
};

TEST_F(LocationHostStartupTest, LocationFromAnArchiveAndItsConsoleCommand)
{
    ASSERT_NE(g_pLocation, nullptr);
    FillEngineTable();
    EXPECT_EQ(g_engineApi.m_pLocation, g_pLocation);
    CLocationMap* location = g_engineApi.m_pLocation;
    location->Load("keep");
    EXPECT_EQ(location->GetWeather(), 0x10002u);
    EXPECT_EQ(location->GetSubGridSize().m_x, 4);
    ASSERT_EQ(location->FindTdsc("porch"), 0);
    EXPECT_EQ(location->GetTriggerBitmaps()[0].m_width, 2u);

    SetExecContext(EXEC_CLIENT);
    g_pCmdSystem->ExecuteCmd("set_anim_object_visibility lamp 1", 0);
    EXPECT_EQ(location->GetAdsc(0)->m_flags, 0x3u);
    g_pCmdSystem->ExecuteCmd("set_anim_object_visibility lamp 0", 0);
    EXPECT_EQ(location->GetAdsc(0)->m_flags, 0x1u);
    g_pCmdSystem->ExecuteCmd("set_anim_object_visibility nobody 1", 0);
    g_pCmdSystem->ExecuteCmd("set_anim_object_visibility", 0);
    EXPECT_EQ(location->GetAdsc(0)->m_flags, 0x1u);
    SetExecContext(EXEC_STARTUP);
}

TEST(LocationProgramTest, TheDemoLocationAtTheTerminal)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "");
    testing_support::SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.input = "headless_location demo\nheadless_location ..\\demo\nheadless_location nowhere\n"
                    "headless_location demo\nexit\n";
    auto result =
        testing_support::RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const char* const expected[] = {
        "location demo: ",
        "pack demo, folder levels\\multiplayer\\demo\n",
        "grid 8 x 6 cells (16 x 12 sub-cells), map 768 x 432\n",
        "weather 0x10001, flags 0x0\n",
        "descriptions 1, objects 2, animated 1\n",
        "Can't open file '..\\demo'\n",
        "Can't open file 'levels\\multiplayer\\nowhere\\nowhere.sef'\n",
        "Headless client: shut down",
    };
    std::size_t at = 0;
    for (const char* line : expected)
    {
        std::size_t found = result.output.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << result.output;
        at = found;
    }
    // The title is Windows-1251 in the text table and UTF-8 on the terminal.
    EXPECT_NE(result.output.find(reinterpret_cast<const char*>(u8"location demo: Демо: двор у ворот")),
              std::string::npos);
    // The program ran on after the refusal and loaded the location again.
    EXPECT_NE(result.output.find("location demo", result.output.find("nowhere.sef")), std::string::npos);
}
} // namespace

// The location map is the game's: while a level is entered the look at another
// location is refused, as soon as the game starts and also after the game flag
// went (the server keeps its level until it spawns again).
TEST(LocationProgramTest, TheLocationCommandLeavesAnEnteredLevelAlone)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "");
    testing_support::SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    const std::string refused = "headless_location: a level is entered\n";
    options.inputSteps = {
        // Joined with no level entered: the look is the player's. Then a game
        // starts: the next line comes before this client hears of the level.
        {"joined the game as client 0", 1,
         "headless_location demo\ngv_in_game 1\nd_location demo\nsingle_start\nheadless_location demo\n"},
        // Joined the level, and the game flag taken away: the server keeps it.
        {"joined the game as client 0", 2, "gv_in_game 0\nheadless_location demo\nexit\n"},
    };
    auto result =
        testing_support::RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::size_t refusals = 0;
    for (std::size_t at = result.output.find(refused); at != std::string::npos;
         at = result.output.find(refused, at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 2u) << result.output;
    // Only the look before the game loaded a location.
    const std::size_t first = result.output.find("location demo: ");
    ASSERT_NE(first, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("location demo: ", first + 1), std::string::npos) << result.output;
}
