// The unzipper of the update installer over the unzip library.
#include "patcher/Unzipper.h"

#include "patcher/EntryName.h"

#include "platform/CrashIo.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "runtime/ByteReader.h"
#include "runtime/TextCopy.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>

namespace
{
// The directory bit of the MS-DOS attributes, which are the low byte of an entry's external
// attributes.
constexpr uint32_t DOS_DIRECTORY = 0x10;

// The extension of the name's last part, without its dot; empty when it has none.
const char* ExtensionOf(const char* name)
{
    const char* part = std::strrchr(name, '\\');
    part = part != nullptr ? part + 1 : name;
    const char* dot = std::strrchr(part, '.');
    return dot != nullptr ? dot + 1 : "";
}

// A 32-bit size field filled with ones says that the real size is in the extra field with id
// ZIP64_EXTRA.
constexpr uint64_t ZIP64_MARK = 0xffffffff;
constexpr uint16_t ZIP64_EXTRA = 0x0001;

// Walks the extra field as blocks of id, length and data, skipping other ids. The value is put
// together from two 32-bit halves: low 0 and high 1 give 4294967296. A block whose length runs
// past the buffer ends the search with false.
bool ReadZip64Size(const uint8_t* extra, std::size_t size, ZPOS64_T& value)
{
    CByteReader reader(extra, size);
    uint16_t id = 0;
    uint16_t length = 0;
    while (reader.ReadU16(id) && reader.ReadU16(length) && length <= reader.Remaining())
    {
        uint32_t low = 0;
        uint32_t high = 0;
        if (id == ZIP64_EXTRA && length >= 8 && reader.ReadU32(low) && reader.ReadU32(high))
        {
            value = (static_cast<uint64_t>(high) << 32) | low;
            return true;
        }
        reader.Skip(length);
    }
    return false;
}

bool MatchesFilter(const SUnzipFileInfo& info, const char* extension)
{
    return strcasecmp(ExtensionOf(info.name), extension) == 0;
}

bool NoFilter(const char* extension)
{
    return extension == nullptr || *extension == '\0';
}

// Adds a separator only when the folder does not end in one, and none after an empty folder, which
// would turn a relative name into a rooted one.
std::string Join(const char* folder, const char* name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    return path + name;
}

// The disk path of the folder part of a translated path.
std::string ParentOf(const std::string& disk)
{
    std::size_t slash = disk.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : disk.substr(0, slash);
}

// True when the path's real location is the folder or lies below it.
bool IsInside(const std::string& realPath, const std::string& realFolder)
{
    // An empty string here is a path that could not be resolved, and it counts as outside.
    if (realPath.empty() || realFolder.empty())
        return false;
    if (realPath == realFolder)
        return true;
    // The closing slash keeps siblings apart: "/game2/a" starts with "/game" but not with
    // "/game/".
    std::string prefix = realFolder.back() == '/' ? realFolder : realFolder + '/';
    return realPath.compare(0, prefix.size(), prefix) == 0;
}

// Climbs until it meets something that exists, then makes the missing folders on the way back,
// parents first. With only "/g" present, "/g/a/b" makes "/g/a" and then "/g/a/b". Paths it made go
// into the set when one is given.
bool CreateDiskFolder(const std::string& disk, std::set<std::string>* made)
{
    if (disk.empty())
        return false;
    plat::EPathKind kind = plat::PATH_MISSING;
    // Something already there ends the climb; it is a success only if it is a folder, so a file in
    // the way fails the whole path.
    if (!plat::ResolveExistingPath(disk.c_str(), &kind).empty())
        return kind == plat::PATH_FOLDER;
    std::size_t slash = disk.rfind('/');
    if (slash == std::string::npos)
        return true;
    if (!CreateDiskFolder(slash == 0 ? std::string("/") : disk.substr(0, slash), made))
        return false;
    if (!plat::MakeFolder(disk.c_str()))
        return false;
    if (made != nullptr)
        made->insert(disk);
    return true;
}
} // namespace

// The result of the open is dropped; after a failure GetFileCount gives 0 and the output folder is
// empty.
CUnzipper::CUnzipper(const char* path)
{
    if (path != nullptr)
        OpenZip(path);
}

CUnzipper::~CUnzipper()
{
    CloseZip();
}

