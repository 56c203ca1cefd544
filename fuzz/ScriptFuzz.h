// What the script fuzz targets share: a heap behind the memory manager, the
// built-in maps, and a table of variables of every type for the scripts to use.
#pragma once

#include "ClientStandIns.h"
#include "runtime/Services.h"
#include "server/script/ScriptBuiltins.h"
#include "server/script/ScriptVariables.h"

namespace scriptfuzz
{
struct SScriptWorld
{
    SScriptWorld()
    {
        g_pMemoryManager = &heap;
        ScriptRegisterBuiltins();
        vars = new CScriptVariables;
    }
    // Every input starts from the same variables.
    CScriptVariables& Fresh()
    {
        vars->Clear();
        vars->Create("i", VAR_INT, 3);
        vars->Create("d", VAR_DWORD, 7);
        vars->Create("f", VAR_FLOAT, 0.5);
        vars->Create("s", VAR_STRING, 0);
        vars->SetString("s", "text");
        vars->Create("LastAnswer", VAR_DWORD, 0);
        return *vars;
    }
    CHeapManager heap;
    CScriptVariables* vars = nullptr;
};

inline SScriptWorld& World()
{
    static SScriptWorld world;
    return world;
}
} // namespace scriptfuzz
