// The network server's life cycle, its frame and packet reading, the
// connectionless requests of the handshake, acceptance and dropping of clients.
#include "net/NetServer.h"

#include "net/NameRegistry.h"
#include "net/NetSockets.h"
#include "net/NetVars.h"
#include "net/OutOfBand.h"
#include "net/SvcMessages.h"
#include "platform/Clock.h"
#include "platform/System.h"
#include "runtime/Allocation.h"
#include "runtime/CVarList.h"
#include "runtime/ExecContext.h"
#include "runtime/FormatTemp.h"
#include "runtime/HostLink.h"
#include "runtime/Random.h"
#include "runtime/TextCopy.h"
#include "runtime/TextParser.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/IGameServer.h"
#include "runtime/api/ServerApi.h"
#include "runtime/api/Timer.h"

#include <cstring>

// Runs the server's end of the connections: each frame reads the waiting packets and, when the
// interval set by sv_fps is over, runs the server library and sends to the clients. A remote
// client first asks for a challenge, returns it with its connect request and so gets a slot in
// m_pConnections; its sequenced packets are then matched to that slot by address and port tag.
// SpawnServer has to create the slots before a client can be accepted. m_pCl names the client
// whose packet is being handled and is null otherwise, which is how printing tells a client's text
// from the server's own.
CNetServer* g_pNetServer = nullptr;

namespace
{
int IntOf(const CCVar* var, int fallback)
{
    return var != nullptr ? var->m_nValue : fallback;
}

// A missing variable gives an empty text instead of null, because the results are passed on as
// text arguments.
const char* TextOf(const CCVar* var)
{
    return var != nullptr ? var->m_value : "";
}

void SetVar(CCVar* var, int value)
{
    if (var != nullptr)
        var->SetInt(value);
}

void InitDatagram(CMsgBuffer& msg)
{
    msg.Init(CMsgBuffer::MAX_SIZE);
    msg.m_allowOverflow = 1;
}

// Compares only the length of the keyword, so "connect2" also counts as "connect". None of the
// keywords in ConnectionlessPacket begins another, so the order of the tests there is free.
bool HasPrefix(const char* text, const char* keyword)
{
    return std::strncmp(text, keyword, std::strlen(keyword)) == 0;
}

// The join and leave notices that every client shows.
SClientFX GameEventFX(int event, const char* name)
{
    SClientFX fx;
    fx.m_flags = 2 | 8;
    fx.m_kind = 2;
    fx.m_secondValue = -1;
    fx.m_value = event;
    fx.m_text.Assign(name);
    fx.m_targetClient = -1;
    return fx;
}

// The most lines a client can save up: five in a row pass, then one for each interval.
constexpr int PRINT_BURST = 5;
constexpr uint32_t PRINT_INTERVAL_MS = 500; // two lines a second
} // namespace

CNetServer::CNetServer() : m_objectBaselines(256)
{
    m_from = SNetAddress{};
    InitDatagram(m_netMessage);
    InitDatagram(m_broadcast);
    // The three array pointers must be null before Reset runs, because it hands them to SysFree
    // through FreeConnections.
    m_pConnections = nullptr;
    m_spawnCount = 0;
    // A challenge of 0 marks an entry as free.
    for (SChallenge& challenge : m_challenges)
        challenge = SChallenge{};
    m_pObjectStore = nullptr;
    m_objectStoreSize = 0;
    m_objectStoreNext = 0;
    m_pItemStore = nullptr;
    m_itemStoreSize = 0;
    m_itemStoreNext = 0;
    m_itemBaselines.Resize(1000);
    m_fxCapacity = FX_CAPACITY;
    m_demoFile = nullptr;
    m_maxClients = 0;
    for (SObjectState& state : m_frameStates)
    {
        std::memset(&state, 0, sizeof(state));
        // The first four 32-bit values become -1 and the rest stays zero, as SpawnServer does for
        // the object store.
        std::memset(&state, 0xff, 4 * sizeof(int32_t));
    }
    Reset();
}

