// What the modules below the host (networking, game data) use of it: the frame
// clock, the bound library tables, the engine table and the display's pixel format. The host
// hands them over once at start-up with SetHostLink; before that the clock reads 0,
// no client is bound and no pixel format is known. Server never sets it: it sees the
// host through the engine table, and its folders may not include this header.
#pragma once

#include <cstdint>

struct SClientApi;
struct SEngineApi;
struct SPixelFormat;
struct SServerApi;
class IGameServer;

struct SHostLink
{
    uint32_t (*pfnFrameTime)() = nullptr;       // milliseconds of the host's frame timer
    const SClientApi* pClientApi = nullptr;     // the host's client table; its words may be null
    const SPixelFormat* pPixelFormat = nullptr; // the host's copy, filled at binding
    const SServerApi* pServerApi = nullptr;     // Server's table; its words are null while unbound
    const SEngineApi* pEngineApi = nullptr;     // the host's engine table (its text tables)
};

// The record is copied; the objects it points to must outlive every user.
void SetHostLink(const SHostLink& link);
const SHostLink& GetHostLink();

// Milliseconds of the host's frame timer, 0 without one.
uint32_t HostLinkTime();
// The bound client table; an empty one (every word null) when there is none.
const SClientApi& HostLinkClient();
// The server object of the bound Server, or null.
IGameServer* HostLinkGame();
// A text of the user-interface table, or "" without one.
const char* HostLinkUiText(int id);
// Console output through the client library, when it has a print function.
void HostPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
