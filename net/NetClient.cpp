// The network client's connection: its states, the handshake with retries, the
// time-out, packet reading with the traffic prints, and the commands it sends.
#include "net/NetClient.h"

#include "net/ClcMessages.h"
#include "net/NameRegistry.h"
#include "net/NetServer.h"
#include "net/NetSockets.h"
#include "net/NetVars.h"
#include "net/OutOfBand.h"
#include "net/PackedRecords.h"
#include "runtime/Allocation.h"
#include "runtime/ArgList.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/ExecContext.h"
#include "runtime/FormatTemp.h"
#include "runtime/HostLink.h"
#include "runtime/Services.h"
#include "runtime/TextCopy.h"
#include "runtime/api/CVarManager.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/Timer.h"

#include <cstring>

// Runs the client's end of a connection once per frame: it takes in the waiting packets, lets the
// client library run and then sends. Out-of-band packets drive the handshake from connecting to
// connected, while sequenced ones must pass the channel before their messages are parsed. m_state
// decides which of the two paths a packet may take. Connect only records the name and the state;
// the first request leaves from RetryConnect at the end of a later SendCommands. A time-out or a
// message the client refuses leads back to the disconnected state through Disconnect.
CNetClient* g_pNetClient = nullptr;

namespace
{
constexpr int DEFAULT_SERVER_PORT = 28001;
// Counted in calls of ReadPackets, not in milliseconds: the 301st overdue call in a row ends the
// connection.
constexpr int TIMEOUT_FRAMES = 300;
constexpr char CLIENT_PREFIX[] = "Client : ";

int IntOf(const CCVar* var, int fallback)
{
    return var != nullptr ? var->m_nValue : fallback;
}

void InitBuffer(CMsgBuffer& msg)
{
    msg.Init(CMsgBuffer::MAX_SIZE);
    msg.m_allowOverflow = 1;
}

void QueueLine(const char* line)
{
    if (g_pCmdSystem != nullptr)
        g_pCmdSystem->ExecuteCmd(line, 1);
}

// What Engine_ResetSounds does for the host, from below it: the sound device lets
// every sound go, then no number of the registry stands.
void ForgetServerSounds()
{
    if (IClientSound* sound = HostLinkClient().m_pSound)
        sound->ReleaseAll();
    if (g_pNameRegistry != nullptr)
        g_pNameRegistry->ClearSounds();
}

// The server's address from its name; port 0 means the default server port.
bool ResolveServer(const char* name, SNetAddress* address)
{
    if (!address->FromString(name))
        return false;
    // A name may bring its own port, which is kept. The default is converted first because m_port
    // is held in network order.
    if (address->m_port == 0)
        address->m_port = NetPortToNetwork(DEFAULT_SERVER_PORT);
    return true;
}
} // namespace

CNetClient::CNetClient()
{
    m_from = SNetAddress{};
    InitBuffer(m_incoming);
    m_channel = CNetChannel{};
    InitBuffer(m_channel.m_message);
    InitBuffer(m_channel.m_reliable);
    m_objectStates = static_cast<SObjectState*>(SysAlloc(sizeof(SObjectState) * STORE));
    m_itemStates = static_cast<SItemInfo*>(SysAlloc(sizeof(SItemInfo) * STORE));
    // No destructor runs for an object whose constructor throws, so a store that was obtained has
    // to be given back here.
    if (m_objectStates == nullptr || m_itemStates == nullptr)
    {
        SysFree(m_objectStates);
        SysFree(m_itemStates);
        throw CException("Out of memory: can't create the client's state stores");
    }
    for (int i = 0; i < STORE; ++i)
    {
        std::memset(&m_objectStates[i], 0, sizeof(SObjectState));
        // All bits set in the first 16 bytes makes four 32-bit values of -1; the rest of the entry
        // stays zero.
        std::memset(&m_objectStates[i], 0xff, 4 * sizeof(int32_t));
    }
    // The destructor runs ReleaseItemSpecials over entries that were never filled too, so they
    // need a known state from the start.
    std::memset(static_cast<void*>(m_itemStates), 0, sizeof(SItemInfo) * STORE);
    std::memset(m_frames, 0, sizeof(m_frames));
    m_trafficTime = 0;
    m_trafficBytes = 0;
    m_refused = false;
    // Without a variable manager both pointers stay null, and IntOf then supplies 3000 wherever
    // they are read.
    m_pReconnectTime =
        g_pCVarManager != nullptr ? g_pCVarManager->CreateFloat("cl_reconnecttime", 3000.0f, 0) : nullptr;
    m_pTimeout = g_pCVarManager != nullptr ? g_pCVarManager->CreateFloat("cl_timeout", 3000.0f, 0) : nullptr;
    // Inside the constructor this virtual call reaches CNetClient's own Reset, not one of a
    // derived class.
    Reset();
}

