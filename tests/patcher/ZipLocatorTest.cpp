// The locator of the archive behind a program image.
#include "PatcherFixture.h"

#include "patcher/Unzipper.h"
#include "patcher/ZipLocator.h"

#include <gtest/gtest.h>

using testing_support::BuildZip;
using testing_support::CTempDir;
using testing_support::SZipEntry;
using testing_support::SZipImage;

namespace
{
// Two small entries behind the given prefix. The offsets in the returned image count from the
// start of the prefix, not from the start of the archive.
SZipImage Sample(const std::string& prefix)
{
    SZipEntry a;
    a.name = "a.txt";
    a.data = "alpha";
    SZipEntry b;
    b.name = "b/c.txt";
    b.data = std::string(3000, 'c');
    return BuildZip({a, b}, prefix);
}

// Hands over just the last ZIP_TAIL_BYTES, or everything when the input is shorter, as a caller
// reading the end of a large file would. The full size goes along because the tail alone does not
// tell where in the file it begins.
bool Locate(const std::string& bytes, SZipLocation* location)
{
    std::size_t tail = bytes.size() < ZIP_TAIL_BYTES ? bytes.size() : ZIP_TAIL_BYTES;
    return LocateZip(reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size() - tail, tail, bytes.size(),
                     location);
}
} // namespace

TEST(ZipLocatorTest, FindsTheArchiveBehindAnyPrefix)
{
    for (std::size_t prefixSize : {std::size_t(0), std::size_t(1), std::size_t(70000)})
    {
        SZipImage image = Sample(testing_support::RandomBytes(prefixSize, 3));
        SZipLocation location;
        ASSERT_TRUE(Locate(image.bytes, &location)) << prefixSize;
        EXPECT_EQ(location.prefix, prefixSize);
        // The locator counts from the start of the archive, so the prefix is taken off the image's
        // offset.
        EXPECT_EQ(location.centralOffset, image.centralDirectory - prefixSize);
        // The end record follows the central directory directly, so the distance between them is
        // the directory's size.
        EXPECT_EQ(location.centralSize, image.endRecord - image.centralDirectory);
        EXPECT_EQ(location.entries, 2u);
        EXPECT_EQ(location.archiveSize, image.bytes.size() - prefixSize);
        EXPECT_FALSE(location.zip64);
    }
}

// Each variant breaks one thing in a valid image. The limit of 65,557 bytes is the 22-byte end
// record plus the longest comment, 65,535 bytes.
TEST(ZipLocatorTest, RefusesWhatDescribesNoArchiveInTheFile)
{
    SZipImage image = Sample("program");
    std::string noEnd = image.bytes.substr(0, image.endRecord);
    // The directory claims to be larger than everything in front of the record.
    std::string negative = image.bytes;
    // Bytes 12 to 15 of the record hold the directory size, lowest byte first. Setting two of them
    // makes it at least 65,535, while the entries hold little more than 3,000 bytes.
    negative[image.endRecord + 12] = static_cast<char>(0xff);
    negative[image.endRecord + 13] = static_cast<char>(0xff);
    // A comment longer than what follows the record.
    std::string comment = image.bytes;
    // Bytes 20 and 21 hold the comment length; nothing follows the record, so 9 cannot be true.
    comment[image.endRecord + 20] = 9;
    // An end record more than 65,557 bytes before the end.
    std::string far = image.bytes + std::string(65600, 'x');
    SZipLocation location;
    for (const std::string* bytes : {&noEnd, &negative, &comment, &far})
        EXPECT_FALSE(Locate(*bytes, &location));
    // Ten bytes are fewer than an end record needs, and an empty input may come with a null
    // pointer.
    EXPECT_FALSE(Locate(std::string(10, 'x'), &location));
    EXPECT_FALSE(LocateZip(nullptr, 0, 0, &location));
}

TEST(ZipLocatorTest, ReadsTheZip64EndRecordOfInfoZip)
{
    CTempDir dir;
    dir.Write("tree/a.txt", "alpha");
    dir.Write("tree/b/c.txt", std::string(5000, 'c'));
    // The -fz option forces zip64 records, which files this small would not otherwise get.
    ASSERT_TRUE(patcher_test::RunZip(dir.File("tree"), dir.File("z64.zip"), "-r -fz", "a.txt b"));
    std::string archive = patcher_test::ReadFile(dir.File("z64.zip"));
    std::string program = "#!program image" + testing_support::RandomBytes(1000, 9);
    patcher_test::WriteFile(dir.File("p"), program + archive);
    SZipLocation location;
    ASSERT_TRUE(LocateZipFile(dir.File("p").c_str(), &location));
    EXPECT_TRUE(location.zip64);
    EXPECT_EQ(location.prefix, program.size());
    // The unzip library reads it through the window behind the prefix.
    CUnzipper unzipper(dir.File("p").c_str());
    // With -r the tool stores an entry for folder b as well, so the count is compared with the
    // locator's and not with the number of files.
    EXPECT_EQ(unzipper.GetFileCount(), location.entries);
    EXPECT_TRUE(unzipper.UnzipTo(dir.File("out").c_str(), false));
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 5,000
    // characters.
    EXPECT_TRUE(dir.Read("out/b/c.txt") == std::string(5000, 'c'));
}
