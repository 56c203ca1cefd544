// Loading sprites: .csx and 8-bit .bmp files through the file system, the choice
// between them, the transparent colour, and refusal of broken files.
#include "SpriteFixture.h"
#include "TestSupport.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

using namespace testing_support;

namespace
{
using Bytes = std::vector<uint8_t>;

// 4 x 3, black transparent, magenta at entry 5; the second row codes runs.
SCsxPicture SmallCsx()
{
    SCsxPicture p;
    p.palette = {0x000000, 0x112233, 0x445566, 0x778899, 0xAABBCC, 0xFF00FF};
    p.transparentColour = 0x000000;
    p.width = 4;
    p.height = 3;
    AddPlainRows(p, {0, 1, 2, 0}, 0);
    // Here 'j' with 5 and 2 gives two pixels of index 5, the 3 stands for itself and 'i' gives one
    // transparent pixel, so the row shows 5, 5, 3, 0.
    AddCodedRow(p, {'j', 5, 2, 3, 'i'});
    AddPlainRows(p, {5, 4, 4, 4}, 0);
    return p;
}
// What SmallCsx must show, row by row from the top. Index 0 is transparent in the file, and index
// 5 is the magenta that a caller may ask for instead.
const Bytes SMALL_PIXELS = {0, 1, 2, 0, 5, 5, 3, 0, 5, 4, 4, 4};

// Writes the value lowest byte first, as .bmp headers store it: 1077 is 0x435 and becomes the
// bytes 35 04 00 00. It replaces four bytes without lengthening the string, so offset + 3 must lie
// inside it.
void Patch32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (8 * i));
}

// The pixels a raw or coded sprite shows, as palette indices.
Bytes Decoded(CSprite& sprite)
{
    // m_pRowOffsets holds pointers into the coded data, so the end of that data minus the row's
    // pointer is the number of bytes the row may use. DecodeRow gets this limit and must return
    // the full width. The check is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    if (sprite.m_state == SPRITE_RLE)
    {
        Bytes out(sprite.m_width * sprite.m_height);
        for (uint32_t r = 0; r < sprite.m_height; ++r)
            EXPECT_EQ(sprite.DecodeRow(sprite.m_pRowOffsets[r],
                                       uint32_t(sprite.m_pRle + sprite.m_rleSize - sprite.m_pRowOffsets[r]),
                                       out.data() + r * sprite.m_width),
                      sprite.m_width);
        return out;
    }
    return std::vector<uint8_t>(sprite.m_pPixels, sprite.m_pPixels + sprite.m_width * sprite.m_height);
}

// The tests of refused loads share one pattern: LoadKnown fills the sprite, the number of live
// blocks is noted, the load fails, and then blocks, open handles and pixels must be as before. The
// count has to be taken after LoadKnown, because the known picture holds blocks of its own.
class SpriteLoadTest : public SpriteTestBase
{
  protected:
    // A sprite that already holds a picture, to see that failed loads leave it alone.
    void LoadKnown(CSprite& sprite)
    {
        SBmpPicture known;
        known.palette = {0x010101, 0x020202};
        known.width = 2;
        known.height = 2;
        known.pixels = {1, 0, 0, 1};
        m_fs.Add("known.bmp", WriteBmp(known));
        ASSERT_EQ(sprite.LoadBmp("known"), SPRITE_OK);
    }
};

