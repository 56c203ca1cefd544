// The library's entry: the server table, the engine words copied at binding, the
// guarded init and shut-down and the frame time.
#include "FakeEngine.h"
#include "runtime/Services.h"
#include "runtime/api/IGameServer.h"
#include "runtime/api/Records.h"
#include "runtime/api/ServerApi.h"
#include "runtime/api/Timer.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"

#include <gtest/gtest.h>

#include <cstring>

// Declared by hand with C linkage. Such a name carries no argument types, so the linker would not
// notice if this line and the definition drifted apart.
extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
// A distinct address per word, never dereferenced.
template <typename T> T* Fake(int word)
{
    // Word 1 becomes 0x10100 and word 41 becomes 0x12900, so two words swapped in the copying
    // cannot compare equal.
    return reinterpret_cast<T*>(static_cast<uintptr_t>(0x10000 + word * 0x100));
}
} // namespace

TEST(ServerEntryTest, CopiesTheThirteenEngineWordsAtBinding)
{
    CFakeEngine fake;
    SEngineApi& engine = fake.m_engine;
    // The console variables and the memory manager keep the fake engine's own pointers, since
    // binding and shut-down may really use them.
    engine.m_pFileSystem = Fake<IFileSystem>(1);
    engine.m_pDialogPhrases = Fake<CStringDB>(7);
    engine.m_pItemTechName = Fake<CNameTable>(9);
    engine.m_pStatisticsTech = Fake<CNameTable>(13);
    engine.m_pSingleQuestTech = Fake<CNameTable>(16);
    engine.m_pCitiesTech = Fake<CNameTable>(19);
    engine.m_pRecipeAlchemy = Fake<CNameTable>(28);
    engine.m_pRecipeSmith = Fake<CNameTable>(29);
    engine.m_pItemSpecials = Fake<CItemSpecials>(33);
    engine.m_pCmdSystem = Fake<CCmdSystem>(37);
    engine.m_pLocation = Fake<CLocationMap>(41);

    SServerApi table;
    // Filled with ones, so a field the entry leaves alone does not pass for a null one.
    std::memset(&table, 0xff, sizeof(table));
    GetServerAPI(&engine, &table);

    // The rows read the globals as the array is built, so it has to stand after GetServerAPI.
    struct Case
    {
        const char* word;
        const void* copied;
        const void* expected;
    } cases[] = {
        {"1 file system", g_pFileSystem, engine.m_pFileSystem},
        {"4 console variables", g_pCVarManager, engine.m_pCVarManager},
        {"7 dialog phrases", g_pDialogPhrases, engine.m_pDialogPhrases},
        {"9 item tech names", g_pItemTechName, engine.m_pItemTechName},
        {"13 statistics", g_pStatisticsTech, engine.m_pStatisticsTech},
        {"16 single quests", g_pSingleQuestTech, engine.m_pSingleQuestTech},
        {"19 cities", g_pCitiesTech, engine.m_pCitiesTech},
        {"28 alchemy", g_pRecipeAlchemy, engine.m_pRecipeAlchemy},
        {"29 smithing", g_pRecipeSmith, engine.m_pRecipeSmith},
        {"33 item specials", g_pItemSpecials, engine.m_pItemSpecials},
        {"35 memory manager", g_pMemoryManager, engine.m_pMemoryManager},
        {"37 command system", g_pCmdSystem, engine.m_pCmdSystem},
        {"41 location", g_pLocation, engine.m_pLocation},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.copied, c.expected) << c.word;
    // Besides the single words, the address of the engine table itself is kept.
    EXPECT_EQ(g_pEngine, &engine);

    table.m_pfnShutdown();
    // The made-up addresses must not outlive the test, as a later one might follow them; the
    // memory manager came from the fake engine, which ends here.
    g_pFileSystem = nullptr;
    g_pCmdSystem = nullptr;
    g_pMemoryManager = nullptr;
}

TEST(ServerEntryTest, FillsTheTableGuardsInitAndStoresTheFrameTime)
{
    CFakeEngine fake;
    g_frameTime = 0;
    SServerApi table;
    std::memset(&table, 0xff, sizeof(table));
    GetServerAPI(&fake.m_engine, &table);
    // The table held ones before, so a null here was written by the entry.
    EXPECT_EQ(table.m_reserved, nullptr);
    ASSERT_NE(table.m_pfnInit, nullptr);
    ASSERT_NE(table.m_pGameServer, nullptr);

    auto* server = static_cast<CGameServer*>(table.m_pGameServer);
    table.m_pfnInit();
    EXPECT_TRUE(server->IsInitialised());
    server->Init(); // a second init changes nothing
    EXPECT_TRUE(server->IsInitialised());

    for (uint32_t ms : {1234u, 98765u})
    {
        // The timer takes milliseconds and seconds, 1234 and 1.234; the global must receive the
        // milliseconds.
        CTimer timer(ms, static_cast<float>(ms) / 1000.0f);
        table.m_pfnFrame(&timer);
        EXPECT_EQ(g_frameTime, ms);
    }

    // The queries answer "nothing there" until the world exists.
    int32_t xy[2] = {5, 5};
    // The pair starts at 5, so -1 shows that the call wrote its answer and did not merely return.
    server->PollCameraPosition(xy, 0);
    EXPECT_EQ(xy[0], -1);
    EXPECT_EQ(server->GetFirstObjectId(), -1);
    EXPECT_EQ(server->PollSfx(0), -1);

    table.m_pfnShutdown();
    // The shut-down clears the global server pointer, so the local "server" must not be used from
    // here on.
    EXPECT_EQ(g_pGameServer, nullptr);
    g_pMemoryManager = nullptr;
}
