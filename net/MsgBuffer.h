// The fixed-size byte buffer every packet and message is built in and read from,
// with the delta coders of object and item states.
//
// Encodings (all little-endian):
//   byte   1 byte (char: the same byte read signed)
//   short  2 bytes, read signed (ushort: read unsigned)
//   long   4 bytes
//   string the characters and one 0 byte (an absent text is the 0 byte alone)
//   data   raw bytes, their count known from context
//
// Writers never grow the buffer: a write that does not fit sets m_overflowed and
// starts again at offset 0, so whoever owns the buffer tests the flag after
// writing. Readers give -1 past the end and leave the read position, so a parser
// tests for -1 after each read; a real -1 is indistinguishable from the end, and
// the protocol relies on that (0xffff ends a delta list).
#pragma once

#include <cstdint>

struct SObjectState;
struct SItemInfo;

class CMsgBuffer
{
  public:
    static constexpr int MAX_SIZE = 8192;
    static constexpr int MAX_STRING = 2047;

    void Init(int maxSize);
    void Clear();
    void SetData(const void* data, int length);
    // Room for n bytes; null (with the overflow flag set) when n exceeds the
    // capacity itself, so that nothing at all is written.
    uint8_t* GetSpace(int n);

    void WriteByte(int value);
    void WriteShort(int value);
    void WriteLong(int32_t value);
    void WriteString(const char* text);
    void WriteData(const void* data, int n);

    int ReadChar();
    int ReadByte();
    int ReadShort();
    int ReadUShort();
    int32_t ReadLong();
    // Both texts live in static buffers that the next call of the same reader
    // overwrites.
    const char* ReadString();
    const char* ReadStringLine();
    void ReadData(void* buffer, int n);

    int BytesLeft() const { return m_curSize > m_readCount ? m_curSize - m_readCount : 0; }

    // Delta coding of object and item states; the layouts are in MsgDelta.cpp.
    int WriteObjectDelta(const SObjectState* from, const SObjectState* to, int force, int* bits);
    int WriteItemDelta(const SItemInfo* from, const SItemInfo* to, int force, int* bits);
    void WriteDeltaListEnd();
    int ReadDeltaHeader(int* bits);
    void ReadObjectDelta(SObjectState* to, const SObjectState* from, const int* bits);
    // 1, or 0 when the delta is unusable (a special count cut off by the end of the
    // packet, or no memory for the list): the frame that holds it is to be
    // abandoned. On 0 the result holds no special list.
    int ReadItemDelta(SItemInfo* to, const SItemInfo* from, const int* bits);

    uint8_t m_data[MAX_SIZE];
    uint8_t m_allowOverflow;
    uint8_t m_overflowed;
    int32_t m_maxSize;
    int32_t m_curSize;
    int32_t m_readCount;
};

// The special records of item states: allocated and released through the memory
// manager, because the client library and the host both hold such states.
struct SRoleState;
SRoleState* AllocSpecialList(int count);
void FreeSpecialList(SRoleState* list);
// Releases the state's list and leaves it without one.
void ReleaseItemSpecials(SItemInfo* item);
