// The server bound to a small engine of its own for the level fuzz targets: a heap
// memory manager, an in-memory file system, a location map that loads nothing, the
// server's own doors and triggers and the tests' level object for every other kind.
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
#include "runtime/Sprite.h"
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
        for (int32_t kind : {2, 4, 8})
            SetObjectMaker(kind, MakeObject);
        location.AddGroup("gap", {{2, 2}, {3, 2}});
        location.AddDoor("gate", "gap");
        location.AddDoor("lost", "none");
        // Triggers are the real ones too: "zone" has a mask of 4 x 3 pixels and an
        // event script in the level's folder, "bare" a mask without pixels.
        const uint32_t palette[2] = {0xFF00FF, 0x00FF00};
        masks[0].Create(4, 3, 2, palette, 2, 0xFF00FF);
        masks[0].m_pPixels[5] = 1;
        location.m_pTriggerMasks = masks;
        location.AddTrigger("zone", 10, 10, 0);
        location.AddTrigger("bare", 10, 10, 1);
        files.Add("levels\\multiplayer\\fz\\scripts\\zone.scr",
                  "OnHover { r = 1; } OnEnter { bOpenTrigger = 0; }");
    }

    CHeapManager heap;
    testing_support::CMemoryFileSystem files;
    CFakeLocation location;
    CSprite masks[2];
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
