// The tribes: the tribes file and its errors, the relation table's bounds, the
// reset that reads the file again, and the savegame block with what it refuses.
#include "server/rules/Tribes.h"
#include "ServerFixture.h"
#include "runtime/ByteReader.h"
#include "runtime/Exception.h"
#include "runtime/MemStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using servertest::ServerTest;

// Each oddity feeds an expected row: [bandits] names hero twice, [hero] has a lower-case word and
// a pair for itself, and [guards] is empty.
const char* const kThree = "// three tribes\n"
                           "Tribes: { hero guards bandits }\n"
                           "[bandits] { hero \"VERY_EVIL\" guards \"VERY_EVIL\" hero \"EVIL\" }\n"
                           "[hero] { bandits \"evil\" guards \"GOOD\" hero \"VERY_EVIL\" }\n"
                           "[guards] { }\n";

class TribesTest : public ServerTest
{
  protected:
    CTribes& Tribes() { return *g_pTribes; }
    // Adding the text under the same name replaces the file from an earlier call. Clear comes
    // first so that Init starts from an empty list.
    void Read(const std::string& text)
    {
        m_fake.m_files.Add(CTribes::FILE_NAME, text);
        Tribes().Clear();
        Tribes().Init();
    }
    // The message Init throws, "" when it reads the file.
    std::string ErrorOf(const std::string& text)
    {
        try
        {
            Read(text);
        }
        catch (const CException& error)
        {
            return error.GetMessage();
        }
        return "";
    }
    std::vector<int32_t> Row(int32_t a)
    {
        std::vector<int32_t> row;
        for (int32_t b = 0; b < Tribes().GetCount(); ++b)
            row.push_back(Tribes().GetRelation(a, b));
        return row;
    }
};

// A "BT_TRIBE" payload: the entries as given, then the row bytes.
std::string Block(uint32_t count, const std::vector<std::pair<uint32_t, std::string>>& entries,
                  const std::string& rows)
{
    // The layout is the count, then for each entry its id, name length and name without a
    // terminator, then the rows. The count is passed apart from the entries so that a test can
    // make them disagree. One entry "abc" without rows takes 4 + 4 + 4 + 3 = 15 bytes.
    std::string bytes;
    auto u32 = [&bytes](uint32_t value)
    {
        uint8_t word[4];
        StoreU32(word, value);
        bytes.append(reinterpret_cast<const char*>(word), 4);
    };
    u32(count);
    for (const auto& [id, name] : entries)
    {
        u32(id);
        u32(static_cast<uint32_t>(name.size()));
        bytes += name;
    }
    return bytes + rows;
}

bool LoadBlock(CTribes& tribes, const std::string& bytes)
{
    CMemStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // After the write the stream stands at its end, so Load would find nothing without going back
    // to the start.
    stream.Seek(0, 0);
    return tribes.Load(&stream);
}

TEST_F(TribesTest, TheFileGivesIdsInListOrderAndEachSectionItsRow)
{
    Read(kThree);
    ASSERT_EQ(Tribes().GetCount(), 3);
    EXPECT_EQ(Tribes().GetTribeId("hero"), 0);
    EXPECT_EQ(Tribes().GetTribeId("guards"), 1);
    EXPECT_EQ(Tribes().GetTribeId("bandits"), 2);
    // Kept: a name no tribe has is the first tribe.
    EXPECT_EQ(Tribes().GetTribeId("wolves"), 0);
    // A word that differs only in case is NEUTRAL; the own byte is GOOD whatever the
    // section says; a later pair wins.
    EXPECT_EQ(Row(0), (std::vector<int32_t>{GOOD, GOOD, NEUTRAL}));
    // A section without pairs: NEUTRAL toward the others.
    EXPECT_EQ(Row(1), (std::vector<int32_t>{NEUTRAL, GOOD, NEUTRAL}));
    // The two pairs for hero are VERY_EVIL and then EVIL, and the second one stands.
    EXPECT_EQ(Row(2), (std::vector<int32_t>{EVIL, VERY_EVIL, GOOD}));
    char name[260] = "x";
    Tribes().GetTribeName(2, name, sizeof(name));
    EXPECT_STREQ(name, "bandits");
    // The buffer still holds "bandits", so the empty string shows that an unknown id clears it
    // rather than leaving the old name.
    Tribes().GetTribeName(3, name, sizeof(name));
    EXPECT_STREQ(name, "");
}

