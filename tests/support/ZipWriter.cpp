// Zip archives for the installer's tests.
//
// Local header (30 bytes, name, data): sig 0x04034b50 | u16 needed | u16 flags |
// u16 method | u32 dos time and date | u32 crc | u32 compressed | u32 size |
// u16 name length | u16 extra length. Central entry (46 bytes, name): sig
// 0x02014b50 | u16 made by | u16 needed | u16 flags | u16 method | u32 dos |
// u32 crc | u32 compressed | u32 size | u16 name | u16 extra | u16 comment |
// u16 disk | u16 internal | u32 external | u32 local offset. End record (22 bytes).
#include "ZipWriter.h"

#include <zlib.h>

#include <random>

namespace testing_support
{
namespace
{
// Low byte first whatever the host's byte order, as zip demands; bits above the 16th are dropped.
// Through U32 the signature 0x04034b50 comes out as 50 4b 03 04, the "PK" a reader looks for.
void U16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void U32(std::string& out, uint32_t value)
{
    U16(out, value & 0xffff);
    U16(out, value >> 16);
}

std::string Deflate(const std::string& data)
{
    z_stream stream{};
    // The negative window size makes zlib write a raw deflate stream without its own header and
    // checksum, the form zip's method 8 holds.
    deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst case, so the single Z_FINISH call below has room for the whole
    // stream; total_out then cuts the string to what was written.
    std::string out(deflateBound(&stream, data.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}
} // namespace

SZipEntry ZipDirectory(const std::string& name)
{
    SZipEntry entry;
    entry.name = name;
    entry.deflate = false;
    // The high half is the Unix mode, a directory with rwxr-xr-x; 0x10 is the MS-DOS directory
    // bit. The name is taken as given, so the caller supplies the trailing '/'.
    entry.externalAttributes = (040755u << 16) | 0x10;
    return entry;
}

SZipEntry ZipLink(const std::string& name, const std::string& target)
{
    SZipEntry entry;
    entry.name = name;
    // A link has no field of its own in zip: its target path is the entry's data, and the mode
    // 0120777 marks it as a link.
    entry.data = target;
    entry.deflate = false;
    entry.externalAttributes = 0120777u << 16;
    return entry;
}

// Local headers with data and central entries grow in two strings, joined at the end. Offsets
// written into the archive leave the prefix out, while the positions in the image include it. With
// a 100-byte prefix and a first entry "a.txt", the central entry says 0, localHeaders holds 100
// and dataOffsets holds 135 (100 + 30 + 5).
SZipImage BuildZip(const std::vector<SZipEntry>& entries, const std::string& prefix)
{
    SZipImage image;
    std::string archive;
    std::string central;
    for (const SZipEntry& entry : entries)
    {
        std::string stored = entry.deflate ? Deflate(entry.data) : entry.data;
        // The CRC and size describe the data before compression. An override changes only what the
        // headers claim; the stored bytes and the compressed size stay true.
        uint32_t crc = entry.crc.value_or(static_cast<uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()))));
        uint32_t size = entry.uncompressedSize.value_or(static_cast<uint32_t>(entry.data.size()));
        uint16_t method = entry.deflate ? 8 : 0;
        uint16_t flags = entry.dataDescriptor ? 0x08 : 0;
        uint32_t offset = static_cast<uint32_t>(archive.size());
        image.localHeaders.push_back(prefix.size() + archive.size());
        U32(archive, 0x04034b50);
        U16(archive, 20);
        U16(archive, flags);
        U16(archive, method);
        U32(archive, entry.dosDate);
        // With a data descriptor the local header holds zeros and flag bit 3 tells the reader to
        // look behind the data. The central entry carries the real values either way.
        U32(archive, entry.dataDescriptor ? 0 : crc);
        U32(archive, entry.dataDescriptor ? 0 : static_cast<uint32_t>(stored.size()));
        U32(archive, entry.dataDescriptor ? 0 : size);
        U16(archive, static_cast<uint32_t>(entry.name.size()));
        U16(archive, 0);
        archive += entry.name;
        image.dataOffsets.push_back(prefix.size() + archive.size());
        archive += stored;
        if (entry.dataDescriptor)
        {
            U32(archive, 0x08074b50);
            U32(archive, crc);
            U32(archive, static_cast<uint32_t>(stored.size()));
            U32(archive, size);
        }
        U32(central, 0x02014b50);
        U16(central, entry.versionMadeBy);
        U16(central, 20);
        U16(central, flags);
        U16(central, method);
        U32(central, entry.dosDate);
        U32(central, crc);
        U32(central, static_cast<uint32_t>(stored.size()));
        U32(central, size);
        U16(central, static_cast<uint32_t>(entry.name.size()));
        U16(central, 0);
        U16(central, 0);
        U16(central, 0);
        U16(central, 0);
        U32(central, entry.externalAttributes);
        U32(central, offset);
        central += entry.name;
    }
    image.centralDirectory = prefix.size() + archive.size();
    // Taken before the central entries are appended, as afterwards archive.size() would be their
    // end.
    uint32_t centralOffset = static_cast<uint32_t>(archive.size());
    archive += central;
    image.endRecord = prefix.size() + archive.size();
    U32(archive, 0x06054b50);
    U16(archive, 0);
    U16(archive, 0);
    // The entry count is written twice, for this disk and for the whole archive, which are the
    // same here. Each keeps 16 bits, so the list must stay below 65536 entries.
    U16(archive, static_cast<uint32_t>(entries.size()));
    U16(archive, static_cast<uint32_t>(entries.size()));
    U32(archive, static_cast<uint32_t>(central.size()));
    U32(archive, centralOffset);
    U16(archive, 0);
    image.bytes = prefix + archive;
    return image;
}

std::string RandomBytes(std::size_t size, uint32_t seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same bytes with every
    // library; each byte is the low one of a draw.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xff);
    return bytes;
}
} // namespace testing_support
