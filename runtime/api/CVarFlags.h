// The flag bits of console commands and console variables, shared by the host,
// Server and the client library.
#pragma once

#include <cstdint>

enum ECVarFlags : uint32_t
{
    CVAR_CHEAT = 0x1,       // refused while sv_cheats is 0
    CVAR_HIDDEN = 0x2,      // never offered by completion
    CVAR_SERVER = 0x4,      // a command: forwarded to a remote server from the client
    CVAR_CONSTANT = 0x8,    // a variable: set from the console only at start-up
    CVAR_NOW = 0x10,        // a command: may run at start-up
    CVAR_REPLICATED = 0x20, // a variable: mirrored in the synced server variables
};
