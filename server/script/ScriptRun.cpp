// The running side of the interpreter: the walk along a program's statement chain,
// the values of expressions as doubles, and the calls of built-in functions.
//
// A run ends when a statement has no next node, after the statement in which
// Exit was called, after MAX_STEPS statements, or when an expression goes deeper
// than MAX_DEPTH levels (an image's operands may loop). The last two print why on
// the client console.
#include "runtime/PairArray.h"
#include "server/core/ClientCalls.h"
#include "server/script/ScriptArgs.h"
#include "server/script/ScriptBuiltins.h"
#include "server/script/ScriptInterpreter.h"
#include "server/script/ScriptProgram.h"
#include "server/script/ScriptValues.h"
#include "server/script/ScriptVariables.h"

#include <cstdarg>

// Runs a compiled script. Execute moves the program's cursor from statement to statement, and each
// statement's value picks the next link. The value comes from EvaluateAt, which recurses through
// the operands and hands assignments to EvaluateAssignment and calls to CallAt. Built-ins take no
// parameters: PrepareAt leaves the evaluated arguments in this array, where a type of -1 marks an
// unused slot. Execute also sets the variable table the evaluation reads, so it has to come before
// anything that touches a variable.
SScriptArg g_scriptArgs[9] = {{-1, {0}}, {-1, {0}}, {-1, {0}}, {-1, {0}}, {-1, {0}},
                              {-1, {0}}, {-1, {0}}, {-1, {0}}, {-1, {0}}};
// Execute reads and clears this after each statement, so the statement that sets it still finishes
// before the run ends.
bool g_bScriptExit = false;

namespace
{
// What a zero divisor gives, for / and % alike.
constexpr double DIVIDED_BY_ZERO = 10000000000.0;

bool IsNumericType(int32_t type)
{
    return type == VAR_INT || type == VAR_DWORD || type == VAR_FLOAT;
}
} // namespace

// The expected types must end with -1. The result is 1 when the given arguments begin with those
// types; further arguments are ignored. With a VAR_FLOAT and a VAR_INT given, asking for
// VAR_FLOAT, -1 yields 1.
int ScriptCheckArgs(int32_t first, ...)
{
    // An empty list is stricter than the loop below: it asks that no argument was given at all.
    if (first == -1)
        return g_scriptArgs[0].m_type == -1 ? 1 : 0;
    va_list types;
    va_start(types, first);
    int result = 1;
    int32_t type = first;
    for (int i = 0; type != -1; ++i, type = va_arg(types, int32_t))
    {
        // Past the ninth slot the given type counts as -1, which no expected type equals, so a
        // longer list fails instead of reading beyond the array.
        const int32_t given = i < 9 ? g_scriptArgs[i].m_type : -1;
        const bool integer = type == VAR_INT || type == VAR_DWORD;
        const bool givenInteger = given == VAR_INT || given == VAR_DWORD;
        // The two integer types stand in for each other, but not for VAR_FLOAT: a VAR_INT where
        // VAR_FLOAT is expected gives 0.
        if (integer ? !givenInteger : given != type)
        {
            result = 0;
            // Leaves the loop rather than the function, so that va_end still runs.
            break;
        }
    }
    va_end(types);
    return result;
}

// Needs m_pFastVars, so callers test it first. Null means the name is unknown.
SScriptVariable* CScriptInterpreter::CachedRecord(SScriptNode* node)
{
    // One program can be run over different tables, so the table is compared as well as its
    // generation.
    if (node->m_pCacheTable == m_pFastVars && node->m_cacheGeneration == m_pFastVars->GetGeneration())
        return static_cast<SScriptVariable*>(node->m_pCachedRecord);
    SScriptVariable* record = m_pFastVars->Find(node->m_pText);
    // An unknown name is looked up again next time: it may be declared meanwhile.
    if (record != nullptr)
    {
        node->m_pCacheTable = m_pFastVars;
        node->m_cacheGeneration = m_pFastVars->GetGeneration();
        node->m_pCachedRecord = record;
    }
    return record;
}

