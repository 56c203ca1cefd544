// The item registry's two hot paths on a kind that stays loaded: the peek cycle
// (Register with -1, FindByIndex, UnregisterByIndex) and an item's Register /
// UnregisterByName pair, against the same bookkeeping done with std::unordered_map
// (name to record and count, index to name, tech name to number) in the same run.
#include "gamedata/ItemDataManager.h"
#include "host/DefaultAllocator.h"
#include "runtime/Allocation.h"
#include "runtime/NameTable.h"
#include "runtime/Services.h"
#include "runtime/api/IFileSystem.h"
#include "tools/datatool/ItemWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>

namespace
{
// The tech name tables hold ITEM_KIND_0 to ITEM_KIND_499, each numbered by its suffix. KIND and
// OTHER must stay below this count for their names to be in them.
constexpr int KINDS = 500;
constexpr int KIND = 321;
// A second kind taken in turn with the first, so that no call finds the kind it
// used last.
constexpr int OTHER = 322;

// Every item file reads as the same bytes, enough for the registry's loads.
class COneFileSystem final : public IFileSystem
{
  public:
    // The name is a path prefix to match, and the bytes are the one content every matching path
    // reads as.
    explicit COneFileSystem(std::string name, std::string bytes)
        : m_name(std::move(name)), m_bytes(std::move(bytes))
    {
    }
    int Eof(int) override { return m_position >= m_bytes.size(); }
    int Exists(const char* name, int) override { return Matches(name); }
    uint32_t GetSize(int) override { return static_cast<uint32_t>(m_bytes.size()); }
    int32_t Tell(int) override { return static_cast<int32_t>(m_position); }
    const char* GetExtension(const char*, char* out, uint32_t) override { return out; }
    int Open(const char* name, int) override
    {
        // One position serves every handle, so only one file can be read at a time, and each Open
        // starts again at byte 0. A matching path gives handle 1, any other 0.
        m_position = 0;
        return Matches(name) ? 1 : 0;
    }
    void Close(int* handle) override { *handle = 0; }
    int Seek(int, int32_t offset, int) override
    {
        // The offset counts from the start whatever the last argument says. It must lie between 0
        // and the size, since Read subtracts the position from the size in unsigned arithmetic.
        m_position = static_cast<std::size_t>(offset);
        return 0;
    }
    uint32_t Read(void* buffer, uint32_t count, int) override
    {
        // A read stops at the end of the bytes: with 10 left, a count of 20 copies and returns 10,
        // and the next read returns 0.
        std::size_t n = std::min<std::size_t>(count, m_bytes.size() - m_position);
        std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        return static_cast<uint32_t>(n);
    }

  private:
    bool Matches(const char* name) const { return std::strncmp(name, m_name.c_str(), m_name.size()) == 0; }

    std::string m_name;
    std::string m_bytes;
    std::size_t m_position = 0;
};

std::string KindName(int i)
{
    return "ITEM_KIND_" + std::to_string(i);
}

// The constructor's order matters: the allocator comes before the SYS_NEW objects, and the file
// system and the tech names are in place before the first Register. The name and other members are
// already filled by then, because member initialisers run before the constructor's body.
struct SRegistrySetup
{
    SRegistrySetup()
    {
        CreateDefaultAllocator();
        SItmFile file;
        file.type = 19;
        file.typeWords = {10, 20};
        fs = new COneFileSystem("items\\data\\", WriteItm(file));
        g_pFileSystem = fs;
        techNames = SYS_NEW CNameTable(8);
        for (int i = 0; i < KINDS; ++i)
            techNames->Add(KindName(i).c_str(), static_cast<uint32_t>(i));
        items = SYS_NEW CItemDataManager;
        items->SetTechNames(techNames);
        // The kind stays loaded: the loop's references come and go above this one.
        items->Register(name.c_str(), KIND);
        // The same held reference for the second kind, so that the two-kind benchmark doesn't time
        // loads either.
        items->Register(other.c_str(), OTHER);
    }
    CItemDataManager* items = nullptr;
    CNameTable* techNames = nullptr;
    COneFileSystem* fs = nullptr;
    std::string name = KindName(KIND);
    std::string other = KindName(OTHER);
};

SRegistrySetup& Setup()
{
    // Built on the first call and shared by the registry benchmarks, so each loop must release
    // what it registers or the counts would drift from one benchmark to the next.
    static SRegistrySetup setup;
    return setup;
}

// The same bookkeeping with the standard containers.
struct SPlainRegistry
{
    // Both kinds' entries point at the one record member of the enclosing registry, so a copied
    // registry would still point into the original.
    struct SEntry
    {
        SItemRecord* record;
        uint32_t count;
        int32_t index; // the name's bound index
    };
    std::unordered_map<std::string, int32_t> techNames;
    std::unordered_map<std::string, SEntry> records;
    std::unordered_map<int32_t, std::string> indexes;
    SItemRecord record;

