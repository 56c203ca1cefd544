// Two channels exchanging numbered reliable messages beside unreliable data while
// the link drops and reorders packets: every reliable message must arrive exactly
// once and in order. Once over the loopback queues with the stress test on, once
// over real UDP on 127.0.0.1 through a relay that loses and swaps datagrams.
#include "NetFixture.h"

#include "runtime/api/ClientApi.h"
#include "net/Loopback.h"
#include "net/NetChannel.h"
#include "net/NetSockets.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "runtime/CVarList.h"
#include "runtime/Random.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using nettest::CFakeClock;
using nettest::CScopedCVar;
using nettest::NewBuffer;

namespace
{
// Each endpoint wraps one channel and in every frame parses what has arrived, tops up its reliable
// queue and transmits, so a test only alternates the two sides until both are done. A message's
// number decides its filler bytes, which lets the receiver check content without sharing state
// with the sender. Errors are gathered as text during the run and judged after the loop, whose
// limits turn a stalled channel into a short count. The UDP test puts a relay between the sides
// and has to pump it after each frame.
constexpr int MESSAGES = 300;
int s_stressLines = 0;

// Counts calls and ignores their text, so any console print made while it is installed adds to the
// total.
void CountStressLine(const char*, ...)
{
    ++s_stressLines;
}
constexpr int RELIABLE_ID = 0x52;
constexpr int UNRELIABLE_ID = 0x55;

// Sender and receiver at once: m_next is the next number to queue, m_lastReceived the last one
// taken in order. They start at 1 and 0, so message 1 is the first that fits. The padding must be
// above zero, since it is the modulus for the lengths.
class CEndpoint
{
  public:
    CEndpoint(int side, SNetAddress remote, int padding) : m_padding(padding)
    {
        m_channel.Setup(side, remote, side == NETSOCK_CLIENT ? 28001 : 28000);
    }

    void Frame()
    {
        auto msg = NewBuffer();
        SNetAddress from;
        while (GetNetPacket(&from, m_channel.m_side, msg.get()))
        {
            // Process leaves the read position behind the header, where Parse starts. A packet the
            // channel refuses is skipped whole.
            if (m_channel.Process(msg.get()))
                Parse(*msg);
        }
        // Reliable messages of changing sizes, some large enough to need pieces.
        while (m_next <= MESSAGES && m_channel.m_message.m_curSize < m_padding * 2)
        {
            // A message takes 7 bytes plus this length. With padding 64 the first four lengths are
            // 37, 10, 47 and 20, which bring an empty queue to 44, 61, 115 and 142 bytes; 142 is
            // past the limit of 128, so filling stops. The limit is tested before a message is
            // added, so the last one may overshoot it.
            int length = (m_next * 37) % m_padding;
            m_channel.m_message.WriteByte(RELIABLE_ID);
            m_channel.m_message.WriteLong(m_next);
            m_channel.m_message.WriteShort(length);
            // The cast keeps the low byte of the number: message 300 is filled with 44, the value
            // Parse gets from number & 0xff.
            std::vector<uint8_t> pad(static_cast<size_t>(length), static_cast<uint8_t>(m_next));
            m_channel.m_message.WriteData(pad.data(), length);
            ++m_next;
        }
        // Laid out like a reliable message with an empty body, so one parser reads both kinds.
        // Transmit still runs once the last message is queued, because a lost block has to be sent
        // again.
        auto datagram = NewBuffer();
        datagram->WriteByte(UNRELIABLE_ID);
        datagram->WriteLong(++m_frame);
        datagram->WriteShort(0);
        m_channel.Transmit(datagram.get());
    }

    // Only the in-order branch of Parse moves this count, so gaps keep it short of MESSAGES.
    // Damaged bytes and duplicates show up in Errors instead.
    bool Done() const { return m_lastReceived == MESSAGES; }
    int LastReceived() const { return m_lastReceived; }
    const std::vector<std::string>& Errors() const { return m_errors; }
    const CNetChannel& Channel() const { return m_channel; }

