// Start-up and shut-down of the item and magic data: the objects in their steps,
// the scripts they read and the engine words that hand them over.
#include "TestSupport.h"
#include "gamedata/ItemDataManager.h"
#include "host/GameData.h"
#include "host/GameLibraries.h"
#include "host/HostMain.h"
#include "runtime/api/EngineApi.h"
#include "gamedata/HostItemSpecials.h"
#include "gamedata/MagicData.h"
#include "tools/datatool/ItemWriter.h"
#include "tools/datatool/MagicWriter.h"
#include "tools/datatool/SdbWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

using testing_support::CTempDir;

TEST(GameDataStartupTest, StartupLoadsTheScriptsAndHandsTheObjectsOver)
{
    CTempDir game;
    // The number ties the pieces together: tech name 4 belongs to items/data/4.itm, and Register
    // must later return 4 for that name.
    game.Write("sdb/items/tech_names.sdb", BuildSdb({{4, "ITEM_STONE"}}, true));
    SItmFile stone;
    stone.type = T_STONE;
    // Six different values, so that the check of word 5 below, which expects 6, would notice words
    // read in the wrong order or shifted.
    stone.typeWords = {1, 2, 3, 4, 5, 6};
    game.Write("items/data/4.itm", WriteItm(stone));
    game.Write(
        "scripts/item_class_specials/specials.scr",
        WriteSpecialsScript({{"IDSPEC_LUCK", false, {{"SPECF_TIME_DAY"}}}}, {{"T_STONE", {"IDSPEC_LUCK"}}}));
    game.Write("scripts/item_class_specials/init.scr",
               WriteInitScript({}, {{"IDSPEC_LUCK", "Luck", "", ""}}));
    SMagicScriptEntry spell;
    spell.name = "spark";
    spell.specials = {{"IDSPEC_LUCK", 1, 0, 0, 0, "SPECF_TIME_DAY"}};
    game.Write("scripts/magic.scr", WriteMagicScript({spell}));
    game.Write("scripts/magic_schools.scr", WriteMagicSchools({{"LIGHT", {"spark"}}}));
    game.Write("magic/spark.mdf", WriteMdf(SMdfFile{}));
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    // The scripts are found relative to the current folder, so the files must be written and the
    // folder entered before HostStartup reads them.
    ASSERT_EQ(chdir(game.Path().c_str()), 0);
    HostStartup();

    ASSERT_NE(g_pItemSpecials, nullptr);
    EXPECT_EQ(g_pItemSpecials->GetClassSpecial(T_STONE, 0), int32_t(IDSPEC_LUCK));
    ASSERT_NE(g_pItemSpecials->FindSpecial(IDSPEC_LUCK), nullptr);
    ASSERT_NE(g_pMagicData, nullptr);
    SMagicRecord* magic = g_pMagicData->GetMagic("spark");
    ASSERT_NE(magic, nullptr);
    // "spark" is listed in the first and only school, so its school index is 0.
    EXPECT_EQ(magic->m_schoolIndex, 0);
    ASSERT_EQ(magic->m_specialCount, 1);
    ASSERT_NE(g_pItemData, nullptr);
    EXPECT_EQ(g_pItemData->Register("ITEM_STONE", -1), 4);
    ASSERT_NE(g_pItemData->FindByIndex(4), nullptr);
    EXPECT_EQ(g_pItemData->FindByIndex(4)->m_typeWords[5], 6u);
    // Gives back the registration made above, before the shut-down.
    g_pItemData->UnregisterByIndex(4);

    // Called after the start-up, when the three globals are set, since the table takes over their
    // values; filled earlier it could not match them.
    FillEngineTable();
    EXPECT_EQ(g_engineApi.m_pItemSpecials, g_pItemSpecials);
    EXPECT_EQ(g_engineApi.m_pMagicData, g_pMagicData);
    // The registry word and the global are one address: the object's start.
    EXPECT_EQ(static_cast<void*>(g_engineApi.m_pItemData), static_cast<void*>(g_pItemData));

    // Shut-down must also clear the globals, so that later code can tell by null that the objects
    // are gone.
    HostShutdown();
    EXPECT_EQ(g_pItemData, nullptr);
    EXPECT_EQ(g_pMagicData, nullptr);
    EXPECT_EQ(g_pItemSpecials, nullptr);
    // Leaves the temporary folder before its CTempDir is destroyed at the end of the test.
    EXPECT_EQ(chdir(here), 0);
}