CNetClient::~CNetClient()
{
    // The special lists are found through the entries, so they go before the array does.
    for (int i = 0; i < STORE; ++i)
        ReleaseItemSpecials(&m_itemStates[i]);
    SysFree(m_objectStates);
    SysFree(m_itemStates);
}

// Goes back to the disconnected state without sending anything. The channel, the stores, m_frames
// and the traffic counters keep their contents.
void CNetClient::Reset()
{
    m_state = NETCL_DISCONNECTED;
    m_frameCount = 0;
    m_challenge = 0;
    m_lastRetry = 0;
    m_timeoutCount = 0;
    m_objectStoreNext = 0;
    m_itemStoreNext = 0;
    m_clientNumber = 0;
    m_time = 0;
    CopyCut(m_serverName, sizeof(m_serverName), "not connected");
    std::memset(&m_currentFrame, 0, sizeof(m_currentFrame));
    m_currentFrame.m_serverFrame = -1;
}

// m_time is set first because the retry and time-out tests of this frame compare against it.
// Packets are read before the library's frame and commands are written after it, so the library
// works on the newest server data and its results leave in the same frame.
void CNetClient::Frame(CTimer* timer)
{
    if (netvars::Dedicated() != 0)
        return;
    // The context is not put back at the end; CNetServer::Frame sets its own in the same way.
    SetExecContext(EXEC_CLIENT);
    m_time = static_cast<float>(timer != nullptr ? timer->GetTime() : HostLinkTime());
    ReadPackets();
    const SClientApi& client = HostLinkClient();
    if (client.m_pfnFrame != nullptr)
        client.m_pfnFrame(timer);
    SendCommands();
    ++m_frameCount;
}

void CNetClient::ReadPackets()
{
    int frameBytes = 0;
    while (GetNetPacket(&m_from, NETSOCK_CLIENT, &m_incoming))
    {
        const int size = m_incoming.m_curSize;
        frameBytes += size;
        if (IntOf(cl_bpd, 0) != 0 && size > IntOf(cl_bpd_limit_to_show, 0))
            HostPrint("Bytes per datagram: %d", size);
        const uint32_t now = static_cast<uint32_t>(m_time);
        // A window closes only when a packet arrives after it is over. With a window begun at 5000
        // holding 300 bytes, a packet of 50 bytes at 6100 prints 300 and opens the next window
        // with 50.
        if (now - m_trafficTime >= 1000)
        {
            if (IntOf(cl_traffic, 0) != 0)
                HostPrint("Traffic: %d", m_trafficBytes);
            m_trafficBytes = size;
            m_trafficTime = now;
        }
        else
            m_trafficBytes += size;

        // Tested before the state, since the handshake's answers arrive while there is no
        // connection yet.
        if (IsOutOfBand(m_incoming))
        {
            ConnectionlessPacket();
            continue;
        }
        // Checked again for each packet: when one message ends the connection, the loop still
        // empties the socket but ignores the sequenced packets behind it.
        if (m_state != NETCL_CONNECTED && m_state != NETCL_ACTIVE)
            continue;
        // Eight bytes are the sequence and acknowledgement words. The sender must match the
        // address the channel was set up with, or a stranger's packet could advance the sequence.
        if (size < 8 || !m_from.Equals(m_channel.m_remote))
            continue;
        if (!m_channel.Process(&m_incoming))
            continue;
        ParseServerPacket();
    }
    if (IntOf(cl_bpf, 0) != 0 && frameBytes > IntOf(cl_bpf_limit_to_show, 0))
        HostPrint("Bytes per frame: %d", frameBytes);

    if (m_state != NETCL_CONNECTED && m_state != NETCL_ACTIVE)
    {
        // Cleared here so that the next connection does not inherit overdue frames from the last
        // one.
        m_timeoutCount = 0;
        return;
    }
    // Two conditions have to meet: silence longer than cl_timeout and then more than
    // TIMEOUT_FRAMES overdue calls. After a long pause of the program the client thus gets many
    // frames to find the packets that waited, and one accepted packet sets the count back to 0.
    if (m_time - m_channel.m_lastReceived > static_cast<float>(IntOf(m_pTimeout, 3000)))
    {
        if (++m_timeoutCount > TIMEOUT_FRAMES)
        {
            Disconnect();
            QueueLine("connection_error (Server connection timed out)");
        }
    }
    else
        m_timeoutCount = 0;
}