// Closes the current archive first, even when the new path is then refused, so a failed call never
// leaves the old one open.
bool CUnzipper::OpenZip(const char* path)
{
    CloseZip();
    if (path == nullptr || *path == '\0')
        return false;
    std::string full = plat::GetFullPath(path);
    // The output folder below is cut from this path and must fit its buffer together with the
    // terminator.
    if (full.empty() || full.size() >= UNZIP_MAX_PATH)
        return false;
    if (!LocateZipFile(full.c_str(), &m_location) || !m_source.OpenFile(full.c_str(), m_location.prefix))
        return false;
    if (!OpenSource())
        return false;
    // Only a dot after the last slash starts an extension: "/g/patch.zip" gives "/g/patch", while
    // "/g/v1.2/patch" stays whole.
    std::size_t slash = full.rfind('/');
    std::size_t dot = full.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        full.erase(dot);
    CopyCut(m_outputFolder, sizeof(m_outputFolder), full.c_str());
    return true;
}

// The archive's end record is searched for in the last ZIP_TAIL_BYTES at most, or in all of a
// smaller block. The output folder stays empty here, so UnzipFile needs an explicit folder.
bool CUnzipper::OpenZipMemory(const void* data, std::size_t size)
{
    CloseZip();
    if (data == nullptr)
        return false;
    std::size_t tail = size < ZIP_TAIL_BYTES ? size : ZIP_TAIL_BYTES;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!LocateZip(bytes + (size - tail), tail, size, &m_location))
        return false;
    m_source.OpenMemory(bytes + m_location.prefix, static_cast<std::size_t>(m_location.archiveSize));
    return OpenSource();
}

// Expects m_source to be open already. The library does its reading through the functions filled
// in here, and the name "archive" is only what it hands to the open function. On failure source
// and location are reset, so no half-open state remains.
bool CUnzipper::OpenSource()
{
    zlib_filefunc64_def functions;
    m_source.FillFunctions(&functions);
    m_archive = unzOpen2_64("archive", &functions);
    if (m_archive == nullptr)
    {
        m_source.Close();
        m_location = SZipLocation();
        return false;
    }
    return true;
}

// Returns false when no archive was open as well as when closing failed. The members are reset in
// both cases.
bool CUnzipper::CloseZip()
{
    bool ok = false;
    if (m_archive != nullptr)
    {
        // The library's handle goes before the source it reads through. An entry may still be open
        // after a broken-off read; if none is, the error returned is of no interest.
        unzCloseCurrentFile(m_archive);
        ok = unzClose(m_archive) == UNZ_OK;
    }
    m_archive = nullptr;
    m_source.Close();
    m_location = SZipLocation();
    m_outputFolder[0] = '\0';
    // The set describes one run over one archive; kept longer, it could hide files that others
    // have since put into those folders.
    m_madeFolders.clear();
    return ok;
}

uint32_t CUnzipper::GetFileCount()
{
    if (m_archive == nullptr)
        return 0;
    unz_global_info64 info;
    if (unzGetGlobalInfo64(m_archive, &info) != UNZ_OK)
        return 0;
    // A zip64 count can exceed 32 bits; it is capped rather than wrapped to a small number.
    return info.number_entry > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(info.number_entry);
}

// With a filter, the first entry is tested here and the search then goes on in GotoNextFile. An
// entry whose info cannot be read ends a filtered walk just as the end of the list does.
bool CUnzipper::GotoFirstFile(const char* extension)
{
    if (m_archive == nullptr)
        return false;
    if (NoFilter(extension))
        return unzGoToFirstFile(m_archive) == UNZ_OK;
    SUnzipFileInfo info;
    if (unzGoToFirstFile(m_archive) != UNZ_OK || !GetFileInfo(info))
        return false;
    if (MatchesFilter(info, extension))
        return true;
    return GotoNextFile(extension);
}

bool CUnzipper::GotoNextFile(const char* extension)
{
    if (m_archive == nullptr)
        return false;
    if (NoFilter(extension))
        return unzGoToNextFile(m_archive) == UNZ_OK;
    SUnzipFileInfo info;
    for (;;)
    {
        if (unzGoToNextFile(m_archive) != UNZ_OK || !GetFileInfo(info))
            return false;
        if (MatchesFilter(info, extension))
            return true;
    }
}

