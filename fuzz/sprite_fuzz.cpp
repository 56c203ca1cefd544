// The sprite loaders on arbitrary bytes, each picture that loads then drawn every
// way onto a small surface and asked for transparent pixels, before and after its
// rows are coded. Input: one byte of choices (bit 0 .bmp instead of .csx, bit 1
// keep the rows coded, bit 2 mirrored smoothing), four bytes of position and source
// window, then the file.
#include "host/DefaultAllocator.h"
#include "runtime/Sprite.h"
#include "runtime/api/IFileSystem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// One file, "fuzz.csx" or "fuzz.bmp", held in memory.
class COneFileSystem final : public IFileSystem
{
  public:
    // Only the pointers are kept, so the name and bytes must outlive the loading. Position and
    // open flag are reset because the object lives across inputs: a handle left open by the last
    // one would make the next Open return 0.
    void Set(const char* name, const uint8_t* data, size_t size)
    {
        m_name = name;
        m_data = data;
        m_size = size;
        m_position = 0;
        m_open = false;
    }
    int Eof(int) override { return m_position >= m_size; }
    int Exists(const char* name, int) override { return std::strcmp(name, m_name) == 0; }
    uint32_t GetSize(int handle) override { return handle == 1 && m_open ? uint32_t(m_size) : UINT32_MAX; }
    int32_t Tell(int handle) override { return handle == 1 && m_open ? int32_t(m_position) : -1; }
    const char* GetExtension(const char*, char* out, uint32_t outSize) override
    {
        if (outSize != 0)
            out[0] = '\0';
        return out;
    }
    int Open(const char* name, int) override
    {
        // One handle exists, number 1; a second Open before Close gets 0.
        if (m_open || std::strcmp(name, m_name) != 0)
            return 0;
        m_open = true;
        m_position = 0;
        return 1;
    }
    void Close(int* handle) override
    {
        m_open = false;
        *handle = 0;
    }
    int Seek(int, int32_t offset, int origin) override
    {
        // Origin 0 counts from the start, 1 from the current position, other values from the end:
        // with 20 bytes, offset -4 from the end gives 16. Nothing is clamped. A result below zero
        // wraps to a huge size_t, which Eof reports as the end and Read answers with 0 bytes.
        m_position = origin == 0 ? size_t(offset) : origin == 1 ? m_position + offset : m_size + offset;
        return 1;
    }
    uint32_t Read(void* buffer, uint32_t count, int handle) override
    {
        if (handle != 1 || !m_open || m_position >= m_size)
            return 0;
        // A request past the end is cut short: at position 8 of 10, asking for 4 bytes copies and
        // returns 2.
        size_t n = std::min<size_t>(count, m_size - m_position);
        std::memcpy(buffer, m_data + m_position, n);
        m_position += n;
        return uint32_t(n);
    }

  private:
    const char* m_name = "";
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
    bool m_open = false;
};

// A shift and a mask for each channel: five bits from bit 11, six from bit 5, five from bit 0.
const SPixelFormat FORMAT_565 = {11, 0x1f, 5, 0x3f, 0, 0x1f};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, because g_pFileSystem still points here after the function returns.
    static COneFileSystem fs;
    if (g_pMemoryManager == nullptr)
        CreateDefaultAllocator();
    g_pFileSystem = &fs;
    // The five leading bytes are read unconditionally below; exactly five leave an empty file.
    if (size < 5)
        return 0;
    const uint8_t choices = data[0];
    // The signed cast lets the picture start left of or above the surface: 0xF0 becomes -16.
    const int32_t x = int8_t(data[1]);
    const int32_t y = int8_t(data[2]);
    // The low four bits give 0 to 15, the high four give 8 to 68 in steps of 4. Byte 0x53 yields 3
    // and 28, while 0x0F yields 15 and 8, so the later value can be the smaller.
    const SRect window{data[3] & 15, data[4] & 15, 8 + (data[3] >> 4) * 4, 8 + (data[4] >> 4) * 4};
    const bool bmp = choices & 1;
    const int keep = (choices >> 1) & 1;
    fs.Set(bmp ? "fuzz.bmp" : "fuzz.csx", data + 5, size - 5);

    CSprite sprite;
    uint32_t result = bmp ? sprite.Load("fuzz", &FORMAT_565, 0xFF00FF, keep)
                          : sprite.LoadCsx("fuzz", &FORMAT_565, keep, nullptr);
    if (result != 0)
        return 0;

    // The pixel test at the edges and at the input's point, coded or raw.
    const int32_t w = static_cast<int32_t>(sprite.m_width);
    // Columns count from 1 and rows from 0. With a width of 10, columns 0 and 11 must answer 1;
    // inside the picture either answer is accepted here.
    const int32_t h = static_cast<int32_t>(sprite.m_height);
    for (int32_t px : {-1, 0, 1, w, w + 1, x})
        for (int32_t py : {-1, 0, h - 1, h, y})
        {
            const int32_t transparent = sprite.IsTransparentAt(px, py);
            if ((px < 1 || px > w || py < 0 || py >= h) && transparent != 1)
                __builtin_trap();
        }

    std::vector<uint16_t> pixels(64 * 48);
    std::vector<uint8_t> mask(64 * 48);
    // The first four values stay within the 64 by 48 buffer. A row is 128 bytes here because a
    // pixel takes two, and 64 in the mask, which has one byte per pixel.
    SSurfaceDesc surface{4, 2, 60, 46, pixels.data(), 64 * 2};
    SSurfaceDesc maskSurface{0, 0, 64, 48, mask.data(), 64};
    sprite.DrawToSurface(&surface, x, y, nullptr, 1);
    sprite.DrawToSurface(&surface, x, y, &window, 0);
    sprite.DrawMask(&maskSurface, x, y, &window);
    sprite.DrawMaskMirrored(&maskSurface, x, y, nullptr);
    sprite.DrawOutline(&surface, x, y, &window, 0xFFFF);
    sprite.SmoothEdges(&surface, x, y, nullptr, (choices >> 2) & 1);
    if (sprite.m_state == SPRITE_RAW)
    {
        // At most 4 rows of 8 columns are remembered. The second pass must visit them in the same
        // order, since i simply counts along.
        std::vector<int32_t> before;
        for (int32_t py = 0; py < h && py < 4; ++py)
            for (int32_t px = 1; px <= w && px <= 8; ++px)
                before.push_back(sprite.IsTransparentAt(px, py));
        if (sprite.Compress() != 0)
        {
            std::size_t i = 0;
            for (int32_t py = 0; py < h && py < 4; ++py)
                for (int32_t px = 1; px <= w && px <= 8; ++px)
                    if (sprite.IsTransparentAt(px, py) != before[i++])
                        __builtin_trap();
        }
    }
    // After a successful Compress these calls work on the coded rows, otherwise on the rows as
    // they were.
    sprite.DrawOutline(&surface, x, y, nullptr, 0xF800);
    sprite.DrawOutlineHalf(&surface, x, y, &window, 0x07E0);
    sprite.DrawHalfToSurface(&surface, x, y, nullptr, 1);
    return 0;
}
