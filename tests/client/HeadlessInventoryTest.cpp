// The headless client's inventory commands against a server table of the test's
// own: the listing names each inventory by its holder and each stack with its
// count, worn place and charges; a use of an item waits for the join and finds the
// item in the own person's main inventory.
#include "CountingManager.h"
#include "NullGameServer.h"
#include "client/HeadlessRecord.h"
#include "runtime/ArgList.h"
#include "runtime/NameTable.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/ServerApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" void GetClientAPI(SEngineApi* engine, SClientApi* table);
extern "C" SHeadlessRecord* GetHeadlessRecord();

namespace
{
// Objects, one client and item slots as a test puts them in.
class CListedServer final : public CNullGameServer
{
  public:
    SObjectState* GetObjectState(int32_t id) override
    {
        // The pointer leads into the map and stays good when further objects are added, since
        // std::map does not move its elements.
        auto it = objects.find(id);
        return it != objects.end() ? &it->second : nullptr;
    }
    int32_t GetClientInfo(int32_t client, SClientInfo* out) override
    {
        if (client != 0)
            return 0;
        out->m_personId = personId;
        return 1;
    }
    int32_t GetItemBaseline(int32_t, int32_t slot, SItemInfo* out) override
    {
        // A slot is a position in the vector and may differ from the item's number. A negative
        // number marks a free slot, which reports 0 like a slot out of range.
        if (slot < 0 || slot >= static_cast<int32_t>(items.size()) || items[slot].m_number < 0)
            return 0;
        *out = items[slot];
        return 1;
    }
    // Counts free slots too. A scan must run over all positions, because items may follow a gap.
    int32_t GetItemCapacity() override { return static_cast<int32_t>(items.size()); }
    int32_t GetFirstObjectId() override { return objects.empty() ? -1 : objects.begin()->first; }
    int32_t GetNextObjectId(int32_t id) override
    {
        // Finds the next higher id even if the given one is no longer there. Ids therefore come in
        // ascending order, and -1 ends the walk.
        auto it = objects.upper_bound(id);
        return it != objects.end() ? it->first : -1;
    }

    // Adds or replaces an object with its main and trade inventories, where -1 means that it has
    // none.
    void Object(int32_t id, int32_t type, int32_t main, int32_t trade = -1)
    {
        SObjectState state{};
        state.m_id = id;
        state.m_type = type;
        state.m_inventoryId = main;
        state.m_extraInventoryId = trade;
        objects[id] = state;
    }
    void Item(int32_t number, int32_t techIndex, int32_t inventoryId, int32_t quantity, uint32_t flags = 0,
              int32_t charges = 0)
    {
        SItemInfo info{};
        info.m_number = number;
        info.m_techIndex = techIndex;
        info.m_inventoryId = inventoryId;
        info.m_quantity = quantity;
        info.m_flags = flags;
        // The charges travel in the second value of the item record.
        info.m_values[1] = charges;
        items.push_back(info);
    }

    std::map<int32_t, SObjectState> objects;
    std::vector<SItemInfo> items;
    int32_t personId = -1;
};

// Collects the client's command handlers by name, so that Run can call them directly and return
// their output.
class CCommandRecorder final : public CCmdSystem
{
  public:
    int32_t RegisterVariable(const char*, CCVar*) override { return 0; }
    int32_t RegisterCommand(const char* name, PFN_CmdHandler handler, uint32_t) override
    {
        handlers[name] = handler;
        return static_cast<int32_t>(handlers.size());
    }
    const char* Complete(const char*, int32_t) override { return nullptr; }
    void ExecFile(const char*) override {}
    int32_t ExecuteCmd(const char*, int32_t) override { return CMD_UNKNOWN; }

    std::string Run(const char* command, const char* arguments)
    {
        CArgList args;
        args.Parse(arguments);
        testing::internal::CaptureStdout();
        handlers.at(command)(&args);
        return testing::internal::GetCapturedStdout();
    }

    std::map<std::string, PFN_CmdHandler> handlers;
};

// ServerTable is handed to the engine as a plain function without a context, so the fixture's
// table reaches it through this variable. Null means that there is no local server.
SServerApi* s_serverTable = nullptr;
SServerApi* ServerTable()
{
    return s_serverTable;
}

// Joins the client to a server table that the tests fill by hand. The commands read objects and
// items from m_server and names from m_names, while the uses they queue are collected through
// m_game.
class HeadlessInventoryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_names = std::make_unique<CNameTable>(8);
        // The number is the index by which an item's m_techIndex finds its name.
        m_names->Add("ITEM_SWORD_SHORT", 1);
        m_names->Add("ITEM_POTION_HEAL", 3);
        m_names->Add("ITEM_CROSIER_FIRE", 11);
        std::memset(&m_engine, 0, sizeof(m_engine));
        m_engine.m_pCmdSystem = &m_commands;
        m_engine.m_pItemTechName = m_names.get();
        m_engine.m_pfnGetServerApi = ServerTable;
        m_serverApi.m_pGameServer = &m_server;
        s_serverTable = &m_serverApi;
        std::memset(&m_table, 0, sizeof(m_table));
        GetClientAPI(&m_engine, &m_table);
        testing::internal::CaptureStdout();
        m_table.m_pfnInit();
        testing::internal::GetCapturedStdout();
        m_game = m_table.m_pGame;
        GetHeadlessRecord()->m_inputEvents.clear();
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        // The shutdown runs while the server table and the names still exist, and only then are
        // they taken away.
        m_table.m_pfnShutdown();
        testing::internal::GetCapturedStdout();
        s_serverTable = nullptr;
        m_names.reset();
    }
    void Join(int32_t client)
    {
        m_game->OnGameStatus();
        m_game->SetClientNumber(client);
        testing::internal::CaptureStdout();
        m_game->OnFrameReceived();
        testing::internal::GetCapturedStdout();
    }
    SInputEvent Next()
    {
        SInputEvent event{};
        m_game->GetInputEvent(&event);
        return event;
    }

    CManagerScope m_manager;
    std::unique_ptr<CNameTable> m_names;
    CCommandRecorder m_commands;
    CListedServer m_server;
    SServerApi m_serverApi{};
    SEngineApi m_engine;
    SClientApi m_table;
    IClientGame* m_game = nullptr;
};

