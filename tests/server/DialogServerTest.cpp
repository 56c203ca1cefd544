// The dialog server: opening, the steps and the record each publishes, the
// placeholders and the record's bounds, closing, the server table's dialog slots
// for the speaker's client and another, and compiling dialog sources.
#include "server/script/DialogServer.h"
#include "ScriptFixture.h"
#include "TestSupport.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/StringDB.h"
#include "tools/datatool/SdbWriter.h"

#include <unistd.h>

using scripttest::ScriptTest;

namespace
{
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Fixture for talks between person 1, run by client 0, and person 2, the listener "guard". A test
// compiles a dialog into the fake file system, opens it by name through the dialog server, and
// then reads what a client would be given. Client 1 is connected as well but belongs to person 5,
// so it serves as the outsider whose clicks and acknowledgements must not count.
class DialogServerTest : public ScriptTest
{
  protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // A mark is two percent signs and a name. Phrase 20 mixes marks of several variable types
        // with one that has no variable, 21 has three signs in a row, 22 gets its text below, and
        // 23 carries a value too long to pack.
        std::vector<SSdbRecord> phrases = {
            {1, "Hello"},       {2, "Two"},
            {3, "Bye"},         {20, "Int %%i DWORD %%d float %%f string %%s gold %%gold, end %%HeroName"},
            {21, "%%%x"},       {22, ""},
            {23, "%%i %%long"},
        };
        // Index 5 is phrase 22. It gets 41 marks, one more than the 40 pairs a record takes.
        for (int i = 0; i < 41; ++i)
            phrases[5].text += "%%p ";
        m_fake.m_files.Add("phrases.sdb", BuildSdb(phrases, true));
        ASSERT_EQ(m_phrases.Load("phrases.sdb"), 1);
        g_pDialogPhrases = &m_phrases;
        m_speaker = AddPerson(1);
        m_listener = AddPerson(2);
        m_listener->m_techName.Assign("guard");
        for (int32_t client = 0; client < 2; ++client)
        {
            auto* slot = new SClientSlot;
            slot->m_personId = client == 0 ? 1 : 5;
            ASSERT_TRUE(Server().Clients().Put(client, slot));
        }
        // The dialog sources read LastAnswer and LastPhrase and assign to r, so these must be
        // declared before Dialog() compiles anything against the same variable list.
        Run("DWORD LastAnswer, LastPhrase; int r;");
        // The console variable outlives the test, and the placeholder test changes it, so its
        // value is kept for TearDown.
        m_savedName = cl_username->m_value;
    }
    void TearDown() override
    {
        cl_username->SetString(m_savedName.c_str());
        // The global points at this fixture's own m_phrases, which is destroyed with the fixture,
        // so it must not keep the address.
        g_pDialogPhrases = nullptr;
        ScriptTest::TearDown();
    }
    // The compiled dialog "test" from a source.
    void Dialog(const std::string& source, const char* name = "scripts\\dialogs\\test.cs")
    {
        auto compiled = scripttest::Open(source, g_pScriptVars);
        // The image goes under the path that OpenDialog looks up: the name "test" becomes
        // scripts\dialogs\test.cs. Loops call this repeatedly with the same name and rely on the
        // newest image being the one that opens.
        m_fake.m_files.Add(name, scripttest::ImageOf(compiled->m_script));
    }
    SDialogState Seen(int32_t client)
    {
        SDialogState state;
        // The record is filled with 0x5a first, so a field that GetDialogData leaves unwritten
        // shows up as a wrong value instead of passing for zero.
        std::memset(&state, 0x5a, sizeof(state));
        Server().GetDialogData(client, &state);
        return state;
    }
    // Unpacks the placeholders: the first byte is the length of the packed bytes, followed by name
    // and value in turn, each ended by a zero byte. The pair "p", "2" takes four bytes.
    static Pairs PairsOf(const SDialogState& state)
    {
        Pairs pairs;
        const char* at = state.m_placeholders + 1;
        // The length goes through uint8_t because char may be signed: 160 bytes would otherwise
        // read as -96 and put the end before the start.
        const char* end = at + static_cast<uint8_t>(state.m_placeholders[0]);
        while (at < end)
        {
            std::string name = at;
            at += name.size() + 1;
            std::string value = at;
            at += value.size() + 1;
            pairs.emplace_back(name, value);
        }
        return pairs;
    }
    // Compares the whole record byte by byte with a zeroed one. The change counter and the trade
    // services are copied over first, since a closing record may carry both; callers check those
    // two themselves.
    static bool IsEmpty(const SDialogState& state)
    {
        SDialogState empty{};
        empty.m_changed = state.m_changed;
        empty.m_tradeServices = state.m_tradeServices;
        return std::memcmp(&empty, &state, sizeof(state)) == 0;
    }

