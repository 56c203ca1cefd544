// The socket layer: opening the two sockets, sending a packet as datagrams of at
// most 1024 bytes, and reading a packet back (an out-of-band datagram whole, or
// the fragments of one sequenced packet joined).
#include "net/NetSockets.h"

#include "net/Fragments.h"
#include "net/Loopback.h"
#include "net/MsgBuffer.h"
#include "net/NetVars.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/HostLink.h"

#include <cstring>

using namespace netpacket;

plat::SocketHandle g_sockets[2] = {0, 0};
int32_t g_nNetMode = -1;

namespace
{
constexpr int DEFAULT_HOST_PORT = 28001;
constexpr int DEFAULT_CLIENT_PORT = 28000;
constexpr uint32_t OUT_OF_BAND_MARK = 0xffffffffu;

void CloseNetSocket(int index)
{
    if (g_sockets[index] != 0)
    {
        plat::CloseSocket(g_sockets[index]);
        g_sockets[index] = 0;
    }
}

// Several packets may be collected at once in one read, each by its own sender
// and sequence: with a single collection, whoever's piece came first (a stranger's
// that is never finished, say) turned away every packet read behind it.
constexpr int COLLECTIONS = 4;

CFragmentAssembler* Assemblers(int socketIndex)
{
    static CFragmentAssembler s_client[COLLECTIONS] = {CFragmentAssembler(false), CFragmentAssembler(false),
                                                       CFragmentAssembler(false), CFragmentAssembler(false)};
    static CFragmentAssembler s_server[COLLECTIONS] = {CFragmentAssembler(true), CFragmentAssembler(true),
                                                       CFragmentAssembler(true), CFragmentAssembler(true)};
    return socketIndex == NETSOCK_SERVER ? s_server : s_client;
}

// The port the client socket took when its own was held by another program; 0
// while the client sits on its configured port (or has no socket).
int s_fallbackClientPort = 0;

// As OpenSocket, except that a port another socket holds gives 0 and sets inUse:
// the callers choose what a taken port means.
plat::SocketHandle OpenSocketUnlessTaken(const char* address, int port, bool* inUse)
{
    plat::SocketHandle socket = plat::OpenUdpSocket();
    if (socket == 0)
        throw CException(FormatTemp("OpenSocket: Can't open socket (%s, %d)", address ? address : "", port));
    if (!plat::SetSocketNonBlocking(socket))
    {
        plat::CloseSocket(socket);
        throw CException(FormatTemp("OpenSocket: ioctlsocket FIONBIO: %s", SocketErrorName()));
    }
    if (!plat::SetSocketBroadcast(socket))
    {
        plat::CloseSocket(socket);
        throw CException(FormatTemp("OpenSocket: setsockopt SO_BROADCAST: %s", SocketErrorName()));
    }
    plat::SSockAddr bound;
    if (address != nullptr && address[0] != '\0' && std::strcmp(address, "localhost") != 0)
    {
        // An address that does not resolve must not quietly become "any".
        if (!StringToSockaddr(address, &bound))
        {
            plat::CloseSocket(socket);
            throw CException(FormatTemp("OpenSocket: bind: %s", SocketErrorName()));
        }
    }
    bound.port = port == -1 ? 0 : NetPortToNetwork(static_cast<uint16_t>(port));
    if (!plat::BindSocket(socket, bound))
    {
        const int code = plat::LastSocketError();
        plat::CloseSocket(socket);
        if (inUse != nullptr && code == plat::SOCKERR_ADDRINUSE)
        {
            *inUse = true;
            return 0;
        }
        throw CException(FormatTemp("OpenSocket: bind: %s", plat::SocketErrorName(code)));
    }
    return socket;
}

int BoundPort(plat::SocketHandle socket)
{
    plat::SSockAddr bound;
    return plat::GetSocketAddress(socket, &bound) ? NetPortToHost(bound.port) : 0;
}
} // namespace

const char* SocketErrorName()
{
    return plat::SocketErrorName(plat::LastSocketError());
}

void InitNetwork()
{
    netvars::DeclareNetVars();
    if (!plat::SocketsStartup())
        netvars::SetTcpIpOk(0);
    else
    {
        plat::SocketHandle probe = plat::OpenUdpSocket();
        netvars::SetTcpIpOk(probe != 0 ? 1 : 0);
        plat::CloseSocket(probe);
    }
    g_sockets[NETSOCK_CLIENT] = 0;
    g_sockets[NETSOCK_SERVER] = 0;
}

void ShutdownNetwork()
{
    ConfigureNetwork(1);
    plat::SocketsCleanup();
    // The record goes with the console-variable manager later in the shut-down.
    net_port = nullptr;
}

void ConfigureNetwork(int mode)
{
    if (mode == g_nNetMode)
        return;
    g_nNetMode = mode;
    if (mode == 1)
    {
        CloseNetSocket(NETSOCK_CLIENT);
        CloseNetSocket(NETSOCK_SERVER);
        s_fallbackClientPort = 0;
        return;
    }
    OpenNetSockets();
}