  private:
    void Parse(CMsgBuffer& msg)
    {
        for (;;)
        {
            int id = msg.ReadByte();
            if (id == -1)
                return;
            int number = msg.ReadLong();
            int length = msg.ReadShort();
            // After a bad id or length the start of the next message is unknown, so the rest of
            // the packet is given up.
            if ((id != RELIABLE_ID && id != UNRELIABLE_ID) || length < 0 || length > msg.BytesLeft())
            {
                m_errors.push_back("malformed packet");
                return;
            }
            for (int i = 0; i < length; ++i)
            {
                if (msg.ReadByte() != (number & 0xff))
                    m_errors.push_back("damaged message " + std::to_string(number));
            }
            if (id != RELIABLE_ID)
                continue;
            // After 5 only 6 is accepted. A second 5 or an early 7 is logged and leaves the count
            // at 5, so the numbers behind a gap are logged too until 6 turns up.
            if (number != m_lastReceived + 1)
                m_errors.push_back("message " + std::to_string(number) + " after " +
                                   std::to_string(m_lastReceived));
            else
                m_lastReceived = number;
        }
    }

    CNetChannel m_channel;
    int m_padding;
    int m_next = 1;
    int m_frame = 0;
    int m_lastReceived = 0;
    std::vector<std::string> m_errors;
};

void ExpectClean(const CEndpoint& side, const char* name)
{
    EXPECT_TRUE(side.Done()) << name << " received " << side.LastReceived() << " of " << MESSAGES;
    // gtest evaluates the streamed text only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(side.Errors().empty()) << name << ": " << side.Errors().front();
    EXPECT_EQ(side.Channel().m_fatalError, 0) << name;
}
} // namespace

TEST(SoakTest, ReliableMessagesSurviveTheLoopbackStressTest)
{
    // Packets left in the queues by an earlier test would be read as part of this run.
    ClearLoopback();
    CFakeClock clock;
    CScopedCVar stress(net_stress, "net_stress", 2);
    CScopedCVar delay(net_stress_delaylocal, "net_stress_delaylocal", 1);
    SeedRandom(4242);
    s_stressLines = 0;
    auto savedPrint = nettest::TestClient().m_pfnConsolePrint;
    nettest::TestClient().m_pfnConsolePrint = CountStressLine;
    SNetAddress loopback;
    auto client = std::make_unique<CEndpoint>(NETSOCK_CLIENT, loopback, 64);
    auto server = std::make_unique<CEndpoint>(NETSOCK_SERVER, loopback, 64);
    uint32_t now = 0;
    int frames = 0;
    for (; frames < 20000 && !(client->Done() && server->Done()); ++frames)
    {
        // Fake time advances 7 ms a frame, so the 20000 frames cover at most 140 seconds of it.
        clock.SetMs(now += 7);
        server->Frame();
        client->Frame();
    }
    nettest::TestClient().m_pfnConsolePrint = savedPrint;
    ExpectClean(*client, "client");
    ExpectClean(*server, "server");
    EXPECT_GT(s_stressLines, 100); // the link was really damaged
    ClearLoopback();
}

namespace
{
// Forwards datagrams between the two sockets, losing some and swapping others.
class CLossyRelay
{
  public:
    CLossyRelay(const SNetAddress& client, const SNetAddress& server) : m_client(client), m_server(server)
    {
        // The port is picked when the socket opens, so the address both endpoints send to has to
        // be asked for afterwards.
        m_socket = OpenSocket("127.0.0.1", -1);
        plat::SSockAddr bound;
        plat::GetSocketAddress(m_socket, &bound);
        m_address.FromSockaddr(bound);
    }
    ~CLossyRelay() { plat::CloseSocket(m_socket); }
    const SNetAddress& Address() const { return m_address; }
    int Lost() const { return m_lost; }
    int FullPieces() const { return m_pieces; }

