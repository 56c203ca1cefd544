// Family 01 beside the dialog's built-ins: a message box, a console line and a
// queued console command.
#include "platform/MessageBox.h"
#include "runtime/api/VarTable.h"
#include "server/core/ClientCalls.h"
#include "server/script/BuiltinSupport.h"
#include "server/script/ScriptBuiltins.h"

namespace
{
using builtins::TextArg;

double Builtin_Signal()
{
    if (ScriptCheckArgs(VAR_STRING, -1))
        plat::ShowMessageBox("Script - Signal", TextArg(0));
    return 0.0;
}

double Builtin_Console()
{
    // The text is the script's own: a '%' in it is a character, not a format.
    if (ScriptCheckArgs(VAR_STRING, -1))
        ClientPrint("%s", TextArg(0));
    return 0.0;
}

double Builtin_Cmd()
{
    // Any line goes, as the game's own scripts send any; the host's console still
    // applies its rules to it when it runs.
    if (ScriptCheckArgs(VAR_STRING, -1))
        builtins::QueueLine(TextArg(0));
    return 0.0;
}
} // namespace

void ScriptRegisterControlBuiltins()
{
    ScriptRegisterBuiltin("Signal", BUILTIN_SIGNAL, Builtin_Signal);
    ScriptRegisterBuiltin("Console", BUILTIN_CONSOLE, Builtin_Console);
    ScriptRegisterBuiltin("Cmd", BUILTIN_CMD, Builtin_Cmd);
}