    SPlainRegistry()
    {
        for (int i = 0; i < KINDS; ++i)
            techNames.emplace(KindName(i), i);
        // The count starts at 1, matching the reference that the registry's setup holds.
        records.emplace(KindName(KIND), SEntry{&record, 1, KIND});
        indexes.emplace(KIND, KindName(KIND));
        records.emplace(KindName(OTHER), SEntry{&record, 1, OTHER});
        indexes.emplace(OTHER, KindName(OTHER));
    }
    int32_t Register(const char* name, int32_t index)
    {
        // The lookup builds a std::string from the C string on each call, and that cost is part of
        // the timed baseline.
        auto found = records.find(name);
        if (found != records.end())
        {
            // A known name keeps its first index, whatever the caller gives.
            ++found->second.count;
            return found->second.index;
        }
        // Reached only by a name without a record, which is not entered here. With -1 the name
        // must be among the tech names, as the result of find is used unchecked.
        return index == -1 ? techNames.find(name)->second : index;
    }
    SItemRecord* FindByIndex(int32_t index)
    {
        // Two lookups, index to name and then name to record; an index without a name gives null.
        auto name = indexes.find(index);
        if (name == indexes.end())
            return nullptr;
        auto found = records.find(name->second);
        return found != records.end() ? found->second.record : nullptr;
    }
    // The entry stays whatever its count, so the next Register finds it again. An unknown name is
    // ignored.
    void Release(const std::string& name)
    {
        auto found = records.find(name);
        if (found != records.end())
            --found->second.count;
    }
    void UnregisterByIndex(int32_t index)
    {
        auto name = indexes.find(index);
        if (name != indexes.end())
            Release(name->second);
    }
};

void BM_PeekCycle_Registry(benchmark::State& state)
{
    SRegistrySetup& s = Setup();
    for (auto _ : state)
    {
        // For KIND this returns 321, the index bound in the setup, which the next two calls then
        // use.
        int32_t index = s.items->Register(s.name.c_str(), -1);
        SItemRecord* record = s.items->FindByIndex(index);
        benchmark::DoNotOptimize(record->m_typeWords[1]);
        s.items->UnregisterByIndex(index);
    }
}
BENCHMARK(BM_PeekCycle_Registry);

void BM_PeekCycle_UnorderedMap(benchmark::State& state)
{
    // Filled before the loop, so building the maps is not timed.
    SPlainRegistry plain;
    std::string name = KindName(KIND);
    for (auto _ : state)
    {
        int32_t index = plain.Register(name.c_str(), -1);
        SItemRecord* record = plain.FindByIndex(index);
        benchmark::DoNotOptimize(record->m_typeWords[1]);
        plain.UnregisterByIndex(index);
    }
}
BENCHMARK(BM_PeekCycle_UnorderedMap);

void BM_RegisterPair_Registry(benchmark::State& state)
{
    SRegistrySetup& s = Setup();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(s.items->Register(s.name.c_str(), KIND));
        s.items->UnregisterByName(s.name.c_str());
    }
}
BENCHMARK(BM_RegisterPair_Registry);

void BM_RegisterPair_UnorderedMap(benchmark::State& state)
{
    SPlainRegistry plain;
    std::string name = KindName(KIND);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(plain.Register(name.c_str(), KIND));
        // Release takes the std::string itself, so unlike Register it builds no temporary.
        plain.Release(name);
    }
}
BENCHMARK(BM_RegisterPair_UnorderedMap);
// Turn 0 registers 321, looks up 322 and releases 321; turn 1 swaps the two. A shortcut that
// remembers only the last kind used therefore misses.
void BM_PeekTwoKinds_Registry(benchmark::State& state)
{
    SRegistrySetup& s = Setup();
    const std::string* names[2] = {&s.name, &s.other};
    int turn = 0;
    for (auto _ : state)
    {
        int32_t index = s.items->Register(names[turn]->c_str(), -1);
        SItemRecord* record = s.items->FindByIndex(index);
        benchmark::DoNotOptimize(record->m_typeWords[1]);
        // A lookup of the other kind in between, as another item's code would.
        benchmark::DoNotOptimize(s.items->FindByIndex(turn == 0 ? OTHER : KIND));
        s.items->UnregisterByIndex(index);
        turn ^= 1;
    }
}
BENCHMARK(BM_PeekTwoKinds_Registry);

void BM_PeekTwoKinds_UnorderedMap(benchmark::State& state)
{
    SPlainRegistry plain;
    std::string names[2] = {KindName(KIND), KindName(OTHER)};
    int turn = 0;
    for (auto _ : state)
    {
        int32_t index = plain.Register(names[turn].c_str(), -1);
        SItemRecord* record = plain.FindByIndex(index);
        benchmark::DoNotOptimize(record->m_typeWords[1]);
        // The same lookup of the other kind as in the registry's loop, so both sides do equal work
        // per iteration.
        benchmark::DoNotOptimize(plain.FindByIndex(turn == 0 ? OTHER : KIND));
        plain.UnregisterByIndex(index);
        turn ^= 1;
    }
}
BENCHMARK(BM_PeekTwoKinds_UnorderedMap);
} // namespace