    CStringDB m_phrases;
    CPerson* m_speaker = nullptr;
    CPerson* m_listener = nullptr;
    std::string m_savedName;
};
} // namespace

TEST_F(DialogServerTest, TheFirstStepAndAnAnswerPublishTheirRecords)
{
    // The script runs from its top on every step and branches on LastAnswer. The copies a and p
    // show what the step was given, and by staying unchanged they show that no step ran.
    Dialog("DWORD a, p; a = LastAnswer; p = LastPhrase;\r\n"
           "if (LastAnswer == 0) { r = D_Say(1); r = D_Answer(2); r = D_Answer(3); }\r\n"
           "if (LastAnswer == 3) { r = D_Say(2); }\r\n");
    ASSERT_EQ(g_pDialogServer->OpenDialog(1, 2, "test"), 1);
    EXPECT_TRUE(Server().IsDialogOpen());
    EXPECT_EQ(Number("a"), 0);
    EXPECT_EQ(Number("p"), 0);
    SDialogState state = Seen(0);
    EXPECT_EQ(state.m_changed, 1);
    EXPECT_EQ(state.m_phraseId, 1);
    EXPECT_EQ(state.m_answerCount, 2);
    EXPECT_EQ(state.m_answerIds[0], 2);
    EXPECT_EQ(state.m_answerIds[1], 3);
    EXPECT_EQ(state.m_listenerId, 2);
    EXPECT_EQ(state.m_tradeServices, 0);

    // Another client sees nothing of it, and its acknowledgement counts for nothing.
    SDialogState other = Seen(1);
    EXPECT_TRUE(IsEmpty(other) && other.m_changed == 0);
    // Only the client of the speaking person can acknowledge, so the record still reads as changed
    // for client 0.
    Server().AckDialogData(1);
    EXPECT_EQ(Seen(0).m_changed, 1);
    Server().AckDialogData(0);
    state = Seen(0);
    EXPECT_EQ(state.m_changed, 0);
    EXPECT_EQ(state.m_phraseId, 1); // the rest stays

    // An answer the step did not offer changes nothing.
    EXPECT_EQ(Server().OnDialogClick(0, 99), 1);
    // Had the script run for answer 99, a would now be 99.
    EXPECT_EQ(Number("a"), 0);
    EXPECT_EQ(Seen(0).m_changed, 0);

    // A close request between two steps has no effect on the next one.
    Server().RequestDialogExit();
    EXPECT_EQ(Server().OnDialogClick(0, 3), 1);
    EXPECT_EQ(Number("a"), 3);
    // LastPhrase is the phrase of the step before, here the 1 said on opening.
    EXPECT_EQ(Number("p"), 1);
    state = Seen(0);
    // The acknowledgement cleared the published field but not the pass count behind it, so the
    // second step publishes 2 and not 1.
    EXPECT_EQ(state.m_changed, 2);
    EXPECT_EQ(state.m_phraseId, 2);
    EXPECT_EQ(state.m_answerCount, 0);
    // A step without answers does not end the talk by itself; this one said phrase 2 and never
    // called D_CloseDialog.
    EXPECT_TRUE(Server().IsDialogOpen());
}

