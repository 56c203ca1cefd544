// CMemStream and CBlockStream. The buffer is the C heap's, not the memory
// manager's: streams are made and grown while the manager is busy with other work
// and their blocks never cross to the other library.
#include "runtime/MemStream.h"

#include "platform/Path.h"
#include "runtime/ByteReader.h"
#include "runtime/Deflate.h"
#include "runtime/Services.h"
#include "runtime/api/IFileSystem.h"

#include <cstdlib>
#include <cstring>

namespace
{
// The stream's buffer: a block that may move when it grows.
uint8_t* StreamBufferResize(uint8_t* block, uint32_t bytes)
{
    return static_cast<uint8_t*>(std::realloc(block, bytes));
}

void StreamBufferFree(uint8_t* block)
{
    std::free(block);
}

constexpr int64_t MAX_STREAM_BYTES = INT32_MAX;

int64_t RoundedCapacity(uint32_t bytes)
{
    return (static_cast<int64_t>(bytes) + CMemStream::RESERVE_STEP - 1) / CMemStream::RESERVE_STEP *
           CMemStream::RESERVE_STEP;
}

const int kZlibLevels[4] = {0, 1, 6, 9};

SPoint s_point;
char s_staticString[CMemStream::STATIC_STRING_SIZE];
} // namespace

CMemStream::~CMemStream()
{
    StreamBufferFree(m_pData);
}

uint8_t* CMemStream::Reserve(uint32_t bytes)
{
    int64_t rounded = RoundedCapacity(bytes);
    // A capacity of 0 would leave a buffer that holds nothing; keep what is there.
    if (rounded == 0)
        return m_pData;
    if (rounded > MAX_STREAM_BYTES + 1)
        return nullptr;
    uint8_t* block = StreamBufferResize(m_pData, static_cast<uint32_t>(rounded));
    if (block == nullptr)
        return nullptr;
    m_pData = block;
    m_capacity = static_cast<uint32_t>(rounded);
    // The content cannot outlive the bytes that hold it.
    if (m_size > m_capacity)
        m_size = m_capacity;
    return m_pData;
}

void CMemStream::Release()
{
    StreamBufferFree(m_pData);
    m_pData = nullptr;
    m_capacity = 0;
    m_size = 0;
    m_position = 0;
}

uint32_t CMemStream::Read(void* buffer, uint32_t count)
{
    int32_t position = static_cast<int32_t>(m_position);
    int32_t size = static_cast<int32_t>(m_size);
    // Before the start is outside the content as much as beyond the end.
    if (position < 0 || position >= size || m_pData == nullptr)
        return 0;
    uint32_t left = static_cast<uint32_t>(size - position);
    uint32_t n = count < left ? count : left;
    if (n != 0)
        std::memcpy(buffer, m_pData + position, n);
    m_position += n;
    return n;
}

int32_t CMemStream::Seek(int32_t offset, int origin)
{
    switch (origin)
    {
    case 0:
        m_position = static_cast<uint32_t>(offset);
        break;
    case 1:
        m_position += static_cast<uint32_t>(offset);
        break;
    case 2:
        m_position = m_size + static_cast<uint32_t>(offset);
        break;
    default:
        break;
    }
    return static_cast<int32_t>(m_position);
}

int32_t CMemStream::ReadLong(int32_t defaultValue)
{
    uint8_t bytes[4];
    if (Read(bytes, 4) < 4)
        return defaultValue;
    return static_cast<int32_t>(LoadU32(bytes));
}

int32_t CMemStream::ReadShort(int16_t defaultValue)
{
    uint8_t bytes[2];
    if (Read(bytes, 2) < 2)
        return defaultValue;
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
}

const SPoint* CMemStream::ReadPoint()
{
    s_point.m_x = ReadLong(-1);
    s_point.m_y = ReadLong(-1);
    return &s_point;
}

