// Resource names on the disk: backslashes, case-folded parts, folder listings and
// the replacing write.
#include "platform/Path.h"
#include "TestSupport.h"
#include "platform/Directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::CTempDir;

// File.TXT and file.txt must exist side by side, so the test needs a file system that
// distinguishes case.
TEST(PathTest, NamesResolveExactFirstThenWithoutCase)
{
    CTempDir dir;
    dir.Write("Data/Sub/File.TXT", "x");
    dir.Write("Data/Sub/file.txt", "exact");
    dir.Write("Data/Other.txt", "y");
    const std::string root = dir.Path();
    plat::EPathKind kind = plat::PATH_MISSING;
    EXPECT_EQ(plat::TranslatePath("a\\b\\c"), "a/b/c");
    // The exact name wins; otherwise the first folded match in byte order.
    EXPECT_EQ(plat::ResolveExistingPath((root + "\\data\\SUB\\file.txt").c_str(), &kind),
              root + "/Data/Sub/file.txt");
    EXPECT_EQ(kind, plat::PATH_FILE);
    // No name matches FILE.txt exactly and both files match it folded. File.TXT is chosen because
    // 'F' (0x46) sorts before 'f' (0x66).
    EXPECT_EQ(plat::ResolveExistingPath((root + "/DATA/sub/FILE.txt").c_str()), root + "/Data/Sub/File.TXT");
    EXPECT_EQ(plat::ResolveExistingPath((root + "\\data\\sub").c_str(), &kind), root + "/Data/Sub");
    EXPECT_EQ(kind, plat::PATH_FOLDER);
    // One missing folder on the way makes the whole result empty; no partly resolved path is
    // returned.
    EXPECT_EQ(plat::ResolveExistingPath((root + "\\data\\none\\file.txt").c_str(), &kind), "");
    EXPECT_EQ(kind, plat::PATH_MISSING);
    EXPECT_EQ(plat::ResolveExistingPath(""), "");
    // Writing: the existing folders are found, the new name is kept as written.
    EXPECT_EQ(plat::ResolveOutputPath((root + "\\data\\sub\\New.sav").c_str()), root + "/Data/Sub/New.sav");
    // An existing file is found under its own spelling, so writing to it does not create a second
    // file that differs in case.
    EXPECT_EQ(plat::ResolveOutputPath((root + "\\data\\other.TXT").c_str()), root + "/Data/Other.txt");
    // From the first missing part on, the rest is kept as written: Data is found, New/x is not
    // looked up further.
    EXPECT_EQ(plat::ResolveOutputPath((root + "\\data\\New\\x").c_str()), root + "/Data/New/x");

    // Relative names start at the current folder.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    // The current folder belongs to the whole process. EXPECT lets the test go on after a
    // mismatch, so the chdir below still restores it for later tests.
    EXPECT_EQ(plat::ResolveExistingPath("DATA\\OTHER.TXT"), "Data/Other.txt");
    EXPECT_EQ(chdir(here), 0);
}

// The expected values come from ResolveExistingPath, so the loop proves that both lookups agree,
// not what the answer is. The names include a file used as a folder, a "." part, a doubled
// separator and a trailing one.
TEST(PathTest, ListedNamesGiveTheSameAnswersAndSeeLaterChanges)
{
    CTempDir dir;
    dir.Write("Data/Sub/File.TXT", "x");
    dir.Write("Data/Sub/file.txt", "exact");
    dir.Write("Data/Other.txt", "y");
    const std::string root = dir.Path();
    const std::string names[] = {
        "\\data\\SUB\\file.txt", "/DATA/sub/FILE.txt",   "\\data\\sub",         "\\data\\none\\file.txt",
        "\\data\\other.txt\\x",  "\\data\\.\\other.txt", "\\data\\\\other.txt", "\\Data\\Sub\\",
    };
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        // Both kinds start as PATH_FILE, so a lookup that forgets to set the kind for a missing
        // name differs from one that does.
        plat::EPathKind listed = plat::PATH_FILE;
        plat::EPathKind existing = plat::PATH_FILE;
        EXPECT_EQ(plat::ResolveListedPath((root + name).c_str(), &listed),
                  plat::ResolveExistingPath((root + name).c_str(), &existing));
        EXPECT_EQ(listed, existing);
    }
    // A listing read once still sees a file that appears later and one that goes.
    const std::string later = root + "\\data\\sub\\LATER.txt";
    // This failed lookup must not be remembered as an answer, because the same name has to be
    // found once the file exists.
    EXPECT_EQ(plat::ResolveListedPath(later.c_str()), "");
    dir.Write("Data/Sub/later.TXT", "later");
    EXPECT_EQ(plat::ResolveListedPath(later.c_str()), root + "/Data/Sub/later.TXT");
    ASSERT_EQ(unlink((root + "/Data/Sub/later.TXT").c_str()), 0);
    EXPECT_EQ(plat::ResolveListedPath(later.c_str()), "");
}

// Names sort by their folded form, and ties such as A.PAK and a.pak by their bytes. Digits compare
// as characters, so update.10 comes before update.9.
TEST(PathTest, ListingsAreSortedTheSameEverywhere)
{
    CTempDir dir;
    for (const char* name : {"b.pak", "A.PAK", "a.pak", "c.txt", "base.update.10.pak", "base.update.9.pak"})
        dir.Write(std::string("Data/") + name, "");
    // A folder whose name ends in the extension must not be listed as a file.
    dir.Write("Data/folder.pak/inside", "");
    EXPECT_EQ(
        plat::ListFolderFiles((dir.Path() + "\\data").c_str(), ".pak"),
        (std::vector<std::string>{"A.PAK", "a.pak", "b.pak", "base.update.10.pak", "base.update.9.pak"}));
    EXPECT_TRUE(plat::ListFolderFiles((dir.Path() + "/missing").c_str(), ".pak").empty());
}

TEST(PathTest, AReplacingWriteKeepsTheModeAndLeavesNoTemporaryFile)
{
    CTempDir dir;
    dir.Write("Saves/slot1.sav", "old");
    // With the common umask of 022 a new file would get 0644, so 0640 shows that the old mode was
    // carried over.
    ASSERT_EQ(chmod(dir.File("Saves/slot1.sav").c_str(), 0640), 0);
    EXPECT_TRUE(plat::ReplaceFileContents((dir.Path() + "\\saves\\SLOT1.SAV").c_str(), "new", 3));
    EXPECT_EQ(dir.Read("Saves/slot1.sav"), "new");
    struct stat st;
    ASSERT_EQ(stat(dir.File("Saves/slot1.sav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A single name in its old spelling rules out both a leftover temporary file and a second file
    // called SLOT1.SAV.
    EXPECT_EQ(dir.List("Saves"), (std::vector<std::string>{"slot1.sav"}));
    EXPECT_FALSE(plat::ReplaceFileContents((dir.Path() + "/none/slot.sav").c_str(), "x", 1));
}
