// The console on the host's real objects: the command system's rules, the
// queue, the configuration file, completion and listings, the manager's
// create/set/get semantics and the declared variables.
#include "host/Console.h"
#include "HostFixtures.h"
#include "TestSupport.h"
#include "host/HostCVarManager.h"
#include "host/HostCmdSystem.h"
#include "host/DefaultAllocator.h"
#include "host/GameLibraries.h"
#include "host/HostGlobals.h"
#include "runtime/ExecContext.h"
#include "net/NameRegistry.h"
#include "runtime/Allocation.h"
#include "runtime/ArgList.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/api/VarTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
// Both buffers are file-level because the print hook and the command handlers are plain functions
// that carry no pointer to the fixture. SetUp empties both, but Run empties only this one, so a
// test that counts handler calls over several steps has to clear s_handled itself.
std::vector<std::string> s_printed;
std::vector<std::vector<std::string>> s_handled; // the arguments each fake command got

// Each call becomes one entry with no line end added, so a command that prints three times leaves
// three entries. Text past 2047 characters is cut by the buffer.
void CapturePrint(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    s_printed.emplace_back(text);
}

// Stores the arguments, then one more entry made of "|" and the slot just past the count. That
// extra entry shows what stale text a handler would find there: two arguments x and y are recorded
// as "x", "y", "|y".
void RecordArgs(CArgList* args)
{
    std::vector<std::string> got;
    for (int i = 0; i < args->m_count; ++i)
        got.emplace_back(args->GetString(i));
    // The slot after the last argument, which handlers reading past the count see.
    got.emplace_back(std::string("|") + args->GetString(args->m_count));
    s_handled.push_back(got);
}

// Gives each test a newly built manager and command system with the host's real declarations, so
// changed values and extra commands do not leak from one test into the next. The context, the quit
// flags and the print hook are globals that outlive the fixture, which is why they are set and put
// back by hand.
class ConsoleTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedContext = GetExecContext();
        CreateDefaultAllocator();
        g_pCVarManager = SYS_NEW CHostCVarManager;
        g_pCmdSystem = SYS_NEW CHostCmdSystem;
        // The manager and the command system both exist before anything is registered: the
        // variables are declared through the manager passed here, and their names must also be
        // known to the console, as the name count checked further down shows.
        RegisterHostCVars(g_pCVarManager);
        RegisterHostCommands();
        g_clientApi.m_pfnConsolePrint = CapturePrint;
        // Tests begin as the client, where constants are refused. A test that needs to assign a
        // constant or see deferred commands switches to EXEC_STARTUP itself.
        SetExecContext(EXEC_CLIENT);
        g_bQuit = g_bRestart = 0;
        s_printed.clear();
        s_handled.clear();
    }
    void TearDown() override
    {
        g_clientApi.m_pfnConsolePrint = nullptr;
        testing_support::DestroyHostConsole();
        SetExecContext(m_savedContext);
        g_bQuit = g_bRestart = 0;
    }

    CHostCmdSystem& Cmd() { return *HostCmdSystem(); }
    CHostCVarManager& Vars() { return *static_cast<CHostCVarManager*>(g_pCVarManager); }
    // Clearing the capture first means Printed() afterwards holds the output of this one line. The
    // handler log is left alone, so several runs can be compared together.
    int32_t Run(const char* line)
    {
        s_printed.clear();
        return Cmd().Execute(line);
    }
    // A line end is added after each captured entry, so expected texts end in "\n" and a silent
    // command compares equal to "".
    std::string Printed() const
    {
        std::string all;
        for (const std::string& line : s_printed)
            all += line + "\n";
        return all;
    }

    int32_t m_savedContext = EXEC_STARTUP;
};

// A small script-variable table: name -> (type, number, text).
class CFakeVarTable final : public CVarTable
{
  public:
    // The type decides which of the other two fields counts. The number is a double so that a full
    // 32-bit unsigned value such as 4294967295 is held exactly.
    struct SVar
    {
        int32_t type;
        double number;
        const char* text;
    };
    std::map<std::string, SVar> m_vars;
    std::vector<std::string> m_calls;

    int32_t Delete(const char*) override { return 0; }
    // Null comes back for a missing name, for a variable of another type and for a string variable
    // whose text is null. A caller has to ask GetType to tell these apart.
    const char* GetString(const char* name) override
    {
        auto it = m_vars.find(name);
        return it != m_vars.end() && it->second.type == VAR_STRING ? it->second.text : nullptr;
    }
    int32_t GetStringChecked(const char*, const char**) override { return -1; }
    // A missing name and a string variable both read as 0.0, so the result alone does not prove
    // that the variable exists.
    double GetNumber(const char* name) override
    {
        auto it = m_vars.find(name);
        return it != m_vars.end() && it->second.type != VAR_STRING ? it->second.number : 0.0;
    }
    int32_t GetNumberChecked(const char*, double*) override { return -1; }
    // The -1 for a missing name is what lets the console report it as unknown rather than show an
    // empty value.
    int32_t GetType(const char* name) override
    {
        auto it = m_vars.find(name);
        return it != m_vars.end() ? it->second.type : -1;
    }
    int32_t Create(const char*, int32_t, double) override { return -1; }
    // The setters log the call and leave m_vars unchanged, so a test sees exactly what the console
    // asked for. std::to_string writes six decimals, which is why 2.5 is logged as "2.500000".
    int32_t SetNumber(const char* name, double value) override
    {
        m_calls.push_back("SetNumber " + std::string(name) + " " + std::to_string(value));
        return -1;
    }
    int32_t SetString(const char* name, const char* text) override
    {
        m_calls.push_back("SetString " + std::string(name) + " " + text);
        return -1;
    }
};

