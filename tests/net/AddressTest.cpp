/*
 * Checks how network addresses are read from text, printed, compared and turned into socket
 * addresses and back, and how socket error codes get their names. SNetAddress carries a type, and
 * loopback, broadcast and IP peers follow different rules in these conversions. Ports are held in
 * network byte order, so the tests go through NetPortToNetwork and NetPortToHost wherever they set
 * or read a real port number. The parsers return 1 on success and 0 on failure.
 */
#include "net/NetAddress.h"
#include "net/NetSockets.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Takes the port in host order and stores it in network order, as ToString and ToSockaddr expect
// it.
SNetAddress Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port)
{
    SNetAddress address;
    address.m_type = NETADDR_IP;
    address.m_ip[0] = a, address.m_ip[1] = b, address.m_ip[2] = c, address.m_ip[3] = d;
    address.m_port = NetPortToNetwork(port);
    return address;
}
} // namespace

TEST(NetAddressTest, TextForms)
{
    SNetAddress loopback;
    // A default-constructed address is the loopback type, which prints as a word without a port.
    EXPECT_STREQ(loopback.ToString(), "loopback");
    EXPECT_STREQ(Ip(127, 0, 0, 1, 27999).ToString(), "127.0.0.1:27999");

    // Without a port the text form ends in ":0". For 93536 the low 16 bits remain: 93536 - 65536 =
    // 28000.
    struct Case
    {
        const char* text;
        int result;
        const char* asText;
    } cases[] = {
        {"localhost", 1, "loopback"},
        {"127.0.0.1:27999", 1, "127.0.0.1:27999"},
        {"10.1.2.3", 1, "10.1.2.3:0"},
        {"10.1.2.3:5:27999", 1, "10.1.2.3:27999"}, // the last ':' gives the port
        {"10.1.2.3:93536", 1, "10.1.2.3:28000"},   // the port is taken as 16 bits
        {"300.1.2.3", 0, nullptr},                 // no dotted address: no success
        {"1.2.3.4x", 0, nullptr},
        {"", 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SNetAddress address;
        EXPECT_EQ(address.FromString(c.text), c.result) << c.text;
        if (c.result)
        {
            EXPECT_STREQ(address.ToString(), c.asText) << c.text;
        }
    }
}

TEST(NetAddressTest, AddressTextsAreBoundedTo127Characters)
{
    std::string text = "127.0.0.1:";
    // The prefix has 10 characters and the port 5, so 112 zeros fill the text up to 127. Leading
    // zeros keep the port's value at 27999.
    text += std::string(127 - text.size() - 5, '0') + "27999";
    ASSERT_EQ(text.size(), 127u);
    plat::SSockAddr out;
    ASSERT_EQ(StringToSockaddr(text.c_str(), &out), 1);
    EXPECT_EQ(NetPortToHost(out.port), 27999);
    // One more zero right after the ':' makes 128 characters without changing the value, so only
    // the length can be the reason for the refusal.
    text.insert(10, "0");
    EXPECT_EQ(StringToSockaddr(text.c_str(), &out), 0);
    EXPECT_EQ(out.port, 0); // cleared, nothing half-filled
}

// "localhost" is answered without the resolver, so it holds on a machine with no
// hosts file as well.
TEST(NetAddressTest, NamesResolveAndTheLocalHostByAddressIsAnIpPeer)
{
    // With several colons the part after the last one is the port here too, so "localhost:0:28000"
    // gives 28000.
    struct Case
    {
        const char* text;
        uint8_t ip[4];
        uint16_t port;
    } cases[] = {
        {"localhost:5", {127, 0, 0, 1}, 5},
        {"localhost", {127, 0, 0, 1}, 0},
        {"localhost:0:28000", {127, 0, 0, 1}, 28000},
        {"127.0.0.1:27999", {127, 0, 0, 1}, 27999},
    };
    for (const Case& c : cases)
    {
        plat::SSockAddr out;
        ASSERT_EQ(StringToSockaddr(c.text, &out), 1) << c.text;
        EXPECT_EQ(std::memcmp(out.ip, c.ip, 4), 0) << c.text;
        EXPECT_EQ(NetPortToHost(out.port), c.port) << c.text;
    }
    SNetAddress address;
    ASSERT_EQ(address.FromString("127.0.0.1"), 1);
    EXPECT_EQ(address.m_type, NETADDR_IP);
}

TEST(NetAddressTest, EqualityWithAndWithoutThePort)
{
    SNetAddress loop1, loop2, broadcast1, broadcast2;
    broadcast1.m_type = broadcast2.m_type = NETADDR_BROADCAST;
    // Gives the two broadcast addresses different ports; they must still be equal, because the
    // port matters for IP peers only.
    broadcast2.m_port = 7;
    // For IP peers Equals compares the port and EqualsBase leaves it out, so ports 5 and 6 on one
    // host give 0 and 1. Different types are unequal in both.
    struct Case
    {
        SNetAddress a, b;
        int equals, equalsBase;
    } cases[] = {
        {loop1, loop2, 1, 1},
        {broadcast1, broadcast2, 1, 1},
        {loop1, broadcast1, 0, 0},
        {Ip(1, 2, 3, 4, 5), Ip(1, 2, 3, 4, 5), 1, 1},
        {Ip(1, 2, 3, 4, 5), Ip(1, 2, 3, 4, 6), 0, 1},
        {Ip(1, 2, 3, 4, 5), Ip(1, 2, 3, 9, 5), 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a.Equals(c.b), c.equals) << c.a.ToString() << " " << c.b.ToString();
        EXPECT_EQ(c.a.EqualsBase(c.b), c.equalsBase);
    }
}

TEST(NetAddressTest, SocketAddressesOfEachType)
{
    plat::SSockAddr out;
    SNetAddress broadcast;
    broadcast.m_type = NETADDR_BROADCAST;
    broadcast.m_port = NetPortToNetwork(28001);
    broadcast.ToSockaddr(&out);
    // The AND is 255 only when each of the four bytes is 255.
    EXPECT_EQ(out.ip[0] & out.ip[1] & out.ip[2] & out.ip[3], 255);
    EXPECT_EQ(NetPortToHost(out.port), 28001);
    // The variable still holds the broadcast address, so the zeros below show that a loopback
    // address overwrites it.
    SNetAddress().ToSockaddr(&out);
    EXPECT_EQ(out.ip[0] | out.ip[3] | out.port, 0);
    Ip(9, 8, 7, 6, 5).ToSockaddr(&out);
    SNetAddress back;
    // The way back must restore type, bytes and port, since Equals looks at them for an IP peer.
    back.FromSockaddr(out);
    EXPECT_EQ(back.Equals(Ip(9, 8, 7, 6, 5)), 1);
}

TEST(NetAddressTest, SocketErrorNames)
{
    struct Case
    {
        int code;
        const char* name;
    } cases[] = {{0, "OK"},
                 {10035, "WSAEWOULDBLOCK"},
                 {10048, "WSAEADDRINUSE"},
                 {10093, "WSANOTINITIALISED"},
                 {11001, "WSAHOST_NOT_FOUND"},
                 {11004, "WSANO_DATA"},
                 {10065, "OK"}, // a code without a name in the table
                 {10090, "OK"}};
    for (const Case& c : cases)
        EXPECT_STREQ(plat::SocketErrorName(c.code), c.name) << c.code;
    // The form without an argument names the last socket error, so the code has to be set first.
    plat::SetLastSocketError(10049);
    EXPECT_STREQ(SocketErrorName(), "WSAEADDRNOTAVAIL");
}
