// The .pak writer (layout in host/FileSystem.cpp). Members are written in the
// order given, right after the directory.
#include "PakWriter.h"

#include "runtime/ByteReader.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace
{
// Builds an archive in memory as a header, a directory and the member bodies, and reads and writes
// whole files. BuildPak walks the members twice: the directory stores absolute offsets, so its
// full size must be known before the first body is placed. Archive errors are thrown, while the
// file functions return false.
void AppendU32(std::string& out, uint32_t value)
{
    uint8_t bytes[4];
    StoreU32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

std::string Deflate(const std::string& data, int level)
{
    // An upper bound for the buffer; compress2 replaces it with the real size, to which the string
    // is then cut.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    packed.resize(size);
    return packed;
}
} // namespace

std::string BuildPak(const std::vector<SPakMember>& members, int zlibLevel)
{
    std::string directory;
    std::string body;
    std::size_t directorySize = 0;
    for (const SPakMember& member : members)
    {
        if (member.name.size() > 127)
            throw std::runtime_error("member name longer than 127 characters: " + member.name);
        // Three 32-bit fields and the name. With the 12-byte header, a single member "a.txt" makes
        // a directory of 17 bytes and data from byte 29.
        directorySize += 12 + member.name.size();
    }
    std::size_t dataStart = 12 + directorySize;
    for (const SPakMember& member : members)
    {
        std::size_t offset = dataStart + body.size();
        if (offset > UINT32_MAX || member.data.size() > UINT32_MAX)
            throw std::runtime_error("archive too large");
        AppendU32(directory, static_cast<uint32_t>(member.name.size()));
        directory += member.name;
        // The directory holds the unpacked size, and its offset points at the marker word before
        // the data. A packed body adds its packed size behind the marker.
        AppendU32(directory, static_cast<uint32_t>(member.data.size()));
        AppendU32(directory, static_cast<uint32_t>(offset));
        if (member.packed)
        {
            std::string packed = Deflate(member.data, zlibLevel);
            AppendU32(body, 1);
            AppendU32(body, static_cast<uint32_t>(packed.size()));
            body += packed;
        }
        else
        {
            AppendU32(body, 0);
            body += member.data;
        }
    }
    std::string archive = "PAK ";
    AppendU32(archive, 0);
    AppendU32(archive, static_cast<uint32_t>(members.size()));
    // This order must match the dataStart sum, or the stored offsets would be wrong.
    return archive + directory + body;
}

// Lowers ASCII letters only and turns slashes round: "Data/Map.LVL" becomes "data\map.lvl".
// BuildPak does not call it.
std::string PakMemberName(const std::string& name)
{
    std::string result = name;
    for (char& c : result)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '/')
            c = '\\';
    }
    return result;
}

bool WriteBinaryFile(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing can still fail while flushing, so its result counts; it stands first so that the
    // file is closed after a short write too.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

bool ReadBinaryFile(const std::string& path, std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes.clear();
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.append(chunk, got);
    // A read of 0 bytes means either the end or an error, and this must be asked before closing.
    bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}
