// The unzipper's entry walk and extraction: chunks and progress reports, folders,
// file times and the extension filter.
#include "PatcherFixture.h"

#include "patcher/EntryName.h"
#include "patcher/Unzipper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <vector>

using testing_support::BuildZip;
using testing_support::CTempDir;
using testing_support::SZipEntry;
using testing_support::ZipDirectory;

namespace
{
// One call of the progress sink. The name is copied into a string, so it stays valid after the
// sink returns.
struct SReport
{
    int percent;
    std::string name;
};

SZipEntry File(const std::string& name, const std::string& data, bool deflate = true)
{
    SZipEntry entry;
    entry.name = name;
    entry.data = data;
    entry.deflate = deflate;
    return entry;
}

// The entries written as an archive and unpacked below dir/out.
std::vector<SReport> Unpack(const CTempDir& dir, const std::vector<SZipEntry>& entries, bool* ok)
{
    // A second call with the same dir overwrites update.zip but leaves what was unpacked into
    // out/.
    patcher_test::WriteFile(dir.File("update.zip"), BuildZip(entries).bytes);
    std::vector<SReport> reports;
    CUnzipper unzipper(dir.File("update.zip").c_str());
    // The sink keeps a reference to reports, which is declared before the unzipper and so outlives
    // it.
    unzipper.SetProgressSink([&](int percent, const char* name) { reports.push_back({percent, name}); });
    *ok = unzipper.UnzipTo(dir.File("out").c_str(), false);
    // The reports come back even when unpacking fails, so callers check ok as well.
    return reports;
}

// The moment that the file-time test expects of the unpacked entries: 17 May 2024, 13:45:20 local
// time. Months count from 0, so 4 is May. The seconds are even because a DOS time counts in steps
// of two.
long long LocalDosTime()
{
    std::tm parts{};
    parts.tm_year = 2024 - 1900;
    parts.tm_mon = 4;
    parts.tm_mday = 17;
    parts.tm_hour = 13;
    parts.tm_min = 45;
    parts.tm_sec = 20;
    // A negative value lets mktime work out whether daylight saving applies; a fixed 0 would be an
    // hour off in zones that have it in May.
    parts.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&parts));
}
} // namespace

