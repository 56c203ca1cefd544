// The compiler's expressions: a text is split recursively at the operator of the
// weakest level present (the leftmost of that level), and what holds no operator
// is an operand: a string, a variable, a number or a call of a built-in.
#include "runtime/NumberText.h"
#include "runtime/StrHash.h"
#include "runtime/TextCopy.h"
#include "runtime/api/VarTable.h"
#include "server/script/DialogServer.h"
#include "server/script/ScriptBuiltins.h"
#include "server/script/ScriptInterpreter.h"
#include "server/script/ScriptProgram.h"
#include "server/script/ScriptSyntax.h"
#include "server/script/ScriptValues.h"

#include <cstring>
#include <string>

namespace
{
struct SOperator
{
    // One or two characters long, with m_length to match: MatchesAt compares no more than two.
    const char* m_text;
    int32_t m_length;
    int32_t m_kind;
};

// Weakest first; every operator is a level of its own.
const SOperator kOperators[] = {
    {"||", 2, SN_OR},    {"^^", 2, SN_LXOR}, {"&&", 2, SN_AND}, {"|", 1, SN_BITOR}, {"^", 1, SN_BITXOR},
    {"&", 1, SN_BITAND}, {"!=", 2, SN_NE},   {"==", 2, SN_EQ},  {">=", 2, SN_GE},   {"<=", 2, SN_LE},
    {">", 1, SN_GT},     {"<", 1, SN_LT},    {"<<", 2, SN_SHL}, {">>", 2, SN_SHR},  {"+", 1, SN_ADD},
    {"-", 1, SN_SUB},    {"*", 1, SN_MUL},   {"/", 1, SN_DIV},  {"%", 1, SN_MOD},   {"~", 1, SN_BITNOT},
    {"!", 1, SN_NOT},
};

bool MatchesAt(const char* text, int32_t at, int32_t last, const SOperator& op)
{
    // The whole operator has to lie inside the range, so its second character is not taken from
    // beyond last.
    return text[at] == op.m_text[0] && at + op.m_length - 1 <= last &&
           (op.m_length == 1 || text[at + 1] == op.m_text[1]);
}

// Tells '<' from the start of "<<" or "<=". The test is needed because a short operator can be
// tried before the longer one: '<' stands before "<<" in the table.
bool LongerOperatorAt(const char* text, int32_t at, int32_t last, const SOperator& op)
{
    for (const SOperator& other : kOperators)
    {
        if (other.m_length > op.m_length && MatchesAt(text, at, last, other))
            return true;
    }
    return false;
}

// The '(' at first is closed by the ')' at last.
bool OuterParentheses(const char* text, int32_t first, int32_t last)
{
    if (text[first] != '(' || text[last] != ')')
        return false;
    int32_t depth = 0;
    // Stops before last: if the depth falls to 0 earlier, the first parenthesis closes there.
    // "(a)+(b)" is refused at index 2, while "(a+(b))" passes.
    for (int32_t i = first; i < last; ++i)
    {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')')
            --depth;
        if (depth == 0)
            return false;
    }
    return true;
}

// True for an empty token, which lets "0X" without digits through as the number 0.
bool AllOf(const char* token, bool (*test)(char))
{
    for (; *token != '\0'; ++token)
    {
        if (!test(*token))
            return false;
    }
    return true;
}

bool IsDigitOrPoint(char c)
{
    return IsDigit(c) || c == '.';
}

// An identifier, optional blanks, a '(' and parentheses that balance at the
// token's last character, which is the ')'.
bool IsCallToken(const char* token, int32_t length)
{
    if (length == 0 || !IsIdentStart(token[0]) || token[length - 1] != ')')
        return false;
    int32_t i = 1;
    while (i < length && IsIdentChar(token[i]))
        ++i;
    while (i < length && IsBlank(token[i]))
        ++i;
    if (i >= length || token[i] != '(')
        return false;
    int32_t depth = 0;
    for (; i < length; ++i)
    {
        // A ')' too many fails at once, so a later '(' cannot make up for it.
        if (token[i] == '(')
            ++depth;
        else if (token[i] == ')' && --depth < 0)
            return false;
    }
    return depth == 0;
}
} // namespace

// Builds the tree of one expression into a node the caller has made. With length 0 the last index
// is -1, and CompileRange takes that as the empty range.
void CScriptInterpreter::CompileExpression(const char* text, uint32_t length, SScriptNode* node)
{
    // The recursion works on indexes into a copy of its own.
    const std::string copy(text, length);
    CompileRange(copy.c_str(), 0, static_cast<int32_t>(length) - 1, node);
}

