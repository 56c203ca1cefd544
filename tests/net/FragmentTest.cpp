// Joining the pieces of one packet, as the server socket reads them (headers
// with the client's port tag).
#include "NetFixture.h"

#include "runtime/ByteReader.h"
#include "net/Fragments.h"
#include "net/PacketHeader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using nettest::NewBuffer;

namespace
{
// Builds one piece as it arrives from the network. The first word packs the reliable bit 31, the
// sequence from bit 4 up, the last mark in bit 3 and the index in bits 0 to 2. Sequence 5, index
// 2, last gives 0x8000005A.
std::vector<uint8_t> Piece(uint32_t sequence, int index, bool last, bool relAck, int payload, uint8_t fill)
{
    // Two words and the two-byte tag make 10 bytes; a reliable acknowledgement adds a third word.
    int header = relAck ? 14 : 10;
    std::vector<uint8_t> bytes(static_cast<size_t>(header + payload), fill);
    StoreU32(bytes.data(),
                         0x80000000u | (sequence << 4) | static_cast<uint32_t>(index) | (last ? 8u : 0u));
    // Bit 31 of the second word announces that third word, so it must agree with the header length
    // chosen above.
    StoreU32(bytes.data() + 4, relAck ? 0x80000003u : 3u);
    if (relAck)
        StoreU32(bytes.data() + 8, 2);
    bytes[header - 2] = 0x60, bytes[header - 1] = 0x6d;
    return bytes;
}

// Two senders built here differ in the last address byte alone, which is enough to make their
// pieces foreign to each other.
SNetAddress Sender(uint8_t last)
{
    SNetAddress address;
    address.m_type = NETADDR_IP;
    address.m_ip[0] = 127, address.m_ip[3] = last;
    return address;
}

CFragmentAssembler::EAddResult Add(CFragmentAssembler& assembler, const SNetAddress& from,
                                   const std::vector<uint8_t>& piece)
{
    return assembler.Add(from, piece.data(), static_cast<int>(piece.size()));
}
} // namespace

TEST(FragmentTest, PiecesJoinInIndexOrderWithOneHeader)
{
    auto assembler = std::make_unique<CFragmentAssembler>(true);
    assembler->Reset();
    SNetAddress a = Sender(1);
    // The last piece comes first. It fixes the total at three, but the packet is complete only
    // once three pieces are held.
    EXPECT_EQ(Add(*assembler, a, Piece(5, 2, true, true, 3, 0xc2)), CFragmentAssembler::FRAGMENT_COLLECTED);
    EXPECT_EQ(Add(*assembler, a, Piece(5, 0, false, true, 1010, 0xc0)),
              CFragmentAssembler::FRAGMENT_COLLECTED);
    EXPECT_EQ(Add(*assembler, a, Piece(5, 1, false, true, 1010, 0xc1)),
              CFragmentAssembler::FRAGMENT_COMPLETE);
    auto msg = NewBuffer();
    SNetAddress from;
    ASSERT_EQ(assembler->Join(msg.get(), &from), 1);
    EXPECT_EQ(from.Equals(a), 1);
    ASSERT_EQ(msg->m_curSize, 14 + 1010 + 1010 + 3);
    // The joined header is that of an ordinary packet: the sequence is shifted back down, and the
    // index and last mark are gone.
    EXPECT_EQ(LoadU32(msg->m_data), 0x80000005u); // reliable bit and the sequence
    // These are the first payload bytes of pieces 1 and 2. Their fill values prove the order, and
    // that the headers of the later pieces were removed.
    EXPECT_EQ(msg->m_data[14 + 1010], 0xc1);
    EXPECT_EQ(msg->m_data[14 + 2020], 0xc2);
}

TEST(FragmentTest, ForeignShortDuplicateAndSurplusPiecesAreRefused)
{
    auto assembler = std::make_unique<CFragmentAssembler>(true);
    assembler->Reset();
    SNetAddress a = Sender(1), b = Sender(2);
    auto shortPiece = Piece(5, 0, false, true, 0, 0);
    shortPiece.resize(12); // announces relAck and the tag, has neither in full
    EXPECT_EQ(Add(*assembler, a, shortPiece), CFragmentAssembler::FRAGMENT_REJECTED);
    // Seven bytes cannot hold even the two words that every header has.
    EXPECT_EQ(Add(*assembler, a, std::vector<uint8_t>(7, 0)), CFragmentAssembler::FRAGMENT_REJECTED);
    // The first accepted piece sets the sender and sequence that the next ones must match.
    EXPECT_EQ(Add(*assembler, a, Piece(5, 0, false, false, 10, 0)), CFragmentAssembler::FRAGMENT_COLLECTED);
    EXPECT_EQ(Add(*assembler, b, Piece(5, 1, false, false, 10, 0)), CFragmentAssembler::FRAGMENT_REJECTED);
    EXPECT_EQ(Add(*assembler, a, Piece(6, 1, false, false, 10, 0)), CFragmentAssembler::FRAGMENT_REJECTED);
    // Copies of piece 0 fill the count; the last-marked piece 2 then makes the
    // count suffice, but piece 1 is missing, so nothing is joined.
    EXPECT_EQ(Add(*assembler, a, Piece(5, 0, false, false, 10, 0)), CFragmentAssembler::FRAGMENT_COLLECTED);
    EXPECT_EQ(Add(*assembler, a, Piece(5, 2, true, false, 10, 0)), CFragmentAssembler::FRAGMENT_COMPLETE);
    auto msg = NewBuffer();
    // The failed join does not discard the pieces: the count stays at 3, and the five pieces below
    // bring it to 8.
    EXPECT_EQ(assembler->Join(msg.get(), nullptr), 0);
    for (int i = 0; i < 5; ++i)
        Add(*assembler, a, Piece(5, 3, false, false, 10, 0));
    EXPECT_EQ(assembler->Count(), 8);
    // Piece 1 is the very one that was missing, but with 8 pieces held there is no room left, so
    // it is refused as well.
    EXPECT_EQ(Add(*assembler, a, Piece(5, 1, false, false, 10, 0)), CFragmentAssembler::FRAGMENT_REJECTED);
}
