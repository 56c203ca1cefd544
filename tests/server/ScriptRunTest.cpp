// The interpreter: the numeric conventions, evaluation order in statements and in
// arguments, the argument array, Exit, the bounds of a run, and the handle's
// file operations.
#include "ScriptFixture.h"
#include "TestSupport.h"
#include "server/script/ScriptArgs.h"
#include "server/script/ScriptBuiltins.h"

#include <cmath>
#include <string>
#include <vector>

using scripttest::CImageBuilder;
using scripttest::ScriptTest;

namespace
{
// A built-in of the tests' own: it keeps the arguments it was called with (a
// text as a copy: the argument's pointer is good for the call only).
constexpr uint32_t BUILTIN_T_RECORD = 0x7f000001;

// The copy of the base part carries m_text along, but after the call the tests read m_copy and
// m_null instead.
struct SKeptArg : SScriptArg
{
    std::string m_copy;
    // Tells a null text from an empty one, since m_copy is "" for both.
    bool m_null = false;
};
// One entry per call, added when the built-in runs. Arguments are evaluated before their call, so
// a nested call stands before the one that takes its result. The list outlives a test, so SetUp
// empties it.
std::vector<std::vector<SKeptArg>> s_calls;

// Copies the argument array up to its end mark into s_calls. The result 1.0 counts as true, so a
// condition that did reach the call would take its nonzero branch.
double Builtin_T_Record()
{
    std::vector<SKeptArg> args;
    for (const SScriptArg& arg : g_scriptArgs)
    {
        // Type -1 is the end mark; the slots behind it are not part of this call.
        if (arg.m_type == -1)
            break;
        SKeptArg kept;
        // Assigns the base part only; m_copy and m_null keep their defaults unless the argument is
        // a text.
        static_cast<SScriptArg&>(kept) = arg;
        if (arg.m_type == VAR_STRING)
        {
            kept.m_null = arg.m_text == nullptr;
            // A std::string may not be assigned from a null pointer, so null is stored as "" and
            // m_null remembers the difference.
            kept.m_copy = arg.m_text != nullptr ? arg.m_text : "";
        }
        args.push_back(kept);
    }
    s_calls.push_back(args);
    return 1.0;
}

class ScriptRunTest : public ScriptTest
{
  protected:
    void SetUp() override
    {
        // The base set-up binds the server first; the name must then be registered before a test
        // compiles a source that calls it.
        ScriptTest::SetUp();
        s_calls.clear();
        ScriptRegisterBuiltin("T_Record", BUILTIN_T_RECORD, Builtin_T_Record);
    }
};

// One row: a source that declares its own variables, the variable to read afterwards and the value
// expected in it.
struct SValueCase
{
    const char* source;
    const char* variable;
    double value;
};

// Ten times this passes the largest double, about 1.8e308, and so gives infinity.
const std::string kHuge = "1" + std::string(308, '0'); // 1e308 as an integer literal

const SValueCase kValues[] = {
    {"float x; x = 7 / 0;", "x", 10000000000.0},
    {"float x; x = 7 % 0.5;", "x", 10000000000.0},
    {"float x, a, b; a = 7; b = -3; x = a % b;", "x", 1},
    {"float x, a, b; a = -7; b = 3; x = a % b;", "x", -1},
    // Written with literals, 7 % -3 is (7 % 0) - 3.
    {"float x; x = 7 % -3;", "x", 10000000000.0 - 3},
    {"int i; i = 2.9;", "i", 2},
    {"int i; i = -2.9;", "i", -2},
    {"int i; i = 3000000000;", "i", -2147483648.0},
    {"DWORD d; d = -1;", "d", 4294967295.0},
    {"DWORD d; d = 4294967297;", "d", 1},
    {"DWORD d; d = 9223372036854775807;", "d", 0}, // the literal is 2^63
    {"float x; x = 1 << 33;", "x", 2},
    {"float x; x = -1 << 31;", "x", -2147483648.0},
    {"float x; x = -8 >> 1;", "x", -4},
    {"float x; x = ~5;", "x", -6},
    {"float x; x = 6 & 3 | 8 ^ 1;", "x", 11},
    {"float x; x = 2 < 3 && 3 >= 3 && !(1 == 2) && 1 != 2;", "x", 1},
    {"float x; x = 1 ^^ 1;", "x", 0},
    {"float x; x = 0 || 5;", "x", 1},
    // The one quotient the processor cannot give: its remainder is 0, and the
    // division stays a double.
    {"float x; int a, b; a = -2147483648; b = -1; x = a % b;", "x", 0},
    {"float x; int a, b; a = -2147483648; b = -1; x = a / b;", "x", 2147483648.0},
};
} // namespace