void CScriptInterpreter::CompileRange(const char* text, int32_t first, int32_t last, SScriptNode* node)
{
    // Once a limit is met the rest of the recursion falls through and leaves its nodes unfinished;
    // the statement's handler must then drop the tree.
    if (m_limitReached)
        return;
    while (first <= last && IsBlank(text[first]))
        ++first;
    while (last >= first && IsBlank(text[last]))
        --last;
    if (first > last)
    {
        // An empty range is worth 0, which is how a sign works: "-5" has nothing left of the minus
        // and becomes 0 - 5.
        m_pProgram->SetNode(node, SN_INTEGER, nullptr, 0.0);
        return;
    }
    // A range that begins with a quote goes whole to CompileOperand, so that operator characters
    // inside the string do not split it.
    if (text[first] == '"')
    {
        CompileOperand(text, first, last, node);
        return;
    }
    // Peels one pair at a time with the blanks inside it, so "( (a+b) )" comes down to "a+b". "()"
    // leaves nothing and is worth 0.
    while (first < last && OuterParentheses(text, first, last))
    {
        ++first;
        --last;
        while (first <= last && IsBlank(text[first]))
            ++first;
        while (last >= first && IsBlank(text[last]))
            --last;
    }
    if (first > last)
    {
        m_pProgram->SetNode(node, SN_INTEGER, nullptr, 0.0);
        return;
    }
    // One look at the characters outside parentheses spares the scan of every
    // operator whose first character is not among them (an operand has none).
    bool present[128] = {};
    // Operators inside parentheses are left out, as they belong to a deeper call. The test c > 0
    // keeps negative characters from indexing the table.
    for (int32_t i = first, depth = 0; i <= last; ++i)
    {
        const char c = text[i];
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (depth == 0 && c > 0)
            present[static_cast<unsigned char>(c)] = true;
    }
    // The first operator found becomes the top of the tree, so the weakest is applied last:
    // "a+b*c" splits at '+', with "b*c" as its right side. Within a level the leftmost splits, so
    // 10-4-3 is compiled as 10-(4-3) and gives 9.
    for (const SOperator& op : kOperators)
    {
        if (!present[static_cast<unsigned char>(op.m_text[0])])
            continue;
        int32_t depth = 0;
        for (int32_t i = first; i <= last;)
        {
            if (text[i] == '(')
                ++depth;
            else if (text[i] == ')')
                --depth;
            if (depth != 0 || !MatchesAt(text, i, last, op))
            {
                ++i;
                continue;
            }
            if (LongerOperatorAt(text, i, last, op))
            {
                // Steps over both characters, or the second '<' of "<<" would be taken for a '<'
                // of its own.
                i += 2;
                continue;
            }
            // Comes before the recursion, which writes into the children of this node.
            m_pProgram->SetNode(node, op.m_kind, nullptr, 0.0);
            // A missing operand is the empty range, worth 0; text before a
            // one-operand operator is ignored.
            if (op.m_kind != SN_BITNOT && op.m_kind != SN_NOT)
                CompileRange(text, first, i - 1, node->m_pLeft);
            CompileRange(text, i + op.m_length, last, node->m_pRight);
            return;
        }
    }
    CompileOperand(text, first, last, node);
}

// Tries the forms in a fixed order: string, variable, whole number, hexadecimal number, number
// with a point, call. The token lies in a member that the next operand overwrites.
void CScriptInterpreter::CompileOperand(const char* text, int32_t first, int32_t last, SScriptNode* node)
{
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last]))
        --last;
    // CompileAssignment and CompileIf refuse longer texts beforehand; the cut keeps the copy
    // within m_token for other lengths too.
    int32_t length = last - first + 1;
    if (length > static_cast<int32_t>(MAX_TOKEN))
        length = MAX_TOKEN;
    std::memcpy(m_token, text + first, static_cast<std::size_t>(length));
    m_token[length] = '\0';
    m_tokenLength = static_cast<uint32_t>(length);
    char* token = m_token;

    // The length test keeps a single quote from counting as both the opening and the closing one.
    if (length >= 2 && token[0] == '"' && token[length - 1] == '"')
    {
        token[length - 1] = '\0';
        m_pProgram->SetNode(node, SN_STRING, token + 1, 0.0);
        return;
    }
    // Comes before the number tests, so a token that names a declared variable is not read as a
    // number.
    if (m_pVars->GetType(token) != -1)
    {
        m_pProgram->SetNode(node, SN_VARIABLE, token, 0.0);
        return;
    }
    if (AllOf(token, IsDigit))
    {
        m_pProgram->SetNode(node, SN_INTEGER, nullptr, ReadDecimalDouble(token));
        return;
    }
    // Only a capital X is accepted. 0X1F gives 1 * 16 + 15 = 31, summed in a double, so long
    // numbers do not wrap at 32 bits.
    if (token[0] == '0' && token[1] == 'X' && AllOf(token + 2, IsHexDigit))
    {
        double value = 0.0;
        for (const char* p = token + 2; *p != '\0'; ++p)
            value = value * 16 + HexDigitValue(*p);
        m_pProgram->SetNode(node, SN_INTEGER, nullptr, value);
        return;
    }
    // Plain digits were taken above, so at least one point is present here.
    if (AllOf(token, IsDigitOrPoint))
    {
        m_pProgram->SetNode(node, SN_REAL, nullptr, ReadDecimalDouble(token));
        return;
    }
    if (IsCallToken(token, length))
    {
        CompileCall(token, length, node);
        return;
    }
    // Only reported: the node still gets a number, so the tree around it stays complete and
    // compiling goes on.
    ReportError("Expression has not been detected.");
    m_pProgram->SetNode(node, SN_REAL, nullptr, ReadDecimalDouble(token));
}

