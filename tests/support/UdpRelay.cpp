/*
 * Passes UDP datagrams between one client and a server through a single loopback socket, telling
 * the two sides apart by sender address. The constructor binds the socket and starts the thread
 * that stays in Run until the destructor sets m_stop. That thread alone appends to m_fromClient;
 * m_lock guards the list while a test copies it.
 */
#include "UdpRelay.h"

#include "platform/Socket.h"

#include <cstring>
#include <stdexcept>

namespace testing_support
{
namespace
{
plat::SSockAddr Loopback(uint16_t networkPort)
{
    plat::SSockAddr address;
    address.ip[0] = 127;
    address.ip[3] = 1;
    address.port = networkPort;
    return address;
}

// Swaps the two low bytes, so port 8080 (0x1F90) becomes 0x901F.
uint16_t ToNetwork(int port)
{
    return static_cast<uint16_t>(((port & 0xff) << 8) | ((port >> 8) & 0xff));
}

bool SameAddress(const plat::SSockAddr& a, const plat::SSockAddr& b)
{
    return std::memcmp(a.ip, b.ip, 4) == 0 && a.port == b.port;
}

} // namespace

CUdpRelay::CUdpRelay(int serverPort) : m_serverPort(ToNetwork(serverPort))
{
    plat::SocketsStartup();
    m_socket = plat::OpenUdpSocket();
    // Port 0 lets the system choose a free port, which is read back below. Run's inner loop needs
    // the non-blocking mode to end once nothing is waiting.
    if (m_socket == 0 || !plat::BindSocket(m_socket, Loopback(0)) || !plat::SetSocketNonBlocking(m_socket))
        throw std::runtime_error("the relay's socket cannot be opened");
    plat::SSockAddr bound;
    plat::GetSocketAddress(m_socket, &bound);
    m_port = (bound.port >> 8 | bound.port << 8) & 0xffff;
    // Started last, because Run uses the socket and m_serverPort at once.
    m_thread = std::thread([this] { Run(); });
}

CUdpRelay::~CUdpRelay()
{
    m_stop = true;
    // Joined before the socket is closed, since Run may still be using it; an idle Run sees m_stop
    // after its 50 ms wait.
    m_thread.join();
    plat::CloseSocket(m_socket);
}

std::vector<std::string> CUdpRelay::ClientDatagrams() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_fromClient;
}

void CUdpRelay::Run()
{
    const plat::SSockAddr server = Loopback(m_serverPort);
    plat::SSockAddr client;
    bool clientKnown = false;
    char buffer[65536];
    while (!m_stop)
    {
        if (!plat::WaitForSocket(m_socket, 50))
            continue;
        plat::SSockAddr from;
        int length = 0;
        while ((length = plat::ReceiveDatagram(m_socket, buffer, sizeof(buffer), &from)) >= 0)
        {
            if (length > static_cast<int>(sizeof(buffer)))
                continue;
            if (SameAddress(from, server))
            {
                // A server datagram that comes before any client has spoken has nowhere to go and
                // is dropped.
                if (clientKnown)
                    plat::SendDatagram(m_socket, buffer, length, client);
                continue;
            }
            // The one client this relay serves is whoever spoke first.
            if (!clientKnown)
            {
                client = from;
                clientKnown = true;
            }
            if (!SameAddress(from, client))
                continue;
            {
                // Recorded before it is sent on, so a test that sees the server react finds the
                // datagram already in the list.
                std::lock_guard<std::mutex> hold(m_lock);
                m_fromClient.emplace_back(buffer, static_cast<std::size_t>(length));
            }
            plat::SendDatagram(m_socket, buffer, length, server);
        }
    }
}

} // namespace testing_support
