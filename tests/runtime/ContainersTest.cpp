// The run-time containers: the string hash (its bucket order is what listings
// show), the pair array's two uses, and the slot array's growth and misuse.
#include "CountingManager.h"
#include "runtime/ObjectArray.h"
#include "runtime/PairArray.h"
#include "runtime/StrHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <string>
#include <vector>

// The byte at position i counts i mod 256 times its value. The sum is then folded to the requested
// number of bits by combining it with shifted copies of itself.
TEST(StrHashTest, HashFoldsTheWeightedSum)
{
    // abc: 0*'a' + 1*'b' + 2*'c' = 296; 8 bits fold h ^ h>>8 ^ h>>16 ^ h>>24.
    EXPECT_EQ(CStrHash::Hash("abc", 8), (296u ^ (296u >> 8)) & 255u);
    // 296 >> 8 is 1, 296 ^ 1 is 297, and the low 8 bits of 297 are 41.
    EXPECT_EQ(CStrHash::Hash("abc", 8), 41u);
    EXPECT_EQ(CStrHash::Hash("zbc", 8), 41u); // the first byte has weight 0
    EXPECT_EQ(CStrHash::Hash("", 8), 0u);
    // Bytes are unsigned: 0xE9 at position 1 weighs 233.
    EXPECT_EQ(CStrHash::Hash("a\xE9", 8), (233u ^ 0u) & 255u);
    // The three folds: 16 bits (2b > 31), 10 bits (3b <= 31), 12 bits (neither).
    const char* name = "console_variable_with_a_long_name";
    // The sum is built again here byte by byte, so the folds below are checked against a plain
    // form of it.
    uint32_t h = 0;
    for (uint32_t i = 0; name[i]; ++i)
        h += (i % 256) * static_cast<unsigned char>(name[i]);
    // The shifts are the multiples of the width that stay below 32: 16 alone, then 10, 20 and 30,
    // then 12 and 24.
    EXPECT_EQ(CStrHash::Hash(name, 16), (h ^ (h >> 16)) & 0xFFFFu);
    EXPECT_EQ(CStrHash::Hash(name, 10), (h ^ (h >> 10) ^ (h >> 20) ^ (h >> 30)) & 0x3FFu);
    EXPECT_EQ(CStrHash::Hash(name, 12), (h ^ (h >> 12) ^ (h >> 24)) & 0xFFFu);

    // Every length up to past a wrap of the weights, with bytes of every value: the
    // sum is read in words, so each tail length and the 256th byte are cases. The
    // names are found again in a table that holds all of them.
    uint32_t x = 2463534242u;
    std::vector<std::string> names;
    for (std::size_t length = 0; length < 600; ++length)
    {
        std::string text(length, 'a');
        for (char& c : text)
        {
            // The generator starts from a fixed seed, so every run tests the same names.
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // The result lies between 1 and 255. A zero byte would end the C string early and the
            // name would be shorter than its length says.
            c = static_cast<char>(1 + x % 255);
        }
        uint32_t sum = 0;
        // Position 255 weighs 255 and position 256 weighs 0 again, like the first byte.
        for (std::size_t i = 0; i < length; ++i)
            sum += static_cast<uint32_t>(i % 256) * static_cast<unsigned char>(text[i]);
        SCOPED_TRACE(length);
        EXPECT_EQ(CStrHash::Hash(text.c_str(), 16), (sum ^ (sum >> 16)) & 0xFFFFu);
        names.push_back(text);
    }
    CManagerScope manager;
    // Four bits give at most 16 buckets for 600 names, so names share buckets and a lookup has to
    // compare the names themselves.
    CStrHash table(4);
    for (std::size_t i = 0; i < names.size(); ++i)
        table.Set(names[i].c_str(), i + 1);
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        // The stored values start at 1, so the default 0 can only mean that the name was not
        // found.
        EXPECT_EQ(table.Get(names[i].c_str(), 0), i + 1);
        // A name one byte off in its last word is another name.
        if (!names[i].empty())
        {
            std::string other = names[i];
            // A final z becomes y and any other byte becomes z, so the changed name differs from
            // the original in every case.
            other.back() = other.back() == 'z' ? 'y' : 'z';
            if (std::find(names.begin(), names.end(), other) == names.end())
            {
                EXPECT_EQ(table.Get(other.c_str(), 0), 0u) << other.size();
            }
        }
    }
}

