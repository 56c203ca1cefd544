// The channel's sequence, acknowledgement and reliable rules, driven packet by
// packet over the loopback queues so that losses and reordering are chosen.
#include "NetFixture.h"

#include "runtime/ByteReader.h"
#include "net/Loopback.h"
#include "net/NetChannel.h"
#include "net/NetSockets.h"
#include "net/PacketHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using nettest::FromHex;
using nettest::Hex;
using nettest::NewBuffer;

namespace
{
using Packet = std::vector<uint8_t>;

// A client channel and a server channel joined by the loopback queues.
class NetChannelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ClearLoopback();
        SNetAddress loopback;
        m_client.Setup(NETSOCK_CLIENT, loopback, 28001);
        m_server.Setup(NETSOCK_SERVER, loopback, 28000);
    }
    void TearDown() override { ClearLoopback(); }

    // The packets waiting for a channel, taken out of its queue unread.
    static std::vector<Packet> Take(const CNetChannel& to)
    {
        std::vector<Packet> packets;
        auto msg = NewBuffer();
        SNetAddress from;
        while (GetNetPacket(&from, to.m_side, msg.get()))
            packets.emplace_back(msg->m_data, msg->m_data + msg->m_curSize);
        return packets;
    }
    // Processes one packet; the payload behind the header when it is accepted.
    static bool Feed(CNetChannel& to, const Packet& packet, std::string* payload = nullptr)
    {
        auto msg = NewBuffer();
        msg->SetData(packet.data(), static_cast<int>(packet.size()));
        if (!to.Process(msg.get()))
            return false;
        if (payload != nullptr)
            payload->assign(reinterpret_cast<const char*>(msg->m_data + msg->m_readCount), msg->BytesLeft());
        return true;
    }
    // Delivers everything waiting; the payloads of the accepted packets.
    static std::vector<std::string> Deliver(CNetChannel& to)
    {
        std::vector<std::string> payloads;
        for (const Packet& packet : Take(to))
        {
            std::string payload;
            if (Feed(to, packet, &payload))
                payloads.push_back(payload);
        }
        return payloads;
    }
    static void Send(CNetChannel& from, const char* unreliable)
    {
        auto data = NewBuffer();
        data->WriteData(unreliable, static_cast<int>(std::strlen(unreliable)));
        from.Transmit(data.get());
    }
    static bool CarriesBlock(const Packet& packet)
    {
        return (LoadU32(packet.data()) & 0x80000000u) != 0;
    }
    // The one packet waiting for a channel carries the reliable block, is accepted
    // and holds the given payload behind its header. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that a missing packet ends the test there.
    static void ExpectOneBlockPacket(CNetChannel& to, const std::string& expected)
    {
        auto packets = Take(to);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_TRUE(CarriesBlock(packets[0]));
        std::string payload;
        ASSERT_TRUE(Feed(to, packets[0], &payload));
        EXPECT_EQ(payload, expected);
    }
    // A client channel whose peer is over IP, where fewer sequence bits travel and
    // blocks must fit the datagram pieces.
    static void SetupIp(CNetChannel* channel)
    {
        SNetAddress remote;
        remote.m_type = NETADDR_IP;
        channel->Setup(NETSOCK_CLIENT, remote, 28001);
    }

    CNetChannel m_client, m_server;
};
} // namespace

TEST_F(NetChannelTest, FirstPacketsHaveSequenceOneAndTheClientAddsItsPortTag)
{
    Send(m_client, "u");
    auto up = Take(m_server);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(Hex(up[0].data(), static_cast<int>(up[0].size())), "01 00 00 00 00 00 00 00 60 6D 75");
    std::string payload;
    ASSERT_TRUE(Feed(m_server, up[0], &payload));
    EXPECT_EQ(payload, "u");
    Send(m_server, "d");
    auto down = Take(m_client);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(Hex(down[0].data(), static_cast<int>(down[0].size())), "01 00 00 00 01 00 00 00 64");
    ASSERT_TRUE(Feed(m_client, down[0]));
    EXPECT_EQ(m_client.m_incomingAcknowledged, 1);
}

