// Saving and loading the game on real files in a folder of the test's own: what a
// save holds and when it writes nothing, the slot's file replaced or kept, the
// console command's refusals, and damaged files that the load refuses without
// changing anything of the reset game.
#include "LevelObject.h"
#include "PersonFakes.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "runtime/ArgList.h"
#include "runtime/ByteReader.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/MemStream.h"
#include "runtime/NameTable.h"
#include "runtime/SaveFile.h"
#include "server/core/Diary.h"
#include "server/core/GameClock.h"
#include "server/core/ObjectFactory.h"
#include "server/core/ServerCommands.h"
#include "server/rules/Tribes.h"
#include "server/script/ScriptVariables.h"
#include "server/world/Person.h"
#include "tools/datatool/LocationWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using servertest::ServerTest;
using testing_support::CTempDir;

namespace
{
// Takes the place of the door maker during these tests, so the doors a level lists become
// CLevelObject instances.
CServerObject* MakeLevelObject()
{
    return new CLevelObject;
}

// Keeps every command's handler, so that a test can run the server's commands.
class CHandlerCmdSystem final : public CCmdSystem
{
  public:
    int32_t RegisterVariable(const char*, CCVar*) override { return 0; }
    int32_t RegisterCommand(const char* name, PFN_CmdHandler handler, uint32_t) override
    {
        m_handlers[name] = handler;
        return 1;
    }
    const char* Complete(const char*, int32_t) override { return nullptr; }
    void ExecFile(const char*) override {}
    int32_t ExecuteCmd(const char*, int32_t) override { return 0; }
    std::map<std::string, PFN_CmdHandler> m_handlers;
};

std::string Bytes(const CMemStream& s)
{
    return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize());
}

// Stores a number the way LoadU32 reads it back. The explicit length of 4 keeps zero bytes: U32(0)
// is four of them, not an empty string.
std::string U32(uint32_t v)
{
    uint8_t b[4];
    StoreU32(b, v);
    return std::string(reinterpret_cast<const char*>(b), 4);
}

