// The globals of the list and the declaration run over it.
#include "runtime/CVarList.h"

#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/api/CVarManager.h"

// Runs one list through several passes, redefining the three macros before each: the first defines
// a null global pointer per entry, the second counts the entries, and those in RegisterHostCVars
// clear or fill the pointers. Code that reads a variable through its global therefore needs a
// registration with a manager first.
#define TH_CVAR_INT(name, value, flags) CCVar* name = nullptr;
#define TH_CVAR_FLOAT(name, value, flags) CCVar* name = nullptr;
#define TH_CVAR_TEXT(name, value, flags) CCVar* name = nullptr;
#include "runtime/CVarList.inc"
#undef TH_CVAR_INT
#undef TH_CVAR_FLOAT
#undef TH_CVAR_TEXT

#define TH_CVAR_INT(name, value, flags) +1
#define TH_CVAR_FLOAT(name, value, flags) +1
#define TH_CVAR_TEXT(name, value, flags) +1
// Each entry expands to +1, so a list of three entries would read 0 +1 +1 +1 and give 3.
const int g_nSystemCVarCount = 0
#include "runtime/CVarList.inc"
    ;
#undef TH_CVAR_INT
#undef TH_CVAR_FLOAT
#undef TH_CVAR_TEXT

namespace
{
CCVar* Declared(CCVar* record, const char* name)
{
    // Everything that reads a variable reads its record without a test.
    if (record == nullptr)
        throw CException(FormatTemp("Out of memory: can't create console variable %s", name));
    return record;
}
} // namespace

void RegisterHostCVars(CCVarManager* manager)
{
    if (manager == nullptr)
    {
#define TH_CVAR_INT(name, value, flags) name = nullptr;
#define TH_CVAR_FLOAT(name, value, flags) name = nullptr;
#define TH_CVAR_TEXT(name, value, flags) name = nullptr;
#include "runtime/CVarList.inc"
#undef TH_CVAR_INT
#undef TH_CVAR_FLOAT
#undef TH_CVAR_TEXT
        return;
    }
// #name passes the entry's own identifier as text, so global and console name cannot differ. If
// Declared throws, the globals already filled stay filled.
#define TH_CVAR_INT(name, value, flags) name = Declared(manager->CreateInt(#name, value, flags), #name);
#define TH_CVAR_FLOAT(name, value, flags) name = Declared(manager->CreateFloat(#name, value, flags), #name);
#define TH_CVAR_TEXT(name, value, flags) name = Declared(manager->CreateString(#name, value, flags), #name);
#include "runtime/CVarList.inc"
#undef TH_CVAR_INT
#undef TH_CVAR_FLOAT
#undef TH_CVAR_TEXT
}
