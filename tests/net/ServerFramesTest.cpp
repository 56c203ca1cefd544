// The network server's per-client side: frames against acknowledged frames and
// baselines, the status polls and their room, client information in turn, client
// effects, the shutdown notice and the steps of the join download.
#include "CountingManager.h"
#include "ServerRig.h"
#include "net/SvcMessages.h"
#include "runtime/ExecContext.h"
#include "runtime/api/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace nettest;

// Drives the server object one step at a time: a test accepts clients into slots, fills the fake
// game's objects and items, calls a server method and checks the bytes or counts it leaves. Output
// goes two ways, into a client's reliable m_channel.m_message or into an unreliable datagram, and
// many checks are about which of the two a record lands in. Baselines link the halves: frames are
// coded against them, and the join steps send them to a new client. Several expectations are whole
// messages in hex, low byte first, so a change of the wire layout shows up here.
TEST_F(ServerRigTest, FramesAreDeltasAgainstARecentAcknowledgementElseBaselines)
{
    m_world.m_game.m_objects[4] = Object(4, 40);
    m_server->SpawnBaseline(&m_world.m_game.m_objects[4]);
    SClientConnection& c = Accept(0, CONN_SPAWNED);

    // A client's frames are kept in 16 slots, so a gap of 15 (45 against 30) can still name the
    // acknowledged frame, while a gap of 16 (36 against 20) gives -1. The same -1 comes out when
    // nothing was acknowledged and when the acknowledgement lies ahead of the frame, as 41 does at
    // frame 40.
    struct Case
    {
        int frame;
        int ack;
        int delta;
    } cases[] = {{30, 20, 20}, {36, 20, -1}, {40, -1, -1}, {40, 41, -1}, {45, 30, 30}};
    for (const Case& k : cases)
    {
        m_server->m_frameNum = k.frame;
        c.m_lastAckFrame = k.ack;
        auto msg = Frame(c);
        ASSERT_EQ(msg->ReadByte(), SVC_Frame);
        SSvcFrameHeader header;
        ReadSvcFrameHeader(*msg, &header);
        EXPECT_EQ(header.frame, k.frame);
        EXPECT_EQ(header.deltaFrame, k.delta) << k.frame << " " << k.ack;
    }

    // Unchanged states against the acknowledged frame: the end markers alone.
    m_server->m_frameNum = 46;
    // Frame 45 was written by the last case above, so its states are there to compare with. In the
    // bytes 2E is 46 and 2D is 45; objects and items then each end with a zero mask and the number
    // FF FF.
    c.m_lastAckFrame = 45;
    EXPECT_EQ(Hex(*Frame(c)), "08 2E 00 00 00 2D 00 00 00 00 00 FF FF 00 FF FF");
}

TEST_F(ServerRigTest, ObjectsWaitForABaselineAndItemsMakeTheirOwn)
{
    SClientConnection& c = Accept(0, CONN_SPAWNED);
    m_world.m_game.m_objects[7] = Object(7, 70);
    SItemInfo item{};
    item.m_number = 12;
    item.m_quantity = 3;
    m_world.m_game.m_items.push_back(item);

    m_server->m_frameNum = 1;
    // With no acknowledged frame the delta number stays FF FF FF FF in this frame and the next,
    // which forces both to be coded from baselines.
    c.m_lastAckFrame = -1;
    auto first = Frame(c);
    // No object (no baseline); the item forced from zero: mask 02, number 12, quantity.
    EXPECT_EQ(Hex(*first), "08 01 00 00 00 FF FF FF FF 00 00 FF FF 02 0C 00 03 00 00 00 00 FF FF");
    // Writing the frame made this baseline as a side effect. That is why the next frame can send
    // item 12 with mask 00 and no quantity.
    ASSERT_TRUE(m_server->m_itemBaselines.IsUsed(12));

    m_server->SpawnBaseline(&m_world.m_game.m_objects[7]);
    m_server->m_frameNum = 2;
    auto second = Frame(c);
    // Now the object goes as a forced delta from its baseline (nothing changed), and
    // the item as one from its new baseline.
    EXPECT_EQ(Hex(*second), "08 02 00 00 00 FF FF FF FF 00 00 07 00 00 FF FF 00 0C 00 00 FF FF");

    // Every client got the new baseline reliably: the frames of the others code
    // the item against it.
    SClientConnection& other = Accept(1, CONN_SPAWNED);
    // The first client was already spawned when frame 1 made the item's baseline, so the record
    // waits in its reliable buffer.
    EXPECT_EQ(static_cast<uint8_t>(Text(c.m_channel.m_message)[0]), SVC_SpawnItemBaseline);
    m_server->m_frameNum = 3;
    other.m_lastAckFrame = -1;
    Frame(other);
    // This client was accepted after the baseline existed. An empty reliable buffer shows that
    // frame 3 did not make and send it a second time.
    EXPECT_EQ(other.m_channel.m_message.m_curSize, 0);

    // Object 300 grows the table to 305 and keeps the others.
    m_server->SpawnBaseline(&(m_world.m_game.m_objects[300] = Object(300, 1)));
    EXPECT_EQ(m_server->m_objectBaselines.m_capacity, 305);
    EXPECT_TRUE(m_server->m_objectBaselines.Has(7));
    EXPECT_TRUE(m_server->m_objectBaselines.Has(300));
}

