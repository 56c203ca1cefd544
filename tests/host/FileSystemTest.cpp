// CFileSystem over real archives written by our writer into a temporary game folder.
#include "host/FileSystem.h"
#include "HostFixtures.h"
#include "TestSupport.h"
#include "host/DefaultAllocator.h"
#include "runtime/ByteReader.h"
#include "runtime/HostLink.h"
#include "runtime/Services.h"
#include "runtime/api/ClientApi.h"
#include "tools/datatool/PakWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

using testing_support::CTempDir;

namespace
{
// A game folder as the current folder, with a memory manager installed.
class FileSystemTest : public ::testing::Test
{
  protected:
    // A failed assertion inside Enter returns from Enter alone; the wrapper turns it into a
    // failure of SetUp, so the test body does not run in the wrong current folder.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_folder.Enter(m_dir.Path())); }
    void TearDown() override { m_folder.Leave(); }

    // Everything an open handle holds.
    static std::string ReadAll(CFileSystem& fs, const char* name, int pakOnly = 0)
    {
        int handle = fs.Open(name, pakOnly);
        // Open gives 0 when nothing was found or the member was refused. The marker keeps that
        // apart from an empty file, whose content is "".
        if (handle == 0)
            return "<none>";
        std::string data(fs.GetSize(handle), '\0');
        // An empty file skips the read, because a disk read of 0 bytes reports UINT32_MAX and
        // would fail the comparison.
        if (!data.empty())
        {
            EXPECT_EQ(fs.Read(data.data(), static_cast<uint32_t>(data.size()), handle), data.size());
        }
        // Close takes the handle by address and sets it to 0 when it really closed a slot.
        fs.Close(&handle);
        EXPECT_EQ(handle, 0);
        return data;
    }

    // Declared before m_folder, so it is built first and destroyed last.
    CTempDir m_dir;
    testing_support::CGameFolder m_folder;
};

// The seed is fixed, so equal sizes give equal bytes. Tests rely on this when they call it once to
// build an archive and again for the expected content.
std::string Pattern(std::size_t size)
{
    // Compressible but not trivial: words of a small vocabulary with numbers.
    std::string data;
    uint32_t x = 12345;
    while (data.size() < size)
    {
        // The product wraps modulo 2^32, which unsigned arithmetic defines. The low bits of such a
        // generator repeat after short periods, so the picks below shift them away.
        x = x * 1103515245u + 12345u;
        static const char* words[] = {"stone ", "river ", "blade ", "tower ", "ember "};
        data += words[(x >> 16) % 5];
        data += std::to_string((x >> 8) & 0xFFF);
    }
    // A round adds at most 10 characters, a word of 6 and a number of up to 4 digits, so the loop
    // can overshoot by 9. Size 0 never enters the loop and gives an empty string.
    data.resize(size);
    return data;
}

// Finds where a member's data starts by walking the directory. A 12-byte header comes first; a
// record is a name length, the name, a size and the data offset, so it takes 12 bytes plus the
// name. With two six-letter names the records start at 12 and 30, and their offset words lie at 26
// and 44. Nothing is checked against the archive's end: the record must exist in an undamaged
// archive.
uint32_t MemberOffset(const std::string& archive, std::size_t record)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(archive.data());
    std::size_t at = 12;
    for (std::size_t i = 0; i < record; ++i)
        at += 12 + LoadU32(bytes + at);
    return LoadU32(bytes + at + 4 + LoadU32(bytes + at) + 4);
}

// Overwrites four bytes in place and leaves the length alone, so at + 4 must not pass the end of
// the archive.
void Patch(std::string& archive, std::size_t at, uint32_t value)
{
    StoreU32(reinterpret_cast<uint8_t*>(archive.data()) + at, value);
}

// The console lines printed through the host's print path while it lives.
class CConsoleCapture
{
  public:
    // The saved link is copied and only its client table replaced, so the other words of the link
    // stay as they were. The table belongs to this object and has just the print entry filled; the
    // object must therefore outlive the code that prints through it.
    CConsoleCapture() : m_saved(GetHostLink())
    {
        s_lines.clear();
        m_client.m_pfnConsolePrint = Print;
        SHostLink link = m_saved;
        link.pClientApi = &m_client;
        SetHostLink(link);
    }
    ~CConsoleCapture() { SetHostLink(m_saved); }
    const std::vector<std::string>& Lines() const { return s_lines; }

