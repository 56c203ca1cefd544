// The network server's parse of client messages: what each message calls on the
// server object, which console lines a client may run, and what drops a client.
#include "ServerRig.h"
#include "net/ClcMessages.h"
#include "net/PackedRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace nettest;

namespace
{
class ClientMessagesTest : public ServerRigTest
{
  protected:
    // The packet's messages as the channel leaves them (read position 0), parsed
    // as the packet of client 1.
    void Parse(const std::function<void(CMsgBuffer&)>& write)
    {
        SClientConnection& c = m_server->m_pConnections[1];
        m_server->m_netMessage.Clear();
        write(m_server->m_netMessage);
        m_server->m_netMessage.m_readCount = 0;
        m_server->m_pCl = &c;
        m_server->ParseClientMessage(&c);
        m_server->m_pCl = nullptr;
    }
};
} // namespace

TEST_F(ClientMessagesTest, EachMessageCallsTheServerObjectWithTheSender)
{
    using Writer = std::function<void(CMsgBuffer&)>;
    SAdvancedCommand advanced{4, 5, 6, 7, 8};
    SRoleData changes;
    PrepareRoleData(&changes);
    changes.m_words[0] = 3;
    std::vector<uint8_t> large(2000, 0);
    large[1439] = 0x5a;
    struct Case
    {
        const char* name;
        Writer write;
        std::vector<std::string> calls;
    } cases[] = {
        {"three nops",
         [](CMsgBuffer& m) { m.WriteByte(CLC_Nop), m.WriteByte(CLC_Nop), m.WriteByte(CLC_Nop); },
         {}},
        {"input with a third",
         [](CMsgBuffer& m) { WriteClcInputCmd(m, 1, 2, 3, 4); },
         {"OnClientEvent 1 1 2 3 4"}},
        {"input without a third, then a nop",
         [](CMsgBuffer& m) { WriteClcInputCmd(m, 3, 2, 3, 4), m.WriteByte(CLC_WearQuery); },
         {"OnClientEvent 1 3 2 3 -1", "OnWearQuery 1"}},
        {"transfer: the sender, then the two inventories, then the flag",
         [](CMsgBuffer& m) { WriteClcTransferAll(m, 1, 20, 30); },
         {"TransferAll 1 20 30 1"}},
        {"a long item payload is cut and the next message read",
         [&](CMsgBuffer& m) {
             WriteClcItemPayload(m, CLC_ItemTransaction, large.data(), 2000),
                 WriteClcByte(m, CLC_CurrentWeapon, 2);
         },
         {"ExecuteItemTransaction 1 1440 90", "SetCurrentWeapon 1 2"}},
        {"an empty item use calls nothing",
         [](CMsgBuffer& m) { WriteClcItemPayload(m, CLC_ItemUsing, nullptr, 0); },
         {}},
        {"bytes and modes",
         [](CMsgBuffer& m)
         {
             WriteClcByte(m, CLC_GameState, 4), WriteClcByte(m, CLC_CurrentImpact, 5),
                 WriteClcClientMode(m, 6, 70000);
         },
         {"SetClientGameState 1 4", "SetCurrentImpact 1 5", "SetClientMode 1 6 70000"}},
        {"advanced command",
         [&](CMsgBuffer& m) { WriteClcAdvancedCommand(m, advanced); },
         {"ExecuteAdvancedCommand 1 4 5 6 7 8"}},
        {"role changes go on, role data is read and dropped",
         [&](CMsgBuffer& m) { WriteClcRoleDataUpdate(m, changes), WriteClcRoleChanges(m, changes); },
         {"ApplyRoleChanges 1 3"}},
        {"a line of the longest length is read whole, its 0 byte with it",
         [](CMsgBuffer& m)
         { WriteClcStringCmd(m, std::string(2047, 'x').c_str()), WriteClcByte(m, CLC_GameState, 2); },
         {"SetClientGameState 1 2"}},
        {"a line that is not a protocol command runs nothing",
         [](CMsgBuffer& m)
         {
             WriteClcStringCmd(m, "newx"), WriteClcStringCmd(m, "exit"), WriteClcStringCmd(m, "rec_demo a"),
                 WriteClcByte(m, CLC_GameState, 1);
         },
         {"SetClientGameState 1 1"}},
    };
    for (const Case& k : cases)
    {
        m_world.m_game.m_calls.clear();
        Accept(1, CONN_SPAWNED);
        Parse(k.write);
        EXPECT_EQ(m_world.m_game.m_calls, k.calls) << k.name;
        EXPECT_EQ(m_server->m_pConnections[1].m_connState, CONN_SPAWNED) << k.name;
    }
    EXPECT_TRUE(m_world.m_console.m_lines.empty());
}

