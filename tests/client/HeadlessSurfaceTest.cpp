// The headless client's screen: the demo pictures, loaded as the host loads them,
// drawn with outline and smoothing the way the client draws them.
#include "client/HeadlessSurface.h"
#include "client/HeadlessRecord.h"
#include "CountingManager.h"

#include "MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <string>

extern "C" SHeadlessRecord* GetHeadlessRecord();

namespace
{
const SPixelFormat FORMAT_565 = {11, 0x1f, 5, 0x3f, 0, 0x1f};
const uint16_t BACKGROUND = 0x0841;
const uint16_t OUTLINE = 0xFFE0;

class HeadlessSurfaceTest : public ::testing::Test
{
  protected:
    HeadlessSurfaceTest() : m_fsScope(&m_fs)
    {
        std::string root = __FILE__;
        root = root.substr(0, root.rfind("/tests/client/")) + "/demo/sprites/";
        for (const char* file : {"crest.csx", "ring.csx", "banner.bmp"})
            m_fs.AddFromDisk(std::string("sprites\\") + file, root + file);
        m_surface = GetHeadlessSurface();
        m_surface->Clear(BACKGROUND);
    }

    // Every pixel of the screen is the background, the outline colour, or inside
    // the sprite's rectangle the colour of its pixel there.
    void ExpectDrawn(CSprite& sprite, int32_t x, int32_t y, bool transparentShowsBackground)
    {
        ASSERT_EQ(sprite.Decompress() || sprite.m_state == SPRITE_RAW, true);
        int outline = 0;
        for (int32_t sy = 0; sy < SHeadlessSurface::HEIGHT; ++sy)
            for (int32_t sx = 0; sx < SHeadlessSurface::WIDTH; ++sx)
            {
                uint16_t shown = m_surface->At(sx, sy);
                bool inside = sx >= x && sx < x + int32_t(sprite.m_width) && sy >= y &&
                              sy < y + int32_t(sprite.m_height);
                if (!inside)
                {
                    ASSERT_EQ(shown, BACKGROUND) << sx << "," << sy;
                    continue;
                }
                uint8_t v = sprite.m_pPixels[(sy - y) * sprite.m_width + (sx - x)];
                uint16_t want = v == sprite.TransparentIndex() && transparentShowsBackground
                                    ? BACKGROUND
                                    : sprite.m_pPalette16[v];
                outline += shown == OUTLINE;
                ASSERT_TRUE(shown == want || shown == OUTLINE) << sx << "," << sy;
            }
        EXPECT_GT(outline, 40);
    }

    CManagerScope m_manager;
    testing_support::CMemoryFileSystem m_fs;
    testing_support::CFileSystemScope m_fsScope;
    SHeadlessSurface* m_surface = nullptr;
};

TEST_F(HeadlessSurfaceTest, DrawsTheDemoPicturesWithOutlines)
{
    CSprite crest;
    ASSERT_EQ(crest.Load("sprites\\crest", &FORMAT_565, 0xFF00FF, 1), 0u);
    EXPECT_EQ(crest.m_state, SPRITE_RLE);
    HeadlessDrawSprite(&crest, 100, 50, nullptr, HEADLESS_DRAW_PICTURE | HEADLESS_DRAW_OUTLINE, OUTLINE);
    EXPECT_EQ(GetHeadlessRecord()->m_events.back(), "DrawSprite sprites\\crest.csx 100 50 5");
    ExpectDrawn(crest, 100, 50, true);
    EXPECT_EQ(m_surface->At(100 + 24, 50 + 22), crest.m_pPalette16[3]); // the gold cross
    EXPECT_EQ(m_surface->At(100, 50), BACKGROUND);                      // a transparent corner

    // The ring's file keys black; loaded with magenta, its middle is the hole.
    m_surface->Clear(BACKGROUND);
    CSprite ring;
    ASSERT_EQ(ring.Load("sprites\\ring", &FORMAT_565, 0xFF00FF, 1), 0u);
    HeadlessDrawSprite(&ring, 300, 200, nullptr, HEADLESS_DRAW_PICTURE | HEADLESS_DRAW_OUTLINE, OUTLINE);
    ExpectDrawn(ring, 300, 200, true);
    EXPECT_EQ(m_surface->At(316, 216), BACKGROUND);
    EXPECT_EQ(m_surface->At(300, 200), 0x0000); // black corners are pixels now
}

TEST_F(HeadlessSurfaceTest, HalfSizeAndSmoothingStayInsideThePicture)
{
    CSprite banner;
    ASSERT_EQ(banner.Load("sprites\\banner", &FORMAT_565, 0xFF00FF, 1), 0u);
    EXPECT_EQ(banner.m_state, SPRITE_RLE);
    HeadlessDrawSprite(&banner, 620, 470, nullptr,
                       HEADLESS_DRAW_PICTURE | HEADLESS_DRAW_HALF | HEADLESS_DRAW_OUTLINE, OUTLINE);
    EXPECT_EQ(banner.m_state, SPRITE_RAW); // half size decodes it for good
    // 31 x 15 at (620, 470), cut by the screen's right and bottom edges.
    for (int32_t sy = 0; sy < SHeadlessSurface::HEIGHT; ++sy)
        for (int32_t sx = 0; sx < SHeadlessSurface::WIDTH; ++sx)
        {
            if (sx < 620 || sy < 470)
            {
                ASSERT_EQ(m_surface->At(sx, sy), BACKGROUND) << sx << "," << sy;
            }
        }
    EXPECT_EQ(m_surface->At(621, 475), banner.m_pPalette16[201]); // the pole, every second column

    // Smoothing blends only where the picture's mask turns on or off.
    m_surface->Clear(BACKGROUND);
    HeadlessDrawSprite(&banner, 10, 10, nullptr, HEADLESS_DRAW_PICTURE, 0);
    std::vector<uint16_t> drawn(m_surface->m_pixels,
                                m_surface->m_pixels + SHeadlessSurface::WIDTH * SHeadlessSurface::HEIGHT);
    HeadlessDrawSprite(&banner, 10, 10, nullptr, HEADLESS_DRAW_SMOOTH, 0);
    int changed = 0;
    for (int32_t sy = 0; sy < SHeadlessSurface::HEIGHT; ++sy)
        for (int32_t sx = 0; sx < SHeadlessSurface::WIDTH; ++sx)
            if (m_surface->At(sx, sy) != drawn[sy * SHeadlessSurface::WIDTH + sx])
            {
                ++changed;
                ASSERT_TRUE(sx >= 10 && sx <= 10 + 61 && sy >= 10 && sy < 40) << sx << "," << sy;
            }
    EXPECT_GT(changed, 20);
}
} // namespace
