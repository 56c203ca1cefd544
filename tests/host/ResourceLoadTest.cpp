// The run-time library's loaders reading through the real file system: string
// tables, whole files, block files and scripts, from loose files and archives.
#include "HostFixtures.h"
#include "TestSupport.h"
#include "host/FileSystem.h"
#include "runtime/Allocation.h"
#include "runtime/Exception.h"
#include "runtime/MemStream.h"
#include "runtime/NameTable.h"
#include "runtime/Script.h"
#include "runtime/SdbFormat.h"
#include "runtime/Services.h"
#include "runtime/StringDB.h"
#include "tools/datatool/PakWriter.h"
#include "tools/datatool/SdbWriter.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::CTempDir;

namespace
{
// A game folder as the current folder with the file system installed; the
// archive Data/base.pak is written by each test before Mount.
class ResourceLoadTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_folder.Enter(m_dir.Path())); }
    void TearDown() override
    {
        delete m_fs;
        g_pFileSystem = nullptr;
        m_folder.Leave();
    }
    void Mount()
    {
        m_fs = new CFileSystem;
        m_fs->AddPakDirectory("Data");
        g_pFileSystem = m_fs;
    }

    CTempDir m_dir;
    CFileSystem* m_fs = nullptr;
    testing_support::CGameFolder m_folder;
};

const std::vector<SSdbRecord> kRecords = {{7, "a"}, {3, "bb"}, {9, ""}, {12, "\xcf\xf0\xe8\xe2\xe5\xf2"}};
} // namespace

TEST_F(ResourceLoadTest, StringTablesWithAndWithoutTheMagic)
{
    m_dir.Write("Data/base.pak", BuildPak({{"sdb\\plain.sdb", BuildSdb(kRecords, true), true},
                                           {"sdb\\scrambled.sdb", BuildSdb(kRecords, false), false}}));
    Mount();
    // Without the magic every text byte is stored scrambled.
    EXPECT_EQ(BuildSdb({{1, "a"}}, false).substr(8),
              std::string(1, static_cast<char>('a' ^ SDB_SCRAMBLE_KEY)));
    for (const char* file : {"sdb\\plain.sdb", "SDB\\Scrambled.sdb"})
    {
        SCOPED_TRACE(file);
        CNameTable names(8);
        ASSERT_EQ(names.LoadSDB(file), 1);
        EXPECT_STREQ(names.GetNamePtr(3), "bb");
        int32_t id = 0;
        EXPECT_EQ(names.GetId("a", &id), 1);
        EXPECT_EQ(id, 7);
        EXPECT_EQ(names.GetNamePtr(9), nullptr); // an empty text adds nothing here
        EXPECT_STREQ(names.GetNamePtr(12), "\xcf\xf0\xe8\xe2\xe5\xf2");
        EXPECT_EQ(names.Count(), 3u);
        // Loading adds to what is there.
        names.Add("extra", 100);
        ASSERT_EQ(names.LoadSDB(file), 1);
        EXPECT_EQ(names.Count(), 4u);

        CStringDB strings;
        ASSERT_EQ(strings.Load(file), 1);
        EXPECT_STREQ(strings.GetString(9), ""); // but stays as an empty text here
        EXPECT_STREQ(strings.GetString(12), "\xcf\xf0\xe8\xe2\xe5\xf2");
        EXPECT_EQ(strings.GetString(5), nullptr);
        EXPECT_EQ(strings.GetNextId(), 13u);
        // A file that does not load leaves the table as it was.
        EXPECT_EQ(strings.Load("sdb\\missing.sdb"), 0);
        EXPECT_STREQ(strings.GetString(12), "\xcf\xf0\xe8\xe2\xe5\xf2");
        EXPECT_EQ(names.LoadSDB("sdb\\missing.sdb"), 0);
    }
}

