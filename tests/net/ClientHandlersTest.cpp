// The network client: what each server message hands to the client library, what
// it refuses to take from its server (the connection ends, the program goes on),
// the frame ring, and the states, retries and time-out of the connection.
#include "NetFakes.h"
#include "NetFixture.h"
#include "net/Loopback.h"
#include "net/NameRegistry.h"
#include "net/NetClient.h"
#include "net/NetSockets.h"
#include "net/PackedRecords.h"
#include "net/SvcMessages.h"
#include "runtime/ArgList.h"
#include "runtime/CVarList.h"
#include "runtime/api/Timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace nettest;

namespace
{
class ClientHandlersTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_pNameRegistry = &m_registry;
        m_client = std::make_unique<CNetClient>();
        g_pNetClient = m_client.get();
    }
    void TearDown() override
    {
        g_pNetClient = nullptr;
        m_client.reset();
        g_pNameRegistry = nullptr;
        ClearLoopback();
    }

    void Connected()
    {
        m_client->m_state = NETCL_CONNECTED;
        CopyName("localhost");
        m_client->m_channel.Setup(NETSOCK_CLIENT, SNetAddress{}, 28001);
    }
    void CopyName(const char* name) { std::snprintf(m_client->m_serverName, 260, "%s", name); }

    // The packet's messages as the channel leaves them.
    void Parse(const std::function<void(CMsgBuffer&)>& write)
    {
        m_client->m_incoming.Clear();
        write(m_client->m_incoming);
        m_client->m_incoming.m_readCount = 0;
        m_client->ParseServerPacket();
    }

    bool Refused() const
    {
        return m_client->m_state == NETCL_DISCONNECTED &&
               Contains(m_world.m_console.m_queued, "connection_error (Bad server message)");
    }

    CNetWorld m_world;
    CFakeClock m_clock;
    CNameRegistry m_registry;
    CScopedCVar m_local{sv_localhost, "sv_localhost", 1};
    std::unique_ptr<CNetClient> m_client;
};
} // namespace

TEST_F(ClientHandlersTest, MessagesReachTheClientLibrary)
{
    using Writer = std::function<void(CMsgBuffer&)>;
    SClientFX fx;
    fx.m_kind = 2;
    fx.m_flags = 2;
    fx.m_value = 9;
    SClientInfo info{};
    info.m_name.Assign("Bob");
    struct Case
    {
        const char* name;
        Writer write;
        std::vector<std::string> calls;
        std::vector<std::string> lines = {}; // console lines run
    } cases[] = {
        {"game status without a location",
         [](CMsgBuffer& m) { WriteSvcGameStatus(m, 5, 3, ""); },
         {"OnGameStatus", "SetClientNumber 3"}},
        {"game status with a location",
         [](CMsgBuffer& m) { WriteSvcGameStatus(m, 5, 1, "town"); },
         {"OnGameStatus", "SetClientNumber 1", "ShowText ", "ShowText "}},
        {"a foreign console line is skipped, the next message read",
         [](CMsgBuffer& m) { WriteSvcStuffText(m, "exit"), WriteSvcSFX(m, 4); },
         {"PlaySfx 4"}},
        {"a line of the join download runs",
         [](CMsgBuffer& m)
         { WriteSvcStuffText(m, "cmd fetch_sounds 1 0"), WriteSvcStuffText(m, "load_all 1 0"); },
         {},
         {"cmd fetch_sounds 1 0", "load_all 1 0"}},
        {"effects up to the packet's end",
         [&](CMsgBuffer& m)
         {
             SClientFX two[2] = {fx, fx};
             two[1].m_value = 8;
             WriteSvcClientFX(m, two, 2, 0);
         },
         {"AddClientFX 2 9 ", "AddClientFX 2 8 "}},
        {"client information and a departure",
         [&](CMsgBuffer& m) { WriteSvcClientInfo(m, 2, info), WriteSvcClientLeft(m, 3); },
         {"SetClientInfo 2 Bob", "SetClientInfo 3 (left)"}},
        {"zombies and removed items",
         [](CMsgBuffer& m)
         {
             int32_t ids[] = {4, 5};
             int32_t flags[] = {1, 0};
             WriteSvcZombies(m, ids, flags, 2);
             int32_t items[] = {7};
             WriteSvcItemZombies(m, items, 1);
         },
         {"RemoveObject 4 1", "RemoveObject 5 0", "RemoveItem 7"}},
        {"camera, weather, status text",
         [](CMsgBuffer& m) {
             WriteSvcCameraPosition(m, 10, 20), WriteSvcWeatherImmediate(m, 2), WriteSvcStatusString(m, "hi");
         },
         {"SetCameraPosition 10 20 0", "SetWeather 2", "SetStatusText hi"}},
        {"a baseline with its display-name id and kind",
         [](CMsgBuffer& m)
         {
             SObjectState state{};
             state.m_id = 6;
             WriteSvcSpawnBaseline(m, state, 11, 12);
         },
         {"SetObjectBaseline 6", "PlaceObject 6 11 12"}},
    };
    for (const Case& k : cases)
    {
        Connected();
        m_world.m_client.m_calls.clear();
        m_world.m_console.m_lines.clear();
        Parse(k.write);
        EXPECT_EQ(m_world.m_client.m_calls, k.calls) << k.name;
        EXPECT_EQ(m_world.m_console.m_lines, k.lines) << k.name;
        EXPECT_EQ(m_client->m_state, NETCL_CONNECTED) << k.name;
    }
}

