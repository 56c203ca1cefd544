// The path finder's open list: cells ordered by their key f, a cell behind every
// cell of equal f (ties first in, first out), over a node grid of one level's size.
//
// It leaves cells in exactly the order of a doubly linked list sorted by f, but in
// constant time: the keys of a window of WINDOW values each have a list of their
// own (a cell goes to its list's tail when it is pushed or lowered), a bit map finds
// the cheapest list, and keys outside the window wait in a binary heap keyed by
// (f, sequence). All cells of one key are always on the same side; when the lists
// run empty, the window moves to the heap's cheapest key and takes its cells over.
#pragma once

#include "runtime/api/CellPoint.h"

#include <cstdint>

// One cell of the node grid.
struct SPathNode
{
    int16_t x;
    int16_t y;
    uint32_t g; // cost from the start
    uint32_t f; // g plus the estimate, the sort key
    uint32_t m_sequence;
    int32_t m_prev;   // toward the head of its list (the cheaper side), -1 none
    int32_t m_next;   // toward the tail, -1 none
    int32_t m_place;  // PLACE_*
    int32_t m_parent; // the path finder's: the cell this cell was reached from
};

class CPathGrid
{
  public:
    static constexpr uint32_t WINDOW = 1u << 15;

    CPathGrid() = default;
    ~CPathGrid() { Free(); }
    CPathGrid(const CPathGrid&) = delete;
    CPathGrid& operator=(const CPathGrid&) = delete;

    // 1, or 0 when a block cannot be had (nothing is kept then).
    int32_t Init(int32_t width, int32_t height);
    void Free();
    void Reset(int32_t targetX, int32_t targetY, uint32_t flee);
    void Push(const SCellPoint* cell, uint32_t stepCost);
    // Decrease-key of an open cell: 1 when it got cheaper.
    int32_t Lower(const SCellPoint* cell, uint32_t stepCost);
    int32_t Pop(SCellPoint* out);
    // The g (not the f) of the cell that Pop would take, 0 when the list is empty.
    uint32_t BestCost();
    bool IsEmpty() const { return m_openCount == 0; }
    // The finder's way back, kept beside the node's key.
    void SetParent(int32_t index, int32_t parent) { m_pNodes[index].m_parent = parent; }
    int32_t GetParent(int32_t index) const { return m_pNodes[index].m_parent; }

  private:
    enum EPlace : int32_t
    {
        PLACE_NONE = 0,
        PLACE_LIST = 1,
        PLACE_HEAP = 2,
    };
    struct SBucket
    {
        int32_t head;
        int32_t tail;
    };
    struct SHeapEntry
    {
        uint64_t key; // f << 32 | sequence
        int32_t node;
    };

    uint32_t Key(int32_t x, int32_t y, uint32_t g) const;
    uint64_t EntryKey(int32_t node) const
    {
        return static_cast<uint64_t>(m_pNodes[node].f) << 32 | m_pNodes[node].m_sequence;
    }
    // The cell's place by its key: its list inside the window, else the heap.
    void Place(int32_t node);
    void Unlink(int32_t node);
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
    int32_t m_targetX = 0;
    int32_t m_targetY = 0;
    uint32_t m_currentG = 0; // the g of the cell popped last
    SPathNode* m_pNodes = nullptr;
    uint32_t m_sequence = 0;
    uint32_t m_flee = 0;
    int32_t m_openCount = 0;

    // The window of keys [m_base, m_base + WINDOW) and its lists.
    bool m_hasWindow = false;
    uint32_t m_base = 0;
    int32_t m_listed = 0;
    SBucket* m_pBuckets = nullptr;
    uint64_t* m_pBits = nullptr;            // one bit a key: its list holds a cell
    uint64_t m_summary[WINDOW / 4096] = {}; // one bit a word of m_pBits that is not 0

    SHeapEntry* m_pHeap = nullptr;
    int32_t m_heapSize = 0;
    int32_t m_heapCapacity = 0;
};

#include "server/world/PathGridOps.h"
