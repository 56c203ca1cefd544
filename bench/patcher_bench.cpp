// The whole install of an update (checks, staging with CRCs, the journalled move)
// from a 64 MiB archive made by zip, against "unzip -qo" of the same archive into
// a fresh folder in the same run.
#include "patcher/UpdateInstaller.h"
#include "platform/File.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace
{
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Appends randomly drawn words until the size is reached, then cuts the overshoot. For 6000 bytes
// the text can grow to 6005, when a six-letter draw such as "sword " lands on 5999. The modulus
// must match the number of words.
std::string Compressible(std::size_t size, std::mt19937& generator)
{
    static const char* const words[] = {"gold ", "sword ", "the ", "of ", "town ", "guard ", "\n", "hint "};
    std::string text;
    text.reserve(size);
    while (text.size() < size)
        text += words[generator() % 8];
    text.resize(size);
    return text;
}

// Takes the low byte of one generator draw per character, which leaves deflate next to nothing to
// shrink.
std::string Random(std::size_t size, std::mt19937& generator)
{
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

// Many small entries in nested folders and a few large ones, half compressible
// and half random, about 64 MiB of archive; made once.
struct SUpdate
{
    // The fixed seed gives the same file contents on every run, as long as the order of the draws
    // below stays the same.
    SUpdate()
    {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp overwrites the six X in place, so the pattern has to be a writable string.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvenhold-bench-XXXXXX";
        folder = mkdtemp(pattern.data());
        std::string tree = folder + "/tree";
        std::mt19937 generator(11);
        // mkdir makes one level at a time, so parents stand before their children; the empty entry
        // is the tree itself.
        for (const char* sub : {"", "/Data", "/Data/maps", "/Data/sounds", "/Data/scripts"})
            mkdir((tree + sub).c_str(), 0755);
        for (int i = 0; i < 3000; ++i)
        {
            // The folder goes by i % 3 and the kind by i % 2, so each folder gets both kinds: file
            // 0 in maps is text, file 3 there is random.
            const char* sub = i % 3 == 0 ? "/Data/maps/" : (i % 3 == 1 ? "/Data/sounds/" : "/Data/scripts/");
            std::string name = tree + sub + "f" + std::to_string(i) + ".dat";
            WriteFile(name, i % 2 ? Random(4096, generator) : Compressible(6000, generator));
        }
        WriteFile(tree + "/Data/base.update.2.pak", Random(24u << 20, generator));
        WriteFile(tree + "/Data/music.bin", Random(22u << 20, generator));
        WriteFile(tree + "/Data/texts.sdb", Compressible(40u << 20, generator));
        WriteFile(tree + "/Data/levels.lvl", Compressible(30u << 20, generator));
        archive = folder + "/update.zip";
        // Changing into the tree makes the entry names start at Data, and the archive lies outside
        // the tree, so zip does not pack it into itself.
        std::string command = "cd '" + tree + "' && zip -q -r '" + archive + "' Data";
        ok = std::system(command.c_str()) == 0;
        plat::RemoveTree(tree.c_str());
    }
    ~SUpdate() { plat::RemoveTree(folder.c_str()); }

    std::string folder;
    std::string archive;
    bool ok = false;
};

// Built on the first call and shared by both benchmarks; its folder goes when the program exits.
SUpdate& Update()
{
    static SUpdate update;
    return update;
}

// A fresh target folder per iteration, made and removed outside the timing.
template <typename F> void Run(benchmark::State& state, F install)
{
    // Fetched before the loop, so building the archive is never timed.
    SUpdate& update = Update();
    if (!update.ok)
    {
        state.SkipWithError("zip failed");
        return;
    }
    struct stat st;
    stat(update.archive.c_str(), &st);
    std::string target = update.folder + "/game";
    for (auto _ : state)
    {
        state.PauseTiming();
        plat::RemoveTree(target.c_str());
        mkdir(target.c_str(), 0755);
        state.ResumeTiming();
        if (!install(update.archive, target))
        {
            state.SkipWithError("install failed");
            return;
        }
    }
    // Throughput counts archive bytes, not unpacked ones.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * st.st_size);
    state.counters["archive_MiB"] = static_cast<double>(st.st_size) / (1 << 20);
    plat::RemoveTree(target.c_str());
}

void BM_PatcherInstall(benchmark::State& state)
{
    Run(state, [](const std::string& archive, const std::string& target)
        { return InstallArchive(archive.c_str(), target.c_str(), [](int, const char*) {}); });
}
BENCHMARK(BM_PatcherInstall)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_UnzipQo(benchmark::State& state)
{
    Run(state, [](const std::string& archive, const std::string& target)
        { return std::system(("unzip -qo '" + archive + "' -d '" + target + "'").c_str()) == 0; });
}
// Unzip works in a child process, whose CPU time is not counted as this one's, so both cases are
// measured by wall clock.
BENCHMARK(BM_UnzipQo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
} // namespace
