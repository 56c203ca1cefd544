// The script compiler: precedence and grouping, the operand forms, the statements
// and their oddities, comments by line end, and the limits of one script.
#include "ScriptFixture.h"

#include <cmath>

using scripttest::ScriptTest;

namespace
{
struct SCompileCase
{
    const char* source;
    const char* variable;
    double value;
    const char* message; // one of the messages reported, or null for none at all
};

// Each source declares what it uses; the variable is read after one run.
const SCompileCase kCases[] = {
    // A chain of one operator groups from the right; "*" is weaker than "%".
    {"float x; x = 10 - 4 - 3;", "x", 9, nullptr},
    {"float x; x = 12 / 2 / 3;", "x", 18, nullptr},
    {"float x; x = 2 * 5 % 3;", "x", 4, nullptr},
    // The "-" splits first and leaves "a *" with an empty right operand.
    {"float x, a; a = 7; x = a * -2;", "x", -2, nullptr},
    // Text before "!" is ignored.
    {"float x, y, z; y = 5; z = 0; x = y !z;", "x", 1, nullptr},
    {"float x; x = 0X1F;", "x", 31, nullptr},
    {"float x; x = 0x1F;", "x", 0, "Expression has not been detected."},
    {"float x; x = 1.5.2;", "x", 1.5, nullptr},
    {"float x; x = (((2 + 3)) * 4);", "x", 20, nullptr},
    // The declaration stops at "=", so no assignment is compiled.
    {"int a = 5;", "a", 0, "INT definition has not been successfully detected."},
    {"float x; x = 4; x = y + 1;", "x", 1, "Expression has not been detected."},
    {"x = 3;", "x", 0, "Lvalue variable not found !"},
    // A call cannot start a statement.
    {"float x; x = 2; D_Say(5);", "x", 2, "Expression not detected: symbol ( not expected."},
    // A word beginning with "goto" is a goto; one beginning with DWORD declares.
    {"float gotoX; gotoX = 1;", "gotoX", 1, "GOTO without destination !"},
    {"DWORDcount; count = -1;", "count", 4294967295.0, nullptr},
    // "else if" takes the text up to the first ';' as the else-part: the rest of
    // the chain lands at the top level.
    {"float x, y; x = 0; if (x) { y = 1; } else if (x == 0) { y = 2; } else { y = 3; }", "y", 3, nullptr},
    // An operator character inside a string splits it when the string is not the
    // whole operand.
    {"float x; x = 3 + \"a&b\";", "x", 0, "Expression has not been detected."},
    // "//" inside a string starts a comment that swallows the rest of the line.
    {"float x; string s;\r\ns = \"a//b\"; x = 5;\r\nx = x + 1;\r\n", "x", 0,
     "Expression has not been detected."},
    // A comment ends only at CR-LF.
    {"float x;\n// note\nx = 5;\n", "x", 0, nullptr},
    {"float x;\r\n// note\r\nx = 5;\r\n", "x", 5, nullptr},
    {"float x; /* x = 1; */ x = x + 2;", "x", 2, nullptr},
    // Gotos link into and out of blocks.
    {"float x; x = 0; goto inside; if (0 == 1) { inside: x = x + 1; } x = x + 10;", "x", 11, nullptr},
    {"float x; x = 0; if (1) { x = 1; goto out; x = 2; } x = 3; out: x = x + 10;", "x", 11, nullptr},
    {"float x; goto nowhere; x = 1;", "x", 1, "Label nowhere not found !!!"},
    {"float x; a: b: a: x = 1;", "x", 1, "More than one label with same name found !"},
    // An empty condition is false; a lone variable, number or string is tested.
    {"float x; x = 5; if () { x = 1; }", "x", 5, nullptr},
    {"float x, a; a = 2; if (a) { x = 1; }", "x", 1, nullptr},
    {"float x; if (\"text\") { x = 1; } else { x = 2; }", "x", 2, nullptr},
    // A then-part without braces runs up to its ';'.
    {"float x, y; if (1) x = 4; else y = 1; x = x + 1;", "x", 5, "{} in IF construction not found !"},
    {"float x; abc def; x = 1;", "x", 1, "Expression detecting error."},
    {"float x; x = D_Say(, 1);", "x", 0, "Error in function arguments: D_Say(, 1)"},
};
} // namespace

TEST_F(ScriptTest, TheCompilerKeepsItsGroupingOperandsAndStatementForms)
{
    for (const SCompileCase& c : kCases)
    {
        g_pScriptVars->Clear();
        m_sink.m_errors.clear();
        Run(c.source);
        EXPECT_EQ(Number(c.variable), c.value) << c.source;
        if (c.message != nullptr)
            EXPECT_TRUE(HasError(c.message)) << c.source << "\n" << ::testing::PrintToString(m_sink.m_errors);
        else
            EXPECT_TRUE(m_sink.m_errors.empty()) << c.source << "\n"
                                                 << ::testing::PrintToString(m_sink.m_errors);
    }
}

