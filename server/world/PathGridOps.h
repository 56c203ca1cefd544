// The open list's operations of every search step, inline so that the searches
// compile them into their loops. Included by PathGrid.h alone.
#pragma once

#include <algorithm>

namespace path_detail
{
inline uint32_t Distance(int64_t a, int64_t b)
{
    // Wraps like the 32-bit key it feeds; only absurd targets get there.
    const uint32_t ua = static_cast<uint32_t>(a < 0 ? -a : a);
    const uint32_t ub = static_cast<uint32_t>(b < 0 ? -b : b);
    return std::max(ua, ub) + (3u * std::min(ua, ub)) / 8u;
}
} // namespace path_detail

inline uint32_t CPathGrid::Key(int32_t x, int32_t y, uint32_t g) const
{
    const uint32_t h =
        path_detail::Distance(static_cast<int64_t>(m_targetX) - x, static_cast<int64_t>(m_targetY) - y);
    // The flee key makes cells far from the threat cheap. On a grid so large that
    // 96 x H passes 57600 plus the cost so far it wraps to a huge value, and such
    // cells sort last: kept, as the searches have always ordered them.
    if (m_flee)
        return g + 57600u - 96u * h;
    // 12 a cell outweighs a straight step of 10: the search runs greedily at its
    // target and its ways are not always the shortest. Kept: the ways persons walk
    // (and the costs they are charged) are these.
    return g + 12u * h;
}

inline void CPathGrid::Place(int32_t node, uint32_t sequence)
{
    const uint32_t f = m_pNodes[node].f;
    if (!m_hasWindow)
    {
        // Room below the first key: keys fall while a search closes in on its target.
        m_hasWindow = true;
        m_base = std::min(f >= WINDOW / 8 ? f - WINDOW / 8 : 0u, UINT32_MAX - WINDOW + 1);
    }
    if (f < m_base || f - m_base >= WINDOW)
    {
        m_pLinks[node] = SPathLink{LINK_HEAP, static_cast<int32_t>(sequence)};
        HeapAdd(node);
        return;
    }
    // At the tail of its key's list, whose order is the order of the sequence.
    const uint32_t b = f - m_base;
    const int32_t end = static_cast<int32_t>(m_cellCount + b);
    const int32_t tail = m_pLinks[end].prev;
    m_pLinks[node] = SPathLink{tail, end};
    m_pLinks[tail].next = node;
    m_pLinks[end].prev = node;
    m_pBits[b >> 6] |= uint64_t(1) << (b & 63);
    m_summary[b >> 12] |= uint64_t(1) << ((b >> 6) & 63);
    ++m_listed;
}

inline void CPathGrid::Unlink(int32_t node)
{
    const SPathLink link = m_pLinks[node];
    m_pLinks[node].prev = LINK_NONE;
    // A heap entry is left behind: its node no longer says it is in the heap.
    if (link.prev < 0)
        return;
    m_pLinks[link.prev].next = link.next;
    m_pLinks[link.next].prev = link.prev;
    if (link.prev == link.next)
    {
        // Only the list's end link is left.
        const uint32_t b = static_cast<uint32_t>(link.prev) - m_cellCount;
        m_pBits[b >> 6] &= ~(uint64_t(1) << (b & 63));
        if (m_pBits[b >> 6] == 0)
            m_summary[b >> 12] &= ~(uint64_t(1) << ((b >> 6) & 63));
    }
    --m_listed;
}

inline int32_t CPathGrid::FirstListed() const
{
    if (m_listed == 0)
        return -1;
    for (int32_t s = 0; s < static_cast<int32_t>(WINDOW / 4096); ++s)
        if (m_summary[s] != 0)
        {
            const int32_t word = s * 64 + __builtin_ctzll(m_summary[s]);
            const int32_t b = word * 64 + __builtin_ctzll(m_pBits[word]);
            return m_pLinks[m_cellCount + static_cast<uint32_t>(b)].next;
        }
    return -1;
}

inline int32_t CPathGrid::Best()
{
    if (m_listed == 0 && m_heapSize > 0)
        MoveWindow();
    const int32_t listed = FirstListed();
    const int32_t heaped = m_heapSize > 0 ? FirstInHeap() : -1;
    if (listed < 0)
        return heaped;
    if (heaped < 0)
        return listed;
    // All cells of one key are on the same side: the keys alone decide.
    return m_pNodes[listed].f < m_pNodes[heaped].f ? listed : heaped;
}

