// The real Tarvenhold, run in a game folder of its own with the libraries beside it.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

namespace
{
// A game folder holding the program and the two libraries it binds.
void Install(const CTempDir& dir, const char* server, const char* client)
{
    std::string bin = testing_support::BinaryFolder();
    testing_support::CopyFile(bin + "/Tarvenhold", dir.File("Tarvenhold"));
    testing_support::CopyFile(bin + "/" + server, dir.File("Server.so"));
    testing_support::CopyFile(bin + "/" + client, dir.File("Client.so"));
    // One player over the loopback queue: no test claims the UDP ports.
    dir.Write("tarvenhold.ini", "gv_is_multiplayer 0\n");
    testing_support::WriteMinimalMagicScripts(dir);
}

SProcessOptions Options(const CTempDir& dir)
{
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    return options;
}
} // namespace

TEST(HostProgramTest, RunsUntilSigtermAndShutsDownCleanly)
{
    for (int signal : {SIGTERM, SIGINT})
    {
        CTempDir dir;
        Install(dir, "Server.so", "Client.so");
        SProcessOptions options = Options(dir);
        options.signalWhen = "libraries bound";
        options.signalToSend = signal;
        auto result = RunProcess(dir.File("Tarvenhold"), dir.Path(), options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("Headless client: shut down"), std::string::npos) << result.output;
    }
}

namespace
{
// A game folder whose start-up prints two lines before the libraries are bound: an
// archive of random bytes is left out, and the configuration file asks for a value.
void PrepareStartupLines(const CTempDir& dir)
{
    std::string noise(4096, '\0');
    uint32_t x = 2463534242u;
    for (char& c : noise)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    dir.Write("Data/base.pak", noise);
    dir.Write("tarvenhold.ini", "gv_is_multiplayer 0\nsv_fps\n");
    // A log of an earlier run does not survive this one.
    dir.Write("Logfile.log", "an earlier run\n");
}

const char* const kArchiveLine = "Archive Data\\base.pak left out: not an archive\n";
const char* const kValueLine = "gv_is_multiplayer is \"0\"\nsv_fps is \"35\"\n";
} // namespace

TEST(HostProgramTest, AnArchiveLeftOutIsNamedOnTheConsoleAndInTheLogAndTheHostRunsOn)
{
    CTempDir dir;
    Install(dir, "Server.so", "Client.so");
    PrepareStartupLines(dir);
    SProcessOptions options = Options(dir);
    options.signalWhen = "libraries bound";
    options.signalToSend = SIGTERM;
    auto result = RunProcess(dir.File("Tarvenhold"), dir.Path(), options);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Printed before the client library was there, shown once it is.
    EXPECT_NE(result.output.find(kArchiveLine), std::string::npos) << result.output;
    std::string log = dir.Read("Logfile.log");
    EXPECT_EQ(log.find("an earlier run"), std::string::npos) << log;
    EXPECT_EQ(log.rfind(std::string(kArchiveLine) + kValueLine, 0), 0u) << log;
}

TEST(HostProgramTest, AnExceptionInServerInitMovesTheLogAndEndsTheProgram)
{
    CTempDir dir;
    Install(dir, "fixture_server_throws.so", "Client.so");
    PrepareStartupLines(dir);
    auto result = RunProcess(dir.File("Tarvenhold"), dir.Path(), Options(dir));
    EXPECT_EQ(result.exitCode, 3) << result.output;
    EXPECT_NE(result.output.find("Fixture server: init failed"), std::string::npos) << result.output;
    EXPECT_FALSE(dir.Exists("Logfile.log"));
    auto reports = dir.List("bugreport");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(dir.Read("bugreport/" + reports[0]), std::string(kArchiveLine) + kValueLine);
    // The name is the local time with '.' for ':', e.g. "Thu Dec 17 10.41.15 2026.txt".
    EXPECT_EQ(reports[0].size(), 28u);
    EXPECT_EQ(reports[0].find(':'), std::string::npos);
    // Nothing was shut down.
    EXPECT_EQ(result.output.find("shut down"), std::string::npos);
}

