// What the host asks of the server for its clients after each frame: the
// bookkeeping (UpdateClients), then for every client each poll of its status
// message (damage kinds, blow counter, sound, weather, activizations, kills,
// role data with the work inventories, effects, dialog), the camera, a client's
// name record, the zombies, and the items it may see (BuildItemList). 8 clients
// in a level of 64 persons, each with 20 timed effects whose windows move every
// frame (no news) and 40 items (36 carried, 4 worn); a fifth of the persons
// changes its role data every frame. Baseline, in the same run: a plain loop of
// the same compares and copies over arrays. Goals: under 2 % of a 35 fps frame
// (0.57 ms) and at most 3 times the baseline. The second case hands each call a
// new item list, as the network server's frame collection does today.
#include "BenchClock.h"
#include "FakeEngine.h"
#include "ItemFakes.h"
#include "PersonFakes.h"
#include "runtime/Allocation.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/world/Person.h"
#include "tools/datatool/LocationWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
using benchclock::Clock;
using benchclock::Ms;

constexpr int32_t PERSONS = 64;
constexpr int32_t CLIENTS = 8;
constexpr int32_t EFFECTS = 20;
constexpr int32_t CARRIED = 36;
constexpr int32_t WORN = 4;
constexpr int32_t ITEMS = CARRIED + WORN;
constexpr int32_t CHANGING_SHARE = 5; // one person in five a frame
constexpr int32_t MONSTER_KINDS = 128;
constexpr int32_t MAIN_VIEW = 13;
constexpr double FRAME_MS = 1000.0 / 35.0;

SRoleState TimedEffect(int32_t i)
{
    return SRoleState{static_cast<int32_t>(IDSPEC_STRENGTH) + i % 8, 1,
                      SPECF_VALUE_CHANGE_ABSOLUTE | SPECF_TIME_IMMEDIATE, 1000, -1};
}

