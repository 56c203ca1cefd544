// The socket layer over real UDP sockets on 127.0.0.1, and what it does when
// another program holds its ports.
#include "NetFakes.h"
#include "NetFixture.h"

#include "net/NetChannel.h"
#include "net/NetSockets.h"
#include "net/NetVars.h"
#include "net/OutOfBand.h"
#include "net/PacketHeader.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "runtime/ByteReader.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using nettest::CScopedCVar;
using nettest::Hex;
using nettest::NewBuffer;

namespace
{
SNetAddress AddressOf(plat::SocketHandle socket)
{
    plat::SSockAddr bound;
    EXPECT_TRUE(plat::GetSocketAddress(socket, &bound));
    SNetAddress address;
    address.FromSockaddr(bound);
    return address;
}

// Datagrams on loopback arrive at once, but a short bounded wait keeps the
// tests calm on a loaded machine.
std::vector<std::vector<uint8_t>> ReadAll(plat::SocketHandle socket, int expected)
{
    std::vector<std::vector<uint8_t>> datagrams;
    for (int tries = 0; tries < 200 && static_cast<int>(datagrams.size()) < expected; ++tries)
    {
        uint8_t buffer[2048];
        int length;
        while ((length = plat::ReceiveDatagram(socket, buffer, sizeof(buffer), nullptr)) >= 0)
            datagrams.emplace_back(buffer, buffer + length);
        if (static_cast<int>(datagrams.size()) < expected)
            plat::SleepMilliseconds(1);
    }
    return datagrams;
}

int GetPacketWaiting(SNetAddress* from, int socketIndex, CMsgBuffer* msg)
{
    for (int tries = 0; tries < 200; ++tries)
    {
        if (GetNetPacket(from, socketIndex, msg))
            return 1;
        plat::SleepMilliseconds(1);
    }
    return 0;
}

// The client's and the server's socket, each on a free port of 127.0.0.1, and a
// third one that plays a foreign sender.
class SocketTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_sockets[NETSOCK_CLIENT] = OpenSocket("127.0.0.1", -1);
        g_sockets[NETSOCK_SERVER] = OpenSocket("127.0.0.1", -1);
        m_stranger = OpenSocket("127.0.0.1", -1);
        m_client = AddressOf(g_sockets[NETSOCK_CLIENT]);
        m_server = AddressOf(g_sockets[NETSOCK_SERVER]);
    }
    void TearDown() override
    {
        for (plat::SocketHandle& socket : g_sockets)
        {
            plat::CloseSocket(socket);
            socket = 0;
        }
        plat::CloseSocket(m_stranger);
    }

    void SendRaw(plat::SocketHandle from, const SNetAddress& to, const std::vector<uint8_t>& bytes)
    {
        plat::SSockAddr address;
        to.ToSockaddr(&address);
        ASSERT_EQ(plat::SendDatagram(from, bytes.data(), static_cast<int>(bytes.size()), address),
                  static_cast<int>(bytes.size()));
    }

    plat::SocketHandle m_stranger = 0;
    SNetAddress m_client, m_server;
};

// A piece of a packet sent by the client: header (sequence, index, last mark,
// port tag) and filler bytes.
std::vector<uint8_t> Piece(uint32_t sequence, int index, bool last, int payload, uint8_t fill)
{
    std::vector<uint8_t> bytes(10 + payload, fill);
    uint32_t w1 = (sequence << 4) | static_cast<uint32_t>(index) | (last ? 8u : 0u);
    StoreU32(bytes.data(), w1);
    StoreU32(bytes.data() + 4, 0);
    bytes[8] = 0x60, bytes[9] = 0x6d;
    return bytes;
}
} // namespace

TEST_F(SocketTest, OpenSocketReportsFailuresByTheirNames)
{
    int port = NetPortToHost(m_server.m_port);
    try
    {
        OpenSocket("127.0.0.1", port);
        FAIL() << "bound a port in use";
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "OpenSocket: bind: WSAEADDRINUSE");
    }
    try
    {
        OpenSocket("300.0.0.1", -1);
        FAIL() << "bound an address that does not parse";
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "OpenSocket: bind: WSAEINVAL");
    }
}

