// The sequenced channel. Header layout: net/PacketHeader.h.
//
// Every packet carries a new sequence and acknowledges the peer's last accepted
// sequence (w2). Stale and duplicate packets, and packets too far ahead, are
// dropped. Sequences are compared in the width that travels (27 bits over IP,
// 31 over the loopback queue) and rebuilt to their full count, so they may wrap.
// A packet acknowledging a sequence never sent is dropped as not from the peer.
// One reliable block at a time rides in front of the unreliable data.
//
// Reliable delivery, exactly once:
//  - Once a block has been accepted, the receiver announces the sequence of the
//    last packet that carried one (relAck) in every packet it sends, not only in
//    a few after the block.
//  - relAck equal to the sequence that last carried our block confirms it.
//  - An acknowledgement at or past that sequence without that relAck proves the
//    packet was never accepted (it was lost, or came after a later packet and was
//    stale): only then does the block go again, with or without unreliable data.
//    A block the peer holds is therefore never sent twice.
//  - A transmission without data while the block is unconfirmed sends a bare
//    header once per packet heard from the peer, so the peer's answer can tell
//    the two cases apart even when nothing else is being sent.
// The bytes on the wire keep their meaning; only w2 bit 31 is set more often.
#include "net/NetChannel.h"

#include "net/NetSockets.h"
#include "net/PacketHeader.h"
#include "runtime/HostLink.h"

#include <cstring>

using namespace netpacket;

namespace
{
float Now()
{
    return static_cast<float>(HostLinkTime());
}

// a - b in the given width, as a signed difference.
int32_t SequenceDelta(uint32_t a, uint32_t b, uint32_t mask)
{
    const int64_t d = static_cast<int64_t>((a - b) & mask);
    return static_cast<int32_t>(d > static_cast<int64_t>(mask >> 1) ? d - (static_cast<int64_t>(mask) + 1)
                                                                    : d);
}

void WriteHeader(uint8_t* p, uint32_t w1, uint32_t w2, bool withRelAck, uint32_t relAck, bool withTag,
                 int tag)
{
    StoreU32(p, w1);
    StoreU32(p + 4, w2);
    int at = BASE_HEADER;
    if (withRelAck)
    {
        StoreU32(p + at, relAck);
        at += REL_ACK_SIZE;
    }
    if (withTag)
    {
        p[at] = static_cast<uint8_t>(tag);
        p[at + 1] = static_cast<uint8_t>(tag >> 8);
    }
}
} // namespace

void CNetChannel::Setup(int side, SNetAddress remote, int portTag)
{
    *this = CNetChannel{};
    m_side = side;
    m_remote = remote;
    m_portTag = portTag;
    m_lastReceived = Now();
    m_outgoingSequence = 1;
    m_heardSinceReliable = 1;
    m_message.Init(CMsgBuffer::MAX_SIZE);
    m_message.m_allowOverflow = 1;
    m_reliable.Init(CMsgBuffer::MAX_SIZE);
}

