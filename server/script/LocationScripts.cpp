// The entry scripts of a level.
#include "server/script/LocationScripts.h"

#include "runtime/FormatTemp.h"
#include "runtime/api/LocationMap.h"
#include "server/core/ServerGlobals.h"
#include "server/script/DialogScript.h"
#include "server/script/ScriptVariables.h"

#include <string>

// Runs the common script and then the level's own, so the second sees the variables as the first
// left them. Without a location only the common one runs.
void RunLevelEntryScripts()
{
    CDialogScript::RunFile("scripts\\dialogs_special\\every.scr", g_pScriptVars);
    if (g_pLocation == nullptr)
        return;
    const std::string init = FormatTemp("%s\\scripts\\init.scr", g_pLocation->GetFolder());
    CDialogScript::RunFile(init.c_str(), g_pScriptVars);
}

void ResetTorch()
{
    if (g_pScriptVars == nullptr)
        return;
    // Creates the variable only when it is missing; one that exists is just set back to 0 below.
    if (g_pScriptVars->GetType("torch") == -1)
        g_pScriptVars->Create("torch", VAR_INT, 0.0);
    g_pScriptVars->SetNumber("torch", 0.0);
}
