// The console variables of the system: one global record pointer per variable,
// read the same way by the host, the network and game-data code and Server. Each
// module holds its own globals; all of them point at the manager's one record.
#pragma once

#include "runtime/CVar.h"

class CCVarManager;

#define TH_CVAR_INT(name, value, flags) extern CCVar* name;
#define TH_CVAR_FLOAT(name, value, flags) extern CCVar* name;
#define TH_CVAR_TEXT(name, value, flags) extern CCVar* name;
#include "runtime/CVarList.inc"
#undef TH_CVAR_INT
#undef TH_CVAR_FLOAT
#undef TH_CVAR_TEXT

// The number of variables of the list.
extern const int g_nSystemCVarCount;

// Declares every variable of the list through the manager, in order, and fills the
// globals. A name declared before keeps its record, default and flags untouched.
// A null manager clears the globals. Throws CException when a record cannot be made.
void RegisterHostCVars(CCVarManager* manager);