TEST(StrHashTest, SetLookupRemoveAndCounts)
{
    CManagerScope manager;
    {
        CStrHash hash(8);
        hash.Set("x", 1);
        // The name is already there, so its value is overwritten and the count stays at 1.
        hash.Set("x", 2);
        EXPECT_EQ(hash.Count(), 1u);
        EXPECT_EQ(hash.Get("x", 9), 2u);
        EXPECT_EQ(hash.Get("X", 9), 9u); // case matters
        // A null name matches nothing: Get returns the caller's default, and the Set below adds no
        // entry.
        EXPECT_EQ(hash.Get(nullptr, 7), 7u);
        hash.Set(nullptr, 5);
        EXPECT_EQ(hash.Count(), 1u);

        uintptr_t out = 42;
        // With nowhere to store the value the result is 0, even though x is present.
        EXPECT_EQ(hash.Lookup("x", nullptr), 0);
        EXPECT_EQ(hash.Lookup("y", &out), 0);
        EXPECT_EQ(out, 42u); // untouched when absent
        EXPECT_EQ(hash.Lookup("x", &out), 1);
        EXPECT_EQ(out, 2u);

        // Pointers survive the round trip whole.
        static int target;
        hash.Set("ptr", reinterpret_cast<uintptr_t>(&target));
        EXPECT_EQ(reinterpret_cast<int*>(hash.Get("ptr", 0)), &target);

        EXPECT_EQ(hash.Remove("nope"), 0);
        EXPECT_EQ(hash.Remove(nullptr), 0);
        EXPECT_EQ(hash.Remove("x"), 1);
        EXPECT_EQ(hash.FindEntry("x"), nullptr);
        // At this point ptr is the one entry left. Clear drops it but keeps the table usable, as
        // the next Set shows.
        hash.Clear();
        EXPECT_EQ(hash.Count(), 0u);
        hash.Set("again", 3);
        EXPECT_EQ(hash.Get("again", 0), 3u);
    }
    // This is checked outside the inner scope because the table gives back its memory in its
    // destructor.
    EXPECT_EQ(manager->Live(), 0u);
}

TEST(StrHashTest, ListingsGoBucketByBucketNewestFirst)
{
    CManagerScope manager;
    {
        CStrHash hash(8);
        // p, q and r differ only in the first byte: one bucket.
        hash.Set("pab", 1);
        hash.Set("qab", 2);
        hash.Set("rab", 3);
        hash.Set("ab", 4); // bucket of "ab": 1*'b' = 98
        const char** names = nullptr;
        uintptr_t* values = nullptr;
        ASSERT_EQ(hash.GetAll(&names, &values), 4u);
        std::vector<std::string> order(names, names + 4);
        // pab sums to 97 + 2 * 98 = 293, which folds to 36, while ab stays at 98. The bucket of
        // pab therefore comes first and ab is listed last.
        bool abFirst = CStrHash::Hash("ab", 8) < CStrHash::Hash("pab", 8);
        std::vector<std::string> expected = abFirst ? std::vector<std::string>{"ab", "rab", "qab", "pab"}
                                                    : std::vector<std::string>{"rab", "qab", "pab", "ab"};
        EXPECT_EQ(order, expected);
        EXPECT_EQ(names[abFirst ? 1 : 0], hash.FindEntry("rab")->m_name); // the entries' own copies
        // The names still belong to the table's entries, so the arrays alone are freed, and both
        // pointers are set to null.
        FreeKeyValueArrays(&names, &values, 4);
        EXPECT_EQ(names, nullptr);
        EXPECT_EQ(values, nullptr);

        // Without an output pointer the call just counts and allocates nothing that would have to
        // be freed.
        EXPECT_EQ(hash.GetValues(nullptr), 4u);
        ASSERT_EQ(hash.GetValues(&values), 4u);
        EXPECT_EQ(values[abFirst ? 1 : 0], 3u);
        FreeKeyValueArrays(nullptr, &values, 4);

        char** copies = nullptr;
        ASSERT_EQ(hash.CopyAll(&copies, &values), 4u);
        // CopyAll duplicates each name, so the strings are the caller's. FreeStringArrays has to
        // release them along with the arrays, or the live count at the end would not be 0.
        EXPECT_NE(copies[0], hash.FindEntry(copies[0])->m_name);
        EXPECT_STREQ(copies[0], expected[0].c_str());
        FreeStringArrays(&copies, &values, 4);
        EXPECT_EQ(copies, nullptr);

        CStrHash empty(8);
        // The pointers start with a junk value to prove that an empty listing writes null into
        // both rather than leaving them alone.
        names = reinterpret_cast<const char**>(1);
        values = reinterpret_cast<uintptr_t*>(1);
        EXPECT_EQ(empty.GetAll(&names, &values), 0u);
        EXPECT_EQ(names, nullptr);
        EXPECT_EQ(values, nullptr);
        EXPECT_EQ(empty.CopyAll(&copies, &values), 0u);
        EXPECT_EQ(copies, nullptr);
    }
    EXPECT_EQ(manager->Live(), 0u);
}