CNetServer::~CNetServer()
{
    SysFree(m_pWorldBlock);
    FreeConnections();
    FreeItemBaselines();
    m_objectBaselines.Free();
    // A recording or replay ends with the server.
    SetDemoFile(nullptr);
}

IGameServer* CNetServer::Game() const
{
    return HostLinkGame();
}

// The server owns the file: setting another one closes the current one, and null just ends the
// recording or replay.
void CNetServer::SetDemoFile(std::FILE* file)
{
    if (m_demoFile != nullptr)
        std::fclose(m_demoFile);
    m_demoFile = file;
}

bool CNetServer::AnySpawned() const
{
    for (int i = 0; i < m_maxClients && m_pConnections != nullptr; ++i)
    {
        if (m_pConnections[i].m_connState == CONN_SPAWNED)
            return true;
    }
    return false;
}

// Tells how long the caller may sleep; 0 means there is nothing to wait for. At 35 frames a second
// the interval is 1000 / 35 = 28 ms, so with a last frame at 1000 and now at 1010 the remainder is
// 18 and the result 19. The extra millisecond makes up for the cut fraction, so that the caller
// does not wake just before the frame is due.
int CNetServer::MsUntilNextFrame(uint32_t now) const
{
    const int fps = IntOf(sv_fps, 35);
    if (!m_bInitialized || fps == 0)
        return 0;
    const float due = m_lastFrameTime + static_cast<float>(1000 / fps) - static_cast<float>(now);
    return due > 0 ? static_cast<int>(due) + 1 : 0;
}

// Unlike BroadcastSyncedVar this does not ask for server state 2, so a sound registered while the
// first level is still loading is passed on too.
void BroadcastRegisteredSound(const CMsgBuffer& message)
{
    if (g_pNetServer == nullptr)
        return;
    g_pNetServer->m_broadcast.WriteData(message.m_data, message.m_curSize);
    g_pNetServer->SendBroadcast(0x81);
}

void BroadcastSyncedVar(const CMsgBuffer& message)
{
    if (g_pNetServer == nullptr || g_pNetServer->m_serverState != 2)
        return;
    g_pNetServer->m_broadcast.WriteData(message.m_data, message.m_curSize);
    g_pNetServer->SendBroadcast(0x81);
}

// Drops the connections without a word to the clients; telling them is the work of Shutdown. The
// challenges and the spawn count survive.
void CNetServer::Reset()
{
    m_bInitialized = 0;
    m_lastFrameTime = 0;
    m_frameNum = 0;
    FreeConnections();
    m_acceptedCount = 0;
    m_pCl = nullptr;
    m_serverState = 0;
    m_broadcast.Clear();
    m_fxCount = 0;
}

// Setting m_maxClients to 0 together with the pointers keeps the loops over the slots from
// touching freed memory. m_pCl goes too, since it points into the freed array.
void CNetServer::FreeConnections()
{
    SysFree(m_pConnections);
    SysFree(m_pObjectStore);
    SysFree(m_pItemStore);
    m_pConnections = nullptr;
    m_pObjectStore = nullptr;
    m_pItemStore = nullptr;
    m_objectStoreSize = 0;
    m_itemStoreSize = 0;
    m_maxClients = 0;
    m_pCl = nullptr;
}

