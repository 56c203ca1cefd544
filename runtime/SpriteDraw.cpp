// Drawing sprites onto 16-bit surfaces (and their masks onto 8-bit ones): full and
// half size, outlines and edge smoothing. Nothing here can throw; every position is
// clipped to the sprite and to the surface before a pixel is touched, since a bad
// access cannot be caught. Work blocks come from the C heap, not the memory manager.
#include "runtime/CVarList.h"
#include "runtime/Sprite.h"
#include "runtime/SpriteRle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace sprite_detail;

namespace
{
// Positions beyond this cannot reach any surface; refusing them keeps the rectangle
// arithmetic inside 32 bits.
constexpr int64_t MAX_POSITION = int64_t(1) << 30;

// Where a source window of the sprite lands: the destination's top-left and size.
struct SPlan
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    SRect source;
};

SRect BoundsOf(const SSurfaceDesc& surface)
{
    return SRect{surface.left, surface.top, surface.right, surface.bottom};
}

uint16_t* Row16(const SSurfaceDesc& surface, int32_t y)
{
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(surface.bits) + int64_t(y) * surface.pitch);
}

uint8_t* Row8(const SSurfaceDesc& surface, int32_t y)
{
    return static_cast<uint8_t*>(surface.bits) + int64_t(y) * surface.pitch;
}

bool InRange(int64_t value)
{
    return value > -MAX_POSITION && value < MAX_POSITION;
}

// The source window, cut to the sprite; (x, y) follows its top-left corner, or its
// top-right one when the window is drawn mirrored.
bool CutToSprite(const CSprite& sprite, const SRect* source, int64_t& x, int64_t& y, SRect& window,
                 bool mirrored)
{
    if (!InRange(x) || !InRange(y))
        return false;
    SRect s = source != nullptr ? *source : SRect{0, 0, int32_t(sprite.m_width), int32_t(sprite.m_height)};
    const int64_t width = sprite.m_width;
    const int64_t height = sprite.m_height;
    int64_t left = s.left, top = s.top, right = s.right, bottom = s.bottom;
    if (mirrored)
    {
        if (right > width)
        {
            x += right - width;
            right = width;
        }
        left = std::max<int64_t>(left, 0);
    }
    else
    {
        if (left < 0)
        {
            x -= left;
            left = 0;
        }
        right = std::min(right, width);
    }
    if (top < 0)
    {
        y -= top;
        top = 0;
    }
    bottom = std::min(bottom, height);
    if (right <= left || bottom <= top || !InRange(x) || !InRange(y))
        return false;
    window = SRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    return true;
}

// Cuts the destination to the bounds and the source window with it, columns for
// columns and rows for rows; false when nothing is left of either. Drawn mirrored,
// what the destination loses on the left the source loses on the right, and the
// other way round.
bool ClipToBounds(const SRect& bounds, SRect& d, SRect& s, bool mirrored)
{
    if (d.right <= bounds.left || d.left >= bounds.right || d.bottom <= bounds.top || d.top >= bounds.bottom)
        return false;
    if (d.left < bounds.left)
    {
        const int32_t cut = bounds.left - d.left;
        if (mirrored)
            s.right -= cut;
        else
            s.left += cut;
        d.left = bounds.left;
    }
    if (d.top < bounds.top)
    {
        s.top += bounds.top - d.top;
        d.top = bounds.top;
    }
    if (d.right > bounds.right)
    {
        const int32_t cut = d.right - bounds.right;
        if (mirrored)
            s.left += cut;
        else
            s.right -= cut;
        d.right = bounds.right;
    }
    if (d.bottom > bounds.bottom)
    {
        s.bottom -= d.bottom - bounds.bottom;
        d.bottom = bounds.bottom;
    }
    return s.right > s.left && s.bottom > s.top;
}