TEST_F(NetChannelTest, StaleDuplicateAndFarAheadPacketsAreDropped)
{
    // Packets to the server: w1, w2, the port tag.
    struct Case
    {
        const char* packet;
        int accepted;
        int incoming; // afterwards
        int dropped;
    } cases[] = {
        {"0A 00 00 00 00 00 00 00 60 6D", 1, 10, 9},
        {"0A 00 00 00 00 00 00 00 60 6D", 0, 10, 9}, // a duplicate changes nothing
        {"0D 00 00 00 00 00 00 00 60 6D", 1, 13, 2},
        {"0C 00 00 00 00 00 00 00 60 6D", 0, 13, 2}, // stale
        {"0E 10 00 00 00 00 00 00 60 6D", 0, 13, 2}, // 4097 ahead: taken for a forgery
        {"0D 10 00 00 00 00 00 00 60 6D", 1, 13 + 4096, 4095},
        {"FF FF FF 7F 00 00 00 00 60 6D", 0, 13 + 4096, 4095}, // behind, in 31 bits
        {"0E 10 00 00 00 00 00", 0, 13 + 4096, 4095},          // shorter than its header
        {"0E 10 00 00 00 00 00 80 60 6D", 0, 13 + 4096, 4095}, // relAck announced, not there
        {"0E 10 00 00 05 00 00 00 60 6D", 0, 13 + 4096, 4095}, // acknowledges what was never sent
    };
    for (const Case& c : cases)
    {
        auto msg = FromHex(c.packet);
        EXPECT_EQ(m_server.Process(msg.get()), c.accepted) << c.packet;
        EXPECT_EQ(m_server.m_incomingSequence, c.incoming) << c.packet;
        EXPECT_EQ(m_server.m_dropped, c.dropped) << c.packet;
    }
}

TEST_F(NetChannelTest, SequencesKeepCountingPastWhatTheWireCarries)
{
    // Over IP 27 bits travel: 2^27 + 1 arrives as 1 and is still news.
    CNetChannel ip;
    SetupIp(&ip);
    ip.m_incomingSequence = (1 << 27) - 2;
    auto msg = FromHex("01 00 00 00 00 00 00 00");
    ASSERT_EQ(ip.Process(msg.get()), 1);
    EXPECT_EQ(ip.m_incomingSequence, (1 << 27) + 1);
    EXPECT_EQ(ip.m_dropped, 2);
    msg = FromHex("FF FF FF 07 00 00 00 00"); // 2^27 - 1: behind now
    EXPECT_EQ(ip.Process(msg.get()), 0);

    // Over the loopback 31 bits travel and wrap the same way.
    m_client.m_incomingSequence = 0x7ffffffe;
    msg = FromHex("01 00 00 00 00 00 00 00");
    ASSERT_EQ(m_client.Process(msg.get()), 1);
    EXPECT_EQ(static_cast<uint32_t>(m_client.m_incomingSequence), 0x80000001u);
}

TEST_F(NetChannelTest, TheReliableAcknowledgementGoesInEveryPacketAfterABlock)
{
    m_client.m_message.WriteString("R");
    Send(m_client, "u");
    ASSERT_NO_FATAL_FAILURE(ExpectOneBlockPacket(m_server, std::string("R\0u", 3)));
    // Not only in the next eight: a sender must be able to tell a lost block
    // from a confirmed one at any time.
    for (int i = 0; i < 20; ++i)
    {
        Send(m_server, "d");
        auto down = Take(m_client);
        ASSERT_EQ(down.size(), 1u);
        uint32_t w2 = LoadU32(down[0].data() + 4);
        EXPECT_EQ(w2, 0x80000001u) << i;
        EXPECT_EQ(LoadU32(down[0].data() + 8), 1u) << i;
        ASSERT_TRUE(Feed(m_client, down[0]));
    }
    EXPECT_FALSE(m_client.ReliableInFlight());
    EXPECT_EQ(m_client.m_reliableAcknowledged, 1);
}

TEST_F(NetChannelTest, OnlyTheMatchingReliableAcknowledgementConfirmsTheBlock)
{
    m_client.m_message.WriteString("first");
    Send(m_client, "");
    Deliver(m_server);
    Deliver(m_client); // nothing from the server yet
    Send(m_client, "");
    Send(m_client, "");
    ASSERT_TRUE(m_client.ReliableInFlight());
    // A smaller relAck (an older block) leaves it outstanding; so does a packet
    // that has not yet seen the block's sequence.
    auto older = FromHex("01 00 00 00 00 00 00 80 00 00 00 00");
    ASSERT_EQ(m_client.Process(older.get()), 1);
    EXPECT_TRUE(m_client.ReliableInFlight());
    EXPECT_EQ(m_client.m_reliableLost, 0);
    auto matching = FromHex("02 00 00 00 01 00 00 80 01 00 00 00");
    ASSERT_EQ(m_client.Process(matching.get()), 1);
    EXPECT_FALSE(m_client.ReliableInFlight());
}