TEST(HostProgramTest, AProcessorFaultTakesTheCrashPathToo)
{
    CTempDir dir;
    Install(dir, "fixture_server_faults.so", "Client.so");
    PrepareStartupLines(dir);
    auto result = RunProcess(dir.File("Tarvenhold"), dir.Path(), Options(dir));
    EXPECT_EQ(result.signal, SIGSEGV) << result.output;
    EXPECT_FALSE(dir.Exists("Logfile.log"));
    auto reports = dir.List("bugreport");
    ASSERT_EQ(reports.size(), 1u);
    // The lines the pass printed before the fault are what the report holds.
    EXPECT_EQ(dir.Read("bugreport/" + reports[0]), std::string(kArchiveLine) + kValueLine);

    // The report beside the program says what faulted and where.
    ASSERT_TRUE(dir.Exists("Exception.log"));
    std::string report = dir.Read("Exception.log");
    const char* const inOrder[] = {
        "Tarvenhold caused an Access Violation1 in module Server.so at ",
        "\r\nException handler called in ",
        "\r\nWrite to location 0000000000000000 caused an access violation.\r\n",
        "\r\nRegisters:\r\nRAX=",
        "\nBytes at CS:EIP:\r\n",
        "\r\n\nStack dump:\r\n",
        "\r\nModule list: names, addresses, sizes, time stamps and file times:\r\n",
    };
    std::size_t at = 0;
    for (const char* part : inOrder)
    {
        SCOPED_TRACE(part);
        std::size_t found = report.find(part, at);
        ASSERT_NE(found, std::string::npos) << report;
        EXPECT_TRUE(part[0] != 'T' || found == 0);
        at = found;
    }
    for (const std::string& module : {dir.File("Tarvenhold") + ", loaded at 0x",
                                      dir.File("Server.so") + ", loaded at 0x", std::string("/libc.so")})
        EXPECT_NE(report.find(module, at), std::string::npos) << module;
}

TEST(HostProgramTest, ASentFaultSignalIsReportedAndEndsTheProgram)
{
    CTempDir dir;
    Install(dir, "Server.so", "Client.so");
    PrepareStartupLines(dir);
    SProcessOptions options = Options(dir);
    options.signalWhen = "libraries bound";
    options.signalToSend = SIGSEGV;
    auto result = RunProcess(dir.File("Tarvenhold"), dir.Path(), options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, SIGSEGV) << result.output;
    auto reports = dir.List("bugreport");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(dir.Read("bugreport/" + reports[0]).rfind(std::string(kArchiveLine) + kValueLine, 0), 0u);
    std::string report = dir.Read("Exception.log");
    EXPECT_EQ(report.rfind("Tarvenhold caused an Access Violation1 in module ", 0), 0u) << report;
    EXPECT_NE(report.find("Signal 11 was sent by process "), std::string::npos) << report;
    EXPECT_EQ(report.find("caused an access violation."), std::string::npos) << report;
    EXPECT_EQ(result.output.find("shut down"), std::string::npos) << result.output;
}

// The fixed message names the system's library name; the line after it names the
// file that was tried and the loader's reason. No log to move leaves no report folder.
TEST(HostProgramTest, ALibraryThatDoesNotLoadIsNamedWithItsFileAndReason)
{
    struct Case
    {
        const char* file;
        const char* contents; // null: the file is missing
        const char* message;
        const char* reason;
    } cases[] = {
        {"Server.so", nullptr, "Tarvenhold: Can't attached 'Server.dll'\n", "No such file"},
        {"Client.so", "not a library", "Tarvenhold: Can't attached 'Client.dll'\n", "file too short"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        CTempDir dir;
        Install(dir, "Server.so", "Client.so");
        ASSERT_EQ(unlink(dir.File(c.file).c_str()), 0);
        if (c.contents != nullptr)
            dir.Write(c.file, c.contents);
        auto result = RunProcess(dir.File("Tarvenhold"), dir.Path(), Options(dir));
        EXPECT_EQ(result.exitCode, 3) << result.output;
        std::size_t message = result.output.find(c.message);
        ASSERT_NE(message, std::string::npos) << result.output;
        std::string detail = result.output.substr(message + std::strlen(c.message));
        EXPECT_EQ(detail.find("Tarvenhold: cannot load " + dir.File(c.file) + ": "), 0u) << result.output;
        EXPECT_NE(detail.find(c.reason), std::string::npos) << result.output;
        // What start-up printed before the failure is the report; a report folder
        // is never left empty.
        auto reports = dir.List("bugreport");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(dir.Read("bugreport/" + reports[0]).find("gv_is_multiplayer is \"0\""), std::string::npos);
    }
}

TEST(HostProgramTest, AMissingMagicScriptTakesTheCrashPath)
{
    const struct
    {
        const char* missing;
        const char* text;
    } cases[] = {
        {"scripts/magic.scr", "Script of magic not found"},
        {"scripts/magic_schools.scr", "Can't open script \"scripts\\magic_schools.scr\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.missing);
        CTempDir dir;
        Install(dir, "Server.so", "Client.so");
        std::remove(dir.File(c.missing).c_str());
        auto result = RunProcess(dir.File("Tarvenhold"), dir.Path(), Options(dir));
        EXPECT_EQ(result.exitCode, 3) << result.output;
        EXPECT_NE(result.output.find(c.text), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("libraries bound"), std::string::npos) << result.output;
    }
}
