// UDP sockets over the BSD socket calls; errno values are translated into the
// system's own error numbering so that the network layer prints the same names
// everywhere.
#include "platform/Socket.h"

#include <poll.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat
{
namespace
{
// Wraps IPv4 UDP sockets in handles that are one above the file descriptor, so that 0 can mean no
// socket. Socket calls pass through ToFd, and addresses through ToNative and FromNative, which
// copy bytes without swapping them. When a recorded call fails, RecordErrno turns errno into the
// 10000-range numbering and keeps it in s_lastError, which LastSocketError returns and
// SocketErrorName can put into words. Success does not reset that value, so it tells something
// only right after a failure. Address parsing and name lookup set it directly, because their
// failures do not arrive through errno.
int s_lastError = 0;

// Several errno values may share one code: EMFILE and ENFILE both become 10024, so the translation
// cannot be reversed. A value without a case is returned unchanged, which keeps the raw errno
// visible to the caller.
int ErrnoToCode(int error)
{
    switch (error)
    {
    case EINTR:
        return 10004;
    case EBADF:
        return 10009;
    case EACCES:
    case EPERM:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
    case ENFILE:
        return 10024;
#if EAGAIN != EWOULDBLOCK
    // Where the two names have the same value, a second label would be a duplicate case and would
    // not compile.
    case EAGAIN:
#endif
    case EWOULDBLOCK:
        return 10035;
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case ENOTSOCK:
        return 10038;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return 10040;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case ESOCKTNOSUPPORT:
        return 10044;
    case EOPNOTSUPP:
        return 10045;
    case EPFNOSUPPORT:
        return 10046;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
        return 10054;
    case ENOBUFS:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case ESHUTDOWN:
        return 10058;
    case ETOOMANYREFS:
        return 10059;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case ELOOP:
        return 10062;
    case ENAMETOOLONG:
        return 10063;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    default:
        return error;
    }
}

// Must run directly after the failing call, since a later library call may overwrite errno.
void RecordErrno()
{
    s_lastError = ErrnoToCode(errno);
}

// Undoes the offset added by OpenUdpSocket: handle 1 is descriptor 0. Handle 0 gives -1, which the
// system calls reject with EBADF, recorded as 10009.
int ToFd(SocketHandle socket)
{
    return static_cast<int>(socket - 1);
}

// The port is copied as it stands, so SSockAddr must already hold it in network byte order: port
// 80 lies in memory as the bytes 0, 80. The four address bytes are in written order too, ip[0]
// being the first number of the dotted form.
sockaddr_in ToNative(const SSockAddr& address)
{
    sockaddr_in native{};
    native.sin_family = AF_INET;
    native.sin_port = address.port;
    std::memcpy(&native.sin_addr.s_addr, address.ip, 4);
    return native;
}

void FromNative(const sockaddr_in& native, SSockAddr* address)
{
    std::memcpy(address->ip, &native.sin_addr.s_addr, 4);
    address->port = native.sin_port;
}
} // namespace

bool SocketsStartup()
{
    return true;
}

void SocketsCleanup() {}

SocketHandle OpenUdpSocket()
{
    // SOCK_CLOEXEC sets the flag as the descriptor is made, so a program started by another thread
    // cannot inherit it in between.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
    {
        RecordErrno();
        return 0;
    }
    // Descriptor 0 is valid, and without the added 1 it would look like the failure value.
    return static_cast<SocketHandle>(fd) + 1;
}

void CloseSocket(SocketHandle socket)
{
    // Handle 0 is skipped, so a socket that failed to open may be passed here. A close error is
    // not recorded.
    if (socket != 0)
        ::close(ToFd(socket));
}

bool SetSocketNonBlocking(SocketHandle socket)
{
    // The present flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
    // alone would clear the others.
    int flags = ::fcntl(ToFd(socket), F_GETFL, 0);
    if (flags < 0 || ::fcntl(ToFd(socket), F_SETFL, flags | O_NONBLOCK) < 0)
    {
        RecordErrno();
        return false;
    }
    return true;
}

bool SetSocketBroadcast(SocketHandle socket)
{
    int on = 1;
    if (::setsockopt(ToFd(socket), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) < 0)
    {
        RecordErrno();
        return false;
    }
    return true;
}

bool BindSocket(SocketHandle socket, const SSockAddr& address)
{
    sockaddr_in native = ToNative(address);
    if (::bind(ToFd(socket), reinterpret_cast<const sockaddr*>(&native), sizeof(native)) < 0)
    {
        RecordErrno();
        return false;
    }
    return true;
}

// Useful after binding to port 0, when the system has picked the port. On failure the caller's
// address is left untouched.
bool GetSocketAddress(SocketHandle socket, SSockAddr* address)
{
    sockaddr_in native{};
    socklen_t length = sizeof(native);
    if (::getsockname(ToFd(socket), reinterpret_cast<sockaddr*>(&native), &length) < 0)
    {
        RecordErrno();
        return false;
    }
    FromNative(native, address);
    return true;
}

// Returns the bytes sent or -1. The length must not be negative, as the cast to size_t would turn
// it into a huge size. On a non-blocking socket a full send buffer also gives -1, with code 10035.
int SendDatagram(SocketHandle socket, const void* data, int length, const SSockAddr& to)
{
    sockaddr_in native = ToNative(to);
    ssize_t sent = ::sendto(ToFd(socket), data, static_cast<size_t>(length), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&native), sizeof(native));
    if (sent < 0)
    {
        RecordErrno();
        return -1;
    }
    return static_cast<int>(sent);
}

