/*
 * Checks CRegistryKey against a registry text file in a temporary folder. The environment variable
 * TARVENHOLD_REGISTRY names that file, and the tests set it before they create a key. They then
 * open a key by its path and read values by name; whatever is not a readable string comes back
 * empty. The variable is shared by the whole process, so it is removed again after use.
 */
#include "TestSupport.h"
#include "platform/Registry.h"
#include "runtime/RegistryKey.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

using testing_support::CTempDir;

namespace
{
// GoogleTest builds a new fixture object for each test, so each starts with a new folder and the
// file written below.
class RegistryStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TARVENHOLD_REGISTRY", m_dir.File("registry.reg").c_str(), 1);
        // The text mixes both kinds of line end, a comment and a line that is no entry, none of
        // which may stop the reading. The second key repeats r_gamma with another value to show
        // that keys stay apart.
        m_dir.Write("registry.reg",
                    "; settings\r\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Malvo Soft\\Tarvenhold]\r\n"
                    "\"r_gamma\"=\"1.5\"\r\n"
                    "\"gv_weather\"=dword:00000001\r\n"
                    "\"quoted\"=\"say \\\"hi\\\" \\\\ there\"\n"
                    "\"long\"=\"" + std::string(300, 'a') + "\"\n"
                    "\"exact\"=\"" + std::string(259, 'b') + "\"\n"
                    "garbage line\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
                    "\"r_gamma\"=\"9\"\n");
    }
    void TearDown() override { unsetenv("TARVENHOLD_REGISTRY"); }

    CTempDir m_dir;
};
} // namespace

TEST_F(RegistryStoreTest, StringValuesReadAndEverythingElseReadsEmpty)
{
    CRegistryKey key(plat::REG_ROOT_LOCAL_MACHINE);
    ASSERT_EQ(key.Open("software\\MALVO SOFT\\Tarvenhold", 0), 1); // case does not matter
    EXPECT_STREQ(key.GetString("R_GAMMA").c_str(), "1.5");
    EXPECT_STREQ(key.GetString("quoted").c_str(), "say \"hi\" \\ there");
    // 259 characters are still read in full, while the value of 300 below reads empty instead of
    // being cut.
    EXPECT_EQ(key.GetString("exact").m_length, 259u);

    // Type 0 marks a value that does not exist, for which no type is checked. The over-long string
    // still reports its real type although its text is empty.
    struct Case
    {
        const char* name;
        uint32_t type;
    } cases[] = {{"gv_weather", plat::REG_TYPE_DWORD}, {"long", plat::REG_TYPE_SZ}, {"missing", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(key.GetString(c.name).empty());
        if (c.type != 0)
        {
            EXPECT_EQ(key.GetLastType(), c.type);
        }
    }
}

TEST_F(RegistryStoreTest, MissingKeyFailsAndClosesThePreviousOne)
{
    CRegistryKey key(plat::REG_ROOT_LOCAL_MACHINE);
    ASSERT_EQ(key.Open("Software\\Malvo Soft\\Tarvenhold", 0), 1);
    EXPECT_EQ(key.Open("Software\\Nobody", 0), 0);
    // Were the earlier key still open, this would read "1.5".
    EXPECT_TRUE(key.GetString("r_gamma").empty());
    // The store is read-only: "create" cannot make a key that is not there.
    EXPECT_EQ(key.Open("Software\\Nobody", 1), 0);
}

TEST(RegistryStoreMissingTest, NoStoreFileMeansNoKey)
{
    CTempDir dir;
    setenv("TARVENHOLD_REGISTRY", dir.File("absent.reg").c_str(), 1);
    CRegistryKey key(plat::REG_ROOT_LOCAL_MACHINE);
    EXPECT_EQ(key.Open("Software\\Malvo Soft\\Tarvenhold", 0), 0);
    unsetenv("TARVENHOLD_REGISTRY");
}

TEST_F(RegistryStoreTest, TheLastValueOfANameWinsWhateverItsCaseAndTheStoreReadsInLinearTime)
{
    // A second section of the same key adds to it; a later value replaces an earlier
    // one of the same name in any case, and a malformed line replaces nothing.
    std::string store = "[HKEY_LOCAL_MACHINE\\Software\\Malvo Soft\\Tarvenhold]\n"
                        "\"r_gamma\"=\"1.0\"\n\"gv_weather\"=\"0\"\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"gv_weather\"=\"7\"\n"
                        "[hkey_local_machine\\software\\malvo soft\\tarvenhold\\]\n"
                        "\"R_GAMMA\"=\"2.0\"\n\"gv_weather\"=broken\n";
    // 100,000 lines share 60,000 names, so value0 to value39999 are written twice. Value5 comes at
    // 5 and again at 60005 and must end as 60005; value40000 and value59999 appear once.
    for (int i = 0; i < 100000; ++i)
        store += "\"value" + std::to_string(i % 60000) + "\"=\"" + std::to_string(i) + "\"\n";
    m_dir.Write("registry.reg", store);

    // The timed part ends when Open returns; the lookups after it are not measured.
    auto start = std::chrono::steady_clock::now();
    CRegistryKey key(plat::REG_ROOT_LOCAL_MACHINE);
    ASSERT_EQ(key.Open("Software\\Malvo Soft\\Tarvenhold", 0), 1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_STREQ(key.GetString("r_gamma").c_str(), "2.0");
    // Neither the 7 of the other key nor the malformed line may replace the 0.
    EXPECT_STREQ(key.GetString("gv_weather").c_str(), "0");
    EXPECT_STREQ(key.GetString("VALUE5").c_str(), "60005");
    EXPECT_STREQ(key.GetString("value59999").c_str(), "59999");
    EXPECT_STREQ(key.GetString("value40000").c_str(), "40000");
    // Comparing each value with every kept one took minutes here.
    EXPECT_LT(seconds, 5.0);
}
