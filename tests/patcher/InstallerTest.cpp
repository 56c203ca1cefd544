// The whole install from an archive: what a good update changes, and that a
// corrupt, hostile or interrupted one leaves the game folder exactly as it was.
#include "PatcherFixture.h"

#include "patcher/EntryName.h"
#include "patcher/UpdateInstaller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using testing_support::BuildZip;
using testing_support::CTempDir;
using testing_support::SZipEntry;
using testing_support::SZipImage;
using testing_support::ZipDirectory;
using testing_support::ZipLink;

namespace
{
// Builds zip archives in memory, installs them over a small game folder and compares the folder's
// kinds, modes and contents before and after. The fixture lists the folder once in SetUp, Install
// writes an archive beside it and counts the progress calls, and ExpectUnchanged compares a fresh
// listing with the stored one. A test that alters the folder itself must take that stored listing
// again before it installs. The tests of half-finished moves drive CUpdateInstaller directly,
// because they must set a move fault before Install is called.
SZipEntry File(const std::string& name, const std::string& data, bool deflate = true)
{
    SZipEntry entry;
    entry.name = name;
    entry.data = data;
    entry.deflate = deflate;
    return entry;
}

// A good first entry that replaces a file, so a failure later must undo it.
SZipEntry GoodFirst()
{
    return File("Data/base.pak", "new archive " + std::string(2000, 'n'));
}

// Writes the value low byte first, the order zip headers use: 0x7fffff00 becomes 00 ff ff 7f. The
// four bytes from the given position must already exist in the string, since nothing is appended.
void Patch32(std::string& bytes, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

class InstallerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        patcher_test::FillGameFolder(m_dir, "game");
        m_game = m_dir.File("game");
        // Taken after the folder is filled, as this listing is what a failed install is measured
        // against.
        m_before = patcher_test::Listing(m_game);
    }

    // The archive lies beside the game folder, not in it, so it never shows up in a listing.
    // Writing truncates the file, which lets a test call this in a loop with different bytes.
    bool Install(const std::string& bytes, int* reports = nullptr)
    {
        patcher_test::WriteFile(m_dir.File("update.zip"), bytes);
        int count = 0;
        bool ok = InstallArchive(m_dir.File("update.zip").c_str(), m_game.c_str(),
                                 [&](int, const char*) { ++count; });
        // Stored whether or not the install succeeded, so a refused archive can be checked for a
        // count of zero.
        if (reports != nullptr)
            *reports = count;
        return ok;
    }

    // Compares whole maps, so a leftover staging folder or journal fails the check just as a
    // changed file does.
    void ExpectUnchanged(const std::string& what)
    {
        EXPECT_EQ(patcher_test::Listing(m_game), m_before) << what;
    }

    CTempDir m_dir;
    std::string m_game;
    std::map<std::string, std::string> m_before;
};
} // namespace

TEST_F(InstallerTest, AGoodUpdateReplacesAndAddsFilesKeepingModes)
{
    SZipEntry wide = File("Data/New/open.dat", "open");
    // The Unix mode sits in the upper 16 bits of the attributes. This one asks for 0666, and the
    // expected listing has 0644: group and others get no write permission.
    wide.externalAttributes = 0100666u << 16;
    SZipEntry dos = File("dos.txt", "dos");
    dos.versionMadeBy = testing_support::ZIP_MADE_BY_DOS;
    // With a DOS origin these attributes carry no Unix mode, so the file is expected with the
    // plain 0644.
    dos.externalAttributes = 0x20;
    SZipEntry tool = File("bin/tool", "#!tool");
    tool.externalAttributes = 0100700u << 16;
    ASSERT_TRUE(
        Install(BuildZip({GoodFirst(), File("data/NOTES.txt", "replaced"), File("run.sh", "#!/bin/sh\nnew\n"),
                          wide, dos, tool, ZipDirectory("Data/sound/")})
                    .bytes));
    // Starting from the old listing means that files the archive doesn't name must survive, and
    // that nothing beyond the entries added below may appear.
    std::map<std::string, std::string> expected = m_before;
    expected["Data/base.pak"] = "file 0644 " + GoodFirst().data;
    // A replaced file keeps its mode, read-only included, and its spelling.
    expected["Data/notes.txt"] = "file 0444 replaced";
    expected["run.sh"] = "file 0755 #!/bin/sh\nnew\n";
    // The archive has no entry for this folder; it has to come from the path of open.dat.
    expected["Data/New"] = "folder 0755 ";
    expected["Data/New/open.dat"] = "file 0644 open";
    expected["dos.txt"] = "file 0644 dos";
    expected["bin"] = "folder 0755 ";
    expected["bin/tool"] = "file 0700 #!tool";
    expected["Data/sound"] = "folder 0755 ";
    EXPECT_EQ(patcher_test::Listing(m_game), expected);
}

