// The built-in functions of the script language: two maps, from a name to its id
// (the compiler's) and from an id to its function (the interpreter's), filled when
// the library starts and freed when it shuts down. An id is family << 24 | number.
#pragma once

#include "server/rules/PersonDecisions.h"
#include "server/script/ScriptArgs.h"

#include <cstdint>

class CStrHash;
class CPairArray;
struct SPendingPerson;

// The ally command of its name; CMD_ALLY_DO_NOT_FIGHT for any other text.
int32_t ParseAllyCommand(const char* text);

// The person RS_AddPerson_1 and RS_AddPerson_2 fill, in two steps.
extern SPendingPerson g_scriptPerson;

// Family 01, script control and dialog.
enum EBuiltinId : uint32_t
{
    BUILTIN_EXIT = 0x01000000,
    BUILTIN_SIGNAL = 0x01000001,
    BUILTIN_CONSOLE = 0x01000002,
    BUILTIN_CMD = 0x01000003,
    BUILTIN_D_SAY = 0x01000004,
    BUILTIN_D_CLOSE_DIALOG = 0x01000005,
    BUILTIN_D_ANSWER = 0x01000006,
    BUILTIN_D_PLAY_SOUND = 0x01000007,
};

extern CStrHash* g_pBuiltinIds;
extern CPairArray* g_pBuiltinFuncs;

void ScriptRegisterBuiltins();
void ScriptFreeBuiltins();
// One built-in into both maps; nothing while the maps do not exist.
void ScriptRegisterBuiltin(const char* name, uint32_t id, ScriptBuiltin function);
// The registered names; 0 while the maps do not exist.
int32_t ScriptBuiltinCount();

// The families, each from its own file.
void ScriptRegisterControlBuiltins(); // 01 beside Exit and the dialog's four
void ScriptRegisterWorldBuiltins();   // 02 and 03
void ScriptRegisterPersonBuiltins();  // 04
void ScriptRegisterItemBuiltins();    // 05
void ScriptRegisterTimeBuiltins();    // 06 and 07 with the diary's
