// The network client's and server's parsers on random packets: server messages
// and client messages through a connected channel over the loopback queue, and
// both connectionless handlers. Input: one byte choosing the path (and, for the
// server, whether the client has spawned), then the packet's payload.
#include "host/DefaultAllocator.h"
#include "net/Loopback.h"
#include "net/MsgBuffer.h"
#include "net/NameRegistry.h"
#include "net/NetChannel.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/NetSockets.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
constexpr int MAX_PAYLOAD = 7000;

struct SWorld
{
    SWorld()
    {
        CreateDefaultAllocator();
        g_pNameRegistry = new CNameRegistry;
        server = new CNetServer;
        client = new CNetClient;
        g_pNetServer = server;
        g_pNetClient = client;
        // One slot over the loopback queue: no socket opens.
        server->SpawnServer(0);
        peer = new CNetChannel;
        payload = new CMsgBuffer;
    }
    CNetServer* server;
    CNetClient* client;
    CNetChannel* peer;
    CMsgBuffer* payload;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SWorld s_world;
    if (size == 0 || size - 1 > MAX_PAYLOAD)
        return 0;
    CNetServer& server = *s_world.server;
    CNetClient& client = *s_world.client;
    ClearLoopback();
    CMsgBuffer& payload = *s_world.payload;
    payload.Init(CMsgBuffer::MAX_SIZE);
    payload.SetData(data + 1, static_cast<int>(size - 1));
    switch (data[0] & 3)
    {
    case 0: // server messages to a connected client
        client.Reset();
        client.m_state = NETCL_CONNECTED;
        std::strcpy(client.m_serverName, "localhost");
        client.m_channel.Setup(NETSOCK_CLIENT, SNetAddress{}, 28001);
        s_world.peer->Setup(NETSOCK_SERVER, SNetAddress{}, 28000);
        s_world.peer->Transmit(&payload);
        client.ReadPackets();
        break;
    case 1: // client messages to a connected or spawned client's slot
    {
        SClientConnection& slot = server.m_pConnections[0];
        std::memset(static_cast<void*>(&slot), 0, sizeof(slot));
        slot.m_channel.Setup(NETSOCK_SERVER, SNetAddress{}, 28000);
        slot.m_datagram.Init(CMsgBuffer::MAX_SIZE);
        slot.m_datagram.m_allowOverflow = 1;
        slot.m_connState = (data[0] & 4) ? CONN_SPAWNED : CONN_CONNECTED;
        s_world.peer->Setup(NETSOCK_CLIENT, SNetAddress{}, 28000);
        s_world.peer->Transmit(&payload);
        server.ReadPackets();
        break;
    }
    case 2: // a connectionless packet to the client
        client.m_state = (data[0] & 4) ? NETCL_CONNECTING : NETCL_DISCONNECTED;
        std::strcpy(client.m_serverName, "localhost");
        client.m_incoming.Clear();
        client.m_incoming.WriteLong(-1);
        client.m_incoming.WriteData(data + 1, static_cast<int>(size - 1));
        client.m_from = SNetAddress{};
        client.ConnectionlessPacket();
        break;
    default: // a connectionless packet to the server
        server.m_netMessage.Clear();
        server.m_netMessage.WriteLong(-1);
        server.m_netMessage.WriteData(data + 1, static_cast<int>(size - 1));
        server.m_from = SNetAddress{};
        server.ConnectionlessPacket();
        break;
    }
    return 0;
}