  private:
    // The table holds a plain function pointer, which carries no object, so the function is static
    // and collects into a static list. A line longer than 1023 characters is cut by vsnprintf.
    static void Print(const char* format, ...)
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        s_lines.emplace_back(text);
    }
    // Shared by all captures and emptied by the constructor, so two captures alive at once would
    // mix their lines.
    static inline std::vector<std::string> s_lines;
    SHostLink m_saved;
    SClientApi m_client{};
};
} // namespace

TEST_F(FileSystemTest, PrecedenceOfLooseFilesAndUpdateLevels)
{
    struct SCase
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> archives; // file in Data, content of sdb\hints.sdb
        std::vector<const char*> mountOrder;                       // empty: AddPakDirectory
        const char* expected;
    };
    // The higher update level wins whatever the mount order, and the mount order decides only
    // between equal levels. In the last case base.pak is mounted before zz.update.1.pak, so order
    // alone would give "old"; level 1 over level 0 gives "new".
    const SCase cases[] = {
        {"level 2 mounted after level 1",
         {{"a.update.1.pak", "one"}, {"b.update.2.pak", "two"}},
         {"a.update.1.pak", "b.update.2.pak"},
         "two"},
        {"level 2 mounted before level 1",
         {{"a.update.1.pak", "one"}, {"b.update.2.pak", "two"}},
         {"b.update.2.pak", "a.update.1.pak"},
         "two"},
        {"a tie goes to the archive mounted first",
         {{"a.pak", "first"}, {"b.pak", "second"}},
         {"b.pak", "a.pak"},
         "second"},
        {"the folder is mounted in name order", {{"b.pak", "second"}, {"a.pak", "first"}}, {}, "first"},
        {"the folder order ignores case", {{"B.pak", "second"}, {"a.PAK", "first"}}, {}, "first"},
        {"level 10 beats level 9", {{"base.update.9.pak", "nine"}, {"base.update.10.pak", "ten"}}, {}, "ten"},
        {"level 10 beats level 9 mounted last",
         {{"base.update.10.pak", "ten"}, {"base.update.9.pak", "nine"}},
         {"base.update.10.pak", "base.update.9.pak"},
         "ten"},
        {"an update beats the base", {{"zz.update.1.pak", "new"}, {"base.pak", "old"}}, {}, "new"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CTempDir game;
        // Archive paths are relative to the current folder, so each case moves into a folder of
        // its own and sees no archives of the case before.
        ASSERT_EQ(chdir(game.Path().c_str()), 0);
        for (const auto& [file, content] : c.archives)
            game.Write(std::string("Data/") + file, BuildPak({{"sdb\\hints.sdb", content, true}}));
        CFileSystem fs;
        if (c.mountOrder.empty())
            fs.AddPakDirectory("Data");
        else
        {
            for (const char* file : c.mountOrder)
                fs.AddPak((std::string("Data\\") + file).c_str());
            // Archives added one by one need this call after the last of them, before names are
            // looked up; the AddPakDirectory branch does without it.
            fs.BuildDirectory();
        }
        EXPECT_EQ(ReadAll(fs, "sdb\\hints.sdb"), c.expected);
        // A loose file wins over every archive, unless only archives are asked for.
        game.Write("sdb/hints.sdb", "loose");
        // The loose file was written after the archives were mounted and read, so it must win
        // without a new mount or another BuildDirectory.
        EXPECT_EQ(ReadAll(fs, "sdb\\hints.sdb"), "loose");
        EXPECT_EQ(ReadAll(fs, "sdb\\hints.sdb", 1), c.expected);
        fs.Shutdown();
    }
    // The last case's folder went away with its CTempDir, so the fixture's folder becomes the
    // current one again before TearDown.
    ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
}

TEST_F(FileSystemTest, UpdateLevelsOfArchivePaths)
{
    // The level is the number behind the update part, read as a number and not as one digit: 10
    // stays 10. Without a number there it is 0. The match minds case, so "Update" gives 0, but
    // letters behind the word do not spoil it: "updatex.7" gives 7. A further dot before the word,
    // as in "a.b.update.4", gives 0.
    const std::pair<const char*, int> cases[] = {
        {"Data\\base.pak", 0},          {"Data\\base.update.2.pak", 2},  {"Data\\x.update.10.pak", 10},
        {"Data\\base.update.pak", 0},   {"Data\\base.updatex.7.pak", 7}, {"Data\\base.update.abc.pak", 0},
        {"Data\\base.Update.3.pak", 0}, {"Data\\a.b.update.4.pak", 0},
    };
    for (const auto& [path, level] : cases)
        EXPECT_EQ(PakUpdateLevel(path), level) << path;
}

