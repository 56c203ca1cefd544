// The built-in functions: the names and ids of the table, the console, message
// box and queued lines of family 01, and what scripts reach of the world through
// the others, with the refusals of missing names and unsafe ones.
#include "ScriptFixture.h"
#include "runtime/PairArray.h"
#include "runtime/StrHash.h"
#include "server/script/ScriptArgs.h"
#include "server/script/ScriptBuiltins.h"
#include "server/world/PersonScript.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

using scripttest::ScriptTest;

namespace
{
using SLine = std::pair<std::string, int32_t>;

// Scripts are run from source text, and their effect is read back from the command lines they
// queued, the lines printed on the fake console and the state of the server.
class BuiltinsTest : public ScriptTest
{
  protected:
    // The lines the built-ins queued, without their priority (always 1).
    std::vector<std::string> Queued()
    {
        // Lines stay in the queue after being read, so a test that wants those of one step clears
        // m_fake.m_commands.m_lines first. A wrong priority is reported with its line but does not
        // cut the list short.
        std::vector<std::string> lines;
        for (const auto& [line, priority] : Lines())
        {
            EXPECT_EQ(priority, 1) << line;
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(BuiltinsTest, ConsolePrintsItsArgumentAsText)
{
    // The text holds printf conversions and must come out untouched; used as a format, %s and %n
    // would read arguments that do not exist. The call with a number prints nothing, which is why
    // one line is expected.
    Run("float r; r = Console(\"100% sure %s %n\"); r = Console(5);");
    ASSERT_EQ(Printed().size(), 1u);
    EXPECT_EQ(Printed()[0], "100% sure %s %n");
}

TEST_F(BuiltinsTest, CmdQueuesAnyLineAndSignalShowsItsBoxOnTheTerminal)
{
    // The box is written to standard output, so capturing has to start before the script runs and
    // end before the text is examined.
    testing::internal::CaptureStdout();
    Run("float r; r = Cmd(\"map demo\"); r = Cmd(\"gv_pause 1; quit\"); r = Signal(\"careful\");"
        "r = Cmd(3);");
    const std::string out = testing::internal::GetCapturedStdout();
    // A semicolon does not split the line: the second command is queued whole. The call with a
    // number queues nothing.
    EXPECT_EQ(Queued(), (std::vector<std::string>{"map demo", "gv_pause 1; quit"}));
    EXPECT_NE(out.find("Script - Signal: careful\n"), std::string::npos) << out;
}
} // namespace

namespace
{
// The high byte of an id is its family and the rest its place there: 0x0400000a is place 10 of
// family 04. The ids are written out as literals, so a renumbered built-in fails the test.
struct SNamedId
{
    const char* name;
    uint32_t id;
};
// Every built-in with its id, family by family.
constexpr SNamedId BUILTINS[] = {
    {"Exit", 0x01000000},
    {"Signal", 0x01000001},
    {"Console", 0x01000002},
    {"Cmd", 0x01000003},
    {"D_Say", 0x01000004},
    {"D_CloseDialog", 0x01000005},
    {"D_Answer", 0x01000006},
    {"D_PlaySound", 0x01000007},
    {"LE_CastEffect", 0x02000000},
    {"LE_DelEffect", 0x02000001},
    {"LE_CastMagic", 0x02000002},
    {"WD_LoadArea", 0x03000000},
    {"WD_SetCellsGroupFlag", 0x03000001},
    {"RS_SetTribesRelation", 0x03000002},
    {"RS_GetTribesRelation", 0x03000003},
    {"RS_StartDialog", 0x03000004},
    {"WD_SetVisible", 0x03000005},
    {"C_FINISHED", 0x03000006},
    {"WD_TitlesAndLoadArea", 0x03000007},
    {"C_TitlesAndFINISHED", 0x03000008},
    {"RS_GetPersonParameterI", 0x04000000},
    {"RS_SetPersonParameterI", 0x04000001},
    {"RS_AddPerson_1", 0x04000002},
    {"RS_AddPerson_2", 0x04000003},
    {"RS_IsPersonExistsI", 0x04000004},
    {"RS_AddExp", 0x04000005},
    {"RS_DelPerson", 0x04000006},
    {"RS_AddToHeroPartyName", 0x04000007},
    {"RS_RemoveFromHeroPartyName", 0x04000008},
    {"RS_TestHeroHasPartyName", 0x04000009},
    {"RS_AllyCmd", 0x0400000a},
    {"RS_ShowMessage", 0x0400000b},
    {"RS_GetPersonSkillI", 0x0400000c},
    {"RS_TestPersonHasItem", 0x05000000},
    {"RS_PersonTransferItemI", 0x05000001},
    {"RS_GetItemCountI", 0x05000002},
    {"RS_PersonTransferAllItemsI", 0x05000003},
    {"RS_PersonAddItem", 0x05000004},
    {"RS_PersonRemoveItem", 0x05000005},
    {"RS_PersonAddItemToTrade", 0x05000006},
    {"RS_PersonRemoveItemToTrade", 0x05000007},
    {"RS_GetMoney", 0x05000008},
    {"RS_GetDayOrNight", 0x06000000},
    {"RS_GetCurrentTimeOfDayI", 0x06000001},
    {"RS_GetDaysFromBeginningI", 0x06000002},
    {"RS_AddTime", 0x06000003},
    {"RS_QuestComplete", 0x07000000},
    {"RS_StageEnable", 0x07000001},
    {"RS_QuestEnable", 0x07000002},
    {"RS_StageComplete", 0x07000003},
    {"RS_StorylineQuestEnable", 0x07000004},
    {"RS_SetEvent", 0x07000005},
    {"RS_GetEvent", 0x07000006},
    {"RS_ClearEvent", 0x07000007},
    {"RS_SetLocationAccess", 0x07000008},
    {"RS_EnableTrigger", 0x07000009},
    {"RS_GetRandMinMaxI", 0x0700000a},
    {"RS_SetWeather", 0x0700000b},
    {"RS_SetSpecialPerk", 0x0700000c},
    {"RS_PassToTradePanel", 0x0700000d},
    {"RS_GetDialogEnabled", 0x0700000e},
    {"RS_SetUndeadState", 0x0700000f},
    {"RS_GlobalMap", 0x07000010},
    {"RS_SetInjured", 0x07000013},
    {"RS_SetDoorState", 0x07000014},
};

TEST_F(BuiltinsTest, EveryNameHasItsIdAndFunctionAndTheMapsAreFreed)
{
    // The names in the list are distinct, so an equal count together with a hit for each name
    // leaves no room for an unlisted built-in.
    EXPECT_EQ(ScriptBuiltinCount(), static_cast<int32_t>(std::size(BUILTINS)));
    for (const SNamedId& builtin : BUILTINS)
    {
        SCOPED_TRACE(builtin.name);
        uintptr_t id = 0;
        // A failed lookup ends the test here, since the id compared next would be meaningless.
        ASSERT_TRUE(g_pBuiltinIds->Lookup(builtin.name, &id));
        EXPECT_EQ(id, builtin.id);
        uintptr_t function = 0;
        EXPECT_TRUE(g_pBuiltinFuncs->Find(builtin.id, &function));
        EXPECT_NE(function, 0u);
    }
    uintptr_t function = 0;
    // Family 07 jumps from 0x10 to 0x13, and the two ids in between must stay without a function.
    EXPECT_FALSE(g_pBuiltinFuncs->Find(0x07000011, &function));
    EXPECT_FALSE(g_pBuiltinFuncs->Find(0x07000012, &function));
    uintptr_t id = 0;
    // Names are matched with their case: Console and RS_GetMoney exist, these spellings do not.
    EXPECT_FALSE(g_pBuiltinIds->Lookup("console", &id));
    EXPECT_FALSE(g_pBuiltinIds->Lookup("RS_GETMONEY", &id));
    // Freeing resets both global maps to null and the count to zero. Registering afterwards must
    // rebuild the full table, so the pair can be repeated.
    ScriptFreeBuiltins();
    EXPECT_EQ(g_pBuiltinIds, nullptr);
    EXPECT_EQ(g_pBuiltinFuncs, nullptr);
    EXPECT_EQ(ScriptBuiltinCount(), 0);
    ScriptRegisterBuiltins();
    EXPECT_EQ(ScriptBuiltinCount(), static_cast<int32_t>(std::size(BUILTINS)));
}

TEST_F(BuiltinsTest, LinesAreQueuedOnlyForNamesThatStayWhatTheyAre)
{
    // The printed count separates two ways of doing nothing: a refused name leaves one complaint,
    // arguments of the wrong type or number leave none.
    struct SCase
    {
        const char* source;
        std::vector<std::string> lines;
        size_t printed;
    };
    const SCase cases[] = {
        {"r = WD_LoadArea(\"demo\", \"east\");", {"map demo"}, 0},
        {"r = WD_SetVisible(\"lamp\", 1);", {"set_anim_object_visibility lamp 1"}, 0},
        {"r = C_FINISHED(3);", {"ch_finish_game 3"}, 0},
        // A name that becomes part of a path stays in its folder.
        {"r = WD_LoadArea(\"..\", \"east\");", {}, 1},
        {"r = WD_LoadArea(\"..\\\\..\\\\x\", \"east\");", {}, 1},
        {"r = WD_LoadArea(\"\", \"east\");", {}, 1},
        {"r = WD_TitlesAndLoadArea(1, \"a/b\", \"east\");", {}, 1},
        // A word of the line stays one word.
        {"r = WD_SetVisible(\"lamp 1\r\nquit\", 1);", {}, 1},
        {"r = WD_SetVisible(\"lamp quit\", 1);", {}, 1},
        {"r = WD_SetVisible(\"\", 1);", {}, 1},
        // Arguments of the wrong type do nothing.
        {"r = WD_LoadArea(\"demo\");", {}, 0},
        {"r = WD_SetVisible(\"lamp\", 0.5);", {}, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.source);
        // Queue and console are emptied for each row, but the memory of complaints already made is
        // not. A new refusal row therefore needs a pair of built-in and name not used above, or it
        // will print nothing.
        m_fake.m_commands.m_lines.clear();
        m_fake.m_printed.clear();
        // The rows only assign to r, so its declaration is put in front. C++ escapes are resolved
        // first: the row with \r\n gives the script a real line break inside its string.
        Run(std::string("float r; ") + c.source);
        EXPECT_EQ(Queued(), c.lines);
        EXPECT_EQ(Printed().size(), c.printed);
    }
    // The entrance is not part of the queued line, which is just "map demo"; it is kept with the
    // clients for the next spawn.
    EXPECT_STREQ(Server().Clients().GetNextSpawnEntrance(), "east");
}

TEST_F(BuiltinsTest, ARefusedOrMissingNameIsSaidOncePerBuiltinAndNameInALevel)
{
    // Six calls give four complaints. The second WD_LoadArea with the same name is silent,
    // WD_TitlesAndLoadArea complains about that name again because it is another built-in, "c:" is
    // a new name, and the repeated RS_DelPerson is silent.
    Run("float r; r = WD_LoadArea(\"a\\\\b\", \"e\"); r = WD_LoadArea(\"a\\\\b\", \"e\");"
        "r = WD_TitlesAndLoadArea(0, \"a\\\\b\", \"e\"); r = WD_LoadArea(\"c:\", \"e\");"
        "r = RS_DelPerson(\"nobody\"); r = RS_DelPerson(\"nobody\");");
    EXPECT_TRUE(Queued().empty());
    ASSERT_EQ(Printed().size(), 4u);
    // The script language keeps a backslash as it stands.
    EXPECT_EQ(Printed()[0], "Script: WD_LoadArea: \"a\\\\b\" is not a plain file name");
    // Complaints come in call order, so the missing person is the last of the four.
    EXPECT_EQ(Printed()[3], "Script: RS_DelPerson: no person \"nobody\"");
}

TEST_F(BuiltinsTest, AddedPersonsWaitForTheQueuedLineTenAtMost)
{
    // The two calls describe one person: the first supplies the route, its radius and delays, the
    // second the rest, and a single record results. RANDOM_RADIUS is stored as route type 4.
    Run("float r; r = RS_AddPerson_1(\"RANDOM_RADIUS\", \"route\", 9, 100, 200);"
        "r = RS_AddPerson_2(\"wolf\", 4, 5, \"LEFT\", \"\", \"beasts\", \"wolf_talk\", \"\");");
    ASSERT_EQ(Server().PendingPersons().Count(), 1);
    const SPendingPerson& record = *Server().PendingPersons().Get(0);
    EXPECT_STREQ(record.m_techName.c_str(), "wolf");
    EXPECT_STREQ(record.m_routeName.c_str(), "route");
    EXPECT_STREQ(record.m_tribeName.c_str(), "beasts");
    EXPECT_STREQ(record.m_dialogName.c_str(), "wolf_talk");
    EXPECT_EQ(record.m_routeType, 4);
    EXPECT_EQ(record.m_radius, 9);
    EXPECT_EQ(record.m_delayMin, 100);
    EXPECT_EQ(record.m_delayMax, 200);
    EXPECT_EQ(record.m_cellX, 4);
    EXPECT_EQ(record.m_cellY, 5);
    // Neither call passes -1, so the object and client fields are filled in without the script's
    // help.
    EXPECT_EQ(record.m_objectId, -1);
    EXPECT_EQ(record.m_client, -1);
    EXPECT_EQ(record.m_nameKind, 2);
    EXPECT_EQ(record.m_controlMode, 2);
    // With the person above this makes eleven calls. The list stops at ten records, yet each call
    // still queues its line, so eleven add_person lines are expected.
    for (int i = 0; i < 10; ++i)
        Run("float r; r = RS_AddPerson_2(\"wolf\", 4, 5, \"LEFT\", \"\", \"beasts\", \"\", \"\");");
    EXPECT_EQ(Server().PendingPersons().Count(), 10);
    EXPECT_EQ(Queued(), std::vector<std::string>(11, "add_person"));
    // Names of files stay plain: nothing is added or queued for them.
    m_fake.m_commands.m_lines.clear();
    // The bad name stands in the first, seventh or eighth argument. The last two may be empty, as
    // the calls above show, but not hold a path. The list is already full, so the refusal is seen
    // in the empty queue and the complaints, not in the record count.
    for (const char* args : {"\"..\", 1, 1, \"UP\", \"\", \"t\", \"\", \"\"",
                             "\"a\\\\b\", 1, 1, \"UP\", \"\", \"t\", \"\", \"\"",
                             "\"wolf\", 1, 1, \"UP\", \"\", \"t\", \"../d\", \"\"",
                             "\"wolf\", 1, 1, \"UP\", \"\", \"t\", \"\", \"c:inv\""})
        Run(std::string("float r; r = RS_AddPerson_2(") + args + ");");
    EXPECT_TRUE(Queued().empty());
    // The console was not cleared in this test, so four lines also mean that the earlier calls,
    // the one beyond the limit included, printed nothing.
    EXPECT_EQ(Printed().size(), 4u);
}

// Parsing needs no script or server, so this test runs without the fixture.
TEST(AllyCommandTest, EachNameHasItsCommandAndAnyOtherTextFightsNobody)
{
    // The match is exact: lower case or a trailing space makes the text unknown. Unknown text
    // gives 0, the same value as CMD_ALLY_DO_NOT_FIGHT, so a caller cannot tell a misspelt command
    // from that one.
    const std::pair<const char*, int32_t> cases[] = {
        {"CMD_ALLY_DO_NOT_FIGHT", 0}, {"CMD_ALLY_ALL_TARGET", 1},
        {"CMD_ALLY_WEAK_TARGET", 2},  {"CMD_ALLY_HERO_DANGER", 3},
        {"CMD_ALLY_HERO_TARGET", 4},  {"CMD_ALLY_NOT_HERO_TARGET", 5},
        {"cmd_ally_all_target", 0},   {"", 0},
        {"CMD_ALLY_ALL_TARGET ", 0},
    };
    for (const auto& [text, command] : cases)
        EXPECT_EQ(ParseAllyCommand(text), command) << text;
    // A null pointer counts as unknown text too.
    EXPECT_EQ(ParseAllyCommand(nullptr), 0);
}
} // namespace
