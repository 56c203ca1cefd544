// A file system of named byte strings, for loaders under test: files are added by
// the test, opened by exact name and read through the same interface the game uses.
// Lookups make no allocations, so a counting memory manager sees only the loader's.
#pragma once

#include "runtime/api/IFileSystem.h"

#include <functional>
#include <map>
#include <string>

namespace testing_support
{
class CMemoryFileSystem final : public IFileSystem
{
  public:
    static constexpr int MAX_HANDLES = 31;

    void Add(const std::string& name, const std::string& bytes) { m_files[name] = bytes; }
    void Remove(const std::string& name) { m_files.erase(name); }
    void Clear() { m_files.clear(); }
    void AddFromDisk(const std::string& name, const std::string& path);
    int OpenHandles() const;
    int Opens() const { return m_opens; }

    int Eof(int handle) override;
    int Exists(const char* name, int pakOnly) override;
    uint32_t GetSize(int handle) override;
    int32_t Tell(int handle) override;
    const char* GetExtension(const char* name, char* out, uint32_t outSize) override;
    int Open(const char* name, int pakOnly) override;
    void Close(int* handle) override;
    int Seek(int handle, int32_t offset, int origin) override;
    uint32_t Read(void* buffer, uint32_t count, int handle) override;

  private:
    struct SOpenFile
    {
        const std::string* bytes = nullptr;
        int64_t position = 0;
    };
    SOpenFile* Slot(int handle);

    std::map<std::string, std::string, std::less<>> m_files;
    SOpenFile m_open[MAX_HANDLES + 1];
    int m_opens = 0;
};

// Installs a file system as g_pFileSystem for the life of a test.
class CFileSystemScope
{
  public:
    explicit CFileSystemScope(IFileSystem* fs);
    ~CFileSystemScope();
    CFileSystemScope(const CFileSystemScope&) = delete;
    CFileSystemScope& operator=(const CFileSystemScope&) = delete;

  private:
    IFileSystem* m_previous;
};
} // namespace testing_support
