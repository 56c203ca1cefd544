// Joins the datagrams of one sequenced packet that travelled over IP in pieces of
// at most 1024 bytes, each piece carrying its own copy of the header.
#pragma once

#include "net/NetAddress.h"
#include "net/PacketHeader.h"

#include <cstdint>

class CMsgBuffer;

class CFragmentAssembler
{
  public:
    enum EAddResult
    {
        FRAGMENT_REJECTED, // too short, foreign, or beyond eight
        FRAGMENT_COLLECTED,
        FRAGMENT_COMPLETE, // every piece up to the last-marked one may be here
    };

    // serverSocket: the pieces come from clients, so their headers hold a port tag.
    explicit CFragmentAssembler(bool serverSocket) : m_serverSocket(serverSocket) {}

    void Reset();
    // The first piece fixes the sender and the sequence collected; pieces of any
    // other sender or sequence are thrown away.
    EAddResult Add(const SNetAddress& from, const uint8_t* data, int length);
    bool IsComplete() const;
    // 1 with the joined packet in msg (its first word rewritten as the reliable
    // bit and the sequence) and its sender; 0 when a piece is missing or malformed.
    int Join(CMsgBuffer* msg, SNetAddress* from) const;
    int Count() const { return m_count; }

  private:
    bool m_serverSocket;
    bool m_keyed = false;
    SNetAddress m_sender;
    uint32_t m_sequence = 0;
    int m_count = 0;
    int m_lengths[netpacket::MAX_FRAGMENTS] = {};
    uint8_t m_pieces[netpacket::MAX_FRAGMENTS][netpacket::FRAGMENT_SIZE];
};
