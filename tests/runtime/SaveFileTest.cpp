// Savegame files: the header's bytes, and the check that refuses a file whose
// framing is damaged anywhere before anything of a game would change.
#include "runtime/SaveFile.h"
#include "runtime/ByteReader.h"
#include "runtime/MemStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{
// The length is given explicitly because most small numbers contain zero bytes, which would end a
// string built from a plain pointer.
std::string U32(uint32_t v)
{
    uint8_t b[4];
    StoreU32(b, v);
    return std::string(reinterpret_cast<const char*>(b), 4);
}

std::string Bytes(const CMemStream& s)
{
    return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize());
}

// Packing the same bytes twice must give the same result, as the tests pack a part again to learn
// its size or to compare it with the file.
std::string Packed(const std::string& raw)
{
    CMemStream source;
    source.Write(raw.data(), static_cast<uint32_t>(raw.size()));
    CMemStream packed;
    packed.WriteCompressed(source, 3);
    return Bytes(packed);
}

// A tag is exactly 8 bytes, so shorter ones carry a trailing space; a literal with fewer
// characters would be read past its end. The payload's size follows, then the payload: "BT_INFO "
// with "info" takes 8 + 4 + 4 = 16 bytes.
std::string Block(const char* tag, const std::string& payload)
{
    return std::string(tag, 8) + U32(static_cast<uint32_t>(payload.size())) + payload;
}

// The version is replaced after MakeSaveHeader, so a header with another version is otherwise the
// same as a good one.
std::string Header(uint32_t version = SAVE_VERSION)
{
    const uint16_t when[8] = {2026, 5, 1, 11, 12, 13, 14, 15};
    SSaveHeader header = MakeSaveHeader("a test", when);
    header.m_version = version;
    uint8_t bytes[SAVE_HEADER_SIZE];
    WriteSaveHeader(header, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), SAVE_HEADER_SIZE);
}

// A good file in pieces. A test changes one piece and File() derives the name and entry sizes
// anew, so the sizes stay consistent and only the intended damage remains. The entry count is
// fixed at 1.
struct SParts
{
    std::string header = Header();
    std::string body = Block("BT_SCRN ", "") + Block("BT_INFO ", "info") + Block("BT_VARS ", U32(0));
    std::string entryName = "one";
    std::string entry = Packed(Block("BT_PNAME", U32(0)));
    std::string File() const
    {
        return header + Packed(body) + U32(1) + U32(static_cast<uint32_t>(entryName.size())) + entryName +
               U32(static_cast<uint32_t>(entry.size())) + entry;
    }
};

// Folds the result and the reason into one string, so a case needs a single comparison.
std::string Check(const std::string& file, SSaveContents* contents = nullptr)
{
    std::string reason;
    if (CheckSaveFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &reason, contents))
        return "ok";
    return reason;
}
} // namespace

TEST(SaveFileTest, TheHeaderKeepsSixtyThreeCharactersOfTheDescription)
{
    const uint16_t when[8] = {2026, 5, 5, 11, 12, 13, 14, 999};
    const std::string description(100, 'd');
    uint8_t bytes[SAVE_HEADER_SIZE];
    WriteSaveHeader(MakeSaveHeader(description.c_str(), when), bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 20),
              std::string("Tarvenhold II save \0", 20));
    EXPECT_EQ(LoadU32(bytes + 20), 17u);
    // The eight time words lie low byte first from offset 24, so the last one is at 24 + 2 * 7 =
    // 38 and the description begins at 40. Its 63 characters end at 102, leaving 103 for the zero.
    EXPECT_EQ(bytes[24] | bytes[25] << 8, 2026);
    EXPECT_EQ(bytes[38] | bytes[39] << 8, 999);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 40), 63), std::string(63, 'd'));
    EXPECT_EQ(bytes[103], 0);
    SSaveHeader back{};
    ASSERT_TRUE(ReadSaveHeader(bytes, sizeof(bytes), &back));
    EXPECT_EQ(back.m_version, 17u);
    EXPECT_EQ(back.m_saveTime[4], 12);
    // One byte less than the description's end is already too short for a header.
    EXPECT_FALSE(ReadSaveHeader(bytes, 103, &back));
}

