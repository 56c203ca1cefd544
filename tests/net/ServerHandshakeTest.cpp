// The network server's connectionless side over real UDP on 127.0.0.1: the
// keywords, challenges per address and port, acceptance, slots and refusals.
#include "NetFakes.h"
#include "NetFixture.h"
#include "net/NetServer.h"
#include "net/NetSockets.h"
#include "net/OutOfBand.h"
#include "net/Protocol.h"
#include "runtime/CVarList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace nettest;

namespace
{
class ServerHandshakeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        InitNetwork();
        m_server = std::make_unique<CNetServer>();
        g_pNetServer = m_server.get();
        m_server->SpawnServer(0);
        plat::SSockAddr bound;
        ASSERT_NE(g_sockets[NETSOCK_SERVER], 0);
        ASSERT_TRUE(plat::GetSocketAddress(g_sockets[NETSOCK_SERVER], &bound));
        m_port = NetPortToHost(bound.port);
    }
    void TearDown() override
    {
        g_pNetServer = nullptr;
        m_server.reset();
        ShutdownNetwork();
    }

    // Sends the text and lets the server read until the answer arrives.
    std::string Ask(CUdpPeer& peer, const std::string& text)
    {
        peer.SendText(m_port, text);
        plat::WaitForSocket(g_sockets[NETSOCK_SERVER], 500);
        m_server->ReadPackets();
        return peer.Receive(100);
    }

    int Challenge(CUdpPeer& peer)
    {
        std::string answer = Ask(peer, "get_challenge\n");
        EXPECT_EQ(answer.compare(0, 10, "challenge "), 0) << answer;
        return std::atoi(answer.c_str() + 10);
    }

    std::string Connect(CUdpPeer& peer, int challenge, int tag = 28000)
    {
        return Ask(peer, "connect 2 " + std::to_string(tag) + " " + std::to_string(challenge) +
                             " name \"Tester\"\n");
    }

    CNetWorld m_world;
    CFakeClock m_clock;
    // Any free port, on 127.0.0.1 only; no client socket.
    CScopedCVar m_hostPort{net_hostport, "net_hostport", -1};
    CScopedCVar m_ip{net_ip, "net_ip", "127.0.0.1"};
    CScopedCVar m_dedicated{sv_dedicated, "sv_dedicated", 1};
    CScopedCVar m_inGame{gv_in_game, "gv_in_game", 1};
    CScopedCVar m_multi{gv_is_multiplayer, "gv_is_multiplayer", 1};
    CScopedCVar m_tcp{gv_tcpip_ok, "gv_tcpip_ok", 1};
    CScopedCVar m_maxClients{sv_maxclients, "sv_maxclients", 8};
    CScopedCVar m_hostName{sv_hostname, "sv_hostname", "Noname"};
    CScopedCVar m_location{d_location, "d_location", ""};
    std::unique_ptr<CNetServer> m_server;
    int m_port = 0;
};
} // namespace

TEST_F(ServerHandshakeTest, KeywordsAreAnsweredByPrefix)
{
    struct Case
    {
        const char* request;
        const char* answer;
    } cases[] = {
        {"ping", "ack"},
        {"pingpong", "ack"},
        {"ack", ""},
        {"get_status", "print\n Status info is not currently implemented"},
        {"get_info 2", "info\n(Noname) () 0 8"},
        {"get_info 3", "Noname : wrong version"},
        {"connect 3 28000 1 name \"x\"", "print\nServer is version 2.00."},
        {"connect 2 28000 1 name \"x\"", "print\nNo challenge for address."},
        {"hello", ""},
        {"", ""},
    };
    CUdpPeer peer;
    for (const Case& c : cases)
        EXPECT_EQ(Ask(peer, c.request), c.answer) << c.request;
    EXPECT_EQ(m_world.m_game.Count("ClientConnect"), 0);
}

TEST_F(ServerHandshakeTest, ChallengesAreKeptPerAddressAndPortAndExpire)
{
    CUdpPeer first;
    CUdpPeer second;
    const int challenge = Challenge(first);
    EXPECT_GT(challenge, 0);
    EXPECT_EQ(Challenge(first), challenge);
    const int other = Challenge(second);
    // Another port of the same address has its own challenge; the first one's
    // does not let it in.
    if (other != challenge)
    {
        EXPECT_EQ(Connect(second, challenge), "print\nBad challenge.");
    }
    EXPECT_EQ(Connect(first, challenge + 1), "print\nBad challenge.");

    // Thirty seconds later the challenge is gone.
    m_clock.SetMs(30001);
    EXPECT_EQ(Connect(first, challenge), "print\nNo challenge for address.");
    EXPECT_EQ(m_world.m_game.Count("ClientConnect"), 0);
}

