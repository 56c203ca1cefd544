// The console's hot paths: running a console line (parse, lookup, set) beside the
// same work over std::unordered_map, and name lookups in CStrHash against
// unordered_map with ready std::string keys and a transparent map asked by
// string_view, over the console's names and over 4,096, asked in random order.
#include "host/Console.h"
#include "host/DefaultAllocator.h"
#include "host/HostCVarManager.h"
#include "host/HostCmdSystem.h"
#include "runtime/Allocation.h"
#include "runtime/ArgList.h"
#include "runtime/CVarList.h"
#include "runtime/ExecContext.h"
#include "runtime/StrHash.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
// The host's console objects, made once for the whole run.
struct SConsole
{
    SConsole()
    {
        CreateDefaultAllocator();
        g_pCVarManager = SYS_NEW CHostCVarManager;
        g_pCmdSystem = SYS_NEW CHostCmdSystem;
        RegisterHostCVars(g_pCVarManager);
        RegisterHostCommands();
        SetExecContext(EXEC_CLIENT);
    }
};

SConsole& Console()
{
    static SConsole s_console;
    return s_console;
}

std::vector<std::string> VariableNames()
{
    std::vector<std::string> names;
#define TH_CVAR_INT(name, value, flags) names.emplace_back(#name);
#define TH_CVAR_FLOAT(name, value, flags) names.emplace_back(#name);
#define TH_CVAR_TEXT(name, value, flags) names.emplace_back(#name);
#include "runtime/CVarList.inc"
#undef TH_CVAR_INT
#undef TH_CVAR_FLOAT
#undef TH_CVAR_TEXT
    return names;
}

// Lines that set variables spread over the list, as a configuration file does.
std::vector<std::string> SettingLines()
{
    std::vector<std::string> lines;
    for (const char* line : {"sv_fps 20", "gv_scroll_speed 2.5", "r_gamma 1.1", "gv_OnHintDelay 900",
                             "gv_sound_music_vol 40", "cl_skinname Hero", "d_test 5", "gv_minimap_alpha 0.5"})
        lines.emplace_back(line);
    return lines;
}

void BM_ConsoleLine_CmdSystem(benchmark::State& state)
{
    Console();
    std::vector<std::string> lines = SettingLines();
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(HostCmdSystem()->Execute(lines[i].c_str()));
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConsoleLine_CmdSystem);

// The same line work with the registry in an unordered_map: parse, lookup, set.
void BM_ConsoleLine_UnorderedMap(benchmark::State& state)
{
    Console();
    std::unordered_map<std::string, CCVar*> registry;
    for (const std::string& name : VariableNames())
        registry.emplace(name, static_cast<CHostCVarManager*>(g_pCVarManager)->Find(name.c_str()));
    std::vector<std::string> lines = SettingLines();
    std::size_t i = 0;
    for (auto _ : state)
    {
        CArgList args;
        args.Parse(lines[i].c_str());
        auto found = registry.find(args.m_args[0].GetString());
        if (found != registry.end() && args.m_count > 1)
            found->second->SetString(args.m_args[1].GetString());
        benchmark::DoNotOptimize(found);
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConsoleLine_UnorderedMap);

// 4,096 names in the console's style, for a table much fuller than the console's.
std::vector<std::string> ManyNames()
{
    static const char* prefixes[] = {"gv_", "sv_", "cl_", "r_", "d_", "ai_", "snd_", "net_"};
    static const char* words[] = {"speed", "alpha", "delay", "volume", "scale", "limit", "timeout", "count"};
    std::vector<std::string> names;
    for (int i = 0; names.size() < 4096; ++i)
        names.push_back(std::string(prefixes[i % 8]) + words[(i / 8) % 8] + "_" + std::to_string(i / 64));
    return names;
}

// The order the names are asked in: every name once per round, shuffled.
std::vector<uint32_t> RandomOrder(std::size_t count)
{
    std::vector<uint32_t> order;
    uint32_t x = 88172645u;
    for (int round = 0; round < 4; ++round)
        for (std::size_t i = 0; i < count; ++i)
            order.push_back(static_cast<uint32_t>(i));
    for (std::size_t i = order.size(); i > 1; --i)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        std::swap(order[i - 1], order[x % i]);
    }
    return order;
}

// The fair modern peer of a lookup by C text: a hash that takes string views.
struct SViewHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// One batch of lookups each way in turn, so that the ratios come from one run:
// CStrHash with the console's 8 bits, unordered_map<std::string> with ready keys,
// and a transparent map asked by string_view.
void CompareLookups(benchmark::State& state, const std::vector<std::string>& names)
{
    using Clock = std::chrono::steady_clock;
    Console();
    CStrHash hash(8);
    std::unordered_map<std::string, uintptr_t> map;
    std::unordered_map<std::string, uintptr_t, SViewHash, std::equal_to<>> viewMap;
    std::vector<std::string_view> views;
    for (std::size_t n = 0; n < names.size(); ++n)
    {
        hash.Set(names[n].c_str(), n);
        map.emplace(names[n], n);
        viewMap.emplace(names[n], n);
        views.emplace_back(names[n]);
    }
    const std::vector<uint32_t> order = RandomOrder(names.size());
    Clock::duration strHash{}, stringMap{}, viewedMap{};
    uintptr_t sum = 0;
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        for (uint32_t i : order)
            sum += hash.Get(names[i].c_str(), 0);
        auto t1 = Clock::now();
        for (uint32_t i : order)
            sum += map.find(names[i])->second;
        auto t2 = Clock::now();
        for (uint32_t i : order)
            sum += viewMap.find(views[i])->second;
        auto t3 = Clock::now();
        strHash += t1 - t0;
        stringMap += t2 - t1;
        viewedMap += t3 - t2;
    }
    benchmark::DoNotOptimize(sum);
    double lookups = static_cast<double>(state.iterations()) * static_cast<double>(order.size());
    auto ns = [&](Clock::duration d)
    { return std::chrono::duration<double, std::nano>(d).count() / lookups; };
    state.counters["names"] = static_cast<double>(names.size());
    state.counters["strhash_ns"] = ns(strHash);
    state.counters["string_map_ns"] = ns(stringMap);
    state.counters["view_map_ns"] = ns(viewedMap);
    // Under 1: CStrHash is the faster.
    state.counters["strhash_over_string_map"] = ns(strHash) / ns(stringMap);
    state.counters["strhash_over_view_map"] = ns(strHash) / ns(viewedMap);
}

void BM_Lookup_ConsoleNames(benchmark::State& state)
{
    CompareLookups(state, VariableNames());
}
BENCHMARK(BM_Lookup_ConsoleNames);

void BM_Lookup_4096Names(benchmark::State& state)
{
    CompareLookups(state, ManyNames());
}
BENCHMARK(BM_Lookup_4096Names);
} // namespace
