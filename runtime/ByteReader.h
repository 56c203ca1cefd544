// The one bounded reader of outside bytes (archives, string tables, block files,
// packets): every read checks the length against what is left, and a read that does
// not fit takes nothing and reports false. Integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CByteReader
{
  public:
    CByteReader(const void* data, std::size_t size) : m_pData(static_cast<const uint8_t*>(data)), m_size(size)
    {
    }

    std::size_t Size() const { return m_size; }
    std::size_t Position() const { return m_position; }
    std::size_t Remaining() const { return m_size - m_position; }
    bool AtEnd() const { return m_position == m_size; }
    // A pointer to the next byte; valid for Remaining() bytes.
    const uint8_t* Current() const { return m_pData + m_position; }

    bool Skip(std::size_t count)
    {
        if (count > Remaining())
            return false;
        m_position += count;
        return true;
    }

    bool ReadBytes(void* out, std::size_t count)
    {
        if (count > Remaining())
            return false;
        if (count != 0)
            std::memcpy(out, m_pData + m_position, count);
        m_position += count;
        return true;
    }

    bool ReadU32(uint32_t& out)
    {
        if (Remaining() < 4)
            return false;
        const uint8_t* p = m_pData + m_position;
        out = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        m_position += 4;
        return true;
    }

    bool ReadU16(uint16_t& out)
    {
        if (Remaining() < 2)
            return false;
        const uint8_t* p = m_pData + m_position;
        out = static_cast<uint16_t>(p[0] | p[1] << 8);
        m_position += 2;
        return true;
    }

    bool ReadU8(uint8_t& out)
    {
        if (Remaining() < 1)
            return false;
        out = m_pData[m_position++];
        return true;
    }

  private:
    const uint8_t* m_pData;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// The writing side of the same encoding.
inline void StoreU32(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t LoadU32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}
