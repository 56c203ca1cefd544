// Conversions of peer addresses to and from text and socket addresses.
#include "net/NetAddress.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr int ADDRESS_TEXT_SIZE = 128;

// atoi's reading of the digits, wrapping instead of overflowing; only the low
// 16 bits are used.
uint32_t ReadPortNumber(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9')
        value = value * 10u + static_cast<uint32_t>(*text++ - '0');
    // Text without digits gives 0. After the caller's cut to 16 bits, "70000" becomes 4464 and
    // "-1" becomes 65535.
    return negative ? 0u - value : value;
}
} // namespace

uint16_t NetPortToHost(uint16_t networkOrder)
{
    // Going through the bytes in memory order gives the same result on little- and big-endian
    // machines: bytes 0x1f, 0x90 are port 8080.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&networkOrder);
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

uint16_t NetPortToNetwork(uint16_t hostOrder)
{
    uint16_t result = 0;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&result);
    bytes[0] = static_cast<uint8_t>(hostOrder >> 8);
    bytes[1] = static_cast<uint8_t>(hostOrder);
    return result;
}

int StringToSockaddr(const char* text, plat::SSockAddr* out)
{
    *out = plat::SSockAddr{};
    if (text == nullptr)
        return 0;
    std::size_t length = std::strlen(text);
    if (length >= static_cast<std::size_t>(ADDRESS_TEXT_SIZE))
    {
        // A cut text could name another host; a longer one is refused.
        plat::SetLastSocketError(plat::SOCKERR_INVAL);
        return 0;
    }
    char work[ADDRESS_TEXT_SIZE];
    std::memcpy(work, text, length + 1);
    // Runs over the full original length, past the zeros it writes, so the host ends at the first
    // colon and the last port wins: "a:1:2" gives host "a" and port 2. Without a colon the port
    // stays 0.
    for (std::size_t i = 0; i < length; ++i)
    {
        if (work[i] == ':')
        {
            work[i] = '\0';
            out->port = NetPortToNetwork(static_cast<uint16_t>(ReadPortNumber(work + i + 1)));
        }
    }
    // The first character alone decides: a name that starts with a digit is parsed as a dotted
    // address and never goes to the resolver.
    if (work[0] >= '0' && work[0] <= '9')
        return plat::ParseDottedAddress(work, out->ip) ? 1 : 0;
    // The default net_ip: a machine whose resolver does not know the name (no hosts
    // file, no name service) must still reach itself.
    if (std::strcmp(work, "localhost") == 0)
    {
        out->ip[0] = 127;
        out->ip[3] = 1;
        return 1;
    }
    return plat::ResolveHostName(work, out->ip) ? 1 : 0;
}

const char* SNetAddress::ToString() const
{
    static char s_text[64];
    if (m_type == NETADDR_LOOPBACK)
        return "loopback";
    std::snprintf(s_text, sizeof(s_text), "%i.%i.%i.%i:%i", m_ip[0], m_ip[1], m_ip[2], m_ip[3],
                  NetPortToHost(m_port));
    return s_text;
}

int SNetAddress::FromString(const char* text)
{
    if (text != nullptr && std::strcmp(text, "localhost") == 0)
    {
        *this = SNetAddress{};
        return 1;
    }
    plat::SSockAddr address;
    // Parsing into a local keeps this address unchanged on failure.
    if (!StringToSockaddr(text, &address))
        return 0;
    FromSockaddr(address);
    return 1;
}

void SNetAddress::ToSockaddr(plat::SSockAddr* out) const
{
    *out = plat::SSockAddr{};
    // The port is copied unswapped, as both sides hold network order; a loopback address leaves
    // the result all zero.
    if (m_type == NETADDR_BROADCAST)
    {
        std::memset(out->ip, 0xff, 4);
        out->port = m_port;
    }
    else if (m_type == NETADDR_IP)
    {
        std::memcpy(out->ip, m_ip, 4);
        out->port = m_port;
    }
}

void SNetAddress::FromSockaddr(const plat::SSockAddr& in)
{
    // The type is IP whatever the bytes are, so a broadcast or loopback address does not survive a
    // round trip through ToSockaddr.
    m_type = NETADDR_IP;
    std::memcpy(m_ip, in.ip, 4);
    m_port = in.port;
    m_reserved = 0;
}

int SNetAddress::Equals(const SNetAddress& other) const
{
    if (!EqualsBase(other))
        return 0;
    // Ports count only between IP addresses; two broadcast addresses with different ports are
    // equal.
    return m_type != NETADDR_IP || m_port == other.m_port ? 1 : 0;
}

int SNetAddress::EqualsBase(const SNetAddress& other) const
{
    if (m_type != other.m_type)
        return 0;
    if (m_type == NETADDR_LOOPBACK || m_type == NETADDR_BROADCAST)
        return 1;
    if (m_type == NETADDR_IP)
        return std::memcmp(m_ip, other.m_ip, 4) == 0 ? 1 : 0;
    // A type outside the enum equals nothing, not even itself.
    return 0;
}