TEST_F(ClientHandlersTest, PrintDisconnectPrintPrintsOnceAndEndsTheConnection)
{
    Connected();
    Parse([](CMsgBuffer& m) { WriteSvcPrint(m, "one %s"), WriteSvcDisconnect(m), WriteSvcPrint(m, "two"); });
    EXPECT_TRUE(Contains(m_world.m_printed, "one %s"));
    EXPECT_FALSE(Contains(m_world.m_printed, "two"));
    EXPECT_EQ(m_client->m_state, NETCL_DISCONNECTED);
    EXPECT_TRUE(Contains(m_world.m_console.m_queued, "connection_error (Server quit.)"));
}

TEST_F(ClientHandlersTest, WhatTheClientDoesNotTakeEndsTheConnection)
{
    m_registry.SetSyncedVar("sv_fps", "35");
    SText260 known("known.wav");
    m_registry.RegisterSound(known, nullptr); // handle 100
    using Writer = std::function<void(CMsgBuffer&)>;
    const std::string longName(118, 'a');
    struct Case
    {
        const char* name;
        Writer write;
        bool refused;
    } cases[] = {
        {"illegible id", [](CMsgBuffer& m) { m.WriteByte(SVC_TurnBaseMode); }, true},
        {"id 33", [](CMsgBuffer& m) { m.WriteByte(33); }, true},
        {"client number 8", [](CMsgBuffer& m) { WriteSvcGameStatus(m, 1, 8, ""); }, true},
        {"client info 9",
         [](CMsgBuffer& m) { m.WriteByte(SVC_ClientInfo), m.WriteByte(9), m.WriteByte(0), m.WriteByte(0); },
         true},
        {"location with a folder", [](CMsgBuffer& m) { WriteSvcGameStatus(m, 1, 0, "..\\saves"); }, true},
        {"location with a drive", [](CMsgBuffer& m) { WriteSvcGameStatus(m, 1, 0, "c:town"); }, true},
        {"location of 118 characters", [&](CMsgBuffer& m) { WriteSvcGameStatus(m, 1, 0, longName.c_str()); },
         true},
        {"location of 117 characters",
         [&](CMsgBuffer& m) { WriteSvcGameStatus(m, 1, 0, longName.c_str() + 1); }, false},
        {"a variable that is not replicated", [](CMsgBuffer& m) { WriteSvcSyncCVar(m, "cl_username", "x"); },
         true},
        {"a replicated variable", [](CMsgBuffer& m) { WriteSvcSyncCVar(m, "sv_fps", "20"); }, false},
        {"a negative sound index", [](CMsgBuffer& m) { WriteSvcSoundString(m, "-1 (a.wav)"); }, true},
        {"a sound outside the folders", [](CMsgBuffer& m) { WriteSvcSoundString(m, "3 (..\\a.wav)"); }, true},
        {"a sound with a drive", [](CMsgBuffer& m) { WriteSvcSoundString(m, "3 (c:\\a.wav)"); }, true},
        {"a known sound under another handle", [](CMsgBuffer& m) { WriteSvcSoundString(m, "7 (known.wav)"); },
         true},
        {"a sound", [](CMsgBuffer& m) { WriteSvcSoundString(m, "7 (snd\\b.wav)"); }, false},
        {"129 monster statistics",
         [](CMsgBuffer& m) { m.WriteByte(SVC_MonsterStatistics), m.WriteByte(129); }, true},
        {"41 dialog answers",
         [](CMsgBuffer& m)
         {
             SDialogState state{};
             state.m_changed = 1;
             state.m_answerCount = 40;
             WriteSvcDlgData(m, state);
             m.m_data[1 + 4 + 2] = 41; // the count after the marker and the phrase
         },
         true},
    };
    for (const Case& k : cases)
    {
        Connected();
        m_world.m_console.m_queued.clear();
        Parse(k.write);
        EXPECT_EQ(Refused(), k.refused) << k.name;
    }
    EXPECT_EQ(m_registry.FindSound("snd\\b.wav") >= 0, true);
}