int CMemStream::ReadString(char* buffer, uint32_t bufferSize)
{
    if (buffer == nullptr || bufferSize == 0)
        return 0;
    buffer[0] = '\0';
    uint8_t lengthBytes[4];
    if (Read(lengthBytes, 4) < 4)
        return 0;
    uint32_t length = LoadU32(lengthBytes);
    uint32_t n = length < bufferSize - 1 ? length : bufferSize - 1;
    uint32_t got = Read(buffer, n);
    buffer[got] = '\0';
    // The part of a longer text that does not fit is skipped, so the reads after it
    // start at the next field.
    if (got == n && length > n)
    {
        uint32_t left = m_size - m_position;
        uint32_t rest = length - n;
        m_position += rest < left ? rest : left;
    }
    return got == n ? 1 : 0;
}

const char* CMemStream::ReadStringStatic()
{
    ReadString(s_staticString, sizeof(s_staticString));
    return s_staticString;
}

int CMemStream::FindBlock(const char* tag)
{
    uint8_t wanted[8] = {};
    if (tag != nullptr)
    {
        std::size_t length = std::strlen(tag);
        std::memcpy(wanted, tag, length < 8 ? length : 8);
    }
    CByteReader reader(m_pData, m_pData != nullptr ? m_size : 0);
    m_position = 0;
    for (;;)
    {
        uint8_t found[8];
        uint32_t length = 0;
        // A header cut short, or a length that leaves the stream, ends the search:
        // nothing after a damaged block can be located.
        if (!reader.ReadBytes(found, 8) || !reader.ReadU32(length) || length > reader.Remaining())
        {
            m_position = static_cast<uint32_t>(reader.Position());
            return 0;
        }
        if (std::memcmp(found, wanted, 8) == 0)
        {
            m_position = static_cast<uint32_t>(reader.Position());
            return 1;
        }
        reader.Skip(length);
    }
}

int CMemStream::LoadFromFile(const char* name, int mode)
{
    IFileSystem* fs = g_pFileSystem;
    if (fs == nullptr || name == nullptr)
        return 0;
    int handle = fs->Open(name, mode == 1 ? 1 : 0);
    if (handle == 0)
        return 0;
    uint32_t size = fs->GetSize(handle);
    int result = 0;
    // The file is read into a buffer of its own, so a failure leaves the old content.
    int64_t rounded = RoundedCapacity(size);
    if (size <= MAX_STREAM_BYTES && rounded != 0)
    {
        uint8_t* block = StreamBufferResize(nullptr, static_cast<uint32_t>(rounded));
        if (block != nullptr && fs->Read(block, size, handle) == size)
        {
            StreamBufferFree(m_pData);
            m_pData = block;
            m_capacity = static_cast<uint32_t>(rounded);
            result = 1;
        }
        else
            StreamBufferFree(block);
    }
    else if (size == 0)
        result = 1;
    if (result)
    {
        m_size = size;
        m_position = 0;
    }
    fs->Close(&handle);
    return result;
}

int CMemStream::SaveToFile(const char* name)
{
    if (name == nullptr)
        return 0;
    return plat::ReplaceFileContents(name, m_pData, m_pData != nullptr ? m_size : 0) ? 1 : 0;
}

uint32_t CMemStream::Write(const void* data, uint32_t count)
{
    int32_t position = static_cast<int32_t>(m_position);
    if (position < 0)
        return 0;
    int64_t end = static_cast<int64_t>(position) + count;
    if (end > MAX_STREAM_BYTES)
        return 0;
    if (end >= m_capacity && Reserve(static_cast<uint32_t>(end)) == nullptr)
        return 0;
    if (count != 0)
        std::memcpy(m_pData + position, data, count);
    m_position = static_cast<uint32_t>(end);
    if (m_position > m_size)
        m_size = m_position;
    return count;
}

void CMemStream::WriteLong(int32_t value)
{
    uint8_t bytes[4];
    StoreU32(bytes, static_cast<uint32_t>(value));
    Write(bytes, 4);
}

void CMemStream::WritePoint(int32_t x, int32_t y)
{
    WriteLong(x);
    WriteLong(y);
}

void CMemStream::WriteString(const char* text)
{
    std::size_t length = text != nullptr ? std::strlen(text) : 0;
    WriteLong(static_cast<int32_t>(length));
    if (length != 0)
        Write(text, static_cast<uint32_t>(length));
}