TEST_F(SocketTest, PacketsGoAsDatagramsOf1024Bytes)
{
    struct Case
    {
        int length;
        std::vector<int> datagrams;
    } cases[] = {{2048, {1024, 1024}}, {1500, {1024, 476}}, {0, {}}, {5, {5}}};
    for (const Case& c : cases)
    {
        auto msg = NewBuffer();
        std::vector<uint8_t> bytes(static_cast<size_t>(c.length), 0x42);
        msg->WriteData(bytes.data(), c.length);
        SendNetPacket(&m_server, NETSOCK_CLIENT, msg.get());
        auto received = ReadAll(g_sockets[NETSOCK_SERVER], static_cast<int>(c.datagrams.size()));
        std::vector<int> sizes;
        for (const auto& d : received)
            sizes.push_back(static_cast<int>(d.size()));
        EXPECT_EQ(sizes, c.datagrams) << c.length;
    }
}

TEST_F(SocketTest, AChannelCutsItsPacketIntoPiecesThatEachCarryTheHeader)
{
    CNetChannel client;
    client.Setup(NETSOCK_CLIENT, m_server, 28001);
    auto data = NewBuffer();
    for (int i = 0; i < 3000; ++i)
        data->WriteByte(i);
    client.Transmit(data.get());
    auto pieces = ReadAll(g_sockets[NETSOCK_SERVER], 3);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 1024u);
    EXPECT_EQ(pieces[1].size(), 1024u);
    EXPECT_EQ(pieces[2].size(), 3000u + 30u - 2048u);
    for (int i = 0; i < 3; ++i)
    {
        // Sequence 1, index i, the last mark on the third; ack 0; port tag 28000.
        uint8_t first = static_cast<uint8_t>(0x10 | i | (i == 2 ? 8 : 0));
        EXPECT_EQ(Hex(pieces[i].data(), 10),
                  Hex(std::vector<uint8_t>{first, 0, 0, 0, 0, 0, 0, 0, 0x60, 0x6d}.data(), 10));
    }

    // The next packet is joined again on the server socket and read by the channel.
    CNetChannel server;
    server.Setup(NETSOCK_SERVER, m_client, 28000);
    client.Transmit(data.get());
    auto msg = NewBuffer();
    SNetAddress from;
    ASSERT_EQ(GetPacketWaiting(&from, NETSOCK_SERVER, msg.get()), 1);
    EXPECT_EQ(from.Equals(m_client), 1);
    ASSERT_EQ(server.Process(msg.get()), 1);
    EXPECT_EQ(server.m_incomingSequence, 2);
    ASSERT_EQ(msg->BytesLeft(), 3000);
    EXPECT_EQ(0, std::memcmp(msg->m_data + msg->m_readCount, data->m_data, 3000));

    // A packet without payload is one datagram with index 0 and the last mark.
    client.Transmit(nullptr);
    auto bare = ReadAll(g_sockets[NETSOCK_SERVER], 1);
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].size(), 10u);
    EXPECT_EQ(bare[0][0], 0x38); // sequence 3, index 0, last
}

TEST_F(SocketTest, ABlockIsOnlyTakenWhenItStillFitsOnceTheHeaderGrows)
{
    // The largest block that fits eight pieces behind a header with relAck.
    CNetChannel client;
    client.Setup(NETSOCK_CLIENT, m_server, 28001);
    std::vector<uint8_t> block(8 * (1024 - 14), 0x5a);
    client.m_message.WriteData(block.data(), static_cast<int>(block.size()));
    client.Transmit(nullptr);
    ASSERT_EQ(client.m_fatalError, 0);
    EXPECT_EQ(ReadAll(g_sockets[NETSOCK_SERVER], 8).size(), 8u);

    // The peer sends a block of its own and acknowledges our packet without
    // confirming ours: ours goes again, now behind the longer header.
    auto answer = NewBuffer();
    answer->WriteLong(static_cast<int32_t>(0x80000001u));
    answer->WriteLong(1);
    ASSERT_EQ(client.Process(answer.get()), 1);
    client.Transmit(nullptr);
    auto again = ReadAll(g_sockets[NETSOCK_SERVER], 9);
    ASSERT_EQ(again.size(), 8u);
    for (const auto& piece : again)
        EXPECT_LE(piece.size(), 1024u);
    EXPECT_EQ(again[7][0] & 0x0f, 0x0f); // index 7, the last mark

    // One byte more could not go again once relAck joins the header, so it is
    // refused before it is ever sent.
    CNetChannel other;
    other.Setup(NETSOCK_CLIENT, m_server, 28001);
    block.push_back(0x5a);
    other.m_message.WriteData(block.data(), static_cast<int>(block.size()));
    other.Transmit(nullptr);
    EXPECT_EQ(other.m_fatalError, 1);
    EXPECT_TRUE(ReadAll(g_sockets[NETSOCK_SERVER], 0).empty());
}

