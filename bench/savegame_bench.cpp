// Saving and loading a game of one level of 255 objects of 512-byte records and
// the hero (256 objects), against the same uncompressed bytes written raw the way
// a save replaces its file (a temporary file beside it, fsync, rename) and read
// back.
#include "FakeEngine.h"
#include "platform/Path.h"
#include "runtime/ByteReader.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/MemStream.h"
#include "runtime/SaveFile.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ObjectFactory.h"
#include "server/core/ServerGlobals.h"
#include "server/world/Person.h"
#include "tools/datatool/LocationWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

// Times CGameServer's SaveGame and LoadGame, and beside them a plain write and read of the same
// content unpacked. The four benchmarks share one SSaveBench, which Bench() makes on first use: it
// moves the process into a temporary folder, starts the server over a fake engine, places a level,
// saves it once and unpacks that save into raw. Because the fixture is shared, BM_LoadGame has to
// rebuild the level when it is done. The relative save paths lead into the temporary folder until
// the destructor changes back.
extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
// Save writes this size as 128 longs and Load reads it back in one piece, so it has to stay a
// multiple of 4.
constexpr int32_t RECORD_BYTES = 512;

// An object of the bench: its record is words of a slowly varying state, as an
// object's saved fields are (counts, cells, flags), not noise.
class CBenchObject final : public CServerObject
{
  public:
    void Save(CMemStream* stream) override
    {
        // Word i is the id times 131 plus a small pattern: for id 2, word 9 is 262 + 2 * 1 = 264.
        // Word 3 also carries m_x, so the record depends on the object's state.
        for (int32_t i = 0; i < RECORD_BYTES / 4; ++i)
            stream->WriteLong(m_state.m_id * 131 + (i % 7) * (i / 7) + (i == 3 ? m_state.m_x : 0));
    }
    void Load(CMemStream* stream, int32_t) override
    {
        uint8_t record[RECORD_BYTES];
        // Takes the whole record although one word of it is used, so that the stream stands at the
        // end of what Save wrote.
        stream->Read(record, sizeof(record));
        m_state.m_x = static_cast<int32_t>(LoadU32(record + 12));
    }
    void Update() override {}
    void Release() override {}
};

// Installed as the maker for OBJECT_DOOR, the type PlaceLevel gives its objects, so that a door
// made by the factory has the bench's Save and Load.
CServerObject* MakeBenchObject()
{
    return new CBenchObject;
}

// The hero's body: it stands, as a loaded hero does until its player comes.
class CBenchPersonData final : public IPersonData
{
  public:
    // Both standing animations share one record, and each needs its pointer and its bit in the
    // mask. The data points into this object's own members, so the object must not be copied or
    // moved.
    CBenchPersonData()
    {
        m_anim.m_frameTime = 100;
        m_anim.m_frameCount = 4;
        for (int n : {PERSON_ANIMATION_RT_STAY, PERSON_ANIMATION_TB_STAY})
        {
            m_data.m_anims[n] = &m_anim;
            m_data.m_animMask |= 1u << n;
        }
        m_data.m_pFootprint = &m_cell;
        m_data.m_footprintCount = 1;
    }
    void LoadSoundShader(SPersonData*) override {}
    void MarkAllForReload() override {}
    const char* GetTechName(int32_t) override { return nullptr; }
    // Whatever the hero wears, the answer is the same body under the same key; the other ways to
    // acquire a person answer null.
    SPersonData* AcquireHero(SWearDesc*, uint32_t* key) override
    {
        *key = 1;
        return &m_data;
    }
    SPersonData* AcquirePerson(const char*, int32_t*) override { return nullptr; }
    SPersonData* AcquirePersonById(int32_t) override { return nullptr; }
    void ReleasePersonById(int32_t) override {}
    void ReleasePerson(const char*) override {}
    void ReleaseAll() override {}

    SPersonData m_data{};
    SPersonAnim m_anim{};
    SCellPoint m_cell{0, 0};
};

// Reads in chunks of 64 KiB until fread returns nothing. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadFile(const std::string& path)
{
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb"))
    {
        char chunk[65536];
        std::size_t read = 0;
        while ((read = std::fread(chunk, 1, sizeof(chunk), file)) != 0)
            bytes.append(chunk, read);
        std::fclose(file);
    }
    return bytes;
}

std::string Inflated(const uint8_t* packed, uint32_t size)
{
    CMemStream source;
    source.Write(packed, size);
    // Writing leaves the position behind the packed bytes, so the stream is rewound before it is
    // read.
    source.Seek(0, 0);
    CMemStream raw;
    source.ReadCompressed(raw);
    return std::string(reinterpret_cast<const char*>(raw.GetData()), raw.GetSize());
}