TEST(StrHashTest, RefusedMemoryLeavesTheTableAsItWas)
{
    CManagerScope manager;
    CStrHash hash(8);
    hash.Set("kept", 1);
    // The limit is set to the number of allocations made so far, so the next one is refused; -1
    // lifts it again.
    manager->m_refuseAfter = manager->m_allocs;
    hash.Set("lost", 2);
    EXPECT_EQ(hash.Count(), 1u);
    const char** names = nullptr;
    // The table does hold an entry, but the listing needs memory of its own, so a refusal gives 0
    // and a null array.
    EXPECT_EQ(hash.GetAll(&names, nullptr), 0u);
    EXPECT_EQ(names, nullptr);
    manager->m_refuseAfter = -1;

    manager->m_refuseAfter = manager->m_allocs;
    CStrHash noBuckets(8);
    manager->m_refuseAfter = -1;
    // Memory is available again, but the buckets refused in the constructor are not requested a
    // second time: Set drops the entry and Get returns its default.
    noBuckets.Set("a", 1);
    EXPECT_EQ(noBuckets.Get("a", 0), 0u);
    EXPECT_EQ(noBuckets.Count(), 0u);
}

TEST(PairArrayTest, SortedInsertReplaceAndRemove)
{
    CManagerScope manager;
    {
        CPairArray pairs;
        uint32_t index = 99;
        // A miss on the empty array still writes the index, replacing 99 with 0.
        EXPECT_EQ(pairs.FindIndex(1, &index), 0);
        EXPECT_EQ(index, 0u);

        for (uint32_t key : {5u, 1u, 3u})
            pairs.InsertSorted(key, key * 10);
        // Key 3 exists, so its value changes from 30 to 333 and no fourth pair appears.
        pairs.InsertSorted(3, 333);
        SPair* data = nullptr;
        ASSERT_EQ(pairs.GetData(&data), 3u);
        // A null output gives 0 here, not the count, unlike GetValues of the string hash.
        EXPECT_EQ(pairs.GetData(nullptr), 0u);
        EXPECT_EQ(data[0].m_key, 1u);
        EXPECT_EQ(data[1].m_key, 3u);
        EXPECT_EQ(data[1].m_value, 333u);
        EXPECT_EQ(data[2].m_key, 5u);
        EXPECT_EQ(pairs.GetRoom(), 3u); // sorted storage is exact

        uintptr_t value = 7;
        // The lookups treat their output differently on a miss: Find writes 0 over the 7, while
        // FindKeyByValue below leaves the 77 alone.
        EXPECT_EQ(pairs.Find(4, &value), 0);
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(pairs.Contains(5), 1);

        uint32_t key = 77;
        EXPECT_EQ(pairs.FindKeyByValue(12345, &key), 0);
        EXPECT_EQ(key, 77u);
        EXPECT_EQ(pairs.FindKeyByValue(50, &key), 1);
        EXPECT_EQ(key, 5u);
        EXPECT_EQ(pairs.FindIndexByValue(12345, &index), 0);
        EXPECT_EQ(index, 0u);

        EXPECT_EQ(pairs.Remove(4), 0);
        EXPECT_EQ(pairs.GetCount(), 3u);
        // Removal closes the gap, so key 5 moves down from position 2 to 1 and the order holds.
        EXPECT_EQ(pairs.Remove(3), 1);
        ASSERT_EQ(pairs.GetData(&data), 2u);
        EXPECT_EQ(data[1].m_key, 5u);
        EXPECT_EQ(pairs.Remove(1), 1);
        EXPECT_EQ(pairs.Remove(5), 1);
        EXPECT_EQ(pairs.GetData(&data), 0u);
        EXPECT_EQ(data, nullptr); // the only pair gone: no storage
    }
    EXPECT_EQ(manager->Live(), 0u);
}