void OpenNetSockets()
{
    if (g_sockets[NETSOCK_SERVER] == 0)
    {
        int port = netvars::HostPort();
        if (port == 0)
            port = DEFAULT_HOST_PORT;
        bool inUse = false;
        plat::SocketHandle socket = OpenSocketUnlessTaken(netvars::Ip(), port, &inUse);
        if (inUse)
        {
            // A dedicated server on another port than the one configured would
            // serve nobody; a player's own server (a second program on the
            // machine) takes any port and tells where it went.
            if (netvars::Dedicated() != 0)
                throw CException(FormatTemp("UDP port %d is in use", port));
            socket = OpenSocket(netvars::Ip(), -1);
            HostPrint("UDP port %d is in use: the server listens on port %d", port, BoundPort(socket));
        }
        g_sockets[NETSOCK_SERVER] = socket;
    }
    if (netvars::Dedicated() == 0 && g_sockets[NETSOCK_CLIENT] == 0)
    {
        int port = netvars::Port();
        if (port == 0)
            port = DEFAULT_CLIENT_PORT;
        bool inUse = false;
        plat::SocketHandle socket = OpenSocketUnlessTaken(netvars::Ip(), port, &inUse);
        if (inUse)
        {
            // The server finds a client by its port tag, not by the port its
            // packets come from: any port will do.
            socket = OpenSocket(netvars::Ip(), -1);
            s_fallbackClientPort = BoundPort(socket);
        }
        g_sockets[NETSOCK_CLIENT] = socket;
    }
}

int ClientPortTag()
{
    // Another program on this machine sits on the configured port and may talk
    // to the same server under that tag: the port taken instead tells us apart.
    return s_fallbackClientPort != 0 ? s_fallbackClientPort : netvars::Port();
}

plat::SocketHandle OpenSocket(const char* address, int port)
{
    return OpenSocketUnlessTaken(address, port, nullptr);
}

const char* GetUserInfo()
{
    return FormatTemp("name \"%s\"", netvars::UserName());
}

void SendNetPacket(const SNetAddress* to, int socketIndex, const CMsgBuffer* msg)
{
    if (to == nullptr || msg == nullptr)
        return;
    if (to->m_type == NETADDR_LOOPBACK)
    {
        SendLoopPacket(to, socketIndex, msg);
        return;
    }
    if (to->m_type != NETADDR_BROADCAST && to->m_type != NETADDR_IP)
        return;
    if (socketIndex < 0 || socketIndex > 1 || g_sockets[socketIndex] == 0)
        return;
    plat::SSockAddr address;
    to->ToSockaddr(&address);
    for (int offset = 0; offset < msg->m_curSize; offset += FRAGMENT_SIZE)
    {
        int length = msg->m_curSize - offset;
        if (length > FRAGMENT_SIZE)
            length = FRAGMENT_SIZE;
        if (plat::SendDatagram(g_sockets[socketIndex], msg->m_data + offset, length, address) >= 0)
            continue;
        int error = plat::LastSocketError();
        if (error == plat::SOCKERR_WOULDBLOCK)
            return;
        if (error == plat::SOCKERR_ADDRNOTAVAIL && to->m_type == NETADDR_BROADCAST)
            return;
    }
}

int GetNetPacket(SNetAddress* from, int socketIndex, CMsgBuffer* msg)
{
    if (GetLoopPacket(from, socketIndex, msg))
        return 1;
    if (socketIndex < 0 || socketIndex > 1 || g_sockets[socketIndex] == 0)
        return 0;

    CFragmentAssembler* collections = Assemblers(socketIndex);
    for (int i = 0; i < COLLECTIONS; ++i)
        collections[i].Reset();
    int complete = -1;
    uint8_t datagram[FRAGMENT_SIZE];
    for (;;)
    {
        plat::SSockAddr source;
        int length = plat::ReceiveDatagram(g_sockets[socketIndex], datagram, sizeof(datagram), &source);
        if (length < 0)
            break; // empty, or an error: either ends this call's reading
        SNetAddress sender;
        sender.FromSockaddr(source);
        if (from != nullptr)
            *from = sender;
        // No first word, or more than a fragment may hold: not ours.
        if (length < 4 || length > FRAGMENT_SIZE)
            continue;
        if (LoadU32(datagram) == OUT_OF_BAND_MARK)
        {
            msg->SetData(datagram, length);
            return 1;
        }
        // The piece joins the collection of its sender and sequence, or starts the
        // first free one; with all of them taken by others it is thrown away.
        for (int i = 0; i < COLLECTIONS; ++i)
        {
            CFragmentAssembler::EAddResult result = collections[i].Add(sender, datagram, length);
            if (result == CFragmentAssembler::FRAGMENT_COMPLETE)
                complete = i;
            if (result != CFragmentAssembler::FRAGMENT_REJECTED)
                break;
        }
        if (complete >= 0)
            break;
    }
    if (complete < 0)
        return 0;
    return collections[complete].Join(msg, from);
}