void CNetClient::ParseServerPacket()
{
    // Cleared for each packet, so that the flag speaks only of the one being parsed.
    m_refused = false;
    try
    {
        ParseServerMessage();
    }
    catch (const CException& error)
    {
        // A bad server costs the connection, never the program.
        Refuse(error.GetMessage());
    }
}

void CNetClient::Refuse(const char* reason)
{
    // The client's own refusals carry the prefix already; what other parts
    // raise (a sound, the location) gets it here.
    if (std::strncmp(reason, CLIENT_PREFIX, sizeof(CLIENT_PREFIX) - 1) == 0)
        HostPrint("%s", reason);
    else
        HostPrint("%s%s", CLIENT_PREFIX, reason);
    m_refused = true;
    Disconnect();
    QueueLine("connection_error (Bad server message)");
}

// Compares the sender with the address of m_serverName and resolves only when that name has
// changed. A failed lookup is remembered as well, so until the name changes the answer stays false
// without another lookup.
bool CNetClient::FromServer()
{
    if (std::strcmp(m_resolvedName, m_serverName) != 0)
    {
        CopyCut(m_resolvedName, sizeof(m_resolvedName), m_serverName);
        m_resolved = ResolveServer(m_serverName, &m_resolvedAddress);
    }
    return m_resolved && m_resolvedAddress.Equals(m_from);
}

void CNetClient::ConnectionlessPacket()
{
    m_incoming.m_readCount = 0;
    // Steps over the four-byte mark that IsOutOfBand recognised; the command line follows it.
    m_incoming.ReadLong();
    CArgList args;
    args.Parse(m_incoming.ReadStringLine());
    if (args.m_count < 1)
        return;
    const char* command = args.GetString(0);
    if (std::strcmp(command, "client_connect") == 0)
    {
        // A second copy of this answer finds the client already connected and is ignored;
        // otherwise Setup would wipe the channel in the middle of the join.
        if (m_state != NETCL_CONNECTING || !FromServer())
            return;
        // Setup replaces the whole channel, so the "new" line has to be written after it. The tag
        // in the client's packets comes from ClientPortTag() in Transmit, not from the port given
        // here.
        m_channel.Setup(NETSOCK_CLIENT, m_from, DEFAULT_SERVER_PORT);
        // A remote server numbers its sounds anew on each start and sends them
        // all in the join: numbers kept from an earlier server (or the one that
        // restarted for a level change) would refuse the first sound it moved.
        // The process's own server shares the registry and keeps it itself.
        if (IntOf(sv_localhost, 0) == 0)
            ForgetServerSounds();
        WriteClcStringCmd(m_channel.m_message,
                          FormatTemp("new %s", cl_skinname != nullptr ? cl_skinname->m_value : ""));
        m_state = NETCL_CONNECTED;
        HostPrint("Client : Connected.");
    }
    else if (std::strcmp(command, "info") == 0)
        OnServerInfo();
    else if (std::strcmp(command, "ping") == 0)
        SendOutOfBandPrint(NETSOCK_CLIENT, &m_from, "%s", oob::ACK);
    else if (std::strcmp(command, "challenge") == 0)
    {
        if (m_state != NETCL_CONNECTING || !FromServer())
            return;
        // Kept for SendConnect, which returns it to the server as proof that this client receives
        // at its address.
        m_challenge = args.GetInt(1);
        SendConnect();
    }
    else if (std::strcmp(command, "echo") == 0)
    {
        // Only the server this client talks to: anyone else could make it send
        // packets to a third party.
        if (m_state != NETCL_DISCONNECTED && FromServer())
            SendOutOfBandPrint(NETSOCK_CLIENT, &m_from, "%s", args.GetString(1));
    }
}