TEST_F(ResourceLoadTest, DamagedStringTables)
{
    std::string good = BuildSdb({{1, "one"}, {2, "two"}}, true);
    std::string longText(8192, 'x');
    m_dir.Write("cut.sdb", good.substr(0, good.size() - 1));
    m_dir.Write("header.sdb", good + "\x05\x00\x00");
    m_dir.Write("long.sdb", BuildSdb({{1, "one"}, {2, longText}, {3, "three"}}, true));
    m_dir.Write("almost.sdb", BuildSdb({{1, std::string(8191, 'y')}}, false));
    m_dir.Write("empty.sdb", "");
    Mount();
    struct SCase
    {
        const char* file;
        uint32_t names; // entries a name table holds afterwards
    };
    for (const SCase& c : {SCase{"cut.sdb", 1}, SCase{"header.sdb", 2}, SCase{"empty.sdb", 0}})
    {
        SCOPED_TRACE(c.file);
        CNameTable names(8);
        EXPECT_EQ(names.LoadSDB(c.file), 1); // a record cut short ends the table
        EXPECT_EQ(names.Count(), c.names);
        CStringDB strings;
        EXPECT_EQ(strings.Load(c.file), 1);
        EXPECT_EQ(strings.GetCount(), c.names);
    }
    CNameTable names(8);
    try
    {
        names.LoadSDB("long.sdb");
        ADD_FAILURE() << "no exception";
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "String too big.");
    }
    EXPECT_EQ(names.Count(), 1u); // the records before it stay
    CNameTable almost(8);
    EXPECT_EQ(almost.LoadSDB("almost.sdb"), 1);
    EXPECT_EQ(almost.GetNameSize(1), 8192u);
    CStringDB strings;
    EXPECT_EQ(strings.Load("long.sdb"), 1); // string tables take texts of any length
    EXPECT_EQ(std::string(strings.GetString(2)), longText);
}

TEST_F(ResourceLoadTest, WholeFilesBlockFilesAndScripts)
{
    CBlockStream level;
    level.BeginBlock("BLK_LVER");
    level.WriteLong(3);
    level.BeginBlock("BLK_NAME");
    level.WriteString("mill");
    level.EndBlock();
    std::string levelBytes(reinterpret_cast<const char*>(level.GetData()), level.GetSize());
    m_dir.Write("Data/base.pak", BuildPak({{"levels\\mill.lvl", levelBytes, true},
                                           {"scripts\\intro.scr", "count 4\nname \"Mill\"\n", false}}));
    m_dir.Write("levels/mill.lvl", "loose, not an archive member");
    m_dir.Write("empty.txt", "");
    Mount();

    CMemStream stream;
    ASSERT_EQ(stream.LoadFromFile("levels\\mill.lvl", 1), 1); // mode 1: archives only
    ASSERT_EQ(stream.FindBlock("BLK_NAME"), 1);
    EXPECT_STREQ(stream.ReadStringStatic(), "mill");
    EXPECT_EQ(stream.LoadFromFile("levels\\missing.lvl", 0), 0);
    EXPECT_EQ(stream.GetSize(), levelBytes.size()); // unchanged
    ASSERT_EQ(stream.LoadFromFile("empty.txt", 0), 1);
    EXPECT_EQ(stream.GetSize(), 0u);

    uint32_t size = 99;
    char* block = LoadFileToMemory("empty.txt", &size);
    ASSERT_NE(block, nullptr); // an empty file loads as an empty text
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(block[0], '\0');
    SysFree(block);
    EXPECT_EQ(LoadFileToMemory("nothing.txt", &size), nullptr);

    CScript script;
    EXPECT_EQ(script.LoadFile("scripts\\missing.scr"), 0);
    ASSERT_EQ(script.LoadFile("Scripts\\Intro.scr"), 1);
    EXPECT_EQ(script.GetIntAfter("count"), 4);
    try
    {
        script.ExpectToken("title");
        ADD_FAILURE() << "no exception";
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(
            e.GetMessage(),
            "CScript::ErrorAt : Expecting token : title : in line 1, filed script Scripts\\Intro.scr");
    }
    script.Free();
}