// The frames of spawned clients take no memory once the item list has the room
// for what the server object lists: one list serves every client and frame.
TEST_F(ServerRigTest, FramesAllocateNothingOnceTheItemListHasRoom)
{
    for (int i = 0; i < 3; ++i)
        Accept(i, CONN_SPAWNED);
    for (int i = 0; i < 40; ++i)
    {
        SItemInfo item{};
        item.m_number = i;
        item.m_quantity = 1;
        m_world.m_game.m_items.push_back(item);
    }
    m_server->m_frameNum = 1;
    // The warm-up: these frames make the 40 item baselines and let the shared list grow, so they
    // may allocate. The counting starts only after them.
    for (int i = 0; i < 3; ++i)
        Frame(m_server->m_pConnections[i]);
    CManagerScope manager;
    for (int frame = 2; frame < 6; ++frame)
    {
        m_server->m_frameNum = frame;
        for (int i = 0; i < 3; ++i)
        {
            SClientConnection& c = m_server->m_pConnections[i];
            // Only the collecting is measured; the buffer that a written frame needs stays out of
            // the count.
            m_server->CollectClientFrame(&c);
            // The slot is the frame number modulo 16, so frames 2 to 5 land in slots 2 to 5 and
            // the count read is the one just collected.
            EXPECT_EQ(c.m_frames[frame & 15].m_itemCount, 40);
        }
    }
    EXPECT_EQ(manager->m_allocs, 0);
}

// The world's updates reach every spawned client unreliably, and the lists they
// come from take no memory a frame once their block is large enough.
TEST_F(ServerRigTest, WorldUpdatesGoToEverySpawnedClientWithoutABlockAFrame)
{
    SClientConnection& spawned = Accept(0, CONN_SPAWNED);
    SClientConnection& joining = Accept(1, CONN_CONNECTED);
    m_world.m_game.m_gameTime = true;
    m_world.m_game.m_itemZombies = {5, 9, 300};
    // The first broadcast may allocate while the lists get their blocks, so it runs before the
    // counting manager is in place.
    m_server->BroadcastWorldUpdates();
    CManagerScope manager;
    for (int frame = 0; frame < 4; ++frame)
    {
        // Broadcasts append to the datagram. Without the clearing, the reads below would find the
        // records of the first pass again.
        spawned.m_datagram.Clear();
        m_server->BroadcastWorldUpdates();
        ASSERT_GT(spawned.m_datagram.m_curSize, 0);
        spawned.m_datagram.m_readCount = 0;
        EXPECT_EQ(spawned.m_datagram.ReadByte(), SVC_GameTimeSync);
        // Steps over the 13 bytes that follow the time record's type byte, to reach the type byte
        // of the next record.
        spawned.m_datagram.m_readCount += 13;
        EXPECT_EQ(spawned.m_datagram.ReadByte(), SVC_ItemZombies);
        EXPECT_EQ(ReadSvcItemZombieCount(spawned.m_datagram), 3);
    }
    // A client that is still joining gets the updates by neither way, datagram or reliable buffer.
    EXPECT_EQ(joining.m_datagram.m_curSize, 0);
    EXPECT_EQ(joining.m_channel.m_message.m_curSize, 0);
    EXPECT_EQ(manager->m_allocs, 0);
}