// Splits the arguments at the commas outside inner parentheses and compiles each into a node of
// its own. "f(a, g(b, c))" has two arguments, a and "g(b, c)". The caller has checked with
// IsCallToken that the last character is the closing ')'.
void CScriptInterpreter::CompileCall(const char* token, int32_t length, SScriptNode* node)
{
    // The arguments are compiled from a copy: each operand reuses the token.
    const std::string call(token, static_cast<std::size_t>(length));
    const char* text = call.c_str();
    int32_t i = 0;
    while (i < length && IsBlank(text[i]))
        ++i;
    const int32_t nameStart = i;
    while (i < length && IsIdentChar(text[i]))
        ++i;
    const int32_t nameLength = i - nameStart;
    if (nameLength > static_cast<int32_t>(MAX_BUILTIN_NAME))
    {
        LimitReached("Function name longer than %u characters: %s", MAX_BUILTIN_NAME, text);
        return;
    }
    char name[MAX_BUILTIN_NAME + 1];
    CopyCut(name, sizeof(name), text + nameStart, static_cast<std::size_t>(nameLength));
    while (i < length && text[i] != '(')
        ++i;

    SScriptNode* arguments[SCRIPT_MAX_ARGS] = {};
    int32_t count = 0;
    int32_t start = i + 1;
    int32_t depth = 0;
    for (int32_t j = i + 1; j < length; ++j)
    {
        const char c = text[j];
        // The call's own ')' is known by its place at the end, so the last argument is closed like
        // the ones before it.
        const bool ends = (c == ',' && depth == 0) || (c == ')' && j == length - 1);
        if (!ends)
        {
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            continue;
        }
        int32_t a = start;
        while (a < j && IsBlank(text[a]))
            ++a;
        // "f()" has no arguments and is no error. In "f(a,,b)" the gap is reported and takes no
        // slot, so b becomes the second argument.
        if (a == j)
        {
            if (c == ',')
                ReportError("Error in function arguments: %s", text);
        }
        else if (count == SCRIPT_MAX_ARGS)
        {
            LimitReached("More than %d arguments in function call: %s", SCRIPT_MAX_ARGS, text);
            return;
        }
        else
        {
            arguments[count] = m_pProgram->NewNode();
            CompileRange(text, start, j - 1, arguments[count]);
            ++count;
        }
        start = j + 1;
    }
    // A limit met inside an argument ends the call here, before unfinished nodes are attached to
    // it.
    if (m_limitReached)
        return;
    std::memcpy(node->m_pArgs, arguments, sizeof(arguments));
    uintptr_t id = 0;
    if (g_pBuiltinIds == nullptr || !g_pBuiltinIds->Lookup(name, &id))
    {
        // An unknown name is told to the sink, and the call is still compiled with id 0. The same
        // happens to each call while the id map does not exist.
        id = 0;
        if (IScriptCompileSink* sink = ScriptCompileSink())
            sink->OnUnknownBuiltin(ScriptSourceLine(m_pSourceStart, m_pSource + m_pos), name);
    }
    // A double holds a 32-bit id exactly. It has to be stored before NotePhraseUse, which reads it
    // back from the node.
    m_pProgram->SetNode(node, SN_CALL, nullptr, static_cast<double>(id));
    NotePhraseUse(node);
}

// Records which phrases the script uses, while the caller has supplied the mark array. The number
// is read from the compiled node, not evaluated: a first argument written as 12 marks entry 12.
void CScriptInterpreter::NotePhraseUse(SScriptNode* call)
{
    if (m_pPhraseMarks == nullptr)
        return;
    const uint32_t id = static_cast<uint32_t>(call->m_value);
    if ((id != BUILTIN_D_SAY && id != BUILTIN_D_ANSWER) || call->m_pArgs[0] == nullptr)
        return;
    const uint32_t phrase = ScriptToDword(call->m_pArgs[0]->m_value);
    // Numbers outside the arrays are passed over without a report.
    if (phrase >= PHRASE_IDS)
        return;
    // Sets one bit and keeps the others of the entry. The file array has PHRASE_FILE characters
    // per phrase, so phrase 3 begins at 3 * PHRASE_FILE, and a later use replaces the path of an
    // earlier one.
    m_pPhraseMarks[phrase] |= 2;
    if (m_pPhraseFiles != nullptr && g_pDialogServer != nullptr)
        CopyCut(m_pPhraseFiles + phrase * PHRASE_FILE, PHRASE_FILE, g_pDialogServer->GetSourcePath());
}
