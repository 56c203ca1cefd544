// Composing the hero for one outfit (14 animations, the wear set's files in memory)
// against a plain colour-keyed copy of as many pixels as the composed sprites hold,
// and a cached outfit's acquisition against its unavoidable work done plainly: the
// key, its text and one hash lookup. Both pairs run in one loop and report ratios.
#include "ClientStandIns.h"
#include "MemoryFileSystem.h"
#include "gamedata/PersonDataContainer.h"
#include "gamedata/WearManager.h"
#include "host/DefaultAllocator.h"
#include "net/NameRegistry.h"
#include "runtime/ExecContext.h"
#include "runtime/HostLink.h"
#include "runtime/NameTable.h"
#include "runtime/Services.h"
#include "runtime/Sprite.h"
#include "runtime/StrHash.h"
#include "runtime/api/ClientApi.h"
#include "tools/datatool/PersonSamples.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
const SPixelFormat FORMAT_565 = {11, 0x1f, 5, 0x3f, 0, 0x1f};
constexpr int32_t ARMOR = 20;


struct SScene
{
    SScene()
    {
        if (g_pMemoryManager == nullptr)
            CreateDefaultAllocator();
        client.m_pSound = &sound;
        SetHostLink(SHostLink{nullptr, &client, &FORMAT_565});
        g_pNameRegistry = new CNameRegistry;
        g_pFileSystem = &files;
        SSampleWearSet set;
        set.frameWidth = 48;
        set.frameHeight = 64;
        set.animations.clear();
        for (uint32_t bit : {0x1u, 0x2u, 0x4u, 0x8u, 0x10u, 0x20u, 0x80u, 0x100u, 0x200u, 0x400u, 0x10000u,
                             0x20000u, 0x40000u, 0x80000u})
            set.animations.push_back(SSampleAnimation{bit, 8});
        set.armorRect = {12, 16, 36, 48};
        set.armorLayers = {3, 3, 1, 3, 3, 1, 3, 3, 3};
        for (const auto& [name, bytes] : BuildSampleWearSet(set))
            files.Add(name, bytes);
        items.Add("ITEM_LEATHER", ARMOR);
        wear.Init("scripts\\herowear.scr", &items);
        persons = new CPersonDataContainer(nameBuffer);
        persons->SetWearManager(&wear);
        for (const SSampleAnimation& anim : set.animations)
        {
            const uint64_t d = SampleDirections(anim.bit);
            pixels += uint64_t(set.frameWidth) * anim.frames * set.frameHeight * (d + 2 * d - 2);
        }
        source.assign(pixels, 0);
        for (uint64_t i = 0; i < pixels; ++i)
            source[i] = uint8_t(i % 3 == 0 ? 0 : 1 + i % 5);
        target.assign(pixels, 0);
        // A table of the size the cache has, with the key's text among its names.
        for (int i = 0; i < 40; ++i)
            table.Set(("-21474836" + std::to_string(i)).c_str(), uintptr_t(i));
    }

    // Builds the outfit anew: the composition and the record's release.
    void Compose()
    {
        SWearDesc desc{0, -1, -1, ARMOR, -1, -1};
        uint32_t key = 0;
        persons->AcquireHero(&desc, &key);
        persons->ReleaseAll();
    }

    void PlainCopy()
    {
        const uint8_t* in = source.data();
        uint8_t* out = target.data();
        for (uint64_t i = 0; i < pixels; ++i)
            if (in[i] != 0)
                out[i] = in[i];
    }

    SPersonData* Cached()
    {
        SWearDesc desc{0, -1, -1, ARMOR, -1, -1};
        uint32_t key = 0;
        SPersonData* hero = persons->AcquireHero(&desc, &key);
        --hero->m_refCount; // the count stays bounded
        return hero;
    }

    uintptr_t PlainLookup()
    {
        SWearDesc desc{0, -1, -1, ARMOR, -1, -1};
        uint32_t key = wear.PackKey(&desc);
        char text[16];
        std::snprintf(text, sizeof(text), "%d", static_cast<int32_t>(key));
        uintptr_t value = 0;
        table.Lookup(text, &value);
        return value;
    }

    testing_support::CMemoryFileSystem files;
    CNumberingSound sound;
    SClientApi client{};
    CNameTable items{8};
    CWearManager wear;
    char nameBuffer[260] = {};
    CPersonDataContainer* persons = nullptr;
    uint64_t pixels = 0;
    std::vector<uint8_t> source, target;
    CStrHash table{8};
};

SScene& Scene()
{
    static SScene scene;
    return scene;
}

using Clock = std::chrono::steady_clock;

// "ratio": the composition's time over the plain copy's; "ms_per_outfit".
void BM_ComposeOverPlainCopy(benchmark::State& state)
{
    SScene& scene = Scene();
    SetExecContext(EXEC_CLIENT);
    Clock::duration compose{}, copy{};
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        scene.Compose();
        auto t1 = Clock::now();
        scene.PlainCopy();
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        compose += t1 - t0;
        copy += t2 - t1;
    }
    double n = double(state.iterations());
    state.counters["ms_per_outfit"] = std::chrono::duration<double, std::milli>(compose).count() / n;
    state.counters["copy_ms"] = std::chrono::duration<double, std::milli>(copy).count() / n;
    state.counters["ratio"] = double(compose.count()) / double(copy.count());
    state.counters["pixels"] = double(scene.pixels);
}
BENCHMARK(BM_ComposeOverPlainCopy)->Unit(benchmark::kMillisecond);

// A cached outfit in a context: "ratio" over the key, its text and one lookup.
void CacheHit(benchmark::State& state, EExecContext context)
{
    SScene& scene = Scene();
    SetExecContext(EXEC_CLIENT);
    SWearDesc desc{0, -1, -1, ARMOR, -1, -1};
    uint32_t key = 0;
    scene.persons->AcquireHero(&desc, &key); // held for the whole run
    SetExecContext(context);
    Clock::duration hit{}, plain{};
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(scene.Cached());
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(scene.PlainLookup());
        auto t2 = Clock::now();
        hit += t1 - t0;
        plain += t2 - t1;
        // Each shader read registers its names again; the registry is emptied as a
        // level change empties it.
        if (context != EXEC_CLIENT)
            g_pNameRegistry->ClearSounds();
    }
    double n = double(state.iterations());
    state.counters["hit_ns"] = std::chrono::duration<double, std::nano>(hit).count() / n;
    state.counters["plain_ns"] = std::chrono::duration<double, std::nano>(plain).count() / n;
    state.counters["ratio"] = double(hit.count()) / double(plain.count());
    SetExecContext(EXEC_CLIENT);
    scene.persons->ReleaseAll();
}

void BM_CacheHitClientOverPlainLookup(benchmark::State& state)
{
    CacheHit(state, EXEC_CLIENT);
}
BENCHMARK(BM_CacheHitClientOverPlainLookup);

void BM_CacheHitServerOverPlainLookup(benchmark::State& state)
{
    CacheHit(state, EXEC_SERVER);
}
BENCHMARK(BM_CacheHitServerOverPlainLookup);
} // namespace
