// The host's hand-over record for networking and game data, and its readers.
#include "runtime/HostLink.h"

#include "runtime/NameTable.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/ServerApi.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// Holds the one copy of the host's record; the readers below answer from it and return zero, null
// or an empty value where a pointer is missing, so they can be called before SetHostLink.
SHostLink s_link;
// Static, so the reference HostLinkClient returns stays valid when no client is bound.
const SClientApi s_noClient{};
} // namespace

void SetHostLink(const SHostLink& link)
{
    s_link = link;
}

const SHostLink& GetHostLink()
{
    return s_link;
}

uint32_t HostLinkTime()
{
    return s_link.pfnFrameTime != nullptr ? s_link.pfnFrameTime() : 0;
}

const SClientApi& HostLinkClient()
{
    return s_link.pClientApi != nullptr ? *s_link.pClientApi : s_noClient;
}

IGameServer* HostLinkGame()
{
    return s_link.pServerApi != nullptr ? s_link.pServerApi->m_pGameServer : nullptr;
}

const char* HostLinkUiText(int id)
{
    if (s_link.pEngineApi == nullptr || s_link.pEngineApi->m_pUserInterfaceTexts == nullptr)
        return "";
    const char* text = s_link.pEngineApi->m_pUserInterfaceTexts->GetNamePtr(static_cast<uint32_t>(id));
    return text != nullptr ? text : "";
}

void HostPrint(const char* format, ...)
{
    const SClientApi& client = HostLinkClient();
    if (client.m_pfnConsolePrint == nullptr)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text, cut at 1023 characters, goes through "%s" so that a percent sign in it is
    // not taken as a format again.
    client.m_pfnConsolePrint("%s", text);
}
