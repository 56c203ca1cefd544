// The address of a network peer: the in-process loopback queue, the local
// network's broadcast, or an IPv4 host and port.
#pragma once

#include "platform/Socket.h"

#include <cstdint>

enum ENetAddressType : int32_t
{
    NETADDR_LOOPBACK = 0,
    NETADDR_BROADCAST = 1,
    NETADDR_IP = 2,
};

// Copied by value everywhere; all zero is the loopback address.
struct SNetAddress
{
    int32_t m_type = NETADDR_LOOPBACK;
    uint8_t m_ip[4] = {};
    uint16_t m_port = 0; // network byte order
    uint16_t m_reserved = 0;

    // "loopback", or "a.b.c.d:port"; one static buffer that the next call overwrites.
    const char* ToString() const;
    // "localhost" is the loopback address; anything else is resolved. 1 or 0.
    int FromString(const char* text);
    void ToSockaddr(plat::SSockAddr* out) const;
    void FromSockaddr(const plat::SSockAddr& in);
    int Equals(const SNetAddress& other) const;
    int EqualsBase(const SNetAddress& other) const;
};
static_assert(sizeof(SNetAddress) == 12);

// Fills the address from "host", "host:port" or a dotted address (the number
// after the last ':' is the port); "localhost" is 127.0.0.1 without
// asking the resolver. 0 when the text is longer than 127 characters,
// a dotted address does not parse or the host is unknown.
int StringToSockaddr(const char* text, plat::SSockAddr* out);
uint16_t NetPortToHost(uint16_t networkOrder);
uint16_t NetPortToNetwork(uint16_t hostOrder);
