// The unzipper of the update installer: entries of a zip archive, walked in the
// archive's order, read in chunks of 512 KiB with a progress report after every
// read, and written below a folder; and the folder and file-time helpers it uses.
#pragma once

#include "patcher/ZipLocator.h"
#include "patcher/ZipSource.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include <unzip.h>

// Paths and entry names are held in buffers of this many characters.
constexpr std::size_t UNZIP_MAX_PATH = 260;
// One read from the archive and one write to the target.
constexpr std::size_t UNZIP_CHUNK = 0x80000;
// The unzip library's parameter error, the progress of no archive.
constexpr int UNZIP_NO_ARCHIVE = -102;

// The current entry. The sizes are 64-bit, so an entry of zip64 size is checked
// whole.
struct SUnzipFileInfo
{
    char name[UNZIP_MAX_PATH + 1]; // '\' separators; a directory's trailing '\' removed
    char comment[256];
    uint32_t version; // made by: the host in the high byte
    uint32_t versionNeeded;
    uint32_t flags;
    uint32_t compressionMethod;
    uint32_t dosDate; // MS-DOS date in the high 16 bits, time in the low 16
    uint32_t crc;
    uint64_t compressedSize;
    uint64_t uncompressedSize;
    uint32_t internalAttributes;
    uint32_t externalAttributes;
    bool isDirectory; // the MS-DOS directory bit 0x10
};

// Percent and entry name after every read of an entry's data.
using PFN_UnzipProgress = std::function<void(int percent, const char* name)>;
// Takes one chunk of an entry's data; false stops the read as failed.
using PFN_UnzipSink = std::function<bool(const void* data, std::size_t size)>;

class CUnzipper
{
  public:
    explicit CUnzipper(const char* path = nullptr);
    virtual ~CUnzipper();
    CUnzipper(const CUnzipper&) = delete;
    CUnzipper& operator=(const CUnzipper&) = delete;

    // The archive behind whatever precedes it in the file; false when the file
    // holds none.
    bool OpenZip(const char* path);
    // An archive in memory that the caller keeps alive while it is open.
    bool OpenZipMemory(const void* data, std::size_t size);
    bool CloseZip();

    uint32_t GetFileCount();
    // With an extension filter (no dot, any case) only entries whose last name
    // part ends in that extension are visited.
    bool GotoFirstFile(const char* extension = nullptr);
    bool GotoNextFile(const char* extension = nullptr);
    // False for an entry whose name is longer than UNZIP_MAX_PATH or holds a 0
    // byte: such a name is never cut to something else.
    bool GetFileInfo(SUnzipFileInfo& info);

    // Every entry below the folder; false at the first entry that fails.
    bool UnzipTo(const char* folder, bool ignorePath);
    // The current entry below the folder (null: the output folder).
    bool UnzipFile(const char* folder, bool ignorePath);

    // The current entry read whole into the sink, with a progress report under the
    // name after every read. True when it was read to its end, the sink took every
    // chunk, the bytes are as many as the entry declares and its CRC matched.
    bool ReadCurrentFile(const SUnzipFileInfo& info, const char* name, const PFN_UnzipSink& sink);

    int GetProgress() const;
    // The archive's full path without its extension; empty while none is open.
    const char* GetOutputFolder() const { return m_outputFolder; }
    const SZipLocation& Location() const { return m_location; }
    void SetProgressSink(PFN_UnzipProgress sink) { m_progress = std::move(sink); }

  private:
    bool OpenSource();
    bool ExtractCurrent(const char* folder, const SUnzipFileInfo& info, const char* name);
    // CreateFolder, remembering the folders it made.
    bool MakeFolders(const std::string& path);

    unzFile m_archive = nullptr;
    CZipSource m_source;
    SZipLocation m_location;
    char m_outputFolder[UNZIP_MAX_PATH] = {};
    PFN_UnzipProgress m_progress;
    uint8_t m_extra[65535];
    std::set<std::string> m_madeFolders;
};

// Creates the folder and every missing folder above it; true when it is a folder
// afterwards. Existing folders are matched without regard to case.
bool CreateFolder(const char* path);
// Creates the folders above a file.
bool CreateFilePath(const char* filePath);
// The file's last-write time from an MS-DOS date and time; failures are ignored.
void SetFileTimeFromDos(const char* filePath, uint32_t dosDateTime);

// Percent of the archive's data consumed so far, 0..100, from the position of the
// open entry's stream inside the archive over the central directory's offset; the
// progress of no archive is UNZIP_NO_ARCHIVE.
int unzGetProgress(unzFile archive, const SZipLocation& location);

// The progress function of the installer's window (see PatcherDlg.h).
void OnUnzipProgress(int percent, const char* name);