uint32_t CMemStream::WriteStream(CMemStream& source, uint32_t count)
{
    if (count == 0)
    {
        count = source.m_size;
        source.m_position = 0;
    }
    uint8_t piece[RESERVE_STEP];
    uint32_t copied = 0;
    while (copied < count)
    {
        uint32_t want = count - copied < RESERVE_STEP ? count - copied : RESERVE_STEP;
        uint32_t got = source.Read(piece, want);
        // A source that holds less than asked for ends the copy there.
        if (got == 0 || Write(piece, got) != got)
            break;
        copied += got;
    }
    return copied;
}

int CMemStream::WriteCompressed(CMemStream& source, int levelIndex)
{
    int32_t position = static_cast<int32_t>(m_position);
    uint32_t raw = source.m_pData != nullptr ? source.m_size : 0;
    int64_t room = static_cast<int64_t>(raw) + raw / 10 + 20;
    int64_t bound = static_cast<int64_t>(ZlibBound(raw)) + 8;
    if (room < bound)
        room = bound;
    if (position < 0 || position + room > MAX_STREAM_BYTES)
        return 0;
    if (Reserve(static_cast<uint32_t>(position + room)) == nullptr)
        return 0;
    StoreU32(m_pData + position, raw);
    int level = levelIndex >= 0 && levelIndex < 4 ? kZlibLevels[levelIndex] : 6;
    const std::size_t packed =
        ZlibCompress(source.m_pData, raw, m_pData + position + 8, m_capacity - position - 8, level);
    if (packed == 0)
    {
        Release();
        return 0;
    }
    StoreU32(m_pData + position + 4, static_cast<uint32_t>(packed));
    m_size = m_position = static_cast<uint32_t>(position + 8 + packed);
    Reserve(m_size);
    return 1;
}

int CMemStream::ReadCompressed(CMemStream& destination)
{
    uint8_t header[8];
    if (Read(header, 8) < 8)
    {
        destination.Release();
        return 0;
    }
    uint32_t raw = LoadU32(header);
    uint32_t packed = LoadU32(header + 4);
    // Both sizes come from the file: the packed bytes must be in this stream, and
    // the raw size is only believed up to a ceiling.
    uint32_t left = m_size - m_position;
    int64_t end = static_cast<int64_t>(destination.m_size) + raw;
    if (packed > left || raw > MAX_UNPACKED_SIZE || end > MAX_STREAM_BYTES)
    {
        destination.Release();
        return 0;
    }
    bool whole = false;
    if (destination.Reserve(static_cast<uint32_t>(end)) != nullptr || end == 0)
    {
        uint8_t* out = destination.m_pData != nullptr ? destination.m_pData + destination.m_size : nullptr;
        whole = ZlibDecompress(m_pData + m_position, packed, out, raw);
    }
    if (!whole)
    {
        destination.Release();
        return 0;
    }
    destination.m_size += raw;
    m_position += packed;
    return 1;
}

uint32_t CBlockStream::Write(const void* data, uint32_t count)
{
    uint32_t written = BaseWrite(data, count);
    m_blockLength += written;
    return written;
}

void CBlockStream::BeginBlock(const char* tag)
{
    EndBlock();
    if (tag != nullptr)
        BaseWrite(tag, static_cast<uint32_t>(std::strlen(tag)));
    m_blockLengthPos = m_position;
    m_blockLength = 0;
    uint8_t zero[4] = {};
    BaseWrite(zero, 4);
}

void CBlockStream::EndBlock()
{
    // Kept: neither field is reset, so bytes written after this still count into
    // the block last begun and the next BeginBlock stores the grown length again.
    // Those bytes follow that block's payload, so the file stays well formed.
    if (m_blockLengthPos == 0)
        return;
    uint32_t saved = m_position;
    m_position = m_blockLengthPos;
    uint8_t bytes[4];
    StoreU32(bytes, m_blockLength);
    BaseWrite(bytes, 4);
    m_position = saved;
}
