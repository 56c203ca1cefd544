// CFileSystem: resources as loose files of the game folder or as members of the
// .pak archives of "Data", by small integer handles. A loose file wins over every
// archive; among archives the highest update level wins, ties going to the archive
// mounted first.
#pragma once

#include "runtime/StrHash.h"
#include "runtime/api/IFileSystem.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct libdeflate_decompressor;

struct SPakInfo
{
    char path[260]; // as mounted, e.g. Data\base.pak
    uint32_t entryCount;
    int updateLevel;
    int file;        // open for reading from mounting to shut-down; -1 once left out
    uint64_t length; // of the file when it was mounted
};

struct SPakEntry
{
    uint32_t unpackedSize;
    uint32_t dataOffset;
    uint32_t pakIndex;
};

struct SOpenFile
{
    char name[128]; // the name it was opened by, cut to 127 characters
    uint8_t* data;  // the whole member (archive members), from the memory manager
    uint8_t inUse;
    std::FILE* file;  // disk files
    uint8_t inMemory; // 1 = archive member
    uint32_t size;
    int64_t position; // archive members; may lie outside the member after a seek
};

class CFileSystem final : public IFileSystem
{
  public:
    static constexpr int MAX_PAKS = 32;
    static constexpr int MAX_FILES = 32; // handle 0 is never given, so 31 can be open
    static constexpr uint32_t MAX_NAME_LENGTH = 127;
    // The largest member that is loaded whole; larger sizes are taken as damage.
    static constexpr uint32_t MAX_MEMBER_SIZE = 256u * 1024 * 1024;

    enum ELocation
    {
        LOCATED_DISK = 2,
        LOCATED_PAK = 3,
        LOCATED_NOWHERE = 4,
    };

    CFileSystem();
    ~CFileSystem() override;
    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;

    int Eof(int handle) override;
    int Exists(const char* name, int pakOnly) override;
    uint32_t GetSize(int handle) override;
    int32_t Tell(int handle) override;
    const char* GetExtension(const char* name, char* out, uint32_t outSize) override;
    int Open(const char* name, int pakOnly) override;
    void Close(int* handle) override;
    int Seek(int handle, int32_t offset, int origin) override;
    uint32_t Read(void* buffer, uint32_t count, int handle) override;

    // Mounts every "*.pak" of the folder and builds the directory.
    void AddPakDirectory(const char* folder);
    void AddPak(const char* path);
    void BuildDirectory();
    int Locate(const char* name, int* outIndex, int pakOnly);
    int LoadPakEntry(int slot, int entryIndex);
    void Shutdown();

    int GetPakCount() const { return m_pakCount; }
    const SPakInfo& GetPak(int index) const { return m_paks[index]; }
    int GetEntryCount() const { return m_entryCount; }

  private:
    int LocateWithPath(const char* name, int* outIndex, int pakOnly, std::string* diskPath);
    SOpenFile* Slot(int handle);
    void FreeSlot(SOpenFile& slot);
    // A block of at least the size for reading members, kept between opens; the
    // bytes it held may be gone. Null when the memory manager refuses it.
    uint8_t* ReadBuffer(uint32_t size);
    void ReleaseReadBuffer();

    CStrHash m_nameIndex{8};
    SPakInfo m_paks[MAX_PAKS];
    int m_pakCount = 0;
    SPakEntry* m_pEntries = nullptr;
    int m_entryCount = 0;
    SOpenFile m_files[MAX_FILES];
    libdeflate_decompressor* m_pInflater = nullptr;
    uint8_t* m_pReadBuffer = nullptr; // a member's packed bytes on their way in
    uint32_t m_readCapacity = 0;
};

// The update level of an archive path: after the path's first full stop the text
// "update", then the leading decimal number after the next full stop; else 0.
int PakUpdateLevel(const char* path);

// Start-up: the file system over the archives of "Data" into g_pFileSystem
// (throws CException when it cannot be made). Shut-down: closes and deletes it.
void CreateFileSystem();
void DestroyFileSystem();