// Where a full-size window lands, cut to the sprite and to the bounds. Mirrored
// left to right, source column left + i goes to destination column
// x + width - 1 - i, so a cut at the destination's left edge takes columns off the
// source's right end and a cut at its right edge off the left end.
bool PlanWindow(const CSprite& sprite, const SRect& bounds, int32_t x, int32_t y, const SRect* source,
                bool mirrored, SPlan& plan)
{
    int64_t dx = x, dy = y;
    SRect s;
    if (!CutToSprite(sprite, source, dx, dy, s, mirrored))
        return false;
    SRect d{int32_t(dx), int32_t(dy), int32_t(dx + s.right - s.left), int32_t(dy + s.bottom - s.top)};
    if (!ClipToBounds(bounds, d, s, mirrored))
        return false;
    plan = SPlan{d.left, d.top, d.right - d.left, d.bottom - d.top, s};
    return true;
}

bool PlanFull(const CSprite& sprite, const SRect& bounds, int32_t x, int32_t y, const SRect* source,
              SPlan& plan)
{
    return PlanWindow(sprite, bounds, x, y, source, false, plan);
}

// Half size: destination (x + i, y + j) shows source (left + 2i, top + 2j). Every
// destination row or column cut away at any edge takes two source ones with it.
bool CutHalf(int64_t& position, int32_t& first, int32_t& last, int32_t boundFirst, int32_t boundLast,
             int64_t spriteSize)
{
    int64_t from = first, to = std::min<int64_t>(last, spriteSize);
    if (from < 0)
    {
        int64_t skip = (-from + 1) / 2;
        position += skip;
        from += 2 * skip;
    }
    if (to <= from || !InRange(position))
        return false;
    int64_t begin = position, end = position + (to - from + 1) / 2;
    if (end <= boundFirst || begin >= boundLast)
        return false;
    if (begin < boundFirst)
    {
        from += 2 * (boundFirst - begin);
        begin = boundFirst;
    }
    end = std::min<int64_t>(end, boundLast);
    if (end <= begin || from >= to)
        return false;
    to = std::min(to, from + 2 * (end - begin));
    position = begin;
    first = int32_t(from);
    last = int32_t(to);
    return true;
}

bool PlanHalf(const CSprite& sprite, const SRect& bounds, int32_t x, int32_t y, const SRect* source,
              SPlan& plan)
{
    SRect s = source != nullptr ? *source : SRect{0, 0, int32_t(sprite.m_width), int32_t(sprite.m_height)};
    int64_t dx = x, dy = y;
    if (!InRange(dx) || !InRange(dy))
        return false;
    if (!CutHalf(dx, s.left, s.right, bounds.left, bounds.right, sprite.m_width) ||
        !CutHalf(dy, s.top, s.bottom, bounds.top, bounds.bottom, sprite.m_height))
        return false;
    plan = SPlan{int32_t(dx), int32_t(dy), (s.right - s.left + 1) / 2, (s.bottom - s.top + 1) / 2, s};
    return true;
}

// One row of the source window as 1 (opaque) or 0, judged by the 16-bit colour as
// the outline sees it: a pixel of the key colour counts as transparent.
void OpacityRow(const CSprite& sprite, uint32_t sourceRow, uint32_t left, uint32_t width, uint16_t key,
                uint8_t* out)
{
    const uint16_t* palette = sprite.m_pPalette16;
    if (sprite.m_state == SPRITE_RAW)
    {
        const uint8_t* in = sprite.m_pPixels + uint64_t(sourceRow) * sprite.m_width + left;
        for (uint32_t i = 0; i < width; ++i)
            out[i] = palette[in[i]] != key;
        return;
    }
    WalkRowSpan(sprite.m_pRowOffsets[sourceRow], left, width,
                [&](uint32_t position, uint32_t n, uint8_t value, bool clear)
                { std::memset(out + position, !clear && palette[value] != key, n); });
}