void CNetServer::Frame(CTimer* timer)
{
    if (!m_bInitialized)
        return;
    // Set before the packets are read, because handling them already calls into the game.
    SetExecContext(EXEC_SERVER);
    // Read on every call, also when the frame below is not due yet, so handshakes and client
    // messages do not wait for the frame rate.
    ReadPackets();
    const uint32_t now = timer != nullptr ? timer->GetTime() : HostLinkTime();
    const int fps = IntOf(sv_fps, 35);
    if (fps != 0)
    {
        float elapsed = static_cast<float>(now) - m_lastFrameTime;
        // The whole-number interval counts: at 35 frames a second a call 27 ms after the last
        // frame returns here and one after 28 ms goes on. An sv_fps of 0 removes the limit.
        if (static_cast<float>(1000 / fps) > elapsed)
            return;
    }
    const SServerApi* api = GetHostLink().pServerApi;
    if (api != nullptr && api->m_pfnFrame != nullptr)
        api->m_pfnFrame(timer);
    ++m_frameNum;
    SendClientMessages();
    // Takes the present time rather than the last time plus the interval, so a late frame is not
    // followed by a burst of frames to catch up.
    m_lastFrameTime = static_cast<float>(now);
}

void CNetServer::SendClientMessages()
{
    // Done before the loop, so that what it queues can still leave with this pass.
    if (AnySpawned())
        BroadcastWorldUpdates();
    for (int i = 0; i < m_maxClients && m_pConnections != nullptr; ++i)
    {
        SClientConnection* connection = &m_pConnections[i];
        if (connection->m_connState == CONN_FREE)
            continue;
        // An overflowed buffer has lost reliable messages the client cannot do without, so the
        // connection ends. Transmit marks a block too large to travel in the same way, and its
        // client is dropped here on the following pass.
        if (connection->m_channel.m_message.m_overflowed)
        {
            connection->m_channel.m_message.Clear();
            connection->m_datagram.Clear();
            DropClient(connection);
        }
        else if (connection->m_connState == CONN_SPAWNED)
            SendClientUpdate(connection);
        else if (connection->m_channel.m_message.m_curSize > 0 || connection->m_channel.ReliableInFlight() ||
                 connection->m_channel.m_incomingSequence != connection->m_answeredSequence)
        {
            // A joining client gets nothing but reliable data, so a lost block,
            // ours or the client's, shows only in the acknowledgements: it gets
            // a packet whenever something is in flight or it sent one.
            connection->m_answeredSequence = connection->m_channel.m_incomingSequence;
            // Without data the channel limits itself: while a block is unconfirmed it sends one
            // bare header per packet heard from the client, or the block again once its loss is
            // proved. Calling this each frame therefore does not flood a silent client.
            connection->m_channel.Transmit(nullptr);
        }
    }
    // Emptied only after the loop, so that each client's update can still see the queued effects,
    // and the next pass does not find them again.
    m_fxCount = 0;
}

void CNetServer::ReadPackets()
{
    while (GetNetPacket(&m_from, NETSOCK_SERVER, &m_netMessage))
    {
        if (IsOutOfBand(m_netMessage))
        {
            ConnectionlessPacket();
            continue;
        }
        // Sequence, acknowledgement (with relAck when its bit 31 is set), port tag.
        if (m_netMessage.m_curSize < 10)
            continue;
        // The header is read here only to find the slot. Process reads it again from the start, so
        // the position goes back to 0 before that call.
        m_netMessage.m_readCount = 0;
        m_netMessage.ReadLong();
        uint32_t ack = static_cast<uint32_t>(m_netMessage.ReadLong());
        if ((ack & 0x80000000u) != 0)
        {
            // Three words of four bytes and the two-byte tag make 14; without relAck the same
            // count gives 10.
            if (m_netMessage.m_curSize < 14)
                continue;
            m_netMessage.ReadLong();
        }
        const int tag = m_netMessage.ReadUShort();
        SClientConnection* connection = nullptr;
        // The port is left out of the comparison because an address translator may change it
        // during a connection. The tag tells apart several clients behind one address, and it is
        // cut to 16 bits because no more of it travels.
        for (int i = 0; i < m_maxClients && m_pConnections != nullptr; ++i)
        {
            SClientConnection& c = m_pConnections[i];
            if (c.m_connState != CONN_FREE && c.m_channel.m_remote.EqualsBase(m_from) &&
                (c.m_channel.m_portTag & 0xffff) == tag)
            {
                connection = &c;
                break;
            }
        }
        if (connection == nullptr)
            continue;
        // Lets the message handlers know who is speaking: DropCurrentClient and
        // ClientBroadcastPrint depend on it.
        m_pCl = connection;
        m_netMessage.m_readCount = 0;
        if (connection->m_channel.Process(&m_netMessage))
        {
            // Only a packet the channel took may move the client to another port:
            // a stranger who copies the tag cannot steer the replies elsewhere.
            connection->m_channel.m_remote.m_port = m_from.m_port;
            ParseClientMessage(connection);
        }
        m_pCl = nullptr;
    }
}