TEST_F(ScriptRunTest, NumbersFollowTheLanguagesConventions)
{
    for (const SValueCase& c : kValues)
    {
        // Rows reuse names with other types: a and b are floats in the third row and ints in the
        // last two, so each row needs an empty table.
        g_pScriptVars->Clear();
        Run(c.source);
        EXPECT_EQ(Number(c.variable), c.value) << c.source;
    }
}

TEST_F(ScriptRunTest, NotANumberAndInfinitiesBecomeTheFixedIntegers)
{
    // The literal still fits a double; big * 10 overflows to infinity, and infinity minus infinity
    // is not a number.
    Run("float big, inf, nan; int i, j; DWORD d, e; float m;\r\n"
        "big = " +
        kHuge +
        "; inf = big * 10; nan = inf - inf;\r\n"
        "i = nan; j = inf; d = nan; e = inf; m = nan % 3;\r\n");
    // A NaN is unequal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(Number("nan")));
    EXPECT_EQ(Number("i"), -2147483648.0);
    EXPECT_EQ(Number("j"), -2147483648.0);
    EXPECT_EQ(Number("d"), 0);
    EXPECT_EQ(Number("e"), 0);
    // The NaN operand first becomes -2147483648, whose remainder by 3 is -2.
    EXPECT_EQ(Number("m"), -2147483648 % 3);
}

TEST_F(ScriptRunTest, StatementsShortCircuitAndArgumentsDoNot)
{
    // With a at 0 the && is settled by its left side, and the 1 settles the ||, so neither call
    // may be recorded.
    Run("float a, r; a = 0; if (a && T_Record()) { r = 1; } if (1 || T_Record()) { r = 2; }");
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(Number("r"), 2);
    Run("float a, r; a = 0; r = T_Record(a && T_Record(1), 1 || T_Record(2));");
    // Inside arguments both sides are evaluated: T_Record(1), then T_Record(2), then the outer
    // call, which is therefore entry 2 with its two arguments.
    ASSERT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(s_calls[2].size(), 2u);
    // In an argument the divisor's zero still gives 1e10, after the left side ran.
    s_calls.clear();
    Run("float r; r = T_Record(T_Record(9) / 0);");
    ASSERT_EQ(s_calls.size(), 2u);
    // Entry 0 is T_Record(9), which proves that the left side ran. A float holds 1e10 exactly, so
    // the comparison needs no tolerance.
    EXPECT_EQ(s_calls[1][0].m_float, 1e10f);
}

TEST_F(ScriptRunTest, ArgumentsCarryTheirTypesAndANestedCallLeavesThemAlone)
{
    // A literal or a plain variable keeps its own type, while a computed value such as 1 + 0
    // arrives as a float. The string "never" is declared but not assigned, so it arrives as a null
    // text.
    Run("float r; int i; DWORD d; float f; string s, never; i = -4; d = 5; f = 0.5; s = \"text\";\r\n"
        "r = T_Record(1, 1 + 0, \"lit\", i, d, f, s, never);\r\n"
        "r = T_Record(7, T_Record(8, 9), 6);\r\n");
    // A variable that went after the compile ends the list.
    auto opened = scripttest::Open("float gone; r = T_Record(2, gone, 3);", g_pScriptVars);
    // Deleted between compiling and running, so the node finds no variable when the arguments are
    // gathered. The list ends there, and the 3 behind it is not passed either.
    g_pScriptVars->Delete("gone");
    opened->m_script.Run(g_pScriptVars);
    // Two calls from the first and third sources, and two from the nested line, whose inner call
    // comes at index 1 and outer one at index 2.
    ASSERT_EQ(s_calls.size(), 4u);
    const std::vector<SKeptArg>& first = s_calls[0];
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first[0].m_type, VAR_INT);
    EXPECT_EQ(first[0].m_int, 1);
    EXPECT_EQ(first[1].m_type, VAR_FLOAT);
    EXPECT_EQ(first[1].m_float, 1.0f);
    EXPECT_EQ(first[2].m_type, VAR_STRING);
    EXPECT_EQ(first[2].m_copy, "lit");
    EXPECT_EQ(first[3].m_type, VAR_INT);
    EXPECT_EQ(first[3].m_int, -4);
    EXPECT_EQ(first[4].m_type, VAR_DWORD);
    EXPECT_EQ(first[4].m_dword, 5u);
    EXPECT_EQ(first[5].m_type, VAR_FLOAT);
    EXPECT_EQ(first[5].m_float, 0.5f);
    EXPECT_EQ(first[6].m_type, VAR_STRING);
    EXPECT_EQ(first[6].m_copy, "text");
    EXPECT_EQ(first[7].m_type, VAR_STRING);
    EXPECT_TRUE(first[7].m_null);
    // The inner call ran first with its own arguments; the outer one kept its own.
    ASSERT_EQ(s_calls[1].size(), 2u);
    EXPECT_EQ(s_calls[1][0].m_int, 8);
    ASSERT_EQ(s_calls[2].size(), 3u);
    EXPECT_EQ(s_calls[2][0].m_int, 7);
    // The result of a nested call is a computed value, so it is passed as a float.
    EXPECT_EQ(s_calls[2][1].m_type, VAR_FLOAT);
    EXPECT_EQ(s_calls[2][2].m_int, 6);
    ASSERT_EQ(s_calls[3].size(), 1u);
    EXPECT_EQ(s_calls[3][0].m_int, 2);
}