// A client whose reliable data overflowed is dropped at the frame's sending, its
// buffers cleared; the others get their datagrams and hear of the leave.
TEST_F(ServerRigTest, AnOverflowedClientIsDroppedAloneWhenTheFrameIsSent)
{
    SClientConnection& full = Accept(1, CONN_SPAWNED);
    SClientConnection& other = Accept(2, CONN_SPAWNED);
    const std::string filler(6000, 'x');
    // The two writes ask for 12000 bytes, more than the buffer holds, so the overflow flag is
    // already set when the sending starts.
    full.m_channel.m_message.WriteData(filler.data(), static_cast<int>(filler.size()));
    full.m_channel.m_message.WriteData(filler.data(), static_cast<int>(filler.size()));
    ASSERT_TRUE(full.m_channel.m_message.m_overflowed);
    // Drops the calls logged while the clients were accepted, so the counts below cover the
    // sending alone.
    m_world.m_game.m_calls.clear();
    m_server->SendClientMessages();
    EXPECT_EQ(full.m_connState, CONN_FREE);
    EXPECT_EQ(full.m_channel.m_message.m_curSize, 0);
    EXPECT_EQ(other.m_connState, CONN_SPAWNED);
    EXPECT_EQ(std::count(m_world.m_game.m_calls.begin(), m_world.m_game.m_calls.end(), "ClientDisconnect 1"),
              1);
    EXPECT_EQ(std::count(m_world.m_game.m_calls.begin(), m_world.m_game.m_calls.end(), "ClientDisconnect 2"),
              0);
    // The leave went out to the one left in the reliable block of its datagram.
    EXPECT_EQ(other.m_channel.m_outgoingSequence, 2);
    const std::string block = Text(other.m_channel.m_reliable);
    ASSERT_GE(block.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(block[0]), SVC_ClientInfo);
    // A leave is a client information record with the number negated: client 1 is sent as -1, the
    // byte FF.
    EXPECT_EQ(static_cast<int8_t>(block[1]), -1);
}

TEST_F(ServerRigTest, StatusWaitsForRoomButTheFrameGoes)
{
    SClientConnection& c = Accept(0, CONN_SPAWNED);
    m_world.m_game.m_availableDamage = 5;
    m_world.m_game.m_dialog.m_changed = 3;
    auto datagram = NewBuffer();
    std::string filler(5500 - 1, 'x');
    c.m_channel.m_message.WriteData(filler.data(), static_cast<int>(filler.size()));
    m_server->WriteClientStatus(&c, datagram.get());
    // With 5499 bytes pending, the status writer adds nothing to either buffer, although both the
    // damage and the dialog have news. It holds back the unreliable part too.
    EXPECT_EQ(c.m_channel.m_message.m_curSize, 5499);
    EXPECT_EQ(datagram->m_curSize, 0);
    m_server->WriteClientFrame(&c, datagram.get());
    EXPECT_EQ(datagram->m_data[0], SVC_Frame);

    c.m_channel.m_message.Clear();
    datagram->Clear();
    // The call that was held back must not have used up the news: the same call now delivers it,
    // the damage reliably and the dialog in the datagram.
    m_server->WriteClientStatus(&c, datagram.get());
    EXPECT_EQ(c.m_channel.m_message.m_data[0], SVC_AvailableDamage);
    EXPECT_EQ(datagram->m_data[0], SVC_DlgData);
}

TEST_F(ServerRigTest, ClientInformationGoesRoundTheTakenSlots)
{
    m_world.m_game.m_clientNames = {{0, "A"}, {1, "B"}, {2, "C"}};
    SClientConnection& c = Accept(0, CONN_SPAWNED);
    // Slot 1 is still joining but counts as taken, so its number has to appear in the turn.
    Accept(1);
    Accept(2, CONN_SPAWNED);
    std::string order;
    for (int i = 0; i < 6; ++i)
    {
        auto datagram = NewBuffer();
        // One call writes one client's information, and the place in the turn is kept between
        // calls. Six datagrams therefore pass the three clients twice.
        m_server->WriteClientInfo(&c, datagram.get());
        ASSERT_EQ(datagram->ReadByte(), SVC_ClientInfo);
        order += std::to_string(datagram->ReadByte());
    }
    EXPECT_EQ(order, "012012");
}