// A pixel of the outline is where a pixel's opacity differs from its left or upper
// neighbour's inside the block: the first opaque pixel after transparent ones and
// the first transparent one after opaque ones, in both directions. Opacity is read
// from the 16-bit block, so an opaque pixel of the key colour counts as transparent.
void PaintOutline(const uint16_t* block, int32_t width, int32_t height, uint16_t key,
                  const SSurfaceDesc& surface, const SRect& bounds, int32_t x, int32_t y, uint16_t colour)
{
    for (int32_t j = 0; j < height; ++j)
    {
        const uint16_t* row = block + int64_t(j) * width;
        const uint16_t* above = j > 0 ? row - width : nullptr;
        if (y + j < bounds.top || y + j >= bounds.bottom)
            continue;
        uint16_t* out = Row16(surface, y + j);
        bool left = row[0] != key;
        for (int32_t i = 0; i < width; ++i)
        {
            bool opaque = row[i] != key;
            bool edge = opaque != left || (above != nullptr && opaque != (above[i] != key));
            left = opaque;
            if (edge && x + i >= bounds.left && x + i < bounds.right)
                out[x + i] = colour;
        }
    }
}

uint16_t Average(const SPixelFormat& format, uint16_t a, uint16_t b)
{
    const uint32_t shifts[3] = {format.m_redShift, format.m_greenShift, format.m_blueShift};
    const uint32_t masks[3] = {format.m_redMask, format.m_greenMask, format.m_blueMask};
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
    {
        if (shifts[c] > 31)
            continue;
        uint32_t sum = ((uint32_t(a) >> shifts[c]) & masks[c]) + ((uint32_t(b) >> shifts[c]) & masks[c]);
        out |= ((sum >> 1) & masks[c]) << shifts[c];
    }
    return static_cast<uint16_t>(out);
}

// 0xFF on the mask under every opaque pixel of the planned window; mirrored, source
// column i lands on column width - 1 - i of the window.
void PaintMask(const CSprite& sprite, const SSurfaceDesc& mask, const SPlan& plan, bool mirrored)
{
    const uint8_t key = sprite.TransparentIndex();
    const int32_t last = plan.width - 1;
    for (int32_t j = 0; j < plan.height; ++j)
    {
        uint8_t* out = Row8(mask, plan.y + j) + plan.x;
        const uint32_t sourceRow = uint32_t(plan.source.top + j);
        if (sprite.m_state == SPRITE_RAW)
        {
            const uint8_t* in = sprite.m_pPixels + uint64_t(sourceRow) * sprite.m_width + plan.source.left;
            for (int32_t i = 0; i < plan.width; ++i)
                if (in[i] != key)
                    out[mirrored ? last - i : i] = 0xFF;
            continue;
        }
        WalkRowSpan(sprite.m_pRowOffsets[sourceRow], uint32_t(plan.source.left), uint32_t(plan.width),
                    [&](uint32_t position, uint32_t n, uint8_t value, bool clear)
                    {
                        if (!clear && value != key)
                            std::memset(out + (mirrored ? plan.width - int32_t(position) - int32_t(n)
                                                        : int32_t(position)),
                                        0xFF, n);
                    });
    }
}

bool Drawable(const CSprite& sprite)
{
    if (sprite.m_pPalette16 == nullptr || sprite.m_width == 0 || sprite.m_height == 0)
        return false;
    if (sprite.m_state == SPRITE_RAW)
        return sprite.m_pPixels != nullptr;
    return sprite.m_state == SPRITE_RLE && sprite.m_pRle != nullptr && sprite.m_pRowOffsets != nullptr;
}

bool UsableSurface(const SSurfaceDesc* surface)
{
    return surface != nullptr && surface->bits != nullptr && surface->right > surface->left &&
           surface->bottom > surface->top;
}
} // namespace

bool SpriteSmoothingEnabled()
{
    // Before the variables are declared the default holds, and it is on.
    return r_antialiasing == nullptr || r_antialiasing->m_nValue != 0;
}

int ClipRect(const SRect& bounds, SRect& destination, SRect& source)
{
    return ClipToBounds(bounds, destination, source, false) ? 1 : 0;
}

