// What the network server tells its clients besides the frame: the status polls
// of the server object, removed objects, the other clients' names, the queued
// client effects, the world's broadcasts and the notice that the server stops.
#include "net/NetServer.h"
#include "net/PackedRecords.h"
#include "net/SvcMessages.h"
#include "runtime/Allocation.h"
#include "runtime/CVarList.h"
#include "runtime/api/IGameServer.h"

#include <cstring>

// Builds one update for one client. Small news goes into the channel's reliable buffer, while the
// frame and everything that is simply sent anew goes into a local datagram; Transmit then takes
// both on their way.
void CNetServer::SendClientUpdate(SClientConnection* connection)
{
    CMsgBuffer datagram;
    datagram.Init(CMsgBuffer::MAX_SIZE);
    // Overflow is let happen here and looked at once, after everything has been written.
    datagram.m_allowOverflow = 1;
    const int client = ClientNumber(connection);
    IGameServer* game = Game();

    CollectClientFrame(connection);
    WriteClientStatus(connection, &datagram);
    WriteClientFrame(connection, &datagram);
    if (game != nullptr)
    {
        int32_t xy[2] = {-1, -1};
        game->PollCameraPosition(xy, client);
        // Both coordinates start at -1, and an x still at -1 means that there is no camera
        // position to send.
        if (xy[0] != -1)
            WriteSvcCameraPosition(datagram, xy[0], xy[1]);
    }
    WriteZombies(connection, &datagram);
    WriteClientInfo(connection, &datagram);
    if (!connection->m_datagram.m_overflowed)
        datagram.WriteData(connection->m_datagram.m_data, connection->m_datagram.m_curSize);
    // Cleared whether or not its content was copied, so an overflowed buffer does not block the
    // updates that follow.
    connection->m_datagram.Clear();
    WriteClientFX(connection, &datagram);
    // A datagram that overflowed is emptied as a whole instead of being sent cut off. Transmit is
    // called all the same.
    if (datagram.m_overflowed)
        datagram.Clear();
    connection->m_channel.Transmit(&datagram);
}

// Polls the server object in four groups and tests the reliable buffer before each one. When the
// buffer is too full the polls themselves are skipped, not just the writes, so the server object
// is not asked for news that could not be sent.
void CNetServer::WriteClientStatus(SClientConnection* connection, CMsgBuffer* datagram)
{
    IGameServer* game = Game();
    if (game == nullptr)
        return;
    const int client = ClientNumber(connection);
    CMsgBuffer& reliable = connection->m_channel.m_message;
    auto roomLeft = [&reliable] { return reliable.m_curSize < RELIABLE_ROOM; };

    if (roomLeft())
    {
        int32_t value = 0;
        // Two 16-bit values come packed in one number: 0x00140005 is split into 5 and 20.
        if (game->PollAvailableDamage(client, &value) != 0)
            WriteSvcAvailableDamage(reliable, value & 0xffff, (value >> 16) & 0xffff);
        if (game->PollBlowCounter(client, &value) != 0)
            WriteSvcBlowCounter(reliable, value);
        const int sfx = game->PollSfx(client);
        if (sfx != -1)
            WriteSvcSFX(reliable, sfx);
        const int weather = game->GetWeather();
        if (weather != -1)
            WriteSvcWeatherImmediate(reliable, weather);
        int32_t types[4] = {};
        int32_t arguments[4] = {};
        int n = game->PollActivizationMessages(client, types, arguments);
        for (int i = 0; i < n && i < 4; ++i)
            WriteSvcActivizationMessage(reliable, types[i], arguments[i]);
    }
    if (roomLeft())
    {
        uint16_t first[MONSTER_STATISTICS_ENTRIES] = {};
        uint16_t second[MONSTER_STATISTICS_ENTRIES] = {};
        int n = game->PollMonsterStatistics(client, first, second);
        // A count outside the arrays' range is treated as no statistics at all.
        if (n > 0 && n <= MONSTER_STATISTICS_ENTRIES)
            WriteSvcMonsterStatistics(reliable, n, first, second);
    }
    if (roomLeft())
    {
        SRoleData data;
        PrepareRoleData(&data);
        if (game->PollRoleData(client, &data) != 0)
        {
            int32_t containers[3] = {-1, -1, -1};
            game->GetClientInventories(client, &containers[0], &containers[1], &containers[2]);
            WriteSvcRoleDataUpdate(reliable, data, containers[0], containers[1], containers[2]);
        }
        const SRoleState* list = nullptr;
        int32_t count = 0;
        // An empty list is sent as well, since it tells the client that no states are left. Only a
        // missing list with a count other than zero is held back.
        if (game->PollRoleStates(client, &list, &count) != 0 && (list != nullptr || count == 0))
            WriteSvcRoleStatesUpdate(reliable, list, count);
    }
    if (roomLeft())
    {
        SDialogState state;
        std::memset(&state, 0, sizeof(state));
        game->GetDialogData(client, &state);
        // Unlike the other groups this goes into the datagram. It is written again in each update
        // while m_changed is not zero, so a lost packet is made up for by a later one.
        if (state.m_changed != 0)
            WriteSvcDlgData(*datagram, state);
    }
}