// The command system takes a function as its source of script variables, so the table reaches it
// through this pointer. The table itself is a local of the test, which therefore resets the
// pointer before it ends.
CFakeVarTable* s_pFakeTable = nullptr;
CVarTable* FakeTable()
{
    return s_pFakeTable;
}
} // namespace

TEST_F(ConsoleTest, VariablesShowSetAndRefuseByTheirFlags)
{
    EXPECT_EQ(Run("sv_cheats"), CMD_OK);
    EXPECT_EQ(Printed(), "sv_cheats is \"0\"\n");

    // The rows share one console and run in order, so an assignment that succeeds stays in force
    // for the later checks. cl_username is refused in the client context and then accepted in
    // EXEC_STARTUP. Context 7 is none of the three defined ones, and a constant is refused there
    // too. A line of separators alone holds no command word and counts as unknown, with nothing
    // printed.
    struct Case
    {
        int32_t context;
        const char* line;
        int32_t result;
        const char* printed;
    } cases[] = {
        {EXEC_CLIENT, "cl_username Bob", CMD_READ_ONLY, "Error: Variable 'cl_username' is read-only\n"},
        {EXEC_SERVER, "sv_maxclients 4", CMD_READ_ONLY, "Error: Variable 'sv_maxclients' is read-only\n"},
        {7, "vk_quick_save 1", CMD_READ_ONLY, "Error: Variable 'vk_quick_save' is read-only\n"},
        {EXEC_STARTUP, "cl_username Bob", CMD_OK, "cl_username is \"Bob\"\n"},
        {EXEC_CLIENT, "ch_max_skill_value 20", CMD_CHEATS_DISABLED, "Error: cheats disabled\n"},
        {EXEC_CLIENT, "sv_fps 20 ignored", CMD_OK, "sv_fps is \"20\"\n"},
        {EXEC_CLIENT, "nosuchname 1", CMD_UNKNOWN, ""},
        {EXEC_CLIENT, "", CMD_UNKNOWN, ""},
        {EXEC_CLIENT, " , ", CMD_UNKNOWN, ""},
    };
    for (const Case& c : cases)
    {
        SetExecContext(c.context);
        EXPECT_EQ(Run(c.line), c.result) << c.line;
        EXPECT_EQ(Printed(), c.printed) << c.line;
    }
    // The refused rows must have left their variables untouched: sv_maxclients still holds 8 and
    // ch_max_skill_value 15, while the two accepted assignments show up as Bob and 20.
    EXPECT_STREQ(cl_username->m_value, "Bob");
    EXPECT_EQ(sv_maxclients->m_nValue, 8);
    EXPECT_EQ(ch_max_skill_value->m_nValue, 15);
    EXPECT_EQ(sv_fps->m_nValue, 20);

    SetExecContext(EXEC_CLIENT);
    // Set directly on the record, past the console, so that the cheat gate is the one thing that
    // differs from the refused row above.
    sv_cheats->SetInt(1);
    EXPECT_EQ(Run("ch_max_skill_value 20"), CMD_OK);
    EXPECT_EQ(ch_max_skill_value->m_nValue, 20);
}

TEST_F(ConsoleTest, ReplicatedAssignmentsReachTheSyncedTable)
{
    CNameRegistry registry;
    // The registry is attached after SetUp has declared the host's variables, so none of those
    // declarations is in it. That is why the list starts empty although gv_pause and ch_ZorkijGlaz
    // are replicated.
    g_pNameRegistry = &registry;
    // Reads the table by index until the registry reports no further entry, which keeps the
    // entries in the order they were added.
    auto synced = [&registry]()
    {
        std::vector<std::string> all;
        SText260 name, value;
        for (int i = 0; registry.GetSyncedVar(i, &name, &value); ++i)
            all.push_back(std::string(name.c_str()) + "=" + value.c_str());
        return all;
    };
    Run("gv_pause 1");
    Run("sv_fps 10"); // not replicated
    Run("gv_pause");  // shown, not set
    EXPECT_EQ(synced(), std::vector<std::string>{"gv_pause=1"});
    // Declaring a replicated variable enters it too; setting it through the
    // manager does not.
    Vars().CreateInt("test_replicated", 5, CVAR_REPLICATED);
    // The synced entry must keep the declared 5 although the variable itself now holds 6; a
    // replicated value reaches the table through a console assignment or a declaration.
    Vars().SetInt("test_replicated", 6, 0);
    EXPECT_EQ(synced(), (std::vector<std::string>{"gv_pause=1", "test_replicated=5"}));
    g_pNameRegistry = nullptr;
}

