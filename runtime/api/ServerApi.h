// The table Server fills for the host: five pointer-sized words.
#pragma once

class CTimer;
class IGameServer;

// The slot tables are aligned by hand.
// clang-format off
struct SServerApi
{
    void* m_reserved;                 // 0
    void (*m_pfnInit)();              // 1
    void (*m_pfnShutdown)();          // 2
    void (*m_pfnFrame)(CTimer* timer); // 3
    IGameServer* m_pGameServer;       // 4
};
static_assert(sizeof(SServerApi) == 5 * sizeof(void*));

struct SEngineApi;
using PFN_GetServerAPI = void (*)(SEngineApi* engine, SServerApi* table);
// clang-format on
