// Drawing sprites onto 16-bit surfaces and 8-bit masks: each operation against a
// plain per-pixel model of what it must show, at positions that clip on every edge
// of a clip rectangle narrower than the surface, for raw and coded sprites alike.
#include "SpriteFixture.h"
#include "runtime/CVarList.h"

#include <optional>

namespace
{
using Bytes = std::vector<uint8_t>;
using Surface = CSurface16;

// Entry 6 is opaque but has the key colour of entry 0.
const std::vector<uint32_t> PALETTE = {0xFF00FF, 0x102030, 0x40A0F0, 0xF0F000,
                                       0x00FF00, 0x808080, 0xFF00FF, 0x00FFFF};

// A fixed formula, so every run draws the same picture. At j = 0 column 0 gives index 0, column 1
// gives 7 and so index 2, column 2 gives 14 % 11 = 3 and so 0, column 3 gives 10 and so index 4.
// Opaque indices lie in 1 to 7, which keeps them inside PALETTE, and index 6 does occur, at column
// 12 of row 0.
std::vector<Bytes> PatternRows(int width, int height)
{
    std::vector<Bytes> rows;
    for (int j = 0; j < height; ++j)
    {
        Bytes row;
        for (int i = 0; i < width; ++i)
        {
            uint8_t v = (i * 7 + j * 3) % 11 < 4 ? 0 : uint8_t(1 + (i + 2 * j) % 7);
            if (j == 4)
                v = 3; // a long opaque run
            if (j == 5)
                v = 0; // a fully transparent row
            row.push_back(v);
        }
        rows.push_back(row);
    }
    return rows;
}

// The picture as the model sees it: indices, key and converted palette.
struct SModel
{
    // Must hold at least one row, all of one width: Width reads rows[0] for the whole picture.
    std::vector<Bytes> rows;
    // The index that SetUp hands to MakeRaw as transparent, so the model and the sprites leave out
    // the same pixels.
    uint8_t key = 0;
    int Width() const { return int(rows[0].size()); }
    int Height() const { return int(rows.size()); }
    // Converts with the sprite code's own ConvertColor, so a comparison with the model checks
    // which pixel lands where, not the conversion itself.
    uint16_t Colour(uint8_t v) const { return CSprite::ConvertColor(&FORMAT_565, PALETTE[v]); }
    uint16_t KeyColour() const { return Colour(key); }
};

SRect Whole(const SModel& m)
{
    return SRect{0, 0, m.Width(), m.Height()};
}

// A window that misses the sprite comes back with right at or below left, or bottom at or below
// top; ModelClip then ends with an empty destination. The window {-3, -2, 20, 15} on the 13 x 9
// picture becomes {0, 0, 13, 9}.
SRect CutToModel(const SModel& m, SRect s)
{
    return SRect{std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, m.Width()),
                 std::min(s.bottom, m.Height())};
}

// Full size: source (sx, sy) of the window goes to (x + sx - left, y + sy - top).
void ModelDraw(const SModel& m, Surface& s, int x, int y, const SRect* source, bool transparent)
{
    SRect w = source ? *source : Whole(m);
    for (int sy = std::max(w.top, 0); sy < std::min(w.bottom, m.Height()); ++sy)
        for (int sx = std::max(w.left, 0); sx < std::min(w.right, m.Width()); ++sx)
        {
            // The offset counts from the uncut window edge, so a window that starts before the
            // sprite still shifts the picture: with left = -3, source column 0 lands at x + 3.
            int X = x + sx - w.left, Y = y + sy - w.top;
            uint8_t v = m.rows[sy][sx];
            if (s.InClip(X, Y) && (!transparent || v != m.key))
                s.At(X, Y) = m.Colour(v);
        }
}