TEST_F(ConsoleTest, CommandsFollowCheatStartupAndServerRules)
{
    Cmd().RegisterCommand("t_cheat", RecordArgs, CVAR_CHEAT);
    Cmd().RegisterCommand("t_now", RecordArgs, CVAR_NOW);
    // Takes the place of the command that carries a line to the server, so the forwarded text can
    // be examined here instead of being sent.
    Cmd().RegisterCommand("cmd", RecordArgs, 0);

    EXPECT_EQ(Run("t_cheat"), CMD_CHEATS_DISABLED);
    EXPECT_EQ(Printed(), "Error: cheats disabled\n");

    SetExecContext(EXEC_STARTUP);
    // A command without CVAR_NOW is put off during start-up and its handler does not run, as the
    // untouched g_bRestart proves. t_now carries the flag and runs in the same context.
    EXPECT_EQ(Run("restart"), CMD_DEFERRED);
    EXPECT_EQ(Printed(), "Error: Command is deferred\n");
    EXPECT_EQ(g_bRestart, 0);
    EXPECT_EQ(Run("t_now a"), CMD_OK);
    ASSERT_EQ(s_handled.size(), 1u);

    // In the client context without a local server, a server command goes to
    // the server as "cmd <line>" and does not run here.
    Cmd().RegisterCommand("t_server", RecordArgs, CVAR_SERVER);
    SetExecContext(EXEC_CLIENT);
    sv_localhost->SetInt(0);
    s_handled.clear();
    EXPECT_EQ(Run("t_server now"), CMD_OK);
    ASSERT_EQ(s_handled.size(), 1u);
    // The forwarded line is "cmd t_server now". Once "cmd" is taken out, two arguments are left,
    // the first being the original command word, and the slot behind them repeats "now".
    EXPECT_EQ(s_handled[0], (std::vector<std::string>{"t_server", "now", "|now"}));
    // "exit" is no server command: it ends this program all the same.
    EXPECT_EQ(Run("exit"), CMD_OK);
    EXPECT_EQ(g_bQuit, 1);
    g_bQuit = 0;
    // The server's own context runs a server command.
    SetExecContext(EXEC_SERVER);
    s_handled.clear();
    EXPECT_EQ(Run("t_server"), CMD_OK);
    // So does a client with its server in the same process.
    SetExecContext(EXEC_CLIENT);
    sv_localhost->SetInt(1);
    EXPECT_EQ(Run("t_server"), CMD_OK);
    // One entry comes from the server context and one from the client with a local server. Both
    // ran directly: with no arguments the count is 0, and slot 0 still holds the command's own
    // name, where a forwarded call would have had "t_server" as a real argument.
    EXPECT_EQ(s_handled, (std::vector<std::vector<std::string>>{{"|t_server"}, {"|t_server"}}));

    // The command word is taken out; the freed slot keeps a copy of the last one.
    s_handled.clear();
    Run("t_now");
    Run("t_now x y");
    ASSERT_EQ(s_handled.size(), 2u);
    EXPECT_EQ(s_handled[0], (std::vector<std::string>{"|t_now"}));
    // The slots start as t_now, x, y. Moving the arguments down gives x, y, y with a count of 2,
    // so the slot at index 2 still reads "y".
    EXPECT_EQ(s_handled[1], (std::vector<std::string>{"x", "y", "|y"}));
}

TEST_F(ConsoleTest, HostCommandsOfTheConsole)
{
    // The context is moved to the server first, so that the refused values and the missing
    // argument can be told from a command that falls back to 0, the client.
    Run("set_context 1");
    EXPECT_EQ(GetExecContext(), EXEC_SERVER);
    Run("set_context 7"); // outside the three contexts: refused
    EXPECT_EQ(GetExecContext(), EXEC_SERVER);
    Run("set_context -1");
    EXPECT_EQ(GetExecContext(), EXEC_SERVER);
    Run("set_context"); // no argument: the context stays
    EXPECT_EQ(GetExecContext(), EXEC_SERVER);
    Run("set_context 0");
    EXPECT_EQ(GetExecContext(), EXEC_CLIENT);

    Run("mem_usage");
    EXPECT_EQ(Printed(), "Memory manager not used.\n");
    EXPECT_EQ(Run("apply_settings"), CMD_OK);
    EXPECT_EQ(Printed(), "");
    Run("restart");
    EXPECT_EQ(g_bRestart, 1);
    // A restart raises the quit flag as well, so g_bQuit alone does not tell a restart from an
    // exit; g_bRestart has to be looked at too.
    EXPECT_EQ(g_bQuit, 1);
}