struct SPollsBench
{
    SPollsBench()
    {
        for (int32_t& sound : resource.data.m_sounds)
            sound = -1;
        g_pMemoryManager = &fake.m_memory;
        items.Install(fake.m_engine);
        for (int32_t k = 0; k < ITEMS; ++k)
            items.Define("ITEM_" + std::to_string(k), 100 + k, T_GARBAGE, 1);
        GetServerAPI(&fake.m_engine, &table);
        table.m_pfnInit();
        server = g_pGameServer;
        SSefFile sef;
        sef.pack = "field";
        for (const char* kind : {"multiplayer", "single"})
            fake.m_files.Add(std::string("levels\\") + kind + "\\field\\field.sef", BuildSef(sef));
        fake.m_location.Resize(40, 40);
        server->ResetGame();
        server->EnterLevel("field", 0);
        for (int32_t i = 0; i < PERSONS; ++i)
            persons.push_back(MakePerson(i));
        for (int32_t client = 0; client < CLIENTS; ++client)
        {
            server->ClientConnect(client, ("player" + std::to_string(client)).c_str(), "10.0.0.1");
            CPerson* person = persons[static_cast<std::size_t>(client * (PERSONS / CLIENTS))];
            server->Clients().SetPersonId(client, person->m_state.m_id);
            server->Clients().Get(client)->m_gameState = MAIN_VIEW;
            // A player's hero counts its kills.
            person->m_pMonsterStats = static_cast<uint8_t*>(SysAlloc(CPerson::MONSTER_STATS_SIZE));
            std::memset(person->m_pMonsterStats, 0, CPerson::MONSTER_STATS_SIZE);
            lists.push_back(std::make_unique<CObjectArray<SItemInfo>>());
        }
        g_frameTime = 1000;
        server->SetPostLoad();
        server->Frame();
        // The windows open wide and everything is sent once before the timing.
        for (int32_t i = 0; i < 20; ++i)
            Poll(true);
    }
    ~SPollsBench()
    {
        lists.clear();
        persons.clear();
        ShutdownServer(table);
        items.m_techNames.reset();
        g_pMemoryManager = nullptr;
    }
    CPerson* MakePerson(int32_t i)
    {
        const int32_t id = server->Objects().AllocId();
        auto* person = new CPerson;
        person->m_state.m_id = id;
        person->m_pResource = &resource.data;
        person->BindResource(id, 0);
        for (int32_t attribute = ROLE_STRENGTH; attribute <= ROLE_LUCK; ++attribute)
            person->m_role.m_words[attribute] = 10;
        person->m_immortal = 1;
        person->SetCell(2 + 4 * (i % 8), 2 + 4 * (i / 8), 0);
        person->SetRouteType(STAY);
        server->Objects().Register(id, person);
        person->RestoreVitals();
        const int32_t main = g_pItemManager->CreateInventory();
        const int32_t worn = g_pItemManager->CreateInventory();
        person->m_state.m_inventoryId = main;
        person->m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = worn;
        for (int32_t k = 0; k < ITEMS; ++k)
        {
            CInventory* into = g_pItemManager->GetInventory(k < CARRIED ? main : worn);
            const int32_t item = into->AddNewItem(("ITEM_" + std::to_string(k)).c_str(), nullptr, 1);
            if (k >= CARRIED)
                g_pItemManager->GetItem(item)->m_flags |= WP_RING_1 << (k - CARRIED);
        }
        for (int32_t e = 0; e < EFFECTS; ++e)
        {
            const SRoleState effect = TimedEffect(e);
            person->AddEffect(&effect);
        }
        return person;
    }
    // The frame's own changes, outside the timing: every timed effect's window
    // moves, and a fifth of the persons changes its role data.
    void Change()
    {
        ++frame;
        for (std::size_t i = 0; i < persons.size(); ++i)
        {
            CPerson* person = persons[i];
            for (int32_t e = 0; e < person->m_effectCount; ++e)
                person->m_effects[e].m_window = 1000 - static_cast<int32_t>(frame % 500);
            if (static_cast<int64_t>(i) % CHANGING_SHARE == frame % CHANGING_SHARE)
                person->m_role.m_words[ROLE_EXPERIENCE] += 1;
        }
    }
    // What the host asks after a frame; the records sent, as a check.
    int64_t Poll(bool keepLists)
    {
        server->UpdateClients();
        int64_t sent = 0;
        for (int32_t client = 0; client < CLIENTS; ++client)
        {
            int32_t value = 0;
            sent += server->PollAvailableDamage(client, &value);
            sent += server->PollBlowCounter(client, &value);
            sent += server->PollSfx(client) != -1 ? 1 : 0;
            sent += server->GetWeather() != -1 ? 1 : 0;
            int32_t types[4] = {};
            int32_t arguments[4] = {};
            sent += server->PollActivizationMessages(client, types, arguments);
            uint16_t first[MONSTER_KINDS] = {};
            uint16_t second[MONSTER_KINDS] = {};
            sent += server->PollMonsterStatistics(client, first, second);
            SRoleData data;
            std::memset(&data, 0, sizeof data);
            if (server->PollRoleData(client, &data) != 0)
            {
                int32_t containers[3] = {-1, -1, -1};
                server->GetClientInventories(client, &containers[0], &containers[1], &containers[2]);
                ++sent;
            }
            const SRoleState* list = nullptr;
            int32_t count = 0;
            sent += server->PollRoleStates(client, &list, &count);
            SDialogState dialog;
            std::memset(&dialog, 0, sizeof dialog);
            server->GetDialogData(client, &dialog);
            int32_t xy[2] = {-1, -1};
            server->PollCameraPosition(xy, client);
            int32_t zombies[256];
            sent += server->ListZombieObjects(zombies);
            SClientInfo info{};
            sent += server->GetClientInfo(client, &info);
            if (keepLists)
                sent += server->BuildItemList(client, lists[static_cast<std::size_t>(client)].get());
            else
            {
                CObjectArray<SItemInfo> fresh;
                sent += server->BuildItemList(client, &fresh);
            }
        }
        return sent;
    }

