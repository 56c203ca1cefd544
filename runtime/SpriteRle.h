// Inside the sprite code: the blocks it takes from the memory manager and the walk
// over the items of one run-length row.
//
// Row items (a row codes exactly the sprite's width in pixels):
//   'i'        1 byte   one transparent pixel
//   'l' n      2 bytes  n transparent pixels
//   'j' v n    3 bytes  n pixels of index v (value first, then count)
//   'k' v      2 bytes  one pixel of index v, for a v of 'i' to 'l'
//   other v    1 byte   one pixel of index v
#pragma once

#include "runtime/Allocation.h"
#include "runtime/Sprite.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace sprite_detail
{
struct SBlockRelease
{
    void operator()(void* block) const noexcept { SysFree(block); }
};
template <class T> using TBlock = std::unique_ptr<T[], SBlockRelease>;

// count elements from the memory manager, zero-filled; null when refused or when the
// size does not fit the manager's 32-bit sizes.
template <class T> T* AllocZeroed(uint64_t count)
{
    uint64_t bytes = count * sizeof(T);
    if (count == 0 || bytes / sizeof(T) != count || bytes > UINT32_MAX)
        return nullptr;
    void* block = SysAlloc(static_cast<std::size_t>(bytes), __FILE__, __LINE__);
    if (block != nullptr)
        std::memset(block, 0, static_cast<std::size_t>(bytes));
    return static_cast<T*>(block);
}

struct SRleItem
{
    uint32_t count;
    uint8_t value;
    bool clear; // a transparent code ('i' or 'l')
};

// One item of a row already known to be whole.
inline void NextItem(const uint8_t*& p, SRleItem& item)
{
    uint8_t code = *p++;
    switch (code)
    {
    case RLE_CLEAR_ONE:
        item = {1, 0, true};
        break;
    case RLE_CLEAR_RUN:
        item = {p[0], 0, true};
        p += 1;
        break;
    case RLE_RUN:
        item = {p[1], p[0], false};
        p += 2;
        break;
    case RLE_LITERAL:
        item = {1, p[0], false};
        p += 1;
        break;
    default:
        item = {1, code, false};
        break;
    }
}

// The same for bytes from outside: false when the item's bytes do not all lie before end.
inline bool NextItemBounded(const uint8_t*& p, const uint8_t* end, SRleItem& item)
{
    if (p >= end)
        return false;
    std::size_t need = 1;
    if (*p == RLE_CLEAR_RUN || *p == RLE_LITERAL)
        need = 2;
    else if (*p == RLE_RUN)
        need = 3;
    if (static_cast<std::size_t>(end - p) < need)
        return false;
    NextItem(p, item);
    return true;
}

// Whether the row at p codes exactly width pixels without leaving [p, end).
inline bool RowIsWhole(const uint8_t* p, const uint8_t* end, uint32_t width)
{
    uint32_t done = 0;
    SRleItem item;
    while (done < width)
    {
        if (!NextItemBounded(p, end, item) || item.count > width - done)
            return false;
        done += item.count;
    }
    return true;
}

// Calls fn(position, count, value, clear) for the pieces of a whole row that cover
// pixels first to first + count - 1, position counted from first. Runs that start
// left of first are cut, and so is the last run at the window's end.
template <class Fn> inline void WalkRowSpan(const uint8_t* p, uint32_t first, uint32_t count, Fn&& fn)
{
    SRleItem item;
    uint32_t skip = first;
    uint32_t position = 0;
    while (position < count)
    {
        NextItem(p, item);
        uint32_t n = item.count;
        if (skip != 0)
        {
            if (n <= skip)
            {
                skip -= n;
                continue;
            }
            n -= skip;
            skip = 0;
        }
        if (n > count - position)
            n = count - position;
        if (n != 0)
            fn(position, n, item.value, item.clear);
        position += n;
    }
}
} // namespace sprite_detail