TEST_F(ConsoleTest, ListPrintsSortedEntriesWithFlagsAndTotal)
{
    Run("list gv_s");
    // The whole text is compared, so column widths, the blank after the flags and the sorting are
    // all fixed by this test. gv_skip_logo shows that a hidden variable is still listed and merely
    // marked H, whereas completion passes over it.
    std::string expected = "\n"
                           "Name:                                       Type     Flags:\n"
                           "-------------------------------------------------------------\n"
                           "gv_scroll_speed                             var      ----- \n"
                           "gv_seconds_per_turn                         var      ----- \n"
                           "gv_skip_logo                                var      -H--- \n"
                           "gv_sound_eax                                var      ----- \n"
                           "gv_sound_effect_vol                         var      ----- \n"
                           "gv_sound_fading                             var      ----- \n"
                           "gv_sound_music_vol                          var      ----- \n"
                           "gv_sound_speak_vol                          var      ----- \n"
                           "gv_status_bar_history_depth                 var      ----- \n"
                           "gv_status_bar_show_history                  var      ----- \n"
                           "gv_status_bar_show_time                     var      ----- \n"
                           "-------------------------------------------------------------\n"
                           "Total: 11\n";
    EXPECT_EQ(Printed(), expected);

    Run("list e");
    EXPECT_NE(Printed().find("exit                                        func     ----- \n"),
              std::string::npos);
    Run("list client_");
    EXPECT_NE(Printed().find("client_spawn                                func     --S-- \n"),
              std::string::npos);

    // With 203 variables, five of them cheats, "list * var" must count 198, and plain "list" adds
    // the 33 commands for 231. A second word other than "var", here "other", gives the same count
    // as "func".
    struct Case
    {
        const char* line;
        int total;
    } cases[] = {
        {"list * var", g_nSystemCVarCount - 5}, // the five cheat variables are left out
        {"list * func", 33},
        {"list * other", 33},
        {"list", g_nSystemCVarCount - 5 + 33},
        {"list ch_", 0},
        {"list zzz", 0},
    };
    for (const Case& c : cases)
    {
        Run(c.line);
        EXPECT_EQ(s_printed.back(), "Total: " + std::to_string(c.total)) << c.line;
    }
    // With cheats on, the five variables left out above are listed. The flags read C-S-- although
    // ch_ZorkijGlaz is also replicated, because replication has no letter of its own.
    sv_cheats->SetInt(1);
    Run("list ch_");
    EXPECT_EQ(s_printed.back(), "Total: 5");
    EXPECT_NE(Printed().find("ch_ZorkijGlaz                               var      C-S--"),
              std::string::npos);

    // The five lowest bits have one column each, and 0x20 lies above them and prints nothing. Two
    // flags share the letter C, so only the column tells them apart.
    EXPECT_STREQ(FormatCmdFlags(0x1F), "CHSCN");
    EXPECT_STREQ(FormatCmdFlags(0x20), "-----");
}

TEST_F(ConsoleTest, CompletionCyclesInRegistryOrderAndSkipsHidden)
{
    // A command system of its own keeps the host's names out of the cycle, so the expected order
    // depends on the names registered here and nothing else.
    CHostCmdSystem fresh;
    std::vector<std::string> names;
    for (int i = 0; i < 17; ++i)
    {
        std::string name = "zq_" + std::string(1, static_cast<char>('a' + i));
        fresh.RegisterCommand(name.c_str(), RecordArgs, 0);
    }
    fresh.RegisterCommand("zq_hidden", RecordArgs, CVAR_HIDDEN);
    fresh.RegisterCommand("other", RecordArgs, 0);

    // Registry order is the hash's bucket order.
    const char** order = nullptr;
    // The expected order comes from a second hash filled with the same names in the same sequence.
    // Sequence matters because names in one bucket come out newest first. The two extra names
    // registered above do not change how the 17 stand to one another.
    CStrHash hashOrder(8);
    for (int i = 0; i < 17; ++i)
        hashOrder.Set(("zq_" + std::string(1, static_cast<char>('a' + i))).c_str(), 0);
    ASSERT_EQ(hashOrder.GetAll(&order, nullptr), 17u);
    // The names are copied into strings before the key array is released, since the comparison
    // comes later.
    std::vector<std::string> expected(order, order + 17);
    FreeKeyValueArrays(&order, nullptr, 17);

    std::vector<std::string> got;
    // A second argument of 0 begins a completion and 1 asks for the next match. Eighteen results
    // are collected for 17 names, so the last one must be the first name again.
    const char* name = fresh.Complete("ZQ_", 0); // letter case does not matter
    for (int i = 0; i < 18 && name != nullptr; ++i)
    {
        got.emplace_back(name);
        name = fresh.Complete("ZQ_", 1);
    }
    ASSERT_EQ(got.size(), 18u);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 17), expected);
    EXPECT_EQ(got[17], expected[0]); // and round again
    EXPECT_EQ(fresh.Complete("nothing", 1), nullptr);
    EXPECT_EQ(fresh.Complete("zq_hid", 0), nullptr);

    // An empty prefix steps forward first: a fresh completion gives the second name.
    CHostCmdSystem three;
    three.RegisterCommand("a", RecordArgs, 0);
    three.RegisterCommand("b", RecordArgs, CVAR_HIDDEN);
    three.RegisterCommand("c", RecordArgs, 0);
    std::vector<std::string> cycle;
    // The registry order is c, b, a. The empty prefix steps past c before it looks, skips the
    // hidden b and returns a; the next call wraps round to c, giving a, c, a, c.
    const char* next = three.Complete("", 0);
    for (int i = 0; i < 4 && next != nullptr; ++i, next = three.Complete("", 1))
        cycle.emplace_back(next);
    // Buckets: "a", "b" and "c" all hash to 0 (the first byte has weight 0), newest first.
    EXPECT_EQ(cycle, (std::vector<std::string>{"a", "c", "a", "c"}));
    // With nothing but hidden names the search must give up after going round once; a loop that
    // waited for a visible name would not end.
    CHostCmdSystem allHidden;
    allHidden.RegisterCommand("h", RecordArgs, CVAR_HIDDEN);
    EXPECT_EQ(allHidden.Complete("", 0), nullptr);
}

