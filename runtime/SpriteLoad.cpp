// Loading sprites from the game's files: the system's own .csx files and 8-bit .bmp
// files, both read whole through the file system and then taken apart with the
// bounded reader. A load builds the new picture apart and takes it over only once
// it is complete, so a failed load leaves the sprite as it was.
//
// .csx (every integer a little-endian u32):
//   palette count      1 to 256
//   transparent colour 0x00RRGGBB
//   palette            count entries of 0x00RRGGBB
//   width, height      both above 0
//   row offsets        height words: each row's start from the start of the data
//   data size          above 0
//   data               the run-length rows; each must code exactly width pixels
//                      inside the data
//
// .bmp (uncompressed, 8 bits a pixel):
//   0   "BM"
//   10  u32 offset of the pixel data
//   14  u32 size of the information header (40, or larger for newer headers)
//   18  u32 width, 22 u32 height (rows bottom first)
//   28  u16 bits a pixel: 8;  30 u32 compression: 0
//   14 + header size: the palette, 4 bytes an entry (blue, green, red, 0), up to the
//   pixel data; rows of width bytes, each padded to a multiple of 4.
#include "runtime/ByteReader.h"
#include "runtime/Services.h"
#include "runtime/Sprite.h"
#include "runtime/SpriteRle.h"
#include "runtime/api/IFileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace sprite_detail;

namespace
{
constexpr uint32_t BMP_HEADERS = 54;
constexpr uint32_t BMP_INFO_HEADER = 40;
// No valid picture of at most MAX_PIXELS pixels comes near this.
constexpr uint32_t MAX_FILE_SIZE = uint32_t(1) << 28;

// Opens "<name><extension>", copies the path into the description and reads the
// whole file; the handle is closed in every case.
uint32_t ReadPicture(const char* name, const char* extension, char* description, TBlock<uint8_t>& data,
                     uint32_t& size)
{
    char path[512];
    IFileSystem* fs = g_pFileSystem;
    int written = std::snprintf(path, sizeof(path), "%s%s", name != nullptr ? name : "", extension);
    if (fs == nullptr || written < 0 || written >= static_cast<int>(sizeof(path)))
        return SPRITE_ERROR_FILE;
    int handle = fs->Open(path, 0);
    if (handle == 0)
        return SPRITE_ERROR_FILE;
    // Longer paths are cut to what the description holds.
    std::size_t length = std::min<std::size_t>(std::strlen(path), CSprite::DESCRIPTION_LENGTH);
    std::memcpy(description, path, length);
    description[length] = '\0';
    uint32_t result = SPRITE_OK;
    size = fs->GetSize(handle);
    if (size == UINT32_MAX)
        result = SPRITE_ERROR_FILE;
    else if (size > MAX_FILE_SIZE)
        result = SPRITE_ERROR_MEMORY;
    else
    {
        data.reset(AllocZeroed<uint8_t>(size == 0 ? 1 : size));
        if (!data)
            result = SPRITE_ERROR_MEMORY;
        else if (fs->Read(data.get(), size, handle) != size)
            result = SPRITE_ERROR_FILE;
    }
    fs->Close(&handle);
    return result;
}

uint32_t LoadU16(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8;
}

bool FitsPixelLimit(uint32_t width, uint32_t height)
{
    return width != 0 && height != 0 && uint64_t(width) * height <= CSprite::MAX_PIXELS;
}
} // namespace

uint32_t CSprite::LoadCsx(const char* name, const SPixelFormat* format, int keepCompressed,
                          const uint32_t* colour)
{
    TBlock<uint8_t> file;
    uint32_t fileSize = 0;
    uint32_t result = ReadPicture(name, ".csx", m_description, file, fileSize);
    if (result != SPRITE_OK)
        return result;
    CByteReader in(file.get(), fileSize);

    uint32_t count = 0;
    uint32_t fileKey = 0;
    if (!in.ReadU32(count) || !in.ReadU32(fileKey) || count == 0 || count > MAX_PALETTE)
        return SPRITE_ERROR_FILE;
    CSprite fresh;
    fresh.m_pPalette = AllocZeroed<uint32_t>(MAX_PALETTE);
    fresh.m_pPalette16 = AllocZeroed<uint16_t>(PALETTE16_ENTRIES);
    if (fresh.m_pPalette == nullptr || fresh.m_pPalette16 == nullptr)
        return SPRITE_ERROR_MEMORY;
    for (uint32_t i = 0; i < count; ++i)
        if (!in.ReadU32(fresh.m_pPalette[i]))
            return SPRITE_ERROR_FILE;

    uint32_t width = 0;
    uint32_t height = 0;
    if (!in.ReadU32(width) || !in.ReadU32(height) || !FitsPixelLimit(width, height))
        return SPRITE_ERROR_FILE;
    if (in.Remaining() / 4 < height)
        return SPRITE_ERROR_FILE;
    const uint8_t* offsets = in.Current();
    in.Skip(uint64_t(height) * 4);
    uint32_t dataSize = 0;
    if (!in.ReadU32(dataSize) || dataSize == 0 || dataSize > in.Remaining())
        return SPRITE_ERROR_FILE;
    fresh.m_pRle = AllocZeroed<uint8_t>(uint64_t(dataSize) + 2);
    fresh.m_pRowOffsets = AllocZeroed<uint8_t*>(height);
    if (fresh.m_pRle == nullptr || fresh.m_pRowOffsets == nullptr)
        return SPRITE_ERROR_MEMORY;
    in.ReadBytes(fresh.m_pRle, dataSize);

    // Drawing walks rows without bounds, so every row is checked here once.
    const uint8_t* end = fresh.m_pRle + dataSize;
    for (uint32_t r = 0; r < height; ++r)
    {
        uint32_t offset = LoadU32(offsets + uint64_t(r) * 4);
        if (offset >= dataSize || !RowIsWhole(fresh.m_pRle + offset, end, width))
            return SPRITE_ERROR_FILE;
        fresh.m_pRowOffsets[r] = fresh.m_pRle + offset;
    }
    fresh.m_rleSize = dataSize;
    fresh.m_width = width;
    fresh.m_height = height;
    fresh.m_paletteCount = static_cast<int16_t>(count);
    fresh.m_transparentIndex = m_transparentIndex;
    fresh.m_state = SPRITE_RLE;
    Adopt(fresh);

    FindTransparentIndex(fileKey);
    if (!keepCompressed)
        Decompress();
    if (colour != nullptr && *colour != fileKey)
    {
        // The caller's colour becomes the transparent one; pixels of the file's own
        // transparent entry turn into ordinary pixels of its colour. Coded rows hold
        // transparency in their codes, so they are coded again around the change.
        int found = -1;
        for (uint32_t i = 0; i < count && found < 0; ++i)
            if (m_pPalette[i] == *colour)
                found = static_cast<int>(i);
        if (found >= 0 && (m_state == SPRITE_RAW || Decompress()))
        {
            m_transparentIndex = static_cast<int16_t>(found);
            if (keepCompressed)
                Compress();
        }
    }
    SetColorMasks(format);
    return SPRITE_OK;
}