// Half size: destination (x + i, y + j) shows source (left + 2i, top + 2j).
void ModelHalf(const SModel& m, Surface& s, int x, int y, const SRect* source, bool transparent)
{
    SRect w = source ? *source : Whole(m);
    for (int j = 0; w.top + 2 * j < w.bottom; ++j)
        for (int i = 0; w.left + 2 * i < w.right; ++i)
        {
            // Computed from the uncut window and tested afterwards, so the sprite's own edge does
            // not change which columns are picked. With left = -3 the steps read -3, -1, 1, 3: the
            // first column shown is 1, at x + 2.
            int sx = w.left + 2 * i, sy = w.top + 2 * j;
            if (sx < 0 || sy < 0 || sx >= m.Width() || sy >= m.Height())
                continue;
            uint8_t v = m.rows[sy][sx];
            if (s.InClip(x + i, y + j) && (!transparent || v != m.key))
                s.At(x + i, y + j) = m.Colour(v);
        }
}

// The two passes written out as described: a flag per row (then per column) that
// starts with the first pixel's opacity; paint where it changes.
void ModelPasses(const std::vector<std::vector<uint16_t>>& block, uint16_t key, Surface& s, int x, int y,
                 uint16_t colour)
{
    // Clipping holds back the write and nothing else. The passes change their flag even when the
    // pixel lies outside, so a clipped change does not shift the later ones.
    auto paint = [&](int i, int j)
    {
        if (s.InClip(x + i, y + j))
            s.At(x + i, y + j) = colour;
    };
    int h = int(block.size()), w = int(block[0].size());
    for (int j = 0; j < h; ++j)
    {
        // Opacity compares colours, not indices, so index 6 counts as transparent. The row 0 1 2 1
        // 0 0 starts with the flag off, paints column 1, and then paints column 4, the first
        // transparent pixel after the run.
        bool flag = block[j][0] != key;
        for (int i = 0; i < w; ++i)
        {
            bool opaque = block[j][i] != key;
            if (opaque && !flag)
                paint(i, j), flag = true;
            else if (!opaque && flag)
                paint(i, j), flag = false;
        }
    }
    // The column pass reads the block again and not the surface, so pixels painted by the row pass
    // do not count as opaque here. In a block one row high it paints nothing, since the flag
    // starts with that row's own opacity.
    for (int i = 0; i < w; ++i)
    {
        bool flag = block[0][i] != key;
        for (int j = 0; j < h; ++j)
        {
            bool opaque = block[j][i] != key;
            if (opaque && !flag)
                paint(i, j), flag = true;
            else if (!opaque && flag)
                paint(i, j), flag = false;
        }
    }
}

// The visible part of a window drawn at (x, y): destination and source rectangles.
std::optional<std::pair<SRect, SRect>> ModelClip(const Surface& s, const SModel& m, int x, int y,
                                                 const SRect* source)
{
    SRect w = source ? *source : Whole(m);
    // The source is cut to the sprite first, and the position then moves by what was cut at the
    // left and top. Without that shift the remaining pixels would slide towards the window's
    // corner.
    SRect c = CutToModel(m, w);
    x += c.left - w.left;
    y += c.top - w.top;
    SRect d{std::max(x, s.m_desc.left), std::max(y, s.m_desc.top),
            std::min(x + c.right - c.left, s.m_desc.right), std::min(y + c.bottom - c.top, s.m_desc.bottom)};
    if (d.right <= d.left || d.bottom <= d.top)
        return std::nullopt;
    // Carries the clip's cut back to the source. The whole 13 x 9 picture at (-2, 5) under the
    // clip {3, 2, 27, 17} gives the destination {3, 5, 11, 14} and the source {5, 0, 13, 9}.
    SRect src{c.left + d.left - x, c.top + d.top - y, c.left + d.right - x, c.top + d.bottom - y};
    return std::pair{d, src};
}

// The block holds the visible part alone, so each pass takes its starting flag from the first
// visible pixel. A run cut by the clip's left edge therefore gets no painted pixel at that edge
// from the row pass.
void ModelOutline(const SModel& m, Surface& s, int x, int y, const SRect* source, uint16_t colour)
{
    auto clip = ModelClip(s, m, x, y, source);
    if (!clip)
        return;
    auto [d, src] = *clip;
    std::vector<std::vector<uint16_t>> block;
    for (int sy = src.top; sy < src.bottom; ++sy)
    {
        block.emplace_back();
        for (int sx = src.left; sx < src.right; ++sx)
            block.back().push_back(m.Colour(m.rows[sy][sx]));
    }
    ModelPasses(block, m.KeyColour(), s, d.left, d.top, colour);
}

