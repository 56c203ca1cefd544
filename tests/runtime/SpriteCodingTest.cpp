// The sprite's run-length rows, palette conversion, creation and rectangle copies.
#include "SpriteFixture.h"

#include <cstring>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes Repeat(uint8_t value, size_t count)
{
    return Bytes(count, value);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// One row and its coded form. 'j' is followed by a value and a count, 'l' by a count of
// transparent pixels, 'i' is one transparent pixel and 'k' precedes a pixel whose value is itself
// one of these four codes, 0x69 to 0x6C. Any other byte is a pixel as it stands.
struct SRowCase
{
    const char* name;
    Bytes pixels;
    uint8_t transparent;
    Bytes coded;
};

class SpriteRowTest : public SpriteTestBase, public ::testing::WithParamInterface<SRowCase>
{
};

TEST_P(SpriteRowTest, CodesAndDecodesBack)
{
    const SRowCase& c = GetParam();
    CSprite sprite;
    MakeRaw(sprite, {c.pixels}, c.transparent);
    // A single pixel with a code's value costs two bytes, so a row may double in size; the check
    // below holds the encoder to that bound.
    Bytes coded(2 * c.pixels.size() + 2);
    uint32_t size = sprite.EncodeRow(c.pixels.data(), coded.data());
    coded.resize(size);
    EXPECT_EQ(coded, c.coded);
    EXPECT_LE(size, 2 * c.pixels.size());

    // The filler 0xEE occurs in none of the rows, so a pixel the decoder skipped would show. It
    // decodes the expected bytes rather than the encoder's output, which keeps the two checks
    // independent.
    Bytes decoded(c.pixels.size(), 0xEE);
    EXPECT_EQ(sprite.DecodeRow(c.coded.data(), uint32_t(c.coded.size()), decoded.data()), c.pixels.size());
    EXPECT_EQ(decoded, c.pixels);
}

// A count is one byte, so longer runs are split: 300 transparent pixels become 255 and 45, 256
// become 255 and a single 'i', and 260 opaque ones become 255 and 5.
INSTANTIATE_TEST_SUITE_P(
    Rows, SpriteRowTest,
    ::testing::Values(
        SRowCase{"RunThenTransparent", {5, 5, 5, 7}, 7, {'j', 5, 3, 'i'}},
        SRowCase{"LongTransparentRunIsCutAt255", Repeat(7, 300), 7, {'l', 255, 'l', 45}},
        SRowCase{"RunCutAt255LeavesOnePixel", Repeat(7, 256), 7, {'l', 255, 'i'}},
        SRowCase{"CodeValueIsEscaped", {0x6A}, 0, {'k', 0x6A}},
        SRowCase{
            "EveryCodeValueIsEscaped", {0x69, 0x6B, 0x6C, 0x68}, 0, {'k', 0x69, 'k', 0x6B, 'k', 0x6C, 0x68}},
        SRowCase{"RunOfACodeValueNeedsNoEscape", {0x6C, 0x6C, 0x6C}, 0, {'j', 0x6C, 3}},
        SRowCase{"OpaqueRunLongerThan255", Concat({Repeat(9, 260), {1}}), 0, {'j', 9, 255, 'j', 9, 5, 1}},
        SRowCase{"LastPixelAlone", {3, 4, 4, 7}, 7, {3, 'j', 4, 2, 'i'}}),
    [](const ::testing::TestParamInfo<SRowCase>& info) { return std::string(info.param.name); });

TEST_F(SpriteTestBase, DecodeRowRefusesItemsPastTheRowOrTheData)
{
    CSprite sprite;
    // The row of 10 pixels gives the sprite its width, the limit DecodeRow checks against: 5
    // transparent pixels and a run of 6 make 11 and are refused. The result 0 means refused, since
    // a good row returns its pixel count.
    MakeRaw(sprite, {Repeat(0, 10)}, 7);
    const Bytes broken[] = {
        {'j', 1, 11},        // a run longer than the row
        {'l', 11},           // a transparent run longer than the row
        {'l', 5, 'j', 1, 6}, // the second item overruns
        {'l', 5, 'j', 1},    // the count byte is missing
        {'l', 5, 1, 2},      // the data ends before the row does
        {'l', 9, 'k'},       // an escape without its value
    };
    for (const Bytes& row : broken)
    {
        Bytes out(10);
        EXPECT_EQ(sprite.DecodeRow(row.data(), uint32_t(row.size()), out.data()), 0u) << int(row.back());
    }
}

TEST_F(SpriteTestBase, CompressAndDecompressKeepThePixels)
{
    std::vector<Bytes> rows;
    for (int r = 0; r < 7; ++r)
    {
        Bytes row;
        // Row r changes in steps of r + 1 pixels, every third step being transparent: row 0 goes
        // 7, 0, 0 and row 6 has 7 transparent pixels, then 14 others. Values run up to 0x6F, so
        // they include the code values that need an escape.
        for (int i = 0; i < 301; ++i)
            row.push_back(uint8_t((i / (r + 1)) % 3 == 0 ? 7 : (i * r) % 0x70));
        rows.push_back(row);
    }
    CSprite sprite;
    MakeRaw(sprite, rows, 7);
    Bytes before = Pixels(sprite);

    // Compress replaces the pixels by the coded rows: m_pPixels becomes null and each entry of
    // m_pRowOffsets points to its row's start within m_pRle.
    uint32_t size = sprite.Compress();
    ASSERT_GT(size, 0u);
    EXPECT_EQ(sprite.m_state, SPRITE_RLE);
    EXPECT_EQ(sprite.m_pPixels, nullptr);
    EXPECT_EQ(sprite.m_rleSize, size);
    EXPECT_EQ(sprite.Compress(), size); // already coded: only the size
    for (uint32_t r = 0; r < sprite.m_height; ++r)
    {
        EXPECT_GE(sprite.m_pRowOffsets[r], sprite.m_pRle);
        EXPECT_LT(sprite.m_pRowOffsets[r], sprite.m_pRle + size);
    }

    // Decompress reverses this and drops the coded rows, but the row table itself stays allocated.
    ASSERT_EQ(sprite.Decompress(), 1);
    EXPECT_EQ(sprite.m_state, SPRITE_RAW);
    EXPECT_EQ(sprite.m_pRle, nullptr);
    EXPECT_EQ(sprite.m_rleSize, 0u);
    EXPECT_NE(sprite.m_pRowOffsets, nullptr);
    EXPECT_EQ(Pixels(sprite), before);
    EXPECT_EQ(sprite.Decompress(), 0); // only a coded sprite decodes
}

TEST_F(SpriteTestBase, ConvertColorKeepsEachChannelsTopBits)
{
    // Each channel is a shift and a mask, red first. For 565, 0x123456 keeps 0x12 >> 3 = 2, 0x34
    // >> 2 = 13 and 0x56 >> 3 = 10, which gives 2 << 11 | 13 << 5 | 10 = 0x11AA.
    const SPixelFormat format555 = {10, 0x1f, 5, 0x1f, 0, 0x1f};
    struct
    {
        const SPixelFormat* format;
        uint32_t colour;
        uint16_t pixel;
    } cases[] = {
        {&FORMAT_565, 0xFF00FF, 0xF81F}, {&FORMAT_565, 0x00FF00, 0x07E0}, {&FORMAT_565, 0x123456, 0x11AA},
        {&FORMAT_565, 0xFFFFFF, 0xFFFF}, {&format555, 0x00FF00, 0x03E0},  {&format555, 0xFF00FF, 0x7C1F},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSprite::ConvertColor(c.format, c.colour), c.pixel) << std::hex << c.colour;
    EXPECT_EQ(CountMaskBits(0x1f), 5);
    EXPECT_EQ(CountMaskBits(0x3f), 6);
    EXPECT_EQ(CountMaskBits(0x5), 1); // consecutive from bit 0 only
    EXPECT_EQ(CountMaskBits(0), 0);
}

TEST_F(SpriteTestBase, FindTransparentIndexTakesTheFirstEqualEntry)
{
    CSprite sprite;
    const uint32_t palette[] = {0x000000, 0xFF00FF, 0x123456, 0xFF00FF};
    ASSERT_EQ(sprite.Create(2, 2, 4, palette, 4, 0x123456), 1);
    EXPECT_EQ(sprite.m_transparentIndex, 2);
    EXPECT_EQ(sprite.FindTransparentIndex(0xFF00FF), 1);
    EXPECT_EQ(sprite.m_transparentIndex, 1);
    // A colour that is not in the palette returns 0 and keeps the old index. A result of 0 can
    // therefore also mean that entry 0 matched.
    EXPECT_EQ(sprite.FindTransparentIndex(0xABCDEF), 0);
    EXPECT_EQ(sprite.m_transparentIndex, 1);
}

TEST_F(SpriteTestBase, CreateMakesAZeroedRawSprite)
{
    CSprite sprite;
    ASSERT_EQ(sprite.Create(4, 4, 16, nullptr, 0, 0xFF00FF), 1);
    EXPECT_EQ(sprite.m_state, SPRITE_RAW);
    EXPECT_EQ(Pixels(sprite), Bytes(16, 0));
    EXPECT_EQ(sprite.m_transparentIndex, 0);
    EXPECT_EQ(sprite.m_paletteCount, 16);
    EXPECT_STREQ(sprite.m_description, "Created by CreateSprite.");
    for (int i = 0; i < CSprite::PALETTE16_ENTRIES; ++i)
        EXPECT_EQ(sprite.m_pPalette16[i], 0);

    // The sprite has 3 colours although 5 are passed in. The transparent colour is at position 3,
    // so it is not copied, not found, and the index stays 0.
    const uint32_t palette[] = {1, 2, 3, 0xFF00FF, 5};
    ASSERT_EQ(sprite.Create(2, 1, 3, palette, 5, 0xFF00FF), 1);
    EXPECT_EQ(sprite.m_pPalette[2], 3u);
    EXPECT_EQ(sprite.m_pPalette[3], 0u); // only min(entries, count) are copied
    EXPECT_EQ(sprite.m_transparentIndex, 0);

    // Refused are a zero width, height or colour count, more than 256 colours, and a sprite of
    // 2^14 by 2^13 pixels, whose sides are valid one by one but whose product is 2^27.
    for (auto [w, h, n] :
         {std::tuple{0u, 4u, 16u}, {4u, 0u, 16u}, {4u, 4u, 0u}, {4u, 4u, 257u}, {1u << 14, 1u << 13, 1u}})
        EXPECT_EQ(sprite.Create(w, h, n, nullptr, 0, 0), 0) << w << "x" << h << " " << n;
}

TEST_F(SpriteTestBase, CreateReleasesEveryEarlierBlock)
{
    CSprite sprite;
    size_t empty = m_manager->Live();
    ASSERT_EQ(sprite.Create(64, 8, 256, nullptr, 0, 0), 1);
    size_t created = m_manager->Live();
    ASSERT_GT(sprite.Compress(), 0u);
    ASSERT_EQ(sprite.Create(64, 8, 256, nullptr, 0, 0), 1);
    EXPECT_EQ(sprite.m_pRle, nullptr);
    EXPECT_EQ(m_manager->Live(), created); // the coded rows went too

    // A refused block leaves nothing allocated and an empty sprite.
    for (int refuse = 0; refuse < 4; ++refuse)
    {
        // Lets refuse more blocks through and fails the next, so Create is stopped at each of its
        // first four requests in turn. The first round also starts from a filled sprite, whose old
        // blocks must be gone as well.
        m_manager->m_refuseAfter = m_manager->m_allocs + refuse;
        EXPECT_EQ(sprite.Create(64, 8, 256, nullptr, 0, 0), 0);
        m_manager->m_refuseAfter = -1;
        EXPECT_EQ(sprite.m_state, SPRITE_EMPTY);
        EXPECT_EQ(m_manager->Live(), empty);
    }
}

class SpriteBlitTest : public SpriteTestBase
{
  protected:
    void SetUp() override
    {
        std::vector<uint32_t> palette(8, 0);
        // Three kinds of palette entry: 1 is filled through Create, 2 directly afterwards, and the
        // rest are 0, which Blit takes as empty.
        palette[1] = 0x111111;
        m_target.Create(6, 3, 8, palette.data(), 8, 0);
        m_target.m_pPalette[2] = 0x222222; // already filled: kept
        MakeRaw(m_source, {{0, 1, 2, 3}, {4, 0, 5, 0}}, 0);
    }
    CSprite m_target;
    CSprite m_source;
};

TEST_F(SpriteBlitTest, CopiesOpaquePixelsAndFillsEmptyPaletteEntries)
{
    // The numbers are source x and y, target x and y, width and height. Source row 0 from x = 1
    // gives 1, 2, 3 at target x = 2 in row 1; the next row gives 0, 5, 0, of which only the 5 is
    // written.
    ASSERT_EQ(m_source.Blit(&m_target, 1, 0, 2, 1, 3, 2), 1);
    EXPECT_EQ(Pixels(m_target), (Bytes{0, 0, 0, 0, 0, 0, /**/ 0, 0, 1, 2, 3, 0, /**/ 0, 0, 0, 5, 0, 0}));
    EXPECT_EQ(m_target.m_pPalette[1], 0x111111u);
    EXPECT_EQ(m_target.m_pPalette[2], 0x222222u);
    EXPECT_EQ(m_target.m_pPalette[3], 0x030303u);
    // Entry 7 is filled although no copied pixel uses it, so the whole palette is merged, not just
    // the colours in the rectangle.
    EXPECT_EQ(m_target.m_pPalette[7], 0x070707u);

    // The same from coded rows: a window that starts inside a run.
    CSprite coded;
    MakeRaw(coded, {{0, 0, 0, 6, 6, 6, 6, 0}}, 0);
    ASSERT_GT(coded.Compress(), 0u);
    CSprite target;
    target.Create(5, 1, 8, nullptr, 0, 0);
    // The window covers x = 1 to 5: it begins within the transparent run and ends within the run
    // of 6, so both have to be clipped.
    ASSERT_EQ(coded.Blit(&target, 1, 0, 0, 0, 5, 1), 1);
    EXPECT_EQ(Pixels(target), (Bytes{0, 0, 6, 6, 6}));
    // From x = 4 the row gives 6, 6, 6 and a transparent pixel, so the target's fourth pixel keeps
    // the 6 of the copy before.
    ASSERT_EQ(coded.Blit(&target, 4, 0, 0, 0, 4, 1), 1);
    EXPECT_EQ(Pixels(target), (Bytes{6, 6, 6, 6, 6})); // the transparent end is left out
}

TEST_F(SpriteBlitTest, RefusesRectanglesThatDoNotFitEitherSprite)
{
    CSprite wide;
    wide.Create(100, 10, 8, nullptr, 0, 0);
    CSprite target;
    target.Create(200, 10, 8, nullptr, 0, 0);
    std::memset(wide.m_pPixels, 3, 1000);
    // 95 + 10 goes past the width of 100. The source is filled with 3, so even a partly copied row
    // would show in the zeroed target.
    EXPECT_EQ(wide.Blit(&target, 95, 0, 0, 0, 10, 10), 0);
    EXPECT_EQ(Pixels(target), Bytes(2000, 0));

    // In the order of Blit's arguments: past the target's right edge (4 + 3 > 6), past its bottom
    // (2 + 2 > 3), a negative source x, a negative target x, a negative width, and past the
    // source's right edge (3 + 2 > 4).
    const int32_t refused[][6] = {{0, 0, 4, 0, 3, 2},  {0, 0, 0, 2, 3, 2},  {-1, 0, 0, 0, 2, 2},
                                  {0, 0, -1, 0, 2, 2}, {0, 0, 0, 0, -1, 1}, {3, 0, 0, 0, 2, 1}};
    for (const auto& r : refused)
        EXPECT_EQ(m_source.Blit(&m_target, r[0], r[1], r[2], r[3], r[4], r[5]), 0) << r[0] << r[2];
    EXPECT_EQ(m_source.Blit(nullptr, 0, 0, 0, 0, 1, 1), 0);
    ASSERT_GT(m_target.Compress(), 0u);
    EXPECT_EQ(m_source.Blit(&m_target, 0, 0, 0, 0, 1, 1), 0); // only into raw pixels

    CSprite empty;
    CSprite raw;
    raw.Create(2, 2, 4, nullptr, 0, 0);
    // A rectangle without area fits even an empty sprite, and copying nothing counts as success.
    EXPECT_EQ(empty.Blit(&raw, 0, 0, 0, 0, 0, 0), 1);
}
} // namespace