TEST_F(DialogServerTest, AnotherClientsClickEndsTheConversation)
{
    Dialog("r = D_Say(1); r = D_Answer(2);");
    ASSERT_EQ(g_pDialogServer->OpenDialog(1, 2, "test"), 1);
    // Answer 2 is one the step offered, so the refusal comes from who clicked and not from what
    // was clicked.
    EXPECT_EQ(Server().OnDialogClick(1, 2), 0);
    EXPECT_FALSE(Server().IsDialogOpen());
    EXPECT_EQ(g_pDialogServer->GetSpeakerId(), -1);
    // A new dialog counts its passes from 0 again.
    ASSERT_EQ(g_pDialogServer->OpenDialog(1, 2, "test"), 1);
    EXPECT_EQ(Seen(0).m_changed, 1);
}

TEST_F(DialogServerTest, AStepPublishesWhatItsScriptAdded)
{
    // The rows cover the order of calls within a step. Without D_Say the first answer becomes the
    // phrase, so answers 3 and 2 give phrase 3 and one answer. A sound set before the phrase is
    // lost, and a sound name loses only what follows its last dot: "x.y.ogg" becomes "x.y".
    struct SStep
    {
        const char* source;
        int32_t phrase;
        int32_t answers;
        const char* sound;
    } steps[] = {
        {"r = 1;", 0, 0, ""},
        {"r = D_Answer(3); r = D_Answer(2);", 3, 1, ""},
        {"r = D_PlaySound(\"early.wav\"); r = D_Say(1);", 1, 0, ""},
        {"r = D_Say(1); r = D_PlaySound(\"voice.wav\");", 1, 0, "voice"},
        {"r = D_Say(1); r = D_PlaySound(\"abc\");", 1, 0, "abc"},
        {"r = D_Say(1); r = D_PlaySound(\"x.y.ogg\");", 1, 0, "x.y"},
    };
    for (const SStep& step : steps)
    {
        Dialog(step.source);
        ASSERT_EQ(g_pDialogServer->OpenDialog(1, 2, "test"), 1) << step.source;
        const SDialogState state = Seen(0);
        EXPECT_EQ(state.m_phraseId, step.phrase) << step.source;
        EXPECT_EQ(state.m_answerCount, step.answers) << step.source;
        EXPECT_STREQ(state.m_soundName, step.sound) << step.source;
        EXPECT_EQ(state.m_listenerId, 2) << step.source;
        EXPECT_TRUE(Server().IsDialogOpen()) << step.source;
        // Only one dialog can be open at a time, so without this the next row's OpenDialog would
        // return 0.
        Server().CloseDialog();
    }
    // The record has room for 40 answers; the 41st is dropped.
    std::string many = "r = D_Say(1);";
    // The answers are 101 to 141. The fortieth, at index 39, is 140, and 141 finds no room.
    for (int i = 1; i <= 41; ++i)
        many += " r = D_Answer(" + std::to_string(100 + i) + ");";
    Dialog(many);
    ASSERT_EQ(g_pDialogServer->OpenDialog(1, 2, "test"), 1);
    const SDialogState state = Seen(0);
    EXPECT_EQ(state.m_answerCount, 40);
    EXPECT_EQ(state.m_answerIds[39], 140);
    // Phrase 1 has no marks, so the packed length is 0.
    EXPECT_EQ(static_cast<uint8_t>(state.m_placeholders[0]), 0);
}

