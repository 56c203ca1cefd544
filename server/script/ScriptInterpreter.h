// CScriptInterpreter: compiles a source text into a program's node graph in one
// pass over its characters, and walks a program's graph statement by statement.
// Compile errors never stop a compile; they go to the compile sink when one is
// set, and are dropped otherwise.
#pragma once

#include "server/script/ScriptNode.h"

#include <cstdint>

class CScriptProgram;
class CVarTable;
class CScriptVariables;
struct SScriptVariable;

// Told of every compile error (the line of the source it was found in, counted
// from 1) and of every call of a name no built-in has.
class IScriptCompileSink
{
  public:
    virtual void OnCompileError(int32_t line, const char* message) = 0;
    virtual void OnUnknownBuiltin(int32_t line, const char* name) = 0;

  protected:
    ~IScriptCompileSink() = default;
};

// The sink every compile of the process reports to; null (the default) drops.
void SetScriptCompileSink(IScriptCompileSink* sink);

class CScriptInterpreter
{
  public:
    // Names and expression texts of one statement; built-in names; a run's steps
    // and its evaluation depth.
    static constexpr uint32_t MAX_TOKEN = 999;
    static constexpr uint32_t MAX_BUILTIN_NAME = 63;
    static constexpr uint32_t MAX_ERROR = 259;
    static constexpr uint32_t MAX_STEPS = 1000000;
    static constexpr int32_t MAX_DEPTH = 1000;
    // Phrase ids the usage marks cover; the length of a phrase's file name entry.
    static constexpr uint32_t PHRASE_IDS = 40000;
    static constexpr uint32_t PHRASE_FILE = 260;

    CScriptInterpreter() = default;
    virtual ~CScriptInterpreter() = default;
    CScriptInterpreter(const CScriptInterpreter&) = delete;
    CScriptInterpreter& operator=(const CScriptInterpreter&) = delete;

    void SetSource(const char* text) { m_pSourceStart = text; }
    void SetPhraseArrays(uint8_t* marks, char* files)
    {
        m_pPhraseMarks = marks;
        m_pPhraseFiles = files;
    }

    // Always 0. The source is written to (comments are blanked); nested is 1 for
    // the text of an IF block, which continues the same graph.
    int32_t Compile(char* source, uint32_t length, CVarTable* vars, CScriptProgram* program, int32_t nested);
    // Formats one message, at most MAX_ERROR characters, for the sink; -1.
    int32_t ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int32_t Execute(CVarTable* vars, CScriptProgram* program);
    double Evaluate(SScriptNode* node);
    double EvaluateArgument(SScriptNode* node);
    void PrepareArguments(double id, SScriptNode* call);
    double CallBuiltin(double id, SScriptNode* call);

  private:
    // The statements.
    void StripComments();
    void Scan();
    int32_t CompileDeclaration(int32_t type);
    int32_t CompileAssignment();
    int32_t CompileIf();
    int32_t CompileGoto();
    int32_t CompileLabel();
    void ResolveGotos();
    // A block of an IF compiled by an interpreter of its own on the same graph.
    void CompileNested(uint32_t first, uint32_t end);

    // The expressions: into a node, the range of text[first, last] inclusive.
    void CompileExpression(const char* text, uint32_t length, SScriptNode* node);
    void CompileRange(const char* text, int32_t first, int32_t last, SScriptNode* node);
    void CompileOperand(const char* text, int32_t first, int32_t last, SScriptNode* node);
    void CompileCall(const char* token, int32_t length, SScriptNode* node);
    void NotePhraseUse(SScriptNode* call);
    // A statement that went past a limit is skipped whole.
    void LimitReached(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The running side's variable reads and writes, through a node's cached record
    // when the table is the world's kind.
    SScriptVariable* CachedRecord(SScriptNode* node);
    int32_t VariableType(SScriptNode* node);
    double VariableNumber(SScriptNode* node);
    const char* VariableText(SScriptNode* node);
    void StoreNumber(SScriptNode* node, double value);
    // Evaluation at a depth; argument is the order of a call's arguments, which
    // evaluates both operands of && and || and the left one of / and % first.
    double EvaluateAssignment(SScriptNode* node, int32_t depth);
    double EvaluateAt(SScriptNode* node, int32_t depth, bool argument);
    void PrepareAt(SScriptNode* call, int32_t depth);
    double CallAt(double id, SScriptNode* call, int32_t depth);
    // Set when the evaluation went deeper than MAX_DEPTH: the run ends.
    bool m_tooDeep = false;

    const char* m_pSourceStart = nullptr;
    const char* m_pErrorPos = nullptr;
    uint32_t m_pos = 0;
    uint32_t m_length = 0;
    char m_token[MAX_TOKEN + 1] = {};
    uint32_t m_tokenLength = 0;
    CVarTable* m_pVars = nullptr;
    CScriptVariables* m_pFastVars = nullptr;
    char* m_pSource = nullptr;
    CScriptProgram* m_pProgram = nullptr;
    uint8_t* m_pPhraseMarks = nullptr;
    char* m_pPhraseFiles = nullptr;
    // A limit was passed in the statement being compiled.
    bool m_limitReached = false;
};
