// Compiled images: the records our writer makes, the round trip of every node
// kind, and the damaged images the reader refuses.
#include "ClientStandIns.h"
#include "ScriptFixture.h"
#include "runtime/Exception.h"
#include "server/script/DialogServer.h"
#include "server/script/ScriptBuiltins.h"

#include <chrono>

using scripttest::CImageBuilder;
using scripttest::ScriptTest;

namespace
{
// A program compiled from a source against the world's variables.
std::string ImageOfSource(const std::string& source)
{
    auto opened = scripttest::Open(source, g_pScriptVars);
    return scripttest::ImageOf(opened->m_script);
}

// The i32 words of an image after its size word, where no texts are in the way.
std::vector<int32_t> Words(const std::string& image)
{
    std::vector<int32_t> words;
    for (std::size_t at = 4; at + 4 <= image.size(); at += 4)
    {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i)
            word |= static_cast<uint32_t>(static_cast<uint8_t>(image[at + i])) << (8 * i);
        words.push_back(static_cast<int32_t>(word));
    }
    return words;
}

// The variables of the world after one run of a program.
std::map<std::string, std::string> Values(const char* const* names, std::size_t count)
{
    std::map<std::string, std::string> values;
    for (std::size_t i = 0; i < count; ++i)
    {
        const char* text = g_pScriptVars->GetString(names[i]);
        values[names[i]] = std::to_string(g_pScriptVars->GetType(names[i])) + " " +
                           std::to_string(g_pScriptVars->GetNumber(names[i])) + " " + (text ? text : "-");
    }
    return values;
}
} // namespace

TEST_F(ScriptTest, AnEmptyScriptIsSixteenBytes)
{
    const std::string image = ImageOfSource("// no statements\r\n");
    EXPECT_EQ(Words(image), (std::vector<int32_t>{SN_JUMP, -1, -1}));
    EXPECT_EQ(image.size(), 16u);
    EXPECT_EQ(static_cast<uint8_t>(image[0]), 16);
}

TEST_F(ScriptTest, ACallWithoutArgumentsWritesItsLinksItsIdAndTheEndMark)
{
    g_pScriptVars->Create("r", VAR_INT, 0);
    const std::string image = ImageOfSource("r = D_Say();");
    // Entry, assignment, its variable "r", the call.
    const std::string expected = CImageBuilder()
                                     .Jump(1, 1)
                                     .Operator(SN_ASSIGN, 2, 3, -1, -1)
                                     .U32(SN_VARIABLE)
                                     .Text("r")
                                     .U32(SN_CALL)
                                     .I32(-1)
                                     .I32(-1)
                                     .F64(BUILTIN_D_SAY)
                                     .I32(-1)
                                     .Build();
    EXPECT_EQ(image, expected);
}

TEST_F(ScriptTest, AJoinReachedFromBothBranchesIsWrittenOnce)
{
    // IF x > 1: the condition's two operands, then and else chains of one jump
    // each, the join they share.
    g_pScriptVars->Create("x", VAR_INT, 0);
    const std::string image = ImageOfSource("if (x > 1) { } else { }");
    const std::string expected = CImageBuilder()
                                     .Jump(1, 1)
                                     .Operator(SN_GT, 2, 3, 6, 4)
                                     .U32(SN_VARIABLE)
                                     .Text("x")
                                     .U32(SN_INTEGER)
                                     .F64(1)
                                     .Jump(5, 5)   // else, the zero link, comes first
                                     .Jump(-1, -1) // the join
                                     .Jump(5, 5)   // then: its links name the join again
                                     .Build();
    EXPECT_EQ(image, expected);
}

TEST_F(ScriptTest, EveryKindSurvivesTheRoundTripByteForByte)
{
    const char* const names[] = {"i", "d", "f", "s", "t", "r"};
    const char* declarations = "int i; DWORD d; float f; string s, t; int r;\r\n";
    const char* bodies[] = {
        "f = 1 || 0; i = 1 ^^ 1; d = 1 && 2;",
        "i = 6 | 1; i = i ^ 3; i = i & 12;",
        "d = 4 != 4; f = 4 == 4; i = 5 >= 6; r = 5 <= 6; f = f + (3 > 2) + (2 < 3);",
        "i = 1 << 4; i = i >> 2; f = 7 + 1 - 2 * 3 / 4 % 5;",
        "i = ~7; d = !0; f = 2.5; s = \"text\"; t = s;",
        "r = D_Say(1, \"two\", i, 3 + 4);",
        "i = 0; top: i = i + 1; if (i < 5) { goto top; } else { f = i; }",
        "if (i) { r = 1; } if (2.5) { d = 3; } if (\"x\") { d = 4; }",
    };
    for (const char* body : bodies)
    {
        g_pScriptVars->Clear();
        const std::string source = std::string(declarations) + body;
        auto compiled = scripttest::Open(source, g_pScriptVars);
        compiled->m_script.Run(g_pScriptVars);
        const auto fromSource = Values(names, std::size(names));
        const std::string image = scripttest::ImageOf(compiled->m_script);

        g_pScriptVars->Clear();
        Run(declarations); // the same variables, all at 0
        auto loaded = scripttest::Open(image, g_pScriptVars);
        ASSERT_TRUE(loaded->m_script.IsOpen()) << body;
        EXPECT_EQ(scripttest::ImageOf(loaded->m_script), image) << body;
        loaded->m_script.Run(g_pScriptVars);
        EXPECT_EQ(Values(names, std::size(names)), fromSource) << body;
    }
}

