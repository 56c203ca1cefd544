// Game events and floating texts, queued with the host as client effect records.
#include "server/rules/GameEvents.h"

#include "runtime/api/EngineApi.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/ServerRoleSystem.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// Drops the record silently when the engine or its queue entry is absent, so the senders need no
// check of their own.
void Queue(const SClientFX& fx)
{
    if (g_pEngine != nullptr && g_pEngine->m_pfnQueueClientFX != nullptr)
        g_pEngine->m_pfnQueueClientFX(&fx);
}
} // namespace

void SendServerEvent(EGameEvent id, const char* text, int32_t targetClient)
{
    SClientFX fx;
    fx.m_flags = 10;
    fx.m_kind = 2;
    fx.m_value = id;
    fx.m_text.Assign(text);
    fx.m_targetClient = targetClient;
    Queue(fx);
}

void CServerRoleSystem::SendEventToClients(EGameEvent id, const char* text)
{
    SendServerEvent(id, text, -1);
}

void SendFloatingText(int32_t personId, const char* format, ...)
{
    SClientFX fx;
    fx.m_flags = 12;
    fx.m_kind = 1;
    fx.m_secondValue = personId;
    va_list args;
    va_start(args, format);
    // The text is written straight into the record's buffer rather than through Assign, so the
    // length has to be set by hand below.
    const int count = std::vsnprintf(fx.m_text.m_text, sizeof(fx.m_text.m_text), format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had: 300 is stored as 259, and a
    // negative count on failure as 0.
    fx.m_text.m_length = count < 0 ? 0 : static_cast<uint32_t>(count > 259 ? 259 : count);
    Queue(fx);
}
