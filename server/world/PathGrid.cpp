// The path finder's open list: its blocks, and the heap of the keys outside the
// window (the lists' operations are inline in PathGridOps.h).
#include "server/world/PathGrid.h"

#include "runtime/Allocation.h"

#include <algorithm>
#include <cstring>

namespace
{
template <class T> T* AllocArray(int64_t count)
{
    if (count <= 0)
        return nullptr;
    return static_cast<T*>(SysAlloc(static_cast<std::size_t>(count) * sizeof(T), __FILE__, __LINE__));
}

constexpr int32_t WORDS = CPathGrid::WINDOW / 64;
} // namespace

int32_t CPathGrid::Init(int32_t width, int32_t height)
{
    Free();
    const int64_t cells = static_cast<int64_t>(width) * height;
    m_pNodes = AllocArray<SPathNode>(cells);
    m_pTags = AllocArray<uint32_t>(cells);
    m_pLinks = AllocArray<SPathLink>(cells + WINDOW);
    m_pBits = AllocArray<uint64_t>(WORDS);
    // Every cell once, and as many entries again left behind before a compaction.
    m_pHeap = AllocArray<SHeapEntry>(2 * cells + 8);
    if (m_pNodes == nullptr || m_pTags == nullptr || m_pLinks == nullptr || m_pBits == nullptr || m_pHeap == nullptr)
    {
        Free();
        return 0;
    }
    std::memset(m_pBits, 0, WORDS * sizeof(uint64_t));
    std::memset(m_pTags, 0, static_cast<std::size_t>(cells) * sizeof(uint32_t));
    m_tagBase = 0;
    m_nodeCount = 0;
    std::memset(m_summary, 0, sizeof(m_summary));
    m_width = static_cast<uint32_t>(width);
    m_height = static_cast<uint32_t>(height);
    m_cellCount = static_cast<uint32_t>(cells);
    for (uint32_t b = 0; b < WINDOW; ++b)
    {
        const int32_t end = static_cast<int32_t>(m_cellCount + b);
        m_pLinks[end] = SPathLink{end, end};
    }
    m_heapCapacity = static_cast<int32_t>(2 * cells + 8);
    Reset(0, 0, 0);
    return 1;
}

void CPathGrid::Free()
{
    SysFree(m_pNodes);
    SysFree(m_pTags);
    SysFree(m_pLinks);
    SysFree(m_pBits);
    SysFree(m_pHeap);
    m_pNodes = nullptr;
    m_pTags = nullptr;
    m_pLinks = nullptr;
    m_pBits = nullptr;
    m_pHeap = nullptr;
    m_width = m_height = m_cellCount = 0;
    m_nodeCount = 0;
    m_tagBase = 0;
    m_heapSize = m_heapCapacity = m_openCount = m_listed = 0;
}

void CPathGrid::Reset(int32_t targetX, int32_t targetY, uint32_t flee)
{
    // Only the lists the last search left filled are emptied.
    for (int32_t s = 0; s < WORDS / 64; ++s)
        for (uint64_t words = m_summary[s]; words != 0; words &= words - 1)
        {
            const int32_t word = s * 64 + __builtin_ctzll(words);
            for (uint64_t bits = m_pBits[word]; bits != 0; bits &= bits - 1)
            {
                const int32_t end = static_cast<int32_t>(m_cellCount) + word * 64 + __builtin_ctzll(bits);
                m_pLinks[end] = SPathLink{end, end};
            }
            m_pBits[word] = 0;
        }
    std::memset(m_summary, 0, sizeof(m_summary));
    // The last search's tags all lie below the new base, and stay unmet while the
    // base, this search's tags included, does not wrap: a wrap comes after about
    // 2^32 / cells searches, and clears the tags instead.
    const uint64_t span = static_cast<uint64_t>(m_cellCount) + 1;
    if (m_pTags != nullptr && static_cast<uint64_t>(m_tagBase) + span > UINT32_MAX - 2 * span)
    {
        std::memset(m_pTags, 0, static_cast<std::size_t>(m_cellCount) * sizeof(uint32_t));
        m_tagBase = 1;
    }
    else
        m_tagBase += static_cast<uint32_t>(span);
    m_nodeCount = 0;
    m_listed = 0;
    m_hasWindow = false;
    m_heapSize = 0;
    m_openCount = 0;
    m_currentG = 0;
    m_sequence = 0;
    m_targetX = targetX;
    m_targetY = targetY;
    m_flee = flee;
}

// --- the heap of keys outside the window ---

void CPathGrid::SiftUp(int32_t at, SHeapEntry entry)
{
    while (at > 0)
    {
        const int32_t parent = (at - 1) >> 1;
        if (m_pHeap[parent].key <= entry.key)
            break;
        m_pHeap[at] = m_pHeap[parent];
        at = parent;
    }
    m_pHeap[at] = entry;
}

void CPathGrid::SiftDown(int32_t at, SHeapEntry entry)
{
    for (;;)
    {
        int32_t child = 2 * at + 1;
        if (child >= m_heapSize)
            break;
        if (child + 1 < m_heapSize && m_pHeap[child + 1].key < m_pHeap[child].key)
            ++child;
        if (entry.key <= m_pHeap[child].key)
            break;
        m_pHeap[at] = m_pHeap[child];
        at = child;
    }
    m_pHeap[at] = entry;
}

void CPathGrid::Compact()
{
    int32_t kept = 0;
    for (int32_t i = 0; i < m_heapSize; ++i)
    {
        if (IsHeapEntryCurrent(m_pHeap[i]))
            m_pHeap[kept++] = m_pHeap[i];
    }
    m_heapSize = kept;
    for (int32_t i = m_heapSize / 2 - 1; i >= 0; --i)
        SiftDown(i, m_pHeap[i]);
}

void CPathGrid::HeapAdd(int32_t node)
{
    // After a compaction the heap holds at most one entry a cell.
    if (m_heapSize == m_heapCapacity)
        Compact();
    ++m_heapSize;
    SiftUp(m_heapSize - 1, {EntryKey(node), node});
}

void CPathGrid::HeapRemoveTop()
{
    --m_heapSize;
    if (m_heapSize > 0)
        SiftDown(0, m_pHeap[m_heapSize]);
}

int32_t CPathGrid::FirstInHeap()
{
    while (m_heapSize > 0)
    {
        if (IsHeapEntryCurrent(m_pHeap[0]))
            return m_pHeap[0].node;
        HeapRemoveTop();
    }
    return -1;
}

void CPathGrid::MoveWindow()
{
    const int32_t first = FirstInHeap();
    if (first < 0)
        return;
    const uint32_t f = m_pNodes[first].f;
    m_base = std::min(f >= WINDOW / 8 ? f - WINDOW / 8 : 0u, UINT32_MAX - WINDOW + 1);
    // In the heap's order, which keeps each key's cells first in, first out.
    for (int32_t node = first; node >= 0; node = FirstInHeap())
    {
        if (m_pNodes[node].f - m_base >= WINDOW)
            return;
        const uint32_t sequence = static_cast<uint32_t>(m_pLinks[node].next);
        HeapRemoveTop();
        Place(node, sequence);
    }
}
