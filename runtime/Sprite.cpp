// The sprite object itself: its blocks, the palette conversion, the run-length row
// coding, empty sprites made in memory and rectangle copies between sprites.
#include "runtime/Sprite.h"

#include "runtime/SpriteRle.h"

#include <algorithm>
#include <cstring>

using namespace sprite_detail;

namespace
{
// A sprite here is empty, raw with one palette index per byte, or coded as run-length rows reached
// through a table of row pointers. Create makes a raw one, Compress and Decompress move it between
// the two filled states, and FreeData takes it back to empty. Both conversions finish the new
// block before they free the old one, so a failure leaves the sprite as it was. Blit reads either
// form but writes only to a raw destination. The 16-bit palette is derived data: it follows the
// 32-bit one only when SetColorMasks runs.
const char CREATED_DESCRIPTION[] = "Created by CreateSprite.";

// top is the bit just above the channel in a 0x00RRGGBB colour: 24 for red, 16 for green, 8 for
// blue. The mask is applied before the shift, so it must start at bit 0.
uint32_t ConvertChannel(uint32_t colour, int top, uint32_t mask, uint32_t shift)
{
    // The channel keeps its top bits: as many as its mask has from bit 0 upward.
    int down = top - CountMaskBits(mask);
    // A mask with more one bits than top makes down negative, and shifting by a negative count is
    // undefined, so the colour goes left instead. That is at most 24 places, which 64 bits hold.
    uint64_t value = down >= 0 ? uint64_t(colour) >> down : uint64_t(colour) << -down;
    value &= mask;
    return shift < 32 ? static_cast<uint32_t>(value << shift) : 0;
}
} // namespace

CSprite::CSprite()
    : m_pPixels(nullptr), m_pRle(nullptr), m_rleSize(0), m_pPalette(nullptr),
      m_pPalette16(nullptr), m_format{}, m_width(0), m_height(0), m_pRowOffsets(nullptr), m_paletteCount(0),
      m_transparentIndex(0), m_state(SPRITE_EMPTY)
{
    m_description[0] = '\0';
}

CSprite::~CSprite()
{
    FreeData();
}

// The description, the pixel format and the transparent index keep their values; the blocks and
// what describes them are reset.
void CSprite::FreeData()
{
    SysFree(m_pPixels);
    SysFree(m_pPalette);
    SysFree(m_pPalette16);
    SysFree(m_pRowOffsets);
    SysFree(m_pRle);
    m_pPixels = nullptr;
    m_pPalette = nullptr;
    m_pPalette16 = nullptr;
    m_pRowOffsets = nullptr;
    m_pRle = nullptr;
    // Nothing may describe blocks that are gone: a drawing call or a palette
    // conversion on a freed sprite then does nothing.
    m_rleSize = 0;
    m_width = 0;
    m_height = 0;
    m_paletteCount = 0;
    m_state = SPRITE_EMPTY;
}

// The format and the description are not taken over. other must be a different sprite, because
// this one's blocks are freed before the pointers are read.
void CSprite::Adopt(CSprite& other)
{
    FreeData();
    m_pPixels = other.m_pPixels;
    m_pRle = other.m_pRle;
    m_rleSize = other.m_rleSize;
    m_pPalette = other.m_pPalette;
    m_pPalette16 = other.m_pPalette16;
    m_width = other.m_width;
    m_height = other.m_height;
    m_pRowOffsets = other.m_pRowOffsets;
    m_paletteCount = other.m_paletteCount;
    m_transparentIndex = other.m_transparentIndex;
    m_state = other.m_state;
    // With its pointers cleared first, other's FreeData resets its sizes and state without
    // releasing the blocks that now belong here.
    other.m_pPixels = nullptr;
    other.m_pRle = nullptr;
    other.m_pPalette = nullptr;
    other.m_pPalette16 = nullptr;
    other.m_pRowOffsets = nullptr;
    other.FreeData();
}

// Counting stops at the first zero bit: 0x1F gives 5, 0xF800 gives 0. The limit of 32 comes first
// in the test because shifting a 32-bit value by 32 is undefined.
int CountMaskBits(uint32_t mask)
{
    int bits = 0;
    while (bits < 32 && (mask >> bits & 1) != 0)
        ++bits;
    return bits;
}