// Each test has a temporary folder as its current directory, so the server's relative Saves path
// lands on the real disk there. Reads, however, go through the fake file system, so a save must
// pass through Load before the server can see it.
class SaveGameTest : public ServerTest
{
  protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        ASSERT_TRUE(getcwd(m_cwd, sizeof(m_cwd)) != nullptr);
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
        SetObjectMaker(OBJECT_DOOR, MakeLevelObject, &m_previousDoor);
        // Console variables outlive the test, so their values are kept for TearDown. A save is
        // written only in a running game that is not multiplayer, the state set here.
        m_saved[0] = gv_in_game->m_nValue;
        m_saved[1] = gv_is_multiplayer->m_nValue;
        gv_in_game->SetInt(1);
        gv_is_multiplayer->SetInt(0);
        m_texts = std::make_unique<CNameTable>(8);
        m_texts->Add("The game was saved.", 178);
        m_texts->Add("Not in turn-based mode.", 299);
        m_fake.m_engine.m_pUserInterfaceTexts = m_texts.get();
        m_quests = std::make_unique<CNameTable>(8);
        m_quests->Add("Q_RING", 1);
        m_quests->Add("S_SEEN", 3);
        m_savedQuests = g_pSingleQuestTech;
        g_pSingleQuestTech = m_quests.get();
        m_fake.m_files.Add("scripts\\dialogs_special\\tarvo_vars.scr", "int gold 0\n");
        // Heroes, made and loaded, take their body from the hero resource.
        m_fake.m_engine.m_pPersonData = &m_personData;
        AddLevel("one", "Gate");
        AddLevel("two", "Bridge");
    }
    void TearDown() override
    {
        // The pointer goes back before m_quests is freed below, and m_texts is freed only after
        // the server's teardown, since the fake engine points at it.
        g_pSingleQuestTech = m_savedQuests;
        gv_in_game->SetInt(m_saved[0]);
        gv_is_multiplayer->SetInt(m_saved[1]);
        ServerTest::TearDown();
        SetObjectMaker(OBJECT_DOOR, m_previousDoor);
        m_texts.reset();
        m_quests.reset();
        EXPECT_EQ(chdir(m_cwd), 0);
    }
    // Adding a name again replaces its script, which lets a test tell a level built anew from one
    // restored out of a save.
    void AddLevel(const std::string& name, const std::string& door)
    {
        SSefFile sef;
        sef.pack = name;
        sef.doors = {SSefEntry{door, {{"value", "7"}, {"x", "2"}}}};
        sef.entrances = {SSefEntrance{"0", 1, 1, "DOWN"}};
        // A single-player game reads the single folder's script; the fake location
        // names the multiplayer folder for the rest.
        m_fake.m_files.Add("levels\\single\\" + name + "\\" + name + ".sef", BuildSef(sef));
        m_fake.m_files.Add("levels\\multiplayer\\" + name + "\\scripts\\core.scr", "gold = gold + 1;\n");
    }
    // A game in level "one" with the hero of client 0 on the cell, facing 3; "two"
    // was visited first when asked.
    CPerson* StartGame(int32_t x = 4, int32_t y = 5, bool visitTwo = false)
    {
        Server().ResetGame();
        if (visitTwo)
        {
            // Leaving "two" puts its state into the level cache, so a save of this game holds two
            // levels and not just the current one.
            Server().EnterLevel("two", 0);
            Server().UnloadLevel();
        }
        Server().EnterLevel("one", 0);
        auto* hero = new CPerson;
        const int32_t id = Server().Objects().AllocId();
        hero->SetResourceDefaults(&m_personData.m_hero.data);
        hero->BindResource(id, 0);
        hero->m_techName.Assign("Hero");
        hero->SetCell(x, y, 3);
        hero->m_hp = 17;
        hero->m_mana = 9;
        hero->m_ap = 4;
        hero->m_role.m_words[0] = 42;
        hero->m_currentWeapon = 1;
        EXPECT_TRUE(Server().Objects().Register(id, hero));
        // A player's person is the party's: it travels and is never a level's.
        Server().AddPartyMember(hero);
        EXPECT_EQ(Server().ClientConnect(0, "Bo", "loopback"), 1);
        // This link makes the person the hero: with the id set to -1 a save writes nothing.
        EXPECT_TRUE(Server().Clients().SetPersonId(0, id));
        return hero;
    }
    std::string SaveFile(int slot = 1) const
    {
        return m_dir.Read("Saves/slot" + std::to_string(slot) + ".sav");
    }
    bool HasSave(int slot = 1) const { return m_dir.Exists("Saves/slot" + std::to_string(slot) + ".sav"); }
    // The file as the game's file system serves it, then a reset game loads it.
    bool Load(int slot = 1)
    {
        // The server asks for the name with a backslash, the disk has it with a slash. Without a
        // file on disk, the fake's copy from an earlier Load is removed too, or the server would
        // still get the old save.
        const std::string name = "Saves\\slot" + std::to_string(slot) + ".sav";
        if (HasSave(slot))
            m_fake.m_files.AddFromDisk(name, m_dir.File("Saves/slot" + std::to_string(slot) + ".sav"));
        else
            m_fake.m_files.Remove(name);
        Server().ResetGame();
        m_fake.m_printed.clear();
        // The 1 makes the name a savegame slot; with 0 it is a level's name, as in StartGame. A
        // load that works prints nothing, and the log was cleared after the reset, so an empty log
        // means success.
        Server().EnterLevel(std::to_string(slot).c_str(), 1);
        return m_fake.m_printed.empty();
    }
    std::string Printed() const
    {
        std::string text;
        for (const std::string& line : m_fake.m_printed)
            text += line + "\n";
        return text;
    }
    SGameTime Now() const
    {
        SGameTime now{};
        g_pGameClock->GetTime(&now);
        return now;
    }
    // Only the arguments go into the line, without the command's name: {"d", "1"} is parsed as "d
    // 1".
    void RunCommand(const char* name, std::vector<const char*> words)
    {
        CHandlerCmdSystem commands;
        CCmdSystem* saved = g_pCmdSystem;
        // Registration goes through the global pointer, so it is swapped just for that call. The
        // handlers are plain function pointers and can be called after the real system is back.
        g_pCmdSystem = &commands;
        RegisterServerCommands();
        g_pCmdSystem = saved;
        std::string line;
        for (const char* word : words)
            line += std::string(line.empty() ? "" : " ") + word;
        CArgList args;
        args.Parse(line.c_str());
        ASSERT_TRUE(commands.m_handlers.count(name)) << name;
        commands.m_handlers[name](&args);
    }

    persontest::CFakePersonData m_personData;
    CTempDir m_dir;
    char m_cwd[4096] = {};
    PFN_ObjectMaker m_previousDoor = nullptr;
    int32_t m_saved[2] = {};
    std::unique_ptr<CNameTable> m_texts;
    std::unique_ptr<CNameTable> m_quests;
    CNameTable* m_savedQuests = nullptr;
};
} // namespace