TEST_F(ConsoleTest, QueueIsBoundedAndRunsLinesQueuedWhileRunning)
{
    // The handler has to be a plain function, so its lambda cannot capture anything. A static
    // local can be used inside it without a capture.
    static CHostCmdSystem* s_pSystem;
    s_pSystem = &Cmd();
    Cmd().RegisterCommand("t_record", RecordArgs, 0);
    Cmd().RegisterCommand(
        "t_requeue", [](CArgList*) { s_pSystem->ExecuteCmd("t_record again", 1); }, 0);

    // This line is queued first and the 15 records fill the remaining places, which makes 16, the
    // capacity. The next line is dropped with a message that quotes it.
    EXPECT_EQ(Cmd().ExecuteCmd("t_requeue", 1), CMD_OK);
    for (int i = 1; i < 16; ++i)
        Cmd().ExecuteCmd(("t_record " + std::to_string(i)).c_str(), 1);
    EXPECT_EQ(Cmd().GetQueueCount(), 16);
    s_printed.clear();
    Cmd().ExecuteCmd("t_record seventeen", 1);
    EXPECT_EQ(Printed(), "Error: Command queue is full, dropped: t_record seventeen\n");
    // At 209 characters this line is refused for its length, and the message says so even though
    // the queue is full as well.
    std::string tooLong = "t_record " + std::string(200, 'x');
    Cmd().ExecuteCmd(tooLong.c_str(), 1);
    EXPECT_EQ(Cmd().GetQueueCount(), 16);
    EXPECT_NE(s_printed.back().find("too long"), std::string::npos);
    EXPECT_EQ(s_handled.size(), 0u); // nothing runs before the end of the pass

    // The first line to run is t_requeue, and its own place is still taken while its handler runs.
    // The line it adds therefore finds 16 entries and is lost, leaving the 15 records.
    Cmd().ExecuteQueued();
    // The re-queued line found the queue full at that moment and was dropped.
    ASSERT_EQ(s_handled.size(), 15u);
    EXPECT_EQ(Cmd().GetQueueCount(), 0);

    s_handled.clear();
    Cmd().ExecuteCmd("t_requeue", 1);
    Cmd().ExecuteQueued();
    ASSERT_EQ(s_handled.size(), 1u); // queued while the queue ran: same call
    EXPECT_EQ(s_handled[0][0], "again");

    // The 9 characters of "t_record " and 118 more make 127, a length that must be stored uncut.
    // The line stays queued at index 0, which also shows that the priority 0 call below does not
    // wait for it.
    std::string exact = "t_record " + std::string(127 - 9, 'y');
    Cmd().ExecuteCmd(exact.c_str(), 1);
    EXPECT_STREQ(Cmd().GetQueuedLine(0), exact.c_str());

    EXPECT_EQ(Cmd().ExecuteCmd("sv_fps 12", 0), CMD_OK); // priority 0 runs at once
    EXPECT_EQ(sv_fps->m_nValue, 12);
    try
    {
        // Priorities 0 and 1 mean run now and queue; 2 is neither and raises an exception instead
        // of being treated as one of them.
        Cmd().ExecuteCmd("sv_fps 1", 2);
        ADD_FAILURE() << "no exception";
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Bad priority execute cmd.");
    }
}