TEST_F(ScriptTest, ErrorsCarryTheLineOfTheirStatement)
{
    Run("float x;\r\nx = 1;\r\nx = 0x2;\r\n");
    ASSERT_EQ(m_sink.m_errors.size(), 1u);
    EXPECT_EQ(m_sink.m_errors[0], "3: Expression has not been detected.");
    Run("r = NoSuchThing(1);");
    EXPECT_EQ(m_sink.m_unknown, std::vector<std::string>{"NoSuchThing"});
}

TEST_F(ScriptTest, AStatementPastALimitIsReportedAndSkipped)
{
    auto nested = [](int depth)
    {
        std::string source = "float x; ";
        for (int i = 0; i < depth; ++i)
            source += "if (1) { ";
        source += "x = 1; ";
        for (int i = 0; i < depth; ++i)
            source += "} ";
        return source;
    };
    auto labels = [](int count)
    {
        std::string source = "float x; ";
        for (int i = 0; i < count; ++i)
            source += "l" + std::to_string(i) + ": ";
        return source + "x = 1;";
    };
    auto gotos = [](int count)
    {
        std::string source = "float x; ";
        for (int i = 0; i < count; ++i)
            source += "goto l0; ";
        return source + "l0: x = 1;";
    };
    auto arguments = [](int count)
    {
        std::string source = "float x; x = 7; x = D_Say(1";
        for (int i = 1; i < count; ++i)
            source += ", 1";
        return source + ");";
    };
    auto sum = [](std::size_t length)
    {
        std::string expression = "1";
        while (expression.size() + 2 <= length)
            expression += "+1";
        return "float x; x = " + expression + ";";
    };
    struct SLimit
    {
        std::string source;
        double x;
        const char* message;
    } limits[] = {
        {nested(19), 1, nullptr},
        {nested(20), 0, "IF nested deeper than 19 levels !"},
        {labels(63), 1, nullptr},
        {labels(64), 1, "More than 63 labels !"},
        {gotos(63), 1, nullptr},
        {gotos(64), 1, "More than 63 GOTO !"},
        {arguments(9), 0, nullptr},
        {arguments(10), 7, "More than 9 arguments in function call: "},
        {"float x; x = 7; x = " + std::string(63, 'F') + "(1);", 0, nullptr},
        {"float x; x = 7; x = " + std::string(64, 'F') + "(1);", 7,
         "Function name longer than 63 characters: "},
        {sum(999), 500, nullptr},
        {sum(1001), 0, "Expression longer than 999 characters !"},
        {"float " + std::string(999, 'v') + "; float x; x = 1;", 1, nullptr},
        {"float " + std::string(1000, 'v') + "; float x; x = 1;", 1, "Name longer than 999 characters !"},
    };
    for (const SLimit& limit : limits)
    {
        g_pScriptVars->Clear();
        m_sink.m_errors.clear();
        Run(limit.source);
        EXPECT_EQ(Number("x"), limit.x) << limit.source.substr(0, 80);
        if (limit.message == nullptr)
        {
            EXPECT_TRUE(m_sink.m_errors.empty()) << limit.source.substr(0, 80) << "\n"
                                                 << ::testing::PrintToString(m_sink.m_errors);
            continue;
        }
        bool found = false;
        for (const std::string& error : m_sink.m_errors)
            found = found || error.find(limit.message) != std::string::npos;
        EXPECT_TRUE(found) << limit.source.substr(0, 80) << "\n" << ::testing::PrintToString(m_sink.m_errors);
    }
    // A message is cut to 259 characters whatever its arguments hold.
    m_sink.m_errors.clear();
    Run("float x; x = D_Say(," + std::string(600, '1') + ");");
    ASSERT_FALSE(m_sink.m_errors.empty());
    EXPECT_LE(m_sink.m_errors[0].size(), std::string("1: ").size() + 259);
}

TEST_F(ScriptTest, DeclarationsActOnTheTableAtCompileTime)
{
    Run("int a, b;\r\nDWORD d;\r\nfloat f;\r\nstring s;\r\nint a;");
    EXPECT_EQ(g_pScriptVars->GetType("a"), VAR_INT);
    EXPECT_EQ(g_pScriptVars->GetType("b"), VAR_INT);
    EXPECT_EQ(g_pScriptVars->GetType("d"), VAR_DWORD);
    EXPECT_EQ(g_pScriptVars->GetType("f"), VAR_FLOAT);
    EXPECT_EQ(g_pScriptVars->GetType("s"), VAR_STRING);
    // The compiler takes the keywords in lower case, and DWORD, only.
    Run("INT c; Float e;");
    EXPECT_EQ(g_pScriptVars->GetType("c"), -1);
    EXPECT_EQ(g_pScriptVars->GetType("e"), -1);
    // A name declared again keeps its type and value.
    g_pScriptVars->SetNumber("a", 4);
    Run("float a;");
    EXPECT_EQ(g_pScriptVars->GetType("a"), VAR_INT);
    EXPECT_EQ(Number("a"), 4);
}