TEST_F(ScriptTest, ALoneConditionOfAnImageMadeElsewhereStopsTheRun)
{
    // Entry, the condition (an integer keeps no links), an assignment nothing reaches.
    g_pScriptVars->Create("x", VAR_INT, 0);
    const std::string image = CImageBuilder()
                                  .Jump(1, 1)
                                  .U32(SN_INTEGER)
                                  .F64(1)
                                  .Operator(SN_ASSIGN, 3, 4, -1, -1)
                                  .U32(SN_VARIABLE)
                                  .Text("x")
                                  .U32(SN_INTEGER)
                                  .F64(5)
                                  .Build();
    auto opened = scripttest::Open(image, g_pScriptVars);
    ASSERT_TRUE(opened->m_script.IsOpen());
    opened->m_script.Run(g_pScriptVars);
    EXPECT_EQ(Number("x"), 0);
    // Written again, the image keeps what the entry reaches: the entry and the
    // condition, 12 bytes each.
    EXPECT_EQ(scripttest::ImageOf(opened->m_script).size(), 28u);
}

TEST_F(ScriptTest, DamagedImagesAreRefused)
{
    const std::string good =
        CImageBuilder().Jump(1, 1).Operator(SN_ADD, 2, 2, -1, -1).U32(SN_INTEGER).F64(1).Build();
    ASSERT_TRUE(scripttest::Open(good, g_pScriptVars)->m_script.IsOpen());
    auto nineArguments = [](bool ended)
    {
        CImageBuilder builder;
        builder.U32(SN_CALL).I32(-1).I32(-1).F64(1);
        for (int i = 0; i < 9; ++i)
            builder.I32(0);
        if (ended)
            builder.I32(-1);
        return builder;
    };
    struct SDamaged
    {
        const char* what;
        std::string image;
    } damaged[] = {
        {"no records", CImageBuilder().Build()},
        {"a record cut short", CImageBuilder().Jump(1, 1).U32(SN_ADD).I32(-1).I32(-1).Build()},
        {"a kind cut short", CImageBuilder().Jump(-1, -1).Bytes(std::string(2, '\0')).Build()},
        {"an index past the records", CImageBuilder().Jump(2, 2).Jump(-1, -1).Build()},
        {"an index below -1", CImageBuilder().Jump(-2, -1).Build()},
        {"an operand past the records", CImageBuilder().Operator(SN_NOT, -1, 7, -1, -1).Build()},
        {"a tenth argument", nineArguments(false).I32(0).I32(-1).Build()},
        {"nine arguments without their end", nineArguments(false).Build()},
        {"an argument past the records",
         CImageBuilder().U32(SN_CALL).I32(-1).I32(-1).F64(1).I32(3).I32(-1).Build()},
        {"a text without its end", CImageBuilder().U32(SN_STRING).U32(0x41414141).Build()},
        {"kind 51", CImageBuilder().U32(51).Build()},
        {"kind -1", CImageBuilder().U32(0xffffffffu).Build()},
        {"a number cut short", CImageBuilder().U32(SN_REAL).U32(0).Build()},
    };
    for (const SDamaged& d : damaged)
    {
        CScriptProgram program;
        const std::string& image = d.image;
        EXPECT_FALSE(program.Load(reinterpret_cast<const uint8_t*>(image.data()), image.size())) << d.what;
        // The program is as it was: the entry node alone.
        EXPECT_EQ(program.Serialize(nullptr), 16u) << d.what;
        EXPECT_FALSE(scripttest::Open(image, g_pScriptVars)->m_script.IsOpen()) << d.what;
    }
    // The dialog server refuses such a file as it refuses an empty one.
    AddPerson(3);
    m_fake.m_files.Add("scripts\\dialogs\\broken.cs", damaged[1].image);
    try
    {
        g_pDialogServer->OpenDialog(3, 4, "broken");
        ADD_FAILURE() << "no exception";
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "CBDialogServer::OpenDialog() :");
    }
    EXPECT_FALSE(g_pDialogServer->IsOpen());
}

TEST_F(ScriptTest, ALongScriptIsWrittenInTimeWithoutDeepRecursion)
{
    // A million nodes: the plain heap keeps no book of them.
    CHeapManager heap;
    IMemoryManager* const counting = g_pMemoryManager;
    g_pMemoryManager = &heap;
    g_pScriptVars->Create("x", VAR_INT, 0);
    std::string source;
    const int statements = 100000;
    for (int i = 0; i < statements; ++i)
        source += "x = x + 1;\r\n";
    auto opened = scripttest::Open(source, g_pScriptVars);
    const auto start = std::chrono::steady_clock::now();
    const std::string image = scripttest::ImageOf(opened->m_script);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Entry, then per statement the assignment (20), its variable (6), the
    // addition (20), its variable (6) and its integer (12).
    EXPECT_EQ(image.size(), 16u + statements * 64u);
    EXPECT_LT(seconds, 20.0);
    auto loaded = scripttest::Open(image, g_pScriptVars);
    loaded->m_script.Run(g_pScriptVars);
    EXPECT_EQ(Number("x"), statements);
    loaded.reset();
    opened.reset();
    g_pMemoryManager = counting;
}
