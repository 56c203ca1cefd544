// The compiler's statements: comments blanked in place, one scan over the
// characters that hands each statement to its handler, and the gotos tied to
// their labels at the end. There is no tokenizer; a handler moves the scan past
// what it consumed, and an error never stops the scan.
//
// Limits of one script (all blocks share them): IFs nest 19 deep, 63 labels and
// 63 gotos, 9 arguments of a call, built-in names of 63 characters, names and
// expression texts of 999. A statement past a limit is reported and skipped.
// The text of a block handed to a nested compile is the whole block: what lies
// between its braces, or a statement without braces up to and with its ';'.
#include "server/script/ScriptInterpreter.h"
#include "server/script/ScriptProgram.h"
#include "server/script/ScriptSyntax.h"

#include "runtime/api/VarTable.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// Receives the error messages; while it is null the compile runs the same and the messages are
// dropped.
IScriptCompileSink* s_pSink = nullptr;
// The last line counted, so that a script with many errors is counted once.
const char* s_pLineSource = nullptr;
const char* s_pLineMark = nullptr;
// The line that s_pLineMark stands on, counted from 1. The two change together or the count is
// lost.
int32_t s_lineAtMark = 1;

int32_t LineOf(const char* source, const char* position)
{
    if (source == nullptr || position == nullptr || position < source)
        return 1;
    // The mark only walks forward, so another source or an earlier position starts the count again
    // from the first character.
    if (s_pLineSource != source || s_pLineMark == nullptr || position < s_pLineMark)
    {
        s_pLineSource = source;
        s_pLineMark = source;
        s_lineAtMark = 1;
    }
    for (; s_pLineMark < position; ++s_pLineMark)
    {
        if (*s_pLineMark == '\n')
            ++s_lineAtMark;
    }
    return s_lineAtMark;
}

// Indexed by the type Scan found, so the order has to stay that of EVarType, as in
// kKeywordLengths: int, DWORD, float, string.
const char* const kDeclarationErrors[] = {
    "INT definition has not been successfully detected.",
    "DWORD definition has not been successfully detected.",
    "FLOAT definition has not been successfully detected.",
    "STRING definition has not been successfully detected.",
};
// The length of each type's keyword, by EVarType.
const uint32_t kKeywordLengths[] = {3, 5, 5, 6};

bool IsUnexpected(char c)
{
    // strchr also finds the terminating zero of its list, so '\0' has to be excluded first.
    return c != '\0' && std::strchr("!#$%&()*+,-?[]^|~@`\"", c) != nullptr;
}

// Only the text is folded to lower case: the word must already be in lower case, and the caller
// makes sure that length characters of text exist.
bool EqualsNoCase(const char* text, const char* word, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
    {
        char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != word[i])
            return false;
    }
    return true;
}

// The part of a block: [first, end) of the text and the last character consumed.
struct SBlock
{
    uint32_t m_first = 0;
    uint32_t m_end = 0;
    // The '}' or the ';' itself, where m_end stops before the brace but after the semicolon.
    // CompileIf leaves the scan here, and the loop's increment steps past it.
    uint32_t m_last = 0;
};
} // namespace

void SetScriptCompileSink(IScriptCompileSink* sink)
{
    s_pSink = sink;
    // Forgetting the source forces a fresh count, since the next script may lie at the same
    // address as the last one.
    s_pLineSource = nullptr;
}

IScriptCompileSink* ScriptCompileSink()
{
    return s_pSink;
}

int32_t ScriptSourceLine(const char* source, const char* position)
{
    return LineOf(source, position);
}