TEST_F(SocketTest, PiecesOfAnotherSenderOrAMissingPieceGiveNoPacket)
{
    auto msg = NewBuffer();
    SNetAddress from;
    // Piece 1 of 0..2 never comes: nothing is joined, and nothing is kept.
    SendRaw(g_sockets[NETSOCK_CLIENT], m_server, Piece(7, 0, false, 1014, 0xa0));
    SendRaw(g_sockets[NETSOCK_CLIENT], m_server, Piece(7, 2, true, 10, 0xa2));
    plat::SleepMilliseconds(2);
    EXPECT_EQ(GetNetPacket(&from, NETSOCK_SERVER, msg.get()), 0);

    // A stranger's piece with the same sequence is not taken for the client's.
    SendRaw(g_sockets[NETSOCK_CLIENT], m_server, Piece(8, 0, false, 1014, 0xb0));
    SendRaw(m_stranger, m_server, Piece(8, 1, true, 10, 0xee));
    SendRaw(g_sockets[NETSOCK_CLIENT], m_server, Piece(8, 1, true, 10, 0xb1));
    ASSERT_EQ(GetPacketWaiting(&from, NETSOCK_SERVER, msg.get()), 1);
    EXPECT_EQ(from.Equals(m_client), 1);
    ASSERT_EQ(msg->m_curSize, 1024 + 10);
    EXPECT_EQ(msg->m_data[1023], 0xb0);
    EXPECT_EQ(msg->m_data[1024], 0xb1);
    EXPECT_EQ(msg->m_data[1033], 0xb1);
    EXPECT_EQ(LoadU32(msg->m_data), 8u); // the form the channel reads
}

// A packet torn across two reads is lost whole: its first piece is not kept for
// the read that brings the rest, and the rest, read with the next packet, joins
// neither that packet nor the same sequence's first piece sent again by another.
TEST_F(SocketTest, APacketTornAcrossTwoReadsIsJoinedWithNothing)
{
    auto msg = NewBuffer();
    SNetAddress from;
    SendRaw(g_sockets[NETSOCK_CLIENT], m_server, Piece(10, 0, false, 1014, 0xa0));
    plat::SleepMilliseconds(2);
    EXPECT_EQ(GetNetPacket(&from, NETSOCK_SERVER, msg.get()), 0);

    SendRaw(m_stranger, m_server, Piece(10, 0, false, 1014, 0xee));
    SendRaw(g_sockets[NETSOCK_CLIENT], m_server, Piece(10, 1, true, 10, 0xa1));
    SendRaw(g_sockets[NETSOCK_CLIENT], m_server, Piece(11, 0, true, 10, 0xb0));
    ASSERT_EQ(GetPacketWaiting(&from, NETSOCK_SERVER, msg.get()), 1);
    EXPECT_EQ(from.Equals(m_client), 1);
    EXPECT_EQ(LoadU32(msg->m_data), 11u);
    ASSERT_EQ(msg->m_curSize, 20);
    EXPECT_EQ(msg->m_data[19], 0xb0);
    plat::SleepMilliseconds(2);
    EXPECT_EQ(GetNetPacket(&from, NETSOCK_SERVER, msg.get()), 0);
}