// The read that finds the end of an entry is reported too, so an entry with data gives its chunks
// plus one: 5 bytes give 2 reports, an empty file gives 1. Three chunks for 1,200,000 bytes fit a
// chunk size from 400,000 up to 599,999 bytes.
TEST(UnzipperTest, ReportsAfterEveryReadAndCreatesWhatEachEntryNames)
{
    struct SCase
    {
        const char* what;
        std::vector<SZipEntry> entries;
        std::size_t reports;
        std::vector<std::string> present; // below out/
        std::size_t size;                 // of the first present path when a file
    };
    const std::vector<SCase> cases = {
        {"an empty file: one read of 0", {File("empty.dat", "")}, 1, {"empty.dat"}, 0},
        {"1,200,000 bytes: three chunks and the end",
         {File("big.bin", testing_support::RandomBytes(1200000, 7), false)},
         4,
         {"big.bin"},
         1200000},
        {"a directory entry, no report", {ZipDirectory("data/sound/")}, 0, {"data/sound"}, 0},
        {"missing parent folders: a read and the end",
         {File("data/maps/a.lvl", "level")},
         2,
         {"data/maps/a.lvl"},
         5},
        {"a data descriptor",
         {[]
          {
              // File() has no parameter for the descriptor flag, so a lambda sets it inside the
              // initializer list.
              SZipEntry e = File("d.txt", std::string(5000, 'd'));
              e.dataDescriptor = true;
              return e;
          }()},
         2,
         {"d.txt"},
         5000},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps one case's output from satisfying the checks of the
        // next.
        CTempDir dir;
        bool ok = false;
        std::vector<SReport> reports = Unpack(dir, c.entries, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(reports.size(), c.reports);
        for (const std::string& path : c.present)
            EXPECT_TRUE(dir.Exists("out/" + path)) << path;
        struct stat st;
        // ASSERT leaves the whole test here, remaining cases included, because st holds nothing
        // usable when stat fails.
        ASSERT_EQ(stat(dir.File("out/" + c.present[0]).c_str(), &st), 0);
        // A folder's st_size depends on the file system, so the size in the table is compared for
        // regular files alone.
        if (S_ISREG(st.st_mode))
        {
            EXPECT_EQ(static_cast<std::size_t>(st.st_size), c.size);
            // This pairs the first path with the first entry, so a new case must list them in the
            // same order.
            EXPECT_EQ(dir.Read("out/" + c.present[0]), c.entries[0].data);
        }
        else
            EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
}

// Data is on the disk before unpacking, Sub is made by the first entry, and the second entry must
// find both under other spellings. The last check needs a file system that distinguishes case,
// since otherwise out/data would be found as out/Data.
TEST(UnzipperTest, ExistingFoldersAreMatchedWithoutRegardToCase)
{
    CTempDir dir;
    dir.Write("out/Data/old.txt", "old");
    bool ok = false;
    Unpack(dir, {File("data/Sub/x.txt", "x"), File("DATA/sub/y.txt", "y")}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(dir.Read("out/Data/Sub/x.txt"), "x");
    EXPECT_EQ(dir.Read("out/Data/Sub/y.txt"), "y");
    EXPECT_FALSE(dir.Exists("out/data"));
}

// The empty file is included because no data is ever written to it, yet it must get its time as
// well.
TEST(UnzipperTest, TheLastWriteTimeIsTheEntrysLocalDosTimeAndAccessTimeStays)
{
    CTempDir dir;
    bool ok = false;
    Unpack(dir, {File("a.txt", "a"), File("empty.dat", "")}, &ok);
    ASSERT_TRUE(ok);
    // Taken after unpacking, so the minute subtracted below allows for a slow run. An access time
    // set to the entry's date in 2024 would lie far below that limit.
    long long now = static_cast<long long>(std::time(nullptr));
    for (const char* name : {"out/a.txt", "out/empty.dat"})
    {
        long long modified = 0;
        long long accessed = 0;
        ASSERT_TRUE(patcher_test::FileTimes(dir.File(name), &modified, &accessed));
        EXPECT_EQ(modified, LocalDosTime()) << name;
        // Left as the file's creation set it, not moved to the entry's time.
        EXPECT_GE(accessed, now - 60) << name;
    }
}

// The percentage belongs to the archive, not to the single file. The four files hold 300,000 to
// 303,000 bytes, 1,206,000 together, so the first one ends near 25 percent. Random bytes hardly
// shrink, which keeps that share about the same whether packed or unpacked bytes are counted.
TEST(UnzipperTest, ProgressGrowsAcrossTheArchiveAndEndsAtAHundred)
{
    CTempDir dir;
    std::vector<SZipEntry> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back(File("f" + std::to_string(i), testing_support::RandomBytes(300000 + 1000 * i, i)));
    bool ok = false;
    std::vector<SReport> reports = Unpack(dir, entries, &ok);
    ASSERT_TRUE(ok);
    // front() and back() below are undefined on an empty vector, so the test must stop here.
    ASSERT_FALSE(reports.empty());
    // Equal neighbours are allowed, since the read that finds an entry's end adds no bytes. A
    // percentage counted per file would drop at the start of the next one and fail.
    int previous = 0;
    for (const SReport& report : reports)
    {
        EXPECT_GE(report.percent, previous);
        EXPECT_LE(report.percent, 100);
        previous = report.percent;
    }
    EXPECT_EQ(reports.back().percent, 100);
    EXPECT_EQ(reports.back().name, "f3");
    // Counted per file, the first file alone would already reach 100.
    EXPECT_LT(reports.front().percent, 50);
}

// Of the four entries, readme has no extension and a.dat has another one, so the walk must pass
// both to reach docs/notes.TXT. GetFileInfo describes the entry that the last successful Goto call
// stopped at, which is why the two calls come in pairs.
TEST(UnzipperTest, TheExtensionFilterSkipsToTheFirstMatchInAnyCase)
{
    CTempDir dir;
    patcher_test::WriteFile(dir.File("a.zip"), BuildZip({File("readme", "r"), File("a.dat", "a"),
                                                         File("docs/notes.TXT", "n"), File("b.txt", "b")})
                                                   .bytes);
    CUnzipper unzipper(dir.File("a.zip").c_str());
    // The count covers the whole archive, whatever filter is used later.
    EXPECT_EQ(unzipper.GetFileCount(), 4u);
    SUnzipFileInfo info;
    ASSERT_TRUE(unzipper.GotoFirstFile("txt"));
    ASSERT_TRUE(unzipper.GetFileInfo(info));
    // Names are handed out with backslashes although the archive stores forward slashes.
    EXPECT_STREQ(info.name, "docs\\notes.TXT");
    ASSERT_TRUE(unzipper.GotoNextFile("TXT"));
    ASSERT_TRUE(unzipper.GetFileInfo(info));
    EXPECT_STREQ(info.name, "b.txt");
    EXPECT_FALSE(unzipper.GotoNextFile("txt"));
    EXPECT_FALSE(unzipper.GotoFirstFile("lvl"));
}

TEST(UnzipperTest, TheDescriptionCarriesTheNumbersAndTheDirectoryBit)
{
    CTempDir dir;
    SZipEntry file = File("Data/x.bin", "12345");
    // The upper 16 bits hold a Unix mode, here 0100000 for a regular file plus the permissions
    // 0755.
    file.externalAttributes = 0100755u << 16;
    patcher_test::WriteFile(dir.File("a.zip"), BuildZip({ZipDirectory("Data/sub/"), file}).bytes);
    CUnzipper unzipper(dir.File("a.zip").c_str());
    SUnzipFileInfo info;
    ASSERT_TRUE(unzipper.GotoFirstFile());
    ASSERT_TRUE(unzipper.GetFileInfo(info));
    // The slash that ends a folder's name in the archive is gone; isDirectory carries that
    // information instead.
    EXPECT_STREQ(info.name, "Data\\sub");
    EXPECT_TRUE(info.isDirectory);
    ASSERT_TRUE(unzipper.GotoNextFile());
    ASSERT_TRUE(unzipper.GetFileInfo(info));
    EXPECT_STREQ(info.name, "Data\\x.bin");
    EXPECT_FALSE(info.isDirectory);
    EXPECT_EQ(info.uncompressedSize, 5u);
    EXPECT_EQ(info.compressionMethod, 8u);
    // The high byte of the version names the system that made the entry, and 3 is Unix in the ZIP
    // format. EntryFileMode needs it to know that the upper attribute bits are a mode.
    EXPECT_EQ(info.version >> 8, 3u);
    EXPECT_EQ(EntryFileMode(info.version, info.externalAttributes), 0755u);
    EXPECT_FALSE(unzipper.GotoNextFile());
    // The output folder is the archive's path without its extension.
    EXPECT_EQ(std::string(unzipper.GetOutputFolder()), dir.File("a"));
    EXPECT_TRUE(unzipper.CloseZip());
    // A second close reports failure because nothing is open any more. Progress and file count
    // must then say so too, rather than repeat the values of the closed archive.
    EXPECT_FALSE(unzipper.CloseZip());
    EXPECT_EQ(unzipper.GetProgress(), UNZIP_NO_ARCHIVE);
    EXPECT_EQ(unzipper.GetFileCount(), 0u);
}

// Dots are refused when they form a whole part, as in "../x" or "a/.", while "..x/y.." passes.
// Empty parts, leading separators and drive letters are refused as well, and 260 characters is the
// longest name accepted. The .patcher names are refused at the top in either case, but the one
// below x passes.
TEST(UnzipperTest, EntryNameChecks)
{
    struct SCase
    {
        std::string name;
        bool safe;
    };
    const std::vector<SCase> cases = {
        {"Data/base.pak", true},
        {"a\\b\\c.txt", true},
        {"..x/y..", true},
        {"", false},
        {"/etc/x", false},
        {"\\x", false},
        {"C:x", false},
        {"a/../../x", false},
        {"a\\..\\..\\x", false},
        {"../x", false},
        {"a//b", false},
        {"./a", false},
        {"a/.", false},
        {"a/", false},
        {std::string(261, 'n'), false},
        {std::string(260, 'n'), true},
        {std::string("a\0b", 3), false},
        {".patcher-journal", false},
        {".Patcher-Staging/x", false},
        {"x/.patcher-backup", true},
    };
    // The length is passed along with the pointer so that the name with a zero byte inside is
    // checked to its end, not just up to "a".
    for (const SCase& c : cases)
        EXPECT_EQ(IsSafeEntryName(c.name.data(), c.name.size()), c.safe) << c.name.substr(0, 40);
    // Folding evens out both letter case and the kind of slash, so two spellings of one path
    // compare equal.
    EXPECT_EQ(FoldEntryName("Data\\A.pak"), FoldEntryName("data/a.PAK"));
    // The high byte of 0x031e is 3, so 0120777 is read as a Unix mode, that of a symbolic link.
    // With 0x0014 the high byte is 0 and the same bits do not count as a mode.
    EXPECT_TRUE(IsUnixLinkEntry(0x031e, 0120777u << 16));
    EXPECT_FALSE(IsUnixLinkEntry(0x0014, 0120777u << 16));
    // The set-user-ID bit and write access for group and others are dropped: 04777 becomes 0755.
    // An entry not made on Unix gets 0644.
    EXPECT_EQ(EntryFileMode(0x031e, 0104777u << 16), 0755u);
    EXPECT_EQ(EntryFileMode(0x0014, 0x20), 0644u);
}

// CreateFolder takes the last part of the path as a folder to make, while CreateFilePath takes it
// as a file name and makes just the folders in front of it.
TEST(UnzipperTest, FolderHelpersCreateWhatIsMissingAndRefuseFilesInTheWay)
{
    CTempDir dir;
    dir.Write("Data/file.txt", "f");
    EXPECT_FALSE(CreateFolder(""));
    EXPECT_FALSE(CreateFolder(nullptr));
    EXPECT_TRUE(CreateFolder((dir.Path() + "\\new\\deep\\er").c_str()));
    EXPECT_TRUE(dir.Exists("new/deep/er"));
    // An existing folder in another case is used, not made again.
    EXPECT_TRUE(CreateFolder((dir.Path() + "\\DATA\\sub").c_str()));
    EXPECT_TRUE(dir.Exists("Data/sub"));
    EXPECT_FALSE(dir.Exists("DATA"));
    // The path exists, but as a file, so it counts as a failure, and so does a folder wanted below
    // that file.
    EXPECT_FALSE(CreateFolder(dir.File("Data/file.txt").c_str()));
    EXPECT_FALSE(CreateFolder((dir.File("Data/file.txt") + "\\below").c_str()));
    // Without a separator there is no folder part to create, and that is reported as failure.
    EXPECT_FALSE(CreateFilePath("name-without-folder"));
    EXPECT_TRUE(CreateFilePath((dir.Path() + "\\x\\y.txt").c_str()));
    EXPECT_TRUE(dir.Exists("x"));
    EXPECT_FALSE(dir.Exists("x/y.txt"));
    // Times of a file that is not there change nothing and fail quietly.
    SetFileTimeFromDos(dir.File("missing").c_str(), 0x58b16c00);
    EXPECT_FALSE(dir.Exists("missing"));
}
