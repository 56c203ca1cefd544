// The host's file system over loose files and .pak archives.
//
// .pak archive (u32 little-endian, no alignment):
//   offset  size  content
//   0       4     "PAK "
//   4       4     version, 0
//   8       4     entry count n
//   12      ...   n directory records: u32 name length L (at most 127), L bytes of
//                 name (lower case, "\" between folders), u32 unpacked size,
//                 u32 offset of the member's data
// Member data at its offset: u32 packed flag (0 stored); stored: the bytes;
// packed: u32 packed size P, then P bytes of a zlib stream.
//
// Precedence: a loose file first (unless the caller asks for archives only); then
// the member of the highest update level, ties going to the archive mounted
// first. Archive member names are looked up with A-Z lowered and nothing else
// changed, so "/" never matches "\". Loose files are looked for inside the game
// folder only: a name that is absolute or has a ".." part skips the disk.
//
// A damaged archive is never half used: a bad header, a directory that does not
// fit the file or a bad record (a member that starts outside the file among them)
// keeps the whole archive out of the directory, and the console says which archive
// and why. A mounted archive stays open until shut-down and is read at offsets; a
// packed member is inflated in one call straight into its own block.
#include "host/FileSystem.h"

#include "platform/Directory.h"
#include "platform/Path.h"
#include "platform/ReadOnlyFile.h"
#include "runtime/Allocation.h"
#include "runtime/ByteReader.h"
#include "runtime/Exception.h"
#include "runtime/HostLink.h"
#include "runtime/Services.h"
#include "runtime/TextCopy.h"

#include <libdeflate.h>

#include <climits>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t PAK_HEADER_SIZE = 12;
constexpr uint32_t PAK_MIN_RECORD_SIZE = 12;
constexpr uint32_t PAK_MAX_RECORD_SIZE = 12 + CFileSystem::MAX_NAME_LENGTH;
constexpr uint32_t LOCATE_NAME_LENGTH = 259;
// The first read of a member takes its two words and this much more, so that most
// members come in one read; a member that packs worse than this is read again.
constexpr uint32_t FIRST_READ_SLACK = 64;
constexpr uint32_t FIRST_READ_MOST = 64 * 1024;
// Beyond an eighth more than its data, this much more than any deflate stream needs.
constexpr uint32_t STREAM_SLACK = 64 * 1024;
// The read buffer is kept between opens up to this size.
constexpr std::size_t KEPT_READ_BUFFER = 4u * 1024 * 1024;

int64_t FileLength(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    long length = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0)
        return -1;
    return length;
}

void LeaveOut(const char* path, const char* reason)
{
    HostPrint("Archive %s left out: %s", path, reason);
}

std::string FormatEntryReason(uint32_t index, uint32_t count, const char* name, const char* what)
{
    char text[320];
    if (name != nullptr)
        std::snprintf(text, sizeof(text), "entry %u of %u (%s) %s", index + 1, count, name, what);
    else
        std::snprintf(text, sizeof(text), "entry %u of %u %s", index + 1, count, what);
    return text;
}

struct SDirectoryRecord
{
    std::string name;
    uint32_t unpackedSize;
    uint32_t dataOffset;
};

// The n directory records of an open archive. On damage, false and the reason.
bool ReadDirectory(int file, uint64_t length, uint32_t count, std::vector<SDirectoryRecord>& records,
                   std::string& reason)
{
    uint64_t most = static_cast<uint64_t>(count) * PAK_MAX_RECORD_SIZE;
    uint64_t available = length > PAK_HEADER_SIZE ? length - PAK_HEADER_SIZE : 0;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(most < available ? most : available));
    if (!bytes.empty() &&
        plat::ReadAt(file, PAK_HEADER_SIZE, bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size()))
    {
        reason = "cannot be read";
        return false;
    }
    CByteReader reader(bytes.data(), bytes.size());
    records.clear();
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        SDirectoryRecord record;
        uint32_t nameLength = 0;
        if (!reader.ReadU32(nameLength) || nameLength > reader.Remaining())
        {
            reason = "directory cut";
            return false;
        }
        if (nameLength > CFileSystem::MAX_NAME_LENGTH)
        {
            reason = FormatEntryReason(i, count, nullptr, "has a name longer than 127 characters");
            return false;
        }
        record.name.assign(reinterpret_cast<const char*>(reader.Current()), nameLength);
        reader.Skip(nameLength);
        // A name with a zero byte in it could never be asked for.
        if (record.name.find('\0') != std::string::npos)
        {
            reason = FormatEntryReason(i, count, nullptr, "has a zero byte in its name");
            return false;
        }
        if (!reader.ReadU32(record.unpackedSize) || !reader.ReadU32(record.dataOffset))
        {
            reason = "directory cut";
            return false;
        }
        records.push_back(std::move(record));
    }
    // A member's first word, its packed flag, has to lie in the file; what follows
    // it is checked when the member is opened.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (static_cast<uint64_t>(records[i].dataOffset) + 4 > length)
        {
            reason = FormatEntryReason(i, count, records[i].name.c_str(), "leaves the file");
            return false;
        }
    }
    return true;
}
} // namespace