TEST_F(FileSystemTest, NamesAreFoundWithoutRegardToCase)
{
    m_dir.Write("Data/base.pak", BuildPak({{"sdb\\hints.sdb", "packed", true}}));
    m_dir.Write("Scripts/HeroWear.SCR", "loose");
    CFileSystem fs;
    // The folder on disk is "Data"; the count of 1 below shows that the folder's own name is
    // matched without case too.
    fs.AddPakDirectory("data");
    ASSERT_EQ(fs.GetPakCount(), 1);
    // Loose files: backslashes are folders, and each part is matched without case.
    EXPECT_EQ(ReadAll(fs, "scripts\\herowear.scr"), "loose");
    EXPECT_EQ(fs.Locate("SCRIPTS\\HEROWEAR.scr", nullptr, 0), CFileSystem::LOCATED_DISK);
    // Archive names are lowered; a forward slash is another character there.
    int index = -1;
    // The index starts at -1 so that the 0 of the first mounted archive is seen to be written.
    // Callers that do not need it pass null, as the other calls do.
    EXPECT_EQ(fs.Locate("SDB\\Hints.sdb", &index, 0), CFileSystem::LOCATED_PAK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(fs.Locate("sdb/hints.sdb", nullptr, 0), CFileSystem::LOCATED_NOWHERE);
    EXPECT_EQ(fs.Exists("sdb\\nothing.sdb", 0), 0);
    // A folder is not a file, and a file that appears later is found in a cached folder.
    EXPECT_EQ(fs.Locate("scripts", nullptr, 0), CFileSystem::LOCATED_NOWHERE);
    // This open has to fail before the file is written: it makes the file system look into the
    // folder while the name is still missing, so the next read cannot succeed from an old listing.
    EXPECT_EQ(fs.Open("scripts\\Later.txt", 0), 0);
    m_dir.Write("Scripts/LATER.TXT", "later");
    EXPECT_EQ(ReadAll(fs, "scripts\\later.txt"), "later");
}

TEST_F(FileSystemTest, StoredAndPackedMembersOfEverySize)
{
    std::vector<SPakMember> members;
    // The sizes are the empty member, a single byte, 16384 with both its neighbours, and one many
    // times larger. Each is written packed under "p" and stored under "s", so "p16385" and
    // "s16385" must give the same bytes.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(16383), std::size_t(16384),
                             std::size_t(16385), std::size_t(300000)})
    {
        members.push_back({"p" + std::to_string(size), Pattern(size), true});
        members.push_back({"s" + std::to_string(size), Pattern(size), false});
    }
    // Bytes that do not pack: more than one piece of packed input.
    std::string noise(3 * 1024 * 1024 + 5, '\0');
    // The state must not start at 0, since shifts and exclusive ors would keep it there and the
    // noise would be all zero bytes, which pack very well.
    uint32_t x = 88172645u;
    for (char& c : noise)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    members.push_back({"noise", noise, true});
    m_dir.Write("Data/base.pak", BuildPak(members));
    CFileSystem fs;
    fs.AddPakDirectory("Data");
    for (const SPakMember& member : members)
        EXPECT_EQ(ReadAll(fs, member.name.c_str()), member.data) << member.name;
}