TEST_F(ScriptRunTest, TheArgumentCheckTakesIntAndDwordForEachOther)
{
    // The types given, up to three types expected with -1 for none, and the result, 1 for a match.
    // An argument beyond the expected ones is accepted in the seventh row, but one given where
    // none is expected fails in the second.
    struct SCheck
    {
        std::vector<int32_t> given;
        int32_t first, second, third;
        int result;
    } checks[] = {
        {{}, -1, -1, -1, 1},
        {{VAR_INT}, -1, -1, -1, 0},
        {{VAR_DWORD}, VAR_INT, -1, -1, 1},
        {{VAR_INT}, VAR_DWORD, -1, -1, 1},
        {{VAR_FLOAT}, VAR_INT, -1, -1, 0},
        {{VAR_INT}, VAR_FLOAT, -1, -1, 0},
        {{VAR_STRING, VAR_INT, VAR_FLOAT}, VAR_STRING, VAR_INT, -1, 1},
        {{VAR_INT}, VAR_INT, VAR_INT, -1, 0},
        {{VAR_STRING, VAR_STRING}, VAR_STRING, VAR_INT, -1, 0},
    };
    for (const SCheck& check : checks)
    {
        // Writes the array directly, without a script. Filling the unused slots with -1 ends the
        // list and clears the types the previous row left.
        for (int i = 0; i < 9; ++i)
            g_scriptArgs[i].m_type = i < static_cast<int>(check.given.size()) ? check.given[i] : -1;
        EXPECT_EQ(ScriptCheckArgs(check.first, check.second, check.third, -1), check.result)
            << ::testing::PrintToString(check.given) << " " << check.first << " " << check.second;
    }
}

TEST_F(ScriptRunTest, AStringTakesOnlyTextsAndAnExitEndsTheRunAfterItsStatement)
{
    // Assigning a number to a string changes nothing, and the right side is not even evaluated:
    // T_Record leaves no entry.
    Run("string s, t; t = \"kept\"; s = t; s = T_Record(); s = 5;");
    EXPECT_STREQ(g_pScriptVars->GetString("s"), "kept");
    EXPECT_TRUE(s_calls.empty());

    // Exit yields 0 here, so y becomes 0 + 5 before the run ends, and x = 100 is not reached.
    auto opened = scripttest::Open("float x, y; x = x + 1; y = Exit(1) + 5; x = 100;", g_pScriptVars);
    opened->m_script.Run(g_pScriptVars);
    EXPECT_EQ(Number("x"), 1);
    EXPECT_EQ(Number("y"), 5);
    // The flag must be down again after the run, or the next run of the same script would stop
    // early.
    EXPECT_FALSE(g_bScriptExit);
    opened->m_script.Run(g_pScriptVars);
    // Variables keep their values between runs: the declaration does not set x back to 0, so the
    // second run makes it 2.
    EXPECT_EQ(Number("x"), 2);
    // Only a nonzero argument ends the run.
    Run("float z, r; r = Exit(0); z = 3;");
    EXPECT_EQ(Number("z"), 3);
}

TEST_F(ScriptRunTest, ARunawayLoopStopsAndTheScriptRunsAgain)
{
    auto opened = scripttest::Open("float x; x = x + 1; top: goto top;", g_pScriptVars);
    opened->m_script.Run(g_pScriptVars);
    ASSERT_EQ(Printed(), std::vector<std::string>{"Script stopped after 1000000 steps"});
    opened->m_script.Run(g_pScriptVars);
    // Each run adds 1 once before it enters the loop, so 2 shows that the stopped script started
    // again from its entry.
    EXPECT_EQ(Number("x"), 2);
    EXPECT_EQ(Printed().size(), 2u);
    // A long script below the bound ends by itself.
    m_fake.m_printed.clear();
    std::string counted = "float n; ";
    for (int i = 0; i < 99999; ++i)
        counted += "n = n + 1; ";
    Run(counted);
    EXPECT_EQ(Number("n"), 99999);
    EXPECT_TRUE(Printed().empty());
}

