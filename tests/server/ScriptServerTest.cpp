// Where the server runs scripts: the variables of a new game, the entry scripts of
// a level, the core scripts every 20th frame while the hero lives, and the
// singletons Init makes and Shutdown destroys.
#include "ScriptFixture.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "server/script/DialogServer.h"
#include "tools/datatool/LocationWriter.h"

using scripttest::ScriptTest;

namespace
{
class ScriptServerTest : public ScriptTest
{
  protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        SSefFile sef;
        sef.pack = "quiet";
        m_fake.m_files.Add("levels\\multiplayer\\quiet\\quiet.sef", BuildSef(sef));
    }
    void TearDown() override
    {
        gv_pause->SetInt(0);
        ScriptTest::TearDown();
    }
};
} // namespace

TEST_F(ScriptServerTest, TheWorldsVariablesAreMadeByInitAndReadAgainForEveryGame)
{
    ASSERT_NE(g_pScriptVars, nullptr);
    ASSERT_NE(g_pDialogServer, nullptr);
    EXPECT_EQ(Server().GetVariables(), g_pScriptVars);
    g_pScriptVars->Create("stale", VAR_INT, 1);
    m_fake.m_files.Add("scripts\\dialogs_special\\tarvo_vars.scr", "DWORD LastAnswer 0\r\nint r 3\r\n");
    Server().ResetGame();
    EXPECT_EQ(g_pScriptVars->GetType("stale"), -1);
    EXPECT_EQ(g_pScriptVars->GetType("LastAnswer"), VAR_DWORD);
    EXPECT_EQ(Number("r"), 3);
}

TEST_F(ScriptServerTest, EnteringALevelRunsTheEntryScriptsInTheirOrderAndResetsTheTorch)
{
    Run("string order; int torch;");
    g_pScriptVars->SetNumber("torch", 1);
    m_fake.m_files.Add("scripts\\dialogs_special\\every.scr", "order = \"every\";\r\n");
    m_fake.m_files.Add("levels\\multiplayer\\quiet\\scripts\\init.scr",
                       "string seen; seen = order; order = \"init\";\r\n");
    Server().EnterLevel("quiet", 0);
    EXPECT_STREQ(g_pScriptVars->GetString("seen"), "every");
    EXPECT_STREQ(g_pScriptVars->GetString("order"), "init");
    EXPECT_EQ(Number("torch"), 0);
    // A level without entry scripts enters all the same; "torch" is declared.
    Server().UnloadLevel();
    g_pScriptVars->Clear();
    m_fake.m_files.Remove("scripts\\dialogs_special\\every.scr");
    m_fake.m_files.Remove("levels\\multiplayer\\quiet\\scripts\\init.scr");
    Server().EnterLevel("quiet", 0);
    EXPECT_EQ(g_pScriptVars->GetType("torch"), VAR_INT);
}

TEST_F(ScriptServerTest, TheCoreScriptsRunEveryTwentiethFrameWhileTheHeroLives)
{
    Run("int local, global;");
    m_fake.m_files.Add("levels\\multiplayer\\quiet\\scripts\\core.scr", "local = local + 1;");
    m_fake.m_files.Add("scripts\\dialogs_special\\core.scr", "global = global + local;");
    Server().EnterLevel("quiet", 0);
    ASSERT_TRUE(Server().Level().IsCoreScriptOpen(0));
    ASSERT_TRUE(Server().Level().IsCoreScriptOpen(1));
    CPerson* hero = AddPerson();
    hero->m_techName.Assign("Hero");
    hero->m_hp = 5;
    auto frames = [this](int count)
    {
        for (int i = 0; i < count; ++i)
            Server().Frame();
    };
    // Off until a client's person is spawned.
    frames(40);
    EXPECT_EQ(Number("local"), 0);
    Server().Level().SetPeriodicScripts(1);
    frames(19);
    EXPECT_EQ(Number("local"), 0);
    frames(1);
    EXPECT_EQ(Number("local"), 1);
    EXPECT_EQ(Number("global"), 1); // the location's script ran first
    // A dead hero runs nothing, but the count starts again every 20 frames.
    hero->m_hp = 0;
    frames(25);
    hero->m_hp = 5;
    frames(14);
    EXPECT_EQ(Number("local"), 1);
    frames(1);
    EXPECT_EQ(Number("local"), 2);
    // A pause holds the count.
    gv_pause->SetInt(1);
    frames(100);
    gv_pause->SetInt(0);
    EXPECT_EQ(Number("local"), 2);
    frames(20);
    EXPECT_EQ(Number("local"), 3);
    // Only a person of that name counts.
    hero->m_techName.Assign("hero");
    frames(40);
    EXPECT_EQ(Number("local"), 3);
}
