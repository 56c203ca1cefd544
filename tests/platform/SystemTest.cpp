/*
 * Checks three platform services: moving a file without replacing another, turning .dll names into
 * paths of shared objects, and allocating pages.
 */
#include "TestSupport.h"
#include "platform/Module.h"
#include "platform/System.h"

#include <gtest/gtest.h>

using testing_support::CTempDir;

TEST(SystemTest, MoveNeverReplacesAnExistingTarget)
{
    CTempDir dir;
    dir.Write("a.txt", "first");
    dir.Write("b.txt", "second");
    EXPECT_FALSE(plat::MoveFileNoReplace(dir.File("a.txt").c_str(), dir.File("b.txt").c_str()));
    EXPECT_EQ(dir.Read("b.txt"), "second");
    EXPECT_TRUE(plat::MoveFileNoReplace(dir.File("a.txt").c_str(), dir.File("c.txt").c_str()));
    EXPECT_EQ(dir.Read("c.txt"), "first");
    EXPECT_FALSE(dir.Exists("a.txt"));
    // The source went away with the move above, so this fails for lack of a file, not because of
    // the target.
    EXPECT_FALSE(plat::MoveFileNoReplace(dir.File("a.txt").c_str(), dir.File("d.txt").c_str()));
}

TEST(SystemTest, ModuleNamesMapToSharedObjectsBesideTheExecutable)
{
    std::string folder = plat::ExecutableFolder();
    EXPECT_EQ(plat::ModulePath("Server.dll"), folder + "/Server.so");
    EXPECT_EQ(plat::ModulePath("Client.DLL"), folder + "/Client.so");
    // An absolute path to a shared object comes back unchanged.
    EXPECT_EQ(plat::ModulePath("/abs/x.so"), "/abs/x.so");
    EXPECT_EQ(plat::LoadModule("NoSuchLibrary.dll"), nullptr);
}

TEST(SystemTest, PagesAreWritable)
{
    char* block = static_cast<char*>(plat::AllocatePages(260));
    ASSERT_NE(block, nullptr);
    // Touches the first and last of the 260 bytes; FreePages is given the same size again.
    block[0] = 'x';
    block[259] = 'y';
    plat::FreePages(block, 260);
}