TEST_F(FileSystemTest, ReadsSeeksAndHandles)
{
    m_dir.Write("Data/base.pak", BuildPak({{"member", "0123456789", true}}));
    m_dir.Write("loose.txt", "0123456789");
    CFileSystem fs;
    fs.AddPakDirectory("Data");
    char buffer[32] = {};
    // The same ten bytes are read once from the archive and once from disk, so a difference in the
    // results comes from the kind of handle and not from the content.
    for (const char* name : {"member", "loose.txt"})
    {
        SCOPED_TRACE(name);
        bool disk = std::string(name) == "loose.txt";
        int handle = fs.Open(name, 0);
        ASSERT_NE(handle, 0);
        EXPECT_EQ(fs.GetSize(handle), 10u);
        EXPECT_EQ(fs.Seek(handle, 6, 0), 1);
        EXPECT_EQ(fs.Tell(handle), 6);
        EXPECT_EQ(fs.Eof(handle), 0);
        // Four bytes left: an archive member gives them, a disk file fails whole.
        EXPECT_EQ(fs.Read(buffer, 10, handle), disk ? UINT32_MAX : 4u);
        EXPECT_EQ(fs.Eof(handle), 1);
        // Origin 0 counts from the start and 2 from the end, so -3 lands on position 7 and the
        // read gives "789". The end reported just before does not stop a seek back.
        EXPECT_EQ(fs.Seek(handle, -3, 2), 1);
        EXPECT_EQ(fs.Read(buffer, 3, handle), 3u);
        EXPECT_EQ(std::string(buffer, 3), "789");
        // Kept: a disk read of 0 bytes counts as a failure; a member's gives 0.
        EXPECT_EQ(fs.Read(buffer, 0, handle), disk ? UINT32_MAX : 0u);
        if (!disk)
        {
            // Outside the member on either side nothing is read.
            EXPECT_EQ(fs.Seek(handle, -4, 0), 1);
            EXPECT_EQ(fs.Tell(handle), -4);
            // The fill makes an untouched buffer visible: if the read wrote anything at its start,
            // the first byte would no longer be 'x'.
            std::memset(buffer, 'x', sizeof(buffer));
            EXPECT_EQ(fs.Read(buffer, 10, handle), 0u);
            EXPECT_EQ(buffer[0], 'x');
            EXPECT_EQ(fs.Seek(handle, 20, 0), 1);
            EXPECT_EQ(fs.Read(buffer, 10, handle), 0u);
            EXPECT_EQ(fs.Seek(handle, 5, 7), 1); // an unknown origin changes nothing
            EXPECT_EQ(fs.Tell(handle), 20);
        }
        // Close sets the variable it is given to 0, so the number is kept here to try the same
        // slot a second time.
        int copy = handle;
        fs.Close(&handle);
        EXPECT_EQ(handle, 0);
        const int old = copy;
        fs.Close(&copy); // the slot is free now: nothing happens
        EXPECT_EQ(copy, old);
    }
    // Handles outside 1..31, or of free slots, fail every operation.
    for (int bad : {-1, 0, 5, 31, 32, 1000})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(fs.Read(buffer, 1, bad), 0u);
        EXPECT_EQ(fs.Seek(bad, 0, 0), 0);
        EXPECT_EQ(fs.Tell(bad), -1);
        EXPECT_EQ(fs.GetSize(bad), UINT32_MAX);
        EXPECT_EQ(fs.Eof(bad), 1);
        int handle = bad;
        fs.Close(&handle);
        EXPECT_EQ(handle, bad);
    }
}

TEST_F(FileSystemTest, ThirtyOneHandlesAtMost)
{
    m_dir.Write("Data/base.pak", BuildPak({{"member", "data", true}}));
    CFileSystem fs;
    fs.AddPakDirectory("Data");
    std::vector<int> handles;
    for (int i = 0; i < 31; ++i)
    {
        handles.push_back(fs.Open("member", 0));
        // Slots are numbered from 1 and handed out from the lowest, since 0 means failure. The
        // same member can be open many times at once.
        EXPECT_EQ(handles.back(), i + 1);
    }
    EXPECT_EQ(fs.Open("member", 0), 0);
    // handles[9] holds handle 10. With the other 30 still open its slot is the only free one, so
    // the next open must return 10.
    fs.Close(&handles[9]);
    EXPECT_EQ(fs.Open("member", 0), 10);
    fs.Shutdown();
    // Shut down: every handle is closed and nothing is found any more.
    EXPECT_EQ(fs.GetSize(1), UINT32_MAX);
    EXPECT_EQ(fs.Open("member", 0), 0);
}

