// Start-up in the demo game folder: the file system over demo/Data, the 26 text
// tables and the skill names, handed to the libraries through the engine table.
#include "TestSupport.h"
#include "host/GameLibraries.h"
#include "host/HostMain.h"
#include "host/TextTables.h"
#include "runtime/NameTable.h"
#include "runtime/Services.h"
#include "runtime/StringDB.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IFileSystem.h"
#include "tools/datatool/PakWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

using testing_support::CTempDir;

namespace
{
// Cuts the source path at its last "/tests/", so /x/tests/host/StartupResourcesTest.cpp gives
// /x/demo. The path was fixed when the test was compiled, so the source tree must still be there
// when it runs.
std::string DemoFolder()
{
    std::string here = __FILE__; // .../tests/host/StartupResourcesTest.cpp
    return here.substr(0, here.rfind("/tests/")) + "/demo";
}
} // namespace

TEST(StartupResourcesTest, TheDemoFolderLoadsEveryTextTable)
{
    // The archives are copied to a scratch folder, which lets the magic scripts be written beside
    // them without touching the demo folder.
    CTempDir game;
    for (const char* archive : {"base.pak", "base.update.1.pak"})
    {
        std::string bytes;
        // Must come before the chdir below: __FILE__ may be a relative path, which would no longer
        // lead to the demo folder afterwards.
        ASSERT_TRUE(ReadBinaryFile(DemoFolder() + "/Data/" + archive, bytes));
        game.Write(std::string("Data/") + archive, bytes);
    }
    // The working directory belongs to the whole process, so it is noted here and put back at the
    // end for the tests that follow.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    testing_support::WriteMinimalMagicScripts(game);
    ASSERT_EQ(chdir(game.Path().c_str()), 0);
    HostStartup();

    ASSERT_NE(g_pFileSystem, nullptr);
    // These 22 name tables and the four string tables of the next loop make up the 26.
    CNameTable* nameTables[] = {
        g_pUserInterfaceTexts, g_pHintTexts,    g_pSingleQuestTech, g_pSingleQuestLit,   g_pHistoryDesc,
        g_pHistoryLit,         g_pCitiesTech,   g_pCitiesLit,       g_pRolePerksDesc,    g_pRolePerks,
        g_pGmLocTech,          g_pGmLocLit,     g_pGmRegVis,        g_pStatisticsTech,   g_pStatisticsLit,
        g_pStatisticsDesc,     g_pItemTechName, g_pItemLitNames,    g_pItemDescriptions, g_pItemDescParts,
        g_pRecipeAlchemy,      g_pRecipeSmith,
    };
    for (CNameTable* table : nameTables)
    {
        // Stops the test here, since the next line would go through a null pointer.
        ASSERT_NE(table, nullptr);
        EXPECT_GT(table->Count(), 0u);
    }
    for (CStringDB* table : {g_pDialogPhrases, g_pMaterialNames, g_pDynamicLitNames, g_pRandomLitNames})
    {
        ASSERT_NE(table, nullptr);
        // A string table is probed with id 1 instead of a count.
        EXPECT_NE(table->GetString(1), nullptr);
    }
    // Russian texts arrive as Windows-1251; the update archive's hints win.
    EXPECT_STREQ(g_pUserInterfaceTexts->GetNamePtr(1), "Новая игра");
    EXPECT_STREQ(g_pCitiesLit->GetNamePtr(1), "Тарвенхольд");
    EXPECT_NE(g_pHintTexts->GetNamePtr(4), nullptr);
    EXPECT_STREQ(g_pMaterialNames->GetString(1), "сталь");
    // Starts at a value that differs from the expected id, so the check below depends on GetId
    // having written it.
    int32_t id = -1;
    EXPECT_EQ(g_pItemTechName->GetId("ITEM_AXE", &id), 1);
    EXPECT_EQ(id, 2);
    // A hero's kills are counted by the kind's statistics id, below 128: every
    // person kind of the demo has one.
    CNameTable persons(8);
    ASSERT_NE(persons.LoadSDB("sdb\\persons\\technames.sdb"), 0);
    EXPECT_GT(persons.Count(), 0u);
    // Puts the walk at the first entry. Next then hands out one id and name per call and returns 0
    // when there are no more.
    persons.First();
    uint32_t personId = 0;
    char kind[64];
    while (persons.Next(&personId, kind, sizeof(kind)) != 0)
    {
        // The -1 would pass the limit of 128 by itself, so the GetId result has to be checked too:
        // it is what catches a kind without a statistic.
        int32_t statistic = -1;
        EXPECT_EQ(g_pStatisticsTech->GetId(kind, &statistic), 1) << kind;
        EXPECT_LT(statistic, 128) << kind;
    }

    ASSERT_NE(g_pSkillNames, nullptr);
    // The ids run from 0 to 26. Looking at the first, the last and one near the end would show a
    // name missing or out of place in the list.
    EXPECT_EQ(g_pSkillNames->Count(), 27u);
    EXPECT_STREQ(g_pSkillNames->GetNamePtr(0), "SKILL_GODSMAG");
    EXPECT_STREQ(g_pSkillNames->GetNamePtr(24), "SKILL_CRITICAL_HIT");
    EXPECT_STREQ(g_pSkillNames->GetNamePtr(26), "SKILL_TACTIC");

    // Must follow HostStartup, which sets the global pointers that the table is filled from. The
    // checks compare addresses: the libraries must get the very same objects, not copies.
    FillEngineTable();
    EXPECT_EQ(g_engineApi.m_pFileSystem, g_pFileSystem);
    EXPECT_EQ(g_engineApi.m_pUserInterfaceTexts, g_pUserInterfaceTexts);
    EXPECT_EQ(g_engineApi.m_pDialogPhrases, g_pDialogPhrases);
    EXPECT_EQ(g_engineApi.m_pItemTechName, g_pItemTechName);
    EXPECT_EQ(g_engineApi.m_pSingleQuestLit, g_pSingleQuestLit);
    EXPECT_EQ(g_engineApi.m_pCitiesTech, g_pCitiesTech);
    EXPECT_EQ(g_engineApi.m_pGmRegVis, g_pGmRegVis);
    EXPECT_EQ(g_engineApi.m_pRecipeSmith, g_pRecipeSmith);
    EXPECT_EQ(g_engineApi.m_pSkillNames, g_pSkillNames);
    EXPECT_EQ(g_engineApi.m_pRandomLitNames, g_pRandomLitNames);
    EXPECT_EQ(g_engineApi.m_reserved18, nullptr);

    // Shutdown also has to clear the globals, so that no pointer to a closed table is left behind.
    HostShutdown();
    EXPECT_EQ(g_pFileSystem, nullptr);
    EXPECT_EQ(g_pHintTexts, nullptr);
    EXPECT_EQ(g_pDynamicLitNames, nullptr);
    EXPECT_EQ(g_pItemDescParts, nullptr);
    EXPECT_EQ(g_pSkillNames, nullptr);
    EXPECT_EQ(chdir(here), 0);
}

// Without archives start-up still creates its tables, only empty. Code that uses them finds a
// valid pointer, a count of 0 and a null text for an unknown id.
TEST(StartupResourcesTest, AFolderWithoutDataStartsWithEmptyTables)
{
    CTempDir game;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    testing_support::WriteMinimalMagicScripts(game);
    ASSERT_EQ(chdir(game.Path().c_str()), 0);
    HostStartup();
    ASSERT_NE(g_pHintTexts, nullptr);
    EXPECT_EQ(g_pHintTexts->Count(), 0u);
    ASSERT_NE(g_pDialogPhrases, nullptr);
    EXPECT_EQ(g_pDialogPhrases->GetString(1), nullptr);
    // The file numbers start at 1 and go up to 26, so they are not array indexes counted from 0.
    EXPECT_EQ(TextTableFile(1), std::string("sdb\\user_interface.sdb"));
    EXPECT_EQ(TextTableFile(26), std::string("sdb\\skills\\recipe_smith.sdb"));
    HostShutdown();
    EXPECT_EQ(chdir(here), 0);
}
