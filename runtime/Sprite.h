// CSprite: an 8-bit palettised picture, held raw or as run-length coded rows, whose
// palette is also kept converted to the display's 16-bit format. The host and Server
// compile the class; the client library calls its three virtual drawing operations,
// so their order is part of the interface.
#pragma once

#include "runtime/api/EngineApi.h"
#include "runtime/api/Surface.h"

#include <cstdint>

// Loader results.
enum ESpriteResult : uint32_t
{
    SPRITE_OK = 0,
    SPRITE_ERROR_FILE = 0x80010000u,   // no file, a short read, a bad count, size or dimension
    SPRITE_ERROR_FORMAT = 0x80020000u, // not a .bmp that is read here
    SPRITE_ERROR_MEMORY = 0x80030000u, // a block could not be allocated
};

enum ESpriteState : uint32_t
{
    SPRITE_EMPTY = 0,
    SPRITE_RAW = 1,
    SPRITE_RLE = 2,
};

// Codes of a run-length row; any other byte is one pixel of that index.
enum ESpriteRleCode : uint8_t
{
    RLE_CLEAR_ONE = 0x69, // 'i': one transparent pixel
    RLE_RUN = 0x6A,       // 'j' v n: n pixels of index v
    RLE_LITERAL = 0x6B,   // 'k' v: one pixel of index v (escapes a v that reads as a code)
    RLE_CLEAR_RUN = 0x6C, // 'l' n: n transparent pixels
};

class CSprite final
{
  public:
    static constexpr int DESCRIPTION_LENGTH = 131;
    // Palette indices are bytes, so no palette has more entries; the converted palette
    // always has room for all of them plus two spare entries.
    static constexpr int MAX_PALETTE = 256;
    static constexpr int PALETTE16_ENTRIES = MAX_PALETTE + 2;
    // Larger pictures are refused before anything is allocated for them.
    static constexpr uint64_t MAX_PIXELS = uint64_t(1) << 26;

    CSprite();
    // Not virtual: the table holds the three drawing operations alone.
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // The drawing operations of the client library, in this order. The colour is a
    // 16-bit pixel of the sprite's format.
    virtual void DrawOutline(const SSurfaceDesc* surface, int32_t x, int32_t y, const SRect* source,
                             uint16_t colour);
    virtual void DrawOutlineHalf(const SSurfaceDesc* surface, int32_t x, int32_t y, const SRect* source,
                                 uint16_t colour);
    virtual void SmoothEdges(const SSurfaceDesc* surface, int32_t x, int32_t y, const SRect* source,
                             int32_t mirrored);

    // "<name>.csx", else "<name>.bmp": 0 when one loaded, 1 when neither did.
    uint32_t Load(const char* name, const SPixelFormat* format, uint32_t colour, int keepCompressed);
    uint32_t LoadCsx(const char* name, const SPixelFormat* format, int keepCompressed,
                     const uint32_t* colour);
    // Leaves the palette unconverted and the transparent index as it was.
    uint32_t LoadBmp(const char* name);
    int Create(uint32_t width, uint32_t height, uint32_t paletteCount, const uint32_t* palette,
               uint32_t entries, uint32_t colour);
    void FreeData();

    void SetColorMasks(const SPixelFormat* format);
    static uint16_t ConvertColor(const SPixelFormat* format, uint32_t colour);
    int FindTransparentIndex(uint32_t colour);

    uint32_t Compress();
    int Decompress();
    // Codes one raw row of m_width pixels; out needs room for 2 bytes a pixel.
    uint32_t EncodeRow(const uint8_t* row, uint8_t* out) const;
    // Expands one coded row of at most size bytes into m_width pixels: m_width, or 0
    // when an item overruns the row or the bytes end first.
    uint32_t DecodeRow(const uint8_t* rle, uint32_t size, uint8_t* out) const;

    int Blit(CSprite* destination, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t width,
             int32_t height) const;

    // Drawing workers. A null source rectangle is the whole sprite; a rectangle that
    // reaches outside the sprite is cut to it.
    int DrawToSurface(const SSurfaceDesc* surface, int32_t x, int32_t y, const SRect* source,
                      int transparent);
    void DrawHalfToSurface(const SSurfaceDesc* surface, int32_t x, int32_t y, const SRect* source,
                           int transparent);
    void DrawMask(const SSurfaceDesc* mask, int32_t x, int32_t y, const SRect* source) const;
    void DrawMaskMirrored(const SSurfaceDesc* mask, int32_t x, int32_t y, const SRect* source) const;

    uint8_t TransparentIndex() const { return static_cast<uint8_t>(m_transparentIndex); }

    // 1 when the pixel is transparent or outside the sprite: x counts from 1 (the
    // first pixel of a row), y from 0. A sprite with no pixels answers 1.
    int32_t IsTransparentAt(int32_t x, int32_t y) const;

    char m_description[DESCRIPTION_LENGTH + 1]; // the path loaded, or "Created by CreateSprite."
    uint8_t* m_pPixels;                         // raw pixels, rows from the top; null in state 2
    uint8_t* m_pRle;                            // run-length data of all rows, 2 spare bytes at its end
    uint32_t m_rleSize;
    uint32_t* m_pPalette;   // 0x00RRGGBB
    uint16_t* m_pPalette16; // PALETTE16_ENTRIES converted entries
    SPixelFormat m_format;  // what m_pPalette16 was converted with
    uint32_t m_width;
    uint32_t m_height;
    uint8_t** m_pRowOffsets; // each row's run-length data (state 2)
    int16_t m_paletteCount;
    int16_t m_transparentIndex; // only the low byte counts
    uint32_t m_state;           // ESpriteState

  private:
    // Frees this sprite's blocks and takes over those of other, which is left empty.
    void Adopt(CSprite& other);
};

// The consecutive one bits of a mask from bit 0 upward.
int CountMaskBits(uint32_t mask);

// Moves the edges of the destination that stick out of the bounds onto them, and the
// matching source edges by as much: 0 when nothing of either is left.
int ClipRect(const SRect& bounds, SRect& destination, SRect& source);

// Writes count pixels of a coded row, from its pixel first on, to destRow from
// destColumn on, leaving transparent codes out. The row must cover first + count
// pixels: rows of a loaded sprite are checked when they are loaded.
int DecodeRowSpan(const uint8_t* row, uint8_t* destRow, uint32_t first, uint32_t destColumn, uint32_t count);

// Whether r_antialiasing asks for edge smoothing.
bool SpriteSmoothingEnabled();