// Tells the client which objects are gone, together with their flags. Each call asks for the list
// anew, and at most 256 entries are sent.
void CNetServer::WriteZombies(SClientConnection*, CMsgBuffer* datagram)
{
    IGameServer* game = Game();
    if (game == nullptr)
        return;
    int32_t ids[256];
    int n = game->ListZombieObjects(ids);
    if (n <= 0)
        return;
    if (n > 256)
        n = 256;
    int32_t flags[256];
    for (int i = 0; i < n; ++i)
    {
        flags[i] = game->GetObjectFlags(ids[i]);
        // A new object under the same number needs a baseline of its own.
        m_objectBaselines.m_present.Clear(ids[i]);
    }
    WriteSvcZombies(*datagram, ids, flags, n);
}

// Sends one client's record per update, going round the connection table, so the cost stays small
// and each used slot gets its turn. With 4 slots, the cursor at 2 and slots 2 and 3 free, slot 0
// is sent and the cursor moves to 1.
void CNetServer::WriteClientInfo(SClientConnection* connection, CMsgBuffer* datagram)
{
    if (datagram->m_curSize > DATAGRAM_ROOM || m_maxClients <= 0)
        return;
    int i = connection->m_infoCursor;
    if (i < 0 || i >= m_maxClients)
        i = 0;
    // Counting the tries ends the search when all slots are free; i is then back where it started.
    for (int tries = 0; m_pConnections[i].m_connState == CONN_FREE && tries < m_maxClients; ++tries)
        i = (i + 1) % m_maxClients;
    WriteClientInfoRecord(datagram, i);
    connection->m_infoCursor = (i + 1) % m_maxClients;
}

void CNetServer::WriteClientInfoRecord(CMsgBuffer* msg, int client)
{
    IGameServer* game = Game();
    if (game == nullptr)
        return;
    SClientInfo info{};
    if (game->GetClientInfo(client, &info) == 1)
        WriteSvcClientInfo(*msg, client, info);
}

// The queue is left as it is, because the same records are offered to the other clients too. A
// client whose datagram is already too full goes without them in this update.
void CNetServer::WriteClientFX(SClientConnection* connection, CMsgBuffer* datagram)
{
    if (datagram->m_curSize > DATAGRAM_ROOM || m_fxCount == 0)
        return;
    WriteSvcClientFX(*datagram, m_fx, m_fxCount, ClientNumber(connection));
}

// Stores a copy of the record. The queue takes no more than FX_CAPACITY - 1 entries, and further
// ones are dropped without notice.
void CNetServer::QueueClientFX(const SClientFX* fx)
{
    if (fx == nullptr || m_fxCount >= FX_CAPACITY - 1 || m_fxCount >= m_fxCapacity)
        return;
    m_fx[m_fxCount++] = *fx;
}

void CNetServer::BroadcastStatusString(const char* text)
{
    // With this much already waiting in the broadcast buffer the text is dropped, not delayed.
    if (m_broadcast.m_curSize > 4096)
        return;
    WriteSvcStatusString(m_broadcast, text != nullptr ? text : "");
    SendBroadcast(0x81);
}

// The text is queued in each client's reliable buffer and leaves with that client's next
// transmission; nothing is sent from here.
void CNetServer::BroadcastPrint(const char* text)
{
    for (int i = 0; i < m_maxClients && m_pConnections != nullptr; ++i)
    {
        SClientConnection& c = m_pConnections[i];
        if (c.m_connState == CONN_CONNECTED || c.m_connState == CONN_SPAWNED)
            WriteSvcPrint(c.m_channel.m_message, text);
    }
}

