// How a built-in function is called: the interpreter fills the global argument
// array from the call's argument nodes, then the function reads it and returns a
// double. A text argument points at a node's characters or a variable's own text,
// so an argument is good for the call only: it is never stored or sent.
#pragma once

#include <cstdint>

struct SScriptArg
{
    int32_t m_type; // EVarType; -1 ends the list
    union
    {
        int32_t m_int;
        uint32_t m_dword;
        float m_float;
        const char* m_text;
    };
};

using ScriptBuiltin = double (*)();

extern SScriptArg g_scriptArgs[9];
// Set by the built-in Exit: the run ends after the statement in progress.
extern bool g_bScriptExit;

// Whether g_scriptArgs begins with the listed types, the list ended by -1 (an
// empty list asks for no arguments at all). VAR_INT and VAR_DWORD stand for each
// other; arguments after the listed ones are not looked at.
int ScriptCheckArgs(int32_t first, ...);