void CNetServer::ConnectionlessPacket()
{
    m_netMessage.m_readCount = 0;
    m_netMessage.ReadLong();
    const char* line = m_netMessage.ReadStringLine();
    // The argument list is a member and still holds the previous packet's words, so it starts
    // afresh.
    m_args = CArgList();
    m_args.Parse(line);
    if (m_args.m_count < 1)
        return;
    const char* command = m_args.GetString(0);
    // A ping is answered with an ack and an ack with nothing, so two programs cannot keep
    // answering each other.
    if (HasPrefix(command, "ping"))
        SendOutOfBandPrint(NETSOCK_SERVER, &m_from, "%s", oob::ACK);
    else if (HasPrefix(command, "ack"))
        return;
    else if (HasPrefix(command, "get_status"))
        SendStatus();
    else if (HasPrefix(command, "get_info"))
        SendInfo();
    else if (HasPrefix(command, "get_challenge"))
        SendChallenge();
    else if (HasPrefix(command, "connect"))
        AcceptConnect();
}

void CNetServer::SendStatus()
{
    SendOutOfBandPrint(NETSOCK_SERVER, &m_from, oob::PRINT, oob::STATUS_NOT_IMPLEMENTED);
}

void CNetServer::SendInfo()
{
    // A one-player server, or one with no game running, stays silent and so does not show up in a
    // search.
    if (IntOf(sv_maxclients, 8) == 1 || IntOf(gv_in_game, 0) == 0)
        return;
    if (m_args.GetInt(1) != PROTOCOL_VERSION)
    {
        SendOutOfBandPrint(NETSOCK_SERVER, &m_from, oob::WRONG_VERSION, TextOf(sv_hostname));
        return;
    }
    int clients = 0;
    for (int i = 0; i < m_maxClients && m_pConnections != nullptr; ++i)
    {
        // Clients that are still joining count as well, since they already hold a slot.
        if (m_pConnections[i].m_connState == CONN_CONNECTED || m_pConnections[i].m_connState == CONN_SPAWNED)
            ++clients;
    }
    SendOutOfBandPrint(NETSOCK_SERVER, &m_from, oob::INFO, TextOf(sv_hostname), TextOf(d_location), clients,
                       IntOf(sv_maxclients, 8));
}