TEST_F(SpriteLoadTest, CsxKeepsCodedRowsOrDecodesThem)
{
    m_fs.Add("pics\\small.csx", WriteCsx(SmallCsx()));
    for (int keep : {1, 0})
    {
        CSprite sprite;
        ASSERT_EQ(sprite.LoadCsx("pics\\small", &FORMAT_565, keep, nullptr), SPRITE_OK);
        EXPECT_EQ(sprite.m_state, keep ? SPRITE_RLE : SPRITE_RAW);
        // A sprite has one of the two buffers and not both: coded rows when they are kept, plain
        // pixels when they are decoded.
        EXPECT_EQ(keep ? sprite.m_pPixels : sprite.m_pRle, nullptr);
        // The caller leaves out the extension; the loader adds it, and the description shows the
        // completed name.
        EXPECT_STREQ(sprite.m_description, "pics\\small.csx");
        EXPECT_EQ(sprite.m_width, 4u);
        EXPECT_EQ(sprite.m_height, 3u);
        EXPECT_EQ(sprite.m_paletteCount, 6);
        EXPECT_EQ(sprite.m_transparentIndex, 0);
        EXPECT_EQ(Decoded(sprite), SMALL_PIXELS);
        EXPECT_EQ(std::memcmp(&sprite.m_format, &FORMAT_565, sizeof(SPixelFormat)), 0);
        // Magenta in 5-6-5: red 31 << 11 plus blue 31 gives 0xF81F.
        EXPECT_EQ(sprite.m_pPalette16[5], 0xF81F);
        EXPECT_EQ(sprite.m_pPalette16[255], 0); // room for every index, past the count too
        EXPECT_EQ(m_fs.OpenHandles(), 0);
    }
}

TEST_F(SpriteLoadTest, BrokenCsxFilesAreRefusedAndChangeNothing)
{
    struct SCase
    {
        const char* name;
        std::function<void(SCsxPicture&)> breakIt;
    };
    const SCase cases[] = {
        {"palette count 0", [](SCsxPicture& p) { p.paletteCountField = 0; }},
        {"palette count 257", [](SCsxPicture& p) { p.paletteCountField = 257; }},
        {"palette past the end", [](SCsxPicture& p) { p.paletteCountField = 200; }},
        {"data size 0", [](SCsxPicture& p) { p.dataSizeField = 0; }},
        {"data size past the end", [](SCsxPicture& p) { p.dataSizeField = int64_t(p.data.size()) + 1; }},
        {"width 0", [](SCsxPicture& p) { p.width = 0; }},
        {"height 0", [](SCsxPicture& p) { p.height = 0; }},
        {"height beyond the offsets", [](SCsxPicture& p) { p.height = 100000; }},
        {"too many pixels",
         [](SCsxPicture& p)
         {
             // 2^20 x 2^7 makes 2^27 pixels. The offset table grows to 128 entries along with the
             // height, so a table that is too short is not the reason for the refusal.
             p.width = 1u << 20;
             p.height = 1u << 7;
             p.rowOffsets.resize(128);
         }},
        {"row offset past the data", [](SCsxPicture& p) { p.rowOffsets[1] = uint32_t(p.data.size()); }},
        {"item past the data",
         [](SCsxPicture& p)
         {
             // The data now ends with 'j' and a single value, where a run needs two. A decoder
             // that did not check the end would read past the data.
             p.data.back() = 'j';
             p.data.push_back(4);
         }},
        {"row codes too few pixels", [](SCsxPicture& p) { p.width = 5; }},
        {"run overruns the row", [](SCsxPicture& p) { p.width = 1; }},
        {"file cut short",
         [](SCsxPicture& p)
         {
             // The size is set to the full length before the last byte goes, so the header
             // promises one byte more than the file holds.
             p.dataSizeField = int64_t(p.data.size());
             p.data.pop_back();
         }},
    };
    for (const SCase& c : cases)
    {
        // A new valid picture for each case, so that the changes do not add up and each refusal
        // has its own cause.
        SCsxPicture picture = SmallCsx();
        c.breakIt(picture);
        m_fs.Add("broken.csx", WriteCsx(picture));
        CSprite sprite;
        LoadKnown(sprite);
        size_t live = m_manager->Live();
        EXPECT_EQ(sprite.LoadCsx("broken", &FORMAT_565, 1, nullptr), SPRITE_ERROR_FILE) << c.name;
        EXPECT_EQ(m_manager->Live(), live) << c.name;
        EXPECT_EQ(m_fs.OpenHandles(), 0) << c.name;
        EXPECT_EQ(sprite.m_state, SPRITE_RAW) << c.name;
        EXPECT_EQ(Decoded(sprite), (Bytes{1, 0, 0, 1})) << c.name;
    }
    // A missing file gives the same error, and a sprite that held nothing stays empty.
    CSprite sprite;
    EXPECT_EQ(sprite.LoadCsx("missing", &FORMAT_565, 1, nullptr), SPRITE_ERROR_FILE);
    EXPECT_EQ(sprite.m_state, SPRITE_EMPTY);
}