// The result can exceed the capacity: a 2000-byte datagram read into 1400 bytes returns 2000 with
// only 1400 stored. Callers must compare it with the capacity before using it as a count of valid
// bytes. An empty datagram returns 0, which is not an error; -1 is, and includes 10035 when
// nothing waits on a non-blocking socket.
int ReceiveDatagram(SocketHandle socket, void* buffer, int capacity, SSockAddr* from)
{
    sockaddr_in native{};
    socklen_t length = sizeof(native);
    // MSG_TRUNC reports the datagram's real length, so an oversized one is seen
    // rather than silently cut to the buffer.
    ssize_t received = ::recvfrom(ToFd(socket), buffer, static_cast<size_t>(capacity), MSG_TRUNC,
                                  reinterpret_cast<sockaddr*>(&native), &length);
    if (received < 0)
    {
        RecordErrno();
        return -1;
    }
    // The sender is optional; a caller that does not need it passes null.
    if (from != nullptr)
        FromNative(native, from);
    return static_cast<int>(received);
}

int LastSocketError()
{
    return s_lastError;
}

void SetLastSocketError(int code)
{
    s_lastError = code;
}

// inet_aton also takes short forms, so "127.1" gives 127, 0, 0, 1. The output is written only on
// success.
bool ParseDottedAddress(const char* text, uint8_t ip[4])
{
    in_addr address{};
    if (text == nullptr || ::inet_aton(text, &address) == 0)
    {
        // inet_aton does not report through errno, so the code is set by hand.
        s_lastError = SOCKERR_INVAL;
        return false;
    }
    std::memcpy(ip, &address.s_addr, 4);
    return true;
}

// Blocks until the resolver answers. Only the first address of the result list is used, and ip
// stays unchanged on failure.
bool ResolveHostName(const char* name, uint8_t ip[4])
{
    addrinfo hints{};
    // Restricting the family to IPv4 is what makes the cast to sockaddr_in below valid; the socket
    // type keeps the list from repeating each address per type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    int status = ::getaddrinfo(name, nullptr, &hints, &result);
    if (status != 0 || result == nullptr)
    {
        // The resolver has its own status values, so they are mapped here and not by ErrnoToCode.
        switch (status)
        {
        case EAI_AGAIN:
            s_lastError = 11002;
            break;
        case EAI_FAIL:
            s_lastError = 11003;
            break;
#ifdef EAI_NODATA
        case EAI_NODATA:
            s_lastError = 11004;
            break;
#endif
        default:
            s_lastError = SOCKERR_HOST_NOT_FOUND;
            break;
        }
        if (result != nullptr)
            ::freeaddrinfo(result);
        return false;
    }
    const sockaddr_in* native = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    std::memcpy(ip, &native->sin_addr.s_addr, 4);
    ::freeaddrinfo(result);
    return true;
}

