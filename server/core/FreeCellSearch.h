// The search for a free cell beside the item piles placed by earlier searches,
// breadth-first from a start cell, which itself is never chosen.
#pragma once

#include <cstdint>

class CObjectTable;

struct SCell
{
    int32_t x;
    int32_t y;
};

class CFreeCellSearch
{
  public:
    explicit CFreeCellSearch(const CObjectTable& objects) : m_objects(objects) {}

    SCell Find(int32_t x, int32_t y);

  private:
    static constexpr int MARKED_CELLS = 256;
    static constexpr int SEARCH_RING = 512;

    const CObjectTable& m_objects;
    // Marked cells and the cell search ring.
    SCell m_markedCells[MARKED_CELLS] = {};
    int32_t m_markedCount = 0;
    int32_t m_markedCapacity = MARKED_CELLS;
    SCell m_searchRing[SEARCH_RING] = {};
    int32_t m_searchHead = 0;
    int32_t m_searchTail = 0;
};