void CNetChannel::Transmit(const CMsgBuffer* data)
{
    if (m_message.m_overflowed)
    {
        m_fatalError = 1;
        return;
    }

    const bool overIp = m_remote.m_type != NETADDR_LOOPBACK;
    const bool withTag = m_side == NETSOCK_CLIENT;
    const bool withRelAck = m_announceReliable != 0;
    const int header = BASE_HEADER + (withRelAck ? REL_ACK_SIZE : 0) + (withTag ? PORT_TAG_SIZE : 0);
    const int maxPayload = overIp ? MAX_FRAGMENTS * (FRAGMENT_SIZE - header) : CMsgBuffer::MAX_SIZE - header;
    // A block may have to go again after relAck has joined the header, so it must
    // fit behind the longest header this side ever writes, not just today's.
    const int longestHeader = BASE_HEADER + REL_ACK_SIZE + (withTag ? PORT_TAG_SIZE : 0);
    const int maxBlock =
        overIp ? MAX_FRAGMENTS * (FRAGMENT_SIZE - longestHeader) : CMsgBuffer::MAX_SIZE - longestHeader;

    bool sendBlock = false;
    bool probe = false;
    if (m_reliable.m_curSize > 0)
    {
        if (m_reliableLost)
            sendBlock = true;
        else if (data == nullptr)
        {
            if (!m_heardSinceReliable)
                return;
            probe = true;
        }
    }
    else if (m_message.m_curSize > 0)
    {
        if (m_message.m_curSize > maxBlock)
        {
            // A block that cannot travel is treated like an overflow, which the
            // owner already handles by dropping the connection.
            m_message.m_overflowed = 1;
            m_fatalError = 1;
            return;
        }
        m_reliable.SetData(m_message.m_data, m_message.m_curSize);
        m_message.Clear();
        sendBlock = true;
    }

    const int32_t sequence = m_outgoingSequence;
    uint32_t w1 = overIp ? ((static_cast<uint32_t>(sequence) & IP_SEQUENCE_MASK) << IP_SEQUENCE_SHIFT)
                         : (static_cast<uint32_t>(sequence) & SEQUENCE_MASK);
    if (sendBlock)
        w1 |= RELIABLE_BIT;
    uint32_t w2 =
        (static_cast<uint32_t>(m_incomingSequence) & SEQUENCE_MASK) | (withRelAck ? RELIABLE_BIT : 0);
    const uint32_t relAck = static_cast<uint32_t>(m_incomingReliableSequence);
    const int tag = ClientPortTag() & 0xffff;
    m_outgoingSequence = static_cast<int32_t>(static_cast<uint32_t>(sequence) + 1u);
    m_lastSent = Now();
    if (sendBlock)
    {
        m_heardSinceReliable = 0;
        m_lastReliableSequence = sequence;
        m_reliableLost = 0;
    }
    if (probe)
        m_heardSinceReliable = 0;

    const int blockSize = sendBlock ? m_reliable.m_curSize : 0;
    int dataSize = data != nullptr ? data->m_curSize : 0;
    if (blockSize + dataSize > maxPayload)
        dataSize = 0; // the unreliable data waits for a packet with room

    CMsgBuffer packet;
    packet.Init(CMsgBuffer::MAX_SIZE);
    if (!overIp)
    {
        WriteHeader(packet.m_data, w1, w2, withRelAck, relAck, withTag, tag);
        packet.m_curSize = header;
        packet.WriteData(m_reliable.m_data, blockSize);
        if (dataSize > 0)
            packet.WriteData(data->m_data, dataSize);
        SendNetPacket(&m_remote, m_side, &packet);
        return;
    }

    // Each piece of 1024 bytes begins with its own copy of the header, so the
    // receiver can take the pieces in any order.
    const int payload = blockSize + dataSize;
    const int room = FRAGMENT_SIZE - header;
    const int pieces = payload == 0 ? 1 : (payload + room - 1) / room;
    int taken = 0;
    for (int piece = 0; piece < pieces; ++piece)
    {
        uint8_t* p = packet.m_data + piece * FRAGMENT_SIZE;
        WriteHeader(p, w1 | static_cast<uint32_t>(piece), w2, withRelAck, relAck, withTag, tag);
        int chunk = payload - taken < room ? payload - taken : room;
        int at = header;
        while (chunk > 0)
        {
            // The chunk may straddle the end of the block and the start of the data.
            const uint8_t* source;
            int run;
            if (taken < blockSize)
            {
                source = m_reliable.m_data + taken;
                run = blockSize - taken;
            }
            else
            {
                source = data->m_data + (taken - blockSize);
                run = dataSize - (taken - blockSize);
            }
            if (run > chunk)
                run = chunk;
            std::memcpy(p + at, source, static_cast<std::size_t>(run));
            at += run;
            taken += run;
            chunk -= run;
        }
        packet.m_curSize = piece * FRAGMENT_SIZE + at;
        if (piece == pieces - 1)
            p[0] |= FRAGMENT_LAST_BIT;
    }
    SendNetPacket(&m_remote, m_side, &packet);
}

int CNetChannel::Process(CMsgBuffer* msg)
{
    msg->m_readCount = 0;
    if (msg->m_curSize < BASE_HEADER)
        return 0;
    const uint32_t w1 = static_cast<uint32_t>(msg->ReadLong());
    const uint32_t w2 = static_cast<uint32_t>(msg->ReadLong());
    const bool hasRelAck = (w2 & RELIABLE_BIT) != 0;
    int32_t relAck = 0;
    if (hasRelAck)
    {
        if (msg->BytesLeft() < REL_ACK_SIZE)
            return 0;
        relAck = msg->ReadLong();
    }
    if (m_side == NETSOCK_SERVER)
    {
        if (msg->BytesLeft() < PORT_TAG_SIZE)
            return 0;
        msg->ReadShort();
    }

    const bool carriesBlock = (w1 & RELIABLE_BIT) != 0;
    // Over IP only 27 bits of the sequence travel; the full value is rebuilt from
    // the last accepted one, so the count may run past 2^27.
    const uint32_t width = m_remote.m_type == NETADDR_LOOPBACK ? SEQUENCE_MASK : IP_SEQUENCE_MASK;
    const int32_t ahead = SequenceDelta(w1 & width, static_cast<uint32_t>(m_incomingSequence), width);
    if (ahead <= 0 || ahead > SEQUENCE_WINDOW)
        return 0;

    // An acknowledgement of a sequence never sent is not from this channel's peer.
    const uint32_t lastSent = static_cast<uint32_t>(m_outgoingSequence) - 1u;
    const int32_t ackDelta = SequenceDelta(w2 & SEQUENCE_MASK, lastSent, SEQUENCE_MASK);
    if (ackDelta > 0)
        return 0;
    const int32_t ack = static_cast<int32_t>(lastSent + static_cast<uint32_t>(ackDelta));

    const int32_t sequence =
        static_cast<int32_t>(static_cast<uint32_t>(m_incomingSequence) + static_cast<uint32_t>(ahead));
    m_dropped = ahead - 1;
    m_heardSinceReliable = 1;

    if (m_reliable.m_curSize > 0)
    {
        if (hasRelAck && relAck == m_lastReliableSequence)
        {
            m_reliable.Clear();
            m_reliableLost = 0;
        }
        else if (SequenceDelta(static_cast<uint32_t>(ack), static_cast<uint32_t>(m_lastReliableSequence),
                               0xffffffffu) >= 0)
            m_reliableLost = 1;
    }

    m_incomingSequence = sequence;
    m_incomingAcknowledged = ack;
    if (hasRelAck)
        m_reliableAcknowledged = relAck;
    if (carriesBlock)
    {
        m_incomingReliableSequence = sequence;
        m_announceReliable = 1;
    }
    m_lastReceived = Now();
    return 1;
}
