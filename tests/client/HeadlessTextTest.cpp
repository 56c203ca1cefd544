// The headless client's own command for looking at the host's text tables.
#include "CountingManager.h"
#include "runtime/ArgList.h"
#include "runtime/NameTable.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

// Runs the headless_text command without a host. A recorder takes the place of the engine's
// command system, the client's init function registers its handlers there, and Run hands one of
// them a parsed line and returns what it printed. First number 5 looks an id up in the interface
// texts, 6 in the hints.
extern "C" void GetClientAPI(SEngineApi* engine, SClientApi* table);

namespace
{
class CCommandRecorder final : public CCmdSystem
{
  public:
    int32_t RegisterVariable(const char*, CCVar*) override { return 0; }
    int32_t RegisterCommand(const char* name, PFN_CmdHandler handler, uint32_t) override
    {
        handlers[name] = handler;
        return static_cast<int32_t>(handlers.size());
    }
    const char* Complete(const char*, int32_t) override { return nullptr; }
    void ExecFile(const char*) override {}
    int32_t ExecuteCmd(const char*, int32_t) override { return CMD_UNKNOWN; }

    // The line holds the arguments alone, without the command's name. at() throws when the handler
    // is not registered, so init has to run first.
    std::string Run(const char* line)
    {
        CArgList args;
        args.Parse(line);
        testing::internal::CaptureStdout();
        handlers.at("headless_text")(&args);
        return testing::internal::GetCapturedStdout();
    }

    std::map<std::string, PFN_CmdHandler> handlers;
};
} // namespace

TEST(HeadlessTextTest, PrintsATextOfTheInterfaceOrTheHintsTable)
{
    // The tables take their blocks from the system's manager.
    CManagerScope manager;
    CNameTable interfaceTexts(4);
    CNameTable hints(4);
    ASSERT_EQ(interfaceTexts.Add("Start", 3), 1);
    ASSERT_EQ(hints.Add("Hint one", 1), 1);
    CCommandRecorder commands;
    SEngineApi engine;
    std::memset(&engine, 0, sizeof(engine));
    engine.m_pCmdSystem = &commands;
    engine.m_pUserInterfaceTexts = &interfaceTexts;
    engine.m_pHintTexts = &hints;
    SClientApi table;
    std::memset(&table, 0, sizeof(table));
    GetClientAPI(&engine, &table);
    // Googletest allows one stdout capture at a time, so this one must end before Run starts its
    // own.
    testing::internal::CaptureStdout();
    table.m_pfnInit();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(commands.handlers.count("headless_text"), 1u);

    // The tables share no id, so a lookup in the wrong one would print (none). An unknown table
    // number also prints (none), while a missing id prints the usage line.
    EXPECT_EQ(commands.Run("6 1"), "headless_text 6 1: Hint one\n");
    EXPECT_EQ(commands.Run("5 3"), "headless_text 5 3: Start\n");
    EXPECT_EQ(commands.Run("6 2"), "headless_text 6 2: (none)\n");
    EXPECT_EQ(commands.Run("7 1"), "headless_text 7 1: (none)\n");
    EXPECT_EQ(commands.Run("6"), "usage: headless_text <5|6> <id>\n");
    testing::internal::CaptureStdout();
    table.m_pfnShutdown();
    testing::internal::GetCapturedStdout();
}