int CSprite::DrawToSurface(const SSurfaceDesc* surface, int32_t x, int32_t y, const SRect* source,
                           int transparent)
{
    SPlan plan;
    if (!UsableSurface(surface) || !Drawable(*this) ||
        !PlanFull(*this, BoundsOf(*surface), x, y, source, plan))
        return 0;
    const uint16_t* palette = m_pPalette16;
    const uint8_t key = TransparentIndex();
    const uint16_t keyColour = palette[key];
    for (int32_t j = 0; j < plan.height; ++j)
    {
        uint16_t* out = Row16(*surface, plan.y + j) + plan.x;
        const uint32_t sourceRow = uint32_t(plan.source.top + j);
        if (m_state == SPRITE_RAW)
        {
            const uint8_t* in = m_pPixels + uint64_t(sourceRow) * m_width + plan.source.left;
            if (transparent)
            {
                for (int32_t i = 0; i < plan.width; ++i)
                    if (in[i] != key)
                        out[i] = palette[in[i]];
            }
            else
            {
                // The transparent index converts to the key colour by itself.
                for (int32_t i = 0; i < plan.width; ++i)
                    out[i] = palette[in[i]];
            }
            continue;
        }
        WalkRowSpan(m_pRowOffsets[sourceRow], uint32_t(plan.source.left), uint32_t(plan.width),
                    [&](uint32_t position, uint32_t n, uint8_t value, bool clear)
                    {
                        if (clear || value == key)
                        {
                            if (!transparent)
                                std::fill_n(out + position, n, keyColour);
                        }
                        else
                        {
                            std::fill_n(out + position, n, palette[value]);
                        }
                    });
    }
    return plan.width;
}

void CSprite::DrawHalfToSurface(const SSurfaceDesc* surface, int32_t x, int32_t y, const SRect* source,
                                int transparent)
{
    if (!UsableSurface(surface))
        return;
    // Every second pixel of every second row is read, which coded rows cannot give
    // cheaply: the sprite is made raw for good.
    if (m_state == SPRITE_RLE && !Decompress())
        return;
    SPlan plan;
    if (!Drawable(*this) || !PlanHalf(*this, BoundsOf(*surface), x, y, source, plan))
        return;
    const uint16_t* palette = m_pPalette16;
    const uint8_t key = TransparentIndex();
    for (int32_t j = 0; j < plan.height; ++j)
    {
        uint16_t* out = Row16(*surface, plan.y + j) + plan.x;
        const uint8_t* in = m_pPixels + uint64_t(plan.source.top + 2 * j) * m_width + plan.source.left;
        for (int32_t i = 0; i < plan.width; ++i)
        {
            uint8_t value = in[2 * i];
            if (!transparent || value != key)
                out[i] = palette[value];
        }
    }
}

void CSprite::DrawMask(const SSurfaceDesc* mask, int32_t x, int32_t y, const SRect* source) const
{
    SPlan plan;
    if (!UsableSurface(mask) || !Drawable(*this) || !PlanFull(*this, BoundsOf(*mask), x, y, source, plan))
        return;
    PaintMask(*this, *mask, plan, false);
}

void CSprite::DrawMaskMirrored(const SSurfaceDesc* mask, int32_t x, int32_t y, const SRect* source) const
{
    SPlan plan;
    if (!UsableSurface(mask) || !Drawable(*this) ||
        !PlanWindow(*this, BoundsOf(*mask), x, y, source, true, plan))
        return;
    PaintMask(*this, *mask, plan, true);
}

void CSprite::DrawOutline(const SSurfaceDesc* surface, int32_t x, int32_t y, const SRect* source,
                          uint16_t colour)
{
    SPlan plan;
    if (!UsableSurface(surface) || !Drawable(*this) ||
        !PlanFull(*this, BoundsOf(*surface), x, y, source, plan))
        return;
    // Only the opacity of two rows at a time is needed, read straight from the
    // sprite; what is painted is what the two passes over a drawn block paint.
    const size_t width = size_t(plan.width);
    auto* work = static_cast<uint8_t*>(std::malloc(width * 3));
    if (work == nullptr)
        return;
    uint8_t* above = work;
    uint8_t* row = work + width;
    uint8_t* edge = work + 2 * width;
    const uint16_t key = m_pPalette16[TransparentIndex()];
    for (int32_t j = 0; j < plan.height; ++j)
    {
        OpacityRow(*this, uint32_t(plan.source.top + j), uint32_t(plan.source.left), uint32_t(width), key,
                   row);
        if (j == 0)
            std::memcpy(above, row, width);
        edge[0] = row[0] ^ above[0];
        for (size_t i = 1; i < width; ++i)
            edge[i] = uint8_t((row[i] ^ above[i]) | (row[i] ^ row[i - 1]));
        uint16_t* out = Row16(*surface, plan.y + j) + plan.x;
        for (size_t i = 0; i < width; ++i)
            out[i] = edge[i] ? colour : out[i];
        std::swap(above, row);
    }
    std::free(work);
}