TEST_F(NetChannelTest, ALostBlockGoesAgainWithTheNextDataAndArrivesOnce)
{
    m_client.m_message.WriteString("R1");
    Send(m_client, "a");
    ASSERT_EQ(Take(m_server).size(), 1u); // lost on the way
    Send(m_client, "b");                  // the peer acknowledges this one...
    EXPECT_EQ(Deliver(m_server), (std::vector<std::string>{"b"}));
    Send(m_server, "x"); // ...without having seen the block
    Deliver(m_client);
    EXPECT_EQ(m_client.m_reliableLost, 1);

    Send(m_client, "c");
    ASSERT_NO_FATAL_FAILURE(ExpectOneBlockPacket(m_server, std::string("R1\0c", 4)));
    Send(m_server, "y");
    Deliver(m_client);
    EXPECT_FALSE(m_client.ReliableInFlight());
    for (int i = 0; i < 5; ++i)
    {
        Send(m_client, "d");
        for (const Packet& packet : Take(m_server))
            EXPECT_FALSE(CarriesBlock(packet));
    }
}

TEST_F(NetChannelTest, ABlockThePeerHoldsIsNeverSentAgain)
{
    m_client.m_message.WriteString("R1");
    Send(m_client, "a");
    Deliver(m_server);
    // Every answer of the peer is lost for a while; the client goes on sending.
    for (int i = 0; i < 10; ++i)
    {
        Send(m_server, "x");
        Take(m_client);
        Send(m_client, "b");
        m_client.Transmit(nullptr); // nothing heard: without data nothing goes
        for (const Packet& packet : Take(m_server))
        {
            EXPECT_FALSE(CarriesBlock(packet)) << i;
            Feed(m_server, packet);
        }
    }
    EXPECT_TRUE(m_client.ReliableInFlight());
    Send(m_server, "x");
    Deliver(m_client);
    EXPECT_FALSE(m_client.ReliableInFlight());
}

TEST_F(NetChannelTest, ABlockOvertakenByALaterPacketIsStaleAndGoesAgain)
{
    m_client.m_message.WriteString("R1");
    Send(m_client, "a"); // sequence 1, with the block
    Send(m_client, "b"); // sequence 2
    auto up = Take(m_server);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_TRUE(Feed(m_server, up[1]));
    EXPECT_FALSE(Feed(m_server, up[0])); // arrives late: stale, the block with it
    Send(m_server, "x");
    Deliver(m_client);
    Send(m_client, "c");
    int blocks = 0;
    for (const Packet& packet : Take(m_server))
        if (Feed(m_server, packet) && CarriesBlock(packet))
            ++blocks;
    EXPECT_EQ(blocks, 1);
}

TEST_F(NetChannelTest, WithoutDataALostBlockIsFoundByABareHeaderAndSentAgain)
{
    m_client.m_message.WriteString("R1");
    m_client.Transmit(nullptr);
    ASSERT_EQ(Take(m_server).size(), 1u); // lost
    // Nothing heard since the block went: nothing at all is sent.
    m_client.Transmit(nullptr);
    EXPECT_TRUE(Take(m_server).empty());

    Send(m_server, "x"); // has not seen sequence 1
    Deliver(m_client);
    m_client.Transmit(nullptr);
    auto probe = Take(m_server);
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_FALSE(CarriesBlock(probe[0]));
    EXPECT_EQ(probe[0].size(), 10u); // the header alone
    ASSERT_TRUE(Feed(m_server, probe[0]));

    Send(m_server, "y"); // acknowledges the bare header, not the block
    Deliver(m_client);
    m_client.Transmit(nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectOneBlockPacket(m_server, std::string("R1\0", 3)));
}

TEST_F(NetChannelTest, OverflowAndBlocksThatCannotTravelMakeTheChannelFail)
{
    m_client.m_message.m_overflowed = 1;
    Send(m_client, "u");
    EXPECT_EQ(m_client.m_fatalError, 1);
    EXPECT_TRUE(Take(m_server).empty());

    // Over IP a block must fit eight pieces with their headers.
    CNetChannel ip;
    SetupIp(&ip);
    std::vector<uint8_t> big(8 * (1024 - 10) + 1, 1);
    ip.m_message.WriteData(big.data(), static_cast<int>(big.size()));
    ip.Transmit(nullptr);
    EXPECT_EQ(ip.m_fatalError, 1);
    EXPECT_EQ(ip.m_message.m_overflowed, 1);
}

TEST_F(NetChannelTest, UnreliableDataThatDoesNotFitBesideTheBlockIsLeftOut)
{
    std::vector<uint8_t> block(8000, 'r');
    m_client.m_message.WriteData(block.data(), 8000);
    std::string data(500, 'u');
    Send(m_client, data.c_str());
    auto up = Take(m_server);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].size(), 10u + 8000u);
}