// -1 stands for a node without a name and, on the cached path, for an unknown variable.
int32_t CScriptInterpreter::VariableType(SScriptNode* node)
{
    if (node->m_pText == nullptr)
        return -1;
    if (m_pFastVars == nullptr)
        return m_pVars->GetType(node->m_pText);
    const SScriptVariable* record = CachedRecord(node);
    return record != nullptr ? record->m_type : -1;
}

double CScriptInterpreter::VariableNumber(SScriptNode* node)
{
    if (node->m_pText == nullptr)
        return 0.0;
    if (m_pFastVars == nullptr)
        return m_pVars->GetNumber(node->m_pText);
    const SScriptVariable* record = CachedRecord(node);
    return record != nullptr && IsNumericType(record->m_type) ? record->m_value : 0.0;
}

const char* CScriptInterpreter::VariableText(SScriptNode* node)
{
    return node->m_pText != nullptr ? m_pVars->GetString(node->m_pText) : nullptr;
}

void CScriptInterpreter::StoreNumber(SScriptNode* node, double value)
{
    if (m_pFastVars == nullptr)
    {
        m_pVars->SetNumber(node->m_pText, value);
        return;
    }
    SScriptVariable* record = CachedRecord(node);
    // Checked again although EvaluateAssignment has looked at the type: the source evaluated in
    // between may have called a built-in.
    if (record != nullptr && IsNumericType(record->m_type))
        record->m_value = value;
}

int32_t CScriptInterpreter::Execute(CVarTable* vars, CScriptProgram* program)
{
    if (vars == nullptr || program == nullptr)
        return 0;
    m_pVars = vars;
    // Null for any other kind of table; variables are then looked up by name through m_pVars at
    // each use.
    m_pFastVars = dynamic_cast<CScriptVariables*>(vars);
    // While this is set EvaluateAt returns 0 at once, so a flag left by an earlier run would stop
    // this one.
    m_tooDeep = false;
    program->Reset();
    for (uint32_t steps = 1;; ++steps)
    {
        SScriptNode* node = program->GetCursor();
        const double value = Evaluate(node);
        const bool exit = g_bScriptExit;
        // Cleared before the depth check, so a run that ends for another reason does not pass the
        // flag on to the next.
        g_bScriptExit = false;
        if (m_tooDeep)
        {
            ClientPrint("Script stopped: expression deeper than %d levels", MAX_DEPTH);
            break;
        }
        // A jump node is worth 0 and so follows its zero link, which is the one LinkZero sets for
        // a goto.
        SScriptNode* next = value == 0.0 ? node->m_pZero : node->m_pNonZero;
        if (next == nullptr || exit)
            break;
        // Tested only once a next statement is known, so a script of exactly MAX_STEPS statements
        // ends without the message.
        if (steps == MAX_STEPS)
        {
            ClientPrint("Script stopped after %u steps", MAX_STEPS);
            break;
        }
        program->SetCursor(next);
    }
    return 0;
}

double CScriptInterpreter::Evaluate(SScriptNode* node)
{
    return EvaluateAt(node, 0, false);
}

double CScriptInterpreter::EvaluateArgument(SScriptNode* node)
{
    return EvaluateAt(node, 0, true);
}

double CScriptInterpreter::EvaluateAssignment(SScriptNode* node, int32_t depth)
{
    SScriptNode* target = node->m_pLeft;
    if (target == nullptr)
        return 0.0;
    SScriptNode* source = node->m_pRight;
    switch (VariableType(target))
    {
    case VAR_INT:
    case VAR_DWORD:
    case VAR_FLOAT:
    {
        const int32_t type = VariableType(target);
        double value = EvaluateAt(source, depth, false);
        // Nothing is stored from an evaluation that was cut short; the variable keeps its old
        // value.
        if (m_tooDeep)
            return 0.0;
        if (type == VAR_INT)
            value = ScriptToInt(value);
        else if (type == VAR_DWORD)
            value = ScriptToDword(value);
        StoreNumber(target, value);
        return value;
    }
    case VAR_STRING:
        // Only a string or a string variable gives a text; anything else, a call
        // too, is not evaluated.
        if (source != nullptr && source->m_kind == SN_STRING)
            m_pVars->SetString(target->m_pText, source->m_pText);
        else if (source != nullptr && source->m_kind == SN_VARIABLE && VariableType(source) == VAR_STRING)
            m_pVars->SetString(target->m_pText, VariableText(source));
        return 0.0;
    // The source is not evaluated for an unknown target, so a call in it is not made.
    default:
        return 0.0;
    }
}