// Returns a shared scratch block of at least the given size, or null if it cannot be had. Old
// content is not carried over when the block grows, and a pointer from an earlier call may then be
// dangling, so finish with one list before asking for the next block.
void* CNetServer::WorldBlock(std::size_t bytes)
{
    if (bytes > m_worldBlockSize)
    {
        // The new block is obtained before the old one is released, so a failed allocation leaves
        // the old block and its size valid.
        void* block = SysAlloc(bytes);
        if (block == nullptr)
            return nullptr;
        SysFree(m_pWorldBlock);
        m_pWorldBlock = block;
        m_worldBlockSize = bytes;
    }
    return m_pWorldBlock;
}

// Each list is fetched with two calls: one with null to learn the size, and one to fill the block.
// The quest call counts records, while the other two count bytes.
void CNetServer::BroadcastWorldUpdates()
{
    IGameServer* game = Game();
    if (game == nullptr)
        return;
    // The server object's lists go through one block, kept and grown as they
    // need: one made for each list, each frame a list had news (a removed item's
    // number for seconds on end), came to a block a frame.
    bool written = false;
    int n = game->GetQuestUpdates(nullptr);
    if (n > 0)
    {
        auto* block =
            static_cast<SDiaryQuest*>(WorldBlock(sizeof(SDiaryQuest) * static_cast<std::size_t>(n)));
        if (block != nullptr)
        {
            int k = game->GetQuestUpdates(block);
            if (k > n)
                k = n;
            if (k > 0)
            {
                WriteSvcQuestUpdate(m_broadcast, block, k);
                written = true;
            }
        }
    }
    if (gv_weather != nullptr && gv_weather->m_nValue != 0)
    {
        SGameTime time{};
        int32_t changed = 0;
        // Called for its effect on the server object; the two results are not sent from here.
        game->UpdateWeather(&time, &changed);
    }
    int size = game->GetGameTimeSync(nullptr);
    if (size > 0)
    {
        // The record is 13 bytes; room for a larger answer keeps a bigger one from
        // writing past the block.
        std::size_t room = static_cast<std::size_t>(size) < sizeof(SGameTimeSync)
                               ? sizeof(SGameTimeSync)
                               : static_cast<std::size_t>(size);
        auto* block = static_cast<SGameTimeSync*>(WorldBlock(room));
        if (block != nullptr)
        {
            std::memset(static_cast<void*>(block), 0, room);
            if (game->GetGameTimeSync(block) != 0)
            {
                WriteSvcGameTimeSync(m_broadcast, *block);
                written = true;
            }
        }
    }
    size = game->GetItemZombies(nullptr);
    if (size > 0)
    {
        auto* block = static_cast<int32_t*>(WorldBlock(static_cast<std::size_t>(size) + 4));
        if (block != nullptr)
        {
            int bytes = game->GetItemZombies(block);
            if (bytes > size)
                bytes = size;
            // The size is in bytes and each number takes 4, so an answer of 12 means three item
            // numbers.
            if (bytes / 4 > 0)
            {
                WriteSvcItemZombies(m_broadcast, block, bytes / 4);
                written = true;
            }
        }
    }
    if (written)
        SendBroadcast(1);
}

// Sends the notice at once to each connected or spawned client, without putting it into their
// reliable buffers.
void CNetServer::TransmitNotice(CMsgBuffer* notice)
{
    for (int i = 0; i < m_maxClients && m_pConnections != nullptr; ++i)
    {
        SClientConnection& c = m_pConnections[i];
        if (c.m_connState == CONN_CONNECTED || c.m_connState == CONN_SPAWNED)
            c.m_channel.Transmit(notice);
    }
}

// Uses m_netMessage, the buffer that received packets are parsed from, to build the notice, so
// whatever it held is lost. The text is written first so that the client reads it before the
// message that ends or restarts its connection.
void CNetServer::NotifyShutdown(const char* text, int reconnect)
{
    m_netMessage.Clear();
    WriteSvcPrint(m_netMessage, text);
    if (reconnect == 1)
        WriteSvcReconnect(m_netMessage);
    else
        WriteSvcDisconnect(m_netMessage);
    // Twice, so that one lost packet does not lose the notice.
    TransmitNotice(&m_netMessage);
    TransmitNotice(&m_netMessage);
}