// With masks 0x1F, 0x3F, 0x1F and shifts 11, 5, 0, the colour 0x00FF8000 gives red 0x1F << 11 =
// 0xF800, green 0x20 << 5 = 0x0400 and blue 0, together 0xFC00.
uint16_t CSprite::ConvertColor(const SPixelFormat* format, uint32_t colour)
{
    uint32_t pixel = ConvertChannel(colour, 24, format->m_redMask, format->m_redShift) |
                     ConvertChannel(colour, 16, format->m_greenMask, format->m_greenShift) |
                     ConvertChannel(colour, 8, format->m_blueMask, format->m_blueShift);
    return static_cast<uint16_t>(pixel);
}

void CSprite::SetColorMasks(const SPixelFormat* format)
{
    if (format == nullptr)
        return;
    // The format is kept even when there is no palette to convert yet.
    m_format = *format;
    if (m_pPalette == nullptr || m_pPalette16 == nullptr)
        return;
    // Converted entries from the palette count upward are left as they were.
    int count = std::clamp<int>(m_paletteCount, 0, MAX_PALETTE);
    for (int i = 0; i < count; ++i)
        m_pPalette16[i] = ConvertColor(format, m_pPalette[i]);
}

// The whole 32-bit entry is compared, top byte included, and the first match wins. Without a match
// the old index stays.
int CSprite::FindTransparentIndex(uint32_t colour)
{
    if (m_pPalette == nullptr)
        return 0;
    int count = std::clamp<int>(m_paletteCount, 0, MAX_PALETTE);
    for (int i = 0; i < count; ++i)
        if (m_pPalette[i] == colour)
        {
            m_transparentIndex = static_cast<int16_t>(i);
            return 1;
        }
    return 0;
}

// With key 0, the row 5 5 5 0 0x6A 7 becomes 6A 05 03, 69, 6B 6A, 07: a run, one clear pixel, an
// escaped literal and a plain byte.
uint32_t CSprite::EncodeRow(const uint8_t* row, uint8_t* out) const
{
    const uint8_t key = TransparentIndex();
    uint8_t* o = out;
    uint32_t i = 0;
    while (i < m_width)
    {
        uint8_t v = row[i];
        if (i + 1 < m_width && row[i + 1] == v)
        {
            uint32_t n = 2;
            // The count is stored in one byte, so 300 equal pixels become a run of 255 and one of
            // 45.
            while (n < 255 && i + n < m_width && row[i + n] == v)
                ++n;
            if (v == key)
            {
                *o++ = RLE_CLEAR_RUN;
            }
            else
            {
                *o++ = RLE_RUN;
                *o++ = v;
            }
            *o++ = static_cast<uint8_t>(n);
            i += n;
            continue;
        }
        // The key is tested before the escape, so a transparent index that equals a code value is
        // still written as a clear code.
        if (v == key)
        {
            *o++ = RLE_CLEAR_ONE;
        }
        else
        {
            // An escaped single pixel is the worst case, 2 bytes for one pixel; a run takes at
            // most 3 bytes for two or more. The size of the work block in Compress rests on this.
            if (v >= RLE_CLEAR_ONE && v <= RLE_CLEAR_RUN)
                *o++ = RLE_LITERAL;
            *o++ = v;
        }
        ++i;
    }
    return static_cast<uint32_t>(o - out);
}

uint32_t CSprite::DecodeRow(const uint8_t* rle, uint32_t size, uint8_t* out) const
{
    if (rle == nullptr || out == nullptr || m_width == 0)
        return 0;
    const uint8_t* end = rle + size;
    const uint8_t key = TransparentIndex();
    uint32_t done = 0;
    SRleItem item;
    while (done < m_width)
    {
        // An item that would cross the end of the row is refused before it is written, which keeps
        // the fill inside m_width bytes. Pixels expanded before a failure stay in out.
        if (!NextItemBounded(rle, end, item) || item.count > m_width - done)
            return 0;
        // Clear codes carry no index, so they expand to the transparent index the sprite has now,
        // not the one it was coded with.
        std::memset(out + done, item.clear ? key : item.value, item.count);
        done += item.count;
    }
    return m_width;
}

