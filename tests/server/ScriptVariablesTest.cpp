// The script variables: the table's operations, the declarations file, the
// savegame payload with its damaged forms, and the warnings file.
#include "ScriptFixture.h"
#include "TestSupport.h"
#include "runtime/MemStream.h"

#include <unistd.h>

using scripttest::ScriptTest;

namespace
{
// The client library's message boxes, as the table reports a duplicate.
class CRecordingMessages final : public IClientMessages
{
  public:
    void Reserved0() override {}
    void ShowMessage(const char* title, const char* text, int32_t kind) override
    {
        // Joins the three parts with bars so that one string comparison checks the title, the text
        // and the kind.
        m_boxes.push_back(std::string(title) + "|" + text + "|" + std::to_string(kind));
    }
    std::vector<std::string> m_boxes;
};

// Works on a table of its own, m_table, beside the world's g_pScriptVars, which Run and Number
// use.
class ScriptVariablesTest : public ScriptTest
{
  protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        m_fake.m_client.m_pMessages = &m_messages;
        // Made once the memory manager is in place: its hash takes its buckets there.
        m_table = std::make_unique<CScriptVariables>();
    }
    void TearDown() override
    {
        // The table goes first, while the memory manager that gave its buckets is still in place.
        m_table.reset();
        ScriptTest::TearDown();
    }
    // Loads the text as a declarations file named decl.scr, the name that duplicate messages
    // quote. A failed ASSERT leaves only this helper; the calling test goes on.
    void Declare(const std::string& text)
    {
        m_fake.m_files.Add("decl.scr", text);
        ASSERT_EQ(m_table->LoadDeclarations("decl.scr"), 1);
    }
    // The payload the table writes.
    static std::string Payload(const CScriptVariables& table)
    {
        CMemStream stream;
        table.Save(&stream);
        // Built with an explicit size, because the numbers in a payload contain 0 bytes that would
        // end a C string.
        return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
    }
    // Returns what the table's Load reports, 1 for a whole payload and 0 for one that ended early;
    // position receives how far the stream was read.
    static int Load(CScriptVariables& table, const std::string& payload, uint32_t* position = nullptr)
    {
        CMemStream stream;
        stream.Write(payload.data(), static_cast<uint32_t>(payload.size()));
        // Writing leaves the position at the end, so without going back the table would find
        // nothing to read.
        stream.Seek(0, 0);
        const int whole = table.Load(&stream);
        if (position != nullptr)
            *position = stream.GetPosition();
        return whole;
    }
    // Four bytes, the lowest first: 1 becomes 01 00 00 00.
    static std::string U32(uint32_t value)
    {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>(value >> (8 * i));
        return bytes;
    }
    // The length and then the characters, without a closing 0 byte, unlike the texts of compiled
    // images. In a payload a record count comes first, then for each record its type, its name and
    // its value: eight bytes for a number, a text like this one for a string.
    static std::string Text(const std::string& text)
    {
        return U32(static_cast<uint32_t>(text.size())) + text;
    }

    CRecordingMessages m_messages;
    std::unique_ptr<CScriptVariables> m_table;
};
} // namespace

TEST_F(ScriptVariablesTest, TheTableKeepsTypedValuesAndOwnTexts)
{
    EXPECT_EQ(m_table->Create("n", VAR_INT, 2.5), VAR_INT);
    // A name already taken is refused with -1 whatever the new type, and the first variable stays.
    EXPECT_EQ(m_table->Create("n", VAR_FLOAT, 1), -1);
    // The initial number means nothing to a string: it starts with a null text and reads as 0.
    EXPECT_EQ(m_table->Create("s", VAR_STRING, 9), VAR_STRING);
    // The table stores whatever double it is given.
    EXPECT_EQ(m_table->GetNumber("n"), 2.5);
    EXPECT_EQ(m_table->GetString("s"), nullptr);
    EXPECT_EQ(m_table->GetNumber("s"), 0);
    // The setters return 0 on success and -1 when the name is absent or the type is of the other
    // kind.
    EXPECT_EQ(m_table->SetNumber("s", 1), -1);
    EXPECT_EQ(m_table->SetString("n", "x"), -1);
    EXPECT_EQ(m_table->SetNumber("absent", 1), -1);
    std::string text = "made";
    EXPECT_EQ(m_table->SetString("s", text.c_str()), 0);
    // Changing the caller's string afterwards shows that the table made its own copy.
    text = "changed";
    EXPECT_STREQ(m_table->GetString("s"), "made");
    // Here the new text is the stored one itself, so it must be copied before the old buffer is
    // released.
    EXPECT_EQ(m_table->SetString("s", m_table->GetString("s")), 0);
    EXPECT_STREQ(m_table->GetString("s"), "made");
    EXPECT_EQ(m_table->GetType("absent"), -1);
    EXPECT_EQ(m_table->Delete("n"), 1);
    EXPECT_EQ(m_table->Delete("n"), 0);
    EXPECT_EQ(m_table->GetType("n"), -1);
}

