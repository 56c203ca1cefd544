// The server bound to a small engine of its own for the level fuzz targets: a heap
// memory manager, an in-memory file system, a location map that loads nothing, the
// server's own doors and the tests' level object for every other kind.
#pragma once

#include "ClientStandIns.h"
#include "FakeLocation.h"
#include "LevelObject.h"
#include "MemoryFileSystem.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/MemStream.h"
#include "runtime/Script.h"
#include "runtime/Services.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/MemoryManager.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ObjectFactory.h"
#include "server/core/ServerGlobals.h"

#include <cstdlib>
#include <cstring>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace serverfuzz
{

inline CServerObject* MakeObject()
{
    return new CLevelObject;
}

// One bound server for the whole run; every input starts from an empty level.
struct SBoundServer
{
    SBoundServer()
    {
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &heap;
        engine.m_pFileSystem = &files;
        engine.m_pLocation = &location;
        GetServerAPI(&engine, &table);
        table.m_pfnInit();
        server = g_pGameServer;
        // Doors are the real ones, bound to the map's door "gate" over the group
        // "gap"; the map's door "lost" names a group the map lacks.
        for (int32_t kind : {2, 4, 8, 0x10})
            SetObjectMaker(kind, MakeObject);
        location.AddGroup("gap", {{2, 2}, {3, 2}});
        location.AddDoor("gate", "gap");
        location.AddDoor("lost", "none");
    }

    CHeapManager heap;
    testing_support::CMemoryFileSystem files;
    CFakeLocation location;
    SEngineApi engine;
    SServerApi table{};
    CGameServer* server = nullptr;
};

inline SBoundServer& Bound()
{
    static SBoundServer* bound = new SBoundServer;
    return *bound;
}
} // namespace serverfuzz