void ModelOutlineHalf(const SModel& m, Surface& s, int x, int y, const SRect* source, uint16_t colour)
{
    // Clipping keeps the half-size mapping: find the visible destination pixels.
    SRect w = source ? *source : Whole(m);
    // The bounds count half-size steps, with right and bottom exclusive. The extreme starting
    // values let the first visible step set all four, and an untouched left means that nothing is
    // visible.
    int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (int j = 0; w.top + 2 * j < w.bottom; ++j)
        for (int i = 0; w.left + 2 * i < w.right; ++i)
        {
            int sx = w.left + 2 * i, sy = w.top + 2 * j;
            if (sx < 0 || sy < 0 || sx >= m.Width() || sy >= m.Height() || !s.InClip(x + i, y + j))
                continue;
            left = std::min(left, i), top = std::min(top, j), right = std::max(right, i + 1),
            bottom = std::max(bottom, j + 1);
        }
    if (left == INT32_MAX)
        return;
    // The block has the full size of the source window behind them.
    int srcLeft = w.left + 2 * left, srcTop = w.top + 2 * top;
    // Twice the visible size, cut where the window or the sprite ends. At x = -2 with the whole
    // 13-wide picture, steps 5 and 6 are visible, so left = 5, right = 7, srcLeft = 10 and bw =
    // min(4, 3) = 3. The last visible step lies inside the source, so n steps leave at least 2n -
    // 1 pixels and the block has room for all n.
    int bw = std::min(2 * (right - left), std::min(w.right, m.Width()) - srcLeft);
    int bh = std::min(2 * (bottom - top), std::min(w.bottom, m.Height()) - srcTop);
    // Everything beyond the half-size picture keeps the key colour. Where the block is wider than
    // the picture, an opaque last column is followed by a transparent one, and the row pass paints
    // just right of the picture; the column pass does the same below it.
    std::vector<std::vector<uint16_t>> block(bh, std::vector<uint16_t>(bw, m.KeyColour()));
    for (int j = 0; j < bottom - top; ++j)
        for (int i = 0; i < right - left; ++i)
            block[j][i] = m.Colour(m.rows[srcTop + 2 * j][srcLeft + 2 * i]);
    ModelPasses(block, m.KeyColour(), s, x + left, y + top, colour);
}

// Holds one picture in two forms, raw and coded, beside the model. The tests run the same loop
// body over both forms, so a difference between the two drawing paths shows up as a mismatch with
// the model.
class SpriteDrawTest : public SpriteTestBase
{
  protected:
    void SetUp() override
    {
        m_model.rows = PatternRows(13, 9);
        MakeRaw(m_raw, m_model.rows, 0, PALETTE);
        MakeRaw(m_coded, m_model.rows, 0, PALETTE);
        // Without a successful Compress the coded half of the tests would say nothing about coded
        // rows.
        ASSERT_GT(m_coded.Compress(), 0u);
    }

    // The surface is 30 x 20 with the clip rectangle {3, 2, 27, 17}.
    static Surface MakeSurface()
    {
        // The drawing tests compare the whole buffer, so a write outside the clip rectangle shows
        // as well as a wrong colour inside it.
        Surface s(30, 20);
        s.Clip(3, 2, 27, 17);
        return s;
    }

    // Inside, cut on each edge and corner of the clip, and wholly outside.
    static constexpr int POSITIONS[][2] = {{6, 4},  {-2, 5},  {0, 5},   {8, -3},  {20, 6},
                                           {9, 12}, {-5, -4}, {22, 14}, {27, 17}, {-13, 3}};

    // Returns a reference, so what a draw does to the sprite's state lasts for the rest of the
    // test.
    CSprite& Sprite(bool coded) { return coded ? m_coded : m_raw; }

    SModel m_model;
    CSprite m_raw;
    CSprite m_coded;
};