TEST_F(TribesTest, IdsOutsideTheListNeverTouchTheTable)
{
    Read(kThree);
    // Each pair puts one index just outside 0 to 2, on either side, and checks both reading and
    // writing.
    for (const auto& [a, b] : std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {0, -1}, {3, 0}, {0, 3}})
    {
        EXPECT_EQ(Tribes().GetRelation(a, b), NEUTRAL) << a << " " << b;
        EXPECT_EQ(Tribes().SetRelation(a, b, EVIL), 0) << a << " " << b;
    }
    // A tribe's relation to itself is fixed at GOOD: setting it is refused, and setting a whole
    // row passes over it, as the middle value of the last row shows.
    EXPECT_EQ(Tribes().SetRelation(2, 2, EVIL), 0);
    EXPECT_EQ(Tribes().GetRelation(2, 2), GOOD);
    EXPECT_EQ(Tribes().SetRelation(1, 2, EVIL), 1);
    EXPECT_EQ(Tribes().GetRelation(1, 2), EVIL);
    EXPECT_EQ(Tribes().SetRelationRow(-1, EVIL), 0);
    EXPECT_EQ(Tribes().SetRelationRow(1, VERY_GOOD), 1);
    EXPECT_EQ(Row(1), (std::vector<int32_t>{VERY_GOOD, GOOD, VERY_GOOD}));
}

TEST_F(TribesTest, EachFaultOfTheFileHasItsMessage)
{
    std::string many = "Tribes: {";
    // The loop includes MAX_TRIBES itself, which makes 257 names, one more than allowed.
    for (int i = 0; i <= CTribes::MAX_TRIBES; ++i)
        many += " t" + std::to_string(i);
    many += " }";
    const struct
    {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"no list", "Tribe: { hero }", "CTribes::Init(): Token 'Tribes:' not found"},
        {"no section", "Tribes: { hero guards }\n[hero] { }\n", "CTribes::Init(): Token [guards] not found"},
        {"an unknown tribe", "Tribes: { hero }\n[hero] { wolves \"EVIL\" }", "Не найден токен: wolves"},
        {"too many", many, "CTribes::Init(): more than 256 tribes"},
        {"no brace", "Tribes: hero }",
         "CScript::ErrorAt : Expecting token : { : in line 0, filed script scripts\\tribes.scr"},
        {"no quote", "Tribes: { hero }\n[hero] { hero EVIL }",
         "CScript::ErrorAt : Expecting token : \" : in line 1, filed script scripts\\tribes.scr"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.text), c.message) << c.what;
    // Names without rows would make a table no block holds: a list too long
    // leaves none.
    ErrorOf(many);
    EXPECT_EQ(Tribes().GetCount(), 0);
    CMemStream saved;
    Tribes().Save(&saved);
    // An empty list saves nothing but its count word of 4 bytes.
    EXPECT_EQ(saved.GetSize(), 4u);
    m_fake.m_files.Remove(CTribes::FILE_NAME);
    try
    {
        // Cleared first as in Read, so the exception comes from the missing file and not from
        // names left in the list.
        Tribes().Clear();
        Tribes().Init();
        ADD_FAILURE() << "a missing file is read";
    }
    catch (const CException& error)
    {
        EXPECT_STREQ(error.GetMessage(), "CTribes::Init() - скрипт 'scripts\\tribes.scr' не найден");
    }
}

TEST_F(TribesTest, EveryResetReadsTheFileAgain)
{
    m_fake.m_files.Add(CTribes::FILE_NAME, kThree);
    Server().ResetGame();
    ASSERT_EQ(Tribes().GetCount(), 3);
    // Changes the table in memory only. The next reset has to drop this along with the old names.
    Tribes().SetRelation(1, 0, VERY_EVIL);
    m_fake.m_files.Add(CTribes::FILE_NAME,
                       "Tribes: { elves hero }\n[elves] { }\n[hero] { elves \"EVIL\" }\n");
    Server().ResetGame();
    EXPECT_EQ(Tribes().GetCount(), 2);
    // hero had id 0 in the first file and is second in this one, so ids follow the file last read
    // and are not carried over.
    EXPECT_EQ(Tribes().GetTribeId("hero"), 1);
    EXPECT_EQ(Tribes().GetRelation(1, 0), EVIL);
    EXPECT_EQ(Tribes().GetRelation(0, 1), NEUTRAL);
}

