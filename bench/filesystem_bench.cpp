// Reading every member of an archive through IFileSystem (open, size, read, close),
// against inflating the same members' packed bytes from memory in the same run:
// with zlib's uncompress (the baseline) and with libdeflate (the limit). Two
// archives: 1 MiB text-like members only, and a mixed one of many small members,
// some middling and a few large ones of text-like, sprite-like and random data.
// The last benchmark reads only the members of at most 1 KiB of the mixed archive.
#include "host/DefaultAllocator.h"
#include "host/FileSystem.h"
#include "runtime/ByteReader.h"
#include "tools/datatool/PakWriter.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

uint32_t s_seed = 2463534242u;

uint32_t Next()
{
    s_seed ^= s_seed << 13;
    s_seed ^= s_seed >> 17;
    s_seed ^= s_seed << 5;
    return s_seed;
}

// Text that packs to about a third of its size.
std::string TextLike(std::size_t size)
{
    static const char* words[] = {"river ", "stone ", "tower ", "ember ", "blade ", "field "};
    std::string data;
    data.reserve(size + 16);
    while (data.size() < size)
    {
        uint32_t x = Next();
        data += words[x % 6];
        data += std::to_string(x % 100000);
        data += (x >> 20) % 7 == 0 ? '\n' : ' ';
    }
    data.resize(size);
    return data;
}

// Palette indices in runs, with a transparent background: a sprite's pixels.
std::string SpriteLike(std::size_t size)
{
    std::string data;
    data.reserve(size);
    while (data.size() < size)
    {
        uint32_t x = Next();
        std::size_t run = 1 + x % 24;
        char value = x % 3 == 0 ? '\0' : static_cast<char>(1 + (x >> 8) % 200);
        data.append(run < size - data.size() ? run : size - data.size(), value);
    }
    return data;
}

std::string RandomBytes(std::size_t size)
{
    std::string data(size, '\0');
    for (char& c : data)
        c = static_cast<char>(Next() >> 24);
    return data;
}

struct SMember
{
    std::string name;
    uint32_t unpacked;
    bool packed;
    std::vector<uint8_t> bytes; // the packed stream, or the stored bytes
};

// A game folder in the temporary folder with Data/bench.pak, and the members'
// bytes as the archive holds them.
struct SArchive
{
    explicit SArchive(const std::vector<SPakMember>& members)
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvenhold-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
        std::string archive = BuildPak(members, 6);
        mkdir((folder + "/Data").c_str(), 0777);
        WriteBinaryFile(folder + "/Data/bench.pak", archive);
        archiveBytes = archive.size();
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(archive.data());
        std::size_t at = 12;
        for (const SPakMember& member : members)
        {
            uint32_t length = LoadU32(bytes + at);
            uint32_t offset = LoadU32(bytes + at + 8 + length);
            SMember m{member.name, LoadU32(bytes + at + 4 + length), LoadU32(bytes + offset) != 0, {}};
            const uint8_t* data = bytes + offset + (m.packed ? 8 : 4);
            m.bytes.assign(data, data + (m.packed ? LoadU32(bytes + offset + 4) : m.unpacked));
            index.push_back(std::move(m));
            unpackedBytes += index.back().unpacked;
            largest = largest > index.back().unpacked ? largest : index.back().unpacked;
            at += 12 + length;
        }
    }
    ~SArchive()
    {
        std::remove((folder + "/Data/bench.pak").c_str());
        rmdir((folder + "/Data").c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
    std::size_t archiveBytes = 0;
    std::size_t unpackedBytes = 0;
    uint32_t largest = 0;
    std::vector<SMember> index;
};

SArchive& Uniform()
{
    static SArchive s_archive = []
    {
        std::vector<SPakMember> members;
        for (int i = 0; i < 204; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "bench\\m%04d.bin", i);
            members.push_back({name, TextLike(1024 * 1024), true});
        }
        return SArchive(members);
    }();
    return s_archive;
}

// 2,400 members of 400 B to 1 KiB, 300 of 4 to 64 KiB, 60 of 256 KiB to 1 MiB and
// 4 of 4 MiB; the kinds of data take turns, and one random member in two is stored.
SArchive& Mixed()
{
    static SArchive s_archive = []
    {
        std::vector<SPakMember> members;
        auto add = [&](int count, uint32_t least, uint32_t most)
        {
            for (int i = 0; i < count; ++i)
            {
                std::size_t size = least + Next() % (most - least + 1);
                int kind = static_cast<int>(members.size() % 3);
                char name[40];
                std::snprintf(name, sizeof(name), "mixed\\%s%05zu.dat",
                              kind == 0   ? "text"
                              : kind == 1 ? "sprite"
                                          : "noise",
                              members.size());
                std::string data = kind == 0   ? TextLike(size)
                                   : kind == 1 ? SpriteLike(size)
                                               : RandomBytes(size);
                members.push_back({name, data, kind != 2 || members.size() % 2 == 0});
            }
        };
        add(2400, 400, 1024);
        add(300, 4 * 1024, 64 * 1024);
        add(60, 256 * 1024, 1024 * 1024);
        add(4, 4 * 1024 * 1024, 4 * 1024 * 1024);
        return SArchive(members);
    }();
    return s_archive;
}