double CScriptInterpreter::EvaluateAt(SScriptNode* node, int32_t depth, bool argument)
{
    if (node == nullptr || m_tooDeep)
        return 0.0;
    // Levels 0 to 999 are evaluated. A node at level 1000 sets the flag, and all pending levels
    // then return without descending again, which ends a looping graph quickly.
    if (depth >= MAX_DEPTH)
    {
        m_tooDeep = true;
        return 0.0;
    }
    const int32_t d = depth + 1;
    SScriptNode* left = node->m_pLeft;
    SScriptNode* right = node->m_pRight;
    switch (node->m_kind)
    {
    case SN_ASSIGN:
        return EvaluateAssignment(node, d);
    case SN_CALL:
        return CallAt(node->m_value, node, d);
    case SN_VARIABLE:
        return VariableNumber(node);
    case SN_REAL:
    case SN_INTEGER:
        return node->m_value;
    case SN_NOT:
        return EvaluateAt(right, d, argument) == 0.0 ? 1.0 : 0.0;
    case SN_BITNOT:
        return ~ScriptToInt(EvaluateAt(right, d, argument));
    case SN_MOD:
    {
        // Outside a call's arguments the divisor goes first, and a zero divisor leaves the left
        // operand unevaluated, along with any call in it.
        double a = argument ? EvaluateAt(left, d, true) : 0.0;
        const int32_t divisor = ScriptToInt(EvaluateAt(right, d, argument));
        if (divisor == 0)
            return DIVIDED_BY_ZERO;
        if (!argument)
            a = EvaluateAt(left, d, false);
        const int32_t dividend = ScriptToInt(a);
        // The processor traps on this one quotient; its remainder is 0.
        if (dividend == INT32_MIN && divisor == -1)
            return 0.0;
        // The sign follows the dividend: -7 % 3 gives -1.
        return dividend % divisor;
    }
    case SN_DIV:
    {
        double a = argument ? EvaluateAt(left, d, true) : 0.0;
        const double divisor = EvaluateAt(right, d, argument);
        if (divisor == 0.0)
            return DIVIDED_BY_ZERO;
        if (!argument)
            a = EvaluateAt(left, d, false);
        // The quotient keeps its fraction even for integer operands: 7 / 2 is 3.5 until an
        // assignment or argument converts it.
        return a / divisor;
    }
    case SN_AND:
    {
        const double a = EvaluateAt(left, d, argument);
        // Only outside arguments does a zero left operand skip the right one.
        if (a == 0.0 && !argument)
            return 0.0;
        const double b = EvaluateAt(right, d, argument);
        return a != 0.0 && b != 0.0 ? 1.0 : 0.0;
    }
    case SN_OR:
    {
        const double a = EvaluateAt(left, d, argument);
        if (a != 0.0 && !argument)
            return 1.0;
        const double b = EvaluateAt(right, d, argument);
        return a != 0.0 || b != 0.0 ? 1.0 : 0.0;
    }
    default:
        break;
    }
    // Past this point only two-operand operators remain, which lets the last switch treat its
    // default as SN_BITOR. A new operator kind needs a case of its own.
    if (node->m_kind < SN_OR || node->m_kind > SN_MOD)
        return 0.0; // SN_JUMP, SN_STRING and the kinds without a meaning
    const double a = EvaluateAt(left, d, argument);
    const double b = EvaluateAt(right, d, argument);
    switch (node->m_kind)
    {
    case SN_ADD:
        return a + b;
    case SN_SUB:
        return a - b;
    case SN_MUL:
        return a * b;
    case SN_LT:
        return a < b ? 1.0 : 0.0;
    case SN_GT:
        return a > b ? 1.0 : 0.0;
    case SN_LE:
        return a <= b ? 1.0 : 0.0;
    case SN_GE:
        return a >= b ? 1.0 : 0.0;
    case SN_EQ:
        return a == b ? 1.0 : 0.0;
    case SN_NE:
        return a != b ? 1.0 : 0.0;
    case SN_LXOR:
        return (a != 0.0) != (b != 0.0) ? 1.0 : 0.0;
    default:
        break;
    }
    const int32_t x = ScriptToInt(a);
    const int32_t y = ScriptToInt(b);
    switch (node->m_kind)
    {
    case SN_SHL:
        // Shifted as the 32 bits they are: a negative value shifts like any other.
        return static_cast<int32_t>(static_cast<uint32_t>(x) << (y & 31));
    // The count wraps at 32, so a shift by 33 shifts by 1. The sign is kept: -8 >> 1 gives -4.
    case SN_SHR:
        return x >> (y & 31);
    case SN_BITAND:
        return x & y;
    case SN_BITXOR:
        return x ^ y;
    default:
        return x | y;
    }
}