    CFakeEngine fake;
    itemtest::SItemWorld items;
    SServerApi table{};
    CGameServer* server = nullptr;
    persontest::SResource resource{"walker"};
    std::vector<CPerson*> persons;
    std::vector<std::unique_ptr<CObjectArray<SItemInfo>>> lists;
    int64_t frame = 0;
};

// The same compares and copies over plain arrays: a client's sent role data and
// effects against its person's, its kills against those sent, its queue and
// dialog copied, the level's objects looked at for zombies, its name record
// copied, each item's inventory against the client's inventories and
// windows and the listed ones copied, the worn items' requirements and every
// carried item's identification looked at; each person's items lie in one array
// in id order, so no search or sort finds them.
struct SPlainItem
{
    int32_t inventory;
    uint32_t flags;
    uint32_t requirements[7];
    SItemInfo info;
};

struct SPlainPerson
{
    SRoleData role{};
    SRoleState effects[EFFECTS]{};
    uint32_t kills[MONSTER_KINDS]{};
    int32_t inventories[3]{};
    int32_t blowCounter = 0;
};

struct SPlainClient
{
    int32_t person = 0;
    SRoleData roleSent{};
    SRoleState effectsSent[EFFECTS]{};
    uint32_t killsSent[MONSTER_KINDS]{};
    int32_t types[4]{};
    int32_t arguments[4]{};
    int32_t inventories[6]{};
    int32_t windows[5]{};
    int32_t blowCounter = 0;
    int32_t masks = 0;
};

