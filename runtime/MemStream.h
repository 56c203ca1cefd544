// Growable byte streams: CMemStream holds the bytes, CBlockStream adds tagged
// blocks. Level files, savegames and the saved states of levels are made of them.
//
// Block format (blocks follow each other from offset 0 to the end, no count, no
// end marker; the first block with a tag is the one that counts):
//   offset  size    content
//   0       8       tag, 8 raw bytes, names padded with blanks ("BT_HERO ")
//   8       4       u32 payload length
//   12      length  payload
//
// Compressed substream (inside a stream, where it was written):
//   0       4       u32 raw size
//   4       4       u32 packed size
//   8       packed  zlib stream of the whole source stream
//
// Integers are little-endian. Positions and sizes compare as signed 32-bit values,
// so a stream holds less than 2^31 bytes; a position may stand beyond the end (or,
// after a seek, before the start), where reads find nothing and writes are refused
// before the start.
#pragma once

#include "runtime/Point.h"

#include <cstdint>

class CMemStream
{
  public:
    // Bytes of the static text of ReadStringStatic, terminator included.
    static constexpr uint32_t STATIC_STRING_SIZE = 260;
    // The buffer grows in steps of this many bytes.
    static constexpr uint32_t RESERVE_STEP = 8192;
    // The largest raw size that ReadCompressed believes.
    static constexpr uint32_t MAX_UNPACKED_SIZE = 256u * 1024 * 1024;

    CMemStream() = default;
    CMemStream(const CMemStream&) = delete;
    CMemStream& operator=(const CMemStream&) = delete;

    // Slot 0: copies the bytes at the position; the count, or 0 when the buffer
    // cannot grow or the position lies before the start.
    virtual uint32_t Write(const void* data, uint32_t count);
    // Slot 1.
    virtual ~CMemStream();

    // Capacity := bytes rounded up to RESERVE_STEP (also when smaller than before;
    // content past a smaller capacity is cut off). Null when refused; the stream is
    // then unchanged.
    uint8_t* Reserve(uint32_t bytes);
    void Release();

    uint32_t Read(void* buffer, uint32_t count);
    int32_t Seek(int32_t offset, int origin);
    int32_t ReadLong(int32_t defaultValue);
    int32_t ReadShort(int16_t defaultValue);
    // Two values read in turn, each -1 when short; one static pair, overwritten by
    // the next call.
    const SPoint* ReadPoint();
    // A u32 length, then at most bufferSize - 1 characters, terminated; a longer
    // stored text is cut and the rest of it skipped. 1 when the characters kept
    // were all there.
    int ReadString(char* buffer, uint32_t bufferSize);
    // The same into one static buffer of STATIC_STRING_SIZE bytes.
    const char* ReadStringStatic();

    // 1 with the position at the payload of the first block with the tag.
    int FindBlock(const char* tag);
    // The whole resource file through the file system; 1, or 0 with the stream
    // unchanged when it does not open or cannot be read whole.
    int LoadFromFile(const char* name, int mode);
    // The content from offset 0 to the size; 0 when not all of it was written, and
    // then the previous file stays as it was.
    int SaveToFile(const char* name);

    void WriteLong(int32_t value);
    void WritePoint(int32_t x, int32_t y);
    void WriteString(const char* text);
    // Count 0 copies the whole source from its start. The bytes copied.
    uint32_t WriteStream(CMemStream& source, uint32_t count);
    // Appends a compressed substream of the whole source; 0 on a zlib error, which
    // empties this stream.
    int WriteCompressed(CMemStream& source, int levelIndex);
    // Reads the compressed substream at the position into the destination; 0 when
    // it is damaged, which empties the destination.
    int ReadCompressed(CMemStream& destination);

    uint32_t GetSize() const { return m_size; }
    uint32_t GetPosition() const { return m_position; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint8_t* GetData() const { return m_pData; }

  protected:
    // The write of slot 0 of this class, for the block operations.
    uint32_t BaseWrite(const void* data, uint32_t count) { return CMemStream::Write(data, count); }

  public:
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    uint32_t m_position = 0;
    uint8_t* m_pData = nullptr;
};

class CBlockStream : public CMemStream
{
  public:
    CBlockStream() = default;
    ~CBlockStream() override = default;

    // Slot 0: the base write, counted into the block last begun.
    uint32_t Write(const void* data, uint32_t count) override;
    void BeginBlock(const char* tag);
    void EndBlock();

    uint32_t m_blockLengthPos = 0;
    uint32_t m_blockLength = 0;
};