TEST_F(SaveGameTest, AGameComesBackFromItsSlot)
{
    StartGame(4, 5, true);
    const SGameTime when{1125, 7, 8, 2, 9, 10, 11, 0};
    g_pGameClock->SetTime(&when);
    g_pScriptVars->SetNumber("gold", 250.0);
    g_pDiary->StorylineQuestEnable("Q_RING");
    std::vector<SDiaryQuest> taken(1);
    // Taking the updates marks the quest as sent; the stage enabled afterwards is still pending.
    // The save thus holds one of each, which the two counts after the load tell apart.
    Server().GetQuestUpdates(taken.data());
    g_pDiary->StageEnable("Q_RING", "S_SEEN");
    cl_username->SetString("Bo");

    // The description has a field of 64 bytes at offset 40: of these 100 characters 63 are kept,
    // and byte 103 is the closing zero.
    Server().SaveGame(std::string(100, 'd').c_str(), 1);
    EXPECT_NE(Printed().find("Game was saved to file: \"Saves\\slot1.sav\""), std::string::npos) << Printed();
    ASSERT_FALSE(m_fake.m_history.m_messages.empty());
    EXPECT_EQ(m_fake.m_history.m_messages.back().first, "The game was saved.");
    EXPECT_EQ(m_fake.m_history.m_saves.size(), 1u) << "the history wrote into the save";
    const std::string file = SaveFile();
    ASSERT_GE(file.size(), SAVE_HEADER_SIZE);
    EXPECT_EQ(file.substr(40, 64), std::string(63, 'd') + '\0') << "63 characters of the description";
    EXPECT_EQ(file.substr(0, 20), std::string("Tarvenhold II save \0", 20));

    // With another name set, "Bo" can only come back from the file.
    cl_username->SetString("Someone");
    ASSERT_TRUE(Load()) << Printed();
    EXPECT_STREQ(cl_username->m_value, "Bo");
    const SGameTime now = Now();
    EXPECT_EQ(now.m_year, 1125);
    EXPECT_EQ(now.m_month, 7);
    EXPECT_EQ(now.m_weekday, 2);
    EXPECT_EQ(g_pScriptVars->GetNumber("gold"), 250.0);
    EXPECT_STREQ(Server().Level().GetName(), "one");
    EXPECT_EQ(Server().LevelCache().Count(), 2) << "the level left before and the current one";
    EXPECT_TRUE(Server().Level().IsCoreScriptOpen(0)) << "the saved level's core script";
    ASSERT_EQ(Server().Objects().Count(), 1) << "the door came from the cache; the hero waits";
    EXPECT_STREQ(Server().Objects().Get(Server().GetFirstObjectId())->m_techName.c_str(), "Gate");
    // The pending stage is still to be sent, the quest is in the diary.
    EXPECT_EQ(Server().GetQuestBaselines(nullptr), 1);
    ASSERT_EQ(Server().GetQuestUpdates(nullptr), 1);
    EXPECT_EQ(m_fake.m_game.m_prepareFlags.back(), 0);
    EXPECT_EQ(m_fake.m_history.m_loads.size(), 1u);

    // The hero waits in the party for the next client, on its saved cell.
    ASSERT_EQ(Server().Party().Count(), 1);
    CPerson* hero = Server().Party().Get(0);
    EXPECT_EQ(hero->m_awaitingPlayer, 1);
    EXPECT_STREQ(hero->m_techName.c_str(), "Hero");
    EXPECT_EQ(hero->m_hp, 17);
    EXPECT_EQ(hero->m_mana, 9);
    EXPECT_EQ(hero->m_ap, 4);
    EXPECT_EQ(hero->m_role.m_words[0], 42);
    EXPECT_EQ(hero->m_currentWeapon, 1);
    ASSERT_EQ(Server().FindPartyMemberOfClient(Server().Clients().Get(0)), 0);
    // Cell 1, 1 is asked for, yet the hero ends up on 4, 5 facing 3: a waiting hero's saved cell
    // goes before the requested one. Placing it registers it as an object and ends the waiting.
    const int32_t id = Server().PlacePartyMember(hero, 1, 1, 0);
    ASSERT_GE(id, 0);
    EXPECT_EQ(Server().Objects().Get(id), hero);
    EXPECT_EQ(hero->m_cellX, 4);
    EXPECT_EQ(hero->m_cellY, 5);
    EXPECT_EQ(hero->GetCoarseDirection(), 3);
    EXPECT_EQ(hero->m_awaitingPlayer, 0);
    EXPECT_EQ(Server().FindPartyMemberOfClient(nullptr), -1);
}

