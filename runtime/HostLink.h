// What the modules below the host (networking, game data) use of it: the frame
// clock, the bound client library's table and the display's pixel format. The host
// hands them over once at start-up with SetHostLink; before that the clock reads 0,
// no client is bound and no pixel format is known. Server never sets it: it sees the
// host through the engine table, and its folders may not include this header.
#pragma once

#include <cstdint>

struct SClientApi;
struct SPixelFormat;

struct SHostLink
{
    uint32_t (*pfnFrameTime)() = nullptr;       // milliseconds of the host's frame timer
    const SClientApi* pClientApi = nullptr;     // the host's client table; its words may be null
    const SPixelFormat* pPixelFormat = nullptr; // the host's copy, filled at binding
};

// The record is copied; the objects it points to must outlive every user.
void SetHostLink(const SHostLink& link);
const SHostLink& GetHostLink();

// Milliseconds of the host's frame timer, 0 without one.
uint32_t HostLinkTime();
// The bound client table; an empty one (every word null) when there is none.
const SClientApi& HostLinkClient();
// Console output through the client library, when it has a print function.
void HostPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