TEST_F(ConsoleTest, ConfigurationFileRunsLineByLine)
{
    testing_support::CTempDir dir;
    // 12 characters of command and 247 blanks make 259, so "gv_blood 0" begins exactly where the
    // over-long line is cut. A reader that took the rest as a new line would turn gv_blood off.
    std::string padded = "gv_weather 0" + std::string(259 - 12, ' ') + "gv_blood 0";
    dir.Write("Tarvenhold.INI",
              "sv_fps 20\r\ncl_username\tBob\r\n\r\n" + padded + "\r\nd_location a\rb\r\nd_test 7");
    Cmd().RegisterCommand("t_record", RecordArgs, 0);
    SetExecContext(EXEC_STARTUP);
    // The file was written as Tarvenhold.INI and is opened in lower case, so the lookup has to
    // ignore letter case. The start-up context set above is what allows the file to assign the
    // constant cl_username.
    Cmd().ExecFile((dir.Path() + "/tarvenhold.ini").c_str());
    EXPECT_EQ(sv_fps->m_nValue, 20);
    EXPECT_STREQ(cl_username->m_value, "Bob"); // no CR left on the value
    EXPECT_EQ(gv_weather->m_nValue, 0);
    EXPECT_EQ(gv_blood->m_nValue, 1);          // the tail of the over-long line never ran
    EXPECT_STREQ(d_location->m_value, "a\rb"); // a CR inside a line is text
    EXPECT_EQ(d_test->m_nValue, 7);            // the last line has no line end

    // In the client context the constant is refused; a missing file does nothing.
    SetExecContext(EXEC_CLIENT);
    dir.Write("other.ini", "cl_username Eve\n");
    Cmd().ExecFile(dir.File("other.ini").c_str());
    EXPECT_STREQ(cl_username->m_value, "Bob");
    Cmd().ExecFile(dir.File("missing.ini").c_str());
    // A null path is accepted like a missing file. Nothing is compared here; the call just has to
    // return.
    Cmd().ExecFile(nullptr);
}

TEST_F(ConsoleTest, UnknownNamesFallBackToScriptVariables)
{
    CFakeVarTable table;
    // The numbers are chosen so that each kind converts differently for display: the float 2.6 is
    // rounded to 3, the integer 7.9 is cut to 7, and the unsigned 4294967295 is held at
    // 2147483647, the largest signed 32-bit value. A string variable with null text shows as
    // empty.
    table.m_vars["fRatio"] = {VAR_FLOAT, 2.6, nullptr};
    table.m_vars["nCount"] = {VAR_INT, 7.9, nullptr};
    table.m_vars["dwMask"] = {VAR_DWORD, 4294967295.0, nullptr};
    table.m_vars["sName"] = {VAR_STRING, 0, "Aldo"};
    table.m_vars["sEmpty"] = {VAR_STRING, 0, nullptr};
    s_pFakeTable = &table;
    Cmd().SetScriptVariableSource(FakeTable);

    struct Case
    {
        const char* line;
        const char* printed;
    } cases[] = {
        {"fRatio", "fRatio is \"3\"\n"},          {"nCount", "nCount is \"7\"\n"},
        {"dwMask", "dwMask is \"2147483647\"\n"}, {"sName", "sName is \"Aldo\"\n"},
        {"sEmpty", "sEmpty is \"\"\n"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Run(c.line), CMD_OK) << c.line;
        EXPECT_EQ(Printed(), c.printed) << c.line;
    }
    // With a value both setters are tried; the table keeps the one of its kind.
    // No gate applies: the start-up context and missing cheats do not matter.
    SetExecContext(EXEC_STARTUP);
    EXPECT_EQ(Run("nCount 2.5"), CMD_OK);
    EXPECT_EQ(Printed(), "");
    // The console does not look up the kind before assigning: the number setter gets the parsed
    // 2.5 and the string setter the text as typed, in that order. Nothing is printed afterwards,
    // unlike an assignment to a console variable.
    EXPECT_EQ(table.m_calls, (std::vector<std::string>{"SetNumber nCount 2.500000", "SetString nCount 2.5"}));
    EXPECT_EQ(Run("nosuch"), CMD_UNKNOWN);

    // Without a bound Server the name is simply unknown.
    Cmd().SetScriptVariableSource(nullptr);
    EXPECT_EQ(Run("fRatio"), CMD_UNKNOWN);
    s_pFakeTable = nullptr;
}