void CSprite::DrawOutlineHalf(const SSurfaceDesc* surface, int32_t x, int32_t y, const SRect* source,
                              uint16_t colour)
{
    if (!UsableSurface(surface) || (m_state == SPRITE_RLE && !Decompress()))
        return;
    SPlan plan;
    const SRect bounds = BoundsOf(*surface);
    if (!Drawable(*this) || !PlanHalf(*this, bounds, x, y, source, plan))
        return;
    // The block has the source window's full size; the half-size picture fills its
    // top-left corner and the rest stays key-coloured.
    const int32_t width = plan.source.right - plan.source.left;
    const int32_t height = plan.source.bottom - plan.source.top;
    const uint16_t key = m_pPalette16[TransparentIndex()];
    auto* block = static_cast<uint16_t*>(std::malloc(size_t(width) * size_t(height) * 2));
    if (block == nullptr)
        return;
    std::fill_n(block, size_t(width) * size_t(height), key);
    SSurfaceDesc work{0, 0, width, height, block, width * 2};
    DrawHalfToSurface(&work, 0, 0, &plan.source, 0);
    PaintOutline(block, width, height, key, *surface, bounds, plan.x, plan.y, colour);
    std::free(block);
}

void CSprite::SmoothEdges(const SSurfaceDesc* surface, int32_t x, int32_t y, const SRect* source,
                          int32_t mirrored)
{
    if (!SpriteSmoothingEnabled() || !UsableSurface(surface) || !Drawable(*this))
        return;
    const SRect bounds = BoundsOf(*surface);
    SPlan plan;
    if (!PlanWindow(*this, bounds, x, y, source, mirrored != 0, plan))
        return;
    // The mask has a border of zeros on every side.
    const int32_t maskWidth = plan.width + 2;
    const int32_t maskHeight = plan.height + 2;
    auto* mask = static_cast<uint8_t*>(std::calloc(size_t(maskWidth) * size_t(maskHeight), 1));
    if (mask == nullptr)
        return;
    SSurfaceDesc maskSurface{0, 0, maskWidth, maskHeight, mask, maskWidth};
    if (mirrored)
        DrawMaskMirrored(&maskSurface, 1, 1, &plan.source);
    else
        DrawMask(&maskSurface, 1, 1, &plan.source);

    // The sprite's rectangle widened by one pixel, except on the left or at the top
    // at column or row 0. A widened column outside the clip rectangle is still read
    // (it is the left neighbour of the first pixel inside); only pixels inside the
    // clip rectangle change, and rows outside it are not walked at all.
    const int32_t x0 = plan.x > 0 ? plan.x - 1 : plan.x;
    const int32_t y0 = std::max(plan.y > 0 ? plan.y - 1 : plan.y, bounds.top);
    const int32_t x1 = std::min(plan.x + plan.width + 1, bounds.right);
    const int32_t y1 = std::min(plan.y + plan.height + 1, bounds.bottom);
    for (int32_t sy = y0; sy < y1; ++sy)
    {
        const uint8_t* maskRow = mask + int64_t(sy - plan.y + 1) * maskWidth;
        uint16_t* row = Row16(*surface, sy);
        // The pixel where the mask turns on and the one where it turns off are
        // blended with their left neighbours, both as they were before this pass.
        uint8_t expected = 0xFF;
        uint16_t left = row[x0];
        for (int32_t sx = x0; sx < x1; ++sx)
        {
            uint16_t own = row[sx];
            if (maskRow[sx - plan.x + 1] == expected)
            {
                if (sx >= bounds.left)
                    row[sx] = Average(m_format, own, left);
                expected ^= 0xFF;
            }
            left = own;
        }
    }
    std::free(mask);
}
