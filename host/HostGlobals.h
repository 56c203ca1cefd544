// The host's flags and the objects every pass of the restart loop creates.
#pragma once

#include "host/FrameTimer.h"

#include <cstdint>

extern int32_t g_bQuit;
extern int32_t g_bRestart;
extern char* g_pNameBuffer; // 260 bytes of the system's pages, outside every heap

constexpr int NAME_BUFFER_SIZE = 260;