struct SSaveBench
{
    SSaveBench()
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/savegame_bench.XXXXXX";
        const char* made = mkdtemp(pattern);
        folder = made != nullptr ? made : ".";
        // Remembered before the change of folder, because the destructor returns here before it
        // removes the temporary one.
        cwd = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        // The hero's body is put into the engine's table before the server receives that table.
        fake.m_engine.m_pPersonData = &personData;
        GetServerAPI(&fake.m_engine, &table);
        table.m_pfnInit();
        server = g_pGameServer;
        // Keeps the maker that was installed before, so that the destructor can put it back.
        SetObjectMaker(OBJECT_DOOR, MakeBenchObject, &previous);
        gv_in_game->SetInt(1);
        gv_is_multiplayer->SetInt(0);
        SSefFile sef;
        sef.pack = "bench";
        // The level's description has to be among the fake files before EnterLevel asks for the
        // level by name.
        fake.m_files.Add("levels\\single\\bench\\bench.sef", BuildSef(sef));
        fake.m_location.Resize(64, 64);
        server->ResetGame();
        server->EnterLevel("bench", 0);
        PlaceLevel();
        server->SaveGame("bench", 1);
        file = ReadFile(folder + "/Saves/slot1.sav");
        // The same content unpacked: header, body, and each cache entry's blocks.
        SSaveContents contents;
        // Yields the body unpacked, but the cache entries only as offsets and sizes into the file,
        // so the loop below unpacks each one itself.
        CheckSaveFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), nullptr, &contents);
        raw =
            file.substr(0, SAVE_HEADER_SIZE) +
            std::string(reinterpret_cast<const char*>(contents.m_body.GetData()), contents.m_body.GetSize());
        for (const SSaveCacheEntry& entry : contents.m_entries)
            raw += entry.m_name +
                   Inflated(reinterpret_cast<const uint8_t*>(file.data()) + entry.m_offset, entry.m_size);
    }
    ~SSaveBench()
    {
        // The server shuts down while the fake engine and the body are still alive, since members
        // are destroyed after this body has run; the globals are cleared afterwards.
        table.m_pfnShutdown();
        SetObjectMaker(OBJECT_DOOR, previous);
        g_pMemoryManager = nullptr;
        g_pFileSystem = nullptr;
        std::filesystem::current_path(cwd);
        std::filesystem::remove_all(folder);
    }
    // 255 objects and the hero of client 0.
    void PlaceLevel()
    {
        // Runs in the constructor and again after BM_LoadGame, both times on a level that was just
        // reset and entered. The objects take their ids first and the hero the next one.
        for (int32_t i = 0; i < 255; ++i)
        {
            auto* object = new CBenchObject;
            const int32_t id = server->Objects().AllocId();
            object->m_state.m_id = id;
            object->m_state.m_type = OBJECT_DOOR;
            object->m_state.m_x = i;
            server->Objects().Register(id, object);
        }
        auto* hero = new CPerson;
        const int32_t id = server->Objects().AllocId();
        // The same record that AcquireHero hands out, so the placed hero and one acquired through
        // the engine share a body.
        hero->SetResourceDefaults(&personData.m_data);
        hero->BindResource(id, 0);
        hero->SetCell(5, 6, 2);
        server->Objects().Register(id, hero);
        server->ClientConnect(0, "bench", "loopback");
        // Ties the connected client to the hero through the id under which the hero was
        // registered.
        server->Clients().SetPersonId(0, id);
    }

    CFakeEngine fake;
    CBenchPersonData personData;
    SServerApi table{};
    CGameServer* server = nullptr;
    PFN_ObjectMaker previous = nullptr;
    std::string folder;
    std::filesystem::path cwd;
    // The save made by the constructor; later saves do not refresh it, so the file_bytes counter
    // reports the size at set-up.
    std::string file;
    std::string raw;
};

// Built by whichever benchmark runs first, before its timed loop, and destroyed when the program
// ends.
SSaveBench& Bench()
{
    static SSaveBench bench;
    return bench;
}

void BM_SaveGame(benchmark::State& state)
{
    SSaveBench& bench = Bench();
    for (auto _ : state)
        bench.server->SaveGame("bench", 1);
    state.counters["file_bytes"] = static_cast<double>(bench.file.size());
    state.counters["raw_bytes"] = static_cast<double>(bench.raw.size());
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMicrosecond);

void BM_RawWrite(benchmark::State& state)
{
    SSaveBench& bench = Bench();
    // Goes to a file of its own, so the slot that BM_LoadGame reads stays untouched.
    for (auto _ : state)
        plat::ReplaceFileContents("Saves\\raw.sav", bench.raw.data(), bench.raw.size());
}
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMicrosecond);

// Each load reads the file from the disk into the game's file system first, as
// the host's file system reads a loose file.
void BM_LoadGame(benchmark::State& state)
{
    SSaveBench& bench = Bench();
    // Writes the slot from the level as it stands, before the resets in the loop clear the game.
    bench.server->SaveGame("bench", 1);
    for (auto _ : state)
    {
        // Clearing the previous game is kept out of the time; reading the file and loading it are
        // both inside.
        state.PauseTiming();
        bench.server->ResetGame();
        state.ResumeTiming();
        bench.fake.m_files.Add("Saves\\slot1.sav", ReadFile(bench.folder + "/Saves/slot1.sav"));
        if (!bench.server->LoadGame(1))
            state.SkipWithError("the save did not load");
    }
    // The game as the other benchmarks find it.
    bench.server->ResetGame();
    // The same reset, enter and place as in the constructor, since a load leaves loaded objects
    // behind and not the placed ones.
    bench.server->EnterLevel("bench", 0);
    bench.PlaceLevel();
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMicrosecond);

void BM_RawRead(benchmark::State& state)
{
    SSaveBench& bench = Bench();
    // Writes the file itself, so this benchmark also works when BM_RawWrite is filtered out.
    plat::ReplaceFileContents("Saves\\raw.sav", bench.raw.data(), bench.raw.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadFile(bench.folder + "/Saves/raw.sav"));
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMicrosecond);
} // namespace
