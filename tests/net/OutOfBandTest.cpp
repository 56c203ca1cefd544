// The connectionless texts: how they look on the wire and how their receivers
// split them.
#include "NetFixture.h"

#include "net/Loopback.h"
#include "net/NetSockets.h"
#include "net/OutOfBand.h"
#include "net/Protocol.h"
#include "runtime/ArgList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using nettest::Hex;
using nettest::NewBuffer;

namespace
{
std::string SendAndRead(const char* format, const char* argument)
{
    ClearLoopback();
    SNetAddress loopback;
    SendOutOfBandPrint(NETSOCK_CLIENT, &loopback, format, argument);
    auto msg = NewBuffer();
    SNetAddress from;
    EXPECT_EQ(GetNetPacket(&from, NETSOCK_SERVER, msg.get()), 1);
    return Hex(*msg);
}
} // namespace

TEST(OutOfBandTest, TextsGoBehindMinusOneWithoutTheirZeroByte)
{
    EXPECT_EQ(SendAndRead("%s", oob::PING), "FF FF FF FF 70 69 6E 67");
    EXPECT_EQ(SendAndRead(oob::GET_CHALLENGE, nullptr),
              "FF FF FF FF 67 65 74 5F 63 68 61 6C 6C 65 6E 67 65 0A");
    ClearLoopback();
}

TEST(OutOfBandTest, ReceiversSplitTheFirstLineIntoArguments)
{
    // The connect request with the default user name: six arguments.
    auto msg = NewBuffer();
    msg->WriteLong(-1);
    char text[256];
    std::snprintf(text, sizeof(text), oob::CONNECT, PROTOCOL_VERSION, 28000, 17, GetUserInfo());
    msg->WriteData(text, static_cast<int>(std::strlen(text)));
    const char* line = ReadOutOfBandLine(*msg);
    ASSERT_NE(line, nullptr);
    CArgList args;
    args.Parse(line);
    ASSERT_EQ(args.m_count, 6);
    EXPECT_STREQ(args.GetString(0), "connect");
    EXPECT_EQ(args.GetInt(1), 2);
    EXPECT_EQ(args.GetInt(2), 28000);
    EXPECT_EQ(args.GetInt(3), 17);
    EXPECT_STREQ(args.GetString(4), "name");
    EXPECT_STREQ(args.GetString(5), "\"Noname\"");

    // A server's answer: the command on the first line, its values on the second.
    auto info = NewBuffer();
    info->WriteLong(-1);
    std::snprintf(text, sizeof(text), oob::INFO, "My host", "start", 1, 8);
    info->WriteData(text, static_cast<int>(std::strlen(text)));
    EXPECT_STREQ(ReadOutOfBandLine(*info), "info");
    CArgList values;
    values.Parse(info->ReadString());
    ASSERT_EQ(values.m_count, 4);
    EXPECT_STREQ(values.GetString(0), "My host");
    EXPECT_EQ(values.GetInt(3), 8);

    // A channel packet is no out-of-band packet.
    auto channel = NewBuffer();
    channel->WriteLong(1);
    EXPECT_EQ(ReadOutOfBandLine(*channel), nullptr);
}