// Gives the sender a number that it must return in its connect request. A sender with a running
// entry gets the same number again, an expired entry is renewed in place, and a new sender takes a
// free entry or, failing that, the oldest.
void CNetServer::SendChallenge()
{
    const uint32_t now = HostLinkTime();
    // Per address and port, so that another program behind the same address
    // cannot use a challenge it did not ask for; an entry in use has a challenge
    // other than 0.
    int chosen = -1;
    for (int i = 0; i < CHALLENGES; ++i)
    {
        if (m_challenges[i].m_challenge != 0 && m_challenges[i].m_address.Equals(m_from))
        {
            chosen = i;
            break;
        }
    }
    // The time is not refreshed, so an entry expires counted from its first issue however often it
    // is asked for. The unsigned difference stays right when the clock wraps.
    if (chosen >= 0 && now - m_challenges[chosen].m_time < CHALLENGE_LIFETIME_MS)
    {
        SendOutOfBandPrint(NETSOCK_SERVER, &m_from, oob::CHALLENGE, m_challenges[chosen].m_challenge);
        return;
    }
    // A free entry first, else the oldest one.
    for (int i = 0; chosen < 0 && i < CHALLENGES; ++i)
    {
        // The loop stops as soon as chosen is set. It does not run at all when the sender's own
        // expired entry was found above.
        if (m_challenges[i].m_challenge == 0)
            chosen = i;
    }
    if (chosen < 0)
    {
        chosen = 0;
        for (int i = 1; i < CHALLENGES; ++i)
        {
            if (m_challenges[i].m_time < m_challenges[chosen].m_time)
                chosen = i;
        }
    }
    // The mask keeps the number from being negative. Since 0 means a free entry, a random 0 is
    // replaced by 1.
    int32_t value = static_cast<int32_t>(plat::SystemRandom() & 0x7fffffffu);
    m_challenges[chosen].m_challenge = value != 0 ? value : 1;
    m_challenges[chosen].m_address = m_from;
    m_challenges[chosen].m_time = now;
    SendOutOfBandPrint(NETSOCK_SERVER, &m_from, oob::CHALLENGE, m_challenges[chosen].m_challenge);
}

// Checks the request, finds or takes a slot, starts it from zero and lets the game decide before
// the client is told. The arguments follow the order of the client's SendConnect: version, port
// tag, challenge and then the user information.
void CNetServer::AcceptConnect()
{
    if (m_args.GetInt(1) != PROTOCOL_VERSION)
    {
        SendOutOfBandPrint(NETSOCK_SERVER, &m_from, oob::SERVER_VERSION,
                           static_cast<double>(PROTOCOL_VERSION));
        return;
    }
    const int portTag = m_args.GetInt(2);
    const int challenge = m_args.GetInt(3);
    char info[260];
    // Joins everything from the fourth argument on, because the parser has split the user
    // information into words.
    m_args.Join(4, info, sizeof(info));

    const SNetAddress sender = m_from;
    const bool loopback = sender.m_type == NETADDR_LOOPBACK;
    // The process's own client sends its first connect request without asking for a challenge, so
    // none is demanded over loopback.
    if (!loopback)
    {
        const uint32_t now = HostLinkTime();
        const SChallenge* entry = nullptr;
        for (const SChallenge& c : m_challenges)
        {
            if (c.m_challenge != 0 && c.m_address.Equals(sender) && now - c.m_time < CHALLENGE_LIFETIME_MS)
            {
                entry = &c;
                break;
            }
        }
        if (entry == nullptr)
        {
            SendOutOfBandPrint(NETSOCK_SERVER, &sender, "%s", oob::NO_CHALLENGE);
            return;
        }
        // The number was sent to the address in question, so knowing it shows that the sender
        // receives there. The entry is not used up: a request repeated because the answer was lost
        // passes again while the entry lives.
        if (entry->m_challenge != challenge)
        {
            SendOutOfBandPrint(NETSOCK_SERVER, &sender, "%s", oob::BAD_CHALLENGE);
            return;
        }
    }

    SClientConnection* connection = nullptr;
    // Looks for a slot this client already had, so that asking again does not use up a second one.
    // For a remote client the address must match and either the tag or the port. A slot it has
    // left can match too, because DropClient leaves the address in it.
    for (int i = 0; i < m_maxClients && m_pConnections != nullptr; ++i)
    {
        SClientConnection& c = m_pConnections[i];
        if (loopback)
        {
            // The process's own client asks again (its answer was lost): it
            // gets its slot back instead of finding a one-slot server full.
            if (c.m_connState != CONN_FREE && c.m_channel.m_remote.m_type == NETADDR_LOOPBACK)
            {
                connection = &c;
                break;
            }
        }
        else if (c.m_channel.m_remote.m_type != NETADDR_LOOPBACK && c.m_channel.m_remote.EqualsBase(sender) &&
                 ((c.m_channel.m_portTag & 0xffff) == (portTag & 0xffff) ||
                  c.m_channel.m_remote.m_port == sender.m_port))
        {
            connection = &c;
            break;
        }
    }
    if (connection == nullptr)
    {
        // Client 0 is the player at the server's own program unless it serves
        // others alone: the titles, messages and the hero of the scripts are its.
        // A remote client that asks first when a level change restarts the
        // server must not take its place.
        const int first = !loopback && netvars::Dedicated() == 0 ? 1 : 0;
        for (int i = first; i < m_maxClients && m_pConnections != nullptr; ++i)
        {
            if (m_pConnections[i].m_connState == CONN_FREE)
            {
                connection = &m_pConnections[i];
                // Counts slots newly taken, not clients that return to their old one. Shutdown
                // only asks whether it is 0.
                ++m_acceptedCount;
                break;
            }
        }
    }
    // A full server does not answer. The client stays in its connecting state and asks again after
    // its retry time.
    if (connection == nullptr)
        return;

    IGameServer* game = Game();
    const int client = ClientNumber(connection);
    // The person of the old connection must leave before the slot starts anew.
    if (connection->m_connState == CONN_SPAWNED && game != nullptr)
        game->ClientDisconnect(client);
    // A zeroed slot counts as free, just as after SpawnServer, so a refusal by the game below has
    // nothing to undo.
    std::memset(static_cast<void*>(connection), 0, sizeof(*connection));
    m_pCl = connection;
    CopyCut(connection->m_info, sizeof(connection->m_info), info);
    // Has to come before ClientConnect, which is given the name found here.
    ParseClientInfo(connection);

    if (game != nullptr && game->ClientConnect(client, connection->m_name, sender.ToString()) == 0)
    {
        SendOutOfBandPrint(NETSOCK_SERVER, &sender, "%s", oob::CONNECTION_REFUSED);
        m_pCl = nullptr;
        return;
    }
    SendOutOfBandPrint(NETSOCK_SERVER, &sender, "%s", oob::CLIENT_CONNECT);
    connection->m_channel.Setup(NETSOCK_SERVER, sender, portTag);
    connection->m_connState = CONN_CONNECTED;
    // The zeroing above took this buffer's storage settings with it. The channel's own buffers are
    // set up again by Setup, but this one is not part of the channel.
    InitDatagram(connection->m_datagram);
    connection->m_printTokens = PRINT_BURST;
    connection->m_printTime = HostLinkTime();
    SClientFX fx = GameEventFX(GAME_EVENT_CLIENT_JOINED, connection->m_name);
    QueueClientFX(&fx);
    // A console line typed at the server later must not act on this client.
    m_pCl = nullptr;
}

