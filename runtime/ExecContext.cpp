// One value for the whole program. Nothing sets the start-up context again, not
// even a restart, so a restart's configuration runs in the context the last pass left.
#include "runtime/ExecContext.h"

namespace
{
int32_t g_nExecContext = EXEC_STARTUP;
} // namespace

int32_t GetExecContext()
{
    return g_nExecContext;
}

void SetExecContext(int32_t context)
{
    g_nExecContext = context;
}
