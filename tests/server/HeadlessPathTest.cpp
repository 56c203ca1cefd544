// The inspection command headless_path through the handler the server registers:
// its usage line, a server without a level, a way and no way.
#include "FakeLocation.h"
#include "ServerFixture.h"
#include "runtime/ArgList.h"
#include "server/core/ServerCommands.h"
#include "server/world/PathFinder.h"

#include <map>
#include <string>

using servertest::ServerTest;

namespace
{
// Keeps the handlers the server registers, to run them by name.
class CHandlerRegistry final : public CCmdSystem
{
  public:
    int32_t RegisterVariable(const char*, CCVar*) override { return 0; }
    int32_t RegisterCommand(const char* name, PFN_CmdHandler handler, uint32_t) override
    {
        m_handlers[name] = handler;
        return static_cast<int32_t>(m_handlers.size());
    }
    const char* Complete(const char*, int32_t) override { return nullptr; }
    void ExecFile(const char*) override {}
    int32_t ExecuteCmd(const char*, int32_t) override { return CMD_OK; }

    std::map<std::string, PFN_CmdHandler> m_handlers;
};

class HeadlessPathTest : public ServerTest
{
  protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        CCmdSystem* previous = g_pCmdSystem;
        g_pCmdSystem = &m_registry;
        RegisterServerCommands();
        g_pCmdSystem = previous;
        ASSERT_EQ(m_registry.m_handlers.count("headless_path"), 1u);
    }
    std::string Run(const char* arguments)
    {
        CArgList args;
        args.Parse(arguments);
        m_fake.m_printed.clear();
        m_registry.m_handlers["headless_path"](&args);
        std::string text;
        for (const std::string& line : m_fake.m_printed)
            text += line + "|";
        return text;
    }

    CHandlerRegistry m_registry;
};
} // namespace

TEST_F(HeadlessPathTest, UsageNoLevelAWayAndNoWay)
{
    EXPECT_EQ(Run("3 8 12"), "usage: headless_path <x0> <y0> <x1> <y1>|");
    EXPECT_EQ(Run("3 8 12 8"), "headless_path: no level|");
    m_fake.m_location.Draw({"################", "################", "##......##....##", "##......##....##",
                            "##......##....##", "##......##....##", "##............##", "##............##",
                            "##......##....##", "##......##....##", "################", "################"});
    ASSERT_EQ(g_pPathFinder->Init(&m_fake.m_location), 1);
    EXPECT_EQ(Run("3 8 12 8"), "headless_path: (11, 7) (12, 8)|");
    EXPECT_EQ(Run("3 8 8 4"), "headless_path: no way|");
    EXPECT_EQ(Run("0 0 99 99"), "headless_path: no way|");
    // A body on the way is walked round; one on the goal leaves no way.
    g_pPathFinder->SetCellOwner(11, 7, 4);
    EXPECT_NE(Run("3 8 12 8"), "headless_path: (11, 7) (12, 8)|");
    g_pPathFinder->SetCellOwner(12, 8, 4);
    EXPECT_EQ(Run("3 8 12 8"), "headless_path: no way|");
}
