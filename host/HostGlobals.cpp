// The host's flags and the name buffer, shared by the spine and its commands.
#include "host/HostGlobals.h"

int32_t g_bQuit = 0;
int32_t g_bRestart = 0;
char* g_pNameBuffer = nullptr;
