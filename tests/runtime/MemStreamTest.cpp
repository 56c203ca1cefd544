// CMemStream and CBlockStream: growth, typed reads, the block format and its
// search, the compressed substream, and saving.
#include "runtime/MemStream.h"
#include "CountingManager.h"
#include "TestSupport.h"
#include "runtime/ByteReader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <string>

using testing_support::CTempDir;

namespace
{
std::string Content(const CMemStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

void Fill(CMemStream& stream, const std::string& bytes)
{
    stream.Release();
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0, 0);
}

std::string U32(uint32_t value)
{
    uint8_t bytes[4];
    StoreU32(bytes, value);
    return std::string(reinterpret_cast<const char*>(bytes), 4);
}

std::string Block(const char* tag, const std::string& payload)
{
    return std::string(tag, 8) + U32(static_cast<uint32_t>(payload.size())) + payload;
}
} // namespace

TEST(MemStreamTest, GrowsInStepsAndReadsWithDefaults)
{
    CMemStream stream;
    EXPECT_EQ(stream.GetCapacity(), 0u);
    uint8_t byte = 1;
    stream.Write(&byte, 1);
    EXPECT_EQ(stream.GetCapacity(), 8192u);
    std::string fill(8191, 'f');
    stream.Write(fill.data(), 8191); // ends exactly at 8192
    EXPECT_EQ(stream.GetCapacity(), 8192u);
    stream.Write(&byte, 1);
    EXPECT_EQ(stream.GetCapacity(), 16384u);

    // At the end: nothing is read and the typed reads give their defaults.
    Fill(stream, "ab");
    EXPECT_EQ(stream.ReadLong(7), 7);
    EXPECT_EQ(stream.GetPosition(), 2u); // the two bytes stay consumed
    EXPECT_EQ(stream.ReadShort(-1), -1);
    char buffer[4];
    EXPECT_EQ(stream.Read(buffer, 4), 0u);
    Fill(stream, std::string("\xfe\xff", 2) + U32(5));
    EXPECT_EQ(stream.ReadShort(0), -2);
    const SPoint* point = stream.ReadPoint();
    EXPECT_EQ(point->m_x, 5);
    EXPECT_EQ(point->m_y, -1);

    // Beyond the end a write fills the gap; before the start nothing moves.
    Fill(stream, "12345");
    EXPECT_EQ(stream.Seek(10, 2), 15);
    EXPECT_EQ(stream.Read(buffer, 1), 0u);
    stream.Write(&byte, 1);
    EXPECT_EQ(stream.GetSize(), 16u);
    stream.Seek(-3, 0);
    EXPECT_EQ(stream.Read(buffer, 4), 0u);
    EXPECT_EQ(stream.Write(&byte, 1), 0u);
    EXPECT_EQ(stream.GetSize(), 16u);
}

TEST(MemStreamTest, ALongStringIsCutAndTheRestSkipped)
{
    CMemStream stream;
    std::string text(300, 's');
    stream.WriteString(text.c_str());
    stream.WriteLong(42);
    stream.WriteString("");
    stream.Seek(0, 0);
    char buffer[260];
    EXPECT_EQ(stream.ReadString(buffer, sizeof(buffer)), 1);
    EXPECT_EQ(std::string(buffer), std::string(259, 's'));
    // The next field is read from its own start, not from inside the string.
    EXPECT_EQ(stream.ReadLong(0), 42);
    EXPECT_STREQ(stream.ReadStringStatic(), "");
    // A string cut by the end of the stream: what arrived is terminated, result 0.
    Fill(stream, U32(10) + "abc");
    EXPECT_STREQ(stream.ReadStringStatic(), "abc");
    stream.Seek(0, 0);
    EXPECT_EQ(stream.ReadString(buffer, sizeof(buffer)), 0);
    // A length running past the end of a longer text leaves the position at the end.
    Fill(stream, U32(0xFFFFFFF0) + "abcdef");
    EXPECT_EQ(stream.ReadString(buffer, 4), 1);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
}