TEST_F(ScriptVariablesTest, DeclarationsReadTheirValuesByType)
{
    // Type words are read in either case, and a DWORD of -1 wraps to 4294967295. "bad" is not
    // created because zz is no number, yet the scan picks up again at the next type word. The //
    // hides the rest of its line, and words that name no type are passed over.
    Declare("INT counter 5\r\n"
            "DWORD all -1 DWORD hex 0x10\r\n"
            "float half 0.5 float x 1e3 int y 4\r\n" // the exponent drops x; the scan goes on
            "string name \"Guard\" string long \"" +
            std::string(300, 'a') +
            "\"\r\n"
            "int bad zz float f1 .25 // int hidden 1\r\n"
            "unrelated words int z -7");
    EXPECT_EQ(m_table->GetType("counter"), VAR_INT);
    EXPECT_EQ(m_table->GetNumber("counter"), 5);
    EXPECT_EQ(m_table->GetNumber("all"), 4294967295.0);
    EXPECT_EQ(m_table->GetNumber("hex"), 16);
    EXPECT_EQ(m_table->GetNumber("half"), 0.5);
    EXPECT_EQ(m_table->GetType("x"), -1);
    EXPECT_EQ(m_table->GetNumber("y"), 4);
    EXPECT_STREQ(m_table->GetString("name"), "Guard");
    // A text is cut to 259 characters, here from 300.
    EXPECT_EQ(std::string(m_table->GetString("long")), std::string(259, 'a'));
    EXPECT_EQ(m_table->GetType("bad"), -1);
    EXPECT_EQ(m_table->GetNumber("f1"), 0.25);
    EXPECT_EQ(m_table->GetType("hidden"), -1);
    EXPECT_EQ(m_table->GetNumber("z"), -7);
    EXPECT_TRUE(m_messages.m_boxes.empty());

    // The file replaces what the table held; a missing one leaves it empty.
    Declare("int other 1");
    EXPECT_EQ(m_table->GetType("counter"), -1);
    // A failed load still empties the table, so "other" is gone as well.
    EXPECT_EQ(m_table->LoadDeclarations("missing.scr"), 0);
    EXPECT_EQ(m_table->Count(), 0u);
}

TEST_F(ScriptVariablesTest, ADuplicateKeepsTheFirstAndIsShownInAMessageBox)
{
    // The second declaration of a is dropped with both its type and its value, and reading goes on
    // to b.
    Declare("int a 1\r\nfloat a 2\r\nint b 3");
    EXPECT_EQ(m_table->GetType("a"), VAR_INT);
    EXPECT_EQ(m_table->GetNumber("a"), 1);
    EXPECT_EQ(m_table->GetNumber("b"), 3);
    // Comparing the whole list also proves that only one box was shown.
    EXPECT_EQ(m_messages.m_boxes,
              std::vector<std::string>{"Error|Duplicating declaration of 'a' in file decl.scr|16"});
}

TEST_F(ScriptVariablesTest, AConsoleValueStaysUntilTheNextAssignmentTruncatesIt)
{
    g_pScriptVars->Create("counter", VAR_INT, 0);
    // The table does not convert numbers to the variable's type, so an int can hold 2.5 for a
    // while.
    g_pScriptVars->SetNumber("counter", 2.5); // as the console sets it
    EXPECT_EQ(Number("counter"), 2.5);
    // Conversion belongs to the script's assignment: it reads 2.5 and stores 2 in the int.
    Run("counter = counter;");
    EXPECT_EQ(Number("counter"), 2);
}

TEST_F(ScriptVariablesTest, TheSavedTableComesBackWithEveryTypeAndValue)
{
    m_table->Create("i", VAR_INT, -3);
    m_table->Create("d", VAR_DWORD, 4294967295.0);
    m_table->Create("f", VAR_FLOAT, 0.125);
    m_table->Create("s", VAR_STRING, 0);
    m_table->SetString("s", "Здравствуй");
    // A string without a text; the payload cannot tell it from an empty one, so it comes back as
    // "" and not as null.
    m_table->Create("never", VAR_STRING, 0);
    const std::string payload = Payload(*m_table);

    CScriptVariables loaded;
    uint32_t position = 0;
    EXPECT_EQ(Load(loaded, payload, &position), 1);
    // The load must use up the payload exactly, since data that follows in the same stream would
    // otherwise be read from the wrong place.
    EXPECT_EQ(position, payload.size());
    EXPECT_EQ(loaded.GetNumber("i"), -3);
    EXPECT_EQ(loaded.GetType("d"), VAR_DWORD);
    EXPECT_EQ(loaded.GetNumber("d"), 4294967295.0);
    EXPECT_EQ(loaded.GetNumber("f"), 0.125);
    EXPECT_STREQ(loaded.GetString("s"), "Здравствуй");
    EXPECT_STREQ(loaded.GetString("never"), "");
    // The null text became an empty one, but both take the same room, so the sizes agree.
    EXPECT_EQ(Payload(loaded).size(), payload.size() + 0u);

    // Loading adds to a table: a declared variable keeps its type, and a saved
    // value of the other kind does not reach it.
    CScriptVariables declared;
    // Saved as an int but declared as a string here, and "s" the other way round. Both values are
    // read and dropped, which does not count as a failure, while "f", absent from this table, is
    // created.
    declared.Create("i", VAR_STRING, 0);
    declared.Create("s", VAR_FLOAT, 7);
    declared.Create("kept", VAR_INT, 1);
    EXPECT_EQ(Load(declared, payload), 1);
    EXPECT_EQ(declared.GetType("i"), VAR_STRING);
    EXPECT_EQ(declared.GetString("i"), nullptr);
    EXPECT_EQ(declared.GetNumber("s"), 7);
    EXPECT_EQ(declared.GetNumber("kept"), 1);
    EXPECT_EQ(declared.GetNumber("f"), 0.125);
}