// ClipRect changes both rectangles in place and moves each source edge by as much as the matching
// destination edge. At the left, -5 becomes 0 and the source's left goes from 0 to 5. At the
// bottom, 105 becomes 100 and the source's bottom goes from 12 to 7, with a source that does not
// start at 0.
TEST(ClipRectTest, MovesStickingOutEdgesAndTheSourceWithThem)
{
    struct
    {
        SRect destination, source, clippedDestination, clippedSource;
    } cases[] = {
        {{-5, 10, 15, 20}, {0, 0, 20, 10}, {0, 10, 15, 20}, {5, 0, 20, 10}},        // left
        {{10, -3, 30, 7}, {0, 0, 20, 10}, {10, 0, 30, 7}, {0, 3, 20, 10}},          // top
        {{90, 10, 110, 20}, {0, 0, 20, 10}, {90, 10, 100, 20}, {0, 0, 10, 10}},     // right
        {{10, 95, 30, 105}, {2, 2, 22, 12}, {10, 95, 30, 100}, {2, 2, 22, 7}},      // bottom
        {{-1, -1, 101, 101}, {0, 0, 102, 102}, {0, 0, 100, 100}, {1, 1, 101, 101}}, // all four
    };
    const SRect bounds{0, 0, 100, 100};
    for (auto c : cases)
    {
        ASSERT_EQ(ClipRect(bounds, c.destination, c.source), 1);
        EXPECT_EQ(std::tie(c.destination.left, c.destination.top, c.destination.right, c.destination.bottom),
                  std::tie(c.clippedDestination.left, c.clippedDestination.top, c.clippedDestination.right,
                           c.clippedDestination.bottom));
        EXPECT_EQ(std::tie(c.source.left, c.source.top, c.source.right, c.source.bottom),
                  std::tie(c.clippedSource.left, c.clippedSource.top, c.clippedSource.right,
                           c.clippedSource.bottom));
    }
    // These touch the bounds without overlapping them. Right and bottom are exclusive, so a
    // rectangle that ends at column 0 or starts at column 100 has no pixel inside.
    for (SRect outside :
         {SRect{-20, 0, 0, 10}, SRect{100, 0, 120, 10}, SRect{0, -10, 10, 0}, SRect{0, 100, 10, 110}})
    {
        SRect source{0, 0, 20, 10};
        EXPECT_EQ(ClipRect(bounds, outside, source), 0);
    }
}

TEST_F(SpriteDrawTest, FullSizeDrawingMatchesThePixelModel)
{
    const SRect window{2, 1, 11, 8};
    const SRect beyond{-3, -2, 20, 15}; // cut to the sprite
    for (bool coded : {false, true})
        for (int transparent : {1, 0})
            for (const SRect* source : {(const SRect*)nullptr, &window, &beyond})
                for (auto [x, y] : POSITIONS)
                {
                    // New surfaces for every combination, so an earlier drawing cannot hide a
                    // missing pixel.
                    Surface actual = MakeSurface(), expected = MakeSurface();
                    int width = Sprite(coded).DrawToSurface(&actual.m_desc, x, y, source, transparent);
                    ModelDraw(m_model, expected, x, y, source, transparent);
                    ASSERT_EQ(actual.m_pixels, expected.m_pixels)
                        << "coded " << coded << " transparent " << transparent << " at " << x << "," << y;
                    auto clip = ModelClip(expected, m_model, x, y, source);
                    // The result is the width of the visible rectangle, transparent pixels
                    // included. The window {2, 1, 11, 8} at (20, 6) covers columns 20 to 28, is
                    // cut at 27 and gives 7.
                    EXPECT_EQ(width, clip ? clip->first.right - clip->first.left : 0);
                }
    // Full-size drawing leaves the sprite coded, unlike the half-size operations.
    EXPECT_EQ(m_coded.m_state, SPRITE_RLE);
}

