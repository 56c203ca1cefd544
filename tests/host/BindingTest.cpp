// Binding real shared objects: the fixtures in the build folder and the real
// Server and headless client.
#include "MemoryFileSystem.h"
#include "TestSupport.h"
#include "client/HeadlessRecord.h"
#include "gamedata/HostLocationMap.h"
#include "gamedata/PersonDataContainer.h"
#include "host/DefaultAllocator.h"
#include "host/GameLibraries.h"
#include "host/HostGlobals.h"
#include "host/HostInput.h"
#include "host/HostMain.h"
#include "host/HostStartInfo.h"
#include "host/PersonGlobals.h"
#include "platform/Module.h"
#include "platform/Signals.h"
#include "runtime/Allocation.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/ExecContext.h"
#include "runtime/Services.h"
#include "tools/datatool/PersonSamples.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// Loads shared libraries into a running host and checks the order of their calls, the tables both
// sides share and what is left after unloading. The fixture libraries report their calls through
// FixtureRecordCall into this list, which the tests compare with the expected sequence and clear
// between steps. BindingTest starts and shuts down the host around each test, while the last test
// lets whole host passes do that themselves. Working folder, environment and host globals belong
// to the process, so they have to be put back.
std::vector<std::string> s_calls;
}

// Exported under its plain C name so that a library loaded at run time can find it in the test
// program. The text is copied into a string, because the pointer may lead into a library that is
// unloaded before the list is read.
extern "C" __attribute__((visibility("default"))) void FixtureRecordCall(const char* what)
{
    s_calls.emplace_back(what);
}