// Covers the socket codes and the 11001 to 11004 lookup codes. A code without a case, 0 included,
// reads as "OK", so the result is never null.
const char* SocketErrorName(int code)
{
    switch (code)
    {
    case 10004:
        return "WSAEINTR";
    case 10009:
        return "WSAEBADF";
    case 10013:
        return "WSAEACCES";
    case 10014:
        return "WSAEFAULT";
    case 10022:
        return "WSAEINVAL";
    case 10024:
        return "WSAEMFILE";
    case 10035:
        return "WSAEWOULDBLOCK";
    case 10036:
        return "WSAEINPROGRESS";
    case 10037:
        return "WSAEALREADY";
    case 10038:
        return "WSAENOTSOCK";
    case 10039:
        return "WSAEDESTADDRREQ";
    case 10040:
        return "WSAEMSGSIZE";
    case 10041:
        return "WSAEPROTOTYPE";
    case 10042:
        return "WSAENOPROTOOPT";
    case 10043:
        return "WSAEPROTONOSUPPORT";
    case 10044:
        return "WSAESOCKTNOSUPPORT";
    case 10045:
        return "WSAEOPNOTSUPP";
    case 10046:
        return "WSAEPFNOSUPPORT";
    case 10047:
        return "WSAEAFNOSUPPORT";
    case 10048:
        return "WSAEADDRINUSE";
    case 10049:
        return "WSAEADDRNOTAVAIL";
    case 10050:
        return "WSAENETDOWN";
    case 10051:
        return "WSAENETUNREACH";
    case 10052:
        return "WSAENETRESET";
    case 10053:
        return "WSAECONNABORTED";
    case 10054:
        return "WSAECONNRESET";
    case 10055:
        return "WSAENOBUFS";
    case 10056:
        return "WSAEISCONN";
    case 10057:
        return "WSAENOTCONN";
    case 10058:
        return "WSAESHUTDOWN";
    case 10059:
        return "WSAETOOMANYREFS";
    case 10060:
        return "WSAETIMEDOUT";
    case 10061:
        return "WSAECONNREFUSED";
    case 10062:
        return "WSAELOOP";
    case 10063:
        return "WSAENAMETOOLONG";
    case 10064:
        return "WSAEHOSTDOWN";
    case 10091:
        return "WSASYSNOTREADY";
    case 10092:
        return "WSAVERNOTSUPPORTED";
    case 10093:
        return "WSANOTINITIALISED";
    case 10101:
        return "WSAEDISCON";
    case 11001:
        return "WSAHOST_NOT_FOUND";
    case 11002:
        return "WSATRY_AGAIN";
    case 11003:
        return "WSANO_RECOVERY";
    case 11004:
        return "WSANO_DATA";
    default:
        return "OK";
    }
}
} // namespace plat

bool plat::WaitForSocket(SocketHandle socket, int timeoutMs)
{
    // poll takes a negative timeout as endless, so it is raised to 0, an immediate check.
    if (timeoutMs < 0)
        timeoutMs = 0;
    if (socket == 0)
    {
        // With no descriptors poll only sleeps, so a loop without a socket still keeps its pace.
        poll(nullptr, 0, timeoutMs);
        return false;
    }
    pollfd entry{};
    entry.fd = ToFd(socket);
    entry.events = POLLIN;
    // A timeout, an interrupted wait or an error event without readable data all give false, and
    // none of them changes s_lastError.
    return poll(&entry, 1, timeoutMs) > 0 && (entry.revents & POLLIN) != 0;
}