TEST_F(SpriteDrawTest, HalfSizeReadsEverySecondPixelAndKeepsTheMappingWhenClipped)
{
    CSprite small;
    // Odd sizes round up, so 5 x 3 becomes 3 x 2. Columns 0, 2 and 4 of rows 0 and 2 are shown,
    // and the row of sixes is skipped.
    std::vector<Bytes> rows = {{1, 2, 3, 4, 5}, {6, 6, 6, 6, 6}, {7, 1, 2, 1, 3}};
    MakeRaw(small, rows, 0, PALETTE);
    Surface s(8, 8, 0);
    small.DrawHalfToSurface(&s.m_desc, 2, 3, nullptr, 1);
    SModel m{rows, 0};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            static const int shown[2][3] = {{1, 3, 5}, {7, 2, 3}};
            bool inside = x >= 2 && x < 5 && y >= 3 && y < 5;
            EXPECT_EQ(s.At(x, y), inside ? m.Colour(uint8_t(shown[y - 3][x - 2])) : 0) << x << "," << y;
        }

    // An odd left edge makes the columns shown 1, 3, 5 and so on, so a draw that fell back to even
    // columns would fail.
    const SRect window{1, 2, 12, 9};
    const SRect beyond{-3, -1, 20, 15}; // cut to the sprite, keeping the mapping
    for (bool coded : {false, true})
        for (int transparent : {1, 0})
            for (const SRect* source : {(const SRect*)nullptr, &window, &beyond})
                for (auto [x, y] : POSITIONS)
                {
                    Surface actual = MakeSurface(), expected = MakeSurface();
                    Sprite(coded).DrawHalfToSurface(&actual.m_desc, x, y, source, transparent);
                    ModelHalf(m_model, expected, x, y, source, transparent);
                    ASSERT_EQ(actual.m_pixels, expected.m_pixels)
                        << "coded " << coded << " transparent " << transparent << " at " << x << "," << y;
                }
    // The loop shares m_coded, so the draws after the one that turned it raw start from the raw
    // form. Callers cannot count on a sprite staying coded after a half-size draw.
    EXPECT_EQ(m_coded.m_state, SPRITE_RAW); // made raw for good
}

TEST_F(SpriteDrawTest, MasksMarkOpaquePixelsAndMirrorWithTheirClipping)
{
    CSprite column;
    // The opaque pixels are in source column 0 of 3. Mirrored at x = 1 they land at 1 + (3 - 1 -
    // 0) = 3, which is byte 3 of the first row and byte 5 + 3 = 8 of the second.
    MakeRaw(column, {{1, 0, 0}, {1, 0, 0}}, 0, PALETTE);
    std::vector<uint8_t> bits(5 * 2, 0);
    SSurfaceDesc mask{0, 0, 5, 2, bits.data(), 5};
    column.DrawMaskMirrored(&mask, 1, 0, nullptr);
    EXPECT_EQ(bits, (Bytes{0, 0, 0, 0xFF, 0, /**/ 0, 0, 0, 0xFF, 0}));

    for (bool coded : {false, true})
        for (bool mirrored : {false, true})
            for (auto [x, y] : POSITIONS)
            {
                // 0x11 is neither 0 nor the mark 0xFF, so a mask that cleared transparent pixels
                // instead of leaving them would show.
                std::vector<uint8_t> actual(30 * 20, 0x11), expected(30 * 20, 0x11);
                // The first value is the top and the second the left: the model below takes rows
                // from 2 and columns from 3, the same clip rectangle as MakeSurface. The last
                // value is the row length in bytes, 30 for one byte a pixel.
                SSurfaceDesc desc{2, 3, 27, 17, actual.data(), 30};
                const SRect window{1, 1, 12, 8};
                if (mirrored)
                    Sprite(coded).DrawMaskMirrored(&desc, x, y, &window);
                else
                    Sprite(coded).DrawMask(&desc, x, y, &window);
                for (int sy = window.top; sy < window.bottom; ++sy)
                    for (int sx = window.left; sx < window.right; ++sx)
                    {
                        // The picture is mirrored within the window, not within the sprite. With
                        // the window {1, 1, 12, 8}, column 11 goes to x and column 1 to x + 10, so
                        // a cut on the left takes pixels from the right end of the source.
                        int X = mirrored ? x + (window.right - 1 - sx) : x + sx - window.left;
                        int Y = y + sy - window.top;
                        // Masks go by index, so index 6 is marked although it has the key colour;
                        // the outline compares colours and treats it as transparent.
                        if (X >= 3 && X < 27 && Y >= 2 && Y < 17 && m_model.rows[sy][sx] != 0)
                            expected[Y * 30 + X] = 0xFF;
                    }
                ASSERT_EQ(actual, expected)
                    << "coded " << coded << " mirrored " << mirrored << " at " << x << "," << y;
            }
}