TEST_F(ScriptRunTest, AnImageWhoseOperandsLoopStopsAtTheDepthBound)
{
    // Record 1 adds itself to itself.
    const std::string image = CImageBuilder().Jump(1, 1).Operator(SN_ADD, 1, 1, 2, 2).Jump(-1, -1).Build();
    // The reader accepts the image because every index lies within the records; the cycle shows
    // only when the operands are evaluated.
    auto opened = scripttest::Open(image, g_pScriptVars);
    ASSERT_TRUE(opened->m_script.IsOpen());
    opened->m_script.Run(g_pScriptVars);
    EXPECT_EQ(Printed(), std::vector<std::string>{"Script stopped: expression deeper than 1000 levels"});
    // A loop of calls through their arguments stops the same way.
    m_fake.m_printed.clear();
    // The call's only argument is record 1, the call itself, and -1 ends the list.
    const std::string calls =
        CImageBuilder().Jump(1, 1).U32(SN_CALL).I32(-1).I32(-1).F64(BUILTIN_T_RECORD).I32(1).I32(-1).Build();
    auto looped = scripttest::Open(calls, g_pScriptVars);
    looped->m_script.Run(g_pScriptVars);
    EXPECT_EQ(Printed(), std::vector<std::string>{"Script stopped: expression deeper than 1000 levels"});
    // The built-in would run only after its arguments are known, and they never are.
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(ScriptRunTest, RunFileCompilesEveryCharacterAndNeverRunsAnImage)
{
    g_pScriptVars->Create("x", VAR_FLOAT, 0);
    m_fake.m_files.Add("a.scr", "x = 5;");
    EXPECT_EQ(CDialogScript::RunFile("a.scr", g_pScriptVars), 1);
    EXPECT_EQ(Number("x"), 5);
    auto compiled = scripttest::Open("x = 9;", g_pScriptVars);
    m_fake.m_files.Add("b.scr", scripttest::ImageOf(compiled->m_script));
    // The bytes of the image are compiled as text. The result is still 1, but x stays 5, so the
    // stored x = 9 was not executed.
    EXPECT_EQ(CDialogScript::RunFile("b.scr", g_pScriptVars), 1);
    EXPECT_EQ(Number("x"), 5);
    EXPECT_EQ(CDialogScript::RunFile("missing.scr", g_pScriptVars), 0);
}

TEST_F(ScriptRunTest, SaveCompiledWritesTheImageOrTheComplaintOfAClosedHandle)
{
    testing_support::CTempDir dir;
    CDialogScript closed;
    EXPECT_EQ(closed.SaveCompiled(dir.File("out.cs").c_str(), dir.File("errors.txt").c_str()), 0);
    EXPECT_EQ(dir.Read("errors.txt"), "Internal error - Script wasn't opened.");
    EXPECT_FALSE(dir.Exists("out.cs"));
    // The path for errors may be null; the failure is then told by the result alone.
    EXPECT_EQ(closed.SaveCompiled(dir.File("out.cs").c_str(), nullptr), 0);

    auto opened = scripttest::Open("float x; x = 1;", g_pScriptVars);
    // With an open script a null output path is no failure.
    EXPECT_EQ(opened->m_script.SaveCompiled(nullptr, nullptr), 1);
    EXPECT_EQ(opened->m_script.SaveCompiled(dir.File("out.cs").c_str(), nullptr), 1);
    EXPECT_EQ(dir.Read("out.cs"), scripttest::ImageOf(opened->m_script));
    // The file cannot be created in a folder that does not exist, and the result is 0.
    EXPECT_EQ(opened->m_script.SaveCompiled(dir.File("no/such/folder/out.cs").c_str(), nullptr), 0);
}

TEST_F(ScriptRunTest, ADeletedVariableReadsZeroThoughANodeFoundItBefore)
{
    g_pScriptVars->Create("x", VAR_FLOAT, 5);
    g_pScriptVars->Create("y", VAR_FLOAT, 0);
    // The same open script runs four times, so whatever its nodes remember of x must hold up when
    // x is deleted, made again or looked up in another table.
    auto opened = scripttest::Open("y = x; x = x + 1;", g_pScriptVars);
    opened->m_script.Run(g_pScriptVars);
    EXPECT_EQ(Number("y"), 5);
    g_pScriptVars->Delete("x");
    opened->m_script.Run(g_pScriptVars);
    EXPECT_EQ(Number("y"), 0);
    g_pScriptVars->Create("x", VAR_FLOAT, 7);
    opened->m_script.Run(g_pScriptVars);
    EXPECT_EQ(Number("y"), 7);
    // Another table of the same names is read as itself.
    CScriptVariables other;
    other.Create("x", VAR_FLOAT, 40);
    other.Create("y", VAR_FLOAT, 0);
    opened->m_script.Run(&other);
    EXPECT_EQ(other.GetNumber("y"), 40);
    // The third run raised the new x from 7 to 8; the run on the other table left it alone.
    EXPECT_EQ(Number("x"), 8);
}