TEST_F(ClientMessagesTest, ProtocolLinesRunAndABadIdDropsTheClient)
{
    Accept(1);
    Parse([](CMsgBuffer& m) { WriteClcStringCmd(m, "new Hero"), WriteClcStringCmd(m, "fetch_sounds 1 0"); });
    EXPECT_EQ(m_world.m_console.m_lines, (std::vector<std::string>{"new Hero", "fetch_sounds 1 0"}));

    for (int id : {0, 20, 25})
    {
        Accept(1);
        m_world.m_game.m_calls.clear();
        Parse([id](CMsgBuffer& m) { m.WriteByte(id), m.WriteByte(CLC_WearQuery); });
        EXPECT_EQ(m_server->m_pConnections[1].m_connState, CONN_FREE) << id;
        EXPECT_TRUE(m_world.m_game.m_calls.empty()) << id;
    }

    // "disconnect" ends the parse: nothing behind it is read.
    Accept(1, CONN_SPAWNED);
    m_world.m_game.m_calls.clear();
    Parse([](CMsgBuffer& m) { WriteClcStringCmd(m, "disconnect"), m.WriteByte(CLC_WearQuery); });
    EXPECT_EQ(m_server->m_pConnections[1].m_connState, CONN_FREE);
    EXPECT_EQ(m_world.m_game.m_calls, (std::vector<std::string>{"ClientDisconnect 1"}));
}

TEST_F(ClientMessagesTest, DialogClicksWaitForTheAcknowledgement)
{
    Accept(1, CONN_SPAWNED);
    m_world.m_game.m_dialog.m_changed = 9;
    Parse([](CMsgBuffer& m) { WriteClcDlgClick(m, 2), WriteClcDlgAck(m, 8); });
    EXPECT_TRUE(m_world.m_game.m_calls.empty());
    Parse([](CMsgBuffer& m) { WriteClcDlgAck(m, 9), WriteClcDlgClick(m, 2); });
    EXPECT_EQ(m_world.m_game.m_calls, (std::vector<std::string>{"AckDialogData 1", "OnDialogClick 1 2"}));
}

TEST_F(ClientMessagesTest, SpawnRequestsAndFrameRecords)
{
    SRoleData data;
    PrepareRoleData(&data);
    data.m_words[0] = 55;
    const int spawn = m_server->m_spawnCount;
    // An old spawn count changes nothing and the next message is read.
    Accept(1);
    Parse([&](CMsgBuffer& m) { WriteClcSpawnClient(m, spawn - 1, data), m.WriteByte(CLC_WearQuery); });
    EXPECT_EQ(m_server->m_pConnections[1].m_connState, CONN_CONNECTED);
    EXPECT_EQ(m_world.m_game.m_calls, (std::vector<std::string>{"OnWearQuery 1"}));
    Parse([&](CMsgBuffer& m) { WriteClcSpawnClient(m, spawn, data); });
    EXPECT_EQ(m_server->m_pConnections[1].m_connState, CONN_SPAWNED);
    EXPECT_EQ(m_world.m_game.m_roleData.m_words[0], 55);
    EXPECT_EQ(m_world.m_console.m_queued, (std::vector<std::string>{"client_spawn 1"}));
    // Once spawned, another request changes nothing.
    Parse([&](CMsgBuffer& m) { WriteClcSpawnClient(m, spawn, data); });
    EXPECT_EQ(m_world.m_console.m_queued.size(), 1u);

    m_world.m_game.m_hasFrameRecord = true;
    SClcRFrame frame{3, {1, 2}, {3, 4}};
    Parse([&](CMsgBuffer& m) { WriteClcRFrame(m, frame); });
    EXPECT_EQ(std::vector<int>(m_world.m_game.m_frameRecord, m_world.m_game.m_frameRecord + 4),
              (std::vector<int>{1, 2, 4, 3}));
    Parse([](CMsgBuffer& m) { WriteClcAckFrame(m, 77); });
    EXPECT_EQ(m_server->m_pConnections[1].m_lastAckFrame, 77);
}