bool CUnzipper::GetFileInfo(SUnzipFileInfo& info)
{
    if (m_archive == nullptr)
        return false;
    // The clearing also supplies the terminators: the library is given one byte less than each
    // array holds and adds no 0 when the text fills that space. A name of exactly 260 characters
    // thus still ends at name[260].
    std::memset(&info, 0, sizeof(info));
    unz_file_info64 raw;
    if (unzGetCurrentFileInfo64(m_archive, &raw, info.name, UNZIP_MAX_PATH, m_extra, sizeof(m_extra),
                                info.comment, sizeof(info.comment) - 1) != UNZ_OK)
        return false;
    // The library leaves a size of zip64 form at its 32-bit mark; the real one
    // is the first number of the zip64 extra field.
    if (raw.uncompressed_size == ZIP64_MARK &&
        !ReadZip64Size(m_extra, raw.size_file_extra < sizeof(m_extra) ? raw.size_file_extra : sizeof(m_extra),
                       raw.uncompressed_size))
        return false;
    // A name is taken whole or not at all: a cut one would name another file.
    if (raw.size_filename > UNZIP_MAX_PATH || std::strlen(info.name) != raw.size_filename)
        return false;
    info.version = static_cast<uint32_t>(raw.version);
    info.versionNeeded = static_cast<uint32_t>(raw.version_needed);
    info.flags = static_cast<uint32_t>(raw.flag);
    info.compressionMethod = static_cast<uint32_t>(raw.compression_method);
    info.dosDate = static_cast<uint32_t>(raw.dosDate);
    info.crc = static_cast<uint32_t>(raw.crc);
    info.compressedSize = raw.compressed_size;
    info.uncompressedSize = raw.uncompressed_size;
    info.internalAttributes = static_cast<uint32_t>(raw.internal_fa);
    info.externalAttributes = static_cast<uint32_t>(raw.external_fa);
    // From here on names use one separator, which ExtensionOf, the filter and the ignorePath cut
    // rely on.
    for (char* c = info.name; *c; ++c)
    {
        if (*c == '/')
            *c = '\\';
    }
    info.isDirectory = (info.externalAttributes & DOS_DIRECTORY) != 0;
    std::size_t length = std::strlen(info.name);
    if (info.isDirectory && length > 0 && info.name[length - 1] == '\\')
        info.name[length - 1] = '\0';
    return true;
}

// Walks the entries with the library's own step instead of GotoNextFile, to tell the end of the
// list from an error. An archive without entries is a failure. Files written before a failing
// entry stay on disk, so cleaning up is left to the caller.
bool CUnzipper::UnzipTo(const char* folder, bool ignorePath)
{
    if (m_archive == nullptr || folder == nullptr || *folder == '\0' || !CreateFolder(folder) ||
        GetFileCount() == 0 || !GotoFirstFile(nullptr))
        return false;
    for (;;)
    {
        if (!UnzipFile(folder, ignorePath))
            return false;
        int next = unzGoToNextFile(m_archive);
        if (next == UNZ_END_OF_LIST_OF_FILE)
            return true;
        if (next != UNZ_OK)
            return false;
    }
}

// Checks the entry's name before any path is built from it and refuses symbolic links. ignorePath
// affects files only: "data\\a.pak" becomes "a.pak", while a directory entry is still made under
// its full path.
bool CUnzipper::UnzipFile(const char* folder, bool ignorePath)
{
    if (m_archive == nullptr)
        return false;
    if (folder == nullptr)
        folder = m_outputFolder;
    // An empty output folder fails here, before anything is read.
    if (!CreateFolder(folder))
        return false;
    SUnzipFileInfo info;
    if (!GetFileInfo(info) || !IsSafeEntryName(info.name, std::strlen(info.name)) ||
        IsUnixLinkEntry(info.version, info.externalAttributes))
        return false;
    if (info.isDirectory)
        return MakeFolders(Join(folder, info.name));
    const char* name = info.name;
    if (ignorePath)
    {
        const char* last = std::strrchr(name, '\\');
        if (last != nullptr)
            name = last + 1;
    }
    return ExtractCurrent(folder, info, name);
}

// Settles the final disk path, checks where it really lies, clears the place and only then streams
// the data. The order matters: nothing is removed or created for the file itself until the
// location check has passed.
bool CUnzipper::ExtractCurrent(const char* folder, const SUnzipFileInfo& info, const char* name)
{
    std::string target = plat::TranslatePath(Join(folder, name).c_str());
    std::size_t slash = target.rfind('/');
    if (slash == std::string::npos || !MakeFolders(target.substr(0, slash)))
        return false;
    std::string parent = plat::ResolveOutputPath(target.substr(0, slash).c_str());
    std::string disk = parent + target.substr(slash);
    // A file spelt in another case is replaced; a folder made during this run
    // holds only what was written as spelt, so its listing is not searched (it
    // changes with every file and would be read anew each time).
    if (plat::GetEntryKind(disk.c_str()) == plat::ENTRY_MISSING && m_madeFolders.count(parent) == 0)
        disk = plat::ResolveOutputPath(target.c_str());
    // The folder the file goes into must really lie below the target folder: a
    // link on the way would carry the file elsewhere.
    if (!IsInside(plat::GetRealPath(ParentOf(disk).c_str()),
                  plat::GetRealPath(plat::ResolveExistingPath(folder).c_str())))
        return false;
    // A file there is replaced even when it is read-only; a link there is
    // replaced, never written through.
    plat::EEntryKind kind = plat::GetEntryKind(disk.c_str());
    // A folder is never replaced by a file.
    if (kind == plat::ENTRY_FOLDER || (kind != plat::ENTRY_MISSING && !plat::RemoveFile(disk.c_str())))
        return false;
    int fd = plat::CreateNewFile(disk.c_str(), EntryFileMode(info.version, info.externalAttributes));
    if (fd < 0)
        return false;
    bool read = ReadCurrentFile(
        info, name, [fd](const void* data, std::size_t size) { return plat::WriteFileAll(fd, data, size); });
    // Closed before either result is tested, so the descriptor is released on both paths. The
    // close counts too, since a write error may surface only there.
    bool closed = plat::CloseFileChecked(fd);
    if (!read || !closed)
    {
        // No half-written target stays behind.
        plat::RemoveFile(disk.c_str());
        return false;
    }
    // Set after the close, since writing would change the time again. A failure here does not fail
    // the entry.
    SetFileTimeFromDos(disk.c_str(), info.dosDate);
    return true;
}