TEST_F(InstallerTest, AnInfoZipArchiveWithFoldersStoredAndDeflatedEntriesInstallsWhole)
{
    CTempDir tree;
    tree.Write("Data/maps/town/a.lvl", std::string(100000, 'a'));
    // The same length and seed are passed again when the result is checked, so the two calls must
    // stay alike.
    tree.Write("Data/maps/town/b.bin", testing_support::RandomBytes(70000, 5));
    tree.Write("Data/base.pak", "zip replaced");
    ASSERT_EQ(mkdir(tree.File("Data/empty").c_str(), 0755), 0);
    // .bin entries are stored, the rest deflated; folders get entries of their own.
    ASSERT_TRUE(patcher_test::RunZip(tree.Path(), m_dir.File("info.zip"), "-r -n .bin", "Data"));
    ASSERT_TRUE(Install(patcher_test::ReadFile(m_dir.File("info.zip"))));
    std::map<std::string, std::string> after = patcher_test::Listing(m_game);
    EXPECT_EQ(after["Data/base.pak"], "file 0644 zip replaced");
    EXPECT_EQ(after["Data/maps/town/a.lvl"], "file 0644 " + std::string(100000, 'a'));
    EXPECT_EQ(after["Data/maps/town/b.bin"], "file 0644 " + testing_support::RandomBytes(70000, 5));
    EXPECT_EQ(after["Data/empty"], "folder 0755 ");
    // The five new paths are Data/maps, Data/maps/town, the two files in it and Data/empty;
    // base.pak was there before.
    EXPECT_EQ(after.size(), m_before.size() + 5);
}

TEST_F(InstallerTest, CorruptArchivesChangeNothing)
{
    // Stored rather than deflated, so the bytes in the archive are the file's own and a flipped
    // one reaches the CRC check instead of upsetting the inflater.
    SZipEntry second = File("Data/second.dat", std::string(4000, 's'), false);
    SZipImage good = BuildZip({GoodFirst(), second});
    // A central directory record has 46 fixed bytes followed by the name. "Data/base.pak" has 13
    // characters, so the second record starts 59 bytes after the first.
    std::size_t secondCentral = good.centralDirectory + 46 + GoodFirst().name.size();
    struct SCase
    {
        const char* what;
        std::function<std::string()> bytes;
    };
    const std::vector<SCase> cases = {
        {"a flipped data byte",
         [&]
         {
             std::string b = good.bytes;
             // Turns one 's' (0x73) into 'S' (0x53) in the second entry's data; the length stays
             // right and only the checksum can tell.
             b[good.dataOffsets[1] + 10] ^= 0x20;
             return b;
         }},
        {"a size larger than the data, CRC right",
         [&]
         {
             SZipEntry e = second;
             // The stored data has 4000 bytes, so 1000 of the declared ones don't exist.
             e.uncompressedSize = 5000;
             return BuildZip({GoodFirst(), e}).bytes;
         }},
        {"a size smaller than the data",
         [&]
         {
             SZipEntry e = second;
             // Deflated here, so the stream goes on to yield 4000 bytes after the declared 3000
             // have been reached.
             e.deflate = true;
             e.uncompressedSize = 3000;
             return BuildZip({GoodFirst(), e}).bytes;
         }},
        {"a cut entry: the file ends inside its data",
         [&] { return good.bytes.substr(0, good.dataOffsets[1] + 100); }},
        {"a cut central directory",
         [&] { return good.bytes.substr(0, secondCentral) + good.bytes.substr(good.endRecord); }},
        {"more entries counted than the directory holds",
         [&]
         {
             std::string b = good.bytes;
             // The end record holds the entry count twice, for this disk and for the whole
             // archive. Both are raised from 2 to 3, so they agree with each other but not with
             // the directory.
             b[good.endRecord + 8] = 3;
             b[good.endRecord + 10] = 3;
             return b;
         }},
        {"no end record", [&] { return good.bytes.substr(0, good.endRecord); }},
        {"a local header offset outside the file",
         [&]
         {
             std::string b = good.bytes;
             // Offset 42 of a central record is the position of the local header, which now points
             // far past the end of the file.
             Patch32(b, secondCentral + 42, 0x7fffff00);
             return b;
         }},
        {"no archive at all", [&] { return testing_support::RandomBytes(5000, 1); }},
        {"an archive without entries", [&] { return BuildZip({}).bytes; }},
    };
    for (const SCase& c : cases)
    {
        // The cases share one game folder. Checking it after each one shows which archive did the
        // damage.
        EXPECT_FALSE(Install(c.bytes())) << c.what;
        ExpectUnchanged(c.what);
    }
}

