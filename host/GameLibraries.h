// Binding Server and the client library: the three tables, the host functions of
// the engine table and the pixel format every sprite load converts with.
#pragma once

#include "platform/Module.h"
#include "runtime/HostLink.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/ServerApi.h"

extern SEngineApi g_engineApi;
extern SServerApi g_serverApi;
extern SClientApi g_clientApi;
extern SPixelFormat g_pixelFormat;
extern plat::ModuleHandle g_hServerLib;
extern plat::ModuleHandle g_hClientLib;
extern PFN_GetServerAPI g_pfnGetServerAPI;
extern PFN_GetClientAPI g_pfnGetClientAPI;

void FillEngineTable();
// Returns 1; every failure is a CException naming the library.
int LoadGameLibraries(const char* serverFile, const char* clientFile);
// After a library failed to load: the file tried and the loader's reason, for a
// line of its own beside the fixed message. Empty otherwise.
const char* GameLibraryLoadFailure();
void UnloadGameLibraries();
bool GameLibrariesBound();

void Engine_SpawnBaseline(const SObjectState* state);
void Engine_SpawnItemBaseline(const SItemInfo* item);
void Engine_BroadcastStatusString(const char* text);
void Engine_QueueClientFX(const SClientFX* fx);
void Engine_ResetSounds();
SClientApi* Engine_GetClientApi();
SServerApi* Engine_GetServerApi();
