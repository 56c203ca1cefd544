// Moving every stack of an inventory into an empty one (each stack of its own
// kind, with two specials), against a plain vector move that makes the same
// allocation and copy of each record and its specials and frees the old one. The
// stacks go back and forth between two inventories; between runs the removed ids
// age out of the zombie list outside the timing, as the frames of a game do.
#include "ClientStandIns.h"
#include "ItemFakes.h"
#include "runtime/Services.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/ItemManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
struct SItemBench
{
    explicit SItemBench(int stacks)
    {
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &heap;
        g_pMemoryManager = &heap;
        world.Install(engine);
        GetServerAPI(&engine, &table);
        table.m_pfnInit();
        for (int i = 0; i < stacks; ++i)
        {
            const std::string name = "ITEM_" + std::to_string(i);
            world.Define(name, i + 1, T_GARBAGE, 10);
            world.m_registry.SetSpecials(name, {{7, i, 0, 0, 0}, {9, -i, 0, 0, 0}});
        }
        inventories[0] = g_pItemManager->CreateInventory();
        inventories[1] = g_pItemManager->CreateInventory();
        CInventory* first = g_pItemManager->GetInventory(inventories[0]);
        for (int i = 0; i < stacks; ++i)
            first->AddItem(("ITEM_" + std::to_string(i)).c_str(), nullptr, 3);
    }
    ~SItemBench()
    {
        table.m_pfnShutdown();
        world.m_techNames.reset();
        g_pMemoryManager = nullptr;
    }
    // The removed ids of the last move age out.
    void AgeZombies()
    {
        zombies.resize(static_cast<std::size_t>(g_pItemManager->GetItemZombies(nullptr) / 4) + 1);
        g_frameTime += 2000;
        g_pItemManager->GetItemZombies(zombies.data());
        g_frameTime += 2000;
        g_pItemManager->GetItemZombies(zombies.data());
    }

    CHeapManager heap;
    itemtest::SItemWorld world;
    SEngineApi engine;
    SServerApi table{};
    int32_t inventories[2] = {-1, -1};
    std::vector<uint32_t> zombies;
};

void BM_MoveAllItems(benchmark::State& state)
{
    const int stacks = static_cast<int>(state.range(0));
    SItemBench bench(stacks);
    int turn = 0;
    for (auto _ : state)
    {
        const int32_t from = bench.inventories[turn & 1];
        const int32_t to = bench.inventories[(turn + 1) & 1];
        ++turn;
        benchmark::DoNotOptimize(g_pItemManager->MoveAllItems(from, to, 0));
        state.PauseTiming();
        if (g_pItemManager->GetInventory(to)->GetItemCount() != stacks)
            state.SkipWithError("not every stack arrived");
        bench.AgeZombies();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveAllItems)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// An item record as the plain move copies it: the 192-byte image's words and a
// separate block of specials.
struct SPlainItem
{
    uint8_t m_image[192];
    SRoleState* m_pSpecials;
    uint32_t m_specialCount;
};

SPlainItem* Copy(const SPlainItem& item)
{
    auto* copy = new SPlainItem;
    std::memcpy(copy->m_image, item.m_image, sizeof(item.m_image));
    copy->m_specialCount = item.m_specialCount;
    copy->m_pSpecials = static_cast<SRoleState*>(std::malloc(sizeof(SRoleState) * item.m_specialCount));
    std::memcpy(copy->m_pSpecials, item.m_pSpecials, sizeof(SRoleState) * item.m_specialCount);
    return copy;
}

void Free(SPlainItem* item)
{
    std::free(item->m_pSpecials);
    delete item;
}

void BM_PlainVectorMove(benchmark::State& state)
{
    const int stacks = static_cast<int>(state.range(0));
    std::vector<SPlainItem*> sides[2];
    for (int i = 0; i < stacks; ++i)
    {
        SPlainItem seed{};
        SRoleState specials[2] = {{7, i, 0, 0, 0}, {9, -i, 0, 0, 0}};
        seed.m_pSpecials = specials;
        seed.m_specialCount = 2;
        sides[0].push_back(Copy(seed));
    }
    int turn = 0;
    for (auto _ : state)
    {
        std::vector<SPlainItem*>& from = sides[turn & 1];
        std::vector<SPlainItem*>& to = sides[(turn + 1) & 1];
        ++turn;
        for (SPlainItem* item : from)
        {
            to.push_back(Copy(*item));
            Free(item);
        }
        from.clear();
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    for (auto& side : sides)
        for (SPlainItem* item : side)
            Free(item);
}
BENCHMARK(BM_PlainVectorMove)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
} // namespace
