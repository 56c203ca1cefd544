// Reading every member of a 64 MiB archive of packed members through IFileSystem,
// against reading and inflating the same bytes with zlib directly.
#include "host/DefaultAllocator.h"
#include "host/FileSystem.h"
#include "runtime/ByteReader.h"
#include "runtime/Services.h"
#include "tools/datatool/PakWriter.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t ARCHIVE_BYTES = 64u * 1024 * 1024;
constexpr std::size_t MEMBER_BYTES = 1024 * 1024;

struct SMember
{
    std::string name;
    uint32_t unpacked;
    uint32_t offset;
};

// A game folder in the temporary folder with Data/bench.pak, made once.
struct SArchive
{
    SArchive()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvenhold-bench-XXXXXX";
        folder = mkdtemp(pattern.data());
        std::vector<SPakMember> members;
        std::size_t packedTotal = 0;
        uint32_t x = 2463534242u;
        while (packedTotal < ARCHIVE_BYTES)
        {
            // Text-like data that packs to about a third of its size.
            std::string data;
            data.reserve(MEMBER_BYTES);
            while (data.size() < MEMBER_BYTES)
            {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                static const char* words[] = {"river ", "stone ", "tower ", "ember ", "blade ", "field "};
                data += words[x % 6];
                data += std::to_string(x % 100000);
                data += (x >> 20) % 7 == 0 ? '\n' : ' ';
            }
            data.resize(MEMBER_BYTES);
            char name[32];
            std::snprintf(name, sizeof(name), "bench\\m%04zu.bin", members.size());
            members.push_back({name, data, true});
            uLongf packedSize = compressBound(static_cast<uLong>(data.size()));
            std::vector<Bytef> packed(packedSize);
            compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(data.data()),
                      static_cast<uLong>(data.size()), 6);
            packedTotal += packedSize;
        }
        std::string archive = BuildPak(members, 6);
        std::string path = folder + "/Data";
        mkdir(path.c_str(), 0777);
        WriteBinaryFile(path + "/bench.pak", archive);
        archiveBytes = archive.size();
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(archive.data());
        std::size_t at = 12;
        for (std::size_t i = 0; i < members.size(); ++i)
        {
            uint32_t length = LoadU32(bytes + at);
            SMember member{members[i].name, LoadU32(bytes + at + 4 + length),
                           LoadU32(bytes + at + 8 + length)};
            index.push_back(member);
            at += 12 + length;
        }
        if (chdir(folder.c_str()) != 0)
            std::abort();
        CreateDefaultAllocator();
    }
    ~SArchive()
    {
        std::remove((folder + "/Data/bench.pak").c_str());
        rmdir((folder + "/Data").c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
    std::size_t archiveBytes = 0;
    std::vector<SMember> index;
};

SArchive& Archive()
{
    static SArchive archive;
    return archive;
}

void ThroughFileSystem(benchmark::State& state)
{
    SArchive& archive = Archive();
    CFileSystem fs;
    fs.AddPakDirectory("Data");
    std::vector<char> out(MEMBER_BYTES);
    for (auto _ : state)
    {
        for (const SMember& member : archive.index)
        {
            int handle = fs.Open(member.name.c_str(), 0);
            uint32_t size = fs.GetSize(handle);
            if (handle == 0 || fs.Read(out.data(), size, handle) != size)
                state.SkipWithError("a member did not load");
            fs.Close(&handle);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.index.size() * MEMBER_BYTES));
    state.counters["archive_MiB"] = static_cast<double>(archive.archiveBytes) / (1024 * 1024);
}

void DirectZlib(benchmark::State& state)
{
    SArchive& archive = Archive();
    std::vector<uint8_t> packed;
    std::vector<uint8_t> out(MEMBER_BYTES);
    for (auto _ : state)
    {
        std::FILE* file = std::fopen("Data/bench.pak", "rb");
        for (const SMember& member : archive.index)
        {
            uint8_t header[8];
            std::fseek(file, member.offset, SEEK_SET);
            if (std::fread(header, 1, 8, file) != 8)
                state.SkipWithError("short read");
            uint32_t size = LoadU32(header + 4);
            packed.resize(size);
            if (std::fread(packed.data(), 1, size, file) != size)
                state.SkipWithError("short read");
            uLongf length = member.unpacked;
            if (uncompress(out.data(), &length, packed.data(), size) != Z_OK)
                state.SkipWithError("inflate failed");
        }
        std::fclose(file);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.index.size() * MEMBER_BYTES));
}
} // namespace

BENCHMARK(DirectZlib)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ThroughFileSystem)->Unit(benchmark::kMillisecond)->MinTime(2.0);
