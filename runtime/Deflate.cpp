// zlib streams through libdeflate: one compressor per level and one decompressor
// per thread, made on first use and kept, so that a save or a level change does
// not set up the large match finder of level 9 each time.
#include "runtime/Deflate.h"

#include <libdeflate.h>

#include <cstring>

namespace
{
constexpr int MAX_LEVEL = 12;

struct SCompressors
{
    libdeflate_compressor* byLevel[MAX_LEVEL + 1] = {};
    libdeflate_decompressor* decompressor = nullptr;
    ~SCompressors()
    {
        for (libdeflate_compressor* compressor : byLevel)
            libdeflate_free_compressor(compressor);
        libdeflate_free_decompressor(decompressor);
    }
};

SCompressors& Compressors()
{
    static thread_local SCompressors compressors;
    return compressors;
}
// The stream of no data as zlib writes it, 8 bytes: the header with the level's
// hint, one empty block of fixed codes, and the checksum 1.
std::size_t EmptyStream(void* out, std::size_t room, int level)
{
    if (room < 8)
        return 0;
    const unsigned char hint = level < 2 ? 0x01 : level < 6 ? 0x5E : level == 6 ? 0x9C : 0xDA;
    const unsigned char stream[8] = {0x78, hint, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(out, stream, sizeof(stream));
    return sizeof(stream);
}
} // namespace

std::size_t ZlibBound(std::size_t raw)
{
    return libdeflate_zlib_compress_bound(nullptr, raw);
}

std::size_t ZlibCompress(const void* in, std::size_t size, void* out, std::size_t room, int level)
{
    if (level < 0 || level > MAX_LEVEL)
        return 0;
    libdeflate_compressor*& compressor = Compressors().byLevel[level];
    if (compressor == nullptr)
        compressor = libdeflate_alloc_compressor(level);
    if (compressor == nullptr)
        return 0;
    if (size == 0)
        return EmptyStream(out, room, level);
    return libdeflate_zlib_compress(compressor, in, size, out, room);
}

bool ZlibDecompress(const void* in, std::size_t size, void* out, std::size_t raw)
{
    libdeflate_decompressor*& decompressor = Compressors().decompressor;
    if (decompressor == nullptr)
        decompressor = libdeflate_alloc_decompressor();
    if (decompressor == nullptr)
        return false;
    unsigned char sink = 0;
    return libdeflate_zlib_decompress(decompressor, in, size, raw != 0 ? out : &sink, raw, nullptr) ==
           LIBDEFLATE_SUCCESS;
}