TEST_F(ConsoleTest, ManagerCreatesOnceSetsWithoutGatesAndRemovesCleanly)
{
    // Asking again for a declared name returns the existing record and ignores the new value, kind
    // and flags: gv_addon stays 0 rather than 5, and sv_fps keeps "35" and its server flag.
    CCVar* addon = Vars().CreateInt("gv_addon", 5, 0);
    EXPECT_EQ(addon, gv_addon); // the first declaration wins
    EXPECT_EQ(addon->m_nValue, 0);
    CCVar* asText = Vars().CreateString("sv_fps", "x", CVAR_CHEAT);
    EXPECT_EQ(asText, sv_fps);
    EXPECT_STREQ(asText->m_value, "35");
    EXPECT_EQ(asText->m_flags, static_cast<uint32_t>(CVAR_SERVER));

    // Setters never refuse, whatever the flags say.
    EXPECT_EQ(Vars().SetString("sv_maxclients", "4", 0), 1);
    EXPECT_EQ(sv_maxclients->m_nValue, 4);
    EXPECT_EQ(Vars().SetFloat("r_gamma", 1.5f, 0), 1);
    EXPECT_STREQ(Vars().GetString("r_gamma"), "1.5");

    // An undeclared name is declared by the setter and reachable from the console.
    EXPECT_EQ(Vars().SetInt("t_new", 9, CVAR_HIDDEN), 0);
    EXPECT_EQ(Vars().GetInt("t_new"), 9);
    EXPECT_EQ(Run("t_new"), CMD_OK);
    EXPECT_EQ(Printed(), "t_new is \"9\"\n");
    EXPECT_EQ(Vars().Find("t_new")->m_flags, static_cast<uint32_t>(CVAR_HIDDEN));

    // Reading an undeclared name gives an empty text or zero, so a getter cannot tell a missing
    // variable from one that holds such a value; Find returns null and can.
    EXPECT_STREQ(Vars().GetString("undeclared"), "");
    EXPECT_EQ(Vars().GetFloat("undeclared"), 0.0f);
    EXPECT_EQ(Vars().GetInt("undeclared"), 0);

    // Remove takes the console's entry with the record.
    int32_t names = Cmd().GetNameCount();
    EXPECT_EQ(Vars().Remove("t_new"), 1);
    EXPECT_EQ(Vars().Remove("t_new"), 0);
    EXPECT_EQ(Cmd().GetNameCount(), names - 1);
    EXPECT_EQ(Run("t_new 3"), CMD_UNKNOWN);
    EXPECT_EQ(Vars().Find("t_new"), nullptr);
    // A command of the same name is not the manager's to withdraw.
    Vars().SetInt("t_shared", 1, 0);
    Cmd().RegisterCommand("t_shared", RecordArgs, 0);
    EXPECT_EQ(Vars().Remove("t_shared"), 1);
    s_handled.clear();
    Run("t_shared");
    EXPECT_EQ(s_handled.size(), 1u);
}

TEST_F(ConsoleTest, DeclaredVariablesHoldTheirDefaults)
{
    EXPECT_EQ(g_nSystemCVarCount, 203);
    // The console holds one name for each of the 203 variables and 33 commands, 236 in all. Adding
    // a host variable or command means changing these numbers, and a new command also the totals
    // in the list test.
    EXPECT_EQ(Cmd().GetNameCount(), 203 + 33);

    // Each variable keeps three forms of one value. "0.65" gives the integer 0 and the float 0.65,
    // "1.2" gives 1 and 1.2, and a text that is no number, such as "Noname", gives 0 in both.
    struct Case
    {
        CCVar* var;
        const char* text;
        int32_t integer;
        float real;
        uint32_t flags;
    } cases[] = {
        {sv_fps, "35", 35, 35.0f, CVAR_SERVER},
        {sv_maxclients, "8", 8, 8.0f, CVAR_SERVER | CVAR_CONSTANT},
        {net_hostport, "28001", 28001, 28001.0f, CVAR_HIDDEN},
        {gv_minimap_alpha, "0.65", 0, 0.65f, 0},
        {gv_double_click_speed, "1.2", 1, 1.2f, 0},
        {gv_relax_time_factor, "60", 60, 60.0f, 0},
        {d_log_person, "-1", -1, -1.0f, CVAR_HIDDEN | CVAR_CONSTANT},
        {cc_magical, "9240602", 9240602, 9240602.0f, 0},
        {cl_username, "Noname", 0, 0.0f, CVAR_CONSTANT},
        {net_ip, "localhost", 0, 0.0f, 0},
        {gv_location_start, "L1_3", 0, 0.0f, CVAR_HIDDEN | CVAR_CONSTANT},
        {gv_Title, "", 0, 0.0f, CVAR_HIDDEN | CVAR_CONSTANT},
        {gv_pause, "0", 0, 0.0f, CVAR_SERVER | CVAR_REPLICATED},
        {ch_ZorkijGlaz, "0", 0, 0.0f, CVAR_CHEAT | CVAR_SERVER | CVAR_REPLICATED},
        {vk_flash_objects_alt, "60", 60, 60.0f, CVAR_HIDDEN | CVAR_CONSTANT},
        {cc_default, "0", 0, 0.0f, 0},
        {d_hooks, "0", 0, 0.0f, 0},
        {gv_location_cache, "1", 1, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.var, nullptr);
        SCOPED_TRACE(c.var->m_name);
        EXPECT_STREQ(c.var->m_value, c.text);
        EXPECT_EQ(c.var->m_nValue, c.integer);
        EXPECT_EQ(c.var->m_fValue, c.real);
        EXPECT_EQ(c.var->m_flags, c.flags);
        // The global pointer and the manager's lookup must lead to the same record, so that a
        // change made through one is seen through the other.
        EXPECT_EQ(Vars().Find(c.var->m_name), c.var);
    }
}