TEST_F(FileSystemTest, NamesAndExtensionsAreCopiedWithABound)
{
    std::string longName(200, 'n');
    m_dir.Write(longName, "long");
    CFileSystem fs;
    EXPECT_EQ(ReadAll(fs, longName.c_str()), "long");
    EXPECT_EQ(fs.Open(std::string(300, 'm').c_str(), 0), 0);
    EXPECT_EQ(fs.Open(nullptr, 0), 0);

    // Filled without a terminator, so a copy that forgets it would show. Three letters and the
    // terminator fit: "longext" is copied as "lon", while the returned pointer still gives the
    // whole extension.
    char out[4] = {'z', 'z', 'z', 'z'};
    const char* name = "scripts\\dialogs\\intro.scr";
    EXPECT_STREQ(fs.GetExtension(name, out, sizeof(out)), "scr");
    EXPECT_STREQ(out, "scr");
    EXPECT_STREQ(fs.GetExtension("archive.longext", out, sizeof(out)), "longext");
    EXPECT_STREQ(out, "lon");
    EXPECT_STREQ(fs.GetExtension("noext", out, sizeof(out)), "");
    EXPECT_STREQ(out, "");
    // With a null buffer of size 0 nothing is copied, and the extension comes back through the
    // return value alone.
    EXPECT_STREQ(fs.GetExtension("a.b", nullptr, 0), "b");
}

TEST_F(FileSystemTest, DamagedArchivesAndMembersAreRefused)
{
    const std::string good = BuildPak({{"stored", Pattern(5000), false}, {"packed", Pattern(50000), true}});
    const uint32_t storedAt = MemberOffset(good, 0);
    const uint32_t packedAt = MemberOffset(good, 1);
    // A packed member's data begins with two words before its zlib stream: the packed size is the
    // second, at +4, and the stream starts at +8.
    const std::size_t packedSizeAt = packedAt + 4;
    // The header takes 12 bytes and the first record 12 plus the six letters of "stored", so the
    // second record starts at 30.
    const std::size_t secondRecord = 12 + 12 + 6;
    // Damage shows at one of three stages. A bad header keeps the archive from being mounted; a
    // bad directory leaves it mounted and counted, but with none of its members; a bad member
    // fails only its own open, and the console says nothing.
    struct SCase
    {
        const char* what;
        std::string archive;
        bool mounted;     // the archive is mounted at all
        bool storedOpens; // its members open
        bool packedOpens;
        const char* said; // why the console says it was left out; null: nothing said
    };
    // Each change works on a fresh copy of the good archive, so a case carries only its own
    // damage.
    auto edit = [&](auto change)
    {
        std::string copy = good;
        change(copy);
        return copy;
    };
    // Offset 4 is the version, 8 the count, 12 the first name length, 22 and 26 the stored
    // member's size and data offset, and 40 the packed member's unpacked size. The count
    // 0x40000000 matters because 12 bytes for each record make a product whose low 32 bits are 0,
    // so a check in 32 bits would let it pass. Cutting at 40 falls inside the second record, which
    // spans 30 to 47, and the intact first record is dropped with it.
    const SCase cases[] = {
        {"a good archive", good, true, true, true, nullptr},
        {"version 1", edit([](std::string& a) { Patch(a, 4, 1); }), false, false, false,
         "an archive of another version"},
        {"another magic", edit([](std::string& a) { a[3] = 'X'; }), false, false, false, "not an archive"},
        {"random bytes", Pattern(3000), false, false, false, "not an archive"},
        {"shorter than a header", "PAK ", false, false, false, "not an archive"},
        {"a count the file cannot hold", edit([](std::string& a) { Patch(a, 8, 0x40000000); }), false, false,
         false, "directory cut"},
        {"a count of all bits", edit([](std::string& a) { Patch(a, 8, 0xFFFFFFFF); }), false, false, false,
         "directory cut"},
        {"a name length of 128", edit([](std::string& a) { Patch(a, 12, 128); }), true, false, false,
         "entry 1 of 2 has a name longer than 127 characters"},
        {"a directory cut short", good.substr(0, 40), true, false, false, "directory cut"},
        {"cut inside the stored member", good.substr(0, storedAt + 100), true, false, false,
         "entry 2 of 2 (packed) leaves the file"},
        {"cut inside the packed member", good.substr(0, packedAt + 100), true, true, false, nullptr},
        {"a packed size past the file", edit([&](std::string& a) { Patch(a, packedSizeAt, 0x00FFFFFF); }),
         true, true, false, nullptr},
        {"an unpacked size larger than the stream",
         edit([&](std::string& a) { Patch(a, secondRecord + 4 + 6, 50001); }), true, true, false, nullptr},
        {"an unpacked size smaller than the stream",
         edit([&](std::string& a) { Patch(a, secondRecord + 4 + 6, 49999); }), true, true, false, nullptr},
        {"a stored size past the file", edit([&](std::string& a) { Patch(a, 12 + 4 + 6, 10000000); }), true,
         false, true, nullptr},
        {"a huge stored size", edit([&](std::string& a) { Patch(a, 12 + 4 + 6, 0xFFFFFFFF); }), true, false,
         true, nullptr},
        {"a huge packed unpacked size",
         edit([&](std::string& a) { Patch(a, secondRecord + 4 + 6, 0xFFFFFFF0); }), true, true, false,
         nullptr},
        {"a data offset past the file", edit([&](std::string& a) { Patch(a, 12 + 4 + 6 + 4, 0xFFFFFFF0); }),
         true, false, false, "entry 1 of 2 (stored) leaves the file"},
        {"bytes behind the stream within its packed size",
         edit(
             [&](std::string& a)
             {
                 a += std::string(300000, 'x');
                 // The packed size now reaches to the new end of the file, counted from the
                 // stream's start at packedAt + 8. The zlib stream marks its own end, so the extra
                 // bytes do not spoil the member.
                 Patch(a, packedSizeAt, static_cast<uint32_t>(a.size() - packedAt - 8));
             }),
         true, true, true, nullptr},
        {"a damaged zlib stream", edit([&](std::string& a) { a[packedAt + 8 + 40] ^= 0x55; }), true, true,
         false, nullptr},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CTempDir game;
        ASSERT_EQ(chdir(game.Path().c_str()), 0);
        game.Write("Data/bad.pak", c.archive);
        game.Write("Data/other.pak", BuildPak({{"other", "fine", true}}));
        // Built before the file system, so it catches the lines printed while mounting and is
        // destroyed after it.
        CConsoleCapture console;
        CFileSystem fs;
        fs.AddPakDirectory("Data");
        EXPECT_EQ(fs.GetPakCount(), c.mounted ? 2 : 1);
        // One line names the archive and the reason; a good archive says nothing.
        std::vector<std::string> said;
        if (c.said != nullptr)
            said.push_back(std::string("Archive Data\\bad.pak left out: ") + c.said);
        // The whole list is compared, so a second line about the same archive fails as well as a
        // missing one.
        EXPECT_EQ(console.Lines(), said);
        EXPECT_EQ(fs.Open("stored", 0) != 0, c.storedOpens);
        EXPECT_EQ(fs.Open("packed", 0) != 0, c.packedOpens);
        // A damaged archive never takes its neighbour down.
        EXPECT_EQ(ReadAll(fs, "other"), "fine");
    }
    ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
}