// An entry of 1200000 bytes comes as reads of 524288, 524288 and 151424 bytes and then 0, which
// ends the loop; the progress is reported for all four. An empty entry succeeds without calling
// the sink.
bool CUnzipper::ReadCurrentFile(const SUnzipFileInfo& info, const char* name, const PFN_UnzipSink& sink)
{
    if (m_archive == nullptr || unzOpenCurrentFile(m_archive) != UNZ_OK)
        return false;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[UNZIP_CHUNK]);
    bool complete = false;
    // Without a buffer the loop is skipped, but the opened entry is still closed below.
    bool taken = buffer != nullptr;
    uint64_t total = 0;
    while (taken)
    {
        int n = unzReadCurrentFile(m_archive, buffer.get(), static_cast<unsigned>(UNZIP_CHUNK));
        if (m_progress)
            m_progress(GetProgress(), name);
        if (n < 1)
        {
            // 0 is the end of the entry; a negative number is a library error and leaves complete
            // false.
            complete = n == 0;
            break;
        }
        // More bytes than the entry declares is a lie about its size.
        total += static_cast<uint64_t>(n);
        // Tested before the sink is called, so no byte beyond the declared size is written.
        if (total > info.uncompressedSize || !sink(buffer.get(), static_cast<std::size_t>(n)))
            taken = false;
    }
    buffer.reset();
    // The library reports a CRC that does not match once the entry was read to
    // its end.
    bool crcOk = unzCloseCurrentFile(m_archive) == UNZ_OK;
    return complete && taken && crcOk && total == info.uncompressedSize;
}

// The recorded paths let ExtractCurrent skip the search for other spellings in folders made during
// this run.
bool CUnzipper::MakeFolders(const std::string& path)
{
    return CreateDiskFolder(plat::ResolveOutputPath(path.c_str()), &m_madeFolders);
}

int CUnzipper::GetProgress() const
{
    return unzGetProgress(m_archive, m_location);
}

// Passes no set, so folders made this way are not remembered as new.
bool CreateFolder(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    return CreateDiskFolder(plat::ResolveOutputPath(path), nullptr);
}

bool CreateFilePath(const char* filePath)
{
    if (filePath == nullptr)
        return false;
    std::string path = plat::TranslatePath(filePath);
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    // A file directly below the root has an empty folder part, which CreateFolder would refuse.
    return CreateFolder(slash == 0 ? "/" : path.substr(0, slash).c_str());
}

void SetFileTimeFromDos(const char* filePath, uint32_t dosDateTime)
{
    std::string disk = plat::ResolveExistingPath(filePath);
    if (!disk.empty())
        plat::SetModifiedTimeFromDos(disk.c_str(), dosDateTime);
}

// A position of 1500 with the central directory at 6000 gives 25. Fractions are cut, so 5999 of
// 6000 is still 99.
int unzGetProgress(unzFile archive, const SZipLocation& location)
{
    if (archive == nullptr)
        return UNZIP_NO_ARCHIVE;
    // The library reads the archive through a window that starts at the archive's
    // first byte, so its stream position needs no correction for the prefix.
    uint64_t position = unzGetCurrentFileZStreamPos64(archive);
    // No entry data lies before the directory, so there is nothing left to read; this also avoids
    // a division by zero.
    if (location.centralOffset == 0)
        return 100;
    double percent = static_cast<double>(position) * 100.0 / static_cast<double>(location.centralOffset);
    if (percent < 0)
        return 0;
    if (percent > 100)
        return 100;
    return static_cast<int>(percent);
}
