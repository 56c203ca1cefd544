// The bytes the unzip library reads: a window of a file on the disk (the archive
// behind the program image, so the library sees an archive of its own that starts
// at offset 0) or a block in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <ioapi.h>

class CZipSource
{
  public:
    CZipSource() = default;
    ~CZipSource();
    CZipSource(const CZipSource&) = delete;
    CZipSource& operator=(const CZipSource&) = delete;

    // The bytes from offset start to the end of the file at path.
    bool OpenFile(const char* path, uint64_t start);
    // A block that the caller keeps alive while the source is used.
    void OpenMemory(const void* data, std::size_t size);
    void Close();

    // The library's file functions over this source; the name passed to the
    // library's open call is not used.
    void FillFunctions(zlib_filefunc64_def* functions);

    std::size_t Read(void* buffer, std::size_t size);
    bool Seek(uint64_t offset, int origin);
    uint64_t Tell() const { return m_position; }
    bool Failed() const { return m_failed; }

  private:
    std::FILE* m_pFile = nullptr;
    const uint8_t* m_pMemory = nullptr;
    uint64_t m_start = 0;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
    // Where the stream of the file stands, so that reads in order need no seek.
    uint64_t m_filePosition = UINT64_MAX;
    bool m_failed = false;
};