TEST_F(TribesTest, TheBlockComesBackAndABlockThatDoesNotFitIsRefused)
{
    Read(kThree);
    Tribes().SetRelation(1, 2, VERY_EVIL);
    CMemStream saved;
    Tribes().Save(&saved);
    // Built with an explicit size because the block contains zero bytes. Three names of 4, 6 and 7
    // characters give 4 + 24 + 17 + 9 = 54 bytes.
    const std::string bytes(reinterpret_cast<const char*>(saved.GetData()), saved.GetSize());
    // Whatever the order of the names, the same ids and rows.
    ASSERT_EQ(bytes.size(), 4 + 3 * 8 + std::string("heroguardsbandits").size() + 9);
    // A second object, so that the saved table stays untouched and can be compared with the loaded
    // one.
    CTribes loaded;
    ASSERT_TRUE(LoadBlock(loaded, bytes));
    ASSERT_EQ(loaded.GetCount(), 3);
    for (const char* name : {"hero", "guards", "bandits"})
        EXPECT_EQ(loaded.GetTribeId(name), Tribes().GetTribeId(name)) << name;
    for (int32_t a = 0; a < 3; ++a)
        for (int32_t b = 0; b < 3; ++b)
            EXPECT_EQ(loaded.GetRelation(a, b), Tribes().GetRelation(a, b)) << a << " " << b;

    // The length 4 is needed because the second row byte is zero, where a plain literal would end.
    // The whole block is valid; the refused case below only takes its last byte away.
    const std::string two = Block(2, {{0, "a"}, {1, "b"}}, std::string("\x03\x00\x01\x03", 4));
    const std::string longName(300, 'n');
    std::vector<std::pair<uint32_t, std::string>> tooMany;
    // Apart from their number these entries are in order, with unique ids and a full set of rows,
    // so only the limit of 256 can refuse them.
    for (uint32_t id = 0; id < 257; ++id)
        tooMany.emplace_back(id, "t" + std::to_string(id));
    // Each block breaks one rule. The name is cut at 14 of its 15 bytes. With an entry missing,
    // the four row bytes are read where the second id should be.
    const struct
    {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"no count", ""},
        {"count -1", Block(0xffffffffu, {}, "")},
        {"count 257", Block(257, tooMany, std::string(257 * 257, '\x02'))},
        {"rows past the block", two.substr(0, two.size() - 1)},
        {"a name past the block", Block(1, {{0, "abc"}}, "").substr(0, 14)},
        {"an entry missing", Block(2, {{0, "a"}}, std::string(4, '\x02'))},
        {"an id outside the count", Block(2, {{0, "a"}, {2, "b"}}, std::string(4, '\x02'))},
        {"an id twice", Block(2, {{1, "a"}, {1, "b"}}, std::string(4, '\x02'))},
    };
    // One object serves all cases, since a refused block must leave the table loaded before it
    // whole: still three tribes and the changed relation.
    for (const auto& c : refused)
    {
        EXPECT_FALSE(LoadBlock(loaded, c.bytes)) << c.what;
        EXPECT_EQ(loaded.GetCount(), 3) << c.what;
        EXPECT_EQ(loaded.GetRelation(1, 2), VERY_EVIL) << c.what;
    }
    // A long name is cut to 259 characters; a signed byte stays as it was stored.
    ASSERT_TRUE(LoadBlock(loaded, Block(2, {{1, longName}, {0, "b"}}, std::string("\x03\xff\x01\x03", 4))));
    char name[260];
    // The entry for id 1 came first in the block, so names are placed by their id and not by their
    // position.
    loaded.GetTribeName(1, name, sizeof(name));
    EXPECT_EQ(std::string(name), longName.substr(0, 259));
    // The rows are 03 ff and 01 03, so row 0, column 1 holds ff, which reads as -1. Load takes
    // over such a value without forcing it into the named relations.
    EXPECT_EQ(loaded.GetRelation(0, 1), -1);
    // A count of zero is valid, unlike the missing count above, and replaces the table with an
    // empty one.
    ASSERT_TRUE(LoadBlock(loaded, Block(0, {}, "")));
    EXPECT_EQ(loaded.GetCount(), 0);
}
} // namespace
