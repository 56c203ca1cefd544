// The tribes fuzz target's seeds: the "BT_TRIBE" payload of the demo's tribes (the
// demo's file itself is copied beside them by tools/make-fuzz-seeds) and of no
// tribes at all.
#include "FuzzSeeds.h"

#include "runtime/ByteReader.h"

#include <cstdint>

namespace
{
void AppendU32(std::string& bytes, uint32_t value)
{
    uint8_t word[4];
    StoreU32(word, value);
    bytes.append(reinterpret_cast<const char*>(word), 4);
}

// u32 n; n x {u32 id; u32 length; characters}; n rows of n relation bytes.
std::string TribesBlock(const std::vector<std::string>& names, const std::vector<std::vector<int8_t>>& rows)
{
    std::string bytes;
    AppendU32(bytes, static_cast<uint32_t>(names.size()));
    for (uint32_t id = 0; id < names.size(); ++id)
    {
        AppendU32(bytes, id);
        AppendU32(bytes, static_cast<uint32_t>(names[id].size()));
        bytes += names[id];
    }
    for (const std::vector<int8_t>& row : rows)
        for (const int8_t relation : row)
            bytes += static_cast<char>(relation);
    return bytes;
}
} // namespace

std::vector<SFuzzSeed> TribesFuzzSeeds()
{
    // The demo's hero, guards and bandits: VERY_EVIL 0, EVIL 1, NEUTRAL 2, GOOD 3.
    return {
        {"tribes_fuzz", "demo_block",
         TribesBlock({"hero", "guards", "bandits"}, {{3, 2, 1}, {2, 3, 2}, {0, 0, 3}})},
        {"tribes_fuzz", "empty_block", TribesBlock({}, {})},
    };
}
