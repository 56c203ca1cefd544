// Non-blocking IPv4 UDP sockets, name lookup and the error codes of the network
// layer. Errors are reported in the system's own numbering (10035 for a socket that
// would block, 11001 for an unknown host, ...), which SocketErrorName turns into text.
#pragma once

#include <cstdint>

namespace plat
{
// 0 is no socket.
using SocketHandle = intptr_t;

// An IPv4 address and port; the port is kept in network byte order.
struct SSockAddr
{
    uint8_t ip[4] = {};
    uint16_t port = 0;
};

enum ESocketError : int
{
    SOCKERR_OK = 0,
    SOCKERR_WOULDBLOCK = 10035,
    SOCKERR_ADDRINUSE = 10048,
    SOCKERR_ADDRNOTAVAIL = 10049,
    SOCKERR_INVAL = 10022,
    SOCKERR_HOST_NOT_FOUND = 11001,
};

bool SocketsStartup();
void SocketsCleanup();

// Socket calls set the error that LastSocketError gives when they fail.
SocketHandle OpenUdpSocket();
void CloseSocket(SocketHandle socket);
bool SetSocketNonBlocking(SocketHandle socket);
bool SetSocketBroadcast(SocketHandle socket);
bool BindSocket(SocketHandle socket, const SSockAddr& address);
// The local address a socket is bound to (its port tells which one "any" chose).
bool GetSocketAddress(SocketHandle socket, SSockAddr* address);
// The number of bytes sent, or -1.
int SendDatagram(SocketHandle socket, const void* data, int length, const SSockAddr& to);
// The full length of the datagram read, which may exceed capacity (then only
// capacity bytes were stored); -1 when none was read (SOCKERR_WOULDBLOCK when the
// socket is empty).
int ReceiveDatagram(SocketHandle socket, void* buffer, int capacity, SSockAddr* from);
// Waits until a datagram can be read or the milliseconds have passed; true when
// one is waiting. No socket: just the wait.
bool WaitForSocket(SocketHandle socket, int timeoutMs);
int LastSocketError();
void SetLastSocketError(int code);

// A dotted address ("a.b.c.d" and the shorter forms the classic parser accepts).
bool ParseDottedAddress(const char* text, uint8_t ip[4]);
// The first IPv4 address of a host name.
bool ResolveHostName(const char* name, uint8_t ip[4]);

// The symbolic name of an error code, "OK" for codes without one.
const char* SocketErrorName(int code);
} // namespace plat
