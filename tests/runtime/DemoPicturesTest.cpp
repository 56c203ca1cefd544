// The pictures of demo/sprites, drawn here with our own code: the .csx files are
// coded by CSprite itself, the .bmp by the test writer. The test keeps the
// committed files equal to these drawings; tools/make-demo-pictures rewrites them
// (it runs this test with TH_WRITE_DEMO_PICTURES set to the folder to write).
#include "SpriteFixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace testing_support;

namespace
{
std::string SourceRoot()
{
    std::string file = __FILE__;
    return file.substr(0, file.rfind("/tests/runtime/"));
}

// A .csx of a raw sprite, its rows coded by the sprite.
std::string CsxOf(CSprite& sprite, uint32_t transparentColour)
{
    EXPECT_GT(sprite.Compress(), 0u);
    SCsxPicture picture;
    picture.palette.assign(sprite.m_pPalette, sprite.m_pPalette + sprite.m_paletteCount);
    picture.transparentColour = transparentColour;
    picture.width = sprite.m_width;
    picture.height = sprite.m_height;
    for (uint32_t r = 0; r < sprite.m_height; ++r)
        picture.rowOffsets.push_back(uint32_t(sprite.m_pRowOffsets[r] - sprite.m_pRle));
    picture.data.assign(sprite.m_pRle, sprite.m_pRle + sprite.m_rleSize);
    return WriteCsx(picture);
}

// A shield with a border and a cross, on magenta. Integer arithmetic only, so the
// bytes are the same wherever the test runs.
std::string Crest()
{
    const uint32_t palette[] = {0xFF00FF, 0x202020, 0x2850A0, 0xE0B030, 0xF8E080, 0xB02020};
    const int w = 48, h = 56, narrowing = 30;
    CSprite sprite;
    EXPECT_EQ(sprite.Create(w, h, 6, palette, 6, 0xFF00FF), 1);
    // Straight sides, then a point: in doubled columns around the middle.
    auto inside = [&](int x, int y, int margin)
    {
        int bottom = h - margin;
        int half = w - 2 * margin;
        if (y < margin || y >= bottom)
            return false;
        if (y >= narrowing)
            half = half * (bottom - y) / (bottom - narrowing);
        return std::abs(2 * x + 1 - w) <= half;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t v = inside(x, y, 1) ? 1 : 0;
            if (inside(x, y, 4))
            {
                bool cross = std::abs(2 * x + 1 - w) < 8 || std::abs(2 * y + 1 - 44) < 8;
                v = cross ? ((x + y) % 7 == 0 ? 4 : 3) : ((x * 3 + y) % 11 == 0 ? 5 : 2);
            }
            sprite.m_pPixels[y * w + x] = v;
        }
    return CsxOf(sprite, 0xFF00FF);
}

// A ring whose file marks black as transparent while the middle is magenta: loaded
// with the loaders' magenta, the middle turns transparent and the corners black.
std::string Ring()
{
    const uint32_t palette[] = {0x000000, 0x604020, 0x906030, 0xC09050, 0xF0D090, 0xFF00FF};
    const int size = 32;
    CSprite sprite;
    EXPECT_EQ(sprite.Create(size, size, 6, palette, 6, 0x000000), 1);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Squared distance from the middle, in doubled units.
            int r2 = (2 * x + 1 - size) * (2 * x + 1 - size) + (2 * y + 1 - size) * (2 * y + 1 - size);
            uint8_t v = r2 < 256 ? 5 : r2 < 400 ? 2 : r2 < 576 ? 4 : r2 < 729 ? 3 : r2 < 900 ? 1 : 0;
            sprite.m_pPixels[y * size + x] = v;
        }
    return CsxOf(sprite, 0x000000);
}

// A banner in shades of red with a pole, on magenta, as an image tool writes it:
// 256 palette entries.
std::string Banner()
{
    SBmpPicture p;
    p.width = 61; // rows need padding
    p.height = 30;
    for (uint32_t i = 0; i < 256; ++i)
        p.palette.push_back(i < 64 ? (0x60 + i * 2) << 16 | i << 8 : 0);
    p.palette[200] = 0xFF00FF;
    p.palette[201] = 0x806040;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
        {
            uint8_t v = 200;
            static const int WAVE[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
            int wave = WAVE[(x / 4) % 16];
            if (x < 3)
                v = 201;
            else if (int(y) >= 4 + wave && int(y) < 24 + wave)
                v = uint8_t(std::min<uint32_t>(63, x + (y % 5)));
            p.pixels.push_back(v);
        }
    return WriteBmp(p);
}

// The demo location's trigger mask: an opaque oval of 48 x 27 pixels (four by three
// sub-cells) on magenta.
std::string TriggerMask()
{
    const uint32_t palette[] = {0xFF00FF, 0x40C040};
    const int w = 48, h = 27;
    CSprite sprite;
    EXPECT_EQ(sprite.Create(w, h, 2, palette, 2, 0xFF00FF), 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Inside the ellipse with half-axes w/2 and h/2, in doubled units.
            int dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
            sprite.m_pPixels[y * w + x] = dx * dx * h * h + dy * dy * w * w <= w * w * h * h ? 1 : 0;
        }
    return CsxOf(sprite, 0xFF00FF);
}

class DemoPicturesTest : public SpriteTestBase
{
};

TEST_F(DemoPicturesTest, CommittedPicturesAreTheDrawings)
{
    const std::pair<const char*, std::string> pictures[] = {
        {"crest.csx", Crest()}, {"ring.csx", Ring()}, {"banner.bmp", Banner()},
        {"trigger_mask.csx", TriggerMask()}};
    if (const char* out = std::getenv("TH_WRITE_DEMO_PICTURES"))
    {
        for (const auto& [name, bytes] : pictures)
        {
            std::ofstream file(std::string(out) + "/" + name, std::ios::binary);
            file << bytes;
            ASSERT_TRUE(file.good()) << out << "/" << name;
        }
        return;
    }
    for (const auto& [name, bytes] : pictures)
    {
        std::ifstream file(SourceRoot() + "/demo/sprites/" + name, std::ios::binary);
        ASSERT_TRUE(file.good()) << name << ": run tools/make-demo-pictures";
        std::ostringstream committed;
        committed << file.rdbuf();
        EXPECT_TRUE(committed.str() == bytes)
            << name << " differs from its drawing: run tools/make-demo-pictures";
    }
}
} // namespace
