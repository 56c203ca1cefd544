// The header of a sequenced packet, shared by the channel that writes and reads it
// and by the socket layer that cuts and joins its fragments.
//
// | bytes | field       | content                                                  |
// |-------|-------------|----------------------------------------------------------|
// | 0-3   | w1          | loopback: bits 0-30 sequence. IP: bits 0-2 fragment     |
// |       |             | index, bit 3 last fragment, bits 4-30 the sequence's low |
// |       |             | 27 bits. Both: bit 31 a reliable block follows           |
// | 4-7   | w2          | bits 0-30 acknowledged sequence; bit 31 relAck follows   |
// | 8-11  | relAck      | only with w2 bit 31: last sequence that carried a block  |
// | +2    | port tag    | only in packets the client's channel sends               |
//
// An out-of-band packet begins with the long -1 instead of w1. The words are read
// and written with LoadU32/StoreU32 (runtime/ByteReader.h); callers check the
// packet's length first.
#pragma once

#include "runtime/ByteReader.h"

#include <cstdint>

namespace netpacket
{
constexpr uint32_t RELIABLE_BIT = 0x80000000u;
constexpr uint32_t SEQUENCE_MASK = 0x7fffffffu;    // 31 bits: loopback w1 and w2
constexpr uint32_t IP_SEQUENCE_MASK = 0x07ffffffu; // 27 bits over IP
constexpr int IP_SEQUENCE_SHIFT = 4;
constexpr uint32_t FRAGMENT_INDEX_MASK = 0x7u;
constexpr uint32_t FRAGMENT_LAST_BIT = 0x8u;
constexpr int FRAGMENT_SIZE = 1024;
constexpr int MAX_FRAGMENTS = 8;
constexpr int BASE_HEADER = 8;
constexpr int REL_ACK_SIZE = 4;
constexpr int PORT_TAG_SIZE = 2;
constexpr int MAX_HEADER = BASE_HEADER + REL_ACK_SIZE + PORT_TAG_SIZE;

// The header size a packet announces: w1, w2, relAck when w2 says so, and the
// port tag when the packet came from a client (it is read on the server socket).
inline int HeaderSize(uint32_t w2, bool fromClient)
{
    return BASE_HEADER + ((w2 & RELIABLE_BIT) ? REL_ACK_SIZE : 0) + (fromClient ? PORT_TAG_SIZE : 0);
}
} // namespace netpacket