TEST(SaveFileTest, AWholeFileGivesItsBodyAndEntries)
{
    const SParts parts;
    const std::string file = parts.File();
    SSaveContents contents;
    ASSERT_EQ(Check(file, &contents), "ok");
    // The body comes back unpacked, while an entry is only an offset and a size into the file,
    // where its bytes are still packed.
    EXPECT_EQ(Bytes(contents.m_body), parts.body);
    ASSERT_EQ(contents.m_entries.size(), 1u);
    EXPECT_EQ(contents.m_entries[0].m_name, "one");
    EXPECT_EQ(file.substr(contents.m_entries[0].m_offset, contents.m_entries[0].m_size), parts.entry);
    // No cache at all is whole framing too: whether the game's level is there is
    // for the reader of the blocks.
    SParts empty;
    std::string bare = empty.header + Packed(empty.body) + U32(0);
    EXPECT_EQ(Check(bare), "ok");
}

TEST(SaveFileTest, DamagedFilesAreRefusedWithTheirReason)
{
    const SParts good;
    const std::string file = good.File();
    // The offset of the entry count, right after the packed body; several cases cut or replace
    // bytes there.
    const size_t bodyEnd = SAVE_HEADER_SIZE + Packed(good.body).size();
    const auto with = [](const std::function<void(SParts&)>& change)
    {
        SParts parts;
        change(parts);
        return parts.File();
    };
    std::string flipped = file;
    flipped[SAVE_HEADER_SIZE + 12] ^= 0x20;
    // Each case breaks one place and names the reason expected. For "entry past the end" the entry
    // grows by 4 bytes and its size field with it, but the file is cut to 2 bytes more than
    // before, so the size promises 2 bytes that are not there.
    struct SCase
    {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a savegame"},
        {"cut in the header", file.substr(0, 50), "not a savegame"},
        {"cut after the header", file.substr(0, SAVE_HEADER_SIZE), "damaged body"},
        {"cut in the body", file.substr(0, SAVE_HEADER_SIZE + 10), "damaged body"},
        {"cut after the body", file.substr(0, bodyEnd), "damaged level cache"},
        {"cut after the count", file.substr(0, bodyEnd + 4), "damaged level cache"},
        {"cut in an entry", file.substr(0, file.size() - 3), "damaged level cache"},
        {"a byte after the last entry", file + "x", "damaged level cache"},
        {"magic", "X" + file.substr(1), "not a savegame"},
        {"version 16", Header(16) + file.substr(SAVE_HEADER_SIZE), "version 16"},
        {"a flipped body byte", flipped, "damaged body"},
        {"no BT_INFO", with([](SParts& p) { p.body = Block("BT_VARS ", U32(0)); }), "damaged body"},
        {"a block past the body", with([](SParts& p) { p.body += std::string("BT_HERO ") + U32(9); }),
         "damaged body"},
        {"a raw size beyond the packed bytes", Header() + U32(200) + file.substr(SAVE_HEADER_SIZE + 4),
         "damaged body"},
        {"entry size 0", with([](SParts& p) { p.entry.clear(); }), "damaged level cache"},
        {"entry past the end", with([](SParts& p) { p.entry += "more"; }).substr(0, file.size() + 2),
         "damaged level cache"},
        {"an entry that does not inflate", with([](SParts& p) { p.entry[10] ^= 0x55; }),
         "damaged level cache"},
        {"count 2^31", file.substr(0, bodyEnd) + U32(0x80000000u) + file.substr(bodyEnd + 4),
         "damaged level cache"},
        {"name ..\\x", with([](SParts& p) { p.entryName = "..\\x"; }), "damaged level cache"},
        {"name ..", with([](SParts& p) { p.entryName = ".."; }), "damaged level cache"},
        {"a name with a 0 byte", with([](SParts& p) { p.entryName = std::string("o\0e", 3); }),
         "damaged level cache"},
        {"a name of 118 characters", with([](SParts& p) { p.entryName = std::string(118, 'n'); }),
         "damaged level cache"},
    };
    for (const SCase& c : cases)
    {
        SSaveContents contents;
        EXPECT_EQ(Check(c.bytes, &contents), c.reason) << c.what;
        // The contents must stay empty even when the damage lies in the level cache, behind a body
        // that is whole.
        EXPECT_EQ(contents.m_body.GetSize(), 0u) << c.what;
        EXPECT_TRUE(contents.m_entries.empty()) << c.what;
    }
    // The longest name accepted is 117 characters; 118 is refused in the table above.
    EXPECT_EQ(Check(with([](SParts& p) { p.entryName = std::string(117, 'n'); })), "ok");
}
