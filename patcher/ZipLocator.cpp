// Finds the zip archive behind a program image, bounded to the bytes read.
#include "patcher/ZipLocator.h"

#include "runtime/ByteReader.h"

#include <cstdio>
#include <vector>

namespace
{
constexpr uint32_t END_SIGNATURE = 0x06054b50;
constexpr uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::size_t END_SIZE = 22;
constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
// The fixed part only. A record with extra data behind it states a larger size, and ReadZip64
// refuses it.
constexpr std::size_t ZIP64_END_SIZE = 56;

// The low half comes first: halves 1 and 2 give 0x200000001. On false, out is untouched, but the
// reader may already stand behind the low half.
bool ReadU64(CByteReader& reader, uint64_t& out)
{
    uint32_t low = 0;
    uint32_t high = 0;
    if (!reader.ReadU32(low) || !reader.ReadU32(high))
        return false;
    // The cast must come before the shift, since a 32-bit value cannot be shifted by 32.
    out = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

// An offset out of reach gives 0, which equals none of the three signatures, so a failed read
// simply counts as no match.
uint32_t SignatureAt(const uint8_t* data, std::size_t size, std::size_t at)
{
    CByteReader reader(data, size);
    uint32_t signature = 0;
    if (!reader.Skip(at) || !reader.ReadU32(signature))
        return 0;
    return signature;
}

// The zip64 end record in front of the locator at tail offset 'at'.
bool ReadZip64(const uint8_t* tail, std::size_t tailSize, std::size_t locatorAt, uint64_t tailStart,
               SZipLocation& location, uint64_t& recordPosition)
{
    // Without this test the unsigned subtraction below would wrap to a huge offset.
    if (locatorAt < ZIP64_END_SIZE)
        return false;
    // The record's place is taken from the layout, not from the offset in the locator: that one
    // counts from the archive's first byte, which is not known until the prefix is.
    std::size_t recordAt = locatorAt - ZIP64_END_SIZE;
    CByteReader reader(tail, tailSize);
    uint32_t signature = 0;
    uint64_t recordSize = 0;
    uint64_t entriesHere = 0;
    // The size field leaves out the signature and itself, so 56 - 12 = 44 is expected. Skip(12)
    // then passes the versions and disk numbers to offset 24. A failure here may leave location
    // partly filled, so LocateZip passes its own local result.
    if (!reader.Skip(recordAt) || !reader.ReadU32(signature) || signature != ZIP64_END_SIGNATURE ||
        !ReadU64(reader, recordSize) || recordSize != ZIP64_END_SIZE - 12 || !reader.Skip(12) ||
        !ReadU64(reader, entriesHere) || !ReadU64(reader, location.entries) ||
        !ReadU64(reader, location.centralSize) || !ReadU64(reader, location.centralOffset))
        return false;
    // The directory now ends at this record, not at the plain end record, so the prefix must be
    // measured from here.
    recordPosition = tailStart + recordAt;
    location.zip64 = true;
    return true;
}
} // namespace

bool LocateZip(const uint8_t* tail, std::size_t tailSize, uint64_t fileSize, SZipLocation* location)
{
    // The size tests also keep fileSize - tailSize and tailSize - END_SIZE from wrapping.
    if (tail == nullptr || location == nullptr || tailSize > fileSize || tailSize < END_SIZE)
        return false;
    uint64_t tailStart = fileSize - tailSize;
    // Searched from the end, as the unzip library searches: the last signature wins.
    std::size_t lowest = tailSize > ZIP_END_SEARCH ? tailSize - ZIP_END_SEARCH : 0;
    // One above the last possible place, because the loop steps down before it looks. A tail of
    // 100 bytes is tested from 78 down to 0, and the unsigned index never passes below 0.
    std::size_t at = tailSize - END_SIZE + 1;
    bool found = false;
    while (at > lowest)
    {
        --at;
        if (SignatureAt(tail, tailSize, at) == END_SIGNATURE)
        {
            found = true;
            break;
        }
    }
    if (!found)
        return false;

    SZipLocation result;
    CByteReader reader(tail, tailSize);
    uint16_t entriesHere = 0;
    uint16_t entries = 0;
    uint32_t centralSize = 0;
    uint32_t centralOffset = 0;
    uint16_t commentLength = 0;
    // Skip(at + 8) passes the signature and both disk numbers. The comment must fit in what
    // remains, but bytes behind it are accepted.
    if (!reader.Skip(at + 8) || !reader.ReadU16(entriesHere) || !reader.ReadU16(entries) ||
        !reader.ReadU32(centralSize) || !reader.ReadU32(centralOffset) || !reader.ReadU16(commentLength) ||
        commentLength > reader.Remaining())
        return false;
    result.entries = entries;
    result.centralSize = centralSize;
    result.centralOffset = centralOffset;
    uint64_t recordPosition = tailStart + at;
    // Once a locator is present, its record must be readable. There is no falling back to the
    // short fields, which in a zip64 archive may hold only 0xFFFF or 0xFFFFFFFF as markers.
    if (at >= ZIP64_LOCATOR_SIZE &&
        SignatureAt(tail, tailSize, at - ZIP64_LOCATOR_SIZE) == ZIP64_LOCATOR_SIGNATURE)
    {
        if (!ReadZip64(tail, tailSize, at - ZIP64_LOCATOR_SIZE, tailStart, result, recordPosition))
            return false;
    }
    // The directory lies directly in front of the end record; a directory that
    // would start before the file, or a count that overflows, is no archive.
    if (result.centralOffset > UINT64_MAX - result.centralSize ||
        result.centralOffset + result.centralSize > recordPosition)
        return false;
    // With the record at 1500, the directory at 800 and 200 bytes long, the prefix is 1500 - 1000
    // = 500.
    result.prefix = recordPosition - (result.centralOffset + result.centralSize);
    if (result.prefix >= fileSize)
        return false;
    result.archiveSize = fileSize - result.prefix;
    *location = result;
    return true;
}

bool LocateZipFile(const char* path, SZipLocation* location)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    // Carried to the end so that each path after a successful open reaches fclose.
    bool ok = false;
    if (std::fseek(file, 0, SEEK_END) == 0)
    {
        long end = std::ftell(file);
        if (end > 0)
        {
            uint64_t fileSize = static_cast<uint64_t>(end);
            // A short file is read whole. One of 100,000 bytes is read from 34,367 on, its last
            // 65,633 bytes.
            std::size_t tailSize =
                fileSize < ZIP_TAIL_BYTES ? static_cast<std::size_t>(fileSize) : ZIP_TAIL_BYTES;
            std::vector<uint8_t> tail(tailSize);
            if (std::fseek(file, static_cast<long>(fileSize - tailSize), SEEK_SET) == 0 &&
                std::fread(tail.data(), 1, tailSize, file) == tailSize)
                ok = LocateZip(tail.data(), tailSize, fileSize, location);
        }
    }
    std::fclose(file);
    return ok;
}