TEST_F(SpriteDrawTest, OutlinePaintsWhereOpacityChanges)
{
    const uint16_t red = 0xF800;
    // A transparent pixel, three opaque ones, transparent again.
    CSprite row;
    MakeRaw(row, {{0, 1, 2, 1, 0, 0}}, 0, PALETTE);
    Surface s(6, 1, 0);
    row.DrawOutline(&s.m_desc, 0, 0, nullptr, red);
    // The left edge is painted on the first opaque pixel, but the right edge on the first
    // transparent pixel after the run.
    EXPECT_EQ(s.m_pixels, (std::vector<uint16_t>{0, red, 0, 0, red, 0}));

    // A row that starts opaque does not paint its first pixel; an opaque pixel of
    // the key colour (entry 6) counts as transparent.
    CSprite starts;
    MakeRaw(starts, {{1, 1, 6, 2}}, 0, PALETTE);
    Surface t(4, 1, 0);
    starts.DrawOutline(&t.m_desc, 0, 0, nullptr, red);
    // The flag starts on, turns off at index 6 in column 2 and turns on again in column 3, so both
    // of those are painted.
    EXPECT_EQ(t.m_pixels, (std::vector<uint16_t>{0, 0, red, red}));

    const SRect window{1, 0, 12, 9};
    for (bool coded : {false, true})
        for (const SRect* source : {(const SRect*)nullptr, &window})
            for (auto [x, y] : POSITIONS)
            {
                Surface actual = MakeSurface(), expected = MakeSurface();
                Sprite(coded).DrawOutline(&actual.m_desc, x, y, source, red);
                ModelOutline(m_model, expected, x, y, source, red);
                ASSERT_EQ(actual.m_pixels, expected.m_pixels) << "coded " << coded << " at " << x << "," << y;
            }
}

TEST_F(SpriteDrawTest, HalfSizeOutlineStaysInsideTheClipAndLeavesTheSpriteDrawable)
{
    const uint16_t blue = 0x001F;
    const SRect window{0, 1, 12, 9};
    for (const SRect* source : {(const SRect*)nullptr, &window})
        for (auto [x, y] : POSITIONS)
        {
            // A new coded sprite for every position, because the half-size outline turns it raw
            // and a shared one would be coded for the first draw alone.
            CSprite coded;
            MakeRaw(coded, m_model.rows, 0, PALETTE);
            ASSERT_GT(coded.Compress(), 0u);
            Surface actual = MakeSurface(), expected = MakeSurface();
            coded.DrawOutlineHalf(&actual.m_desc, x, y, source, blue);
            ModelOutlineHalf(m_model, expected, x, y, source, blue);
            ASSERT_EQ(actual.m_pixels, expected.m_pixels) << "at " << x << "," << y;
            // This must hold at (27, 17) too, where no pixel is visible: the change to raw does
            // not depend on anything being drawn.
            EXPECT_EQ(coded.m_state, SPRITE_RAW);

            // Raw now, and every operation still draws it.
            Surface again = MakeSurface(), model = MakeSurface();
            coded.DrawOutline(&again.m_desc, x, y, source, blue);
            ModelOutline(m_model, model, x, y, source, blue);
            ASSERT_EQ(again.m_pixels, model.m_pixels) << "at " << x << "," << y;
        }
}

// Points the global r_antialiasing at the fixture's own setting while a test runs, so that a test
// can switch smoothing off through m_setting.
class SpriteSmoothTest : public SpriteDrawTest
{
  protected:
    void SetUp() override
    {
        SpriteDrawTest::SetUp();
        m_saved = r_antialiasing;
        r_antialiasing = &m_setting;
    }
    // The pointer has to go back before the fixture is destroyed, or the global would point at a
    // member that no longer exists.
    void TearDown() override { r_antialiasing = m_saved; }