TEST_F(DialogServerTest, PlaceholdersTakeTheirVariablesValues)
{
    Run("int i; DWORD d; float f; string s, long; float x, p;");
    // An int placeholder drops the fraction towards zero: -3.9 is shown as -3, not -4.
    g_pScriptVars->SetNumber("i", -3.9);
    // A DWORD is shown unsigned, so -1 comes out as 4294967295.
    g_pScriptVars->SetNumber("d", -1);
    g_pScriptVars->SetNumber("f", 0.5);
    g_pScriptVars->SetString("s", "str");
    g_pScriptVars->SetNumber("x", 1);
    g_pScriptVars->SetNumber("p", 2);
    g_pScriptVars->SetString("long", std::string(300, 'v').c_str());
    cl_username->SetString("Tester");
    // Expected pairs stand in the order of the marks. Phrase 20 also marks "gold", which has no
    // variable and so gives no pair, while HeroName has none either but falls back to cl_username.
    // In phrase 23 the oversized value drops its whole pair and leaves the one before it intact.
    struct SPhrase
    {
        int32_t phrase;
        Pairs pairs;
    } phrases[] = {
        {20, {{"i", "-3"}, {"d", "4294967295"}, {"f", "0.5"}, {"s", "str"}, {"HeroName", "Tester"}}},
        // Three percent signs name "%x" (unknown) and "x".
        {21, {{"x", "1"}}},
        // A value of 259 characters does not fit the 255 bytes of packed pairs.
        {23, {{"i", "-3"}}},
    };
    for (const SPhrase& phrase : phrases)
    {
        Dialog("r = D_Say(" + std::to_string(phrase.phrase) + ");");
        ASSERT_EQ(g_pDialogServer->OpenDialog(1, 2, "test"), 1);
        EXPECT_EQ(PairsOf(Seen(0)), phrase.pairs) << phrase.phrase;
        Server().CloseDialog();
    }
    // 41 marks make 40 pairs, 160 bytes.
    Dialog("r = D_Say(22);");
    ASSERT_EQ(g_pDialogServer->OpenDialog(1, 2, "test"), 1);
    // The limit met here is the number of pairs: a 41st would bring the total to 164 bytes, still
    // within 255.
    EXPECT_EQ(PairsOf(Seen(0)), Pairs(40, {"p", "2"}));
    Server().CloseDialog();
    // A declared variable "HeroName" is used like any other.
    Run("string HeroName;");
    g_pScriptVars->SetString("HeroName", "Named");
    Dialog("r = D_Say(20);");
    ASSERT_EQ(g_pDialogServer->OpenDialog(1, 2, "test"), 1);
    // HeroName is the last mark of phrase 20, hence back(). The variable wins although cl_username
    // still holds "Tester".
    EXPECT_EQ(PairsOf(Seen(0)).back(), (std::pair<std::string, std::string>{"HeroName", "Named"}));
}

TEST_F(DialogServerTest, ClosingLeavesARecordThatOnlyTheSpeakersClientTakesBack)
{
    Dialog("if (LastAnswer == 0) { r = D_Say(1); r = D_Answer(3); }\r\n"
           "if (LastAnswer == 3) { r = D_Say(2); r = D_CloseDialog(0); }\r\n");
    ASSERT_EQ(g_pDialogServer->OpenDialog(1, 2, "test"), 1);
    // The click returns 0 because the step it started closed the dialog, unlike the 1 of a talk
    // that goes on.
    EXPECT_EQ(Server().OnDialogClick(0, 3), 0);
    EXPECT_FALSE(Server().IsDialogOpen());
    SDialogState state = Seen(1); // no dialog open: every client sees the record
    EXPECT_EQ(state.m_changed, 2);
    // The closing record replaces the step's own, so phrase 2, said just before D_CloseDialog, is
    // not in it.
    EXPECT_TRUE(IsEmpty(state));
    Server().AckDialogData(1);
    // Seeing the record is not enough to take it back: client 1's acknowledgement is ignored even
    // after the talk has closed.
    EXPECT_EQ(Seen(0).m_changed, 2);
    Server().AckDialogData(0);
    EXPECT_EQ(Seen(0).m_changed, 0);

    // An abort publishes an empty record one past the counter, which stays.
    g_pDialogServer->AbortDialog();
    // With no dialog open an abort publishes nothing, so the acknowledged record stays at 0.
    EXPECT_EQ(Seen(0).m_changed, 0);
    ASSERT_EQ(g_pDialogServer->OpenDialog(1, 2, "test"), 1);
    g_pDialogServer->AbortDialog();
    state = Seen(0);
    // Opening published pass 1, so the abort's record carries 2.
    EXPECT_EQ(state.m_changed, 2);
    EXPECT_TRUE(IsEmpty(state));
    EXPECT_FALSE(Server().IsDialogOpen());
}