int PakUpdateLevel(const char* path)
{
    const char* stop = std::strchr(path, '.');
    if (stop == nullptr || std::strncmp(stop + 1, "update", 6) != 0)
        return 0;
    const char* next = std::strchr(stop + 7, '.');
    if (next == nullptr)
        return 0;
    int64_t level = 0;
    for (const char* p = next + 1; *p >= '0' && *p <= '9'; ++p)
    {
        level = level * 10 + (*p - '0');
        if (level > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(level);
}

CFileSystem::CFileSystem()
{
    std::memset(m_paks, 0, sizeof(m_paks));
    for (SPakInfo& pak : m_paks)
        pak.file = -1;
    std::memset(m_files, 0, sizeof(m_files));
    m_pInflater = libdeflate_alloc_decompressor();
}

CFileSystem::~CFileSystem()
{
    Shutdown();
    libdeflate_free_decompressor(m_pInflater);
}

void CFileSystem::AddPakDirectory(const char* folder)
{
    if (folder == nullptr)
        folder = "";
    std::vector<std::string> files = plat::ListFolderFiles(folder[0] != '\0' ? folder : "\\", ".pak");
    for (const std::string& file : files)
    {
        std::string path = std::string(folder) + "\\" + file;
        AddPak(path.c_str());
    }
    if (!files.empty())
        BuildDirectory();
}

void CFileSystem::AddPak(const char* path)
{
    if (path == nullptr)
        return;
    if (m_pakCount >= MAX_PAKS)
    {
        LeaveOut(path, "32 archives are mounted already");
        return;
    }
    if (std::strlen(path) >= sizeof(m_paks[0].path))
    {
        LeaveOut(path, "its path is too long");
        return;
    }
    int file = plat::OpenReadOnly(plat::ResolveExistingPath(path).c_str());
    if (file < 0)
    {
        LeaveOut(path, "cannot be opened");
        return;
    }
    uint8_t header[PAK_HEADER_SIZE];
    int64_t length = plat::ReadOnlyLength(file);
    bool whole = length >= 0 && plat::ReadAt(file, 0, header, sizeof(header)) == sizeof(header);
    const char* reason = nullptr;
    if (!whole || std::memcmp(header, "PAK ", 4) != 0)
        reason = "not an archive";
    else if (LoadU32(header + 4) != 0)
        reason = "an archive of another version";
    uint32_t count = reason == nullptr ? LoadU32(header + 8) : 0;
    // Every record takes at least 12 bytes, so a count the file cannot hold is damage;
    // the total over all archives must stay a count the directory can be made for.
    uint64_t least = PAK_HEADER_SIZE + static_cast<uint64_t>(count) * PAK_MIN_RECORD_SIZE;
    if (reason == nullptr && least > static_cast<uint64_t>(length))
        reason = "directory cut";
    else if (reason == nullptr && static_cast<uint64_t>(m_entryCount) + count > INT_MAX / sizeof(SPakEntry))
        reason = "too many entries";
    if (reason != nullptr)
    {
        plat::CloseReadOnly(file);
        LeaveOut(path, reason);
        return;
    }
    SPakInfo& pak = m_paks[m_pakCount];
    CopyCut(pak.path, sizeof(pak.path), path);
    pak.entryCount = count;
    pak.updateLevel = PakUpdateLevel(path);
    pak.file = file;
    pak.length = static_cast<uint64_t>(length);
    m_entryCount += static_cast<int>(count);
    ++m_pakCount;
}

void CFileSystem::BuildDirectory()
{
    m_nameIndex.Clear();
    SysFree(m_pEntries);
    m_pEntries =
        m_entryCount > 0
            ? static_cast<SPakEntry*>(SysAlloc(static_cast<std::size_t>(m_entryCount) * sizeof(SPakEntry)))
            : nullptr;
    if (m_pEntries == nullptr)
        return;
    std::memset(m_pEntries, 0, static_cast<std::size_t>(m_entryCount) * sizeof(SPakEntry));
    uint32_t k = 0;
    std::vector<SDirectoryRecord> records;
    std::string reason;
    for (int i = 0; i < m_pakCount; ++i)
    {
        SPakInfo& pak = m_paks[i];
        uint32_t first = k;
        k += pak.entryCount;
        if (pak.file < 0)
            continue;
        if (!ReadDirectory(pak.file, pak.length, pak.entryCount, records, reason))
        {
            // Left out once: the descriptor goes, and a later build skips it quietly.
            plat::CloseReadOnly(pak.file);
            pak.file = -1;
            LeaveOut(pak.path, reason.c_str());
            continue;
        }
        for (uint32_t r = 0; r < pak.entryCount; ++r)
        {
            uint32_t index = first + r;
            m_pEntries[index] = {records[r].unpackedSize, records[r].dataOffset, static_cast<uint32_t>(i)};
            uintptr_t existing = 0;
            const char* name = records[r].name.c_str();
            if (!m_nameIndex.Lookup(name, &existing) ||
                pak.updateLevel > m_paks[m_pEntries[existing].pakIndex].updateLevel)
                m_nameIndex.Set(name, index);
        }
    }
}

namespace
{
// Loose files are read from the game folder only: a name that is absolute or climbs
// with ".." may come from a data file or a peer and never reaches the disk.
bool StaysInGameFolder(const char* name)
{
    if (name[0] == '/' || name[0] == '\\' || (name[0] != '\0' && name[1] == ':'))
        return false;
    const char* part = name;
    for (;;)
    {
        std::size_t length = std::strcspn(part, "/\\");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        if (part[length] == '\0')
            return true;
        part += length + 1;
    }
}
} // namespace

int CFileSystem::LocateWithPath(const char* name, int* outIndex, int pakOnly, std::string* diskPath)
{
    if (name == nullptr)
        return LOCATED_NOWHERE;
    if (!pakOnly && StaysInGameFolder(name))
    {
        plat::EPathKind kind = plat::PATH_MISSING;
        std::string disk = plat::ResolveListedPath(name, &kind);
        if (kind == plat::PATH_FILE)
        {
            if (diskPath != nullptr)
                *diskPath = disk;
            return LOCATED_DISK;
        }
    }
    if (m_pEntries == nullptr)
        return LOCATED_NOWHERE;
    char lowered[LOCATE_NAME_LENGTH + 1];
    CopyCut(lowered, sizeof(lowered), name);
    for (char* p = lowered; *p != '\0'; ++p)
    {
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    }
    uintptr_t index = 0;
    if (!m_nameIndex.Lookup(lowered, &index))
        return LOCATED_NOWHERE;
    if (outIndex != nullptr)
        *outIndex = static_cast<int>(index);
    return LOCATED_PAK;
}

int CFileSystem::Locate(const char* name, int* outIndex, int pakOnly)
{
    return LocateWithPath(name, outIndex, pakOnly, nullptr);
}

int CFileSystem::Exists(const char* name, int pakOnly)
{
    return Locate(name, nullptr, pakOnly) != LOCATED_NOWHERE ? 1 : 0;
}

SOpenFile* CFileSystem::Slot(int handle)
{
    if (handle < 1 || handle >= MAX_FILES || !m_files[handle].inUse)
        return nullptr;
    return &m_files[handle];
}

void CFileSystem::FreeSlot(SOpenFile& slot)
{
    SysFree(slot.data);
    if (slot.file != nullptr)
        std::fclose(slot.file);
    std::memset(&slot, 0, sizeof(slot));
}

int CFileSystem::Open(const char* name, int pakOnly)
{
    int entry = 0;
    std::string disk;
    int where = LocateWithPath(name, &entry, pakOnly, &disk);
    if (where == LOCATED_NOWHERE)
        return 0;
    int handle = 1;
    while (handle < MAX_FILES && m_files[handle].inUse)
        ++handle;
    if (handle == MAX_FILES)
        return 0;
    SOpenFile& slot = m_files[handle];
    std::memset(&slot, 0, sizeof(slot));
    CopyCut(slot.name, sizeof(slot.name), name);
    slot.inUse = 1;
    if (where == LOCATED_PAK)
    {
        if (!LoadPakEntry(handle, entry))
        {
            FreeSlot(slot);
            return 0;
        }
        slot.inMemory = 1;
        return handle;
    }
    slot.file = std::fopen(disk.c_str(), "rb");
    int64_t length = slot.file != nullptr ? FileLength(slot.file) : -1;
    if (length < 0 || length > UINT32_MAX)
    {
        FreeSlot(slot);
        return 0;
    }
    slot.size = static_cast<uint32_t>(length);
    return handle;
}

int CFileSystem::LoadPakEntry(int slotIndex, int entryIndex)
{
    if (slotIndex < 1 || slotIndex >= MAX_FILES || m_pEntries == nullptr || entryIndex < 0 ||
        entryIndex >= m_entryCount)
        return 0;
    SOpenFile& slot = m_files[slotIndex];
    const SPakEntry& entry = m_pEntries[entryIndex];
    const SPakInfo& pak = m_paks[entry.pakIndex];
    if (pak.file < 0 || entry.unpackedSize > MAX_MEMBER_SIZE || entry.dataOffset >= pak.length)
        return 0;
    const uint64_t held = pak.length - entry.dataOffset;
    uint64_t want = 8 + static_cast<uint64_t>(entry.unpackedSize) + FIRST_READ_SLACK;
    want = want < FIRST_READ_MOST ? want : FIRST_READ_MOST;
    want = want < held ? want : held;
    uint8_t* buffer = ReadBuffer(static_cast<uint32_t>(want));
    int64_t got = buffer != nullptr ? plat::ReadAt(pak.file, entry.dataOffset, buffer, want) : -1;
    if (got < 4)
        return 0;
    const uint32_t packedFlag = LoadU32(buffer);
    uint8_t* data = nullptr;
    bool ok = true;
    if (packedFlag == 0)
    {
        // A stored member that the file cannot hold is damage, not a shorter file.
        ok = entry.unpackedSize <= held - 4;
        data =
            ok ? static_cast<uint8_t*>(SysAlloc(entry.unpackedSize != 0 ? entry.unpackedSize : 1)) : nullptr;
        ok = data != nullptr;
        if (ok && 4 + static_cast<uint64_t>(entry.unpackedSize) <= static_cast<uint64_t>(got))
            std::memcpy(data, buffer + 4, entry.unpackedSize);
        else if (ok)
            ok = plat::ReadAt(pak.file, entry.dataOffset + 4ull, data, entry.unpackedSize) ==
                 static_cast<int64_t>(entry.unpackedSize);
    }
    else
    {
        // The packed stream has to lie inside the archive.
        uint32_t packedSize = got >= 8 ? LoadU32(buffer + 4) : 0;
        ok = got >= 8 && packedSize <= held - 8;
        // No stream of the member's size is longer than this, so the bytes behind it,
        // which are not looked at, are not read either: a packed size that claims the
        // whole file costs no block of that size.
        const uint64_t longest = entry.unpackedSize + (entry.unpackedSize >> 3) + STREAM_SLACK;
        packedSize = packedSize < longest ? packedSize : static_cast<uint32_t>(longest);
        const uint8_t* packed = buffer + 8;
        if (ok && 8 + static_cast<uint64_t>(packedSize) > static_cast<uint64_t>(got))
        {
            uint8_t* whole = ReadBuffer(packedSize);
            ok = whole != nullptr && plat::ReadAt(pak.file, entry.dataOffset + 8ull, whole, packedSize) ==
                                         static_cast<int64_t>(packedSize);
            packed = whole;
        }
        data =
            ok ? static_cast<uint8_t*>(SysAlloc(entry.unpackedSize != 0 ? entry.unpackedSize : 1)) : nullptr;
        ok = data != nullptr && m_pInflater != nullptr;
        // A member is only good when its stream ends with exactly its size; bytes
        // behind the end of the stream are not looked at.
        std::size_t used = 0;
        ok = ok && libdeflate_zlib_decompress_ex(m_pInflater, packed, packedSize, data, entry.unpackedSize,
                                                 &used, nullptr) == LIBDEFLATE_SUCCESS;
    }
    if (m_readCapacity > KEPT_READ_BUFFER)
        ReleaseReadBuffer();
    if (!ok)
    {
        SysFree(data);
        return 0;
    }
    slot.data = data;
    slot.size = entry.unpackedSize;
    slot.position = 0;
    return 1;
}

uint8_t* CFileSystem::ReadBuffer(uint32_t size)
{
    if (size <= m_readCapacity && m_pReadBuffer != nullptr)
        return m_pReadBuffer;
    ReleaseReadBuffer();
    m_pReadBuffer = static_cast<uint8_t*>(SysAlloc(size != 0 ? size : 1));
    m_readCapacity = m_pReadBuffer != nullptr ? size : 0;
    return m_pReadBuffer;
}

void CFileSystem::ReleaseReadBuffer()
{
    SysFree(m_pReadBuffer);
    m_pReadBuffer = nullptr;
    m_readCapacity = 0;
}

uint32_t CFileSystem::Read(void* buffer, uint32_t count, int handle)
{
    SOpenFile* slot = Slot(handle);
    if (slot == nullptr || buffer == nullptr)
        return 0;
    if (slot->inMemory)
    {
        // A position outside the member, before its start or past its end, reads nothing.
        if (slot->data == nullptr || slot->position < 0 || slot->position >= slot->size)
            return 0;
        uint64_t left = slot->size - static_cast<uint64_t>(slot->position);
        uint32_t n = count < left ? count : static_cast<uint32_t>(left);
        std::memcpy(buffer, slot->data + slot->position, n);
        slot->position += n;
        return n;
    }
    // Kept: a disk read is all or nothing, and a count of 0 is a failure too; the
    // whole-file loaders compare the result with the size they asked for.
    if (count == 0 || std::fread(buffer, 1, count, slot->file) != count)
        return static_cast<uint32_t>(-1);
    return count;
}

int CFileSystem::Seek(int handle, int32_t offset, int origin)
{
    SOpenFile* slot = Slot(handle);
    if (slot == nullptr)
        return 0;
    if (slot->inMemory)
    {
        if (origin == 0)
            slot->position = offset;
        else if (origin == 1)
            slot->position += offset;
        else if (origin == 2)
            slot->position = static_cast<int64_t>(slot->size) + offset;
        return 1;
    }
    static const int kOrigins[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin >= 0 && origin < 3)
        std::fseek(slot->file, offset, kOrigins[origin]);
    return 1;
}

int32_t CFileSystem::Tell(int handle)
{
    SOpenFile* slot = Slot(handle);
    if (slot == nullptr)
        return -1;
    int64_t position = slot->inMemory ? slot->position : std::ftell(slot->file);
    if (position > INT32_MAX)
        return INT32_MAX;
    if (position < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(position);
}

uint32_t CFileSystem::GetSize(int handle)
{
    SOpenFile* slot = Slot(handle);
    return slot == nullptr ? UINT32_MAX : slot->size;
}

int CFileSystem::Eof(int handle)
{
    SOpenFile* slot = Slot(handle);
    if (slot == nullptr)
        return 1;
    int64_t position = slot->inMemory ? slot->position : std::ftell(slot->file);
    return position >= static_cast<int64_t>(slot->size) ? 1 : 0;
}

const char* CFileSystem::GetExtension(const char* name, char* out, uint32_t outSize)
{
    static const char kEmpty[] = "";
    const char* stop = name != nullptr ? std::strrchr(name, '.') : nullptr;
    const char* extension = stop != nullptr ? stop + 1 : kEmpty;
    if (out != nullptr && outSize != 0)
        CopyCut(out, outSize, extension);
    return extension;
}

void CFileSystem::Close(int* handle)
{
    if (handle == nullptr)
        return;
    SOpenFile* slot = Slot(*handle);
    if (slot == nullptr)
        return;
    FreeSlot(*slot);
    *handle = 0;
}

void CFileSystem::Shutdown()
{
    for (int handle = 1; handle < MAX_FILES; ++handle)
    {
        int copy = handle;
        Close(&copy);
    }
    for (int i = 0; i < m_pakCount; ++i)
    {
        plat::CloseReadOnly(m_paks[i].file);
        m_paks[i].file = -1;
    }
    SysFree(m_pEntries);
    m_pEntries = nullptr;
    ReleaseReadBuffer();
    // The index names entries that are gone now; a lookup after this finds nothing.
    m_nameIndex.Clear();
    m_pakCount = 0;
    m_entryCount = 0;
}

void CreateFileSystem()
{
    CFileSystem* fs = SYS_NEW CFileSystem;
    if (fs == nullptr)
        throw CException("Out of memory: can't create the file system");
    g_pFileSystem = fs;
    fs->AddPakDirectory("Data");
}

void DestroyFileSystem()
{
    // Start-up stores nothing but a CFileSystem here.
    CFileSystem* fs = static_cast<CFileSystem*>(g_pFileSystem);
    if (fs == nullptr)
        return;
    fs->Shutdown();
    delete fs;
    g_pFileSystem = nullptr;
}