namespace
{
// Refuses every large block once armed (member data and zlib's state; the small
// blocks of names and paths still come), to see that a refused block fails the open.
class CRefusingManager final : public IMemoryManager
{
  public:
    int Shutdown() override { return 0; }
    void* Alloc(uint32_t size, const char*, int) override
    {
        // A request for 0 bytes asks malloc for 1, because malloc(0) may return null and would
        // look like a refusal.
        return m_refuse && size >= 1024 ? nullptr : std::malloc(size ? size : 1);
    }
    bool Free(void* block) override
    {
        std::free(block);
        return true;
    }
    bool m_refuse = false;
};
} // namespace

TEST_F(FileSystemTest, ARefusedBlockFailsTheOpen)
{
    m_dir.Write("Data/base.pak",
                BuildPak({{"packed", Pattern(40000), true}, {"stored", Pattern(5000), false}}));
    CRefusingManager manager;
    IMemoryManager* previous = g_pMemoryManager;
    // The file system lives in the inner block so that it is destroyed while this manager is still
    // installed, and its blocks go back to the manager that gave them.
    g_pMemoryManager = &manager;
    {
        CFileSystem fs;
        fs.AddPakDirectory("Data");
        // Armed only after mounting, so the refusal hits the opens and not the directory. Both
        // members, 40000 and 5000 bytes, are above the limit of 1024.
        manager.m_refuse = true;
        EXPECT_EQ(fs.Open("packed", 0), 0);
        EXPECT_EQ(fs.Open("stored", 0), 0);
        manager.m_refuse = false;
        // The same member opens once blocks are granted again, so the failed opens left the file
        // system usable.
        EXPECT_EQ(ReadAll(fs, "packed"), Pattern(40000));
    }
    g_pMemoryManager = previous;
}