TEST_F(HeadlessInventoryTest, TheListingNamesEachInventoryByItsHolder)
{
    m_server.personId = 4;
    m_server.Object(2, OBJECT_PERSON, 5, 6);
    // Object 4 is the person the server names for client 0, so its inventories are listed as the
    // hero's. The extra bit 0x40 does not keep it from counting as a person.
    m_server.Object(4, OBJECT_PERSON | 0x40, 7, 8);
    m_server.Object(9, OBJECT_ITEM, 10);
    m_server.Object(12, OBJECT_TRIGGER, 13);
    // Without a main or a trade inventory the door gets no heading at all.
    m_server.Object(14, OBJECT_DOOR, -1);
    // No object holds inventory 20, so it comes last, under "other".
    m_server.Item(0, 1, 20, 1, 0x1000); // worn
    m_server.Item(-1, 0, 0, 0);         // a free slot
    m_server.Item(2, 3, 7, 3, 0x1000);  // a quick slot of the main inventory, no worn place
    m_server.Item(3, 11, 7, 1, 0, 12);
    m_server.Item(4, 3, 10, 2);
    // No name has the index 99, so the item is listed as "?".
    m_server.Item(5, 99, 13, 1);
    Join(0);
    // Holders follow in ascending object id, main before trade, and an empty inventory still gets
    // its heading. Charges appear only on the item that has some, item 3 with 12.
    EXPECT_EQ(m_commands.Run("headless_inventory", ""), "inventory 5 (person 2 main)\n"
                                                        "inventory 6 (person 2 trade)\n"
                                                        "inventory 7 (hero main)\n"
                                                        "  2 ITEM_POTION_HEAL x3\n"
                                                        "  3 ITEM_CROSIER_FIRE x1 charges 12\n"
                                                        "inventory 8 (hero trade)\n"
                                                        "inventory 10 (pile 9)\n"
                                                        "  4 ITEM_POTION_HEAL x2\n"
                                                        "inventory 13 (trigger 12)\n"
                                                        "  5 ? x1\n"
                                                        "inventory 20 (other)\n"
                                                        "  0 ITEM_SWORD_SHORT x1 weapon 1\n");
    s_serverTable = nullptr;
    EXPECT_EQ(m_commands.Run("headless_inventory", ""), "headless_inventory: no local server\n");
}

TEST_F(HeadlessInventoryTest, AUseWaitsForTheJoinAndFindsTheItemInTheOwnMainInventory)
{
    m_server.personId = 4;
    m_server.Object(2, OBJECT_PERSON, 5);
    m_server.Object(4, OBJECT_PERSON, 7);
    m_server.Item(0, 3, 5, 1); // another person's potion
    m_server.Item(1, 3, 7, 3);
    // Accepted in silence and kept. The next check shows that nothing goes out before the join.
    EXPECT_EQ(m_commands.Run("headless_use_item", "ITEM_POTION_HEAL"), "");
    EXPECT_EQ(Next().m_type, 0);
    Join(0);
    SInputEvent sent = Next();
    // The name leads to index 3, which both potions have. Item 0 lies in inventory 5 of person 2,
    // so the use takes item 1 from inventory 7 and goes out as event 12 with person 4 first and
    // the item third.
    EXPECT_EQ(sent.m_type, 12);
    EXPECT_EQ(sent.m_first, 4);
    EXPECT_EQ(sent.m_third, 1);
    // A number is sent as it stands: 77 goes out although the server has no such item.
    EXPECT_EQ(m_commands.Run("headless_use_item", "77"), "");
    sent = Next();
    EXPECT_EQ(sent.m_third, 77);
    EXPECT_EQ(m_commands.Run("headless_use_item", "ITEM_SWORD_SHORT"),
              "headless_use_item: no item \"ITEM_SWORD_SHORT\"\n");
    EXPECT_EQ(m_commands.Run("headless_use_item", ""), "usage: headless_use_item <tech name|id>\n");
    EXPECT_EQ(Next().m_type, 0);
    // With no person for this client even a plain item number is refused, since the event has to
    // name the person who uses it.
    m_server.personId = -1;
    EXPECT_EQ(m_commands.Run("headless_use_item", "1"),
              "headless_use_item: no person of this client on a local server\n");
}
} // namespace