TEST_F(SpriteLoadTest, RefusedBlocksLeaveNothingBehind)
{
    m_fs.Add("small.csx", WriteCsx(SmallCsx()));
    SBmpPicture bmp;
    bmp.palette = {0, 0xFF00FF};
    bmp.width = 3;
    bmp.height = 2;
    bmp.pixels = {1, 0, 1, 0, 1, 0};
    m_fs.Add("small.bmp", WriteBmp(bmp));
    for (auto load : {std::function<uint32_t(CSprite&)>(
                          [](CSprite& s) { return s.LoadCsx("small", &FORMAT_565, 1, nullptr); }),
                      std::function<uint32_t(CSprite&)>([](CSprite& s) { return s.LoadBmp("small"); })})
    {
        int refusals = 0;
        // Each round lets one more block through: the first refuses the first request, the next
        // the second, until the load gets all it asks for. Every point where the load can run out
        // of memory is reached in turn, and each time it must give back what it had already taken.
        for (int allowed = 0;; ++allowed)
        {
            CSprite sprite;
            LoadKnown(sprite);
            size_t live = m_manager->Live();
            m_manager->m_refuseAfter = m_manager->m_allocs + allowed;
            uint32_t result = load(sprite);
            // -1 lets every request through again, and it is set before the checks so that they
            // are not refused memory themselves.
            m_manager->m_refuseAfter = -1;
            if (result == SPRITE_OK)
                break;
            ++refusals;
            EXPECT_EQ(result, SPRITE_ERROR_MEMORY);
            EXPECT_EQ(m_manager->Live(), live);
            EXPECT_EQ(m_fs.OpenHandles(), 0);
            EXPECT_EQ(Decoded(sprite), (Bytes{1, 0, 0, 1}));
            // Ends the test if the load keeps failing, since the loop has no other limit.
            ASSERT_LT(allowed, 20);
        }
        // A load that succeeded at once would skip all the checks above; at least four refusals
        // show that they ran.
        EXPECT_GE(refusals, 4);
    }
}

TEST_F(SpriteLoadTest, ReloadingReleasesTheEarlierPicture)
{
    m_fs.Add("small.csx", WriteCsx(SmallCsx()));
    for (int keep : {1, 0})
    {
        CSprite sprite;
        ASSERT_EQ(sprite.LoadCsx("small", &FORMAT_565, keep, nullptr), SPRITE_OK);
        // The blocks of one loaded picture. Loading again into the same sprite, through LoadCsx or
        // Load, must end at this number; a higher one means that the earlier picture was kept.
        size_t once = m_manager->Live();
        ASSERT_EQ(sprite.LoadCsx("small", &FORMAT_565, keep, nullptr), SPRITE_OK);
        EXPECT_EQ(m_manager->Live(), once);
        ASSERT_EQ(sprite.Load("small", &FORMAT_565, 0, keep), 0u);
        EXPECT_EQ(m_manager->Live(), once);
    }
}

TEST_F(SpriteLoadTest, DescriptionIsCutAt131Characters)
{
    std::string name(200, 'n');
    // The file is stored and opened under its full name of 204 characters. The cut applies to the
    // description alone, and here it takes the extension with it.
    m_fs.Add(name + ".csx", WriteCsx(SmallCsx()));
    CSprite sprite;
    ASSERT_EQ(sprite.LoadCsx(name.c_str(), &FORMAT_565, 1, nullptr), SPRITE_OK);
    EXPECT_EQ(std::string(sprite.m_description), name.substr(0, 131));
}