namespace
{
std::string Fixture(const char* name)
{
    return testing_support::BinaryFolder() + "/" + name + ".so";
}

// Looks at the raw bytes, padding included, so one leftover pointer anywhere in a table is enough
// to fail.
bool IsZero(const void* data, std::size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

class BindingTest : public ::testing::Test
{
protected:
    // The order counts: the scripts are written and the current folder noted before the change of
    // folder, and HostStartup comes last because it reads from there.
    void SetUp() override
    {
        s_calls.clear();
        // Start-up reads the magic scripts from the current folder.
        testing_support::WriteMinimalMagicScripts(m_game);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        m_here = here;
        ASSERT_EQ(chdir(m_game.Path().c_str()), 0);
        HostStartup();
    }
    void TearDown() override
    {
        // A failed binding leaves its libraries loaded, as the crash path expects.
        if (GameLibrariesBound())
            UnloadGameLibraries();
        // Takes care of libraries that a failed binding left loaded. The handles and both tables
        // are cleared afterwards, since the next test must not meet pointers into code that is
        // gone.
        plat::FreeModule(g_hClientLib);
        plat::FreeModule(g_hServerLib);
        g_hClientLib = g_hServerLib = nullptr;
        std::memset(&g_clientApi, 0, sizeof(g_clientApi));
        std::memset(&g_serverApi, 0, sizeof(g_serverApi));
        HostShutdown();
        EXPECT_EQ(chdir(m_here.c_str()), 0);
    }

    testing_support::CTempDir m_game;
    std::string m_here;

    // Turns the outcome into a text that can be compared: empty on success, otherwise the message
    // of the exception.
    std::string Bind(const std::string& server, const std::string& client)
    {
        try
        {
            LoadGameLibraries(server.c_str(), client.c_str());
        }
        catch (const CException& e)
        {
            return e.GetMessage();
        }
        return "";
    }
};
} // namespace

TEST_F(BindingTest, EntryPointsAndInitsRunInOrderAndThePixelFormatIsCopied)
{
    ASSERT_EQ(Bind(Fixture("fixture_server"), Fixture("fixture_client")), "");
    // The two halves run in opposite order: the client's entry point comes before the server's,
    // but the server is initialised before the client.
    std::vector<std::string> expected = {"client entry", "server entry", "server init", "client init"};
    EXPECT_EQ(s_calls, expected);
    EXPECT_EQ(g_pixelFormat.m_redShift, 10u);
    EXPECT_EQ(g_pixelFormat.m_greenMask, 0x1fu);

    s_calls.clear();
    UnloadGameLibraries();
    expected = {"server shutdown", "client shutdown"};
    EXPECT_EQ(s_calls, expected);
    // Unloading wipes both tables, as their function pointers led into the libraries.
    EXPECT_TRUE(IsZero(Engine_GetClientApi(), sizeof(SClientApi)));
    EXPECT_TRUE(IsZero(Engine_GetServerApi(), sizeof(SServerApi)));
    // Unbinding twice does nothing.
    s_calls.clear();
    UnloadGameLibraries();
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(BindingTest, UnbindingReleasesThePersonDataBeforeServerShutsDown)
{
    ASSERT_EQ(Bind(Fixture("fixture_server"), Fixture("fixture_client")), "");
    // The person's files exist only while it is acquired.
    testing_support::CMemoryFileSystem files;
    SSamplePerson person;
    person.soundShader.clear();
    for (const auto& [name, bytes] : BuildSamplePerson(person))
        files.Add(name, bytes);
    IFileSystem* host = g_pFileSystem;
    // Swapped in for the two acquisitions and put back right after them, because files is a local
    // object and the host needs its own file system for the rest of the test.
    g_pFileSystem = &files;
    ASSERT_NE(g_pPersonData->AcquirePerson("orc", nullptr), nullptr);
    // Acquired twice on purpose: unloading has to free the record although its count is 2 and
    // nobody releases it.
    ASSERT_NE(g_pPersonData->AcquirePerson("orc", nullptr), nullptr);
    g_pFileSystem = host;
    auto probe = reinterpret_cast<void (*)(const char*)>(
        plat::GetModuleSymbol(g_hServerLib, "FixtureProbePersonAtShutdown"));
    ASSERT_NE(probe, nullptr);
    // Tells the server fixture which person to look for when it is shut down.
    probe("orc");
    s_calls.clear();
    UnloadGameLibraries();
    // The middle entry is recorded between the two shutdowns, so the person was already gone while
    // the server library was still loaded.
    std::vector<std::string> expected = {"server shutdown", "person data released", "client shutdown"};
    EXPECT_EQ(s_calls, expected);
    EXPECT_EQ(g_pPersonData->FindCached("orc"), nullptr);
}

TEST_F(BindingTest, EngineTableHoldsTheHostObjectsAndFunctions)
{
    ASSERT_EQ(Bind(Fixture("fixture_server"), Fixture("fixture_client")), "");
    EXPECT_EQ(g_engineApi.m_nVersion, 1u);
    EXPECT_EQ(g_engineApi.m_pMemoryManager, g_pMemoryManager);
    EXPECT_NE(g_engineApi.m_pPixelFormat, nullptr); // the client stored it
    // The getters must return the host's own tables and not copies, or one side would not see what
    // the other enters.
    EXPECT_EQ(g_engineApi.m_pfnGetClientApi(), &g_clientApi);
    EXPECT_EQ(g_engineApi.m_pfnGetServerApi(), &g_serverApi);
    EXPECT_NE(g_engineApi.m_pfnSpawnBaseline, nullptr);
    EXPECT_NE(g_engineApi.m_pfnSpawnItemBaseline, nullptr);
    EXPECT_NE(g_engineApi.m_pfnBroadcastStatusString, nullptr);
    EXPECT_NE(g_engineApi.m_pfnQueueClientFX, nullptr);
    EXPECT_NE(g_engineApi.m_pLocation, nullptr);
    EXPECT_EQ(g_engineApi.m_pLocation, g_pLocation);
    EXPECT_EQ(g_engineApi.m_reserved3, nullptr);
    EXPECT_EQ(g_engineApi.m_reserved18, nullptr);
    EXPECT_EQ(g_engineApi.m_reserved44, nullptr);
    EXPECT_EQ(g_engineApi.m_reserved45, nullptr);
    s_calls.clear();
    // The call goes through the engine table and has to arrive in the client library, which
    // records it.
    g_engineApi.m_pfnResetSounds();
    EXPECT_EQ(s_calls, std::vector<std::string>{"client sounds released"});
}

TEST_F(BindingTest, TheHeadlessClientOpensTheInputOnceAndPollsItEveryFrame)
{
    // Plain library names this time, which bind the real server and the headless client instead of
    // the fixtures.
    ASSERT_EQ(Bind("Server.dll", "Client.dll"), "");
    EXPECT_EQ(g_engineApi.m_pInput, g_pInput);
    EXPECT_EQ(g_engineApi.m_pStartInfo, g_pStartInfo);
    ASSERT_NE(g_pInput, nullptr);
    ASSERT_NE(g_pStartInfo, nullptr);
    auto record =
        reinterpret_cast<PFN_GetHeadlessRecord>(plat::GetModuleSymbol(g_hClientLib, "GetHeadlessRecord"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record()->m_inputInits, 1);
    EXPECT_EQ(record()->m_inputInitResult, 1);
    // Binding opens the input but does not poll it; the first update belongs to the first frame.
    EXPECT_EQ(record()->m_inputUpdates, 0);
    for (int frame = 1; frame <= 3; ++frame)
    {
        RunMainLoopPass();
        EXPECT_EQ(record()->m_frames, frame);
        EXPECT_EQ(record()->m_inputUpdates, frame);
    }
    // The headless devices report nothing, and the cursor rests in the centre.
    EXPECT_EQ(g_pInput->AnyKeyPressed(), 0);
    EXPECT_EQ(g_pInput->IsLeftDown(), 0);
    // Integer division, so a value of 800 gives 399.
    EXPECT_EQ(g_pInput->GetCursorX(), (r_resolution->m_nValue - 1) / 2);
}

TEST_F(BindingTest, FailuresNameTheLibrary)
{
    std::string server = Fixture("fixture_server");
    std::string client = Fixture("fixture_client");
    std::string none = Fixture("fixture_no_entry");
    std::string missing = testing_support::BinaryFolder() + "/NoSuch.so";
    struct Case
    {
        // Two kinds of failure with different messages: a library that can't be loaded, and one
        // that loads but lacks something the host requires. Each kind is tried on the server's
        // side and on the client's.
        std::string server, client, message;
    } cases[] = {
        {missing, client, "Can't attached '" + missing + "'"},
        {server, missing, "Can't attached '" + missing + "'"},
        {none, client, "Incorrect or corrupted " + none},
        {server, none, "Incorrect or corrupted " + none},
        {server, Fixture("fixture_client_no_pixels"), "Incorrect or corrupted " + Fixture("fixture_client_no_pixels")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Bind(c.server, c.client), c.message);
        // A failed binding leaves libraries and host state behind, so the host is taken down and
        // started anew for each case. The framework's own SetUp and TearDown still pair up with
        // these calls around the loop.
        TearDown();
        SetUp();
    }
}

TEST_F(BindingTest, ALoadAfterUnloadStartsTheLibraryAfresh)
{
    using PFN_Count = int (*)();
    for (int pass = 0; pass < 2; ++pass)
    {
        ASSERT_EQ(Bind(Fixture("fixture_server"), Fixture("fixture_client")), "");
        auto count = reinterpret_cast<PFN_Count>(plat::GetModuleSymbol(g_hServerLib, "FixtureEntryCalls"));
        ASSERT_NE(count, nullptr);
        // The counter lives in the library. It would read 2 in the second pass if the library had
        // stayed in memory with its old data.
        EXPECT_EQ(count(), 1) << "pass " << pass;
        UnloadGameLibraries();
        EXPECT_FALSE(plat::IsModuleLoaded(Fixture("fixture_server").c_str()));
    }
}

TEST_F(BindingTest, BlocksCrossTheLibraryBoundaryBothWays)
{
    ASSERT_EQ(Bind(Fixture("fixture_server"), Fixture("fixture_client")), "");
    using PFN_Allocate = void* (*)(unsigned);
    using PFN_Release = void (*)(void*);
    auto allocate = reinterpret_cast<PFN_Allocate>(plat::GetModuleSymbol(g_hServerLib, "FixtureAllocate"));
    auto release = reinterpret_cast<PFN_Release>(plat::GetModuleSymbol(g_hServerLib, "FixtureRelease"));
    ASSERT_NE(allocate, nullptr);
    ASSERT_NE(release, nullptr);

    // Blocks may be allocated on one side and freed on the other, so both have to use the same
    // memory manager. Each block is written over its full 64 bytes before it changes sides.
    char* fromServer = static_cast<char*>(allocate(64));
    ASSERT_NE(fromServer, nullptr);
    std::memset(fromServer, 1, 64);
    delete[] fromServer; // released on the host's side

    char* fromHost = new (BLOCK_NORMAL, nullptr, 0) char[64];
    ASSERT_NE(fromHost, nullptr);
    std::memset(fromHost, 2, 64);
    release(fromHost); // released on the server's side
}

TEST(RealLibrariesTest, APassBindsAndUnloadsServerAndClientCompletely)
{
    testing_support::CTempDir dir;
    testing_support::WriteMinimalMagicScripts(dir);
    // The game opens its sockets: on ports nobody holds, as in every program test.
    dir.Write("tarvenhold.ini", testing_support::FreePortLines());
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    // Points the registry at a file in the temporary folder that this test does not create, so
    // stored settings from outside play no part.
    setenv("TARVENHOLD_REGISTRY", dir.File("none.reg").c_str(), 1);
    // The second pass shows that the first one left nothing behind that would keep the host from
    // starting and binding again.
    for (int pass = 0; pass < 2; ++pass)
    {
        // The quit message ends the pass after one main-loop pass.
        plat::PostQuitMessage();
        RunHostPass(1);
        EXPECT_EQ(g_bQuit, 1);
        // The client frame ran after the server frame.
        EXPECT_EQ(GetExecContext(), EXEC_CLIENT) << "pass " << pass;
        // The pass leaves the flag set. It is cleared so that the next pass has to set it anew for
        // the check above to mean anything.
        g_bQuit = 0;
        EXPECT_FALSE(plat::IsModuleLoaded("Server.dll")) << "pass " << pass;
        EXPECT_FALSE(plat::IsModuleLoaded("Client.dll")) << "pass " << pass;
        // The host's own services go too, not just the libraries: their pointers must be null
        // after a pass.
        EXPECT_EQ(g_pMemoryManager, nullptr);
        EXPECT_EQ(g_pNameBuffer, nullptr);
    }
    unsetenv("TARVENHOLD_REGISTRY");
    EXPECT_EQ(chdir(here), 0);
}
