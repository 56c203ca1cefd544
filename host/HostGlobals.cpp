#include "host/HostGlobals.h"

int32_t g_bQuit = 0;
int32_t g_bRestart = 0;
char* g_pNameBuffer = nullptr;
