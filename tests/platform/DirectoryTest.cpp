// A folder's files and sub-folders for a walk down a tree: their order, and what a
// walk must not enter.
#include "platform/Directory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

using testing_support::CTempDir;

namespace
{
std::vector<std::pair<std::string, bool>> Entries(const std::string& folder)
{
    std::vector<std::pair<std::string, bool>> entries;
    for (const plat::SDirectoryEntry& entry : plat::ListFolderEntries(folder.c_str()))
        entries.emplace_back(entry.name, entry.isFolder);
    return entries;
}
} // namespace

TEST(DirectoryTest, FilesAndFoldersInFoldedOrderWithoutLinks)
{
    CTempDir dir;
    dir.Write("Tree/b.scr", "");
    dir.Write("Tree/B.scr", "");
    dir.Write("Tree/A/inside.scr", "");
    dir.Write("Tree/c", "");
    ASSERT_EQ(symlink("A", dir.File("Tree/loop").c_str()), 0);
    ASSERT_EQ(symlink("c", dir.File("Tree/d").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.File("Tree/e").c_str()), 0);
    // The folder's name resolves as any resource name does.
    EXPECT_EQ(Entries(dir.Path() + "\\tree"),
              (std::vector<std::pair<std::string, bool>>{
                  {"A", true}, {"B.scr", false}, {"b.scr", false}, {"c", false}}));
    EXPECT_TRUE(Entries(dir.Path() + "/missing").empty());
    EXPECT_TRUE(Entries(dir.Path() + "/Tree/c").empty());
}