TEST_F(SocketTest, AStrangersLonePieceDoesNotSwallowThePacketsReadBehindIt)
{
    // The stranger's piece comes first and is never finished; the client's whole
    // packets behind it, one in a single datagram and one in two, still arrive.
    SendRaw(m_stranger, m_server, Piece(9, 0, false, 20, 0xee));
    SendRaw(g_sockets[NETSOCK_CLIENT], m_server, Piece(4, 0, true, 10, 0xc4));
    SendRaw(g_sockets[NETSOCK_CLIENT], m_server, Piece(5, 1, true, 10, 0xd1));
    SendRaw(g_sockets[NETSOCK_CLIENT], m_server, Piece(5, 0, false, 1014, 0xd0));
    plat::SleepMilliseconds(2);
    auto msg = NewBuffer();
    SNetAddress from;
    ASSERT_EQ(GetPacketWaiting(&from, NETSOCK_SERVER, msg.get()), 1);
    EXPECT_EQ(from.Equals(m_client), 1);
    ASSERT_EQ(msg->m_curSize, 20);
    EXPECT_EQ(LoadU32(msg->m_data), 4u);
    EXPECT_EQ(msg->m_data[19], 0xc4);
    ASSERT_EQ(GetPacketWaiting(&from, NETSOCK_SERVER, msg.get()), 1);
    EXPECT_EQ(from.Equals(m_client), 1);
    ASSERT_EQ(msg->m_curSize, 1024 + 10);
    EXPECT_EQ(LoadU32(msg->m_data), 5u);
    EXPECT_EQ(msg->m_data[1023], 0xd0);
    EXPECT_EQ(msg->m_data[1033], 0xd1);
}

TEST_F(SocketTest, RuntsAndOversizedDatagramsAreThrownAway)
{
    SendRaw(m_stranger, m_server, {1, 2, 3});
    SendRaw(m_stranger, m_server, std::vector<uint8_t>(1500, 0x11));
    SendRaw(m_stranger, m_server, Piece(3, 0, false, 2, 0)); // header only of a piece that is not last
    std::vector<uint8_t> oob = {0xff, 0xff, 0xff, 0xff, 'p', 'i', 'n', 'g'};
    SendRaw(m_stranger, m_server, oob);
    auto msg = NewBuffer();
    SNetAddress from;
    ASSERT_EQ(GetPacketWaiting(&from, NETSOCK_SERVER, msg.get()), 1);
    EXPECT_EQ(Hex(*msg), "FF FF FF FF 70 69 6E 67");
    EXPECT_STREQ(ReadOutOfBandLine(*msg), "ping");
}

TEST_F(SocketTest, OutOfBandTextsTravelWholeWithoutTheirZeroByte)
{
    SendOutOfBandPrint(NETSOCK_CLIENT, &m_server, "%s", "ping");
    auto msg = NewBuffer();
    SNetAddress from;
    ASSERT_EQ(GetPacketWaiting(&from, NETSOCK_SERVER, msg.get()), 1);
    EXPECT_EQ(Hex(*msg), "FF FF FF FF 70 69 6E 67");
    // Too long for one datagram: not sent at all rather than cut.
    std::string big(1100, 'x');
    SendOutOfBandPrint(NETSOCK_CLIENT, &m_server, "%s", big.c_str());
    plat::SleepMilliseconds(2);
    EXPECT_EQ(GetNetPacket(&from, NETSOCK_SERVER, msg.get()), 0);
}