// Takes the player's name out of the information text. The name is left empty when the text cannot
// be opened or holds no "name".
void CNetServer::ParseClientInfo(SClientConnection* connection)
{
    connection->m_name[0] = '\0';
    CTextParser parser;
    if (parser.OpenMemory(connection->m_info) != 0)
        return;
    if (parser.GetStringAfter(connection->m_name, sizeof(connection->m_name), "name") != 0)
        connection->m_name[0] = '\0';
    parser.Close();
}

void CNetServer::DropClient(SClientConnection* connection)
{
    if (connection == nullptr)
        return;
    const int client = ClientNumber(connection);
    IGameServer* game = Game();
    // Only a spawned client is reported; one that leaves while joining has not been put into the
    // game.
    if (connection->m_connState == CONN_SPAWNED && game != nullptr)
        game->ClientDisconnect(client);
    // Freed before the notices go out, so that loops skipping free slots no longer include it, and
    // its later packets find no slot in ReadPackets. The slot is not zeroed, which is why the name
    // can still be used below.
    connection->m_connState = CONN_FREE;
    // Client 0 cannot be told by its negated number: the others read a 0 as the
    // start of an information record.
    if (client != 0)
    {
        WriteSvcClientLeft(m_broadcast, client);
        SendBroadcast(0x81);
    }
    BroadcastPrint(FormatTemp("%s покинул игру.", connection->m_name));
    SClientFX fx = GameEventFX(GAME_EVENT_CLIENT_LEFT, connection->m_name);
    QueueClientFX(&fx);
}