TEST_F(SpriteLoadTest, CallersColourBecomesTheTransparentOne)
{
    // The file's transparent colour is black; the loaders ask for magenta (entry 5).
    m_fs.Add("small.csx", WriteCsx(SmallCsx()));
    const Bytes remapped = SMALL_PIXELS; // same indices; index 0 is now an ordinary black pixel
    for (int keep : {1, 0})
    {
        CSprite sprite;
        ASSERT_EQ(sprite.Load("small", &FORMAT_565, 0xFF00FF, keep), 0u);
        EXPECT_EQ(sprite.m_transparentIndex, 5);
        EXPECT_EQ(sprite.m_state, keep ? SPRITE_RLE : SPRITE_RAW);
        if (keep)
        {
            // Coded again: magenta pixels are transparent codes, black ones are written.
            Bytes written(12, 0xEE);
            // DecodeRowSpan leaves transparent pixels unwritten, so 0xEE remains where they are.
            // Row 1 gives 0xEE, 0xEE, 3, 0: its last pixel was transparent in the file and is now
            // written as index 0.
            for (uint32_t r = 0; r < 3; ++r)
                DecodeRowSpan(sprite.m_pRowOffsets[r], written.data() + r * 4, 0, 0, 4);
            EXPECT_EQ(written, (Bytes{0, 1, 2, 0, 0xEE, 0xEE, 3, 0, 0xEE, 4, 4, 4}));
        }
        // Full decoding still gives index 5 for the transparent pixels, so both forms show the
        // indices of the file.
        EXPECT_EQ(Decoded(sprite), remapped);
    }

    // A colour that is the file's own or not in the palette changes nothing.
    for (uint32_t colour : {0x000000u, 0x00FF00u})
    {
        CSprite sprite;
        ASSERT_EQ(sprite.Load("small", &FORMAT_565, colour, 1), 0u);
        EXPECT_EQ(sprite.m_transparentIndex, 0);
    }
}

// Entry i has i in red, 255 - i in green and 7 in blue, so no two entries are alike, and swapped
// channels or a shifted palette would show. At width 3 each row needs one byte of padding to reach
// four.
SBmpPicture Palette256Bmp()
{
    SBmpPicture p;
    for (uint32_t i = 0; i < 256; ++i)
        p.palette.push_back(i << 16 | (255 - i) << 8 | 7);
    p.width = 3;
    p.height = 2;
    p.pixels = {1, 2, 3, 250, 251, 252};
    return p;
}

TEST_F(SpriteLoadTest, BmpRowsArePlacedFromTheBottomUpAndPaddingIsSkipped)
{
    // The palette follows the information header, so its place moves with the size of that header.
    // A loader that counted on 40 bytes would read wrong entries for 108 and 124.
    for (uint32_t infoSize : {40u, 108u, 124u})
    {
        SBmpPicture picture = Palette256Bmp();
        picture.infoSize = infoSize;
        std::string bytes = WriteBmp(picture);
        if (infoSize == 40)
        {
            // 14 bytes of file header, 40 of information header and 256 x 4 of palette make 1078.
            EXPECT_EQ(bytes[10] | bytes[11] << 8, 1078);
        }
        m_fs.Add("pic.bmp", bytes);
        CSprite sprite;
        ASSERT_EQ(sprite.LoadBmp("pic"), SPRITE_OK) << infoSize;
        EXPECT_STREQ(sprite.m_description, "pic.bmp");
        EXPECT_EQ(sprite.m_paletteCount, 256);
        EXPECT_EQ(sprite.m_pPalette[1], 0x01FE07u);
        EXPECT_EQ(sprite.m_pPalette[255], 0xFF0007u);
        EXPECT_EQ(Decoded(sprite), (Bytes{1, 2, 3, 250, 251, 252}));
        EXPECT_EQ(sprite.m_state, SPRITE_RAW);
        // The row table exists for a raw sprite too, not just for a coded one.
        EXPECT_NE(sprite.m_pRowOffsets, nullptr);
        EXPECT_EQ(m_fs.OpenHandles(), 0);
    }
}