TEST_F(ServerHandshakeTest, AcceptedClientsGetTheirSlotBackAndLeaveNoCurrentClient)
{
    CUdpPeer peer;
    const int challenge = Challenge(peer);
    EXPECT_EQ(Connect(peer, challenge), "client_connect");
    EXPECT_TRUE(m_world.m_game.Called("ClientConnect 0 Tester 127.0.0.1:" + std::to_string(peer.Port())));
    EXPECT_EQ(m_server->m_pConnections[0].m_connState, CONN_CONNECTED);
    EXPECT_STREQ(m_server->m_pConnections[0].m_name, "Tester");
    // A console "disconnect" at the server has no client to drop.
    EXPECT_EQ(m_server->m_pCl, nullptr);
    m_server->DropCurrentClient();
    EXPECT_EQ(m_server->m_pConnections[0].m_connState, CONN_CONNECTED);
    EXPECT_EQ(Ask(peer, "get_info 2"), "info\n(Noname) () 1 8");

    // The same client again, after it spawned: its person leaves first.
    m_server->m_pConnections[0].m_connState = CONN_SPAWNED;
    m_server->m_pConnections[0].m_lastAckFrame = 12;
    EXPECT_EQ(Connect(peer, challenge), "client_connect");
    EXPECT_TRUE(m_world.m_game.Called("ClientDisconnect 0"));
    EXPECT_EQ(m_world.m_game.Count("ClientConnect 0 "), 2);
    EXPECT_EQ(m_server->m_pConnections[0].m_connState, CONN_CONNECTED);
    EXPECT_EQ(m_server->m_pConnections[0].m_lastAckFrame, 0);
    EXPECT_EQ(m_server->m_pConnections[1].m_connState, CONN_FREE);
    EXPECT_EQ(m_server->m_acceptedCount, 1);
}

TEST_F(ServerHandshakeTest, RefusalAndAFullServer)
{
    m_world.m_game.m_connectAnswer = 0;
    CUdpPeer refused;
    EXPECT_EQ(Connect(refused, Challenge(refused)), "print\nConnection refused: ");
    EXPECT_EQ(m_server->m_pConnections[0].m_connState, CONN_FREE);

    m_world.m_game.m_connectAnswer = 1;
    std::vector<std::unique_ptr<CUdpPeer>> peers;
    for (int i = 0; i < 9; ++i)
    {
        peers.push_back(std::make_unique<CUdpPeer>());
        // Programs on one address tell themselves apart by their port tags.
        std::string answer = Connect(*peers.back(), Challenge(*peers.back()), 28100 + i);
        EXPECT_EQ(answer, i < 8 ? "client_connect" : "") << i;
    }
    EXPECT_EQ(Ask(*peers[0], "get_info 2"), "info\n(Noname) () 8 8");
}

TEST_F(ServerHandshakeTest, OnlyAnAcceptedPacketMovesAClientToAnotherPort)
{
    CUdpPeer client;
    ASSERT_EQ(Connect(client, Challenge(client), 4321), "client_connect");
    const uint16_t port = m_server->m_pConnections[0].m_channel.m_remote.m_port;

    // Another program on the address copies the tag with a stale sequence.
    CUdpPeer stranger;
    const uint8_t stale[] = {0,   0,   0,   0,   0,   0,   0,   0,   4321 & 0xff, 4321 >> 8, CLC_StringCmd,
                             'd', 'i', 's', 'c', 'o', 'n', 'n', 'e', 'c',         't',       0};
    stranger.SendBytes(m_port, stale, sizeof(stale));
    plat::WaitForSocket(g_sockets[NETSOCK_SERVER], 500);
    m_server->ReadPackets();
    EXPECT_EQ(m_server->m_pConnections[0].m_channel.m_remote.m_port, port);
    EXPECT_EQ(m_server->m_pConnections[0].m_connState, CONN_CONNECTED);
    // A packet too short for the header is no one's.
    const uint8_t shortPacket[] = {1, 0, 0};
    stranger.SendBytes(m_port, shortPacket, sizeof(shortPacket));
    plat::WaitForSocket(g_sockets[NETSOCK_SERVER], 500);
    m_server->ReadPackets();
    EXPECT_EQ(m_server->m_pConnections[0].m_connState, CONN_CONNECTED);
}

TEST_F(ServerHandshakeTest, NoInformationOutsideAGame)
{
    m_inGame.Record()->m_nValue = 0;
    CUdpPeer peer;
    EXPECT_EQ(Ask(peer, "get_info 2"), "");
}

// The player at the server's own program is client 0 in every level: when a level
// change restarts the server, the remote client that asks first must not take its
// slot. A dedicated server, with no player of its own, gives slot 0 to the first.
TEST_F(ServerHandshakeTest, ARemoteClientLeavesSlotZeroToTheServersOwnPlayer)
{
    m_dedicated.Record()->m_nValue = 0;
    CUdpPeer remote;
    ASSERT_EQ(Connect(remote, Challenge(remote)), "client_connect");
    EXPECT_EQ(m_server->m_pConnections[0].m_connState, CONN_FREE);
    EXPECT_EQ(m_server->m_pConnections[1].m_connState, CONN_CONNECTED);
    EXPECT_TRUE(m_world.m_game.Called("ClientConnect 1 Tester 127.0.0.1:" + std::to_string(remote.Port())));

    const SNetAddress loopback{};
    SendOutOfBandPrint(NETSOCK_CLIENT, &loopback, "connect 2 28000 0 name \"Host\"\n");
    m_server->ReadPackets();
    EXPECT_EQ(m_server->m_pConnections[0].m_connState, CONN_CONNECTED);
    EXPECT_STREQ(m_server->m_pConnections[0].m_name, "Host");
    EXPECT_EQ(m_server->m_pConnections[0].m_channel.m_remote.m_type, NETADDR_LOOPBACK);
    // The remote one asking again keeps its slot.
    ASSERT_EQ(Connect(remote, Challenge(remote)), "client_connect");
    EXPECT_EQ(m_world.m_game.Count("ClientConnect 1 "), 2);
    EXPECT_STREQ(m_server->m_pConnections[0].m_name, "Host");
}