namespace
{
// Records the declarations in the order they come, with the kind asked for.
class CRecordingManager final : public CCVarManager
{
  public:
    // The two lists grow together in Keep, so the call at an index describes the record at that
    // same index. The order test relies on this to find the record behind "int sv_fps".
    std::vector<std::string> m_calls;
    std::vector<CCVar*> m_records;

    // The recorder owns the records it hands out. Pointers to them, including the host's globals
    // after a registration, are dead once it is destroyed.
    ~CRecordingManager() override
    {
        for (CCVar* record : m_records)
            delete record;
    }
    CCVar* Keep(const std::string& call, CCVar* record)
    {
        m_calls.push_back(call);
        m_records.push_back(record);
        return record;
    }
    int32_t SetInt(const char*, int32_t, uint32_t) override { return 0; }
    int32_t SetFloat(const char*, float, uint32_t) override { return 0; }
    int32_t SetString(const char*, const char*, uint32_t) override { return 0; }
    // A fresh record is made on every request, with no check for a name seen before, so a variable
    // declared twice would show up as an extra call in the count.
    CCVar* CreateFloat(const char* name, float value, uint32_t flags) override
    {
        return Keep(std::string("float ") + name, SYS_NEW CCVar(name, value, flags));
    }
    CCVar* CreateInt(const char* name, int32_t value, uint32_t flags) override
    {
        return Keep(std::string("int ") + name, SYS_NEW CCVar(name, value, flags));
    }
    CCVar* CreateString(const char* name, const char* text, uint32_t flags) override
    {
        return Keep(std::string("text ") + name, SYS_NEW CCVar(name, text, flags));
    }
    int32_t Remove(const char*) override { return 0; }
    const char* GetString(const char*) override { return ""; }
    float GetFloat(const char*) override { return 0; }
    int32_t GetInt(const char*) override { return 0; }
};
} // namespace

TEST_F(ConsoleTest, DeclarationsComeInTheirOrderWithTheirKinds)
{
    CRecordingManager recorder;
    // Registering also points the host's globals, sv_fps among them, at the recorder's records.
    // The second registration at the end of the test finds the names already declared in the real
    // manager and gets the original records back, which has to happen before the recorder goes out
    // of scope.
    RegisterHostCVars(&recorder);
    ASSERT_EQ(recorder.m_calls.size(), 203u);
    // The fixed positions pin the order as well as the kind: a variable inserted among the
    // declarations shifts the indexes that follow it.
    EXPECT_EQ(recorder.m_calls[0], "int gv_addon");
    EXPECT_EQ(recorder.m_calls[1], "int gv_debug_dialog");
    EXPECT_EQ(recorder.m_calls[2], "int cl_GXFps");
    EXPECT_EQ(recorder.m_calls[5], "text cl_username");
    EXPECT_EQ(recorder.m_calls[26], "float r_gamma");
    EXPECT_EQ(recorder.m_calls[30], "text gv_Title");
    EXPECT_EQ(recorder.m_calls[202], "int vk_flash_objects_alt");
    EXPECT_EQ(sv_fps,
              recorder.m_records[std::find(recorder.m_calls.begin(), recorder.m_calls.end(), "int sv_fps") -
                                 recorder.m_calls.begin()]);
    // Back to the host's records before the fixture tears down.
    RegisterHostCVars(g_pCVarManager);
}

TEST_F(ConsoleTest, HeaderDefinesReadIntegerNames)
{
    testing_support::CTempDir dir;
    // The sample mixes good lines with ones to pass over: a define inside a trailing comment, a
    // value that is not a number, another directive and a bare #define without a name. None of
    // them may stop the reading or make the call fail.
    dir.Write("layout.h", "// keyboard layouts\n"
                          "#define LAYOUT_A 0x1E  // #define HIDDEN 1\n"
                          "#define LAYOUT_NEG -5\n"
                          "#define LAYOUT_BAD name\n"
                          "#ifdef X\n"
                          "#define LAYOUT_A 30\n"
                          "#define\n");
    CStrHash hash(8);
    EXPECT_EQ(LoadHeaderDefines(dir.File("layout.h").c_str(), &hash), 1);
    EXPECT_EQ(hash.Get("LAYOUT_A", 0), 30u); // the later definition wins
    // The hash hands its values back unsigned, so a negative define has to be cast to a signed
    // type before it reads as -5.
    EXPECT_EQ(static_cast<int32_t>(hash.Get("LAYOUT_NEG", 0)), -5);
    // FindEntry is asked instead of Get because the point is that no entry was made at all, not
    // what value a lookup yields.
    EXPECT_EQ(hash.FindEntry("LAYOUT_BAD"), nullptr);
    EXPECT_EQ(hash.FindEntry("HIDDEN"), nullptr);
    EXPECT_EQ(hash.Count(), 2u);
    // A file that cannot be found and a null hash both return 0, against 1 for a file that was
    // read.
    EXPECT_EQ(LoadHeaderDefines(dir.File("none.h").c_str(), &hash), 0);
    EXPECT_EQ(LoadHeaderDefines(dir.File("layout.h").c_str(), nullptr), 0);
}