    void Pump()
    {
        uint8_t buffer[2048];
        plat::SSockAddr source;
        int length;
        while ((length = plat::ReceiveDatagram(m_socket, buffer, sizeof(buffer), &source)) >= 0)
        {
            SNetAddress from;
            from.FromSockaddr(source);
            // The source alone gives the direction: what does not come from the client goes to the
            // client.
            const SNetAddress& to = from.Equals(m_client) ? m_server : m_client;
            // Counted before the roll, so full pieces that are then lost are included.
            if (length == 1024)
                ++m_pieces;
            // Below 15 the datagram is lost, from 15 to 24 it is held back if the slot is free,
            // and otherwise it goes on at once.
            int roll = Random() % 100;
            if (roll < 15)
            {
                ++m_lost;
                continue;
            }
            std::vector<uint8_t> datagram(buffer, buffer + length);
            if (roll < 25 && !m_holding)
            {
                // One slot serves both directions, so the destination is kept with the bytes. It
                // stays filled across Pump calls until another datagram is forwarded.
                m_held = datagram;
                m_heldTo = to;
                m_holding = true;
                continue;
            }
            // With rolls 20, 5 and 18 for A, B and C, A is held, B is lost without releasing it,
            // and C finds the slot taken and is forwarded, followed by A.
            Forward(datagram, to);
            if (m_holding)
            {
                Forward(m_held, m_heldTo); // now behind a later one
                m_holding = false;
            }
        }
    }

  private:
    void Forward(const std::vector<uint8_t>& datagram, const SNetAddress& to)
    {
        plat::SSockAddr address;
        to.ToSockaddr(&address);
        plat::SendDatagram(m_socket, datagram.data(), static_cast<int>(datagram.size()), address);
    }

    plat::SocketHandle m_socket = 0;
    SNetAddress m_address, m_client, m_server;
    std::vector<uint8_t> m_held;
    SNetAddress m_heldTo;
    bool m_holding = false;
    int m_lost = 0;
    int m_pieces = 0;
};

SNetAddress BoundAddress(plat::SocketHandle socket)
{
    plat::SSockAddr bound;
    plat::GetSocketAddress(socket, &bound);
    SNetAddress address;
    address.FromSockaddr(bound);
    return address;
}
} // namespace

TEST(SoakTest, ReliableMessagesSurviveALossyUdpLink)
{
    g_sockets[NETSOCK_CLIENT] = OpenSocket("127.0.0.1", -1);
    g_sockets[NETSOCK_SERVER] = OpenSocket("127.0.0.1", -1);
    SeedRandom(99);
    {
        CLossyRelay relay(BoundAddress(g_sockets[NETSOCK_CLIENT]), BoundAddress(g_sockets[NETSOCK_SERVER]));
        // Blocks of several pieces: messages carry up to 1500 bytes of padding.
        auto client = std::make_unique<CEndpoint>(NETSOCK_CLIENT, relay.Address(), 1500);
        auto server = std::make_unique<CEndpoint>(NETSOCK_SERVER, relay.Address(), 1500);
        // Real sockets run in real time, so a wall clock limit stands beside the frame limit.
        // Leaving early still reaches the checks, which report how far each side got.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int frames = 0; frames < 20000 && !(client->Done() && server->Done()); ++frames)
        {
            client->Frame();
            relay.Pump();
            server->Frame();
            relay.Pump();
            if (std::chrono::steady_clock::now() > deadline)
                break;
        }
        ExpectClean(*client, "client");
        ExpectClean(*server, "server");
        // Without these two counts the test could pass on a link that lost hardly anything.
        EXPECT_GT(relay.Lost(), 10);
        EXPECT_GT(relay.FullPieces(), 10); // blocks went in several pieces
    }
    for (plat::SocketHandle& socket : g_sockets)
    {
        plat::CloseSocket(socket);
        socket = 0;
    }
}
