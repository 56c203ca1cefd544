// Inventory scripts from outside: the input read as an ".inv" file, then a
// person's fill, a container's fill with its continuation over later frames and
// the regeneration chance, on draws taken from the input itself.
#include "ServerItemFuzz.h"

#include <string>

namespace
{
uint32_t g_state = 0;

// The same input always rolls the same way.
int InputDraw()
{
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7fff);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    itemfuzz::SItemServer& bound = itemfuzz::Bound();
    CItemManager& items = *g_pItemManager;
    const std::string text(reinterpret_cast<const char*>(data), size);
    bound.files.Add("scripts\\inventory\\fz.inv", text);
    g_state = static_cast<uint32_t>(size);
    for (char c : text)
        g_state = g_state * 31u + static_cast<uint8_t>(c);
    items.SetDrawSource(InputDraw);
    // The same text under a new key each time: the cache would hide the file.
    items.ClearInventoryScript();

    const int32_t trade = items.CreateInventory();
    const int32_t main = items.CreateInventory();
    items.FillPersonInventories(trade, main, "fz", static_cast<int>(size & 1));
    const int32_t chest = items.CreateInventoryFromScript("scripts\\inventory\\fz.inv");
    for (int frame = 0; frame < 8; ++frame)
        items.RegenerateInventories();
    items.ApplyRegenerateChance(chest, "scripts\\inventory\\fz.inv");
    for (int32_t id : {trade, main, chest})
    {
        if (CInventory* inventory = items.GetInventory(id))
            inventory->ForEachItem(
                [](CItem& item)
                {
                    if (item.m_quantity < 1 || item.m_quantity > item.StackLimit())
                        __builtin_trap();
                });
    }
    items.Reset();
    return 0;
}