// The times of one pass over the chosen members, each way.
struct STimes
{
    double fileSystem = 0;
    double zlib = 0;
    double libdeflate = 0;
};

void ReadThroughFileSystem(CFileSystem& fs, const std::vector<const SMember*>& members,
                           std::vector<uint8_t>& out, benchmark::State& state)
{
    for (const SMember* member : members)
    {
        int handle = fs.Open(member->name.c_str(), 0);
        uint32_t size = fs.GetSize(handle);
        if (handle == 0 || fs.Read(out.data(), size, handle) != size)
            state.SkipWithError("a member did not load");
        fs.Close(&handle);
    }
    benchmark::DoNotOptimize(out.data());
}

void InflateWithZlib(const std::vector<const SMember*>& members, std::vector<uint8_t>& out,
                     benchmark::State& state)
{
    for (const SMember* member : members)
    {
        if (!member->packed)
        {
            std::memcpy(out.data(), member->bytes.data(), member->unpacked);
            continue;
        }
        uLongf length = member->unpacked;
        if (uncompress(out.data(), &length, member->bytes.data(), static_cast<uLong>(member->bytes.size())) !=
            Z_OK)
            state.SkipWithError("zlib could not inflate a member");
    }
    benchmark::DoNotOptimize(out.data());
}

void InflateWithLibdeflate(libdeflate_decompressor* inflater, const std::vector<const SMember*>& members,
                           std::vector<uint8_t>& out, benchmark::State& state)
{
    for (const SMember* member : members)
    {
        if (!member->packed)
        {
            std::memcpy(out.data(), member->bytes.data(), member->unpacked);
            continue;
        }
        if (libdeflate_zlib_decompress(inflater, member->bytes.data(), member->bytes.size(), out.data(),
                                       member->unpacked, nullptr) != LIBDEFLATE_SUCCESS)
            state.SkipWithError("libdeflate could not inflate a member");
    }
    benchmark::DoNotOptimize(out.data());
}

// Each iteration reads the members all three ways in turn, so that the ratios
// come from the same run on the same machine state.
void CompareReads(benchmark::State& state, SArchive& archive, uint32_t largestMember)
{
    if (g_pMemoryManager == nullptr)
        CreateDefaultAllocator();
    std::vector<const SMember*> members;
    std::size_t bytes = 0;
    for (const SMember& member : archive.index)
        if (member.unpacked <= largestMember)
        {
            members.push_back(&member);
            bytes += member.unpacked;
        }
    char previous[4096];
    if (getcwd(previous, sizeof(previous)) == nullptr || chdir(archive.folder.c_str()) != 0)
        std::abort();
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    {
        CFileSystem fs;
        fs.AddPakDirectory("Data");
        std::vector<uint8_t> out(archive.largest);
        STimes total;
        for (auto _ : state)
        {
            auto t0 = Clock::now();
            ReadThroughFileSystem(fs, members, out, state);
            auto t1 = Clock::now();
            InflateWithZlib(members, out, state);
            auto t2 = Clock::now();
            InflateWithLibdeflate(inflater, members, out, state);
            auto t3 = Clock::now();
            total.fileSystem += std::chrono::duration<double, std::milli>(t1 - t0).count();
            total.zlib += std::chrono::duration<double, std::milli>(t2 - t1).count();
            total.libdeflate += std::chrono::duration<double, std::milli>(t3 - t2).count();
        }
        double n = static_cast<double>(state.iterations());
        state.counters["members"] = static_cast<double>(members.size());
        state.counters["MiB"] = static_cast<double>(bytes) / (1024 * 1024);
        state.counters["fs_ms"] = total.fileSystem / n;
        state.counters["zlib_ms"] = total.zlib / n;
        state.counters["libdeflate_ms"] = total.libdeflate / n;
        // The goals: how many times faster than zlib, and how close to the limit.
        state.counters["x_faster_than_zlib"] = total.zlib / total.fileSystem;
        state.counters["fs_over_zlib"] = total.fileSystem / total.zlib;
        state.counters["fs_over_libdeflate"] = total.fileSystem / total.libdeflate;
    }
    libdeflate_free_decompressor(inflater);
    if (chdir(previous) != 0)
        std::abort();
}

void BM_UniformArchive(benchmark::State& state)
{
    CompareReads(state, Uniform(), UINT32_MAX);
}

void BM_MixedArchive(benchmark::State& state)
{
    CompareReads(state, Mixed(), UINT32_MAX);
}

void BM_MixedArchiveSmallMembers(benchmark::State& state)
{
    CompareReads(state, Mixed(), 1024);
}
} // namespace

BENCHMARK(BM_UniformArchive)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MixedArchive)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MixedArchiveSmallMembers)->Unit(benchmark::kMillisecond)->MinTime(1.0);