TEST_F(DialogServerTest, OpeningNeedsALivingSpeakerAndAUsableCompiledDialog)
{
    Dialog("r = D_Say(1);");
    // The count is taken before the refusals and compared after them: a dead, zombie or absent
    // speaker and a bad name must be turned down before a file is opened.
    const int opens = m_fake.m_files.Opens();
    m_speaker->m_hp = 0;
    EXPECT_EQ(g_pDialogServer->OpenDialog(1, 2, "test"), 0);
    m_speaker->m_hp = 10;
    m_speaker->m_isZombie = 1;
    EXPECT_EQ(g_pDialogServer->OpenDialog(1, 2, "test"), 0);
    m_speaker->m_isZombie = 0;
    EXPECT_EQ(g_pDialogServer->OpenDialog(7, 2, "test"), 0);
    // Names that would leave the dialogs' folder are no dialog at all.
    for (const char* bad : {"..\\x", "a\\..\\..\\x", "a/b", "c:x", "", "a\\\\b"})
        EXPECT_EQ(g_pDialogServer->OpenDialog(1, 2, bad), 0) << bad;
    EXPECT_EQ(m_fake.m_files.Opens(), opens);
    ASSERT_EQ(g_pDialogServer->OpenDialog(1, 2, "test"), 1);
    EXPECT_EQ(g_pDialogServer->OpenDialog(1, 2, "test"), 0); // one at a time
    Server().CloseDialog();

    // A missing compiled dialog of a person is reported on the console.
    m_fake.m_printed.clear();
    EXPECT_EQ(g_pDialogServer->OpenDialog(1, 2, "absent"), 0);
    EXPECT_EQ(m_fake.m_printed,
              std::vector<std::string>{"!!! У персонажа \"guard\" отсутствует компилированный диалог"});
    // Object 9 does not exist, so there is no person to name and no second message is printed.
    EXPECT_EQ(g_pDialogServer->OpenDialog(1, 9, "absent"), 0);
    EXPECT_EQ(m_fake.m_printed.size(), 1u);

    // A file that exists but holds nothing is treated differently from a missing one: opening it
    // throws instead of returning 0.
    m_fake.m_files.Add("scripts\\dialogs\\empty.cs", "");
    try
    {
        g_pDialogServer->OpenDialog(1, 2, "empty");
        ADD_FAILURE() << "no exception";
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "CBDialogServer::OpenDialog() :");
    }
    // The exception must not leave a half-open dialog behind, or the next OpenDialog would be
    // refused.
    EXPECT_FALSE(Server().IsDialogOpen());
    // Dialogs in sub-folders are found by their path.
    Dialog("r = D_Say(3);", "scripts\\dialogs\\town\\smith.cs");
    ASSERT_EQ(g_pDialogServer->OpenDialog(1, 2, "town\\smith"), 1);
    EXPECT_EQ(Seen(0).m_phraseId, 3);
}

TEST_F(DialogServerTest, TheListenersDialogAndServicesAndTheSpeakersPartnerAreThePersons)
{
    Dialog("if (LastAnswer == 0) { r = D_Say(1); r = D_Answer(3); } if (LastAnswer == 3) { r = "
           "D_CloseDialog(0); }");
    // A person without a dialog finds no compiled one; another kind is no listener.
    m_fake.m_printed.clear();
    // StartDialog takes the dialog's name from the listener, and this one has none yet.
    EXPECT_EQ(g_pDialogServer->StartDialog(1, 2), 0);
    EXPECT_EQ(m_fake.m_printed,
              std::vector<std::string>{"!!! У персонажа \"guard\" отсутствует компилированный диалог"});
    m_listener->m_dialogName.Assign("test");
    Add(OBJECT_ITEM, 6);
    EXPECT_EQ(g_pDialogServer->StartDialog(1, 6), 0);
    EXPECT_EQ(g_pDialogServer->StartDialog(1, 7), 0);
    EXPECT_FALSE(Server().IsDialogOpen());

    // The speaker's orders stop for the talk, its partner stays.
    m_listener->m_tradePanel[1] = 1;
    m_listener->m_tradePanel[4] = 3;
    m_speaker->m_partnerId = 2;
    m_listener->m_busy = 1;
    m_listener->m_talking = 1;
    // An order is queued so that the empty queue after StartDialog proves the orders were dropped.
    ASSERT_TRUE(m_speaker->m_actions.Push(AC_NONE, PERSON_STATE_GO, 3, 3));
    ASSERT_EQ(g_pDialogServer->StartDialog(1, 2), 1);
    EXPECT_TRUE(m_speaker->m_actions.IsEmpty());
    EXPECT_EQ(m_speaker->m_partnerId, 2);
    SDialogState state = Seen(0);
    EXPECT_EQ(state.m_phraseId, 1);
    EXPECT_EQ(state.m_listenerId, 2);
    EXPECT_EQ(state.m_tradeServices, 0x12);

    // The farewell ends the talk and frees the partner; the closing record keeps
    // the listener's services.
    EXPECT_EQ(Server().OnDialogClick(0, 3), 0);
    EXPECT_FALSE(Server().IsDialogOpen());
    // The partner, busy and talking fields were set by hand above, so these checks show that
    // closing resets them on both persons.
    EXPECT_EQ(m_speaker->m_partnerId, -1);
    EXPECT_EQ(m_listener->m_busy, 0);
    EXPECT_EQ(m_listener->m_talking, 0);
    state = Seen(0);
    EXPECT_TRUE(IsEmpty(state));
    EXPECT_EQ(state.m_tradeServices, 0x12);
}