TEST_F(ScriptVariablesTest, DamagedPayloadsEndTheLoadWithoutReadingPastThem)
{
    m_table->Create("first", VAR_INT, 1);
    m_table->Create("text", VAR_STRING, 0);
    m_table->SetString("text", "abc");
    const std::string payload = Payload(*m_table);
    // Every payload cut short is read as far as it goes.
    for (std::size_t length = 0; length < payload.size(); ++length)
    {
        CScriptVariables loaded;
        uint32_t position = 0;
        // Even a payload that lacks just its last byte is reported as not whole.
        EXPECT_EQ(Load(loaded, payload.substr(0, length), &position), 0) << length;
        EXPECT_LE(position, length);
    }
    // Each row has a correct start and one fault. In the third, type 7 has an unknown value size,
    // so the start of the next record cannot be found and "later" must not appear.
    struct SDamaged
    {
        const char* what;
        std::string payload;
        const char* readable; // a variable that still comes in, or null
    } damaged[] = {
        {"a name longer than the payload", U32(1) + U32(VAR_INT) + U32(0x7fffffff) + "ab", nullptr},
        {"a text longer than the payload", U32(1) + U32(VAR_STRING) + Text("s") + U32(1000) + "abc", nullptr},
        {"a type of no known size ends the load",
         U32(2) + U32(7) + Text("x") + U32(VAR_INT) + Text("later") + std::string(8, '\0'), nullptr},
        {"more records counted than given", U32(3) + U32(VAR_INT) + Text("one") + std::string(8, '\0'),
         "one"},
    };
    for (const SDamaged& d : damaged)
    {
        CScriptVariables loaded;
        // The result is 0 even when some records came in, as in the last row, where "one" is
        // loaded before the data runs out.
        EXPECT_EQ(Load(loaded, d.payload), 0) << d.what;
        EXPECT_EQ(loaded.GetType("later"), -1) << d.what;
        if (d.readable != nullptr)
            EXPECT_EQ(loaded.GetType(d.readable), VAR_INT) << d.what;
        else
            EXPECT_EQ(loaded.Count(), 0u) << d.what;
    }
    // Names and texts longer than 259 characters are cut and the rest skipped.
    CScriptVariables loaded;
    // The name loses 41 characters and the text 141. Those bytes must still be read past, or the
    // record of "after" would start in the middle of a text.
    const std::string longName(300, 'n');
    EXPECT_EQ(Load(loaded, U32(2) + U32(VAR_STRING) + Text(longName) + Text(std::string(400, 't')) +
                               U32(VAR_INT) + Text("after") + std::string(8, '\0')),
              1);
    // The variable is found under its cut name of 259 characters.
    EXPECT_EQ(std::string(loaded.GetString(longName.substr(0, 259).c_str())), std::string(259, 't'));
    EXPECT_EQ(loaded.GetType("after"), VAR_INT);
}

TEST_F(ScriptVariablesTest, CheckedGettersLeaveAWarningInTheLogfile)
{
    testing_support::CTempDir dir;
    char here[4096];
    // The log file is made in the current folder, so the test moves into a temporary one and keeps
    // the old path for the way back.
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    m_table->Create("n", VAR_INT, 3);
    m_table->Create("s", VAR_STRING, 0);
    m_table->SetString("s", "t");
    double value = 0;
    const char* text = nullptr;
    EXPECT_EQ(m_table->GetNumberChecked("n", &value), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(m_table->GetStringChecked("s", &text), 0);
    EXPECT_STREQ(text, "t");
    // Successful reads must not create the file.
    EXPECT_FALSE(dir.Exists("logfile"));
    EXPECT_EQ(m_table->GetNumberChecked("missing", &value), -1);
    // A variable of the wrong kind fails like a missing one, and with the same message.
    EXPECT_EQ(m_table->GetNumberChecked("s", &value), -1);
    EXPECT_EQ(m_table->GetStringChecked("n", &text), -1);
    const std::string log = dir.Read("logfile");
    // The checks since the move are all EXPECTs, which do not leave the test, so this return is
    // reached even when one fails. It also comes before dir is destroyed.
    EXPECT_EQ(chdir(here), 0);
    EXPECT_EQ(log, "Variable not defined or string type \"missing\" \n"
                   "Variable not defined or string type \"s\" \n"
                   "Variable not defined or not string \"n\" \n");
}