struct SPlainWorld
{
    SPlainWorld() : persons(PERSONS), clients(CLIENTS), listed(PERSONS * ITEMS)
    {
        for (int32_t i = 0; i < PERSONS; ++i)
        {
            SPlainPerson& person = persons[static_cast<std::size_t>(i)];
            person.inventories[0] = 1 + 2 * i;
            person.inventories[1] = -1;
            person.inventories[2] = 2 + 2 * i;
            for (int32_t e = 0; e < EFFECTS; ++e)
                person.effects[e] = TimedEffect(e);
            for (int32_t k = 0; k < ITEMS; ++k)
                items.push_back(SPlainItem{k < CARRIED ? 1 + 2 * i : 2 + 2 * i, 0, {}, SItemInfo{}});
        }
        for (int32_t c = 0; c < CLIENTS; ++c)
        {
            SPlainClient& client = clients[static_cast<std::size_t>(c)];
            client.person = c * (PERSONS / CLIENTS);
            for (int32_t& inventory : client.inventories)
                inventory = 10000 + c;
            for (int32_t& window : client.windows)
                window = 1000;
        }
    }
    void Change()
    {
        ++frame;
        for (std::size_t i = 0; i < persons.size(); ++i)
        {
            for (SRoleState& effect : persons[i].effects)
                effect.m_window = 1000 - static_cast<int32_t>(frame % 500);
            if (static_cast<int64_t>(i) % CHANGING_SHARE == frame % CHANGING_SHARE)
                persons[i].role.m_words[ROLE_EXPERIENCE] += 1;
        }
    }
    int64_t Poll()
    {
        int64_t sent = 0;
        for (SPlainClient& client : clients)
        {
            SPlainPerson& person = persons[static_cast<std::size_t>(client.person)];
            // The bookkeeping: blows, damage kinds, worn requirements, identification.
            client.blowCounter = person.blowCounter;
            if (client.masks != 0x30003)
                client.masks = 0x30003;
            const std::size_t own = static_cast<std::size_t>(client.person) * ITEMS;
            for (std::size_t k = own; k < own + ITEMS; ++k)
            {
                const SPlainItem& item = items[k];
                if (item.inventory == person.inventories[2])
                    for (uint32_t requirement : item.requirements)
                        sent += requirement >= 2 ? 1 : 0;
                sent += (item.flags & IF_UNIDENTIFIED) != 0 ? 1 : 0;
            }
            // The polls.
            for (int i = 0; i < 4; ++i)
            {
                sent += client.types[i] != 0 ? 1 : 0;
                client.types[i] = 0;
                client.arguments[i] = -1;
            }
            for (int32_t k = 0; k < MONSTER_KINDS; ++k)
                sent += person.kills[k] != client.killsSent[k] ? 1 : 0;
            if (std::memcmp(&person.role, &client.roleSent, sizeof(SRoleData)) != 0)
            {
                client.roleSent = person.role;
                SRoleData out = person.role;
                benchmark::DoNotOptimize(out);
                ++sent;
            }
            bool same = true;
            for (int32_t e = 0; e < EFFECTS && same; ++e)
            {
                const SRoleState& a = person.effects[e];
                const SRoleState& b = client.effectsSent[e];
                same = a.m_specialId == b.m_specialId && a.m_value == b.m_value && a.m_flags == b.m_flags &&
                       a.m_extra == b.m_extra;
            }
            if (!same)
            {
                std::memcpy(client.effectsSent, person.effects, sizeof person.effects);
                ++sent;
            }
            SDialogState dialog;
            std::memset(&dialog, 0, sizeof dialog);
            std::memcpy(&dialog, &dialogState, sizeof dialog);
            benchmark::DoNotOptimize(dialog);
            // The zombies of the level and a client's name record.
            for (const uint8_t zombie : zombies)
                sent += zombie;
            SClientInfo info = infos[static_cast<std::size_t>(&client - clients.data())];
            benchmark::DoNotOptimize(info);
            // The item list, over the items of the client's inventories: only its
            // person's hold any.
            int32_t n = 0;
            int32_t seen[5] = {};
            for (std::size_t k = own; k < own + ITEMS; ++k)
            {
                const SPlainItem& item = items[k];
                bool show = false;
                for (int32_t inventory : client.inventories)
                    show = show || item.inventory == inventory;
                const int32_t windows[5] = {client.inventories[1], client.inventories[2],
                                            person.inventories[0], person.inventories[2],
                                            person.inventories[1]};
                for (int w = 0; w < 5 && !show; ++w)
                {
                    if (item.inventory != windows[w])
                        continue;
                    show = seen[w] < client.windows[w];
                    seen[w] += show ? 1 : 0;
                    break;
                }
                if (show)
                    listed[static_cast<std::size_t>(n++)] = item.info;
            }
            sent += n;
        }
        return sent;
    }

    std::vector<SPlainPerson> persons;
    std::vector<SPlainClient> clients;
    std::vector<SPlainItem> items;
    std::vector<SItemInfo> listed;
    std::vector<uint8_t> zombies = std::vector<uint8_t>(PERSONS, 0);
    std::vector<SClientInfo> infos = std::vector<SClientInfo>(CLIENTS, SClientInfo{});
    SDialogState dialogState{};
    int64_t frame = 0;
};

void BM_ClientPolls(benchmark::State& state)
{
    const bool keepLists = state.range(0) != 0;
    SPollsBench bench;
    SPlainWorld plain;
    Clock::duration polls{}, loops{};
    int64_t sent = 0;
    for (auto _ : state)
    {
        bench.Change();
        plain.Change();
        const auto t0 = Clock::now();
        sent += bench.Poll(keepLists);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(plain.Poll());
        const auto t2 = Clock::now();
        polls += t1 - t0;
        loops += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["polls_ms"] = Ms(polls) / n;
    state.counters["plain_ms"] = Ms(loops) / n;
    state.counters["ratio"] = Ms(polls) / Ms(loops);
    state.counters["ratio_goal"] = 3.0;
    state.counters["share_of_frame"] = Ms(polls) / n / FRAME_MS;
    state.counters["share_goal"] = 0.02;
    state.counters["records_per_frame"] = static_cast<double>(sent) / n;
}
BENCHMARK(BM_ClientPolls)->ArgName("kept_lists")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
} // namespace