TEST_F(DialogServerTest, TheConsolesTestTalkIsClientZerosPersonWithObjectZero)
{
    Dialog("r = D_Say(1);");
    // Client 0's person exists from SetUp, so what is missing here is the listener; the call then
    // does nothing.
    Server().TestDialog(); // no object 0
    EXPECT_FALSE(Server().IsDialogOpen());
    AddPerson(0)->m_dialogName.Assign("test");
    Server().TestDialog();
    ASSERT_TRUE(Server().IsDialogOpen());
    EXPECT_EQ(g_pDialogServer->GetSpeakerId(), 1);
    EXPECT_EQ(g_pDialogServer->GetListenerId(), 0);
}

TEST_F(DialogServerTest, SourcesCompileFromTheGameFolderIntoTheirCompiledDialogs)
{
    testing_support::CTempDir dir;
    const std::string source = "// the smith\r\nr = D_Say(1); r = D_Answer(2);\r\n";
    dir.Write("scripts/dialogs/town/smith.scr", source);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    // CompileDialog works on real files relative to the working directory, so the test moves into
    // its temporary folder for the calls.
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    // Both arrays are indexed by phrase id: one byte per id in marks, and PHRASE_FILE characters
    // per id in files.
    std::vector<uint8_t> marks(CScriptInterpreter::PHRASE_IDS);
    std::vector<char> files(CScriptInterpreter::PHRASE_IDS * CScriptInterpreter::PHRASE_FILE);
    g_pDialogServer->CompileDialog("town\\smith", marks.data(), files.data());
    // Copied before the next two calls, so that the check is about the smith's source.
    const std::string sourcePath = g_pDialogServer->GetSourcePath();
    g_pDialogServer->CompileDialog("..\\smith", nullptr, nullptr);
    g_pDialogServer->CompileDialog("nothing", nullptr, nullptr);
    const bool compiled = dir.Exists("scripts/dialogs/town/smith.cs");
    const std::string image = compiled ? dir.Read("scripts/dialogs/town/smith.cs") : "";
    // The working directory belongs to the whole process. It is restored before the next ASSERT,
    // which could leave the test early and strand later tests in the temporary folder.
    EXPECT_EQ(chdir(here), 0);
    ASSERT_TRUE(compiled);
    // This is where "..\smith" would have landed had the name been accepted.
    EXPECT_FALSE(dir.Exists("scripts/smith.cs"));
    EXPECT_FALSE(dir.Exists("scripts/dialogs/nothing.cs"));
    auto expected = scripttest::Open(source, g_pScriptVars);
    EXPECT_EQ(image, scripttest::ImageOf(expected->m_script));
    EXPECT_EQ(sourcePath, "scripts\\dialogs\\town\\smith.scr");
    // Phrase 1 is said and phrase 2 offered as an answer, and both are marked alike; phrase 3 does
    // not occur in the source and stays 0.
    EXPECT_EQ(marks[1], 2);
    EXPECT_EQ(marks[2], 2);
    EXPECT_EQ(marks[3], 0);
    EXPECT_STREQ(&files[2 * CScriptInterpreter::PHRASE_FILE], "scripts\\dialogs\\town\\smith.scr");
}
