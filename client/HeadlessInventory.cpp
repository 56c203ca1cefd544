// The headless client's inventory commands: the listing of the local server's
// inventories and the use of an item, read through the server table of engine
// word 52 (object states, client info, item baselines).
#include "client/HeadlessInventory.h"

#include "client/HeadlessRecord.h"
#include "client/HeadlessServices.h"
#include "runtime/ArgList.h"
#include "runtime/NameTable.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IGameServer.h"
#include "runtime/api/Records.h"
#include "runtime/api/ServerApi.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
// Answers two console commands from the local server's table rather than from the client's own
// game state. The listing gathers the items of the server's slots, groups them by inventory id,
// then walks the objects to label the groups, leaving unclaimed ones for the end. A use turns its
// word into an item number and queues an input event in the shared record. A use typed before the
// join waits in one string, which the join callback sends.
std::string ListInventories(IGameServer* server, int32_t client, SEngineApi* engine);

constexpr int32_t EVENT_USE_ITEM = 12;
// Bits 12 to 23 of an item's flags, one bit for each of the twelve worn places.
constexpr uint32_t PLACE_MASK = 0xfff000;

SEngineApi* s_pEngine = nullptr;
// Holds one word at most: a second use typed before the join replaces the first. Empty means that
// nothing waits, which works because the command refuses an empty argument.
std::string s_waitingItem;
bool s_joined = false;

// Fetches the table anew on each call and gives null when the engine, its getter, the table or the
// game server is absent, so callers test the result first.
IGameServer* LocalServer()
{
    SServerApi* api = s_pEngine != nullptr && s_pEngine->m_pfnGetServerApi != nullptr
                          ? s_pEngine->m_pfnGetServerApi()
                          : nullptr;
    return api != nullptr ? api->m_pGameServer : nullptr;
}

// Falls back to "?" instead of null, so the result can be compared or printed directly. The sign
// test comes before the cast, which would turn -1 into 4294967295.
const char* TechName(SEngineApi* engine, int32_t techIndex)
{
    CNameTable* names = engine != nullptr ? engine->m_pItemTechName : nullptr;
    const char* name =
        names != nullptr && techIndex >= 0 ? names->GetNamePtr(static_cast<uint32_t>(techIndex)) : nullptr;
    return name != nullptr ? name : "?";
}

// Finds a place when exactly one place bit is set: flags 0x4000 equal 0x1000 << 2 and give "helm".
// With no place bit or several, nothing matches and the result is null. The order of the names
// must follow the order of the bits.
const char* WornPlaceName(uint32_t flags)
{
    static const char* const kPlaces[] = {"weapon 1", "weapon 2",     "helm",       "amulet",
                                          "ring 1",   "ring 2",       "bracelet 1", "bracelet 2",
                                          "armour",   "elbow guards", "off hand 1", "off hand 2"};
    const uint32_t place = flags & PLACE_MASK;
    for (uint32_t i = 0; i < 12; ++i)
        if (place == (0x1000u << i))
            return kPlaces[i];
    return nullptr;
}

// Gives -1 when the client number is negative or the server reports no info for it.
int32_t OwnPersonId(IGameServer* server, int32_t client)
{
    SClientInfo info{};
    return client >= 0 && server->GetClientInfo(client, &info) != 0 ? info.m_personId : -1;
}

std::vector<SItemInfo> AllItems(IGameServer* server)
{
    // A slot is not an item number: slots whose baseline call returns 0 are skipped, so the list
    // can be shorter than the capacity.
    std::vector<SItemInfo> items;
    const int32_t capacity = server->GetItemCapacity();
    for (int32_t slot = 0; slot < capacity; ++slot)
    {
        SItemInfo info{};
        if (server->GetItemBaseline(0, slot, &info) != 0)
            items.push_back(info);
    }
    return items;
}

// The first item of the tech name in the inventory, -1 when none.
int32_t FindItem(IGameServer* server, int32_t inventoryId, const std::string& name)
{
    for (const SItemInfo& item : AllItems(server))
        if (item.m_inventoryId == inventoryId && name == TechName(s_pEngine, item.m_techIndex))
            return item.m_number;
    return -1;
}

void SendUse(const std::string& word)
{
    IGameServer* server = LocalServer();
    const int32_t person = server != nullptr ? OwnPersonId(server, Record().m_joinedClient) : -1;
    const SObjectState* state = person >= 0 ? server->GetObjectState(person) : nullptr;
    if (state == nullptr)
    {
        PrintConsoleLine("headless_use_item: no person of this client on a local server");
        return;
    }
    char* end = nullptr;
    const long number = std::strtol(word.c_str(), &end, 10);
    // The whole word must parse to count as an id: "12" is item 12, but "12a" stops at the "a" and
    // is looked up as a name. A negative number becomes -1 and ends in the message below.
    const bool isNumber = !word.empty() && *end == '\0';
    const int32_t item = isNumber ? (number >= 0 && number <= INT32_MAX ? static_cast<int32_t>(number) : -1)
                                  : FindItem(server, state->m_inventoryId, word);
    if (item < 0)
    {
        PrintConsoleLine(("headless_use_item: no item \"" + word + "\"").c_str());
        return;
    }
    // The item number goes in the third argument, because the first two travel as 16-bit values.
    Record().m_inputEvents.push_back(SInputEvent{EVENT_USE_ITEM, person, 0, item});
}

