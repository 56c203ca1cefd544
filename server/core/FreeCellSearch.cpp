// The free-cell search beside placed item piles.
#include "server/core/FreeCellSearch.h"

#include "runtime/api/Records.h"
#include "server/core/ObjectTable.h"

SCell CFreeCellSearch::Find(int32_t x, int32_t y)
{
    m_markedCount = 0;
    m_searchTail = m_searchHead;
    for (int32_t id = m_objects.First(); id >= 0; id = m_objects.Next(id))
    {
        const SObjectState& state = m_objects.Get(id)->m_state;
        if ((state.m_type & 0x3e) == OBJECT_ITEM && state.m_animation != 0 &&
            m_markedCount < m_markedCapacity)
            m_markedCells[m_markedCount++] = SCell{state.m_x, state.m_y};
    }

    // Each marked cell enters the ring once: the same answer as a search that
    // queues repeats (a repeat tests neighbours already known to be marked), and at
    // most 256 centres ever wait, so the ring of 512 never overflows and the search
    // ends on a cell that is not marked.
    bool queued[MARKED_CELLS] = {};
    static constexpr int32_t DX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    static constexpr int32_t DY[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    SCell out{x, y};
    SCell centre{x, y};
    for (;;)
    {
        for (int k = 0; k < 8; ++k)
        {
            out = SCell{centre.x + DX[k], centre.y + DY[k]};
            int32_t marked = -1;
            for (int32_t i = 0; i < m_markedCount && marked < 0; ++i)
                if (m_markedCells[i].x == out.x && m_markedCells[i].y == out.y)
                    marked = i;
            if (marked < 0)
                return out;
            if (!queued[marked])
            {
                queued[marked] = true;
                m_searchRing[m_searchTail & (SEARCH_RING - 1)] = out;
                ++m_searchTail;
            }
        }
        if (m_searchHead == m_searchTail)
            return out; // cannot happen while some neighbour of a marked cell is free
        centre = m_searchRing[m_searchHead & (SEARCH_RING - 1)];
        ++m_searchHead;
    }
}