TEST_F(SpriteLoadTest, BrokenBmpFilesAreRefused)
{
    struct SCase
    {
        const char* name;
        std::function<void(std::string&)> breakIt;
        uint32_t code;
    };
    // The patched offsets are those of the .bmp headers: 10 is the data offset, 14 the information
    // header's size, 18 the width, 22 the height, 28 the bits a pixel and 30 the compression.
    // Unacceptable header values give SPRITE_ERROR_FORMAT, missing bytes SPRITE_ERROR_FILE. The
    // headers take 54 bytes, so a data offset of 1077 leaves 1023 bytes of palette, no whole
    // number of entries, and 54 + 1028 leaves 257 entries.
    const SCase cases[] = {
        {"palette size not a multiple of 4", [](std::string& b) { Patch32(b, 10, 1077); },
         SPRITE_ERROR_FORMAT},
        {"no BM", [](std::string& b) { b[1] = 'X'; }, SPRITE_ERROR_FORMAT},
        {"data inside the headers", [](std::string& b) { Patch32(b, 10, 50); }, SPRITE_ERROR_FORMAT},
        {"no palette", [](std::string& b) { Patch32(b, 10, 54); }, SPRITE_ERROR_FORMAT},
        {"palette beyond 256 entries", [](std::string& b) { Patch32(b, 10, 54 + 1028); },
         SPRITE_ERROR_FORMAT},
        {"huge data offset", [](std::string& b) { Patch32(b, 10, 0xFFFFFFF0); }, SPRITE_ERROR_FORMAT},
        {"short information header", [](std::string& b) { Patch32(b, 14, 12); }, SPRITE_ERROR_FORMAT},
        {"4 bits a pixel", [](std::string& b) { b[28] = 4; }, SPRITE_ERROR_FORMAT},
        {"run-length coded", [](std::string& b) { b[30] = 1; }, SPRITE_ERROR_FORMAT},
        {"width 0", [](std::string& b) { Patch32(b, 18, 0); }, SPRITE_ERROR_FORMAT},
        {"rows top first", [](std::string& b) { Patch32(b, 22, uint32_t(-2)); }, SPRITE_ERROR_FORMAT},
        {"too many pixels",
         [](std::string& b)
         {
             // 2^16 x 2^11 makes 2^27 pixels, as in the .csx case. The file holds just 8 bytes of
             // rows, yet the error is the one for the format: the size is judged before the rows
             // are missed.
             Patch32(b, 18, 1u << 16);
             Patch32(b, 22, 1u << 11);
         },
         SPRITE_ERROR_FORMAT},
        {"rows cut short", [](std::string& b) { b.resize(b.size() - 5); }, SPRITE_ERROR_FILE},
        {"more rows than the file holds", [](std::string& b) { Patch32(b, 22, 3); }, SPRITE_ERROR_FILE},
        {"headers cut short", [](std::string& b) { b.resize(40); }, SPRITE_ERROR_FILE},
    };
    for (const SCase& c : cases)
    {
        // The two rows take 8 bytes with their padding. Cutting 5 leaves less than one row, and a
        // height of 3 would need 12.
        std::string bytes = WriteBmp(Palette256Bmp());
        c.breakIt(bytes);
        m_fs.Add("broken.bmp", bytes);
        CSprite sprite;
        LoadKnown(sprite);
        size_t live = m_manager->Live();
        EXPECT_EQ(sprite.LoadBmp("broken"), c.code) << c.name;
        EXPECT_EQ(m_manager->Live(), live) << c.name;
        EXPECT_EQ(m_fs.OpenHandles(), 0) << c.name;
        EXPECT_EQ(Decoded(sprite), (Bytes{1, 0, 0, 1})) << c.name;
    }
}