inline int32_t CPathGrid::AddNode(int32_t cell, int32_t x, int32_t y)
{
    const int32_t index = m_nodeCount++;
    m_pTags[cell] = m_tagBase + m_cellCount;
    SPathNode& node = m_pNodes[index];
    node.x = static_cast<int16_t>(x);
    node.y = static_cast<int16_t>(y);
    node.g = 0;
    node.f = 0;
    node.m_parent = -1;
    m_pLinks[index].prev = LINK_NONE;
    return index;
}

inline int32_t CPathGrid::PushCell(int32_t cell, int32_t x, int32_t y, uint32_t stepCost)
{
    const int32_t index = m_nodeCount++;
    m_pTags[cell] = m_tagBase + static_cast<uint32_t>(index);
    SPathNode& node = m_pNodes[index];
    node.x = static_cast<int16_t>(x);
    node.y = static_cast<int16_t>(y);
    node.g = m_currentG + stepCost;
    node.f = Key(x, y, node.g);
    node.m_parent = -1;
    ++m_openCount;
    Place(index, m_sequence++);
    return index;
}

inline void CPathGrid::Push(const SCellPoint* cell, uint32_t stepCost)
{
    const int32_t index = cell->y * static_cast<int32_t>(m_width) + cell->x;
    const uint32_t slot = SlotOf(index);
    if (slot >= static_cast<uint32_t>(m_nodeCount))
    {
        PushCell(index, cell->x, cell->y, stepCost);
        return;
    }
    // An open cell pushed again goes in as if it were new, behind its equals.
    SPathNode& node = m_pNodes[slot];
    Unlink(static_cast<int32_t>(slot));
    node.g = m_currentG + stepCost;
    node.f = Key(cell->x, cell->y, node.g);
    Place(static_cast<int32_t>(slot), m_sequence++);
}

inline void CPathGrid::Move(int32_t index, uint32_t f, uint32_t g)
{
    // Behind every open cell of its new key, as a cell pushed now would go.
    Unlink(index);
    SPathNode& node = m_pNodes[index];
    node.f = f;
    node.g = g;
    Place(index, m_sequence++);
}

[[gnu::always_inline]] inline int32_t CPathGrid::LowerNode(int32_t index, uint32_t stepCost)
{
    // Every node that a cell's tag leads to is open.
    const SPathNode& node = m_pNodes[index];
    const uint32_t g = m_currentG + stepCost;
    // The cell's estimate is f - g (modulo 2^32, as the key is computed).
    const uint32_t f = g + (node.f - node.g);
    if (f >= node.f)
        return 0;
    Move(index, f, g);
    return 1;
}

inline int32_t CPathGrid::Lower(const SCellPoint* cell, uint32_t stepCost)
{
    if (m_openCount == 0)
        return 0;
    const uint32_t slot = SlotOf(cell->y * static_cast<int32_t>(m_width) + cell->x);
    if (slot >= static_cast<uint32_t>(m_nodeCount))
        return 0;
    return LowerNode(static_cast<int32_t>(slot), stepCost);
}

inline int32_t CPathGrid::PopNode()
{
    const int32_t best = Best();
    if (best < 0)
        return -1;
    if (m_pLinks[best].prev >= 0)
        Unlink(best);
    else
    {
        HeapRemoveTop();
        m_pLinks[best].prev = LINK_NONE;
    }
    --m_openCount;
    const SPathNode& node = m_pNodes[best];
    m_currentG = node.g;
    // Closed: the cell leads to its node no more, and is no longer lowered.
    m_pTags[node.y * static_cast<int32_t>(m_width) + node.x] = m_tagBase + m_cellCount;
    return best;
}

inline int32_t CPathGrid::Pop(SCellPoint* out)
{
    const int32_t best = PopNode();
    if (best < 0)
        return 0;
    out->x = m_pNodes[best].x;
    out->y = m_pNodes[best].y;
    return 1;
}

inline uint32_t CPathGrid::BestCost()
{
    const int32_t best = Best();
    return best < 0 ? 0 : m_pNodes[best].g;
}
