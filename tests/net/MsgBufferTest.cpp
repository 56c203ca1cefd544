/*
 * Exercises the message buffer that packets are built in and read from. Writes append at
 * m_curSize, while reads move m_readCount over the same bytes, so a test can write and read back
 * without copying. Both ends have limits: a write that does not fit sets m_overflowed, and a read
 * past the end returns -1. Neither throws, so code using the buffer has to check for itself.
 */
#include "NetFixture.h"

#include "net/MsgBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using nettest::FromHex;
using nettest::Hex;
using nettest::NewBuffer;

TEST(MsgBufferTest, WritersAreLittleEndianAndStringsEndInZero)
{
    auto msg = NewBuffer();
    msg->WriteByte(0x1ff);
    msg->WriteShort(-1);
    msg->WriteLong(0x12345678);
    msg->WriteString("abc");
    msg->WriteString(nullptr);
    msg->WriteData("\x01\x02", 2);
    // 0x1FF is cut to FF, and a null string is written like an empty one, as a single 00 after the
    // end of "abc".
    EXPECT_EQ(Hex(*msg), "FF FF FF 78 56 34 12 61 62 63 00 00 01 02");

    msg->m_readCount = 0;
    EXPECT_EQ(msg->ReadChar(), -1);
    // Goes back to offset 1 to read the same FF FF signed and then unsigned. It also shows that a
    // genuine value can be -1, so that result alone does not prove the packet has ended.
    msg->m_readCount = 1;
    EXPECT_EQ(msg->ReadShort(), -1);
    msg->m_readCount = 1;
    EXPECT_EQ(msg->ReadUShort(), 65535);
    EXPECT_EQ(msg->ReadLong(), 0x12345678);
    EXPECT_STREQ(msg->ReadString(), "abc");
    EXPECT_STREQ(msg->ReadString(), "");
    EXPECT_EQ(msg->ReadByte(), 1);
}

TEST(MsgBufferTest, OverflowStartsAgainAtTheBeginning)
{
    auto msg = NewBuffer();
    uint8_t filler[8190] = {};
    msg->WriteData(filler, sizeof(filler));
    EXPECT_EQ(msg->m_overflowed, 0);
    // 8190 bytes fit, but four more do not. The buffer drops what it held and writes the new value
    // at offset 0, so only the flag tells that earlier data is gone.
    msg->WriteLong(0x04030201);
    EXPECT_EQ(msg->m_overflowed, 1);
    EXPECT_EQ(msg->m_curSize, 4);
    EXPECT_EQ(Hex(*msg), "01 02 03 04");

    // A single write larger than the capacity is refused and leaves the bytes.
    msg->Clear();
    msg->WriteByte(7);
    static uint8_t huge[CMsgBuffer::MAX_SIZE + 1];
    msg->WriteData(huge, sizeof(huge));
    EXPECT_EQ(msg->m_overflowed, 1);
    EXPECT_EQ(Hex(*msg), "07");

    // Clear keeps the read position; the channel resets it itself.
    msg->m_readCount = 3;
    msg->Clear();
    EXPECT_EQ(msg->m_curSize, 0);
    EXPECT_EQ(msg->m_overflowed, 0);
    EXPECT_EQ(msg->m_readCount, 3);
}

TEST(MsgBufferTest, ReadsPastTheEndGiveMinusOneAndKeepThePosition)
{
    auto msg = FromHex("0A 0B 0C");
    // Three bytes are too few for a long. Because the position does not move, the bytes can still
    // be read in smaller units below.
    EXPECT_EQ(msg->ReadLong(), -1);
    EXPECT_EQ(msg->m_readCount, 0);
    EXPECT_EQ(msg->ReadByte(), 0x0a);
    EXPECT_EQ(msg->ReadShort(), 0x0c0b);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(msg->ReadByte(), -1);
        EXPECT_EQ(msg->ReadChar(), -1);
        EXPECT_EQ(msg->ReadShort(), -1);
        EXPECT_EQ(msg->ReadUShort(), -1);
        EXPECT_EQ(msg->ReadLong(), -1);
    }
    uint8_t data[3];
    msg->m_readCount = 2;
    // One byte is left at offset 2. It is copied, and the rest of the target is filled with FF, so
    // no byte stays unset.
    msg->ReadData(data, 3);
    EXPECT_EQ(Hex(data, 3), "0C FF FF");
}

TEST(MsgBufferTest, StringsStopAtZeroEndOrLengthAndLinesAtLineFeed)
{
    // The end of the packet ends a string as well as a 0 byte does.
    auto msg = FromHex("68 69"); // no 0 byte
    EXPECT_STREQ(msg->ReadString(), "hi");

    msg = FromHex("6F 6E 65 0A 74 77 6F");
    // The line feed is consumed but not returned; otherwise the second line would come back empty.
    EXPECT_STREQ(msg->ReadStringLine(), "one");
    EXPECT_STREQ(msg->ReadStringLine(), "two");

    // Longer than 2047: the text is cut and the rest stays for the next read.
    msg = NewBuffer();
    std::string text(2050, 'x');
    // Marks the first character beyond the limit. The second read starts exactly there and returns
    // "yxx", so nothing is lost at the cut.
    text[2047] = 'y';
    msg->WriteString(text.c_str());
    const char* first = msg->ReadString();
    EXPECT_EQ(std::strlen(first), 2047u);
    EXPECT_STREQ(msg->ReadString(), "yxx");

    // Exactly 2047: the whole text and its 0 byte, the next byte behind them.
    msg = NewBuffer();
    msg->WriteString(std::string(2047, 'z').c_str());
    msg->WriteByte(7);
    EXPECT_EQ(std::strlen(msg->ReadString()), 2047u);
    // Reading 7 here shows that the string's 0 byte was consumed; had it been left behind, this
    // would give 0.
    EXPECT_EQ(msg->ReadByte(), 7);
}

TEST(MsgBufferTest, SetDataRefusesMoreThanTheCapacity)
{
    CMsgBuffer msg;
    msg.Init(16);
    uint8_t data[17] = {1, 2, 3};
    msg.SetData(data, 17);
    // A block that is too large is refused whole, not cut to 16 bytes.
    EXPECT_EQ(msg.m_curSize, 0);
    msg.SetData(data, 3);
    EXPECT_EQ(Hex(msg), "01 02 03");
    // An oversized capacity is held to what the buffer has.
    msg.Init(100000);
    EXPECT_EQ(msg.m_maxSize, CMsgBuffer::MAX_SIZE);
}
