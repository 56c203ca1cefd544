// A run of packets from a peer through both kinds of channel; every accepted one
// is answered with a transmission (over the loopback queue), so the reliable
// state the packets drive is exercised on the way out as well.
// Input: records of {u16 length, bytes}; the first byte picks the channel's side
// and whether its peer is the loopback queue or an IP address.
#include "host/DefaultAllocator.h"
#include "net/Loopback.h"
#include "net/MsgBuffer.h"
#include "net/NetChannel.h"
#include "net/NetSockets.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_ready = []
    {
        CreateDefaultAllocator();
        return true;
    }();
    (void)s_ready;
    if (size == 0)
        return 0;
    static auto s_channel = std::make_unique<CNetChannel>();
    static auto s_msg = std::make_unique<CMsgBuffer>();
    static auto s_datagram = std::make_unique<CMsgBuffer>();
    int side = data[0] & 1;
    SNetAddress remote; // no socket is open: an IP peer's packets go nowhere
    if (data[0] & 2)
        remote.m_type = NETADDR_IP;
    s_channel->Setup(side, remote, 28000);
    ClearLoopback();
    s_msg->Init(CMsgBuffer::MAX_SIZE);
    s_datagram->Init(CMsgBuffer::MAX_SIZE);
    s_datagram->WriteString("unreliable");
    size_t at = 1;
    while (at + 2 <= size)
    {
        int length = data[at] | (data[at + 1] << 8);
        at += 2;
        if (static_cast<size_t>(length) > size - at)
            length = static_cast<int>(size - at);
        s_msg->Init(CMsgBuffer::MAX_SIZE);
        s_msg->SetData(data + at, length);
        at += static_cast<size_t>(length);
        if (s_channel->Process(s_msg.get()))
        {
            if (s_msg->m_curSize & 1)
                s_channel->m_message.WriteString("reliable");
            s_channel->Transmit((s_msg->m_curSize & 2) ? nullptr : s_datagram.get());
        }
        SNetAddress from;
        while (GetNetPacket(&from, side ^ 1, s_msg.get()))
        {
        }
    }
    return 0;
}