TEST(NetworkSetupTest, ConfigureOpensAndClosesOnlyOnAChangeOfMode)
{
    auto freePort = []
    {
        plat::SocketHandle probe = OpenSocket("127.0.0.1", -1);
        int port = NetPortToHost(AddressOf(probe).m_port);
        plat::CloseSocket(probe);
        return port;
    };
    CScopedCVar ip(net_ip, "net_ip", "127.0.0.1");
    CScopedCVar hostPort(net_hostport, "net_hostport", freePort());
    CScopedCVar clientPort(net_port, "net_port", freePort());
    CScopedCVar dedicated(sv_dedicated, "sv_dedicated", 0);
    CScopedCVar tcpip(gv_tcpip_ok, "gv_tcpip_ok", 0);
    int savedMode = g_nNetMode;

    InitNetwork();
    EXPECT_EQ(gv_tcpip_ok->m_nValue, 1);
    g_nNetMode = -1;
    ConfigureNetwork(8);
    ASSERT_NE(g_sockets[NETSOCK_SERVER], 0);
    ASSERT_NE(g_sockets[NETSOCK_CLIENT], 0);
    EXPECT_EQ(NetPortToHost(AddressOf(g_sockets[NETSOCK_SERVER]).m_port), hostPort.Record()->m_nValue);
    plat::SocketHandle server = g_sockets[NETSOCK_SERVER];
    ConfigureNetwork(8);
    EXPECT_EQ(g_sockets[NETSOCK_SERVER], server);
    ConfigureNetwork(1);
    EXPECT_EQ(g_sockets[NETSOCK_SERVER], 0);
    EXPECT_EQ(g_sockets[NETSOCK_CLIENT], 0);
    ConfigureNetwork(1); // closed sockets: nothing to do

    dedicated.Record()->SetInt(1);
    ConfigureNetwork(8);
    EXPECT_NE(g_sockets[NETSOCK_SERVER], 0);
    EXPECT_EQ(g_sockets[NETSOCK_CLIENT], 0);
    ShutdownNetwork();
    EXPECT_EQ(g_sockets[NETSOCK_SERVER], 0);
    g_nNetMode = savedMode;
}

TEST(NetworkSetupTest, APortThatAnotherProgramHolds)
{
    nettest::CNetWorld world;
    // The other program: two sockets on the ports this one is configured for.
    plat::SocketHandle heldServer = OpenSocket("127.0.0.1", -1);
    plat::SocketHandle heldClient = OpenSocket("127.0.0.1", -1);
    const int serverPort = NetPortToHost(AddressOf(heldServer).m_port);
    const int clientPort = NetPortToHost(AddressOf(heldClient).m_port);
    CScopedCVar ip(net_ip, "net_ip", "127.0.0.1");
    CScopedCVar hostPort(net_hostport, "net_hostport", serverPort);
    CScopedCVar port(net_port, "net_port", clientPort);
    CScopedCVar dedicated(sv_dedicated, "sv_dedicated", 0);
    int savedMode = g_nNetMode;
    g_nNetMode = -1;

    // A player's program takes other ports; the server says where it went, and
    // the client's tag is the port it took.
    ConfigureNetwork(8);
    ASSERT_NE(g_sockets[NETSOCK_SERVER], 0);
    ASSERT_NE(g_sockets[NETSOCK_CLIENT], 0);
    const int serverTaken = NetPortToHost(AddressOf(g_sockets[NETSOCK_SERVER]).m_port);
    const int clientTaken = NetPortToHost(AddressOf(g_sockets[NETSOCK_CLIENT]).m_port);
    EXPECT_NE(serverTaken, serverPort);
    EXPECT_NE(clientTaken, clientPort);
    EXPECT_TRUE(nettest::Contains(world.m_printed, "UDP port " + std::to_string(serverPort) +
                                                       " is in use: the server listens on port " +
                                                       std::to_string(serverTaken)));
    EXPECT_EQ(ClientPortTag(), clientTaken);
    ConfigureNetwork(1);
    EXPECT_EQ(ClientPortTag(), clientPort);

    // With its ports free again it sits on them and sends its configured tag.
    plat::CloseSocket(heldClient);
    ConfigureNetwork(8);
    EXPECT_EQ(NetPortToHost(AddressOf(g_sockets[NETSOCK_CLIENT]).m_port), clientPort);
    EXPECT_EQ(ClientPortTag(), clientPort);
    ConfigureNetwork(1);

    // A dedicated server on another port would serve nobody.
    dedicated.Record()->SetInt(1);
    try
    {
        ConfigureNetwork(8);
        FAIL() << "a dedicated server took another port";
    }
    catch (const CException& e)
    {
        EXPECT_EQ(std::string(e.GetMessage()), "UDP port " + std::to_string(serverPort) + " is in use");
    }
    EXPECT_EQ(g_sockets[NETSOCK_SERVER], 0);
    ConfigureNetwork(1);
    plat::CloseSocket(heldServer);
    g_nNetMode = savedMode;
}
