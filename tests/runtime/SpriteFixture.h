// Shared pieces of the sprite tests: a memory manager and an in-memory file system
// installed for each test, sprites made from rows of pixel indices, and a 16-bit
// surface in a vector.
#pragma once

#include "CountingManager.h"
#include "MemoryFileSystem.h"
#include "tools/datatool/SpriteWriter.h"
#include "runtime/Sprite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The 5-6-5 display the headless client reports.
inline const SPixelFormat FORMAT_565 = {11, 0x1f, 5, 0x3f, 0, 0x1f};

class SpriteTestBase : public ::testing::Test
{
  protected:
    SpriteTestBase() : m_fsScope(&m_fs) {}

    // A raw sprite of the given rows (one string of indices a row, all of one width),
    // palette entry i converted from colour i * 0x010101 unless given.
    static void MakeRaw(CSprite& sprite, const std::vector<std::vector<uint8_t>>& rows,
                        uint8_t transparentIndex, std::vector<uint32_t> palette = {})
    {
        if (palette.empty())
            for (uint32_t i = 0; i < 256; ++i)
                palette.push_back(i * 0x010101u);
        ASSERT_EQ(sprite.Create(uint32_t(rows[0].size()), uint32_t(rows.size()), uint32_t(palette.size()),
                                palette.data(), uint32_t(palette.size()), palette[transparentIndex]),
                  1);
        sprite.m_transparentIndex = transparentIndex;
        for (std::size_t r = 0; r < rows.size(); ++r)
            std::copy(rows[r].begin(), rows[r].end(), sprite.m_pPixels + r * rows[0].size());
        sprite.SetColorMasks(&FORMAT_565);
    }

    static std::vector<uint8_t> Pixels(const CSprite& sprite)
    {
        return std::vector<uint8_t>(sprite.m_pPixels, sprite.m_pPixels + sprite.m_width * sprite.m_height);
    }

    CManagerScope m_manager;
    testing_support::CMemoryFileSystem m_fs;
    testing_support::CFileSystemScope m_fsScope;
};

// A 16-bit surface whose clip rectangle is the whole buffer unless narrowed.
struct CSurface16
{
    CSurface16(int32_t width, int32_t height, uint16_t fill = 0x1234)
        : m_width(width), m_height(height), m_pixels(size_t(width) * height, fill)
    {
        m_desc = SSurfaceDesc{0, 0, width, height, m_pixels.data(), width * 2};
    }
    // A copy draws into its own pixels.
    CSurface16(const CSurface16& other)
        : m_width(other.m_width), m_height(other.m_height), m_pixels(other.m_pixels)
    {
        m_desc = other.m_desc;
        m_desc.bits = m_pixels.data();
    }
    CSurface16& operator=(const CSurface16&) = delete;

    uint16_t& At(int32_t x, int32_t y) { return m_pixels[size_t(y) * m_width + x]; }
    uint16_t At(int32_t x, int32_t y) const { return m_pixels[size_t(y) * m_width + x]; }
    void Clip(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        m_desc.left = left;
        m_desc.top = top;
        m_desc.right = right;
        m_desc.bottom = bottom;
    }
    bool InClip(int32_t x, int32_t y) const
    {
        return x >= m_desc.left && x < m_desc.right && y >= m_desc.top && y < m_desc.bottom;
    }

    int32_t m_width;
    int32_t m_height;
    std::vector<uint16_t> m_pixels;
    SSurfaceDesc m_desc;
};