uint32_t CSprite::Compress()
{
    if (m_state == SPRITE_RLE)
        return m_rleSize;
    if (m_state != SPRITE_RAW || m_pPixels == nullptr || m_width == 0 || m_height == 0)
        return 0;
    const uint64_t pixels = uint64_t(m_width) * m_height;
    // Every byte of the work block is written before it is read: no zero fill.
    TBlock<uint8_t> work(2 * pixels <= UINT32_MAX ? static_cast<uint8_t*>(SysAlloc(2 * pixels)) : nullptr);
    TBlock<uint32_t> starts(AllocZeroed<uint32_t>(m_height));
    // A table left by Create or Decompress is used again; it must have m_height entries.
    TBlock<uint8_t*> rows(m_pRowOffsets == nullptr ? AllocZeroed<uint8_t*>(m_height) : nullptr);
    if (!work || !starts || (m_pRowOffsets == nullptr && !rows))
        return 0;
    uint32_t size = 0;
    for (uint32_t r = 0; r < m_height; ++r)
    {
        // Offsets are noted first because the final block, whose size is known only after the last
        // row, does not exist yet.
        starts[r] = size;
        size += EncodeRow(m_pPixels + uint64_t(r) * m_width, work.get() + size);
    }
    uint8_t* data = AllocZeroed<uint8_t>(uint64_t(size) + 2);
    if (data == nullptr)
        return 0;
    // Nothing from here on can fail, so the sprite is changed only now.
    std::memcpy(data, work.get(), size);
    if (rows)
        m_pRowOffsets = rows.release();
    for (uint32_t r = 0; r < m_height; ++r)
        m_pRowOffsets[r] = data + starts[r];
    SysFree(m_pPixels);
    m_pPixels = nullptr;
    SysFree(m_pRle);
    m_pRle = data;
    m_rleSize = size;
    m_state = SPRITE_RLE;
    return size;
}

int CSprite::Decompress()
{
    if (m_state != SPRITE_RLE || m_pRle == nullptr || m_pRowOffsets == nullptr)
        return 0;
    TBlock<uint8_t> pixels(AllocZeroed<uint8_t>(uint64_t(m_width) * m_height));
    if (!pixels)
        return 0;
    const uint8_t* end = m_pRle + m_rleSize;
    for (uint32_t r = 0; r < m_height; ++r)
    {
        const uint8_t* row = m_pRowOffsets[r];
        // The table holds no row lengths, so each row may read up to the end of the whole block;
        // DecodeRow stops by itself after m_width pixels.
        if (row < m_pRle || row >= end ||
            DecodeRow(row, static_cast<uint32_t>(end - row), pixels.get() + uint64_t(r) * m_width) == 0)
            return 0;
    }
    SysFree(m_pRle);
    m_pRle = nullptr;
    m_rleSize = 0;
    m_pPixels = pixels.release();
    // The table stays allocated for a later Compress; its old addresses are gone.
    std::fill_n(m_pRowOffsets, m_height, nullptr);
    m_state = SPRITE_RAW;
    return 1;
}

// Refused arguments leave the sprite untouched, while a failed allocation leaves it empty. palette
// must not be this sprite's own, which is freed before the copy.
int CSprite::Create(uint32_t width, uint32_t height, uint32_t paletteCount, const uint32_t* palette,
                    uint32_t entries, uint32_t colour)
{
    if (width == 0 || height == 0 || paletteCount == 0)
        return 0;
    if (paletteCount > MAX_PALETTE || uint64_t(width) * height > MAX_PIXELS)
        return 0;
    // Every earlier block goes, the run-length data included.
    FreeData();
    std::strcpy(m_description, CREATED_DESCRIPTION);
    m_pPixels = AllocZeroed<uint8_t>(uint64_t(width) * height);
    m_pPalette = AllocZeroed<uint32_t>(MAX_PALETTE);
    m_pPalette16 = AllocZeroed<uint16_t>(PALETTE16_ENTRIES);
    m_pRowOffsets = AllocZeroed<uint8_t*>(height);
    if (m_pPixels == nullptr || m_pPalette == nullptr || m_pPalette16 == nullptr || m_pRowOffsets == nullptr)
    {
        FreeData();
        return 0;
    }
    m_width = width;
    m_height = height;
    m_paletteCount = static_cast<int16_t>(paletteCount);
    m_state = SPRITE_RAW;
    // entries is how many colours the caller has: with 16 entries and a count of 256, 16 are
    // copied and the other 240 stay 0.
    uint32_t copied = palette != nullptr ? std::min(entries, paletteCount) : 0;
    if (copied != 0)
        std::memcpy(m_pPalette, palette, copied * sizeof(uint32_t));
    // Index 0 remains the transparent one when no copied entry equals colour.
    m_transparentIndex = 0;
    for (uint32_t i = 0; i < copied; ++i)
        if (m_pPalette[i] == colour)
        {
            m_transparentIndex = static_cast<int16_t>(i);
            break;
        }
    return 1;
}

