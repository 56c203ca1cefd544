// The console command a lost connection queues, run in the host with the real
// headless client bound: the game is left and the client shows its error screen.
#include "TestSupport.h"
#include "client/HeadlessRecord.h"
#include "host/GameLibraries.h"
#include "host/HostMain.h"
#include "platform/Module.h"
#include "runtime/CVarList.h"
#include "runtime/ExecContext.h"
#include "runtime/Services.h"
#include "runtime/api/CmdSystem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>

namespace
{
// The host started in a game folder of its own, both real libraries bound.
class ConnectionErrorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        testing_support::WriteMinimalMagicScripts(m_game);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        m_here = here;
        ASSERT_EQ(chdir(m_game.Path().c_str()), 0);
        HostStartup();
        LoadGameLibraries("Server.dll", "Client.dll");
    }
    void TearDown() override
    {
        UnloadGameLibraries();
        HostShutdown();
        EXPECT_EQ(chdir(m_here.c_str()), 0);
    }

    testing_support::CTempDir m_game;
    std::string m_here;
};
} // namespace

TEST_F(ConnectionErrorTest, TheGameIsLeftAndTheErrorScreenShown)
{
    auto record =
        reinterpret_cast<PFN_GetHeadlessRecord>(plat::GetModuleSymbol(g_hClientLib, "GetHeadlessRecord"));
    ASSERT_NE(record, nullptr);
    gv_in_game->SetInt(1);
    const int32_t context = GetExecContext();
    SetExecContext(EXEC_CLIENT);
    g_pCmdSystem->ExecuteCmd("connection_error (Server quit.)", 0);
    SetExecContext(context);
    // Only the integer: the text keeps what it said.
    EXPECT_EQ(gv_in_game->m_nValue, 0);
    EXPECT_STREQ(gv_in_game->m_value, "1");
    const std::vector<std::string>& events = record()->m_events;
    EXPECT_NE(std::find(events.begin(), events.end(), "ShowScreen 7 -1"), events.end());
}
