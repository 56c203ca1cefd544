// Who runs console lines at the moment: the client frame, the server frame, or
// start-up and configuration. The command system decides by it which lines and
// assignments it accepts; the network frames and a few commands set it.
#pragma once

#include <cstdint>

enum EExecContext : int32_t
{
    EXEC_CLIENT = 0,
    EXEC_SERVER = 1,
    EXEC_STARTUP = 2,
};

// Any value is stored as given (the console's "set_context" takes any integer).
int32_t GetExecContext();
void SetExecContext(int32_t context);
