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
#include "runtime/api/RoleWords.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/world/Person.h"

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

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

// A person at the middle of a cell with its own main, extra and worn inventories
// and the given skills; nullptr when the server will not take it.
inline CPerson* AddPerson(CGameServer& server, int32_t cellX, int32_t cellY,
                          std::initializer_list<std::pair<ESkill, int32_t>> skills)
{
    auto* person = new CPerson;
    const int32_t id = server.Objects().AllocId();
    person->m_state.m_id = id;
    person->m_state.m_x = 12 * cellX + 6;
    person->m_state.m_y = 9 * cellY + 4;
    person->m_state.m_inventoryId = g_pItemManager->CreateInventory();
    person->m_state.m_extraInventoryId = g_pItemManager->CreateInventory();
    person->m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = g_pItemManager->CreateInventory();
    for (const auto& [skill, level] : skills)
        person->m_role.m_words[ROLE_SKILLS + static_cast<int32_t>(skill)] = level;
    person->m_hp = 10;
    if (!server.Objects().Register(id, person))
    {
        delete person;
        return nullptr;
    }
    return person;
}

// A pile of items lying on the ground at (cellX, cellY); its inventory, or -1 when
// the server will not take it.
inline int32_t AddPile(CGameServer& server, int32_t cellX, int32_t cellY)
{
    class CPile final : public CServerObject
    {
      public:
        void Update() override {}
        void Release() override {}
    };
    auto* pile = new CPile;
    const int32_t id = server.Objects().AllocId();
    pile->m_state.m_id = id;
    pile->m_state.m_type = OBJECT_ITEM;
    pile->m_state.m_x = cellX;
    pile->m_state.m_y = cellY;
    pile->m_state.m_inventoryId = g_pItemManager->CreateInventory();
    if (!server.Objects().Register(id, pile))
    {
        delete pile;
        return -1;
    }
    return pile->m_state.m_inventoryId;
}

// Every live item's id, in id order.
inline std::vector<int32_t> ItemIds()
{
    std::vector<int32_t> ids;
    for (int32_t id = 0; id < g_pItemManager->GetItemCapacity(); ++id)
        if (g_pItemManager->GetItem(id) != nullptr)
            ids.push_back(id);
    return ids;
}

// Adds quantity of the named item to the inventory, worn at place when given; a
// missing inventory or an item it refuses leaves it as it was.
inline void Fill(int32_t inventory, const char* name, uint32_t quantity, uint32_t place = 0)
{
    if (CInventory* target = g_pItemManager->GetInventory(inventory))
        if (CItem* item = g_pItemManager->GetItem(target->AddNewItem(name, nullptr, quantity)))
            item->m_flags |= place;
}
} // namespace itemfuzz