void CNetClient::SendCommands()
{
    CMsgBuffer datagram;
    InitBuffer(datagram);
    if (m_state == NETCL_CONNECTED || m_state == NETCL_ACTIVE)
    {
        IClientGame* game = HostLinkClient().m_pGame;
        if (game != nullptr && game->IsReady() != 0 && m_state == NETCL_ACTIVE)
        {
            WriteClientCommands(&datagram);
            WriteInputCommand(&datagram);
        }
        // Sent each frame, even with an empty datagram: the packet also carries the
        // acknowledgement and any reliable block. Because the pointer is not null, Transmit does
        // not hold back while a block is unconfirmed.
        m_channel.Transmit(&datagram);
    }
    RetryConnect();
}

void CNetClient::RetryConnect()
{
    if (m_state == NETCL_DISCONNECTED)
    {
        if (IntOf(sv_localhost, 0) == 0)
            return;
        // A server in this process is joined without being asked for. The connect request goes out
        // at once, because AcceptConnect wants no challenge over loopback.
        m_state = NETCL_CONNECTING;
        CopyCut(m_serverName, sizeof(m_serverName), "localhost");
        SendConnect();
    }
    else if (m_state == NETCL_CONNECTING)
    {
        // With the default of 3000 and RETRY_AT_ONCE, a frame at time 500 gives 500 + 9999 =
        // 10499, so the first request does not wait.
        if (m_time - m_lastRetry < static_cast<float>(IntOf(m_pReconnectTime, 3000)))
            return;
        SNetAddress server;
        if (!ResolveServer(m_serverName, &server))
        {
            // A name that cannot be resolved ends the attempt instead of being looked up again and
            // again.
            m_state = NETCL_DISCONNECTED;
            return;
        }
        m_lastRetry = m_time;
        HostPrint("Client : Connecting to %s...", m_serverName);
        SendOutOfBandPrint(NETSOCK_CLIENT, &server, "%s", oob::GET_CHALLENGE);
    }
}

void CNetClient::SendConnect()
{
    SNetAddress server;
    if (!ResolveServer(m_serverName, &server))
    {
        m_lastRetry = 0;
        return;
    }
    SendOutOfBandPrint(NETSOCK_CLIENT, &server, oob::CONNECT, PROTOCOL_VERSION, ClientPortTag(), m_challenge,
                       GetUserInfo());
}

// Ends whatever is running, local server or remote connection, before it prepares the new one. A
// null name means the local server.
void CNetClient::Connect(const char* name)
{
    if (name == nullptr)
        name = "localhost";
    IClientGame* game = HostLinkClient().m_pGame;
    if (IntOf(sv_localhost, 0) != 0 && g_pNetServer != nullptr && g_pNetServer->m_serverState != 0)
    {
        g_pNetServer->Shutdown("Server quit", 0);
        if (game != nullptr)
            game->ClearGameState();
    }
    else
        Disconnect();
    Disconnect();
    if (std::strcmp(name, "localhost") != 0)
        ConfigureNetwork(2);
    else if (g_pNetServer != nullptr)
        g_pNetServer->SpawnServer(0);
    // Copied only now, because Disconnect prints the name of the server being left.
    CopyCut(m_serverName, sizeof(m_serverName), name);
    m_lastRetry = RETRY_AT_ONCE;
    m_state = NETCL_CONNECTING;
}

