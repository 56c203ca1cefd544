// The texts of the connectionless packets: the long -1, then the text without a
// 0 byte. The receiver takes the first line and splits it into arguments; the
// first argument is the command.
#pragma once

class CMsgBuffer;
struct SNetAddress;

void SendOutOfBand(int socketIndex, int length, const void* data, const SNetAddress* to);
// The formatted text (at most 8191 characters) without its 0 byte.
void SendOutOfBandPrint(int socketIndex, const SNetAddress* to, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

namespace oob
{
constexpr const char* GET_CHALLENGE = "get_challenge\n";
constexpr const char* CHALLENGE = "challenge %i";
constexpr const char* CONNECT = "connect %i %i %i %s\n"; // protocol, port tag, challenge, user info
constexpr const char* CLIENT_CONNECT = "client_connect";
constexpr const char* GET_INFO = "get_info %d";
constexpr const char* INFO = "info\n(%s) (%s) %i %i"; // host name, location, clients, slots
constexpr const char* WRONG_VERSION = "%s : wrong version";
constexpr const char* GET_STATUS = "get_status";
constexpr const char* PRINT = "print\n %s";
constexpr const char* STATUS_NOT_IMPLEMENTED = "Status info is not currently implemented";
constexpr const char* SERVER_VERSION = "print\nServer is version %4.2f.";
constexpr const char* NO_CHALLENGE = "print\nNo challenge for address.";
constexpr const char* BAD_CHALLENGE = "print\nBad challenge.";
constexpr const char* CONNECTION_REFUSED = "print\nConnection refused: ";
constexpr const char* PING = "ping";
constexpr const char* ACK = "ack";
constexpr const char* ECHO = "echo";
constexpr const char* CMD = "cmd";
} // namespace oob

// True for a packet that begins with the long -1.
bool IsOutOfBand(const CMsgBuffer& msg);
// The command line of an out-of-band packet (up to a line feed or the end); the
// read position is left behind it. Null when the packet is not out-of-band.
const char* ReadOutOfBandLine(CMsgBuffer& msg);