TEST_F(SpriteLoadTest, LoadPrefersCsxThenFallsBackToBmp)
{
    SBmpPicture bmp;
    bmp.palette = {0xFF00FF, 0x102030, 0xFF00FF, 0x405060}; // magenta twice: the last one counts
    bmp.width = 3;
    bmp.height = 1;
    // Pixels 0 and 2 both show magenta, through different entries. Entry 2 becomes the transparent
    // one, and decoding must still give index 0 for the last pixel.
    bmp.pixels = {2, 1, 0};
    m_fs.Add("a.bmp", WriteBmp(bmp));
    for (int keep : {1, 0})
    {
        CSprite sprite;
        ASSERT_EQ(sprite.Load("a", &FORMAT_565, 0xFF00FF, keep), 0u);
        EXPECT_STREQ(sprite.m_description, "a.bmp");
        EXPECT_EQ(sprite.m_transparentIndex, 2);
        // LoadBmp alone leaves a raw sprite; Load codes the picture afterwards when the caller
        // wants coded rows.
        EXPECT_EQ(sprite.m_state, keep ? SPRITE_RLE : SPRITE_RAW);
        EXPECT_EQ(sprite.m_pPalette16[1], CSprite::ConvertColor(&FORMAT_565, 0x102030));
        EXPECT_EQ(Decoded(sprite), (Bytes{2, 1, 0}));
    }

    // A broken .csx beside it does not stop the .bmp.
    SCsxPicture broken = SmallCsx();
    broken.dataSizeField = 0;
    m_fs.Add("a.csx", WriteCsx(broken));
    CSprite fallback;
    EXPECT_EQ(fallback.Load("a", &FORMAT_565, 0xFF00FF, 1), 0u);
    EXPECT_STREQ(fallback.m_description, "a.bmp");

    // Adding the name again puts a valid file in place of the broken one. With both files
    // readable, the .csx wins.
    m_fs.Add("a.csx", WriteCsx(SmallCsx()));
    CSprite both;
    ASSERT_EQ(both.Load("a", &FORMAT_565, 0xFF00FF, 1), 0u);
    EXPECT_STREQ(both.m_description, "a.csx");

    CSprite none;
    // Load reports failure as a plain 1, here because neither file exists.
    EXPECT_EQ(none.Load("nothing", &FORMAT_565, 0xFF00FF, 1), 1u);
    EXPECT_EQ(m_fs.OpenHandles(), 0);
}

TEST_F(SpriteLoadTest, EveryLoadConvertsWithTheFormatItIsGiven)
{
    // Red starts at bit 10, and green has five bits instead of six.
    const SPixelFormat format555 = {10, 0x1f, 5, 0x1f, 0, 0x1f};
    m_fs.Add("small.csx", WriteCsx(SmallCsx()));
    CSprite sprite;
    ASSERT_EQ(sprite.Load("small", &format555, 0, 1), 0u);
    EXPECT_EQ(sprite.m_format.m_redShift, 10u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sprite.m_pPalette16[i], CSprite::ConvertColor(&format555, sprite.m_pPalette[i])) << i;
    // Red 31 << 10 plus blue 31; the same entry is 0xF81F in 5-6-5.
    EXPECT_EQ(sprite.m_pPalette16[5], 0x7C1F);
}

// ImageMagick, when it is installed: its convert writes the pictures and reads them
// back as text, which says which colour every pixel must show.
class ImageToolTest : public SpriteLoadTest
{
  protected:
    // Returns what the command printed, or an empty string when it could not be started or ended
    // with an error. Callers take an empty result as failure.
    static std::string Run(const std::string& command)
    {
        std::string output;
        if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r"))
        {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
                output.append(buffer, n);
            if (pclose(pipe) != 0)
                output.clear();
        }
        return output;
    }

    // "x,y: (r,g,b)  #RRGGBB ..." for every pixel.
    static std::map<std::pair<int, int>, uint32_t> PixelsAsText(const std::string& file)
    {
        std::map<std::pair<int, int>, uint32_t> pixels;
        std::istringstream lines(Run("convert '" + file + "' txt:-"));
        std::string line;
        while (std::getline(lines, line))
        {
            int x, y;
            unsigned colour;
            size_t hash = line.find('#');
            // Skips the heading line, which starts with '#', and any line without a position and a
            // colour. %6x takes the six digits of red, green and blue and leaves any digits after
            // them. A pixel skipped by mistake is noticed later, because the caller compares the
            // number of pixels with the sprite's size.
            if (line[0] == '#' || hash == std::string::npos ||
                std::sscanf(line.c_str(), "%d,%d:", &x, &y) != 2 ||
                std::sscanf(line.c_str() + hash + 1, "%6x", &colour) != 1)
                continue;
            pixels[{x, y}] = colour;
        }
        return pixels;
    }

