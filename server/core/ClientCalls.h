// Server reaches the client library only through the table the host returns,
// fetched again before every use; any of its words may be 0.
#pragma once

#include "runtime/api/ClientApi.h"

#include <cstdint>

SClientApi* GetClientTable();
IClientGame* GetClientGame();

void ClientPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ClientDebugLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
void ClientDebugCircle(int32_t x, int32_t y, int32_t radius, uint32_t colour);
void ClientDebugSector(int32_t x, int32_t y, int32_t radius, float start, float end, uint32_t colour);
void ClientDebugCaption(const char* title, int32_t x, int32_t y, int32_t show);
void ClientDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ClientShowMessage(const char* title, const char* text, int32_t kind);
void ClientCaptureScreen(CMemStream* stream);

// The game object's preparation for a loaded game; the object under the player's
// focus (-1 without a game object); the history object's savegame block and
// messages. Each does nothing (or answers "none") when its word is 0.
void ClientPrepareGameLoad(int32_t flag);
int32_t ClientGetFocusedEntity();
void ClientHistoryLoad(CBlockStream* stream);
void ClientHistorySave(CBlockStream* stream);
void ClientHistoryAddMessage(const char* text);

// A short text beside an object for the local player; nothing in a multiplayer game.
void ShowLocalMessage(int32_t objectId, const char* text);
