// The built-in functions of the script language: two maps, from a name to its id
// (the compiler's) and from an id to its function (the interpreter's), filled when
// the library starts and freed when it shuts down. An id is family << 24 | number.
#pragma once

#include "server/script/ScriptArgs.h"

#include <cstdint>

class CStrHash;
class CPairArray;

// Family 01, script control and dialog.
enum EBuiltinId : uint32_t
{
    BUILTIN_EXIT = 0x01000000,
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
