// Writers of the .csx and 8-bit .bmp pictures the sprite loader reads.
#include "SpriteWriter.h"

namespace testing_support
{
namespace
{
// Builds .csx and 8-bit .bmp pictures in memory, with words stored low byte first. For a .csx the
// caller sets the size and palette, then AddPlainRows or AddRunRows codes the pixels and passes
// each row to AddCodedRow, which collects offsets and bytes in the picture, and WriteCsx puts it
// all out. WriteBmp needs no such steps and works from the raw pixels.
void PutU16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8 & 0xFF));
}

void PutU32(std::string& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}
} // namespace

// The offset is taken before the bytes are added, so it marks the row's start and the first row
// has 0. Rows must be added from the top down. The bytes are not checked, so a caller can add any
// coding.
void AddCodedRow(SCsxPicture& picture, const std::vector<uint8_t>& coded)
{
    picture.rowOffsets.push_back(static_cast<uint32_t>(picture.data.size()));
    picture.data.insert(picture.data.end(), coded.begin(), coded.end());
}

void AddPlainRows(SCsxPicture& picture, const std::vector<uint8_t>& pixels, uint8_t transparentIndex)
{
    // Leftover pixels that do not fill a row are ignored. The width is the step of this loop and
    // must be at least 1.
    for (std::size_t start = 0; start + picture.width <= pixels.size(); start += picture.width)
    {
        std::vector<uint8_t> coded;
        for (uint32_t i = 0; i < picture.width; ++i)
        {
            uint8_t v = pixels[start + i];
            if (v == transparentIndex)
            {
                coded.push_back('i');
                continue;
            }
            // The values of 'i' to 'l' (105 to 108) are codes, so a pixel with such a value gets a
            // 'k' before it: 106 becomes 'k' 106. The transparent index was handled above and
            // needs none.
            if (v >= 'i' && v <= 'l')
                coded.push_back('k');
            coded.push_back(v);
        }
        AddCodedRow(picture, coded);
    }
}

// Codes each row by itself, with runs of two or more equal pixels shortened. The row 0 0 0 7 7 106
// with 0 transparent becomes 'l' 3, 'j' 7 2, 'k' 106.
void AddRunRows(SCsxPicture& picture, const std::vector<uint8_t>& pixels, uint8_t transparentIndex)
{
    for (std::size_t start = 0; start + picture.width <= pixels.size(); start += picture.width)
    {
        std::vector<uint8_t> coded;
        for (uint32_t i = 0; i < picture.width;)
        {
            const uint8_t v = pixels[start + i];
            uint32_t n = 1;
            // The count has to fit in a byte, so 300 equal pixels become runs of 255 and 45. A run
            // also stops at the end of its row.
            while (n < 255 && i + n < picture.width && pixels[start + i + n] == v)
                ++n;
            if (n >= 2)
            {
                // The value after 'j' needs no 'k', since its place already tells what it is.
                if (v == transparentIndex)
                    coded.insert(coded.end(), {'l', uint8_t(n)});
                else
                    coded.insert(coded.end(), {'j', v, uint8_t(n)});
            }
            else if (v == transparentIndex)
                coded.push_back('i');
            else
            {
                if (v >= 'i' && v <= 'l')
                    coded.push_back('k');
                coded.push_back(v);
            }
            i += n;
        }
        AddCodedRow(picture, coded);
    }
}

std::string WriteCsx(const SCsxPicture& picture)
{
    std::string out;
    // A count of 0 or more replaces the real one in this word only; the whole palette still
    // follows.
    PutU32(out, static_cast<uint32_t>(picture.paletteCountField >= 0 ? picture.paletteCountField
                                                                     : int64_t(picture.palette.size())));
    PutU32(out, picture.transparentColour);
    for (uint32_t entry : picture.palette)
        PutU32(out, entry);
    PutU32(out, picture.width);
    PutU32(out, picture.height);
    // The offsets are written as collected, so the height should equal the number of rows added.
    for (uint32_t offset : picture.rowOffsets)
        PutU32(out, offset);
    PutU32(out, static_cast<uint32_t>(picture.dataSizeField >= 0 ? picture.dataSizeField
                                                                 : int64_t(picture.data.size())));
    out.append(picture.data.begin(), picture.data.end());
    return out;
}

std::string WriteBmp(const SBmpPicture& picture)
{
    // Rows of a .bmp are padded to a multiple of 4 bytes: width 6 takes 8.
    const uint32_t stride = (picture.width + 3) & ~3u;
    const uint32_t paletteBytes = static_cast<uint32_t>(picture.palette.size() * 4);
    // An override changes the header word only; the pixels stay right behind the palette.
    const uint32_t dataOffset = picture.dataOffsetField >= 0 ? static_cast<uint32_t>(picture.dataOffsetField)
                                                             : 14 + picture.infoSize + paletteBytes;
    const uint32_t imageSize = stride * picture.height;
    std::string out = "BM";
    PutU32(out, 14 + picture.infoSize + paletteBytes + imageSize);
    PutU32(out, 0);
    PutU32(out, dataOffset);
    PutU32(out, picture.infoSize);
    PutU32(out, picture.width);
    PutU32(out, picture.height);
    PutU16(out, 1); // planes
    PutU16(out, 8); // bits a pixel
    PutU32(out, 0); // no compression
    PutU32(out, imageSize);
    PutU32(out, 2835); // 72 dots an inch
    PutU32(out, 2835);
    PutU32(out, static_cast<uint32_t>(picture.palette.size()));
    PutU32(out, 0);
    // The fields so far take 14 + 40 bytes. A larger infoSize is filled up with zeros, a smaller
    // one cuts fields off.
    out.resize(14 + picture.infoSize, '\0');
    // Low byte first gives the blue, green, red order of a .bmp palette; the mask keeps the fourth
    // byte 0.
    for (uint32_t entry : picture.palette)
        PutU32(out, entry & 0x00FFFFFF);
    // A .bmp with a positive height stores its bottom row first. The test before the decrement
    // ends the unsigned count at 0.
    for (uint32_t r = picture.height; r-- > 0;)
    {
        std::size_t start = std::size_t(r) * picture.width;
        // Padding and pixels missing from a short vector are both written as 0.
        for (uint32_t i = 0; i < stride; ++i)
            out.push_back(i < picture.width && start + i < picture.pixels.size()
                              ? static_cast<char>(picture.pixels[start + i])
                              : '\0');
    }
    return out;
}
} // namespace testing_support