TEST_F(ServerRigTest, EffectsAreCappedAndReachTheirTarget)
{
    Accept(1, CONN_SPAWNED);
    SClientConnection& two = Accept(2, CONN_SPAWNED);
    m_server->m_fxCount = 0;
    SClientFX fx;
    for (int i = 0; i < 130; ++i)
        m_server->QueueClientFX(&fx);
    // Of 130 effects 127 are kept; the last three are dropped without disturbing the queue.
    EXPECT_EQ(m_server->m_fxCount, 127);

    // Setting the count to zero empties the queue, so only the effect aimed at client 2 is left to
    // write.
    m_server->m_fxCount = 0;
    fx.m_kind = 5;
    fx.m_targetClient = 2;
    m_server->QueueClientFX(&fx);
    auto forOne = NewBuffer();
    m_server->WriteClientFX(&m_server->m_pConnections[1], forOne.get());
    // For client 1 the record is just its type 1E and the closing FF. Client 2 finds the kind, 05,
    // between them.
    EXPECT_EQ(Hex(*forOne), "1E FF");
    auto forTwo = NewBuffer();
    m_server->WriteClientFX(&two, forTwo.get());
    EXPECT_EQ(Hex(*forTwo), "1E 05 00 FF");
}

TEST_F(ServerRigTest, TheShutdownNoticeGoesTwiceAndALeavingClientIsTold)
{
    Accept(0, CONN_SPAWNED);
    Accept(1);
    ClearLoopback();
    m_server->NotifyShutdown("Server restarted\n", 1);
    // Two clients, one of them still joining, times two sends make four packets. The difference
    // between the send and get counters is the number still unread.
    EXPECT_EQ(g_loopbacks[NETSOCK_CLIENT].send - g_loopbacks[NETSOCK_CLIENT].get, 4);
    ClearLoopback();

    // Client 1 leaves: the others learn its negated number; client 0's leaving
    // has no such record, but the print goes.
    SClientConnection& two = Accept(2);
    m_server->DropClient(&m_server->m_pConnections[1]);
    EXPECT_NE(Text(two.m_channel.m_message).find(std::string("\x05\xff", 2)), std::string::npos);
    // Emptied so that the searches below see only what client 0's leaving adds, not the record of
    // client 1.
    two.m_channel.m_message.Clear();
    m_server->DropClient(&m_server->m_pConnections[0]);
    EXPECT_TRUE(m_world.m_game.Called("ClientDisconnect 0"));
    // Negating 0 gives 0 again, which could not be told from ordinary information about client 0.
    EXPECT_EQ(Text(two.m_channel.m_message).find(std::string("\x05", 1)), std::string::npos);
    EXPECT_NE(Text(two.m_channel.m_message).find("покинул игру."), std::string::npos);
}