// A client's bad id drops that client alone: the packets of another, before and
// after it, are handed on in their order, and the other hears of the leave.
TEST_F(ClientMessagesTest, ABadIdDropsItsSenderAloneAndTheOthersPlayOnInOrder)
{
    Accept(1, CONN_SPAWNED);
    SClientConnection& other = Accept(2, CONN_SPAWNED);
    auto parseAs = [&](SClientConnection& c, const std::function<void(CMsgBuffer&)>& write)
    {
        m_server->m_netMessage.Clear();
        write(m_server->m_netMessage);
        m_server->m_netMessage.m_readCount = 0;
        m_server->m_pCl = &c;
        m_server->ParseClientMessage(&c);
        m_server->m_pCl = nullptr;
    };
    m_world.m_game.m_calls.clear();
    parseAs(other, [](CMsgBuffer& m) { WriteClcInputCmd(m, 1, 10, 20, 0); });
    Parse([](CMsgBuffer& m)
          { WriteClcInputCmd(m, 1, 1, 1, 0), m.WriteByte(77), WriteClcInputCmd(m, 1, 2, 2, 0); });
    parseAs(other, [](CMsgBuffer& m) { WriteClcInputCmd(m, 1, 30, 40, 0), WriteClcWearQuery(m); });
    EXPECT_EQ(m_world.m_game.m_calls,
              (std::vector<std::string>{"OnClientEvent 2 1 10 20 0", "OnClientEvent 1 1 1 1 0",
                                        "ClientDisconnect 1", "OnClientEvent 2 1 30 40 0", "OnWearQuery 2"}));
    EXPECT_EQ(m_server->m_pConnections[1].m_connState, CONN_FREE);
    EXPECT_EQ(other.m_connState, CONN_SPAWNED);
    // The one left is told, reliably: the leaver's negated number.
    const std::string told = Text(other.m_channel.m_message);
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(told[0]), SVC_ClientInfo);
    EXPECT_EQ(static_cast<int8_t>(told[1]), -1);
}

TEST_F(ClientMessagesTest, BroadcastPrintsSpeakForTheSenderWithinItsAllowance)
{
    SClientConnection& sender = Accept(1, CONN_SPAWNED);
    std::strcpy(sender.m_name, "Ann");
    sender.m_printTokens = 5;
    SClientConnection& listener = Accept(2, CONN_SPAWNED);
    SClientConnection& busy = Accept(3, CONN_SPAWNED);
    std::string filler(5461, 'x');
    busy.m_channel.m_message.WriteData(filler.data(), static_cast<int>(filler.size()));

    Parse([](CMsgBuffer& m) { WriteClcStringCmd(m, "broadcast_print Ann say: hello"); });
    Parse([](CMsgBuffer& m) { WriteClcStringCmd(m, "broadcast_print Bob say: forged"); });
    std::string heard = Text(listener.m_channel.m_message);
    EXPECT_NE(heard.find("Ann say: hello"), std::string::npos);
    EXPECT_NE(heard.find("Ann: Bob say: forged"), std::string::npos);
    EXPECT_EQ(busy.m_channel.m_message.m_curSize, 5461);

    // Five lines at once, then nothing until time has passed.
    for (int i = 0; i < 6; ++i)
        Parse([](CMsgBuffer& m) { WriteClcStringCmd(m, "broadcast_print spam"); });
    int lines = 0;
    heard = Text(listener.m_channel.m_message);
    for (std::size_t at = heard.find("Ann: spam"); at != std::string::npos;
         at = heard.find("Ann: spam", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3);
    m_clock.SetMs(1000);
    Parse([](CMsgBuffer& m) { WriteClcStringCmd(m, "broadcast_print later"); });
    EXPECT_NE(Text(listener.m_channel.m_message).find("Ann: later"), std::string::npos);
}
