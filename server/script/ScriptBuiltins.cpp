// The built-in function maps and the functions of family 01: Exit and the four
// that fill or end the open dialog. Every built-in checks its arguments first and
// does nothing, giving 0, when they do not fit.
#include "server/script/ScriptBuiltins.h"

#include "runtime/Allocation.h"
#include "runtime/PairArray.h"
#include "runtime/StrHash.h"
#include "runtime/api/VarTable.h"
#include "server/script/BuiltinSupport.h"
#include "server/script/DialogServer.h"

// Holds the two maps through which a script's function name leads to code: name to id, then id to
// function. ScriptRegisterBuiltins makes both anew and lets each family add its entries. The
// dialog functions here do not change the record themselves but call the open dialog server, which
// gathers what they say until the run ends.
CStrHash* g_pBuiltinIds = nullptr;
CPairArray* g_pBuiltinFuncs = nullptr;

namespace
{
CBDialogServer* OpenDialogServer()
{
    // A script may run with no conversation open; the dialog functions then do nothing.
    return g_pDialogServer != nullptr && g_pDialogServer->IsOpen() ? g_pDialogServer : nullptr;
}

double Builtin_Exit()
{
    if (!ScriptCheckArgs(VAR_INT, -1))
        return 0.0;
    // Only a nonzero argument ends the run, and a zero leaves an earlier request standing.
    if (g_scriptArgs[0].m_int != 0)
        g_bScriptExit = true;
    return 0.0;
}

double Builtin_D_Say()
{
    if (!ScriptCheckArgs(VAR_DWORD, -1))
        return 0.0;
    if (CBDialogServer* server = OpenDialogServer())
        server->Say(g_scriptArgs[0].m_dword);
    return 0.0;
}

double Builtin_D_CloseDialog()
{
    // The argument must be present, but its value is not used.
    if (!ScriptCheckArgs(VAR_DWORD, -1))
        return 0.0;
    // Only a mark is set, because closing now would delete the script that is making this call.
    if (CBDialogServer* server = OpenDialogServer())
        server->RequestClose();
    return 0.0;
}

double Builtin_D_Answer()
{
    if (!ScriptCheckArgs(VAR_DWORD, -1))
        return 0.0;
    if (CBDialogServer* server = OpenDialogServer())
        server->AddAnswer(g_scriptArgs[0].m_dword);
    return 0.0;
}

double Builtin_D_PlaySound()
{
    if (!ScriptCheckArgs(VAR_STRING, -1))
        return 0.0;
    if (CBDialogServer* server = OpenDialogServer())
        server->PlaySound(g_scriptArgs[0].m_text);
    return 0.0;
}
} // namespace

void ScriptRegisterBuiltin(const char* name, uint32_t id, ScriptBuiltin function)
{
    // With either map missing nothing is added, so no name is left without its function.
    if (g_pBuiltinIds == nullptr || g_pBuiltinFuncs == nullptr)
        return;
    g_pBuiltinIds->Set(name, id);
    g_pBuiltinFuncs->InsertSorted(id, reinterpret_cast<uintptr_t>(function));
}

void ScriptRegisterBuiltins()
{
    // Frees the maps of an earlier call, which would otherwise leak when the pointers are
    // replaced.
    ScriptFreeBuiltins();
    g_pBuiltinIds = SYS_NEW CStrHash(8);
    g_pBuiltinFuncs = SYS_NEW CPairArray;
    ScriptRegisterBuiltin("Exit", BUILTIN_EXIT, Builtin_Exit);
    ScriptRegisterBuiltin("D_Say", BUILTIN_D_SAY, Builtin_D_Say);
    ScriptRegisterBuiltin("D_CloseDialog", BUILTIN_D_CLOSE_DIALOG, Builtin_D_CloseDialog);
    ScriptRegisterBuiltin("D_Answer", BUILTIN_D_ANSWER, Builtin_D_Answer);
    ScriptRegisterBuiltin("D_PlaySound", BUILTIN_D_PLAY_SOUND, Builtin_D_PlaySound);
    ScriptRegisterControlBuiltins();
    ScriptRegisterWorldBuiltins();
    ScriptRegisterPersonBuiltins();
    ScriptRegisterItemBuiltins();
    ScriptRegisterTimeBuiltins();
    builtins::ResetReports();
}

// Gives 0 before registration and after the maps are freed.
int32_t ScriptBuiltinCount()
{
    return g_pBuiltinIds != nullptr ? static_cast<int32_t>(g_pBuiltinIds->Count()) : 0;
}

// Null pointers make a second call harmless and turn later registrations into no-ops.
void ScriptFreeBuiltins()
{
    delete g_pBuiltinIds;
    g_pBuiltinIds = nullptr;
    delete g_pBuiltinFuncs;
    g_pBuiltinFuncs = nullptr;
}
