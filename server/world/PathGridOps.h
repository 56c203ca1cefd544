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

inline void CPathGrid::Place(int32_t node)
{
    SPathNode& n = m_pNodes[node];
    if (!m_hasWindow)
    {
        // Room below the first key: keys fall while a search closes in on its target.
        m_hasWindow = true;
        m_base = std::min(n.f >= WINDOW / 8 ? n.f - WINDOW / 8 : 0u, UINT32_MAX - WINDOW + 1);
    }
    if (n.f < m_base || n.f - m_base >= WINDOW)
    {
        n.m_place = PLACE_HEAP;
        HeapAdd(node);
        return;
    }
    const uint32_t b = n.f - m_base;
    SBucket& bucket = m_pBuckets[b];
    const uint64_t bit = uint64_t(1) << (b & 63);
    n.m_next = -1;
    if ((m_pBits[b >> 6] & bit) == 0)
    {
        m_pBits[b >> 6] |= bit;
        m_summary[b >> 12] |= uint64_t(1) << ((b >> 6) & 63);
        n.m_prev = -1;
        bucket.head = node;
    }
    else
    {
        n.m_prev = bucket.tail;
        m_pNodes[bucket.tail].m_next = node;
    }
    bucket.tail = node;
    n.m_place = PLACE_LIST;
    ++m_listed;
}

inline void CPathGrid::Unlink(int32_t node)
{
    SPathNode& n = m_pNodes[node];
    if (n.m_place != PLACE_LIST)
    {
        // A heap entry is left behind: its key is no longer the cell's.
        n.m_place = PLACE_NONE;
        return;
    }
    const uint32_t b = n.f - m_base;
    SBucket& bucket = m_pBuckets[b];
    if (n.m_prev >= 0)
        m_pNodes[n.m_prev].m_next = n.m_next;
    else
        bucket.head = n.m_next;
    if (n.m_next >= 0)
        m_pNodes[n.m_next].m_prev = n.m_prev;
    else
        bucket.tail = n.m_prev;
    if (bucket.head < 0)
    {
        m_pBits[b >> 6] &= ~(uint64_t(1) << (b & 63));
        if (m_pBits[b >> 6] == 0)
            m_summary[b >> 12] &= ~(uint64_t(1) << ((b >> 6) & 63));
    }
    n.m_place = PLACE_NONE;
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
            return m_pBuckets[b].head;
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
    return EntryKey(listed) < EntryKey(heaped) ? listed : heaped;
}

inline void CPathGrid::Push(const SCellPoint* cell, uint32_t stepCost)
{
    const int32_t index = cell->y * static_cast<int32_t>(m_width) + cell->x;
    SPathNode& node = m_pNodes[index];
    node.x = static_cast<int16_t>(cell->x);
    node.y = static_cast<int16_t>(cell->y);
    node.g = m_currentG + stepCost;
    node.f = Key(cell->x, cell->y, node.g);
    node.m_sequence = m_sequence++;
    ++m_openCount;
    Place(index);
}

inline int32_t CPathGrid::Lower(const SCellPoint* cell, uint32_t stepCost)
{
    if (m_openCount == 0)
        return 0;
    const int32_t index = cell->y * static_cast<int32_t>(m_width) + cell->x;
    SPathNode& node = m_pNodes[index];
    const uint32_t g = m_currentG + stepCost;
    // The cell's estimate is f - g (modulo 2^32, as the key is computed).
    const uint32_t f = g + (node.f - node.g);
    if (f >= node.f || node.m_place == PLACE_NONE)
        return 0;
    // Behind every open cell of its new key, as a cell pushed now would go.
    Unlink(index);
    node.f = f;
    node.g = g;
    node.m_sequence = m_sequence++;
    Place(index);
    return 1;
}

inline int32_t CPathGrid::Pop(SCellPoint* out)
{
    const int32_t best = Best();
    if (best < 0)
        return 0;
    SPathNode& node = m_pNodes[best];
    if (node.m_place == PLACE_LIST)
        Unlink(best);
    else
    {
        HeapRemoveTop();
        node.m_place = PLACE_NONE;
    }
    --m_openCount;
    m_currentG = node.g;
    out->x = node.x;
    out->y = node.y;
    return 1;
}

inline uint32_t CPathGrid::BestCost()
{
    const int32_t best = Best();
    return best < 0 ? 0 : m_pNodes[best].g;
}