// Sends the message, cut to MAX_ERROR characters, with the line of the current position. It
// returns -1 so that a handler can report and leave in one statement; it does not move the scan.
int32_t CScriptInterpreter::ReportError(const char* format, ...)
{
    char message[MAX_ERROR + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    // The position may already be past the end, as it is when ResolveGotos runs after the scan,
    // and is then held at the end of the text.
    m_pErrorPos = m_pSource + (m_pos < m_length ? m_pos : m_length);
    // The line is counted from the start of the whole script, so an error inside a nested block
    // gets its line in the script and not in the block.
    if (s_pSink != nullptr)
        s_pSink->OnCompileError(LineOf(m_pSourceStart, m_pErrorPos), message);
    return -1;
}

void CScriptInterpreter::LimitReached(const char* format, ...)
{
    char message[MAX_ERROR + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    // The finished message is passed as an argument, not as a format, because it may quote script
    // text that holds a '%'.
    ReportError("%s", message);
    // CompileRange and CompileCall stop on this flag, and the statement's handler then drops the
    // statement. CompileIf and CompileAssignment clear it before they begin their own checks.
    m_limitReached = true;
}

// Runs over the buffer in place, so source must be writable for the outermost call. With a null
// source, variable table or program nothing is compiled. The result is 0 in each case; errors are
// told only to the sink.
int32_t CScriptInterpreter::Compile(char* source, uint32_t length, CVarTable* vars, CScriptProgram* program,
                                    int32_t nested)
{
    m_pSource = source;
    m_length = source != nullptr ? length : 0;
    m_pVars = vars;
    m_pProgram = program;
    m_pos = 0;
    // Left alone when already set: CompileNested hands over the start of the whole script before
    // it calls this.
    if (m_pSourceStart == nullptr)
        m_pSourceStart = source;
    if (m_pSource == nullptr || m_pVars == nullptr || m_pProgram == nullptr)
        return 0;
    // A nested block is a piece of the same buffer, and its comments are already blank.
    if (!nested)
        StripComments();
    Scan();
    // Gotos wait for the outermost scan to end, because a label may stand after its goto or in
    // another block.
    if (!nested)
        ResolveGotos();
    return 0;
}

// Writes blanks over the comments instead of closing the gap, so each remaining character keeps
// its index and the pointers into the text stay good.
void CScriptInterpreter::StripComments()
{
    char* s = m_pSource;
    const uint32_t n = m_length;
    uint32_t i = 0;
    while (i + 1 < n)
    {
        if (s[i] == '/' && s[i + 1] == '/')
        {
            // Up to a CR that a LF follows; both stay. A bare LF ends nothing.
            while (i < n && !(s[i] == '\r' && i + 1 < n && s[i + 1] == '\n'))
                s[i++] = ' ';
        }
        else if (s[i] == '/' && s[i + 1] == '*')
        {
            s[i] = s[i + 1] = ' ';
            i += 2;
            while (i < n && !(s[i] == '*' && i + 1 < n && s[i + 1] == '/'))
                s[i++] = ' ';
            if (i < n)
            {
                s[i] = s[i + 1] = ' ';
                i += 2;
            }
        }
        else
            ++i;
    }
}

// Tries the statement forms in order at each character. A handler leaves m_pos on the last
// character it consumed, since the loop's increment then moves to the next one; leaving it one
// further would skip a character.
void CScriptInterpreter::Scan()
{
    const char* s = m_pSource;
    const uint32_t n = m_length;
    for (m_pos = 0; m_pos < n; ++m_pos)
    {
        const char c = s[m_pos];
        // Keywords count only at the start of the text or after a separator, so the same letters
        // in the middle of a name do not open a statement.
        const bool boundary = m_pos == 0 || IsSeparator(s[m_pos - 1]);
        int32_t type = -1;
        if (boundary)
        {
            const uint32_t p = m_pos;
            if (c == 's' && p + 6 < n && std::memcmp(s + p + 1, "tring ", 6) == 0)
                type = VAR_STRING;
            else if (c == 'i' && p + 3 < n && std::memcmp(s + p + 1, "nt ", 3) == 0)
                type = VAR_INT;
            else if (c == 'f' && p + 5 < n && std::memcmp(s + p + 1, "loat ", 5) == 0)
                type = VAR_FLOAT;
            else if (c == 'D' && p + 5 < n && std::memcmp(s + p + 1, "WORD", 4) == 0)
                type = VAR_DWORD;
        }
        if (type >= 0)
        {
            if (CompileDeclaration(type) < 0)
                ReportError("%s", kDeclarationErrors[type]);
        }
        else if (boundary && c == 'i' && m_pos + 2 < n && s[m_pos + 1] == 'f' &&
                 (s[m_pos + 2] == ' ' || s[m_pos + 2] == '('))
            CompileIf();
        else if (boundary && c == 'g' && m_pos + 3 < n && std::memcmp(s + m_pos + 1, "oto", 3) == 0)
            CompileGoto();
        else if (c == '=' && m_pos > 0 && (m_pos + 1 >= n || s[m_pos + 1] != '=') && s[m_pos - 1] != '=' &&
                 (s[m_pos - 1] == ' ' || IsIdentChar(s[m_pos - 1])))
        {
            // Only a single '=' after a space or an identifier character gets here. Both halves of
            // "==" fail the test on their neighbour, and in "<=", ">=" and "!=" the character
            // before is neither.
            if (CompileAssignment() < 0)
                ReportError("Assign operator has not been successfully detected.");
        }
        else if (c == ':')
            CompileLabel();
        else if (IsUnexpected(c))
            ReportError("Expression not detected: symbol %c not expected.", c);
        else if (c == ' ' || c == '\t')
        {
            // Takes the run of blanks in one go. Identifier characters on both sides, as in "foo
            // bar", mean two words with no operator between them, which is reported.
            uint32_t end = m_pos;
            while (end < n && (s[end] == ' ' || s[end] == '\t'))
                ++end;
            if (m_pos > 0 && end < n && IsIdentChar(s[m_pos - 1]) && IsIdentChar(s[end]))
                ReportError("Expression detecting error.");
            m_pos = end - 1;
        }
    }
}

// Creates each name with the value 0 when a blank, a comma or the ';' ends it. "int a, b;" gives a
// and b. In "int a b;" a is created, then the b is refused for want of a comma and -1 makes Scan
// report it. A name cut off by the end of the text is not created.
int32_t CScriptInterpreter::CompileDeclaration(int32_t type)
{
    const char* s = m_pSource;
    m_pos += kKeywordLengths[type];
    char name[MAX_TOKEN + 1];
    uint32_t length = 0;
    bool allowed = true;
    // Looks at the character before, so the ';' itself still goes through the body and completes
    // the last name; the loop then stands one past it.
    for (; m_pos < m_length && s[m_pos - 1] != ';'; ++m_pos)
    {
        const char c = s[m_pos];
        if (c == ' ' || c == ',' || c == ';')
        {
            if (length != 0)
            {
                name[length] = '\0';
                m_pVars->Create(name, type, 0.0);
                length = 0;
                allowed = false;
            }
            if (c == ',')
                allowed = true;
        }
        else if (IsIdentChar(c))
        {
            if (!allowed)
                return -1;
            if (length == MAX_TOKEN)
            {
                // The rest of the declaration is skipped up to its ';', and 0 is returned so that
                // Scan does not report a second error.
                ReportError("Name longer than %u characters !", MAX_TOKEN);
                while (m_pos < m_length && s[m_pos] != ';')
                    ++m_pos;
                return 0;
            }
            name[length++] = c;
        }
    }
    // The scan goes on after the ';'.
    --m_pos;
    return 0;
}

// Starts on the '=' and reads the name backwards and the expression forwards. A -1 leaves the
// message to Scan; a passed limit has been reported already and returns 0.
int32_t CScriptInterpreter::CompileAssignment()
{
    const char* s = m_pSource;
    const uint32_t equals = m_pos;
    // Signed, so that the walk back can step below index 0 when nothing stands before the '='.
    int64_t j = static_cast<int64_t>(equals) - 1;
    while (j >= 0 && IsBlank(s[j]))
        --j;
    if (j < 0)
        return -1;
    int64_t k = j;
    while (k > 0 && !IsSeparator(s[k - 1]))
        --k;
    char name[MAX_TOKEN + 1];
    uint32_t length = 0;
    bool nameTooLong = false;
    for (int64_t i = k; i < equals && s[i] != ' '; ++i)
    {
        if (!IsIdentChar(s[i]))
            continue;
        if (length == MAX_TOKEN)
            nameTooLong = true;
        else
            name[length++] = s[i];
    }
    name[length] = '\0';

    uint32_t first = equals + 1;
    if (first < m_length && IsSeparator(s[first]))
    {
        while (first < m_length && IsSeparator(s[first]))
            ++first;
        if (first >= m_length)
            return -1;
    }
    // The expression ends at the first ';' or '}' outside parentheses. Without such an end it is
    // refused, which is why FindBlock keeps the ';' in a statement without braces.
    uint32_t end = first;
    for (int32_t depth = 0; end < m_length; ++end)
    {
        const char c = s[end];
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if ((c == ';' || c == '}') && depth == 0)
            break;
    }
    if (end >= m_length)
        return -1;

    m_limitReached = false;
    if (nameTooLong)
        LimitReached("Name longer than %u characters !", MAX_TOKEN);
    else if (end - first > MAX_TOKEN)
        LimitReached("Expression longer than %u characters !", MAX_TOKEN);
    if (m_limitReached)
    {
        m_pos = end;
        return 0;
    }
    // This error and the next are only reported; the assignment is still compiled with the name as
    // it was read.
    if (length == 0)
        ReportError("Lvalue not found in assign operator !");
    if (m_pVars->GetType(name) == -1)
        ReportError("Lvalue variable not found !");
    // The value is built apart from the program's chain. If a limit is met inside it, the handler
    // leaves before AppendNode and no half-built assignment stays in the program.
    SScriptNode* value = m_pProgram->NewNode();
    CompileExpression(s + first, end - first, value);
    // Moved only after the expression, so errors found inside it are reported on the line of the
    // '='.
    m_pos = end;
    if (m_limitReached)
        return 0;
    m_pProgram->AppendNode();
    SScriptNode* node = m_pProgram->Advance(false);
    // The kind is set first, because the next line writes the variable through the node's left
    // child.
    m_pProgram->SetNode(node, SN_ASSIGN, nullptr, 0.0);
    m_pProgram->SetNode(node->m_pLeft, SN_VARIABLE, name, 0.0);
    node->m_pRight = value;
    return 0;
}

namespace
{
// From the position: a block in braces, or a statement up to and with its ';'.
// False when the text ends before either begins.
bool FindBlock(const char* s, uint32_t n, uint32_t from, SBlock& block, bool* braced)
{
    // Characters that can begin neither sort of block are passed over, so line ends and stray
    // signs before the block do not matter.
    uint32_t p = from;
    while (p < n && s[p] != '{' && !IsIdentStart(s[p]))
        ++p;
    if (p >= n)
        return false;
    *braced = s[p] == '{';
    if (*braced)
    {
        uint32_t q = p + 1;
        for (int32_t depth = 1; q < n; ++q)
        {
            if (s[q] == '{')
                ++depth;
            else if (s[q] == '}' && --depth == 0)
                break;
        }
        // The braces stay outside the range: "{a;}" gives first 1, end 3 and last 3. Without a
        // closing brace the block runs to the end of the text and last is n - 1.
        block.m_first = p + 1;
        block.m_end = q < n ? q : n;
        block.m_last = q < n ? q : n - 1;
        return true;
    }
    uint32_t q = p;
    while (q < n && s[q] != ';')
        ++q;
    block.m_first = p;
    block.m_end = q < n ? q + 1 : n;
    block.m_last = q < n ? q : n - 1;
    return true;
}
} // namespace

// Finds the condition and both branches by position before compiling, so that a passed limit can
// skip the whole construction. The program then gets BeginIf, the condition, BeginThen, the first
// branch, BeginElse, the second branch and EndIf, in this order.
int32_t CScriptInterpreter::CompileIf()
{
    const char* s = m_pSource;
    const uint32_t n = m_length;
    uint32_t open = m_pos + 2;
    while (open < n && s[open] != '(')
        ++open;
    uint32_t close = open + 1;
    for (int32_t depth = 1; close < n; ++close)
    {
        if (s[close] == '(')
            ++depth;
        else if (s[close] == ')' && --depth == 0)
            break;
    }
    // The position stays on the 'i', so the scan goes on with the characters right after it.
    if (open >= n || close >= n)
        return ReportError("Condition of IF not found !");

    SBlock thenPart{close + 1, close + 1, n - 1};
    SBlock elsePart{0, 0, 0};
    bool braced = false;
    if (FindBlock(s, n, close + 1, thenPart, &braced))
    {
        if (!braced)
        {
            // The position is moved for the report only, to give the line of the statement that
            // lacks braces; the statement is still compiled as the branch.
            const uint32_t keep = m_pos;
            m_pos = thenPart.m_first;
            ReportError("{} in IF construction not found !");
            m_pos = keep;
        }
    }
    else
        thenPart = SBlock{n, n, n - 1};
    uint32_t last = thenPart.m_last;
    uint32_t e = thenPart.m_last + 1;
    while (e < n && IsBlank(s[e]))
        ++e;
    if (e + 4 <= n && EqualsNoCase(s + e, "else", 4))
    {
        // An else with no block after it ends the text; elsePart then stays empty and
        // CompileNested does nothing with it.
        if (FindBlock(s, n, e + 4, elsePart, &braced))
            last = elsePart.m_last;
        else
            last = n - 1;
    }

    m_limitReached = false;
    if (m_pProgram->GetIfDepth() >= CScriptProgram::IF_STACK - 1)
        LimitReached("IF nested deeper than %d levels !", CScriptProgram::IF_STACK - 1);
    else if (close - open - 1 > MAX_TOKEN)
        LimitReached("Expression longer than %u characters !", MAX_TOKEN);
    SScriptNode* condition = nullptr;
    if (!m_limitReached)
    {
        condition = m_pProgram->NewNode();
        CompileExpression(s + open + 1, close - open - 1, condition);
    }
    if (m_limitReached)
    {
        // Neither branch is compiled: last is the end of the else part if there is one, otherwise
        // of the first part.
        m_pos = last;
        return 0;
    }
    // A lone number, string or variable would stand in the image as a record
    // without links: it is compared with 0 instead, which gives the same value.
    if (condition->m_kind >= SN_REAL && condition->m_kind <= SN_INTEGER)
    {
        // "if (x)" is compiled as "if (x != 0)". The range test above relies on the operand kinds
        // standing side by side in the enum, from SN_REAL to SN_INTEGER.
        SScriptNode* compared = m_pProgram->NewNode();
        m_pProgram->SetNode(compared, SN_NE, nullptr, 0.0);
        compared->m_pLeft = condition;
        m_pProgram->SetNode(compared->m_pRight, SN_INTEGER, nullptr, 0.0);
        condition = compared;
    }

    m_pProgram->BeginIf();
    // BeginIf has placed the cursor on the node of this IF. The condition was built in a node of
    // its own, so its contents are moved over field by field.
    SScriptNode* node = m_pProgram->GetCursor();
    node->m_kind = condition->m_kind;
    node->m_value = condition->m_value;
    node->m_pText = condition->m_pText;
    // The text is handed over, not shared, so two nodes do not hold the same pointer.
    condition->m_pText = nullptr;
    node->m_pLeft = condition->m_pLeft;
    node->m_pRight = condition->m_pRight;
    std::memcpy(node->m_pArgs, condition->m_pArgs, sizeof(node->m_pArgs));
    m_pProgram->BeginThen();
    CompileNested(thenPart.m_first, thenPart.m_end);
    m_pProgram->BeginElse();
    CompileNested(elsePart.m_first, elsePart.m_end);
    m_pProgram->EndIf();
    m_pos = last;
    return 0;
}

// Compiles a branch with an interpreter of its own, on the same buffer, variables and program. The
// position and the limit flag are separate, so a limit met inside skips a statement there and not
// the IF around it. An empty range adds nothing.
void CScriptInterpreter::CompileNested(uint32_t first, uint32_t end)
{
    if (end <= first)
        return;
    CScriptInterpreter nested;
    nested.m_pSourceStart = m_pSourceStart;
    nested.SetPhraseArrays(m_pPhraseMarks, m_pPhraseFiles);
    nested.Compile(m_pSource + first, end - first, m_pVars, m_pProgram, 1);
}

// Adds a jump node and records it under the label's name; its target is linked only in
// ResolveGotos.
int32_t CScriptInterpreter::CompileGoto()
{
    const char* s = m_pSource;
    uint32_t p = m_pos + 4;
    while (p < m_length && IsIdentChar(s[p]))
        ++p;
    while (p < m_length && IsBlank(s[p]))
        ++p;
    char name[MAX_TOKEN + 1];
    uint32_t length = 0;
    for (; p < m_length && IsIdentChar(s[p]); ++p)
    {
        if (length < MAX_TOKEN)
            name[length++] = s[p];
    }
    name[length] = '\0';
    const uint32_t last = p - 1;
    // Measured from the 'g', so the keyword and the blanks count too: with one blank the longest
    // name is 999 - 5 = 994 characters. A name that the loop above cut short therefore does not
    // get past this test.
    if (p - m_pos > MAX_TOKEN)
    {
        LimitReached("Name longer than %u characters !", MAX_TOKEN);
        m_pos = last;
        return 0;
    }
    if (length == 0)
        ReportError("GOTO without destination !");
    // Checked before a node is appended, so that no jump enters the program without an entry in
    // the goto table.
    if (m_pProgram->GetGotoCount() == CScriptProgram::MAX_GOTOS)
    {
        LimitReached("More than %d GOTO !", CScriptProgram::MAX_GOTOS);
        m_pos = last;
        return 0;
    }
    m_pProgram->AppendNode();
    SScriptNode* node = m_pProgram->Advance(false);
    m_pProgram->SetNode(node, SN_JUMP, nullptr, 0.0);
    m_pProgram->AddGoto(name, node);
    m_pos = last;
    return 0;
}

// Called on the ':' and reads the name backwards. For "loop :" j stops at 3 and k at -1, which
// gives 4 characters from index 0. The position is not moved, as the name has already been
// scanned.
int32_t CScriptInterpreter::CompileLabel()
{
    const char* s = m_pSource;
    int64_t j = static_cast<int64_t>(m_pos) - 1;
    while (j >= 0 && IsBlank(s[j]))
        --j;
    int64_t k = j;
    while (k >= 0 && IsIdentChar(s[k]))
        --k;
    if (j - k > MAX_TOKEN)
    {
        LimitReached("Name longer than %u characters !", MAX_TOKEN);
        return 0;
    }
    char name[MAX_TOKEN + 1];
    const uint32_t length = static_cast<uint32_t>(j - k);
    std::memcpy(name, s + k + 1, length);
    name[length] = '\0';
    // The first label of a name stays; the second gets no node, so gotos lead to the first.
    if (m_pProgram->FindLabel(name) != nullptr)
        return ReportError("More than one label with same name found !");
    if (m_pProgram->GetLabelCount() == CScriptProgram::MAX_LABELS)
    {
        LimitReached("More than %d labels !", CScriptProgram::MAX_LABELS);
        return 0;
    }
    // A label is a jump node too, which gives the gotos a node to point at even when no statement
    // follows.
    m_pProgram->AppendNode();
    SScriptNode* node = m_pProgram->Advance(false);
    m_pProgram->SetNode(node, SN_JUMP, nullptr, 0.0);
    m_pProgram->AddLabel(name, node);
    return 0;
}

// Runs once, over the gotos of all blocks. A goto without its label is reported and left unlinked;
// the scan is over by then, so the line given is the last of the script.
void CScriptInterpreter::ResolveGotos()
{
    for (int32_t i = 0; i < m_pProgram->GetGotoCount(); ++i)
    {
        SScriptNode* label = m_pProgram->FindLabel(m_pProgram->GetGotoName(i));
        if (label != nullptr)
            m_pProgram->LinkZero(m_pProgram->GetGotoNode(i), label);
        else
            ReportError("Label %s not found !!!", m_pProgram->GetGotoName(i));
    }
}