TEST(PairArrayTest, AppendGrowsInBlocksAndBinarySearchFindsEveryKey)
{
    CManagerScope manager;
    {
        CPairArray pairs;
        int before = manager->m_allocs;
        // Append does not sort. The binary search needs rising keys, which the caller supplies
        // here as 0, 2, 4 up to 2048.
        for (uint32_t i = 0; i < 1025; ++i)
            pairs.Append(i * 2, i);
        EXPECT_EQ(manager->m_allocs - before, 2); // the first block, then one growth
        // After 1025 pairs there are 1024 places free, so further appends need no allocation for a
        // while.
        EXPECT_EQ(pairs.GetRoom(), 2049u);
        for (uint32_t i = 0; i < 1025; ++i)
        {
            uintptr_t value = 0;
            ASSERT_EQ(pairs.Find(i * 2, &value), 1) << i;
            ASSERT_EQ(value, i);
            // Odd keys fall between the stored ones, or just past the last, so each must be a
            // miss.
            ASSERT_EQ(pairs.Contains(i * 2 + 1), 0);
        }
        // With at most four pairs the search is linear and order does not matter.
        CPairArray small;
        small.Append(9, 1);
        small.Append(2, 2);
        uint32_t index = 0;
        EXPECT_EQ(small.FindIndex(2, &index), 1);
        EXPECT_EQ(index, 1u);
        // Keys far apart in the unsigned order: the signed difference still works
        // while they lie less than 2^31 apart.
        CPairArray wide;
        // Six pairs are enough for the binary search. The widest distance is 0xA0000000 -
        // 0x7FFFFFF0 = 0x20000010, below 2^31. Comparing the keys directly as signed numbers would
        // put 0x80000000 before 0x7FFFFFF0.
        for (uint32_t key : {0x7FFFFFF0u, 0x7FFFFFF1u, 0x80000000u, 0x80000005u, 0x90000000u, 0xA0000000u})
            wide.InsertSorted(key, key);
        EXPECT_EQ(wide.Contains(0x80000005u), 1);
        EXPECT_EQ(wide.Contains(0x7FFFFFF0u), 1);
    }
    EXPECT_EQ(manager->Live(), 0u);
}

namespace
{
struct SSlot
{
    int32_t a;
    int32_t b;
};

// Runs the action and returns the message of the CException it throws, or an empty text if none
// comes. The lambdas passed in capture nothing, so they convert to a plain function pointer.
std::string ThrownBy(void (*action)(CObjectArray<SSlot>&), CObjectArray<SSlot>& array)
{
    try
    {
        action(array);
    }
    catch (const CException& e)
    {
        // The message is copied into the returned string here, before the exception object is
        // destroyed.
        return e.GetMessage();
    }
    return "";
}
} // namespace