TEST(MemStreamTest, BlocksAreWrittenAndFound)
{
    CBlockStream stream;
    stream.BeginBlock("BT_INFO ");
    stream.WriteLong(1);
    stream.WriteString("ab");
    stream.EndBlock();
    EXPECT_EQ(Content(stream), Block("BT_INFO ", U32(1) + U32(2) + "ab"));

    // Bytes written after EndBlock still belong to the block last begun.
    CBlockStream grown;
    grown.BeginBlock("BLK_AAAA");
    grown.WriteLong(1);
    grown.EndBlock();
    grown.WriteLong(2);
    grown.BeginBlock("BLK_BBBB");
    grown.EndBlock();
    EXPECT_EQ(LoadU32(grown.GetData() + 8), 8u);
    ASSERT_EQ(grown.FindBlock("BLK_BBBB"), 1);
    EXPECT_EQ(grown.GetPosition(), grown.GetSize());

    CMemStream found;
    Fill(found, Block("BT_HERO ", "first") + Block("BT_ENTS ", "x") + Block("BT_HERO ", "second"));
    ASSERT_EQ(found.FindBlock("BT_HERO "), 1);
    EXPECT_EQ(found.GetPosition(), 12u);
    ASSERT_EQ(found.FindBlock("BT_ENTS "), 1);
    EXPECT_EQ(found.ReadShort(0) & 0xFF, 'x');
    EXPECT_EQ(found.FindBlock("BT_NONE "), 0);
    EXPECT_EQ(found.FindBlock("bt_hero "), 0);
    CMemStream empty;
    EXPECT_EQ(empty.FindBlock("BT_HERO "), 0);
}

TEST(MemStreamTest, ADamagedBlockLengthEndsTheSearch)
{
    const std::string tail = Block("BT_LAST ", "z");
    const std::pair<const char*, std::string> cases[] = {
        // 0xFFFFFFF4 would step back onto the same tag for ever.
        {"a negative length", std::string("BT_FIRST", 8) + U32(0xFFFFFFF4) + tail},
        {"a length past the end", std::string("BT_FIRST", 8) + U32(1000) + tail},
        {"a header cut short", std::string("BT_FIRST", 8) + "\x01\x00"},
        {"a tag cut short", std::string("BT_F")},
    };
    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE(what);
        CMemStream stream;
        Fill(stream, bytes);
        EXPECT_EQ(stream.FindBlock("BT_LAST "), 0);
    }
    // A block whose payload is cut by the end of the stream is not found either.
    CMemStream cut;
    Fill(cut, Block("BT_LAST ", "payload").substr(0, 15));
    EXPECT_EQ(cut.FindBlock("BT_LAST "), 0);
}

TEST(MemStreamTest, CompressedSubstreamsRoundTripAndLiesAreRefused)
{
    CMemStream source;
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "line " + std::to_string(i) + "\n";
    source.Write(text.data(), static_cast<uint32_t>(text.size()));
    source.Seek(17, 0); // the source's position plays no part

    for (int level = 0; level < 4; ++level)
    {
        CMemStream packed;
        packed.WriteLong(99);
        ASSERT_EQ(packed.WriteCompressed(source, level), 1);
        packed.WriteLong(100);
        packed.Seek(4, 0);
        CMemStream unpacked;
        ASSERT_EQ(packed.ReadCompressed(unpacked), 1);
        EXPECT_EQ(Content(unpacked), text);
        EXPECT_EQ(unpacked.GetPosition(), 0u);
        EXPECT_EQ(packed.ReadLong(0), 100);
    }

    CMemStream empty;
    CMemStream packedEmpty;
    ASSERT_EQ(packedEmpty.WriteCompressed(empty, 3), 1);
    EXPECT_EQ(LoadU32(packedEmpty.GetData()), 0u);
    EXPECT_EQ(LoadU32(packedEmpty.GetData() + 4), 8u); // a whole zlib stream of nothing at level 9
    packedEmpty.Seek(0, 0);
    CMemStream unpackedEmpty;
    EXPECT_EQ(packedEmpty.ReadCompressed(unpackedEmpty), 1);
    EXPECT_EQ(unpackedEmpty.GetSize(), 0u);

    CMemStream good;
    ASSERT_EQ(good.WriteCompressed(source, 3), 1);
    const std::string bytes = Content(good);
    auto with = [&](std::size_t at, uint32_t value)
    {
        std::string copy = bytes;
        StoreU32(reinterpret_cast<uint8_t*>(copy.data()) + at, value);
        return copy;
    };
    const uint32_t raw = LoadU32(good.GetData());
    const uint32_t packedSize = LoadU32(good.GetData() + 4);
    const std::pair<const char*, std::string> lies[] = {
        {"a packed size past the end", with(4, packedSize + 1)},
        {"a huge packed size", with(4, 0xFFFFFFFF)},
        {"a raw size too small", with(0, raw - 1)},
        {"a raw size too large", with(0, raw + 1)},
        {"a raw size past the ceiling", with(0, 0xFFFFFFFF)},
        {"a packed size too small", with(4, packedSize / 2)},
        {"cut inside the header", bytes.substr(0, 6)},
        {"a damaged stream",
         [&]
         {
             std::string copy = bytes;
             copy[20] ^= 0x40;
             return copy;
         }()},
    };
    for (const auto& [what, damaged] : lies)
    {
        SCOPED_TRACE(what);
        CMemStream stream;
        Fill(stream, damaged);
        CMemStream destination;
        destination.WriteLong(5);
        EXPECT_EQ(stream.ReadCompressed(destination), 0);
        EXPECT_EQ(destination.GetSize(), 0u); // the destination is emptied
        EXPECT_EQ(destination.GetData(), nullptr);
        EXPECT_EQ(destination.GetCapacity(), 0u);
    }
}

