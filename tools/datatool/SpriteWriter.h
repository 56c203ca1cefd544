// Writers of the two picture formats the sprite loader reads (.csx and 8-bit .bmp),
// for test fixtures and the demo pictures. Fields can be overridden to write broken
// files on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support
{
struct SCsxPicture
{
    std::vector<uint32_t> palette; // 0x00RRGGBB
    uint32_t transparentColour = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> rowOffsets; // one per row, into data
    std::vector<uint8_t> data;        // the coded rows
    // Written instead of the real palette count or data size when not negative.
    int64_t paletteCountField = -1;
    int64_t dataSizeField = -1;
};

// Appends one coded row, taking its offset.
void AddCodedRow(SCsxPicture& picture, const std::vector<uint8_t>& coded);
// Appends rows of raw pixels (width a row) coded one pixel an item: 'i' for the
// transparent index, 'k' before a value that reads as a code. Independent of the
// loader's own coder on purpose.
void AddPlainRows(SCsxPicture& picture, const std::vector<uint8_t>& pixels, uint8_t transparentIndex);
// The same rows coded with runs: 'l' n for transparent runs, 'j' v n for runs of a
// value (n at most 255), single pixels as AddPlainRows writes them.
void AddRunRows(SCsxPicture& picture, const std::vector<uint8_t>& pixels, uint8_t transparentIndex);
std::string WriteCsx(const SCsxPicture& picture);

struct SBmpPicture
{
    std::vector<uint32_t> palette; // 0x00RRGGBB
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // rows from the top, width bytes each
    uint32_t infoSize = 40;      // 124 writes the newest header
    // Written instead of the real pixel-data offset when not negative.
    int64_t dataOffsetField = -1;
};

std::string WriteBmp(const SBmpPicture& picture);
} // namespace testing_support