TEST(ObjectArrayTest, GrowthUsedBitsAndWalk)
{
    CManagerScope manager;
    {
        CObjectArray<SSlot> array;
        EXPECT_EQ(array.FindNextUsed(0), -1);
        array.SetObject(0, {1, 2});
        // Growth leaves room for ten slots counted from the index asked for: 0 gives 10, 25 gives
        // 35, and index 1 after the Resize(0) below gives 11.
        EXPECT_EQ(array.GetCapacity(), 10u);
        EXPECT_EQ(array.FindNextUsed(1), -1);
        array.SetObject(25, {25, 0});
        EXPECT_EQ(array.GetCapacity(), 35u);
        // Growing must mark the new slots as unused; of these, 25 alone was set.
        for (uint32_t i = 10; i < 35; ++i)
            EXPECT_EQ(array.IsUsed(i), i == 25 ? 1 : 0) << i;
        EXPECT_EQ(array.GetObject(0).b, 2); // kept across the growth
        array.SetObject(3, {3, 0});
        array.SetObject(9, {9, 0});
        // The search includes its starting index, so 3 finds itself and the walk below has to
        // continue from i + 1.
        EXPECT_EQ(array.FindNextUsed(3), 3);
        EXPECT_EQ(array.FindNextUsed(4), 9);
        EXPECT_EQ(array.FindNextUsed(10), 25);
        EXPECT_EQ(array.FindNextUsed(26), -1);
        EXPECT_EQ(array.FindNextUsed(35), -1);
        EXPECT_EQ(array.FindNextUsed(-5), 0);

        std::vector<int32_t> walked;
        for (int32_t i = array.FindNextUsed(0); i != -1; i = array.FindNextUsed(i + 1))
            walked.push_back(array.GetObject(i).a);
        EXPECT_EQ(walked, (std::vector<int32_t>{1, 3, 9, 25}));

        array.FreeObject(3);
        EXPECT_EQ(array.IsUsed(3), 0);
        array.ClearAll();
        EXPECT_EQ(array.FindNextUsed(0), -1);
        EXPECT_EQ(array.GetCapacity(), 35u);

        // A shrink keeps no used bit past the new end in the shared byte.
        array.SetObject(12, {12, 0});
        array.SetObject(14, {14, 0});
        // Slots 8 to 15 share the second byte of used bits. Cutting at 13 must clear the bit of
        // slot 14 and keep that of slot 12.
        ASSERT_TRUE(array.Resize(13));
        EXPECT_EQ(array.FindNextUsed(0), 12);
        EXPECT_EQ(array.FindNextUsed(13), -1);
        EXPECT_EQ(array.IsUsed(14), 0);

        ASSERT_TRUE(array.Resize(0));
        EXPECT_EQ(array.GetCapacity(), 0u);
        array.SetObject(1, {7, 7});
        EXPECT_EQ(array.GetCapacity(), 11u);
    }
    EXPECT_EQ(manager->Live(), 0u);
}

TEST(ObjectArrayTest, MisuseThrowsAndLeavesTheArrayUnchanged)
{
    CManagerScope manager;
    CObjectArray<SSlot> array;
    array.SetObject(0, {1, 1});
    EXPECT_EQ(ThrownBy([](CObjectArray<SSlot>& a) { a.GetObject(5); }, array),
              "Warning!!! Using unused element!!! Use SetObject first!!!");
    // Reading reports slot 1000, far outside the ten slots, just like the unused slot 5.
    // FreeObject does check the range: 10 is the first index past the end.
    EXPECT_EQ(ThrownBy([](CObjectArray<SSlot>& a) { a.GetObject(1000); }, array),
              "Warning!!! Using unused element!!! Use SetObject first!!!");
    EXPECT_EQ(ThrownBy([](CObjectArray<SSlot>& a) { a.FreeObject(10); }, array),
              "Index error - Out of boundaries");
    // An index that cannot be grown to, such as a negative one passed through.
    EXPECT_EQ(ThrownBy(
                  [](CObjectArray<SSlot>& a) {
                      // The index becomes 4294967295, and adding ten slots to it would wrap a
                      // 32-bit size round to 9.
                      a.SetObject(static_cast<uint32_t>(-1), {0, 0});
                  },
                  array),
              "Index error - Out of boundaries");
    bool refused = false;
    manager->m_refuseAfter = manager->m_allocs;
    try
    {
        // Index 50 needs a growth, which is refused. The old storage must survive: ten slots, with
        // slot 0 still holding its value.
        array.SetObject(50, {0, 0});
    }
    catch (const CException&)
    {
        refused = true;
    }
    manager->m_refuseAfter = -1;
    EXPECT_TRUE(refused);
    EXPECT_EQ(array.GetCapacity(), 10u);
    EXPECT_EQ(array.GetObject(0).a, 1);
}
