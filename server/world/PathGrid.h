// The path finder's open list: cells ordered by their key f, a cell behind every
// cell of equal f (ties first in, first out), over the cells of one level.
//
// It leaves cells in exactly the order of a doubly linked list sorted by f, but in
// constant time: the keys of a window of WINDOW values each have a list of their
// own (a cell goes to its list's tail when it is pushed or lowered), a bit map finds
// the cheapest list, and keys outside the window wait in a binary heap keyed by
// (f, sequence). All cells of one key are always on the same side; when the lists
// run empty, the window moves to the heap's cheapest key and takes its cells over.
//
// A search's nodes are not kept a cell each but in the order the search meets the
// cells, in one block: a few thousand nodes of a search lie together in the caches
// however widely the search roams. Each cell has one tag word that leads to its
// node while it is open, or says that the search is done with it; a tag written
// before the last Reset leads nowhere, so no search clears anything.
#pragma once

#include "runtime/api/CellPoint.h"

#include <cstdint>

// One node of a search: a cell that the search met.
struct SPathNode
{
    int16_t x;
    int16_t y;
    uint32_t g;       // cost from the start
    uint32_t f;       // g plus the estimate, the sort key
    int32_t m_parent; // the path finder's: the node this node was reached from, -1 none
};
static_assert(sizeof(SPathNode) == 16);

// A node's place in the open list, beside the nodes: in a list, its neighbours
// (nodes, or the list's own end link); in the heap LINK_HEAP and its sequence;
// else LINK_NONE.
struct SPathLink
{
    int32_t prev; // toward the head of its list (the cheaper side)
    int32_t next; // toward the tail
};

class CPathGrid
{
  public:
    static constexpr uint32_t WINDOW = 1u << 15;
    static constexpr int32_t LINK_NONE = -1; // met but not open: closed, or the start
    static constexpr int32_t LINK_HEAP = -2;

    CPathGrid() = default;
    ~CPathGrid() { Free(); }
    CPathGrid(const CPathGrid&) = delete;
    CPathGrid& operator=(const CPathGrid&) = delete;

    // 1, or 0 when a block cannot be had (nothing is kept then).
    int32_t Init(int32_t width, int32_t height);
    void Free();
    // Starts a search: every cell is unmet again.
    void Reset(int32_t targetX, int32_t targetY, uint32_t flee);
    void Push(const SCellPoint* cell, uint32_t stepCost);
    // Decrease-key of an open cell: 1 when it got cheaper.
    int32_t Lower(const SCellPoint* cell, uint32_t stepCost);
    int32_t Pop(SCellPoint* out);
    // The g (not the f) of the cell that Pop would take, 0 when the list is empty.
    uint32_t BestCost();
    bool IsEmpty() const { return m_openCount == 0; }

    // The searches' own steps, by cell index (y * width + x) and node.
    // What a cell is in this search: an open cell's node (below GetNodeCount), the
    // mark (MarkedSlot: popped, a start, or marked by the searcher), or unmet
    // (anything else).
    uint32_t SlotOf(int32_t cell) const { return m_pTags[cell] - m_tagBase; }
    uint32_t MarkedSlot() const { return m_cellCount; }
    uint32_t GetNodeCount() const { return static_cast<uint32_t>(m_nodeCount); }
    void Prefetch(int32_t cell) const { __builtin_prefetch(&m_pTags[cell]); }
    bool IsMet(int32_t cell) const { return SlotOf(cell) <= m_cellCount; }
    // The mark on an unmet cell (for the finder: "does not pass").
    void Mark(int32_t cell) { m_pTags[cell] = m_tagBase + m_cellCount; }
    // A node for an unmet cell that is not opened (a search's start); the cell
    // takes the mark.
    int32_t AddNode(int32_t cell, int32_t x, int32_t y);
    // Opens an unmet cell at the current g plus stepCost; its node.
    int32_t PushCell(int32_t cell, int32_t x, int32_t y, uint32_t stepCost);
    // Lower of an open node.
    int32_t LowerNode(int32_t node, uint32_t stepCost);
    // The node Pop would take out, taken out; -1 when none is open.
    int32_t PopNode();
    SPathNode& Node(int32_t node) { return m_pNodes[node]; }
    const SPathNode& Node(int32_t node) const { return m_pNodes[node]; }

  private:
    struct SHeapEntry
    {
        uint64_t key; // f << 32 | sequence
        int32_t node;
    };

    uint32_t Key(int32_t x, int32_t y, uint32_t g) const;
    // The key of a node in the heap.
    uint64_t EntryKey(int32_t node) const
    {
        return static_cast<uint64_t>(m_pNodes[node].f) << 32 | static_cast<uint32_t>(m_pLinks[node].next);
    }
    bool IsHeapEntryCurrent(const SHeapEntry& entry) const
    {
        return m_pLinks[entry.node].prev == LINK_HEAP && entry.key == EntryKey(entry.node);
    }
    // The cell's place by its key (and, for the heap, the sequence it was given
    // when it was pushed or lowered): its list inside the window, else the heap.
    void Place(int32_t node, uint32_t sequence);
    void Unlink(int32_t node);
    // A lowered cell takes its new key and goes to the tail of its equals.
    void Move(int32_t node, uint32_t f, uint32_t g);
    // The cheapest listed cell, -1 when no cell is listed.
    int32_t FirstListed() const;
    // The cheapest cell of the heap, -1 when it holds none; entries left behind by
    // a cell that moved are dropped on the way.
    int32_t FirstInHeap();
    // The cell Pop would take, -1 when none is open.
    int32_t Best();
    void HeapAdd(int32_t node);
    void HeapRemoveTop();
    void SiftUp(int32_t at, SHeapEntry entry);
    void SiftDown(int32_t at, SHeapEntry entry);
    void Compact();
    // The window moves to the heap's cheapest key; the heap's cells of the new
    // window go to their lists in the heap's order.
    void MoveWindow();

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_cellCount = 0;
    int32_t m_targetX = 0;
    int32_t m_targetY = 0;
    uint32_t m_currentG = 0; // the g of the cell popped last
    uint32_t m_sequence = 0;
    uint32_t m_flee = 0;
    int32_t m_openCount = 0;

    // The search's nodes, in the order their cells were met, and each cell's tag:
    // m_tagBase + its node while it is open, m_tagBase + m_cellCount for the mark.
    // Every Reset moves the base past all of the last search's tags.
    SPathNode* m_pNodes = nullptr;
    int32_t m_nodeCount = 0;
    uint32_t* m_pTags = nullptr;
    uint32_t m_tagBase = 0;

    // The window of keys [m_base, m_base + WINDOW) and its lists. Each list is a
    // ring through an end link of its own, m_pLinks[m_cellCount + key - m_base],
    // so that linking in and out takes no branch for the list's ends.
    bool m_hasWindow = false;
    uint32_t m_base = 0;
    int32_t m_listed = 0;
    SPathLink* m_pLinks = nullptr;          // the nodes', then the lists' end links
    uint64_t* m_pBits = nullptr;            // one bit a key: its list holds a cell
    uint64_t m_summary[WINDOW / 4096] = {}; // one bit a word of m_pBits that is not 0

    SHeapEntry* m_pHeap = nullptr;
    int32_t m_heapSize = 0;
    int32_t m_heapCapacity = 0;
};

#include "server/world/PathGridOps.h"
