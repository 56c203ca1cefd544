// The in-process queues and the stress test that damages their traffic.
#include "NetFixture.h"

#include "runtime/api/ClientApi.h"
#include "net/Loopback.h"
#include "net/NetSockets.h"
#include "runtime/CVarList.h"
#include "runtime/Random.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

using nettest::CFakeClock;
using nettest::CScopedCVar;
using nettest::NewBuffer;

namespace
{
// Kept at file level because the print hook is a plain function pointer and cannot carry a fixture
// with it.
std::vector<std::string> s_printed;

// Formats the line as the console would get it, so tests can compare the finished text. Text
// beyond 511 characters is cut.
void RecordPrint(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    s_printed.emplace_back(text);
}

class LoopbackTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The queues outlive a single test, so they are emptied before and after each one; a
        // leftover packet would turn up in the next test's Drain.
        ClearLoopback();
        s_printed.clear();
        m_savedPrint = nettest::TestClient().m_pfnConsolePrint;
        nettest::TestClient().m_pfnConsolePrint = RecordPrint;
    }
    void TearDown() override
    {
        nettest::TestClient().m_pfnConsolePrint = m_savedPrint;
        ClearLoopback();
    }

    // Sends packet number n (its one byte) on a socket index.
    static void Send(int socketIndex, int n)
    {
        // The address is left as constructed, which is enough to route the packet to the loopback
        // queues.
        auto msg = NewBuffer();
        msg->WriteByte(n);
        SNetAddress loopback;
        SendNetPacket(&loopback, socketIndex, msg.get());
    }
    // Every packet waiting for a socket index, by number.
    static std::vector<int> Drain(int socketIndex)
    {
        std::vector<int> numbers;
        auto msg = NewBuffer();
        SNetAddress from;
        // Set to a wrong type on purpose, so the check in the loop proves that GetNetPacket fills
        // in the sender.
        from.m_type = NETADDR_IP;
        while (GetNetPacket(&from, socketIndex, msg.get()))
        {
            EXPECT_EQ(from.m_type, NETADDR_LOOPBACK);
            numbers.push_back(msg->m_data[0]);
        }
        return numbers;
    }

    void (*m_savedPrint)(const char*, ...) = nullptr;
};
} // namespace

TEST_F(LoopbackTest, AFifthUnreadPacketPushesOutTheOldest)
{
    // Packets sent on one socket index wait for the other. Each direction holds four, so the fifth
    // packet overwrites number 1 and 2 to 5 remain.
    for (int n = 1; n <= 5; ++n)
        Send(NETSOCK_SERVER, n);
    EXPECT_EQ(Drain(NETSOCK_CLIENT), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_TRUE(Drain(NETSOCK_SERVER).empty());
    Send(NETSOCK_CLIENT, 9);
    EXPECT_EQ(Drain(NETSOCK_SERVER), (std::vector<int>{9}));
}

TEST_F(LoopbackTest, StressDropsAQuarterInBothDirectionsAndSaysSo)
{
    CScopedCVar stress(net_stress, "net_stress", 1);
    // A fixed seed makes the random drops the same on each run.
    SeedRandom(12345);
    int delivered = 0;
    const int sent = 400;
    for (int n = 0; n < sent; ++n)
    {
        Send(n & 1, n & 0xff);
        // Emptied after each send, so that no packet is lost to a full queue and a missing one can
        // only be a stress drop.
        delivered += static_cast<int>(Drain((n & 1) ^ 1).size());
    }
    int dropped = sent - delivered;
    // A quarter of 400 is about 100. The limits of 50 and 200 leave room for chance but still
    // catch a rate that is far off.
    EXPECT_GT(dropped, sent / 8);
    EXPECT_LT(dropped, sent / 2);
    EXPECT_EQ(static_cast<int>(s_printed.size()), dropped);
    EXPECT_EQ(s_printed.front(), "STRESS: packet intentionally dropped");
}

TEST_F(LoopbackTest, StressReversesRunsTowardsTheClientOnly)
{
    CScopedCVar stress(net_stress, "net_stress", 2);
    SeedRandom(777);
    std::vector<int> order;
    for (int n = 0; n < 200; ++n)
    {
        // Numbers stay below 200, so they fit in the packet's single byte and can be compared as
        // they were sent.
        Send(NETSOCK_SERVER, n);
        for (int got : Drain(NETSOCK_CLIENT))
            order.push_back(got);
    }
    bool reversed = false, repeated = false;
    for (size_t i = 1; i < order.size(); ++i)
    {
        reversed |= order[i] < order[i - 1];
        // Also looks two places back, because a packet and its copy can have one held packet
        // between them, as in 7, 6, 7.
        repeated |= order[i] == order[i - 1] || (i > 1 && order[i] == order[i - 2]);
    }
    EXPECT_TRUE(reversed);
    // The packet that ends a hold goes once more after the run; the channel drops
    // the copy as a duplicate.
    EXPECT_TRUE(repeated);
    bool said = false;
    for (const std::string& line : s_printed)
        said |= line == "STRESS: started reversing messages";
    EXPECT_TRUE(said);

    // Towards the server nothing is reordered.
    s_printed.clear();
    std::vector<int> up;
    for (int n = 0; n < 200; ++n)
    {
        Send(NETSOCK_CLIENT, n);
        for (int got : Drain(NETSOCK_SERVER))
            up.push_back(got);
    }
    // Strictly rising, so a repeated packet would fail here just as a reordered one would. Gaps
    // would pass.
    for (size_t i = 1; i < up.size(); ++i)
        EXPECT_GT(up[i], up[i - 1]);
    for (const std::string& line : s_printed)
        EXPECT_NE(line, "STRESS: started reversing messages");
}

TEST_F(LoopbackTest, LocalDelayHoldsTheQueueForUpTo31Milliseconds)
{
    CFakeClock clock;
    clock.SetMs(1000);
    CScopedCVar delay(net_stress_delaylocal, "net_stress_delaylocal", 1);
    int waited = 0;
    // Packets start 100 ms apart, longer than the longest hold, so the queue is empty again before
    // the next one is sent.
    for (int n = 0; n < 20; ++n)
    {
        uint32_t start = 1000 + static_cast<uint32_t>(n) * 100;
        clock.SetMs(start);
        Send(NETSOCK_CLIENT, n);
        int ms = 0;
        // Moves the clock on by one millisecond for each empty poll, so ms ends as the time this
        // packet was held.
        while (Drain(NETSOCK_SERVER).empty())
        {
            ASSERT_LT(ms, 32);
            clock.SetMs(start + static_cast<uint32_t>(++ms));
        }
        waited += ms;
    }
    // A single packet may get a delay of 0, so the test asks only that the twenty together waited.
    EXPECT_GT(waited, 0);
}
