// The unzip library's file functions over a window of a file or a block in memory.
#include "patcher/ZipSource.h"

#include <cstring>

namespace
{
// Nothing is opened here: the pointer that FillFunctions stored comes back as the stream, which
// the other callbacks cast to CZipSource. The source must therefore be open beforehand.
voidpf OpenSource(voidpf opaque, const void*, int mode)
{
    // Read-only: the installer never writes an archive.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    return opaque;
}

uLong ReadSource(voidpf, voidpf stream, void* buffer, uLong size)
{
    return static_cast<uLong>(static_cast<CZipSource*>(stream)->Read(buffer, size));
}

uLong WriteSource(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T TellSource(voidpf, voidpf stream)
{
    return static_cast<CZipSource*>(stream)->Tell();
}

long SeekSource(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    return static_cast<CZipSource*>(stream)->Seek(offset, origin) ? 0 : -1;
}

int CloseSource(voidpf, voidpf)
{
    // The owner closes the source.
    return 0;
}

// Reports the flag that Read sets on a file error. It stays set until Close, and reaching the
// window's end does not set it.
int ErrorSource(voidpf, voidpf stream)
{
    return static_cast<CZipSource*>(stream)->Failed() ? 1 : 0;
}
} // namespace

CZipSource::~CZipSource()
{
    Close();
}

bool CZipSource::OpenFile(const char* path, uint64_t start)
{
    // Drops the previous source first. A leftover memory pointer would win over the file, because
    // Read looks at it first.
    Close();
    m_pFile = std::fopen(path, "rb");
    if (m_pFile == nullptr)
        return false;
    long end = -1;
    if (std::fseek(m_pFile, 0, SEEK_END) == 0)
        end = std::ftell(m_pFile);
    // -1 stands for a failed seek or a failed ftell. Testing start here keeps the subtraction
    // below from wrapping; a start equal to the end gives an empty window.
    if (end < 0 || static_cast<uint64_t>(end) < start)
    {
        Close();
        return false;
    }
    m_start = start;
    m_size = static_cast<uint64_t>(end) - start;
    // Measuring left the stream at the file's end. This value matches no position in the window,
    // so the first Read has to seek.
    m_filePosition = UINT64_MAX;
    return true;
}

void CZipSource::OpenMemory(const void* data, std::size_t size)
{
    Close();
    m_pMemory = static_cast<const uint8_t*>(data);
    m_size = size;
}

void CZipSource::Close()
{
    if (m_pFile != nullptr)
        std::fclose(m_pFile);
    // Clearing the pointer lets Close run again, from the next open or the destructor, without
    // closing the file twice.
    m_pFile = nullptr;
    m_pMemory = nullptr;
    m_start = 0;
    m_size = 0;
    m_position = 0;
    m_filePosition = UINT64_MAX;
    m_failed = false;
}

void CZipSource::FillFunctions(zlib_filefunc64_def* functions)
{
    std::memset(functions, 0, sizeof(*functions));
    functions->zopen64_file = OpenSource;
    functions->zread_file = ReadSource;
    functions->zwrite_file = WriteSource;
    functions->ztell64_file = TellSource;
    functions->zseek64_file = SeekSource;
    functions->zclose_file = CloseSource;
    functions->zerror_file = ErrorSource;
    // The library's table now points at this object, which must outlive its use.
    functions->opaque = this;
}

std::size_t CZipSource::Read(void* buffer, std::size_t size)
{
    // Covers a closed source too, whose size is 0, and keeps the subtraction below from wrapping.
    if (m_position >= m_size)
        return 0;
    uint64_t left = m_size - m_position;
    // At position 90 of a 100-byte window, a request for 64 bytes yields 10 and the next one 0.
    if (size > left)
        size = static_cast<std::size_t>(left);
    if (m_pMemory != nullptr)
    {
        std::memcpy(buffer, m_pMemory + m_position, size);
        m_position += size;
        return size;
    }
    if (m_pFile == nullptr)
        return 0;
    if (m_filePosition != m_position)
    {
        // Positions count from the window's start, so m_start is added only here: start 500 and
        // position 20 seek to 520.
        if (std::fseek(m_pFile, static_cast<long>(m_start + m_position), SEEK_SET) != 0)
        {
            m_failed = true;
            m_filePosition = UINT64_MAX;
            return 0;
        }
    }
    std::size_t got = std::fread(buffer, 1, size, m_pFile);
    if (got < size && std::ferror(m_pFile))
        m_failed = true;
    // Both positions advance by what was really read, so the next read in order skips the seek.
    m_position += got;
    m_filePosition = m_position;
    return got;
}

// Only m_position changes; the stream itself is moved by the next Read. On false the position
// stays as it was.
bool CZipSource::Seek(uint64_t offset, int origin)
{
    uint64_t base = 0;
    switch (origin)
    {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = m_position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = m_size;
        break;
    default:
        return false;
    }
    // The library seeks backwards from the end with an unsigned offset that has
    // wrapped; both directions stay inside the window.
    uint64_t target = base + offset;
    // One test refuses both sides, since a target before the start wraps to a huge number. From
    // the end of a 1000-byte window, a wrapped -22 gives 978, while -1001 gives UINT64_MAX and
    // fails. The end itself is allowed.
    if (target > m_size)
        return false;
    m_position = target;
    return true;
}