void CNetServer::DropCurrentClient()
{
    if (m_pCl != nullptr)
        DropClient(m_pCl);
}

// Starts the server or restarts it for another level: it ends the old run, creates slots and
// stores for the player count, enters the level in the server's context and only then sets the
// state to running. Throws when memory runs out.
void CNetServer::SpawnServer(int loadSavedGame)
{
    IClientGame* clientGame = HostLinkClient().m_pGame;
    if (GetExecContext() != EXEC_STARTUP && clientGame != nullptr)
    {
        clientGame->ShowText(HostLinkUiText(298));
        clientGame->BeginLoading();
    }
    if (m_bInitialized)
    {
        // The 1 keeps the server initialised and sv_localhost set, and the clients learn that they
        // should come back.
        Shutdown("Server restarted\n", 1);
        ++m_spawnCount;
    }
    else
    {
        SeedRandom(plat::TimeGetTime());
        int a = Random();
        int b = Random();
        // Four bits of the first number go above bit 15 and the second is merged in: a = 0x23 and
        // b = 0x1234 give 0x31234. A restart adds 1 instead, so the count differs from that of the
        // run before.
        m_spawnCount = ((a & 15) << 16) | b;
    }
    // Must come before the new player count is set, because it puts m_maxClients back to 0.
    FreeConnections();
    m_bInitialized = 1;
    SetVar(sv_localhost, 1);
    if (IntOf(gv_tcpip_ok, 0) == 0)
        SetVar(gv_is_multiplayer, 0);
    m_maxClients = IntOf(gv_is_multiplayer, 0) != 0 ? 8 : 1;
    if (sv_maxclients != nullptr)
        sv_maxclients->m_nValue = m_maxClients;
    // Makes the first call of Frame due at once instead of after an interval.
    m_lastFrameTime = 0;

    m_pConnections = static_cast<SClientConnection*>(
        SysAlloc(sizeof(SClientConnection) * static_cast<std::size_t>(m_maxClients)));
    m_objectStoreSize = m_maxClients * OBJECT_STORE_PER_CLIENT;
    m_pObjectStore = static_cast<SObjectState*>(
        SysAlloc(sizeof(SObjectState) * static_cast<std::size_t>(m_objectStoreSize)));
    m_itemStoreSize = m_maxClients * ITEM_STORE_PER_CLIENT;
    m_pItemStore =
        static_cast<SItemInfo*>(SysAlloc(sizeof(SItemInfo) * static_cast<std::size_t>(m_itemStoreSize)));
    // If one of the three is missing, the others are released and the server is marked as not
    // initialised, so that Frame does not run without slots.
    if (m_pConnections == nullptr || m_pObjectStore == nullptr || m_pItemStore == nullptr)
    {
        FreeConnections();
        m_bInitialized = 0;
        throw CException("Out of memory: can't create the server's connections");
    }
    std::memset(static_cast<void*>(m_pConnections), 0, sizeof(SClientConnection) * m_maxClients);
    for (int i = 0; i < m_objectStoreSize; ++i)
    {
        std::memset(&m_pObjectStore[i], 0, sizeof(SObjectState));
        std::memset(&m_pObjectStore[i], 0xff, 4 * sizeof(int32_t));
    }
    m_objectStoreNext = 0;
    m_itemStoreNext = 0;
    ConfigureNetwork(m_maxClients);

    // The caller's context is kept because the client's Connect can start the server too; it is
    // restored once the level is in place.
    const int32_t context = GetExecContext();
    SetExecContext(EXEC_SERVER);
    IGameServer* game = Game();
    if (IntOf(gv_in_game, 0) != 0)
    {
        // Cleared before the level is entered, so that its sounds are numbered from an empty
        // registry.
        if (g_pNameRegistry != nullptr)
            g_pNameRegistry->ClearSounds();
        if (game != nullptr)
            game->EnterLevel(TextOf(d_location), loadSavedGame);
        CreateBaselines();
    }
    SetExecContext(context);
    // From here on BroadcastSyncedVar sends. Reset puts the value back to 0, Shutdown does not.
    m_serverState = 2;
}

