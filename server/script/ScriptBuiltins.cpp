// The built-in function tables of the script language. The library holds no
// built-in function yet, so the tables stay empty.
#include "server/script/ScriptBuiltins.h"

namespace
{
int s_count = 0;
} // namespace

void ScriptRegisterBuiltins()
{
    s_count = 0;
}

void ScriptFreeBuiltins()
{
    s_count = 0;
}

int ScriptBuiltinCount()
{
    return s_count;
}
