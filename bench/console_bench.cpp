// The console's hot paths: running a console line (parse, lookup, set) and a
// name lookup in CStrHash, each beside the same work with std::unordered_map on
// the same keys, in the same run.
#include "host/HostCVarManager.h"
#include "host/HostCmdSystem.h"
#include "host/Console.h"
#include "host/DefaultAllocator.h"
#include "runtime/ExecContext.h"
#include "runtime/Allocation.h"
#include "runtime/ArgList.h"
#include "runtime/CVarList.h"
#include "runtime/StrHash.h"

#include <benchmark/benchmark.h>

#include <string>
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

void BM_Lookup_StrHash(benchmark::State& state)
{
    Console();
    std::vector<std::string> names = VariableNames();
    CStrHash hash(8);
    for (std::size_t n = 0; n < names.size(); ++n)
        hash.Set(names[n].c_str(), n);
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(hash.Get(names[i].c_str(), 0));
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Lookup_StrHash);

// Every variable name asked of an unordered_map in turn, each in the form keyOf
// gives it.
template <typename KeyOf> void LookupInUnorderedMap(benchmark::State& state, KeyOf keyOf)
{
    std::vector<std::string> names = VariableNames();
    std::unordered_map<std::string, uintptr_t> map;
    for (std::size_t n = 0; n < names.size(); ++n)
        map.emplace(names[n], n);
    std::size_t i = 0;
    for (auto _ : state)
    {
        auto found = map.find(keyOf(names[i]));
        benchmark::DoNotOptimize(found);
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// Keys arrive as C texts in the console, so the map is asked with a C text too
// (the std::string it needs is part of its cost).
void BM_Lookup_UnorderedMap(benchmark::State& state)
{
    LookupInUnorderedMap(state, [](const std::string& name) { return name.c_str(); });
}
BENCHMARK(BM_Lookup_UnorderedMap);

// The same with the key already a std::string, the map's best case.
void BM_Lookup_UnorderedMapStringKey(benchmark::State& state)
{
    LookupInUnorderedMap(state, [](const std::string& name) -> const std::string& { return name; });
}
BENCHMARK(BM_Lookup_UnorderedMapStringKey);
} // namespace