TEST(MemStreamTest, AnEmptyStringIsItsLengthAloneAndAReleasedStreamStartsAgain)
{
    CMemStream stream;
    stream.WriteString("");
    EXPECT_EQ(Content(stream), std::string(4, '\0'));
    stream.WriteLong(7);
    stream.Release();
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_EQ(stream.GetData(), nullptr);
    stream.WriteLong(0x01020304);
    EXPECT_EQ(stream.GetPosition(), 4u);
    EXPECT_EQ(Content(stream), U32(0x01020304));
}

TEST(MemStreamTest, WriteStreamCopiesInPiecesAndStopsAtTheSourceEnd)
{
    // Counts the pieces that arrive through the virtual write.
    struct CCounting : CMemStream
    {
        uint32_t Write(const void* data, uint32_t count) override
        {
            pieces.push_back(count);
            return CMemStream::Write(data, count);
        }
        std::vector<uint32_t> pieces;
    };
    CMemStream source;
    std::string bytes(20000, 'q');
    source.Write(bytes.data(), 20000);
    CCounting copy;
    EXPECT_EQ(copy.WriteStream(source, 0), 20000u);
    EXPECT_EQ(copy.pieces, (std::vector<uint32_t>{8192, 8192, 3616}));
    source.Seek(19990, 0);
    CMemStream shortCopy;
    EXPECT_EQ(shortCopy.WriteStream(source, 100), 10u);
}

TEST(MemStreamTest, AFailedSaveLeavesThePreviousFile)
{
    CTempDir dir;
    CMemStream stream;
    stream.WriteString("the new savegame");
    dir.Write("Saves/slot1.sav", "old savegame");
    std::string name = dir.File("Saves") + "\\slot1.sav";
    {
        // Files may grow to 4 bytes only: the write of the new content fails.
        struct rlimit previous;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        struct rlimit tiny = previous;
        tiny.rlim_cur = 4;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        int result = stream.SaveToFile(name.c_str());
        setrlimit(RLIMIT_FSIZE, &previous);
        signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(dir.Read("Saves/slot1.sav"), "old savegame");
    EXPECT_EQ(dir.List("Saves").size(), 1u); // no temporary file left behind
    // A missing folder is a failure, and a good save replaces the file whole.
    EXPECT_EQ(stream.SaveToFile(dir.File("NoFolder/slot1.sav").c_str()), 0);
    EXPECT_EQ(stream.SaveToFile(name.c_str()), 1);
    EXPECT_EQ(dir.Read("Saves/slot1.sav"), Content(stream));
    EXPECT_EQ(dir.List("Saves").size(), 1u);
}