// Acts only on an established connection; an attempt that is still connecting stays as it is.
void CNetClient::Disconnect()
{
    if (m_state != NETCL_CONNECTED && m_state != NETCL_ACTIVE)
        return;
    HostPrint("Client : Disconnecting from %s", m_serverName);
    m_lastRetry = 0;
    CMsgBuffer datagram;
    InitBuffer(datagram);
    WriteClcStringCmd(datagram, "disconnect");
    // Unreliable, so three times: one lost packet does not lose it.
    for (int i = 0; i < 3; ++i)
        m_channel.Transmit(&datagram);
    ClearGameState();
    m_state = NETCL_DISCONNECTED;
}

void CNetClient::ClearGameState()
{
    IClientGame* game = HostLinkClient().m_pGame;
    if (game == nullptr)
        return;
    game->ClearGameState();
    if (IntOf(sv_localhost, 0) == 0)
        game->ClearGameState();
}

void CNetClient::ForwardCommand(CArgList* args)
{
    if ((m_state != NETCL_CONNECTED && m_state != NETCL_ACTIVE) || args->m_count < 1)
        return;
    char line[260];
    args->Join(0, line, sizeof(line));
    // The line is only queued here. Transmit moves the buffer into the reliable block once the
    // previous block is confirmed. A line that does not fit is dropped, since an overflowed buffer
    // would be fatal to the channel: ten characters need twelve bytes.
    CMsgBuffer& reliable = m_channel.m_message;
    // The id byte and the terminator travel with the line.
    if (reliable.m_curSize + static_cast<int>(std::strlen(line)) + 2 <= reliable.m_maxSize)
        WriteClcStringCmd(reliable, line);
}

void CNetClient::SendSpawnClient(CArgList* args)
{
    if (args->m_count < 1)
        return;
    // Sets m_valid to 0 throughout the history, so no frame from before the spawn passes for a
    // received one.
    std::memset(m_frames, 0, sizeof(m_frames));
    SRoleData data;
    // Fills the record first, so that there is something defined to send even when no client game
    // exists to supply the player's data.
    PrepareRoleData(&data);
    if (IClientGame* game = HostLinkClient().m_pGame)
        game->GetPlayerRoleData(&data);
    WriteClcSpawnClient(m_channel.m_message, args->GetInt(0), data);
}

void CNetClient::WriteRoleChanges(CMsgBuffer* msg, const SRoleData* data)
{
    WriteClcRoleChanges(*msg, *data);
}

// Asks the servers on the local network that listen on the default port. Their replies come back
// as "info" packets and reach OnServerInfo.
void CNetClient::SendGetInfo()
{
    SNetAddress broadcast;
    broadcast.m_type = NETADDR_BROADCAST;
    broadcast.m_port = NetPortToNetwork(DEFAULT_SERVER_PORT);
    SendOutOfBandPrint(NETSOCK_CLIENT, &broadcast, oob::GET_INFO, PROTOCOL_VERSION);
}

void CNetClient::OnServerInfo()
{
    char text[CMsgBuffer::MAX_STRING + 1];
    CopyCut(text, sizeof(text), m_incoming.ReadString());
    HostPrint("Client : %s: %s", m_from.ToString(), text);
    const SClientApi& client = HostLinkClient();
    if (client.m_pfnOnServerInfo == nullptr)
        return;
    CArgList args;
    // The text begins behind the command line, so argument 0 is already the host name. The order
    // of the four must match what CNetServer::SendInfo writes.
    args.Parse(text);
    SServerInfo info{};
    for (int i = 0; i < 4; ++i)
        info.m_address[i] = m_from.m_ip[i];
    info.m_port = NetPortToHost(m_from.m_port);
    CopyCut(info.m_hostName, sizeof(info.m_hostName), args.GetString(0));
    CopyCut(info.m_location, sizeof(info.m_location), args.GetString(1));
    info.m_clients = args.GetInt(2);
    info.m_maxClients = args.GetInt(3);
    client.m_pfnOnServerInfo(&info);
}