// Tells the clients, empties the slots and, when reconnect is 0, switches the server off.
// Otherwise it stays initialised for the SpawnServer call that follows.
void CNetServer::Shutdown(const char* text, int reconnect)
{
    // Done first, because the clients' addresses are in the slots that are zeroed below.
    if (m_acceptedCount != 0)
        NotifyShutdown(text, reconnect);
    if (IntOf(gv_change_location, 0) != 0)
    {
        if (IGameServer* game = Game())
            game->UnloadLevel();
        if (g_pNameRegistry != nullptr)
            g_pNameRegistry->ClearSounds();
    }
    // The array itself stays allocated with its slots free; FreeConnections releases it later.
    if (m_pConnections != nullptr)
        std::memset(static_cast<void*>(m_pConnections), 0, sizeof(SClientConnection) * m_maxClients);
    m_objectStoreNext = 0;
    m_pCl = nullptr;
    if (reconnect == 0)
    {
        SetVar(sv_localhost, 0);
        m_bInitialized = 0;
    }
}

// Passes a chat line on to the connected clients. Without a current client the text is the
// server's own and goes out unchanged and without a limit.
void CNetServer::ClientBroadcastPrint(const char* text)
{
    SClientConnection* sender = m_pCl;
    if (sender == nullptr)
    {
        BroadcastPrint(text);
        return;
    }
    // A client speaks only for itself, and only so often.
    const uint32_t now = HostLinkTime();
    // Only whole intervals earn a line, and m_printTime moves on by just those: after 1300 ms two
    // lines are earned, the time advances by 1000 and the other 300 ms count towards the next.
    uint32_t earned = (now - sender->m_printTime) / PRINT_INTERVAL_MS;
    if (earned > 0)
    {
        // Cut to the burst before it is added, so that a very long silence cannot overflow the
        // signed count.
        sender->m_printTokens += static_cast<int32_t>(earned > PRINT_BURST ? PRINT_BURST : earned);
        if (sender->m_printTokens > PRINT_BURST)
            sender->m_printTokens = PRINT_BURST;
        sender->m_printTime += earned * PRINT_INTERVAL_MS;
    }
    if (sender->m_printTokens <= 0)
        return;
    --sender->m_printTokens;
    char own[300];
    std::snprintf(own, sizeof(own), "%s say: ", sender->m_name);
    char line[600];
    // A line that already begins with the sender's own name passes as it is; any other gets the
    // name in front. From a player called Anna, "Anna say: hi" stays the same, while "Bob say: hi"
    // becomes "Anna: Bob say: hi".
    if (std::strncmp(text, own, std::strlen(own)) == 0)
        CopyCut(line, sizeof(line), text);
    else
        std::snprintf(line, sizeof(line), "%s: %s", sender->m_name, text);
    // Texts from the network fit the 259 characters of the fields receiving them.
    line[259] = '\0';
    for (int i = 0; i < m_maxClients && m_pConnections != nullptr; ++i)
    {
        SClientConnection& c = m_pConnections[i];
        // A client whose reliable buffer is already filled to RELIABLE_ROOM misses the line. Chat
        // therefore does not push a slow client into the overflow for which SendClientMessages
        // would drop it.
        if ((c.m_connState == CONN_CONNECTED || c.m_connState == CONN_SPAWNED) &&
            c.m_channel.m_message.m_curSize < RELIABLE_ROOM)
            WriteSvcPrint(c.m_channel.m_message, line);
    }
}
