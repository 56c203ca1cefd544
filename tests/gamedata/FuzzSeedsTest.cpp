// The committed seeds of the item, magic and person script fuzz targets are what
// the data tool's writers make today: a writer or format that changed without the
// corpora being written again (tools/make-fuzz-seeds) leaves seeds the loaders
// refuse early.
#include "tools/datatool/FuzzSeeds.h"
#include "tools/datatool/PakWriter.h"

#include <gtest/gtest.h>

#include <string>

TEST(FuzzSeeds, TheCorporaHoldWhatTheToolWrites)
{
    std::string corpus = __FILE__;
    corpus = corpus.substr(0, corpus.rfind("/tests/gamedata/")) + "/fuzz/corpus";
    auto seeds = ItemAndMagicFuzzSeeds();
    const auto persons = PersonFuzzSeeds();
    ASSERT_FALSE(seeds.empty());
    ASSERT_FALSE(persons.empty());
    seeds.insert(seeds.end(), persons.begin(), persons.end());
    for (const SFuzzSeed& seed : seeds)
    {
        const std::string path = corpus + "/" + seed.target + "/" + seed.name;
        std::string committed;
        ASSERT_TRUE(ReadBinaryFile(path, committed)) << path << ": run tools/make-fuzz-seeds";
        EXPECT_EQ(committed, seed.bytes) << path << ": run tools/make-fuzz-seeds";
    }
}
