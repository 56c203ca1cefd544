// The server bound to a small engine of its own for the item fuzz targets: a heap
// memory manager, an in-memory file system, a location map that loads nothing and
// the item services of the item tests, with a few kinds of items (stacking and
// not, upgradable, money) and specials with extreme factors.
#pragma once

#include "ClientStandIns.h"
#include "FakeLocation.h"
#include "ItemFakes.h"
#include "MemoryFileSystem.h"
#include "runtime/Services.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"

#include <cstring>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace itemfuzz
{
struct SItemServer
{
    SItemServer()
    {
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &heap;
        engine.m_pFileSystem = &files;
        engine.m_pLocation = &location;
        g_pMemoryManager = &heap;
        world.Install(engine);
        GetServerAPI(&engine, &table);
        table.m_pfnInit();
        world.Define("ITEM_SWORD", 1, T_SWORD, 1, IF_UPGRADABLE | IF_UNIDENTIFIED);
        world.Define("ITEM_CURSED", 2, T_SWORD, 1, IF_UPGRADABLE | IF_CURSED);
        world.Define("ITEM_ARROW", 3, T_ARROWS, 20);
        world.Define("ITEM_AMULET", 4, T_AMULET, 1, IF_UNIQUE);
        world.Define("MON_1", 5, T_MONEY, 0x7fffffff);
        world.Define("ITEM_CROSIER", 6, T_CROSIER, 1).m_typeWords[8] = 12;
        world.m_registry.SetSpecials("ITEM_CROSIER", {{IDSPEC_FIRE_DMG, 5, 0x42, 7, -1}});
        world.m_specials.m_classes[T_SWORD] = {IDSPEC_LUCK, IDSPEC_FIRE_DMG, 70, IDSPEC_STRENGTH};
        SSpecialDesc huge{};
        huge.m_id = IDSPEC_LUCK;
        huge.m_valueSlots[0] = {SPECF_VALUE_CHANGE_RELATIVE, 1, 3e38f, 0};
        huge.m_timeSlots[0] = {SPECF_TIME_DAY, 1, -3e38f, 0};
        world.m_specials.m_descs[IDSPEC_LUCK] = huge;
        SSpecialDesc small{};
        small.m_id = IDSPEC_FIRE_DMG;
        small.m_valueSlots[1] = {SPECF_VALUE_CHANGE_ABSOLUTE, 1, -0.4f, 0};
        world.m_specials.m_descs[IDSPEC_FIRE_DMG] = small;
    }

    CHeapManager heap;
    testing_support::CMemoryFileSystem files;
    CFakeLocation location;
    itemtest::SItemWorld world;
    SEngineApi engine;
    SServerApi table{};
};

inline SItemServer& Bound()
{
    static SItemServer* bound = new SItemServer;
    return *bound;
}
} // namespace itemfuzz