TEST_F(SaveGameTest, ASaveRightAfterEntryComesFromTheCacheAndASecondSaveReplacesTheFirst)
{
    StartGame();
    Server().SaveGame("first", 1);
    const std::string first = SaveFile();
    ASSERT_FALSE(first.empty());
    // The level's settings script changes: the savegame's state of it wins.
    AddLevel("one", "Other");
    ASSERT_TRUE(Load()) << Printed();
    EXPECT_STREQ(Server().Objects().Get(Server().GetFirstObjectId())->m_techName.c_str(), "Gate");

    // StartGame resets the game, so this time the level is built from the changed script and gets
    // the door "Other".
    StartGame(6, 2);
    Server().SaveGame("second", 1);
    const std::string second = SaveFile();
    EXPECT_NE(second, first);
    EXPECT_EQ(m_dir.List("Saves"), std::vector<std::string>{"slot1.sav"}) << "no temporary file stays";
    ASSERT_TRUE(Load()) << Printed();
    EXPECT_STREQ(Server().Objects().Get(Server().GetFirstObjectId())->m_techName.c_str(), "Other");
    EXPECT_EQ(Server().Party().Get(0)->m_cellX, 6);
}

TEST_F(SaveGameTest, NothingIsWrittenWithoutAGameAHeroOrInTurnsOrMultiplayer)
{
    StartGame();
    // Each case breaks one condition, so a refusal has one cause. States that forbid saving are
    // refused silently; malformed arguments print the usage line.
    struct SCase
    {
        const char* what;
        std::function<void()> arrange;
        std::vector<const char*> words;
        const char* printed;
    } cases[] = {
        {"not in a game", [] { gv_in_game->SetInt(0); }, {"d", "1"}, ""},
        {"no hero", [this] { Server().Clients().SetPersonId(0, -1); }, {"d", "1"}, ""},
        {"multiplayer", [] { gv_is_multiplayer->SetInt(1); }, {"d", "1"}, ""},
        {"turn-based mode", [this] { Server().SetTurnBased(1); }, {"d", "1"}, ""},
        {"one argument", [] {}, {"d"}, "usage: game_save <description> <slot>\n"},
        {"five digits", [] {}, {"d", "10000"}, "usage: game_save <description> <slot>\n"},
        {"a sign", [] {}, {"d", "-1"}, "usage: game_save <description> <slot>\n"},
    };
    const CPerson* hero = CPerson::FromObject(Server().Objects().Get(Server().Clients().GetHeroId()));
    ASSERT_NE(hero, nullptr);
    const int32_t heroId = hero->m_state.m_id;
    for (const SCase& c : cases)
    {
        c.arrange();
        m_fake.m_printed.clear();
        RunCommand("game_save", c.words);
        EXPECT_FALSE(m_dir.Exists("Saves/slot1.sav")) << c.what;
        EXPECT_EQ(Printed(), c.printed) << c.what;
        // Restored after every case, whichever it was, or the next one could be refused for the
        // former's reason.
        gv_in_game->SetInt(1);
        gv_is_multiplayer->SetInt(0);
        // The end of a round without a request leaves turn-based mode.
        if (Server().IsTurnBased())
        {
            ASSERT_TRUE(FinishRound()) << c.what;
        }
        Server().Clients().SetPersonId(0, heroId);
    }
    EXPECT_TRUE(m_fake.m_history.m_messages.empty());
    // The same setup does save once nothing is wrong, so the refusals came from the cases. Four
    // digits are accepted where five were not, and leading zeros drop out: "0007" becomes
    // slot7.sav.
    RunCommand("game_save", {"d", "0007"});
    EXPECT_TRUE(m_dir.Exists("Saves/slot7.sav"));
}

