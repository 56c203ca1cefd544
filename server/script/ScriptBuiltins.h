// The tables of the script language's built-in functions: filled when the library
// starts, freed when it shuts down.
#pragma once

void ScriptRegisterBuiltins();
void ScriptFreeBuiltins();
// The number of registered built-in functions.
int ScriptBuiltinCount();
