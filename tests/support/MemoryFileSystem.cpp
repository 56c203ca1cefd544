/*
 * Serves byte strings held in a map as files through numbered handles, so loaders run without a
 * disk. Open finds the name, takes the lowest free slot of m_open and returns its number, counted
 * from 1 because 0 means failure. The other handle calls go through Slot, which turns a bad or
 * closed handle into null, and each then answers with its own failure value. Reading and seeking
 * share the slot's position, and Close empties the slot for reuse. CFileSystemScope puts a file
 * system behind g_pFileSystem and restores the earlier one when it ends.
 */
#include "MemoryFileSystem.h"

#include "runtime/Services.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace testing_support
{
void CMemoryFileSystem::AddFromDisk(const std::string& name, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file throws, so a test stops here instead of running a loader on empty data.
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Add(name, bytes.str());
}

int CMemoryFileSystem::OpenHandles() const
{
    int open = 0;
    for (int i = 1; i <= MAX_HANDLES; ++i)
        open += m_open[i].bytes != nullptr;
    return open;
}

CMemoryFileSystem::SOpenFile* CMemoryFileSystem::Slot(int handle)
{
    // The range is tested first, so a wild handle never indexes the array.
    if (handle < 1 || handle > MAX_HANDLES || m_open[handle].bytes == nullptr)
        return nullptr;
    return &m_open[handle];
}

int CMemoryFileSystem::Eof(int handle)
{
    SOpenFile* file = Slot(handle);
    return file == nullptr || file->position >= static_cast<int64_t>(file->bytes->size());
}

int CMemoryFileSystem::Exists(const char* name, int)
{
    // The map's transparent comparator takes the view directly, without building a std::string.
    return name != nullptr && m_files.find(std::string_view(name)) != m_files.end();
}

uint32_t CMemoryFileSystem::GetSize(int handle)
{
    SOpenFile* file = Slot(handle);
    return file == nullptr ? UINT32_MAX : static_cast<uint32_t>(file->bytes->size());
}

int32_t CMemoryFileSystem::Tell(int handle)
{
    SOpenFile* file = Slot(handle);
    return file == nullptr ? -1 : static_cast<int32_t>(file->position);
}

const char* CMemoryFileSystem::GetExtension(const char* name, char* out, uint32_t outSize)
{
    const char* dot = name != nullptr ? std::strrchr(name, '.') : nullptr;
    if (out != nullptr && outSize != 0)
    {
        // strncpy may leave the end open, so the last byte is set separately; a name without a dot
        // gives an empty string.
        std::strncpy(out, dot != nullptr ? dot + 1 : "", outSize - 1);
        out[outSize - 1] = '\0';
    }
    return out;
}

int CMemoryFileSystem::Open(const char* name, int)
{
    if (name == nullptr)
        return 0;
    auto found = m_files.find(std::string_view(name));
    if (found == m_files.end())
        return 0;
    for (int i = 1; i <= MAX_HANDLES; ++i)
        if (m_open[i].bytes == nullptr)
        {
            // The slot points at the map's own string, so a file must not be removed while it is
            // open.
            m_open[i] = SOpenFile{&found->second, 0};
            ++m_opens;
            return i;
        }
    return 0;
}

void CMemoryFileSystem::Close(int* handle)
{
    if (handle == nullptr)
        return;
    if (SOpenFile* file = Slot(*handle))
        *file = SOpenFile{};
    *handle = 0;
}

int CMemoryFileSystem::Seek(int handle, int32_t offset, int origin)
{
    SOpenFile* file = Slot(handle);
    if (file == nullptr)
        return 0;
    // Positions are not clamped; Read returns 0 for one before the start or past the end.
    if (origin == 0)
        file->position = offset;
    else if (origin == 1)
        file->position += offset;
    else if (origin == 2)
        file->position = static_cast<int64_t>(file->bytes->size()) + offset;
    return 1;
}

uint32_t CMemoryFileSystem::Read(void* buffer, uint32_t count, int handle)
{
    SOpenFile* file = Slot(handle);
    if (file == nullptr || file->position < 0)
        return 0;
    int64_t left = static_cast<int64_t>(file->bytes->size()) - file->position;
    if (left <= 0)
        return 0;
    // With 10 bytes and position 8, asking for 5 gives 2.
    uint32_t n = count < left ? count : static_cast<uint32_t>(left);
    std::memcpy(buffer, file->bytes->data() + file->position, n);
    file->position += n;
    return n;
}

CFileSystemScope::CFileSystemScope(IFileSystem* fs) : m_previous(g_pFileSystem)
{
    g_pFileSystem = fs;
}

CFileSystemScope::~CFileSystemScope()
{
    g_pFileSystem = m_previous;
}
} // namespace testing_support