TEST_F(ClientHandlersTest, ARefusalIsPrintedWithOnePrefix)
{
    m_registry.RegisterSound(SText260("known.wav"), nullptr); // handle 100
    using Writer = std::function<void(CMsgBuffer&)>;
    struct Case
    {
        Writer write;
        std::string printed;
    } cases[] = {
        // The client's own refusal, which names the client itself.
        {[](CMsgBuffer& m) { WriteSvcSyncCVar(m, "cl_username", "x"); },
         "Client : the server set a variable that is not replicated"},
        // The name registry's, which does not.
        {[](CMsgBuffer& m) { WriteSvcSoundString(m, "7 (known.wav)"); },
         "Client : Forced index 7 does not match index 100 for sound known.wav"},
    };
    for (const Case& k : cases)
    {
        Connected();
        m_world.m_printed.clear();
        Parse(k.write);
        ASSERT_FALSE(m_world.m_printed.empty());
        EXPECT_EQ(m_world.m_printed[0], k.printed);
        EXPECT_EQ(m_client->m_state, NETCL_DISCONNECTED);
    }
}

TEST_F(ClientHandlersTest, AFrameAgainstAFrameNoLongerInTheRingStaysInvalid)
{
    Connected();
    m_client->m_frames[5].m_serverFrame = 21;
    Parse(
        [](CMsgBuffer& m)
        {
            WriteSvcFrameHeader(m, 40, 37, 0);
            m.WriteDeltaListEnd();
            m.WriteDeltaListEnd();
        });
    EXPECT_EQ(m_client->m_frames[40 & 15].m_serverFrame, 40);
    EXPECT_EQ(m_client->m_frames[40 & 15].m_valid, 0);
    EXPECT_EQ(m_client->m_state, NETCL_CONNECTED);
    Parse(
        [](CMsgBuffer& m)
        {
            WriteSvcFrameHeader(m, 41, 40, 0);
            m.WriteDeltaListEnd();
            m.WriteDeltaListEnd();
        });
    EXPECT_EQ(m_client->m_state, NETCL_ACTIVE);
}

TEST_F(ClientHandlersTest, ConnectionStatesRetriesAndTimeOut)
{
    // Dedicated: nothing runs, not even the library's frame.
    {
        CScopedCVar dedicated(sv_dedicated, "sv_dedicated", 1);
        CTimer timer(10, 0.01f);
        m_client->Frame(&timer);
        EXPECT_EQ(m_client->m_frameCount, 0);
    }
    // With the local server the first frame asks it at once, without a challenge.
    CTimer timer(10, 0.01f);
    m_client->Frame(&timer);
    EXPECT_EQ(m_client->m_state, NETCL_CONNECTING);
    EXPECT_STREQ(m_client->m_serverName, "localhost");
    ASSERT_EQ(g_loopbacks[NETSOCK_SERVER].send, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_loopbacks[NETSOCK_SERVER].slots[0].data) + 4, 10),
              "connect 2 ");

    // A remote server: asked at once, then every 3000 ms.
    CopyName("127.0.0.1:29999");
    m_client->m_lastRetry = -9999;
    int asks = 0;
    for (int ms : {0, 2999, 3000, 5999, 6000})
    {
        m_client->m_time = static_cast<float>(ms);
        m_world.m_printed.clear();
        m_client->RetryConnect();
        asks += Contains(m_world.m_printed, "Client : Connecting to 127.0.0.1:29999...") ? 1 : 0;
    }
    EXPECT_EQ(asks, 3);
    // A name that does not resolve ends the attempt.
    CopyName("no such host name .");
    m_client->m_time = 20000;
    m_client->RetryConnect();
    EXPECT_EQ(m_client->m_state, NETCL_DISCONNECTED);

    // Answers from another address, or while not connecting, change nothing.
    m_client->m_state = NETCL_CONNECTING;
    CopyName("localhost");
    m_client->m_from = SNetAddress{};
    m_client->m_from.m_type = NETADDR_IP;
    m_client->m_incoming.Clear();
    m_client->m_incoming.WriteLong(-1);
    m_client->m_incoming.WriteData("challenge 55", 12);
    m_client->ConnectionlessPacket();
    EXPECT_EQ(m_client->m_challenge, 0);
    // Disconnecting while still connecting sends nothing.
    m_world.m_printed.clear();
    m_client->Disconnect();
    EXPECT_TRUE(m_world.m_printed.empty());

    // Three seconds of silence, then 301 more silent frames.
    Connected();
    m_client->m_channel.m_lastReceived = 0;
    m_client->m_time = 3001;
    for (int i = 0; i < 300; ++i)
        m_client->ReadPackets();
    EXPECT_EQ(m_client->m_state, NETCL_CONNECTED);
    m_client->ReadPackets();
    EXPECT_EQ(m_client->m_state, NETCL_DISCONNECTED);
    EXPECT_TRUE(Contains(m_world.m_console.m_queued, "connection_error (Server connection timed out)"));
}