void Cmd_Inventory(CArgList*)
{
    IGameServer* server = LocalServer();
    if (server == nullptr)
    {
        PrintConsoleLine("headless_inventory: no local server");
        return;
    }
    const std::string text = ListInventories(server, Record().m_joinedClient, s_pEngine);
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        RecordEvent("%s", line.c_str());
        PrintConsoleLine(line.c_str());
        start = end == std::string::npos ? text.size() : end + 1;
    }
}

void Cmd_UseItem(CArgList* args)
{
    if (args->m_count != 1 || args->GetString(0)[0] == '\0')
    {
        PrintConsoleLine("usage: headless_use_item <tech name|id>");
        return;
    }
    if (s_joined)
        SendUse(args->GetString(0));
    else
        s_waitingItem = args->GetString(0);
}

// The listing's lines, each ended by a newline.
std::string ListInventories(IGameServer* server, int32_t client, SEngineApi* engine)
{
    const int32_t own = OwnPersonId(server, client);
    std::map<int32_t, std::vector<SItemInfo>> byInventory;
    for (const SItemInfo& item : AllItems(server))
        byInventory[item.m_inventoryId].push_back(item);

    std::string out;
    // Writes the heading even for an inventory without items, so an empty one still shows. Worn
    // places are left out when an object names the inventory.
    auto list = [&](int32_t inventoryId, const std::string& label, bool named)
    {
        char line[320];
        std::snprintf(line, sizeof(line), "inventory %d (%s)\n", inventoryId, label.c_str());
        out += line;
        auto found = byInventory.find(inventoryId);
        if (found == byInventory.end())
            return;
        for (const SItemInfo& item : found->second)
        {
            std::snprintf(line, sizeof(line), "  %d %s x%d", item.m_number,
                          TechName(engine, item.m_techIndex), item.m_quantity);
            out += line;
            if (const char* place = named ? nullptr : WornPlaceName(item.m_flags))
                out += std::string(" ") + place;
            if (item.m_values[1] != 0)
                out += " charges " + std::to_string(item.m_values[1]);
            out += "\n";
        }
        // Erasing marks the group as listed. The closing loop relies on this to end, and a second
        // object naming the same inventory gets just a heading.
        byInventory.erase(found);
    };
    for (int32_t id = server->GetFirstObjectId(); id >= 0; id = server->GetNextObjectId(id))
    {
        const SObjectState* state = server->GetObjectState(id);
        if (state == nullptr)
            continue;
        const int32_t kind = state->m_type & 0x3e;
        const std::string number = std::to_string(id);
        if (kind == OBJECT_PERSON)
        {
            // With no own person, own is -1 and matches no id here, since the walk stops at a
            // negative id.
            const std::string who = id == own ? std::string("hero") : "person " + number;
            if (state->m_inventoryId != -1)
                list(state->m_inventoryId, who + " main", true);
            if (state->m_extraInventoryId != -1)
                list(state->m_extraInventoryId, who + " trade", true);
        }
        else if ((kind == OBJECT_ITEM || kind == OBJECT_TRIGGER) && state->m_inventoryId != -1)
            list(state->m_inventoryId, (kind == OBJECT_ITEM ? "pile " : "trigger ") + number, true);
    }
    // Inventories no object names: worn items, working inventories.
    while (!byInventory.empty())
        list(byInventory.begin()->first, "other", false);
    return out;
}
} // namespace

void RegisterHeadlessInventoryCommands(SEngineApi* engine)
{
    s_pEngine = engine;
    s_waitingItem.clear();
    s_joined = false;
    if (engine != nullptr && engine->m_pCmdSystem != nullptr)
    {
        engine->m_pCmdSystem->RegisterCommand("headless_inventory", Cmd_Inventory, 0);
        engine->m_pCmdSystem->RegisterCommand("headless_use_item", Cmd_UseItem, 0);
    }
}

void HeadlessInventoryJoinStarted()
{
    // The waiting word is kept, so a use typed before the join began still goes out.
    s_joined = false;
}

void HeadlessInventoryJoined()
{
    s_joined = true;
    if (s_waitingItem.empty())
        return;
    // The word is cleared afterwards even if no item was found, so a failed use is not tried again
    // at the next join.
    SendUse(s_waitingItem);
    s_waitingItem.clear();
}