TEST_F(InstallerTest, HostileArchivesChangeNothingAndWriteNothingAnywhere)
{
    CTempDir outside;
    ASSERT_EQ(symlink(outside.Path().c_str(), m_dir.File("game/Linked").c_str()), 0);
    // Listed again because the link just made is now part of the folder; the listing records it as
    // a link and doesn't follow it.
    m_before = patcher_test::Listing(m_game);
    struct SCase
    {
        const char* what;
        std::vector<SZipEntry> entries;
    };
    const std::vector<SCase> cases = {
        {"../x", {File("../x", "x")}},
        {"a/../../x", {File("a/../../x", "x")}},
        {"/etc/x", {File("/etc/x", "x")}},
        {"\\x", {File("\\x", "x")}},
        {"C:x", {File("C:x", "x")}},
        {"a\\..\\..\\x", {File("a\\..\\..\\x", "x")}},
        {"a//b", {File("a//b", "x")}},
        {"an empty name", {File("", "x")}},
        {"a symbolic link", {ZipLink("Data/link", "/etc/passwd")}},
        {"a folder linking out", {File("Linked/evil.so", "x")}},
        {"a folder linking out, other case", {File("linked/sub/evil.so", "x")}},
        {"a 300-character name", {File(std::string(300, 'n'), "x")}},
        {"names equal without case", {File("Data/A", "1"), File("data/a", "2")}},
        {"the installer's own journal", {File(".patcher-journal", "x")}},
    };
    for (const SCase& c : cases)
    {
        // The good entry comes first, so an installer that unpacked before checking all names
        // would report progress or replace base.pak.
        std::vector<SZipEntry> entries = {GoodFirst()};
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        int reports = 0;
        EXPECT_FALSE(Install(BuildZip(entries).bytes, &reports)) << c.what;
        // Refused while checking: not one entry was unpacked.
        EXPECT_EQ(reports, 0) << c.what;
        ExpectUnchanged(c.what);
        // A write through the link would not show in the game's own listing, so the link's target
        // is looked at separately.
        EXPECT_TRUE(patcher_test::Listing(outside.Path()).empty()) << c.what;
    }
}