TEST_F(ServerRigTest, JoinStepsWalkTheTablesAndEndWithTheSpawnLine)
{
    SClientConnection& c = Accept(0);
    const int spawn = m_server->m_spawnCount;
    const std::string s = std::to_string(spawn);
    // About 30 bytes a baseline: more than one step's 4096.
    for (int id = 0; id < 250; ++id)
    {
        SObjectState state = Object(id, id);
        state.m_hSprite = 0x10000 + id;
        // Adding 1 keeps the values of object 0 from being zero, so its baseline is as full as the
        // others.
        for (int& value : state.m_values)
            value = id + 1;
        m_server->SpawnBaseline(&(m_world.m_game.m_objects[id] = state));
    }

    // "new" from a joining client; from a spawned one nothing.
    m_server->m_pCl = &c;
    m_server->SendGameStatus();
    EXPECT_NE(Text(c.m_channel.m_message).find("cmd fetch_sync_svars " + s + " 0"), std::string::npos);
    c.m_connState = CONN_SPAWNED;
    c.m_channel.m_message.Clear();
    m_server->SendGameStatus();
    EXPECT_EQ(c.m_channel.m_message.m_curSize, 0);
    c.m_connState = CONN_CONNECTED;

    // Baselines in several steps, each from the number after the last one sent.
    std::string answer = Step(c, &CNetServer::FetchBaselines, s + " 0");
    const std::size_t at = answer.find("cmd fetch_baselines " + s + " ");
    ASSERT_NE(at, std::string::npos);
    // The command text is 20 characters, then come the spawn count and one blank, so 21 + s.size()
    // is the offset of the next start number.
    int next = std::atoi(answer.c_str() + at + 21 + s.size());
    EXPECT_GT(next, 0);
    EXPECT_LT(next, 250);
    int steps = 1;
    // steps already counts the answer above. Each answer must name a higher start number than the
    // one before, and the limit of ten stops the test if a step keeps asking for itself. A from of
    // -1 means the answer no longer asks for baselines.
    for (int from = next; from != -1; ++steps)
    {
        ASSERT_LT(steps, 10);
        answer = Step(c, &CNetServer::FetchBaselines, s + " " + std::to_string(from));
        const std::size_t more = answer.find("cmd fetch_baselines " + s + " ");
        from = more == std::string::npos ? -1 : std::atoi(answer.c_str() + more + 21 + s.size());
        EXPECT_TRUE(from == -1 || from > next);
        if (from != -1)
            next = from;
    }
    EXPECT_GE(steps, 2);
    EXPECT_NE(answer.find("cmd fetch_itembaselines " + s + " 0"), std::string::npos);

    // A start number outside the table still moves the client on. For the baselines a negative one
    // ends the step and does not mean a start from 0, which would ask for a further baseline step
    // here. A spawn count that is not the current one, spawn - 1, sends the client back to the
    // replicated variables, whichever step it was at.
    struct Case
    {
        void (CNetServer::*step)(CArgList*);
        std::string arguments;
        std::string answer;
    } cases[] = {
        {&CNetServer::FetchBaselines, s + " -1", "cmd fetch_itembaselines " + s + " 0"},
        {&CNetServer::FetchBaselines, s + " -7", "cmd fetch_itembaselines " + s + " 0"},
        {&CNetServer::FetchBaselines, s + " 5000", "cmd fetch_itembaselines " + s + " 0"},
        {&CNetServer::FetchSounds, std::to_string(spawn - 1) + " 0", "cmd fetch_sync_svars " + s + " 0"},
        {&CNetServer::FetchSyncCVars, s + " -3", "cmd fetch_sounds " + s + " 0"},
        {&CNetServer::FetchItemBaselines, s + " 0", "cmd fetch_questbaselines " + s + " 0"},
        {&CNetServer::FetchItemBaselines, s + " 99999", "cmd fetch_questbaselines " + s + " 0"},
        {&CNetServer::FetchQuestsBaselines, s + " 0", "load_all " + s + " 0"},
        {&CNetServer::FetchQuestsBaselines, s + " -1", "load_all " + s + " 0"},
    };
    for (const Case& k : cases)
        EXPECT_NE(Step(c, k.step, k.arguments).find(k.answer), std::string::npos) << k.arguments;
    // Without both arguments a step does nothing.
    EXPECT_EQ(Step(c, &CNetServer::FetchSounds, s), "");
}

TEST_F(ServerRigTest, TheFirstThreeJoinStepsStopAtTheEntryThatReaches4096Bytes)
{
    SClientConnection& c = Accept(0);
    const std::string s = std::to_string(m_server->m_spawnCount);
    // Entries of one size each, e bytes: a step from an empty buffer writes the
    // first ceil(4096 / e) of them and names the next one.
    for (int i = 0; i < 100; ++i)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "v%03d", i);
        // The name has four characters and the value 100, each with a zero byte, behind one type
        // byte: 1 + 5 + 101 = 107.
        m_registry.SetSyncedVar(name, std::string(100, 'x').c_str()); // 1 + 5 + 101 bytes
        // 4 + 4 + 91 makes 99 characters. Numbers from 100 to 199 keep three digits, so "100 ("
        // and ")" bring the text to 105, and the type and zero bytes to 107.
        std::string sound = "snd\\" + std::to_string(1000 + i) + std::string(91, 's');
        m_registry.RegisterSound(SText260(sound.c_str()), nullptr); // "1xx (99 characters)": 107 bytes
    }
    for (int i = 0; i < 200; ++i)
    {
        // The states differ only in their number, so one measured entry can speak for all. The
        // large values keep entries long: at 20 bytes or less, 200 of them would come to 4000 at
        // most and never reach the limit.
        SObjectState state = Object(i, 7);
        state.m_hSprite = 0x10000;
        for (int& value : state.m_values)
            value = 300;
        m_server->SpawnBaseline(&(m_world.m_game.m_objects[i] = state));
    }
    CMsgBuffer one;
    one.Init(CMsgBuffer::MAX_SIZE);
    m_server->WriteBaseline(&m_world.m_game.m_objects[5], &one);
    const int baseline = one.m_curSize;

    struct Case
    {
        void (CNetServer::*step)(CArgList*);
        const char* again;
        int entrySize;
    } cases[] = {
        {&CNetServer::FetchSyncCVars, "cmd fetch_sync_svars ", 107},
        {&CNetServer::FetchSounds, "cmd fetch_sounds ", 107},
        {&CNetServer::FetchBaselines, "cmd fetch_baselines ", baseline},
    };
    for (const Case& k : cases)
    {
        // Rounds up: for 107 bytes it is 4202 / 107 = 39. After 38 entries there are 4066 bytes,
        // still below 4096; the 39th brings 4173 and ends the step. Entries count from 0, so 39 is
        // also the next start number.
        const int sent = (4096 + k.entrySize - 1) / k.entrySize;
        const std::string line = k.again + s + " " + std::to_string(sent);
        const std::string answer = Step(c, k.step, s + " 0");
        // The entries are followed by a single command: a type byte, the line and its zero byte.
        EXPECT_EQ(answer.size(), static_cast<std::size_t>(sent * k.entrySize) + 1 + line.size() + 1) << line;
        EXPECT_NE(answer.find(line), std::string::npos) << line;
    }
}

