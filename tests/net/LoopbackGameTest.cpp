// A single-player game end to end in one process: the network server and client
// over the loopback queues, the join download and then frames every pass, also
// when the stress test damages the traffic.
#include "NetFakes.h"
#include "NetFixture.h"
#include "net/Loopback.h"
#include "net/NameRegistry.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/NetSockets.h"
#include "runtime/CVarList.h"
#include "runtime/api/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace nettest;

namespace
{
SObjectState Object(int id, int x)
{
    SObjectState state{};
    state.m_id = id;
    state.m_x = x;
    state.m_y = id * 2;
    state.m_type = OBJECT_PERSON;
    return state;
}

class LoopbackGameTest : public ::testing::TestWithParam<int>
{
  protected:
    void SetUp() override
    {
        g_pNameRegistry = &m_registry;
        for (int id : {1, 5, 9})
            m_world.m_game.m_objects[id] = Object(id, id * 10);
        SItemInfo item{};
        item.m_number = 3;
        item.m_quantity = 5;
        m_world.m_game.m_items.push_back(item);
        SDiaryQuest quest{};
        quest.m_questId = 42;
        quest.m_stageId = -1;
        m_world.m_game.m_quests.push_back(quest);
        m_server = std::make_unique<CNetServer>();
        m_client = std::make_unique<CNetClient>();
        g_pNetServer = m_server.get();
        g_pNetClient = m_client.get();
        m_server->Reset();
        m_client->Reset();
        m_server->SpawnServer(0);
    }
    void TearDown() override
    {
        g_pNetClient = nullptr;
        g_pNetServer = nullptr;
        m_client.reset();
        m_server.reset();
        g_pNameRegistry = nullptr;
        ClearLoopback();
    }

    // Main-loop passes, 30 ms apart, until the condition holds.
    template <typename F> bool Run(int passes, F done)
    {
        for (int i = 0; i < passes; ++i)
        {
            m_ms += 30;
            m_clock.SetMs(m_ms);
            CTimer timer(m_ms, m_ms / 1000.0f);
            m_server->Frame(&timer);
            m_client->Frame(&timer);
            m_world.m_console.RunQueued();
            if (done())
                return true;
        }
        return false;
    }

    std::string Printed() const
    {
        std::string text;
        for (const std::string& line : m_world.m_printed)
            if (line.rfind("STRESS", 0) != 0)
                text += "\n" + line;
        return text;
    }

    CNetWorld m_world;
    CFakeClock m_clock;
    CNameRegistry m_registry;
    CScopedCVar m_local{sv_localhost, "sv_localhost", 1};
    CScopedCVar m_inGame{gv_in_game, "gv_in_game", 1};
    CScopedCVar m_multi{gv_is_multiplayer, "gv_is_multiplayer", 0};
    CScopedCVar m_fps{sv_fps, "sv_fps", 0};
    CScopedCVar m_stress{net_stress, "net_stress", GetParam()};
    std::unique_ptr<CNetServer> m_server;
    std::unique_ptr<CNetClient> m_client;
    uint32_t m_ms = 1000;
};
} // namespace

TEST_P(LoopbackGameTest, JoinsDownloadsTheGameAndFollowsItsFrames)
{
    const int passes = GetParam() == 0 ? 60 : 2000;
    ASSERT_TRUE(
        Run(passes, [&]
            { return m_client->m_state == NETCL_ACTIVE && m_server->m_pConnections[0].m_lastAckFrame > 0; }))
        << "state " << m_client->m_state << Printed() << "\nserver msg "
        << m_server->m_pConnections[0].m_channel.m_message.m_curSize << " rel "
        << m_server->m_pConnections[0].m_channel.m_reliable.m_curSize << " lost "
        << m_server->m_pConnections[0].m_channel.m_reliableLost << " heard "
        << m_server->m_pConnections[0].m_channel.m_heardSinceReliable << " client msg "
        << m_client->m_channel.m_message.m_curSize << " rel " << m_client->m_channel.m_reliable.m_curSize;
    EXPECT_EQ(m_server->MaxClients(), 1);
    EXPECT_EQ(m_server->m_pConnections[0].m_connState, CONN_SPAWNED);

    // The download's steps in order, then the spawn queued for the end of the pass.
    const char* steps[] = {"fetch_sync_svars", "fetch_sounds", "fetch_baselines", "fetch_itembaselines",
                           "fetch_questbaselines"};
    std::size_t at = 0;
    for (const char* step : steps)
    {
        auto it = std::find_if(m_world.m_console.m_lines.begin() + at, m_world.m_console.m_lines.end(),
                               [&](const std::string& line) { return line.rfind(step, 0) == 0; });
        ASSERT_NE(it, m_world.m_console.m_lines.end()) << step;
        at = static_cast<std::size_t>(it - m_world.m_console.m_lines.begin());
    }
    EXPECT_TRUE(Contains(m_world.m_console.m_lines, "client_spawn 0"));
    for (int id : {1, 5, 9})
        EXPECT_EQ(m_world.m_client.m_baselines.count(id), 1u) << id;
    EXPECT_EQ(m_world.m_client.Count("AddQuestBaseline 42"), 1);

    // A change on the server reaches the client's copy.
    m_world.m_game.m_objects[5].m_x = 777;
    ASSERT_TRUE(Run(passes, [&] { return m_world.m_client.m_objects[5].m_x == 777; }));
    EXPECT_EQ(m_world.m_client.m_objects[1].m_x, 10);
    // The item without a baseline came as a state from zero, and its baseline
    // reliably, so even a lost frame leaves the client with its values.
    EXPECT_TRUE(Run(passes, [&] { return m_world.m_client.m_items[3].m_quantity == 5; }));

    // The client leaves: the server hears "disconnect" and frees the slot.
    m_client->Disconnect();
    ASSERT_TRUE(Run(passes, [&] { return m_server->m_pConnections[0].m_connState == CONN_FREE; }));
    EXPECT_TRUE(m_world.m_game.Called("ClientDisconnect 0"));
}

INSTANTIATE_TEST_SUITE_P(Stress, LoopbackGameTest, ::testing::Values(0, 1));