TEST_F(InstallerTest, SizesThatCannotFitRefuseBeforeAnythingIsUnpacked)
{
    std::vector<SZipEntry> entries;
    for (int i = 0; i < 2000; ++i)
    {
        SZipEntry e = File("huge" + std::to_string(i), "x", false);
        // Each size fits in 32 bits on its own, but 2000 of them add up to about 8.6 * 10^12
        // bytes, so the sum must be kept in a wider type. The real data is one byte per entry.
        e.uncompressedSize = 0xfffffff0u;
        entries.push_back(e);
    }
    int reports = 0;
    EXPECT_FALSE(Install(BuildZip(entries).bytes, &reports));
    EXPECT_EQ(reports, 0);
    ExpectUnchanged("8 TB declared");
}

TEST_F(InstallerTest, AMoveThatFailsHalfWayIsRolledBack)
{
    SZipImage image = BuildZip({GoodFirst(), File("Data/notes.txt", "new notes"),
                                File("Fresh/deep/f.txt", "f"), File("run.sh", "new run")});
    patcher_test::WriteFile(m_dir.File("update.zip"), image.bytes);
    // Each round starts from the folder the last one left, so a rollback that misses something
    // spoils the following rounds too.
    for (int renames : {1, 2, 3, 4})
    {
        CUpdateInstaller installer(m_game.c_str());
        // With true the failed run undoes its own moves before it returns; the next test passes
        // false to leave them in place.
        installer.SetMoveFault(renames, true);
        CUnzipper unzipper(m_dir.File("update.zip").c_str());
        EXPECT_FALSE(installer.Install(unzipper)) << renames;
        ExpectUnchanged("after " + std::to_string(renames) + " renames");
    }
}

TEST_F(InstallerTest, AJournalLeftByAnInterruptedMoveIsRolledBackByTheNextRun)
{
    SZipImage image =
        BuildZip({GoodFirst(), File("Fresh/deep/f.txt", "f"), File("data/notes.txt", "new notes")});
    patcher_test::WriteFile(m_dir.File("update.zip"), image.bytes);
    {
        // The inner scope destroys the installer and the unzipper before the next run begins, as
        // the end of a process would.
        CUpdateInstaller installer(m_game.c_str());
        // Stops after three renames as a killed run would: journal, backup and
        // staging stay.
        installer.SetMoveFault(3, false);
        CUnzipper unzipper(m_dir.File("update.zip").c_str());
        ASSERT_FALSE(installer.Install(unzipper));
    }
    std::map<std::string, std::string> interrupted = patcher_test::Listing(m_game);
    ASSERT_TRUE(interrupted.count(PATCHER_JOURNAL_FILE));
    // Proves that the run really stopped halfway, so the rollback below has something to undo. It
    // also holds if the file is gone, because a missing key reads as an empty string.
    ASSERT_NE(interrupted["Data/base.pak"], m_before["Data/base.pak"]);

    // The next run, even of an archive that cannot be opened, puts everything back.
    EXPECT_FALSE(Install("no archive"));
    ExpectUnchanged("after the next run");

    // And an update after that installs as on a clean folder.
    ASSERT_TRUE(Install(image.bytes));
    std::map<std::string, std::string> after = patcher_test::Listing(m_game);
    // The mode 0444 shows that the rollback restored the old file's mode too, as a replacement
    // takes its mode from the file it replaces.
    EXPECT_EQ(after["Data/notes.txt"], "file 0444 new notes");
    EXPECT_EQ(after["Fresh/deep/f.txt"], "file 0644 f");
    EXPECT_EQ(after.count(PATCHER_STAGING_FOLDER) + after.count(PATCHER_BACKUP_FOLDER), 0u);
}

TEST_F(InstallerTest, AJournalThatCannotBeReadStopsTheRunAndStays)
{
    m_dir.Write(std::string("game/") + PATCHER_JOURNAL_FILE, "THPJ\x01\x00\x00\x00\xff\xff\xff\xff");
    // Taken with the journal in place, so the comparison below also fails if the run deletes or
    // rewrites it.
    m_before = patcher_test::Listing(m_game);
    // The archive itself is good, which leaves the journal as the reason for the refusal.
    EXPECT_FALSE(Install(BuildZip({GoodFirst()}).bytes));
    ExpectUnchanged("a damaged journal");
}
