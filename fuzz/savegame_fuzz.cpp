// Loading fuzzed savegames. The input holds a savegame unpacked, and the target
// packs it, so that the fuzzer works on the blocks and records rather than on the
// zlib streams; the input itself goes through the file check as well.
//
// Input, little-endian (a length past what is left takes what is left):
//   104    the header
//   4 + n  u32 n, the body's raw block stream
//   4      u32 entry count
//   per entry: u32 k and k bytes of the level's name, u32 m and m bytes of its
//              state's raw blocks
#include "ClientStandIns.h"
#include "FakeLocation.h"
#include "LevelObject.h"
#include "MemoryFileSystem.h"
#include "runtime/ByteReader.h"
#include "runtime/Exception.h"
#include "runtime/MemStream.h"
#include "runtime/SaveFile.h"
#include "runtime/Services.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/IPersonData.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ObjectFactory.h"
#include "server/core/ServerGlobals.h"

#include <cstring>
#include <string>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
CServerObject* MakeObject()
{
    return new CLevelObject;
}

// A hero's body that stands, the one animation a loaded hero needs.
class CStandingHeroData final : public IPersonData
{
  public:
    CStandingHeroData()
    {
        m_anim.m_frameTime = 100;
        m_anim.m_frameCount = 1;
        for (int n : {PERSON_ANIMATION_RT_STAY, PERSON_ANIMATION_TB_STAY})
        {
            m_data.m_anims[n] = &m_anim;
            m_data.m_animMask |= 1u << n;
        }
    }
    void LoadSoundShader(SPersonData*) override {}
    void MarkAllForReload() override {}
    const char* GetTechName(int32_t) override { return nullptr; }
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
};

struct SBoundServer
{
    SBoundServer()
    {
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &heap;
        engine.m_pFileSystem = &files;
        engine.m_pLocation = &location;
        engine.m_pPersonData = &heroes;
        GetServerAPI(&engine, &table);
        table.m_pfnInit();
        server = g_pGameServer;
        // Persons keep the library's own maker: the hero is one.
        for (int32_t kind : {OBJECT_MAGIC, OBJECT_ITEM, OBJECT_TRIGGER, OBJECT_DOOR})
            SetObjectMaker(kind, MakeObject);
        // Every game's reset reads the tribes.
        files.Add("scripts\\tribes.scr", "Tribes: { hero bandits }\n[hero] { }\n[bandits] { hero \"EVIL\" }\n");
        // Every level the seeds name can be entered again.
        for (const char* level : {"demo", "fz"})
            files.Add(std::string("levels\\multiplayer\\") + level + "\\" + level + ".sef",
                      std::string("pack: \"") + level + "\"\n");
    }

    CHeapManager heap;
    testing_support::CMemoryFileSystem files;
    CFakeLocation location;
    CStandingHeroData heroes;
    SEngineApi engine;
    SServerApi table{};
    CGameServer* server = nullptr;
};

SBoundServer& Bound()
{
    static SBoundServer* bound = new SBoundServer;
    return *bound;
}

// A length and its bytes; false when not even the length is left.
bool Take(CByteReader& reader, std::string* bytes)
{
    uint32_t length = 0;
    if (!reader.ReadU32(length))
        return false;
    length = static_cast<uint32_t>(std::min<size_t>(length, reader.Remaining()));
    bytes->assign(reinterpret_cast<const char*>(reader.Current()), length);
    reader.Skip(length);
    return true;
}

void WritePacked(CMemStream& file, const std::string& raw)
{
    CMemStream source;
    source.Write(raw.data(), static_cast<uint32_t>(raw.size()));
    file.WriteCompressed(source, 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SBoundServer& bound = Bound();
    CheckSaveFile(data, size, nullptr);
    if (size < SAVE_HEADER_SIZE)
        return 0;

    CByteReader reader(data + SAVE_HEADER_SIZE, size - SAVE_HEADER_SIZE);
    CMemStream file;
    file.Write(data, SAVE_HEADER_SIZE);
    std::string body;
    Take(reader, &body);
    WritePacked(file, body);
    uint32_t count = 0;
    reader.ReadU32(count);
    CMemStream cache;
    uint32_t entries = 0;
    std::string name;
    std::string state;
    for (; entries < count && Take(reader, &name); ++entries)
    {
        Take(reader, &state);
        cache.WriteLong(static_cast<int32_t>(name.size()));
        cache.Write(name.data(), static_cast<uint32_t>(name.size()));
        CMemStream entry;
        WritePacked(entry, state);
        cache.WriteLong(static_cast<int32_t>(entry.GetSize()));
        cache.Write(entry.GetData(), entry.GetSize());
    }
    file.WriteLong(static_cast<int32_t>(entries));
    file.Write(cache.GetData(), cache.GetSize());
    if (!CheckSaveFile(file.GetData(), file.GetSize(), nullptr))
        return 0;

    bound.files.Add("Saves\\slot1.sav",
                    std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize()));
    CGameServer& server = *bound.server;
    try
    {
        server.ResetGame();
        server.EnterLevel("1", 1);
    }
    catch (const CException&)
    {
        // A level the game folder lacks ends the program's load, as it does a map.
    }
    for (int32_t id = server.GetFirstObjectId(); id >= 0; id = server.GetNextObjectId(id))
        (void)server.Objects().Get(id)->m_techName.c_str();
    server.ResetGame();
    return 0;
}