void CScriptInterpreter::PrepareArguments(double, SScriptNode* call)
{
    PrepareAt(call, 0);
}

void CScriptInterpreter::PrepareAt(SScriptNode* call, int32_t depth)
{
    // Filled here and copied at the end: an argument that calls a built-in fills
    // the global array for that call first. Texts are taken after every value,
    // so a call among the arguments cannot leave one pointing at a freed text.
    SScriptArg args[9];
    int32_t count = 0;
    for (; count < SCRIPT_MAX_ARGS; ++count)
    {
        SScriptNode* node = call->m_pArgs[count];
        if (node == nullptr)
            break;
        SScriptArg& arg = args[count];
        arg.m_text = nullptr;
        if (node->m_kind == SN_STRING)
            arg.m_type = VAR_STRING;
        else if (node->m_kind == SN_INTEGER)
        {
            arg.m_type = VAR_INT;
            arg.m_int = ScriptToInt(node->m_value);
        }
        else if (node->m_kind == SN_VARIABLE)
        {
            arg.m_type = VariableType(node);
            // The break leaves the loop with count at this slot, so later arguments are dropped
            // too: 1, an unknown name, 3 passes only the 1.
            if (arg.m_type == -1)
                break; // an unknown variable ends the list
            if (arg.m_type == VAR_STRING)
                continue;
            const double value = EvaluateAt(node, depth, true);
            if (arg.m_type == VAR_INT)
                arg.m_int = ScriptToInt(value);
            else if (arg.m_type == VAR_DWORD)
                arg.m_dword = ScriptToDword(value);
            else
                arg.m_float = ScriptToFloat(value);
        }
        else
        {
            // Every computed value goes as a float. The literal 5 arrives as VAR_INT, but an
            // SN_ADD of 2 and 3 as VAR_FLOAT, which ScriptCheckArgs refuses where an integer is
            // expected.
            arg.m_type = VAR_FLOAT;
            arg.m_float = ScriptToFloat(EvaluateAt(node, depth, true));
        }
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (args[i].m_type != VAR_STRING)
            continue;
        SScriptNode* node = call->m_pArgs[i];
        args[i].m_text = node->m_kind == SN_STRING ? node->m_pText : VariableText(node);
    }
    // All nine slots are written, so no argument of an earlier call shows through.
    for (int32_t i = 0; i < 9; ++i)
    {
        if (i < count)
            g_scriptArgs[i] = args[i];
        else
        {
            g_scriptArgs[i].m_type = -1;
            g_scriptArgs[i].m_text = nullptr;
        }
    }
}

double CScriptInterpreter::CallBuiltin(double id, SScriptNode* call)
{
    return CallAt(id, call, 0);
}

// The caller's depth is carried on into the arguments, so calls nested in calls count towards
// MAX_DEPTH.
double CScriptInterpreter::CallAt(double id, SScriptNode* call, int32_t depth)
{
    PrepareAt(call, depth);
    if (m_tooDeep || g_pBuiltinFuncs == nullptr)
        return 0.0;
    uintptr_t function = 0;
    // An id without a function is worth 0, though its arguments have been evaluated by now with
    // whatever calls they hold.
    if (!g_pBuiltinFuncs->Find(static_cast<uint32_t>(ScriptToInt(id)), &function) || function == 0)
        return 0.0;
    return reinterpret_cast<ScriptBuiltin>(function)();
}
