// An inventory's save stream from outside (a savegame or a cached level): the
// input read by CInventory::Load, whose every stack must lie within its limit and
// save and read back unchanged, and the same bytes as the record of an item pile
// (CWorldItem::Load), which is refused or gives a pile that saves and reads back
// unchanged. With TH_FUZZ_WRITE_SEEDS naming a folder the target first writes its
// seeds there, saved by the inventory and the pile themselves.
#include "ServerItemFuzz.h"
#include "runtime/MemStream.h"
#include "server/world/WorldItem.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::string Saved(const CInventory& inventory)
{
    CMemStream stream;
    inventory.Save(&stream);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

// What a reader keeps of each stack, in slot order.
std::vector<int64_t> State(const CInventory& inventory)
{
    std::vector<int64_t> state;
    inventory.ForEachItem(
        [&](CItem& item)
        {
            state.insert(state.end(), {item.m_techIndex, item.m_flags, item.m_quantity, item.m_condition,
                                       item.m_charges, item.m_reserved, item.m_specialCount});
            for (uint32_t i = 0; i < item.m_specialCount; ++i)
                state.insert(state.end(), {item.m_pSpecials[i].m_specialId, item.m_pSpecials[i].m_value,
                                           item.m_pSpecials[i].m_flags, item.m_pSpecials[i].m_window,
                                           item.m_pSpecials[i].m_extra});
        });
    return state;
}

void WriteSeed(const char* folder, const char* name, const std::string& bytes)
{
    const std::string path = std::string(folder) + "/" + name;
    if (std::FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

void WriteSeeds(const char* folder)
{
    CItemManager& items = *g_pItemManager;
    CInventory& empty = *items.GetInventory(items.CreateInventory());
    WriteSeed(folder, "empty", Saved(empty));
    CInventory& mixed = *items.GetInventory(items.CreateInventory());
    mixed.AddItemsByName("ITEM_ARROW", 45, nullptr);
    mixed.AddItem("ITEM_CROSIER", nullptr, 1);
    mixed.AddItem("MON_1", nullptr, 250);
    CItem* sword = items.GetItem(mixed.AddItem("ITEM_SWORD", nullptr, 1));
    const SRoleState upgrades[2] = {{IDSPEC_LUCK, 2, SPECF_TIME_DAY, 0, 0}, {IDSPEC_STRENGTH, 1, 0, 0, 0}};
    sword->SetSpecials(upgrades, 2);
    sword->m_flags |= IF_UPGRADED;
    sword->m_flags |= WP_WEAPON_1;
    WriteSeed(folder, "mixed", Saved(mixed));
    CWorldItem pile;
    pile.m_state.m_x = 4;
    pile.m_state.m_y = 7;
    pile.m_state.m_inventoryId = mixed.GetId();
    CMemStream stream;
    pile.Save(&stream);
    WriteSeed(folder, "pile", std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize()));
    items.Reset();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    itemfuzz::Bound();
    if (const char* folder = std::getenv("TH_FUZZ_WRITE_SEEDS"))
        WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    itemfuzz::Bound();
    CItemManager& items = *g_pItemManager;
    CMemStream input;
    input.Write(data, static_cast<uint32_t>(size));
    input.Seek(0, 0);
    CInventory& read = *items.GetInventory(items.CreateInventory());
    read.Load(&input);
    read.ForEachItem(
        [](CItem& item)
        {
            if (item.m_quantity < 1 || item.m_quantity > item.StackLimit() || item.m_specialCount > 12)
                __builtin_trap();
        });
    const std::string first = Saved(read);
    CMemStream again;
    again.Write(first.data(), static_cast<uint32_t>(first.size()));
    again.Seek(0, 0);
    CInventory& copy = *items.GetInventory(items.CreateInventory());
    copy.Load(&again);
    if (State(copy) != State(read))
        __builtin_trap();

    input.Seek(0, 0);
    CWorldItem pile;
    pile.Load(&input, 1);
    const CInventory* held = items.GetInventory(pile.m_state.m_inventoryId);
    if (pile.IsRefused() && pile.m_state.m_inventoryId != -1)
        __builtin_trap();
    if (!pile.IsRefused())
    {
        CMemStream stored;
        pile.Save(&stored);
        stored.Seek(0, 0);
        CWorldItem back;
        back.Load(&stored, 2);
        const CInventory* backHeld = items.GetInventory(back.m_state.m_inventoryId);
        if (back.IsRefused() || back.m_state.m_x != pile.m_state.m_x ||
            back.m_state.m_y != pile.m_state.m_y || (held == nullptr) != (backHeld == nullptr) ||
            (held != nullptr && State(*held) != State(*backHeld)))
            __builtin_trap();
        back.Release();
    }
    pile.Release();
    items.Reset();
    return 0;
}