uint32_t CSprite::LoadBmp(const char* name)
{
    TBlock<uint8_t> file;
    uint32_t fileSize = 0;
    uint32_t result = ReadPicture(name, ".bmp", m_description, file, fileSize);
    if (result != SPRITE_OK)
        return result;
    CByteReader in(file.get(), fileSize);

    uint8_t header[BMP_HEADERS];
    if (!in.ReadBytes(header, sizeof(header)))
        return SPRITE_ERROR_FILE;
    if (header[0] != 'B' || header[1] != 'M')
        return SPRITE_ERROR_FORMAT;
    const uint32_t dataOffset = LoadU32(header + 10);
    const uint32_t infoSize = LoadU32(header + 14);
    const uint32_t width = LoadU32(header + 18);
    const uint32_t height = LoadU32(header + 22);
    // Newer information headers are longer; the palette follows whichever there is.
    // Image tools also write 1- and 4-bit and run-length coded files, which would read
    // here as wrong pixels: those are refused.
    if (infoSize < BMP_INFO_HEADER || LoadU16(header + 28) != 8 || LoadU32(header + 30) != 0)
        return SPRITE_ERROR_FORMAT;
    const int64_t paletteStart = 14 + int64_t(infoSize);
    const int64_t paletteSize = int64_t(dataOffset) - paletteStart;
    if (paletteSize % 4 != 0 || paletteSize < 4 || paletteSize > 4 * MAX_PALETTE)
        return SPRITE_ERROR_FORMAT;
    const std::size_t paletteBytes = static_cast<std::size_t>(paletteSize);
    // A negative height (rows top first) reads as a huge one and ends here too.
    if (!FitsPixelLimit(width, height))
        return SPRITE_ERROR_FORMAT;
    const uint32_t count = static_cast<uint32_t>(paletteBytes / 4);
    if (!in.Skip(static_cast<std::size_t>(paletteStart - BMP_HEADERS)) || in.Remaining() < paletteBytes)
        return SPRITE_ERROR_FILE;
    const uint64_t stride = (uint64_t(width) + 3) & ~uint64_t(3);
    if (in.Remaining() - paletteBytes < stride * (height - 1) + width)
        return SPRITE_ERROR_FILE;

    CSprite fresh;
    fresh.m_pPixels = AllocZeroed<uint8_t>(uint64_t(width) * height);
    fresh.m_pPalette = AllocZeroed<uint32_t>(MAX_PALETTE);
    fresh.m_pPalette16 = AllocZeroed<uint16_t>(PALETTE16_ENTRIES);
    fresh.m_pRowOffsets = AllocZeroed<uint8_t*>(height);
    if (fresh.m_pPixels == nullptr || fresh.m_pPalette == nullptr || fresh.m_pPalette16 == nullptr ||
        fresh.m_pRowOffsets == nullptr)
        return SPRITE_ERROR_MEMORY;
    for (uint32_t i = 0; i < count; ++i)
        in.ReadU32(fresh.m_pPalette[i]);
    for (uint32_t r = 0; r < height; ++r)
    {
        in.ReadBytes(fresh.m_pPixels + uint64_t(height - 1 - r) * width, width);
        in.Skip(std::min<std::size_t>(stride - width, in.Remaining()));
    }
    fresh.m_width = width;
    fresh.m_height = height;
    fresh.m_paletteCount = static_cast<int16_t>(count);
    fresh.m_transparentIndex = m_transparentIndex;
    fresh.m_state = SPRITE_RAW;
    Adopt(fresh);
    return SPRITE_OK;
}

uint32_t CSprite::Load(const char* name, const SPixelFormat* format, uint32_t colour, int keepCompressed)
{
    if (LoadCsx(name, format, keepCompressed, &colour) == SPRITE_OK)
        return 0;
    if (LoadBmp(name) != SPRITE_OK)
        return 1;
    for (int i = m_paletteCount - 1; i >= 0; --i)
        if (m_pPalette[i] == colour)
        {
            m_transparentIndex = static_cast<int16_t>(i);
            break;
        }
    SetColorMasks(format);
    m_state = SPRITE_RAW;
    if (keepCompressed)
        Compress();
    return 0;
}