TEST_F(ServerRigTest, AFullBufferRepeatsTheStepAndTheItemStepSyncsTheTimeFirst)
{
    SClientConnection& c = Accept(0);
    const std::string s = std::to_string(m_server->m_spawnCount);
    m_registry.SetSyncedVar("sv_fps", "35");
    std::string filler(8000, 'x');
    // Runs a step on a buffer that already holds 8000 bytes and returns only what the step added
    // behind them. That is past the 4096 at which the first steps stop, yet leaves room for the
    // short command that makes the client ask again.
    auto full = [&](void (CNetServer::*step)(CArgList*), const std::string& arguments)
    {
        CArgList args;
        args.Parse(arguments.c_str());
        c.m_channel.m_message.Clear();
        c.m_channel.m_message.WriteData(filler.data(), static_cast<int>(filler.size()));
        m_server->m_pCl = &c;
        (m_server.get()->*step)(&args);
        m_server->m_pCl = nullptr;
        return Text(c.m_channel.m_message).substr(filler.size());
    };
    EXPECT_NE(full(&CNetServer::FetchSyncCVars, s + " 0").find("cmd fetch_sync_svars " + s + " 0"),
              std::string::npos);
    // The start number 3 must come back unchanged; a higher one would skip baselines that were
    // never written.
    EXPECT_NE(full(&CNetServer::FetchBaselines, s + " 3").find("cmd fetch_baselines " + s + " 3"),
              std::string::npos);
    EXPECT_NE(full(&CNetServer::FetchQuestsBaselines, s + " 0").find("cmd fetch_questbaselines " + s + " 0"),
              std::string::npos);

    m_world.m_game.m_gameTime = true;
    // Start number 0 marks the first item step, which puts the game time ahead of the items. The
    // call from 5 below is a later step and must not repeat it.
    std::string answer = Step(c, &CNetServer::FetchItemBaselines, s + " 0");
    EXPECT_EQ(static_cast<uint8_t>(answer[0]), SVC_GameTimeSync);
    EXPECT_TRUE(m_world.m_game.Called("ForceGameTimeSync"));
    answer = Step(c, &CNetServer::FetchItemBaselines, s + " 5");
    EXPECT_NE(static_cast<uint8_t>(answer[0]), SVC_GameTimeSync);
}