namespace
{
// A select over the whole span, so that it runs in vector registers: the hero's
// composed sprites are painted this way. The spans must not overlap.
void KeyedCopy(const uint8_t* __restrict in, uint8_t* __restrict out, int32_t width, uint8_t key)
{
    for (int32_t i = 0; i < width; ++i)
        out[i] = in[i] != key ? in[i] : out[i];
}
} // namespace

int CSprite::Blit(CSprite* destination, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t width,
                  int32_t height) const
{
    if (destination == nullptr || destination->m_state != SPRITE_RAW || destination->m_pPixels == nullptr)
        return 0;
    if (srcX < 0 || srcY < 0 || dstX < 0 || dstY < 0 || width < 0 || height < 0)
        return 0;
    // The sums are made in 64 bits so that a large offset plus a width cannot wrap. A rectangle
    // that does not fit is refused, not cut.
    if (int64_t(srcX) + width > m_width || int64_t(srcY) + height > m_height ||
        int64_t(dstX) + width > destination->m_width || int64_t(dstY) + height > destination->m_height)
        return 0;

    // Entries the destination has not filled yet take this sprite's colours.
    if (m_pPalette != nullptr && destination->m_pPalette != nullptr)
    {
        // An entry of 0 counts as unfilled, so black is replaced too. The destination's 16-bit
        // palette is not updated here.
        int count = std::min<int>(std::clamp<int>(m_paletteCount, 0, MAX_PALETTE),
                                  std::clamp<int>(destination->m_paletteCount, 0, MAX_PALETTE));
        for (int i = 0; i < count; ++i)
            if (destination->m_pPalette[i] == 0)
                destination->m_pPalette[i] = m_pPalette[i];
    }

    const uint8_t key = TransparentIndex();
    for (int32_t r = 0; r < height; ++r)
    {
        uint8_t* out = destination->m_pPixels + uint64_t(dstY + r) * destination->m_width;
        if (m_state == SPRITE_RAW && m_pPixels != nullptr)
        {
            const uint8_t* in = m_pPixels + uint64_t(srcY + r) * m_width + srcX;
            // KeyedCopy promises the compiler spans that do not overlap, which a copy within one
            // sprite cannot guarantee; that case takes the plain loop.
            if (destination != this)
                KeyedCopy(in, out + dstX, width, key);
            else
                for (int32_t i = 0; i < width; ++i)
                    if (in[i] != key)
                        out[dstX + i] = in[i];
        }
        else if (m_state == SPRITE_RLE && m_pRowOffsets != nullptr)
        {
            if (!DecodeRowSpan(m_pRowOffsets[srcY + r], out, uint32_t(srcX), uint32_t(dstX), uint32_t(width)))
                break;
        }
    }
    return 1;
}

int DecodeRowSpan(const uint8_t* row, uint8_t* destRow, uint32_t first, uint32_t destColumn, uint32_t count)
{
    if (row == nullptr || destRow == nullptr)
        return 0;
    uint8_t* out = destRow + destColumn;
    // Positions count from first, not from the row's start: with first 10 and destColumn 4, pixel
    // 12 of the row lands in column 6.
    WalkRowSpan(row, first, count,
                [out](uint32_t position, uint32_t n, uint8_t value, bool clear)
                {
                    if (!clear)
                        std::memset(out + position, value, n);
                });
    return 1;
}

int32_t CSprite::IsTransparentAt(int32_t x, int32_t y) const
{
    // x counts from 1, so x equal to m_width is still the last pixel, while y equal to m_height is
    // already outside.
    if (x < 1 || y < 0 || static_cast<uint32_t>(x) > m_width || static_cast<uint32_t>(y) >= m_height)
        return 1;
    const uint8_t transparent = TransparentIndex();
    if (m_state == SPRITE_RAW && m_pPixels != nullptr)
        return m_pPixels[static_cast<std::size_t>(y) * m_width + static_cast<uint32_t>(x - 1)] == transparent
                   ? 1
                   : 0;
    if (m_state != SPRITE_RLE || m_pRowOffsets == nullptr || m_pRowOffsets[y] == nullptr)
        return 1;
    // Rows of a coded sprite are whole (checked when they are loaded or coded).
    int32_t answer = 1;
    // The walk covers the single pixel x - 1. A plain value equal to the transparent index counts
    // as transparent as well as a clear code.
    sprite_detail::WalkRowSpan(m_pRowOffsets[y], static_cast<uint32_t>(x - 1), 1,
                               [&](uint32_t, uint32_t, uint8_t value, bool clear)
                               { answer = clear || value == transparent ? 1 : 0; });
    return answer;
}
