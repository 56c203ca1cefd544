// Our writer of zip archives for the installer's tests: any name, attributes,
// sizes and CRC, stored or deflated data, data descriptors and bytes in front of
// the archive (a program image).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support
{
constexpr uint16_t ZIP_MADE_BY_UNIX = 0x031e;
constexpr uint16_t ZIP_MADE_BY_DOS = 0x0014;

struct SZipEntry
{
    std::string name;
    std::string data;
    bool deflate = true;
    // MS-DOS date (high 16 bits) and time: 2024-05-17 13:45:20.
    uint32_t dosDate = (44u << 25) | (5u << 21) | (17u << 16) | (13u << 11) | (45u << 5) | 10u;
    uint16_t versionMadeBy = ZIP_MADE_BY_UNIX;
    uint32_t externalAttributes = 0100644u << 16;
    // What the headers claim instead of the truth.
    std::optional<uint32_t> crc;
    std::optional<uint32_t> uncompressedSize;
    // Sizes and CRC after the data instead of in the local header.
    bool dataDescriptor = false;
};

// A directory entry: the name with its trailing '/', the directory bit set.
SZipEntry ZipDirectory(const std::string& name);
// A Unix symbolic link to the target.
SZipEntry ZipLink(const std::string& name, const std::string& target);

struct SZipImage
{
    std::string bytes;
    // Where things are, counted from the first byte of bytes.
    std::vector<std::size_t> localHeaders;
    std::vector<std::size_t> dataOffsets;
    std::size_t centralDirectory = 0;
    std::size_t endRecord = 0;
};

// The archive behind the prefix; its own offsets count from its first byte.
SZipImage BuildZip(const std::vector<SZipEntry>& entries, const std::string& prefix = std::string());

// Random bytes that do not compress, from a fixed seed.
std::string RandomBytes(std::size_t size, uint32_t seed);
} // namespace testing_support