TEST_F(ServerRigTest, ItemBaselinesKeepTheirOwnSpecialList)
{
    SClientConnection& c = Accept(0);
    const std::string s = std::to_string(m_server->m_spawnCount);
    SRoleState* specials = AllocSpecialList(2);
    specials[0].m_specialId = 9;
    SItemInfo item{};
    item.m_number = 4;
    item.m_flags = 0x200;
    item.m_specialCount = 2;
    item.m_pSpecials = specials;
    // An item baseline is kept only while some client is spawned. Slot 0 is raised to that state
    // for this one call and put back to joining before the join step reads the baseline.
    m_server->m_pConnections[0].m_connState = CONN_SPAWNED;
    m_server->SpawnItemBaseline(&item);
    c.m_connState = CONN_CONNECTED;
    // Server's item goes away before the join reads the baseline.
    FreeSpecialList(specials);
    std::string answer = Step(c, &CNetServer::FetchItemBaselines, s + " 0");
    EXPECT_EQ(static_cast<uint8_t>(answer[0]), SVC_SpawnItemBaseline);
    // The baseline has to hold a copy of the specials: the step above read them after the item's
    // own list had been freed.
    EXPECT_NE(m_server->m_itemBaselines.GetObject(4).m_pSpecials, specials);
    // A baseline item while the only client still joins is neither kept nor sent.
    SItemInfo other{};
    other.m_number = 6;
    m_server->SpawnItemBaseline(&other);
    EXPECT_FALSE(m_server->m_itemBaselines.IsUsed(6));
}

namespace
{
int s_serverFrames = 0;
void CountFrame(CTimer*)
{
    ++s_serverFrames;
}
} // namespace

TEST_F(ServerRigTest, ServerFramesKeepTheirRateWhilePacketsAreReadEveryPass)
{
    // The host's frame entry only counts here, so a pass that ran a server frame shows as a raised
    // count.
    TestServer().m_pfnFrame = CountFrame;
    s_serverFrames = 0;
    CScopedCVar fps(sv_fps, "sv_fps", 35);
    std::string ran;
    // 1000 / 35 is 28 in whole milliseconds. Nothing runs at 10 and 27; 28 runs; 50 and 55 are
    // only 22 and 27 later; 56 is 28 later and runs, and so does 90.
    for (uint32_t ms : {10u, 27u, 28u, 50u, 55u, 56u, 90u})
    {
        CTimer timer(ms, ms / 1000.0f);
        const int before = s_serverFrames;
        m_server->Frame(&timer);
        ran += s_serverFrames > before ? "F" : ".";
    }
    EXPECT_EQ(ran, "..F..FF");
    // Only the three passes that ran a frame advance the number, not all seven.
    EXPECT_EQ(m_server->m_frameNum, 3);
    // The dedicated loop sleeps until the next frame is due.
    EXPECT_EQ(m_server->MsUntilNextFrame(90), 29);
    EXPECT_EQ(m_server->MsUntilNextFrame(118), 0);

    // A rate of 0 lifts the limit: both passes at the unchanged time 90 run a frame, 3 + 2 = 5,
    // and there is nothing to wait for.
    fps.Record()->m_nValue = 0;
    CTimer same(90, 0.09f);
    m_server->Frame(&same);
    m_server->Frame(&same);
    EXPECT_EQ(s_serverFrames, 5);
    EXPECT_EQ(m_server->MsUntilNextFrame(90), 0);
}

TEST_F(ServerRigTest, RegisteredSoundsAndReplicatedVariablesReachEveryClient)
{
    SClientConnection& joining = Accept(0);
    SClientConnection& playing = Accept(1, CONN_SPAWNED);
    // The registry reports each new sound and variable to these sinks, and they pass it on to the
    // clients.
    m_registry.SetSoundSink(BroadcastRegisteredSound);
    m_registry.SetSyncedVarSink(BroadcastSyncedVar);
    SetExecContext(EXEC_SERVER);
    m_registry.RegisterSound(SText260("step.wav"), nullptr);
    SetExecContext(EXEC_CLIENT);
    m_registry.RegisterSound(SText260("quiet.wav"), nullptr); // a client's: not sent
    // The context is still the client's, yet the variable is sent: the context holds back sounds,
    // not replicated variables.
    m_registry.SetSyncedVar("sv_fps", "20");
    for (SClientConnection* c : {&joining, &playing})
    {
        const std::string sent = Text(c->m_channel.m_message);
        EXPECT_NE(sent.find("100 (step.wav)"), std::string::npos);
        EXPECT_EQ(sent.find("quiet.wav"), std::string::npos);
        // The length 9 is given because the text holds a zero byte: seven bytes of name and two of
        // value. The literal is split since \0 followed by 20 would be read as the single octal
        // escape \020.
        EXPECT_NE(sent.find(std::string("sv_fps\0"
                                        "20",
                                        9)),
                  std::string::npos);
    }
    // The context outlives the test, so it is put back for the ones that run after it.
    SetExecContext(EXEC_STARTUP);
}