TEST_F(SaveGameTest, AFailedWriteKeepsTheOldSaveByteForByte)
{
    StartGame();
    Server().SaveGame("old", 1);
    const std::string old = SaveFile();
    ASSERT_FALSE(old.empty());
    m_fake.m_history.m_messages.clear();
    m_fake.m_printed.clear();
    // A folder the program may not write to; root writes anywhere, so there the
    // disk refuses the file's size instead.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const bool root = geteuid() == 0;
    if (root)
    {
        // By default this signal ends the process when a write passes the limit; ignored, the
        // write fails with an error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered, so it can be raised again. 64 bytes cannot hold a save,
        // whose description alone reaches to offset 103.
        small.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    else
        chmod(m_dir.File("Saves").c_str(), 0555);
    Server().SaveGame("new", 1);
    // The limit holds for the whole process and the closed folder would block later writes, so
    // both are undone right after the save.
    if (root)
        setrlimit(RLIMIT_FSIZE, &saved);
    else
        chmod(m_dir.File("Saves").c_str(), 0755);
    EXPECT_EQ(Printed(), "Can't save the game to file: \"Saves\\slot1.sav\"\n");
    EXPECT_TRUE(m_fake.m_history.m_messages.empty());
    EXPECT_EQ(SaveFile(), old);
    EXPECT_EQ(m_dir.List("Saves"), std::vector<std::string>{"slot1.sav"});
}

TEST_F(SaveGameTest, TheTribesRelationsTravelWithTheGame)
{
    // The order in the first line gives the ids: hero 0, guards 1, bandits 2. The file must be
    // there before StartGame, whose reset reads it.
    m_fake.m_files.Add(CTribes::FILE_NAME, "Tribes: { hero guards bandits }\n[hero] { }\n[guards] { }\n"
                                           "[bandits] { hero \"EVIL\" }\n");
    StartGame();
    ASSERT_EQ(g_pTribes->GetCount(), 3);
    // Both values differ from the file's: bandits to hero is EVIL there, and guards to bandits is
    // not listed. Relations have a direction, so hero to bandits stays NEUTRAL below.
    ASSERT_EQ(g_pTribes->SetRelation(2, 0, VERY_EVIL), 1);
    ASSERT_EQ(g_pTribes->SetRelation(1, 2, EVIL), 1);
    Server().SaveGame("d", 1);
    // The load's reset reads the file again; the block brings the game's relations.
    ASSERT_TRUE(Load()) << Printed();
    EXPECT_EQ(g_pTribes->GetRelation(2, 0), VERY_EVIL);
    EXPECT_EQ(g_pTribes->GetRelation(1, 2), EVIL);
    EXPECT_EQ(g_pTribes->GetRelation(0, 2), NEUTRAL);
    EXPECT_EQ(g_pTribes->GetTribeId("bandits"), 2);
}

TEST_F(SaveGameTest, ADamagedFileIsRefusedAndTheResetGameStays)
{
    StartGame();
    g_pDiary->StorylineQuestEnable("Q_RING");
    Server().SaveGame("good", 1);
    const std::string good = SaveFile();
    SSaveContents contents;
    ASSERT_TRUE(
        CheckSaveFile(reinterpret_cast<const uint8_t*>(good.data()), good.size(), nullptr, &contents));
    const std::string body = Bytes(contents.m_body);
    // The packed body takes 8 bytes plus the length stored at offset 108; the level cache follows
    // it.
    const size_t bodyEnd =
        SAVE_HEADER_SIZE + 8 + LoadU32(reinterpret_cast<const uint8_t*>(good.data()) + 108);
    // The cache begins with a count (4 bytes), a name's length (4) and the name, here "one" (3).
    // The entry's size therefore lies at bodyEnd + 11 and its data starts at bodyEnd + 15; the
    // cases below rely on this.
    const std::string cache = good.substr(bodyEnd);
    // The file again with its body's blocks changed.
    const auto rebuilt = [&](const std::function<std::string(const std::string&)>& change)
    {
        // The changed blocks are packed afresh, so the body still unpacks and the refusal has to
        // come from the check of its blocks.
        CMemStream raw;
        const std::string changed = change(body);
        raw.Write(changed.data(), static_cast<uint32_t>(changed.size()));
        CMemStream packed;
        packed.WriteCompressed(raw, 3);
        return good.substr(0, SAVE_HEADER_SIZE) + Bytes(packed) + cache;
    };
    // The payload of a block replaced (the block keeps its place).
    const auto replace = [](const std::string& blocks, const char* tag, const std::string& payload)
    {
        std::string out;
        // A block is a tag of 8 characters, padded with spaces, a length of 4 bytes and the
        // payload. The next one starts 12 + length further on, by the old length, since the walk
        // is over the old bytes.
        for (size_t at = 0; at + 12 <= blocks.size();)
        {
            const uint32_t length = LoadU32(reinterpret_cast<const uint8_t*>(blocks.data()) + at + 8);
            const std::string name = blocks.substr(at, 8);
            out += name == tag ? name + U32(static_cast<uint32_t>(payload.size())) + payload
                               : blocks.substr(at, 12 + length);
            at += 12 + length;
        }
        return out;
    };
    std::string flipped = good;
    // Offset 20 is past the body's 8 leading bytes, so the flipped bit lies in the packed data.
    flipped[SAVE_HEADER_SIZE + 20] ^= 0x01;
    std::string version = good;
    version[20] = 16;
    const auto info = [](const char* level)
    {
        const std::string name(level);
        // Texts are stored as a length and their characters, without a closing zero. Only the
        // level's name varies: "two" was not visited in this game, so the cache has no entry for
        // it.
        return U32(2) + "Bo" + U32(0) + std::string(32, '\0') + U32(0) +
               U32(static_cast<uint32_t>(name.size())) + name + U32(0) + U32(0xffffffffu) + U32(0xffffffffu);
    };
    // The reasons follow the layers of the file: header, packed body, level cache, single blocks.
    // A cut right after the body therefore blames the cache, while a BT_INFO of length 0 blames
    // that block.
    struct SCase
    {
        const char* what;
        std::string file;
        const char* reason;
    } cases[] = {
        {"no file", "", "no such file"},
        {"cut in the header", good.substr(0, 60), "not a savegame"},
        {"cut after the header", good.substr(0, SAVE_HEADER_SIZE), "damaged body"},
        {"cut after the body", good.substr(0, bodyEnd), "damaged level cache"},
        {"cut in the cache", good.substr(0, good.size() - 1), "damaged level cache"},
        {"magic", "t" + good.substr(1), "not a savegame"},
        {"version 16", version, "version 16"},
        {"a flipped body byte", flipped, "damaged body"},
        {"entry size 0", good.substr(0, bodyEnd + 4 + 4 + 3) + U32(0), "damaged level cache"},
        {"entry past the end", good.substr(0, bodyEnd + 4 + 4 + 3) + U32(100000) + good.substr(bodyEnd + 15),
         "damaged level cache"},
        {"count 2^31", good.substr(0, bodyEnd) + U32(0x80000000u) + good.substr(bodyEnd + 4),
         "damaged level cache"},
        {"name ..\\x", good.substr(0, bodyEnd) + U32(1) + U32(4) + "..\\x" + good.substr(bodyEnd + 4 + 4 + 3),
         "damaged level cache"},
        {"no BT_INFO",
         rebuilt(
             [&](std::string b)
             {
                 // The new tag also has 8 characters, so no other block moves. The missing block
                 // is reported against the whole body.
                 b.replace(b.find("BT_INFO "), 8, "BT_INFX ");
                 return b;
             }),
         "damaged body"},
        {"an empty BT_INFO", rebuilt([&](const std::string& b) { return replace(b, "BT_INFO ", ""); }),
         "damaged block BT_INFO"},
        {"its level not cached",
         rebuilt([&](const std::string& b) { return replace(b, "BT_INFO ", info("two")); }),
         "damaged block BT_INFO"},
        {"a tribe count past its block",
         rebuilt([&](const std::string& b) { return replace(b, "BT_TRIBE", U32(2) + U32(0) + U32(1) + "a"); }),
         "damaged block BT_TRIBE"},
        {"a diary count past its block",
         rebuilt([&](const std::string& b) { return replace(b, "BT_DIARY", U32(3) + U32(1)); }),
         "damaged block BT_DIARY"},
        {"a short hero",
         rebuilt([&](const std::string& b) { return replace(b, "BT_HERO ", U32(1) + U32(2)); }),
         "damaged block BT_HERO"},
        {"the script variables cut",
         rebuilt([&](const std::string& b) { return replace(b, "BT_VARS ", U32(5)); }),
         "damaged block BT_VARS"},
    };
    // The good file loads, so each refusal is the damage's.
    ASSERT_TRUE(Load()) << Printed();
    for (const SCase& c : cases)
    {
        m_dir.Write("Saves/slot1.sav", c.file);
        if (c.file.empty())
            unlink(m_dir.File("Saves/slot1.sav").c_str());
        const SGameTime before = Now();
        EXPECT_FALSE(Load()) << c.what;
        EXPECT_EQ(Printed(), std::string("Can't load \"Saves\\slot1.sav\": ") + c.reason + "\n") << c.what;
        // The good save holds a door, a cached level, a hero and a quest, so a load applied in
        // part before its refusal would leave one of these counts above 0.
        EXPECT_EQ(Server().Objects().Count(), 0) << c.what;
        EXPECT_EQ(Server().LevelCache().Count(), 0) << c.what;
        EXPECT_EQ(Server().Party().Count(), 0) << c.what;
        EXPECT_EQ(Server().GetQuestBaselines(nullptr) + Server().GetQuestUpdates(nullptr), 0) << c.what;
        const SGameTime after = Now();
        // Day and hour become one number of hours: day 8 at 9 o'clock is 8 * 24 + 9 = 201. Smaller
        // units are not compared.
        EXPECT_EQ(after.m_day * 24 + after.m_hour, before.m_day * 24 + before.m_hour) << c.what;
        EXPECT_FALSE(Server().Level().IsCoreScriptOpen(0)) << c.what;
    }
    // A load name that spells no slot is no file either.
    Server().ResetGame();
    m_fake.m_printed.clear();
    // The name goes into the path as it stands and is not cut to its leading digit, which would
    // name slot 1.
    Server().EnterLevel("1x", 1);
    EXPECT_EQ(Printed(), "Can't load \"Saves\\slot1x.sav\": no such file\n");
}