TEST_F(ClientHandlersTest, AReconnectAsksForAChallengeAtTheNextFrameInTheFirstSeconds)
{
    // The local server restarts half a second into the run.
    Connected();
    Parse([](CMsgBuffer& m) { WriteSvcReconnect(m); });
    EXPECT_EQ(m_client->m_state, NETCL_CONNECTING);
    EXPECT_TRUE(Contains(m_world.m_client.m_calls, "ClearGameState"));
    ClearLoopback();
    m_world.m_printed.clear();
    CTimer timer(500, 0.5f);
    m_client->Frame(&timer);
    EXPECT_TRUE(Contains(m_world.m_printed, "Client : Connecting to localhost..."));
    ASSERT_EQ(g_loopbacks[NETSOCK_SERVER].send, 1);
    const SLoopMessage& sent = g_loopbacks[NETSOCK_SERVER].slots[0];
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(sent.data) + 4, static_cast<std::size_t>(sent.length - 4)),
        "get_challenge\n");
}

// A remote server numbers its sounds from scratch on each start and sends the whole
// list in the join; a client that kept the numbers of the server before (or of the
// same one before it restarted for another level) refused the first sound that had
// moved. The process's own server shares the registry and keeps it.
TEST_F(ClientHandlersTest, AConnectionToARemoteServerForgetsTheLastServersSounds)
{
    const int forced = 13;
    for (int local : {0, 1})
    {
        CScopedCVar localhost(sv_localhost, "sv_localhost", local);
        m_registry.ClearSounds();
        m_registry.RegisterSound(SText260("hero_die.wav"), &forced);
        const int releases = m_world.m_sound.m_releases;
        m_client->m_state = NETCL_CONNECTING;
        CopyName(local != 0 ? "localhost" : "127.0.0.1:29999");
        ASSERT_TRUE(m_client->m_from.FromString(m_client->m_serverName));
        m_client->m_incoming.Clear();
        m_client->m_incoming.WriteLong(-1);
        m_client->m_incoming.WriteData("client_connect", 14);
        m_client->ConnectionlessPacket();
        ASSERT_EQ(m_client->m_state, NETCL_CONNECTED) << local;
        SText260 text;
        EXPECT_EQ(m_registry.GetSoundText(0, &text), local) << local;
        EXPECT_EQ(m_world.m_sound.m_releases - releases, local != 0 ? 0 : 1) << local;
        // The new server's number for the name is taken.
        if (local == 0)
        {
            Connected();
            Parse([](CMsgBuffer& m) { WriteSvcSoundString(m, "15 (hero_die.wav)"); });
            EXPECT_FALSE(Refused());
            ASSERT_EQ(m_registry.GetSoundText(0, &text), 1);
            EXPECT_STREQ(text.c_str(), "15 (hero_die.wav)");
        }
    }
}

TEST_F(ClientHandlersTest, ForwardedLinesMustFitTheReliableRoom)
{
    Connected();
    CArgList args;
    args.Parse("fetch_sounds 1 0");
    CMsgBuffer& reliable = m_client->m_channel.m_message;
    reliable.Clear();
    // "fetch_sounds 1 0" is 16 characters: with its id and terminator 18 bytes.
    std::string filler(CMsgBuffer::MAX_SIZE - 18, 'x');
    reliable.WriteData(filler.data(), static_cast<int>(filler.size()));
    m_client->ForwardCommand(&args);
    EXPECT_EQ(reliable.m_curSize, CMsgBuffer::MAX_SIZE);
    EXPECT_FALSE(reliable.m_overflowed);
    reliable.Clear();
    reliable.WriteData(filler.data(), static_cast<int>(filler.size()) + 1);
    m_client->ForwardCommand(&args);
    EXPECT_EQ(reliable.m_curSize, CMsgBuffer::MAX_SIZE - 17);
    EXPECT_FALSE(reliable.m_overflowed);
}
