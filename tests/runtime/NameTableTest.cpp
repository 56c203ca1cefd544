// CNameTable and its slots as Server and the client library call them.
#include "runtime/NameTable.h"
#include "CountingManager.h"
#include "runtime/StrHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

TEST(NameTableTest, IdsAreUniqueAndTheNewestNameWins)
{
    // The manager scope outlives the inner block, so the table is already destroyed when Live() is
    // compared with 0 and a block it kept would show.
    CManagerScope manager;
    {
        CNameTable table(8);
        INameTable& slots = table; // the way the other libraries see it
        // The id is the unique key, not the name: 5 is refused again under either name, while x
        // may be added once more under 6. With the null name refused as well, two of the five
        // calls succeed, hence Count() 2 below.
        EXPECT_EQ(slots.Add("x", 5), 1);
        EXPECT_EQ(slots.Add("x", 5), 0);
        EXPECT_EQ(slots.Add("y", 5), 0);
        EXPECT_EQ(slots.Add("x", 6), 1);
        EXPECT_EQ(slots.Add(nullptr, 7), 0);
        int32_t id = 0;
        EXPECT_EQ(slots.GetId("x", &id), 1);
        EXPECT_EQ(id, 6);
        EXPECT_EQ(slots.GetId("y", nullptr), 0);
        EXPECT_EQ(slots.Count(), 2u);
        EXPECT_STREQ(slots.GetNamePtr(5), "x");
        EXPECT_EQ(slots.GetNamePtr(9), nullptr);

        char buffer[4] = "zzz";
        // The size includes the terminating zero, so "x" needs 2 bytes. GetName refuses a size of
        // 1 without touching the buffer, yet accepts a null buffer when the size given is enough.
        EXPECT_EQ(slots.GetNameSize(5), 2u);
        EXPECT_EQ(slots.GetName(5, buffer, 1), 0); // strlen: too small
        EXPECT_STREQ(buffer, "zzz");
        EXPECT_EQ(slots.GetName(5, buffer, 2), 1);
        EXPECT_STREQ(buffer, "x");
        EXPECT_EQ(slots.GetName(5, nullptr, 2), 1);
        EXPECT_EQ(slots.GetName(9, buffer, 4), 0);

        EXPECT_EQ(slots.Remove("x"), 1); // the newer entry, id 6
        EXPECT_EQ(slots.GetNamePtr(6), nullptr);
        // Removing the newer entry uncovers the older one with the same name, so x resolves to 5
        // again.
        EXPECT_EQ(slots.GetId("x", &id), 1);
        EXPECT_EQ(id, 5);
        EXPECT_EQ(slots.RemoveById(5), 1);
        EXPECT_EQ(slots.RemoveById(5), 0);
        EXPECT_EQ(slots.Remove("x"), 0);
        EXPECT_EQ(slots.Count(), 0u);
    }
    EXPECT_EQ(manager->Live(), 0u);
}

TEST(NameTableTest, IdsInAnyOrderStaySearchable)
{
    CManagerScope manager;
    CNameTable table(8);
    std::vector<uint32_t> ids;
    // 7919 shares no factor with 1000, so the 300 remainders differ and come unsorted: 0, 919, 838
    // and so on. Each third id also gets the top bit, which would sort wrongly if ids were
    // compared as signed numbers.
    for (uint32_t i = 0; i < 300; ++i)
        ids.push_back((i * 7919u) % 1000u + (i % 3 == 0 ? 0x80000000u : 0u));
    for (uint32_t id : ids)
        ASSERT_EQ(table.Add(("n" + std::to_string(id)).c_str(), id), 1);
    for (uint32_t id : ids)
        EXPECT_EQ(table.GetNamePtr(id), "n" + std::to_string(id)) << id;
    for (std::size_t i = 0; i < ids.size(); i += 2)
        EXPECT_EQ(table.RemoveById(ids[i]), 1);
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(table.GetNamePtr(ids[i]) != nullptr, i % 2 == 1) << ids[i];
}

TEST(NameTableTest, IterationAndListingsFollowTheBuckets)
{
    CManagerScope manager;
    CNameTable table(8);
    uint32_t id = 0;
    table.First();
    EXPECT_EQ(table.Next(&id, nullptr, 0), 0);

    // p, q and r differ only in the first byte, which has weight 0: one bucket.
    ASSERT_EQ(CStrHash::Hash("pz", 8), CStrHash::Hash("qz", 8));
    table.Add("pz", 1);
    table.Add("qz", 2);
    table.Add("rz", 3);
    table.Add("another", 4);
    const char** names = nullptr;
    uint32_t* idList = nullptr;
    // The two arrays run in parallel, names[i] belonging to idList[i]. They go back through
    // FreeArrays with the same count, which also nulls both pointers.
    ASSERT_EQ(table.GetAll(&names, &idList), 4u);
    std::vector<uint32_t> order(idList, idList + 4);
    auto at = [&](uint32_t value) { return std::find(order.begin(), order.end(), value) - order.begin(); };
    EXPECT_LT(at(3), at(2)); // newest first within a bucket
    EXPECT_LT(at(2), at(1));
    EXPECT_STREQ(names[at(3)], "rz");
    table.FreeArrays(&names, &idList, 4);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(idList, nullptr);

    std::set<uint32_t> seen;
    // Three bytes hold "rz", "qz" or "pz" with the zero. A name that does not fit still counts as
    // a step and delivers its id, otherwise 4 would be missing from the set.
    char name[3];
    table.First();
    while (table.Next(&id, name, sizeof(name)))
        seen.insert(id);
    EXPECT_EQ(seen, (std::set<uint32_t>{1, 2, 3, 4}));
    EXPECT_STREQ(name, "pz"); // "another" did not fit and left the buffer alone

    // Removing the entry an iteration stands on, or clearing, never leaves it dangling.
    table.First();
    std::set<uint32_t> rest;
    while (table.Next(&id, nullptr, 0))
    {
        rest.insert(id);
        // The bucket is walked 3, 2, 1, so at id 3 the entry removed is the one due next.
        if (id == 3)
            table.Remove("qz");
    }
    EXPECT_EQ(rest.count(2), 0u);
    table.First();
    table.Clear();
    EXPECT_EQ(table.Next(&id, nullptr, 0), 0);
    EXPECT_EQ(table.GetAll(&names, &idList), 0u);
    EXPECT_EQ(names, nullptr);
}

TEST(NameTableTest, ARefusedBlockLeavesTheTableAsItWas)
{
    CManagerScope manager;
    {
        CNameTable table(8);
        table.Add("kept", 1);
        // With the limit set to the number of blocks handed out so far, the next request fails; -1
        // lifts the limit again.
        manager->m_refuseAfter = manager->m_allocs;
        EXPECT_EQ(table.Add("lost", 2), 0);
        EXPECT_EQ(table.Count(), 1u);
        EXPECT_EQ(table.GetNamePtr(2), nullptr);
        EXPECT_EQ(table.RemoveById(1), 1); // the last record needs no new block
        manager->m_refuseAfter = -1;
    }
    EXPECT_EQ(manager->Live(), 0u);
}
