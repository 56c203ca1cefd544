// The sequenced channel between the network client and the network server.
#pragma once

#include "net/MsgBuffer.h"
#include "net/NetAddress.h"

#include <cstdint>

class CNetChannel
{
  public:
    // Packets further ahead of the last accepted one than this are taken for
    // forgeries: one of them would otherwise make every real packet stale.
    static constexpr int32_t SEQUENCE_WINDOW = 4096;

    void Setup(int side, SNetAddress remote, int portTag);
    void Transmit(const CMsgBuffer* data);
    // 1 with the read position behind the header, 0 when the packet is dropped.
    int Process(CMsgBuffer* msg);

    // A reliable block was sent and is not confirmed yet.
    bool ReliableInFlight() const { return m_reliable.m_curSize > 0; }

    int32_t m_fatalError;
    int32_t m_side;
    int32_t m_dropped;
    float m_lastReceived;
    float m_lastSent;
    SNetAddress m_remote;
    int32_t m_portTag;
    int32_t m_incomingSequence;
    int32_t m_incomingAcknowledged;
    int32_t m_incomingReliableSequence;
    int32_t m_reliableAcknowledged;
    int32_t m_heardSinceReliable;
    int32_t m_outgoingSequence;
    int32_t m_lastReliableSequence;
    // The peer's acknowledgements proved that the packet carrying the block in
    // flight will never be accepted: the next transmission carries it again.
    int32_t m_reliableLost;
    // A reliable block has been accepted, so every packet announces relAck.
    int32_t m_announceReliable;
    CMsgBuffer m_message;
    CMsgBuffer m_reliable;
};