    // The tool needs files on a real disk; AddFromDisk then brings each one into the in-memory
    // file system that the loader reads.
    testing_support::CTempDir m_dir;
};

TEST_F(ImageToolTest, LoadsEightBitFilesOfAnImageTool)
{
    if (Run("convert -version").find("ImageMagick") == std::string::npos)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    // More than 16 colours, or the tool writes fewer bits a pixel; odd widths for
    // the row padding; both the plain and the newest information header.
    const struct
    {
        const char* name;
        const char* arguments;
    } pictures[] = {
        {"gradient",
         "-size 5x20 gradient:red-blue -fill '#00FF00' -draw 'point 2,3' -type Palette -compress none BMP3:"},
        {"newest",
         "-size 7x18 gradient:yellow-navy -fill magenta -draw 'point 6,0' -type Palette -compress none BMP:"},
        {"wide", "-size 3x18 gradient:white-black -rotate 90 -fill magenta -draw 'point 0,0' -type Palette "
                 "-compress none BMP3:"},
    };
    for (const auto& p : pictures)
    {
        std::string file = m_dir.File(std::string(p.name) + ".bmp");
        // A convert that succeeds prints nothing, which looks like failure in Run's result, so the
        // echo gives it something to return.
        ASSERT_FALSE(Run(std::string("convert ") + p.arguments + "'" + file + "' && echo ok").empty())
            << p.name;
        auto expected = PixelsAsText(file);
        m_fs.AddFromDisk(std::string("pics\\") + p.name + ".bmp", file);

        CSprite sprite;
        // Loaded raw, so that the loop below can read m_pPixels directly.
        ASSERT_EQ(sprite.Load((std::string("pics\\") + p.name).c_str(), &FORMAT_565, 0xFF00FF, 0), 0u)
            << p.name;
        // Equal counts make sure that the comparison below covers the whole picture and not just
        // the lines that could be read.
        ASSERT_EQ(expected.size(), size_t(sprite.m_width) * sprite.m_height) << p.name;
        for (const auto& [at, colour] : expected)
        {
            uint8_t index = sprite.m_pPixels[at.second * sprite.m_width + at.first];
            ASSERT_EQ(sprite.m_pPalette[index] & 0xFFFFFF, colour)
                << p.name << " at " << at.first << "," << at.second;
        }
        // The gradient picture has no magenta, so there the requested colour finds no entry. The
        // other two have one magenta point each, at column 6 of the top row in newest and at
        // column 0 in wide.
        if (std::string(p.name) != "gradient")
        {
            EXPECT_EQ(sprite.m_pPalette[sprite.m_transparentIndex], 0xFF00FFu) << p.name;
            EXPECT_EQ(sprite.m_pPixels[p.name == std::string("newest") ? 6 : 0], sprite.m_transparentIndex);
        }
    }

    // What the same tool writes for few colours, or coded, is refused rather than misread.
    for (const char* arguments : {"-size 4x3 xc:red -fill blue -draw 'point 1,0' -type Palette BMP3:",
                                  "-size 5x20 gradient:red-blue -type Palette BMP3:"})
    {
        std::string file = m_dir.File("refused.bmp");
        ASSERT_FALSE(Run(std::string("convert ") + arguments + "'" + file + "' && echo ok").empty());
        m_fs.AddFromDisk("refused.bmp", file);
        CSprite sprite;
        // The first picture has two colours, for which the tool writes fewer than 8 bits a pixel.
        // The second leaves out -compress none and comes out run-length coded.
        EXPECT_EQ(sprite.LoadBmp("refused"), SPRITE_ERROR_FORMAT) << arguments;
    }
}
} // namespace
