// Server's calls into the client library, each testing every word it uses.
#include "server/core/ClientCalls.h"

#include "server/core/ServerGlobals.h"
#include "server/core/ServerSettings.h"

#include <cstdarg>
#include <cstdio>

namespace
{
using PFN_Print = void (*)(const char* format, ...);

// Texts are formatted here and handed on behind "%s", so no text from the game
// ever becomes a format of the client library.
void PrintThrough(PFN_Print print, const char* format, va_list args)
{
    // A null pointer stands for a missing table or an empty word in it. Testing it here lets both
    // variadic callers pass whatever they found and still reach their va_end.
    if (print == nullptr)
        return;
    // The text is cut to fit: at most 1023 characters and the terminating zero, so a message of
    // 1500 characters loses its last 477.
    char line[1024];
    std::vsnprintf(line, sizeof(line), format, args);
    print("%s", line);
}
} // namespace

// Goes from the engine table to the host's getter and calls it anew each time. The result is null
// before the engine table is set, or when the getter's word is 0, so callers test it before
// reading a word.
SClientApi* GetClientTable()
{
    if (g_pEngine == nullptr || g_pEngine->m_pfnGetClientApi == nullptr)
        return nullptr;
    return g_pEngine->m_pfnGetClientApi();
}

// Null means either no table or a table without a game object; callers need not tell the two
// apart.
IClientGame* GetClientGame()
{
    SClientApi* api = GetClientTable();
    return api ? api->m_pGame : nullptr;
}

void ClientPrint(const char* format, ...)
{
    SClientApi* api = GetClientTable();
    va_list args;
    va_start(args, format);
    // Without a table a null printer is passed instead of returning early, which keeps va_start
    // and va_end paired on every path.
    PrintThrough(api ? api->m_pfnConsolePrint : nullptr, format, args);
    va_end(args);
}

void ClientDebugLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    SClientApi* api = GetClientTable();
    if (api && api->m_pfnDebugLine)
        api->m_pfnDebugLine(x0, y0, x1, y1, colour);
}

void ClientDebugCircle(int32_t x, int32_t y, int32_t radius, uint32_t colour)
{
    SClientApi* api = GetClientTable();
    if (api && api->m_pfnDebugCircle)
        api->m_pfnDebugCircle(x, y, radius, colour, 0);
}

void ClientDebugSector(int32_t x, int32_t y, int32_t radius, float start, float end, uint32_t colour)
{
    SClientApi* api = GetClientTable();
    if (api && api->m_pfnDebugSector)
        api->m_pfnDebugSector(x, y, radius, start, end, colour, 0);
}

void ClientDebugCaption(const char* title, int32_t x, int32_t y, int32_t show)
{
    SClientApi* api = GetClientTable();
    if (api && api->m_pfnDebugCaption)
        api->m_pfnDebugCaption(title, x, y, show);
}

void ClientDebugPrint(const char* format, ...)
{
    SClientApi* api = GetClientTable();
    va_list args;
    va_start(args, format);
    PrintThrough(api ? api->m_pfnDebugPrint : nullptr, format, args);
    va_end(args);
}

void ClientShowMessage(const char* title, const char* text, int32_t kind)
{
    SClientApi* api = GetClientTable();
    if (api && api->m_pMessages)
        api->m_pMessages->ShowMessage(title, text, kind);
}

void ClientCaptureScreen(CMemStream* stream)
{
    SClientApi* api = GetClientTable();
    if (api && api->m_pfnCaptureScreen)
        api->m_pfnCaptureScreen(stream, 500, 375);
}

void ShowLocalMessage(int32_t objectId, const char* text)
{
    if (IsMultiplayerGame())
        return;
    if (IClientGame* game = GetClientGame())
        game->ShowPersonText(objectId, text);
}

void ClientPrepareGameLoad(int32_t flag)
{
    if (IClientGame* game = GetClientGame())
        game->PrepareGameLoad(flag);
}

int32_t ClientGetFocusedEntity()
{
    IClientGame* game = GetClientGame();
    // The answer for "none" is -1 because 0 passes as an object id elsewhere in Server.
    return game != nullptr ? game->GetFocusedEntity() : -1;
}

namespace
{
IClientHistory* GetClientHistory()
{
    SClientApi* api = GetClientTable();
    return api ? api->m_pHistory : nullptr;
}
} // namespace

// Without a history object the stream is not touched, so its read position stays where the caller
// left it.
void ClientHistoryLoad(CBlockStream* stream)
{
    if (IClientHistory* history = GetClientHistory())
        history->Load(stream);
}

// Without a history object this call adds no bytes to the stream, not even an empty block.
void ClientHistorySave(CBlockStream* stream)
{
    if (IClientHistory* history = GetClientHistory())
        history->Save(stream);
}

void ClientHistoryAddMessage(const char* text)
{
    if (IClientHistory* history = GetClientHistory())
        history->AddMessage(text, 0);
}
