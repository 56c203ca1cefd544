// Fragment reassembly. Pieces are only collected within one read of the socket;
// an incomplete packet is dropped with the call that collected it.
#include "net/Fragments.h"

#include "net/MsgBuffer.h"

#include <cstring>

using namespace netpacket;

// Rebuilds one packet from pieces that may arrive in any order. Add stores each accepted piece in
// arrival order and reports when the count could cover the last-marked index; Join then orders the
// pieces by index and writes them into the caller's buffer. Reset drops the key and the count, so
// the next accepted piece sets a new sender and sequence, and older bytes are out of reach because
// the loops stop at the count.
void CFragmentAssembler::Reset()
{
    m_keyed = false;
    m_count = 0;
}

CFragmentAssembler::EAddResult CFragmentAssembler::Add(const SNetAddress& from, const uint8_t* data,
                                                       int length)
{
    // The length is checked in two steps because HeaderSize needs the second word; the upper bound
    // keeps the memcpy inside one piece slot.
    if (length < BASE_HEADER || length > FRAGMENT_SIZE)
        return FRAGMENT_REJECTED;
    uint32_t w1 = LoadU32(data);
    uint32_t w2 = LoadU32(data + 4);
    if (length < HeaderSize(w2, m_serverSocket))
        return FRAGMENT_REJECTED;
    uint32_t sequence = (w1 >> IP_SEQUENCE_SHIFT) & IP_SEQUENCE_MASK;
    if (!m_keyed)
    {
        m_keyed = true;
        m_sender = from;
        m_sequence = sequence;
    }
    else if (sequence != m_sequence || !from.Equals(m_sender))
        return FRAGMENT_REJECTED;
    if (m_count >= MAX_FRAGMENTS)
        return FRAGMENT_REJECTED;
    std::memcpy(m_pieces[m_count], data, static_cast<std::size_t>(length));
    m_lengths[m_count] = length;
    ++m_count;
    return IsComplete() ? FRAGMENT_COMPLETE : FRAGMENT_COLLECTED;
}

bool CFragmentAssembler::IsComplete() const
{
    for (int i = 0; i < m_count; ++i)
    {
        // Counts without looking for gaps: with 0, 0 and 2 collected and 2 marked last, 3 >= 3
        // holds, and Join is what finds index 1 missing.
        if (m_pieces[i][0] & FRAGMENT_LAST_BIT)
            return m_count >= static_cast<int>(m_pieces[i][0] & FRAGMENT_INDEX_MASK) + 1;
    }
    return false;
}

int CFragmentAssembler::Join(CMsgBuffer* msg, SNetAddress* from) const
{
    int last = -1;
    for (int i = 0; i < m_count && last < 0; ++i)
    {
        if (m_pieces[i][0] & FRAGMENT_LAST_BIT)
            last = m_pieces[i][0] & FRAGMENT_INDEX_MASK;
    }
    // This also bounds order: last + 1 cannot exceed the count, which Add holds to MAX_FRAGMENTS.
    if (last < 0 || m_count < last + 1)
        return 0;

    int order[MAX_FRAGMENTS];
    for (int index = 0; index <= last; ++index)
    {
        order[index] = -1;
        for (int i = 0; i < m_count; ++i)
        {
            if ((m_pieces[i][0] & FRAGMENT_INDEX_MASK) == static_cast<uint32_t>(index))
            {
                order[index] = i;
                break;
            }
        }
        if (order[index] < 0)
            return 0;
    }

    const uint8_t* first = m_pieces[order[0]];
    int header = HeaderSize(LoadU32(first + 4), m_serverSocket);
    // The first piece keeps its header and the others lose theirs: 1024, 1024 and 300 bytes with a
    // 10-byte header would make 1024 + 1014 + 290 = 2328.
    int total = m_lengths[order[0]];
    for (int index = 1; index <= last; ++index)
    {
        int length = m_lengths[order[index]];
        if (length < header)
            return 0;
        total += length - header;
    }
    // The last check comes before the first copy, so a return of 0 leaves msg and from untouched.
    if (total > msg->m_maxSize)
        return 0;

    int size = 0;
    std::memcpy(msg->m_data, first, static_cast<std::size_t>(m_lengths[order[0]]));
    size = m_lengths[order[0]];
    for (int index = 1; index <= last; ++index)
    {
        int length = m_lengths[order[index]] - header;
        std::memcpy(msg->m_data + size, m_pieces[order[index]] + header, static_cast<std::size_t>(length));
        size += length;
    }
    msg->m_curSize = size;
    // The channel reads the sequence where the loopback form keeps it.
    StoreU32(msg->m_data, (LoadU32(first) & RELIABLE_BIT) | m_sequence);
    if (from != nullptr)
        *from = m_sender;
    return 1;
}
