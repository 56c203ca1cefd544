// The savegame header's reader and writer and the check of a whole file (the
// layout is in SaveFile.h). The check reads every length against what is left
// before it trusts it, and inflates the body and each cache entry once.
#include "runtime/SaveFile.h"

#include "runtime/ByteReader.h"
#include "runtime/Deflate.h"
#include "runtime/PathComponent.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t BLOCK_FRAME = 12;
constexpr uint32_t SUBSTREAM_HEADER = 8;
// A cache entry takes at least a name length, one character, its size and the
// two words of its substream.
constexpr std::size_t LEAST_ENTRY = 4 + 1 + 4 + SUBSTREAM_HEADER;
// Deflate packs no more than about 1032 bytes into one; a raw size beyond what
// the packed bytes could hold is refused before anything is allocated for it.
constexpr uint64_t MAX_RATIO = 1032;

bool Refuse(std::string* reason, const char* text)
{
    if (reason != nullptr)
        *reason = text;
    return false;
}

// Whether a zlib stream of packed bytes inflates to exactly raw bytes; they go to
// out when given (room for raw bytes), else into scratch room of this thread.
bool InflatesTo(const uint8_t* packed, uint32_t packedSize, uint32_t raw, uint8_t* out)
{
    if (raw > CMemStream::MAX_UNPACKED_SIZE || raw > uint64_t{packedSize} * MAX_RATIO + 64)
        return false;
    static thread_local std::vector<uint8_t> scratch;
    if (out == nullptr && raw != 0)
    {
        if (scratch.size() < raw)
            scratch.resize(raw);
        out = scratch.data();
    }
    return ZlibDecompress(packed, packedSize, out, raw);
}

// A compressed substream at the reader: its two sizes, then whether it inflates;
// into the body when one is given.
bool SubstreamInflates(CByteReader& reader, CMemStream* body)
{
    uint32_t raw = 0;
    uint32_t packed = 0;
    if (!reader.ReadU32(raw) || !reader.ReadU32(packed) || packed > reader.Remaining())
        return false;
    uint8_t* out = nullptr;
    if (body != nullptr && raw != 0)
    {
        if (raw > CMemStream::MAX_UNPACKED_SIZE || raw > uint64_t{packed} * MAX_RATIO + 64 ||
            body->Reserve(raw) == nullptr)
            return false;
        out = body->GetData();
    }
    else if (body != nullptr)
        body->Release();
    if (!InflatesTo(reader.Current(), packed, raw, out))
        return false;
    reader.Skip(packed);
    if (body != nullptr)
    {
        body->m_size = raw;
        body->m_position = 0;
    }
    return true;
}

bool BlocksFit(const uint8_t* data, std::size_t size)
{
    CByteReader reader(data, size);
    bool info = false;
    while (!reader.AtEnd())
    {
        if (reader.Remaining() < BLOCK_FRAME)
            return false;
        info = info || std::memcmp(reader.Current(), "BT_INFO ", 8) == 0;
        reader.Skip(8);
        uint32_t length = 0;
        reader.ReadU32(length);
        if (!reader.Skip(length))
            return false;
    }
    return info;
}

bool CacheFits(CByteReader& reader, std::vector<SSaveCacheEntry>* entries)
{
    uint32_t count = 0;
    if (!reader.ReadU32(count) || count > reader.Remaining() / LEAST_ENTRY)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t length = 0;
        if (!reader.ReadU32(length) || length > MAX_SAVED_LEVEL_NAME || length > reader.Remaining())
            return false;
        const std::string name(reinterpret_cast<const char*>(reader.Current()), length);
        reader.Skip(length);
        if (name.find('\0') != std::string::npos || !IsPlainPathComponent(name.c_str(), MAX_SAVED_LEVEL_NAME))
            return false;
        uint32_t entrySize = 0;
        if (!reader.ReadU32(entrySize) || entrySize < SUBSTREAM_HEADER || entrySize > reader.Remaining())
            return false;
        const auto offset = static_cast<uint32_t>(reader.Position());
        CByteReader entry(reader.Current(), entrySize);
        if (!SubstreamInflates(entry, nullptr))
            return false;
        reader.Skip(entrySize);
        if (entries != nullptr)
            entries->push_back(SSaveCacheEntry{name, offset, entrySize});
    }
    return reader.AtEnd();
}
} // namespace

bool ReadSaveHeader(const uint8_t* data, std::size_t size, SSaveHeader* out)
{
    CByteReader reader(data, size);
    if (size < SAVE_HEADER_SIZE)
        return false;
    reader.ReadBytes(out->m_magic, sizeof(out->m_magic));
    reader.ReadU32(out->m_version);
    for (uint16_t& field : out->m_saveTime)
        reader.ReadU16(field);
    reader.ReadBytes(out->m_description, sizeof(out->m_description));
    return true;
}

void WriteSaveHeader(const SSaveHeader& header, uint8_t out[SAVE_HEADER_SIZE])
{
    std::memcpy(out, header.m_magic, sizeof(header.m_magic));
    StoreU32(out + 20, header.m_version);
    for (int i = 0; i < 8; ++i)
    {
        out[24 + 2 * i] = static_cast<uint8_t>(header.m_saveTime[i]);
        out[25 + 2 * i] = static_cast<uint8_t>(header.m_saveTime[i] >> 8);
    }
    std::memcpy(out + 40, header.m_description, sizeof(header.m_description));
}

SSaveHeader MakeSaveHeader(const char* description, const uint16_t saveTime[8])
{
    SSaveHeader header{};
    std::memcpy(header.m_magic, SAVE_MAGIC, sizeof(SAVE_MAGIC));
    header.m_version = SAVE_VERSION;
    std::memcpy(header.m_saveTime, saveTime, sizeof(header.m_saveTime));
    if (description != nullptr)
        std::strncpy(header.m_description, description, sizeof(header.m_description) - 1);
    return header;
}

bool CheckSaveFile(const uint8_t* data, std::size_t size, std::string* reason, SSaveContents* contents)
{
    SSaveHeader header{};
    if (data == nullptr || !ReadSaveHeader(data, size, &header) ||
        std::memcmp(header.m_magic, SAVE_MAGIC, sizeof(SAVE_MAGIC)) != 0)
        return Refuse(reason, "not a savegame");
    if (header.m_version != SAVE_VERSION)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "version %u", header.m_version);
        return Refuse(reason, text);
    }
    CByteReader reader(data + SAVE_HEADER_SIZE, size - SAVE_HEADER_SIZE);
    CBlockStream scratch;
    CMemStream& body = contents != nullptr ? contents->m_body : scratch;
    if (!SubstreamInflates(reader, &body) || !BlocksFit(body.GetData(), body.GetSize()))
    {
        body.Release();
        return Refuse(reason, "damaged body");
    }
    std::vector<SSaveCacheEntry> entries;
    if (!CacheFits(reader, &entries))
    {
        body.Release();
        return Refuse(reason, "damaged level cache");
    }
    if (contents != nullptr)
    {
        for (SSaveCacheEntry& entry : entries)
            entry.m_offset += SAVE_HEADER_SIZE;
        contents->m_entries = std::move(entries);
    }
    return true;
}
