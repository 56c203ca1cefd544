// Sending and recognising out-of-band packets.
#include "net/OutOfBand.h"

#include "net/MsgBuffer.h"
#include "net/NetSockets.h"
#include "net/PacketHeader.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// Puts the out-of-band mark before a text and passes the packet to the socket layer, and finds
// that mark again on arrival. Printed texts are formatted first and then take the same path as raw
// data.
constexpr int OUT_OF_BAND_SIZE = 8192;
}

void SendOutOfBand(int socketIndex, int length, const void* data, const SNetAddress* to)
{
    if (to == nullptr || length < 0)
        return;
    CMsgBuffer packet;
    packet.Init(OUT_OF_BAND_SIZE);
    // The mark counts towards the size: off the loopback at most 1020 bytes of data fit, as 4 +
    // 1020 = 1024.
    packet.WriteLong(-1);
    packet.WriteData(data, length);
    if (packet.m_overflowed)
        return;
    // Out-of-band packets are never cut: one that cannot go as one datagram
    // would arrive as garbage fragments.
    if (to->m_type != NETADDR_LOOPBACK && packet.m_curSize > netpacket::FRAGMENT_SIZE)
        return;
    SendNetPacket(to, socketIndex, &packet);
}

void SendOutOfBandPrint(int socketIndex, const SNetAddress* to, const char* format, ...)
{
    static char s_text[OUT_OF_BAND_SIZE];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(s_text, sizeof(s_text), format, args);
    va_end(args);
    if (length < 0)
        return;
    // vsnprintf returns the length the whole text would have had, so 9000 becomes the 8191
    // characters really stored.
    if (length > static_cast<int>(sizeof(s_text)) - 1)
        length = sizeof(s_text) - 1;
    SendOutOfBand(socketIndex, length, s_text, to);
}

bool IsOutOfBand(const CMsgBuffer& msg)
{
    // The size is tested first, so a packet under 4 bytes is never read as a long.
    return msg.m_curSize >= 4 && LoadU32(msg.m_data) == 0xffffffffu;
}

const char* ReadOutOfBandLine(CMsgBuffer& msg)
{
    if (!IsOutOfBand(msg))
        return nullptr;
    msg.m_readCount = 4;
    return msg.ReadStringLine();
}
