// The message buffer's writers and readers.
#include "net/MsgBuffer.h"

#include <cstring>

namespace
{
// Writes and reads little-endian values in a byte buffer of limited size. Writers reserve their
// bytes through GetSpace, which raises the overflow flag when they do not fit; the integer readers
// advance m_readCount towards m_curSize and return -1 without moving when too few bytes remain.
// The two text readers return these file-wide buffers, so a result lasts only until the same
// reader is called again, on whichever message.
char s_stringBuffer[CMsgBuffer::MAX_STRING + 1];
char s_lineBuffer[CMsgBuffer::MAX_STRING + 1];
} // namespace

void CMsgBuffer::Init(int maxSize)
{
    // The wipe covers the sizes, the read position and the flag as well as the bytes, so the limit
    // has to be set after it.
    std::memset(this, 0, sizeof(*this));
    if (maxSize < 0)
        maxSize = 0;
    m_maxSize = maxSize < MAX_SIZE ? maxSize : MAX_SIZE;
}

void CMsgBuffer::Clear()
{
    m_curSize = 0;
    m_overflowed = 0;
}

void CMsgBuffer::SetData(const void* data, int length)
{
    // A length outside 0 to m_maxSize is refused silently and the old content stays.
    if (length < 0 || length > m_maxSize)
        return;
    if (length > 0)
        std::memmove(m_data, data, static_cast<std::size_t>(length));
    m_curSize = length;
}

uint8_t* CMsgBuffer::GetSpace(int n)
{
    // A request larger than the whole buffer gets nullptr and leaves the content as it was.
    if (n < 0 || n > m_maxSize)
    {
        m_overflowed = 1;
        return nullptr;
    }
    // With m_maxSize 100 and m_curSize 98, a 4-byte request sets the flag, starts again at 0 and
    // leaves m_curSize at 4.
    if (m_curSize + n > m_maxSize)
    {
        // The buffer starts over rather than growing; the owner sees the flag and
        // throws the content away.
        m_overflowed = 1;
        m_curSize = 0;
    }
    uint8_t* space = m_data + m_curSize;
    m_curSize += n;
    return space;
}

void CMsgBuffer::WriteByte(int value)
{
    if (uint8_t* p = GetSpace(1))
        p[0] = static_cast<uint8_t>(value);
}

void CMsgBuffer::WriteShort(int value)
{
    if (uint8_t* p = GetSpace(2))
    {
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
    }
}

void CMsgBuffer::WriteLong(int32_t value)
{
    if (uint8_t* p = GetSpace(4))
    {
        uint32_t v = static_cast<uint32_t>(value);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
}

void CMsgBuffer::WriteString(const char* text)
{
    if (text == nullptr)
    {
        WriteByte(0);
        return;
    }
    std::size_t length = std::strlen(text);
    // Tested on the size_t, before the cast, so that length + 1 fits an int; a refused text writes
    // nothing.
    if (length >= static_cast<std::size_t>(MAX_SIZE))
    {
        m_overflowed = 1;
        return;
    }
    WriteData(text, static_cast<int>(length) + 1);
}

void CMsgBuffer::WriteData(const void* data, int n)
{
    if (uint8_t* p = GetSpace(n))
    {
        if (n > 0)
            std::memcpy(p, data, static_cast<std::size_t>(n));
    }
}

int CMsgBuffer::ReadChar()
{
    // A stored 0xFF also reads as -1 here, so the result alone does not mark the end; ReadByte
    // gives 0 to 255 and keeps -1 for that.
    if (m_readCount < 0 || m_readCount + 1 > m_curSize)
        return -1;
    return static_cast<int8_t>(m_data[m_readCount++]);
}

int CMsgBuffer::ReadByte()
{
    if (m_readCount < 0 || m_readCount + 1 > m_curSize)
        return -1;
    return m_data[m_readCount++];
}

int CMsgBuffer::ReadShort()
{
    if (m_readCount < 0 || m_readCount + 2 > m_curSize)
        return -1;
    const uint8_t* p = m_data + m_readCount;
    m_readCount += 2;
    // The cast through int16_t extends the sign: bytes FE FF give -2 here and 65534 in ReadUShort.
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

int CMsgBuffer::ReadUShort()
{
    if (m_readCount < 0 || m_readCount + 2 > m_curSize)
        return -1;
    const uint8_t* p = m_data + m_readCount;
    m_readCount += 2;
    return p[0] | (p[1] << 8);
}

int32_t CMsgBuffer::ReadLong()
{
    if (m_readCount < 0 || m_readCount + 4 > m_curSize)
        return -1;
    const uint8_t* p = m_data + m_readCount;
    m_readCount += 4;
    uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(v);
}

const char* CMsgBuffer::ReadString()
{
    int length = 0;
    while (length < MAX_STRING)
    {
        int c = ReadByte();
        if (c == -1 || c == 0)
            break;
        s_stringBuffer[length++] = static_cast<char>(c);
    }
    // A text of the longest length still ends in its own 0 byte: left unread, it
    // would be taken for the next message's id.
    if (length == MAX_STRING && m_readCount < m_curSize && m_data[m_readCount] == 0)
        ++m_readCount;
    s_stringBuffer[length] = '\0';
    return s_stringBuffer;
}

const char* CMsgBuffer::ReadStringLine()
{
    int length = 0;
    while (length < MAX_STRING)
    {
        int c = ReadByte();
        // The newline is consumed but not stored, so the next read starts on the following line.
        if (c == -1 || c == 0 || c == '\n')
            break;
        s_lineBuffer[length++] = static_cast<char>(c);
    }
    s_lineBuffer[length] = '\0';
    return s_lineBuffer;
}

void CMsgBuffer::ReadData(void* buffer, int n)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Past the end ReadByte gives -1, so the rest of the caller's buffer is filled with 0xFF.
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(ReadByte());
}
