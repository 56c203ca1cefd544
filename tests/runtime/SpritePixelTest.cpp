// The sprite pixel test of the trigger masks: edges and outside points, raw rows,
// every code of a run-length row, and the same answers before and after coding.
#include "SpriteFixture.h"
#include "runtime/Allocation.h"

#include <cstring>
#include <random>

namespace
{
// Asks a sprite whether single pixels are transparent, where 1 means transparent and 0 opaque. x
// counts from 1, y from 0, and a point outside the picture or in an unloaded sprite answers 1. The
// tests go from raw rows to a coded row patched in by hand, and then compare the answers taken
// before and after Compress.
class SpritePixelTest : public SpriteTestBase
{
};
} // namespace

TEST_F(SpritePixelTest, RawRowsCountFromOneAndOutsideIsTransparent)
{
    CSprite sprite;
    EXPECT_EQ(sprite.IsTransparentAt(1, 0), 1); // nothing loaded
    MakeRaw(sprite, {{5, 3, 5}, {3, 3, 3}}, 5);
    const int32_t cases[][3] = {{1, 0, 1}, {2, 0, 0},  {3, 0, 1}, {1, 1, 0},  {0, 0, 1},
                                {4, 0, 1}, {2, -1, 1}, {2, 2, 1}, {-5, 1, 1}, {INT32_MAX, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(sprite.IsTransparentAt(c[0], c[1]), c[2]) << c[0] << ", " << c[1];
}

TEST_F(SpritePixelTest, EveryCodeOfACodedRow)
{
    CSprite sprite;
    // Each row is 11 wide, the number of pixels the hand-made row below decodes to.
    MakeRaw(sprite, {std::vector<uint8_t>(11, 3), std::vector<uint8_t>(11, 3)}, 5);
    ASSERT_GT(sprite.Compress(), 0u);
    // 'l' 2, 'i', 'j' 7 3, 'k' 0x69, the transparent index 5, 9, 'j' 5 2: eleven pixels.
    const uint8_t row[] = {0x6C, 2, 0x69, 0x6A, 7, 3, 0x6B, 0x69, 5, 9, 0x6A, 5, 2};
    // Taken from SysAlloc to match the SysFree that releases the buffer it replaces.
    auto* coded = static_cast<uint8_t*>(SysAlloc(sizeof(row) + 2));
    ASSERT_NE(coded, nullptr);
    std::memcpy(coded, row, sizeof(row));
    SysFree(sprite.m_pRle);
    sprite.m_pRle = coded;
    sprite.m_rleSize = sizeof(row);
    sprite.m_pRowOffsets[0] = sprite.m_pRowOffsets[1] = coded;
    // Pixels 1 to 3 are skipped, 4 to 6 are the run of 7, 7 is the escaped 0x69, 8 is index 5, 9
    // is opaque, 10 and 11 are a run of index 5; 0 and 12 lie outside.
    const int32_t expected[13] = {1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1}; // x = 0 .. 12
    for (int32_t x = 0; x <= 12; ++x)
        EXPECT_EQ(sprite.IsTransparentAt(x, 1), expected[x]) << x;
}

TEST_F(SpritePixelTest, CodingKeepsEveryAnswer)
{
    std::mt19937 random(40);
    std::vector<std::vector<uint8_t>> rows(6, std::vector<uint8_t>(23));
    // The opaque values 0x66 to 0x6D include the code bytes 0x69 to 0x6C, so the coder has to keep
    // such pixels apart from its codes.
    for (auto& row : rows)
        for (uint8_t& pixel : row)
            pixel = static_cast<uint8_t>(random() % 3 == 0 ? 4 : 0x66 + random() % 8);
    CSprite sprite;
    MakeRaw(sprite, rows, 4);
    std::vector<int32_t> raw;
    for (int32_t y = -1; y <= 6; ++y)
        for (int32_t x = 0; x <= 24; ++x)
            raw.push_back(sprite.IsTransparentAt(x, y));
    ASSERT_GT(sprite.Compress(), 0u);
    ASSERT_EQ(sprite.m_state, SPRITE_RLE);
    std::size_t i = 0;
    for (int32_t y = -1; y <= 6; ++y)
        for (int32_t x = 0; x <= 24; ++x)
            EXPECT_EQ(sprite.IsTransparentAt(x, y), raw[i++]) << x << ", " << y;
}