    // Every surface pixel gets its own colour, so each blend shows which two met.
    static Surface Distinct()
    {
        Surface s = MakeSurface();
        // Green holds 3y, at most 57, and so tells the row; blue holds (x + y) % 32, which differs
        // for all 30 columns of a row. Red loses its top bit from x = 16 on, which does no harm
        // because the other two already tell the pixels apart.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                s.At(x, y) = uint16_t((x * 2) << 11 | (y * 3) << 5 | (x + y) % 32);
        return s;
    }

    // Each channel is averaged apart and rounded down, so no carry runs into its neighbour. 0x0884
    // holds 1, 4, 4 and 0x18C6 holds 3, 6, 6, which gives 2, 5, 5 or 0x10A5.
    static uint16_t Average(uint16_t a, uint16_t b)
    {
        auto channel = [&](int shift, int mask)
        { return ((((a >> shift) & mask) + ((b >> shift) & mask)) / 2) << shift; };
        return uint16_t(channel(11, 0x1f) | channel(5, 0x3f) | channel(0, 0x1f));
    }

    CCVar m_setting{"r_antialiasing", 1.0f, 0};
    CCVar* m_saved = nullptr;
};

TEST_F(SpriteSmoothTest, BlendsWhereTheMaskTurnsOnAndOff)
{
    // A one-pixel-wide vertical line at x = 10.
    CSprite line;
    MakeRaw(line, {{1}, {1}, {1}}, 0, PALETTE);
    Surface before = Distinct();
    Surface s = before;
    line.SmoothEdges(&s.m_desc, 10, 5, nullptr, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
        {
            uint16_t want = before.At(x, y);
            if (y >= 5 && y < 8 && x == 10)
                want = Average(before.At(10, y), before.At(9, y));
            // Column 11 is the first transparent pixel after the line. It is averaged with column
            // 10 as it was before its own blend, so blends do not build on each other along a row.
            if (y >= 5 && y < 8 && x == 11)
                want = Average(before.At(11, y), before.At(10, y));
            ASSERT_EQ(s.At(x, y), want) << x << "," << y;
        }

    // With the setting at 0 neither call may change the surface, plain or mirrored, so both can
    // share one.
    m_setting.SetInt(0);
    Surface off = before;
    line.SmoothEdges(&off.m_desc, 10, 5, nullptr, 0);
    m_raw.SmoothEdges(&off.m_desc, 4, 4, nullptr, 1);
    EXPECT_EQ(off.m_pixels, before.m_pixels);
}

TEST_F(SpriteSmoothTest, AColumnOnTheClipEdgeBlendsWithThePixelLeftOfTheClip)
{
    // A one-pixel-wide opaque column at x = 3, the surface's clip left: pixel 3 is
    // blended with pixel 2, which lies outside the clip rectangle and stays as it is.
    CSprite line;
    MakeRaw(line, {{1}, {1}}, 0, PALETTE);
    Surface s = MakeSurface();
    for (int y = 0; y < 20; ++y)
    {
        s.At(2, y) = 0x0884;
        s.At(3, y) = 0x18C6;
    }
    line.SmoothEdges(&s.m_desc, 3, 5, nullptr, 0);
    for (int y = 5; y < 7; ++y)
    {
        EXPECT_EQ(s.At(3, y), 0x10A5) << y;
        EXPECT_EQ(s.At(2, y), 0x0884) << y;
    }
    // Row 4 lies just above the sprite and has no opaque pixel, so nothing is blended there.
    EXPECT_EQ(s.At(3, 4), 0x18C6);
}

TEST_F(SpriteSmoothTest, MatchesTheRowWalkAtEveryClippedPosition)
{
    const SRect window{1, 0, 12, 9};
    for (bool coded : {false, true})
        for (int mirrored : {0, 1})
            for (auto [x, y] : POSITIONS)
            {
                Surface actual = Distinct();
                Sprite(coded).SmoothEdges(&actual.m_desc, x, y, &window, mirrored);

                // The model: the drawn mask, then each row of the widened rectangle
                // walked with the expected value switching at every blend.
                Surface expected = Distinct();
                const Surface before = Distinct();
                // Starts all false, so everything around the visible picture counts as
                // transparent. Opacity goes by index, as in the masks, so index 6 is opaque here.
                std::vector<std::vector<bool>> opaque(20, std::vector<bool>(30, false));
                for (int sy = window.top; sy < window.bottom; ++sy)
                    for (int sx = window.left; sx < window.right; ++sx)
                    {
                        int X = mirrored ? x + (window.right - 1 - sx) : x + sx - window.left;
                        int Y = y + sy - window.top;
                        if (expected.InClip(X, Y))
                            opaque[Y][X] = m_model.rows[sy][sx] != 0;
                    }
                // ModelClip knows nothing of mirroring. That is enough here because the window
                // lies wholly inside the sprite, so the mirrored picture fills the same rectangle.
                auto clip = ModelClip(expected, m_model, x, y, &window);
                if (clip)
                {
                    SRect d = clip->first;
                    // Widened by one pixel except at column or row 0; pixels
                    // outside the clip rectangle (left 3, top 2, right 27, bottom 17)
                    // are read but never changed.
                    int x0 = d.left > 0 ? d.left - 1 : d.left;
                    int y0 = d.top > 0 ? d.top - 1 : d.top;
                    // The walk goes one row and one column past the picture but stops at the clip.
                    // At (20, 6) the picture would reach column 30; d.right is 27 and the last
                    // column looked at is 26, so a run touching the right edge gets no blend
                    // behind it.
                    for (int Y = y0; Y < std::min(d.bottom + 1, 17); ++Y)
                    {
                        // Each row starts by looking for an opaque pixel, whatever state the row
                        // above ended in.
                        bool want = true;
                        for (int X = x0; X < std::min(d.right + 1, 27); ++X)
                            if (opaque[Y][X] == want)
                            {
                                if (X >= 3 && Y >= 2)
                                    expected.At(X, Y) =
                                        Average(before.At(X, Y), before.At(X == x0 ? X : X - 1, Y));
                                want = !want;
                            }
                    }
                }
                ASSERT_EQ(actual.m_pixels, expected.m_pixels)
                    << "coded " << coded << " mirrored " << mirrored << " at " << x << "," << y;
            }
}

TEST_F(SpriteDrawTest, NothingIsDrawnWithoutAPictureOrASurface)
{
    CSprite empty;
    Surface s = MakeSurface();
    const std::vector<uint16_t> before = s.m_pixels;
    EXPECT_EQ(empty.DrawToSurface(&s.m_desc, 5, 5, nullptr, 1), 0);
    empty.DrawOutline(&s.m_desc, 5, 5, nullptr, 1);
    empty.DrawOutlineHalf(&s.m_desc, 5, 5, nullptr, 1);
    empty.SmoothEdges(&s.m_desc, 5, 5, nullptr, 1);
    EXPECT_EQ(s.m_pixels, before);

    EXPECT_EQ(m_raw.DrawToSurface(nullptr, 5, 5, nullptr, 1), 0);
    // A copy, so that s keeps its pixel pointer for the later draws.
    SSurfaceDesc noBits = s.m_desc;
    noBits.bits = nullptr;
    EXPECT_EQ(m_raw.DrawToSurface(&noBits, 5, 5, nullptr, 1), 0);
    // Gives no result to compare; getting past the call is the check.
    m_raw.DrawOutline(&noBits, 5, 5, nullptr, 1);
    // Left 8 lies beyond right 3, which counts as an empty window.
    const SRect inverted{8, 2, 3, 6};
    EXPECT_EQ(m_raw.DrawToSurface(&s.m_desc, 5, 5, &inverted, 1), 0);
    // The right edge, INT32_MAX - 2 + 13, does not fit 32 bits, and the draw must still find
    // nothing to show. The model is not asked here, since its own int sums would overflow.
    EXPECT_EQ(m_raw.DrawToSurface(&s.m_desc, INT32_MAX - 2, INT32_MIN + 1, nullptr, 1), 0);
    EXPECT_EQ(s.m_pixels, before);
}
} // namespace
