// Client events as a peer may send them, on a level with a spawned hero and a
// guard: random role data for the spawn, then tuples of (client -1..9, type -2..24,
// a, b as 16-bit values, any c) through OnClientEvent, with server frames between.
// Input: byte n, n bytes of role data words (one byte each, sign-extended), then
// records of 10 bytes: client, type, a (2), b (2), c (4), little-endian.
#include "ClientStandIns.h"
#include "FakeLocation.h"
#include "FuzzPersonData.h"
#include "MemoryFileSystem.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/NameTable.h"
#include "runtime/Services.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/RoleWords.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/world/Person.h"
#include "tools/datatool/LocationWriter.h"
#include "tools/datatool/PersonWriter.h"

#include <cstring>
#include <string>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
struct SBoundServer
{
    SBoundServer()
    {
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &heap;
        engine.m_pFileSystem = &files;
        engine.m_pLocation = &location;
        engine.m_pPersonData = &persons;
        GetServerAPI(&engine, &table);
        table.m_pfnInit();
        server = g_pGameServer;
        skills = MakeSkillNames();
        engine.m_pSkillNames = skills;
        files.Add("scripts\\persons\\guard.scr", BuildPersonScript(GuardPersonScript()));
        SSefFile sef;
        sef.pack = "fz";
        sef.persons = {SSefEntry{"guard", {{"position", "2 2"}, {"direction", "\"LEFT\""}}}};
        sef.entrances = {{"0", 3, 3, "DOWN"}};
        for (const char* kind : {"multiplayer", "single"})
            files.Add(std::string("levels\\") + kind + "\\fz\\fz.sef", BuildSef(sef));
        // No variable manager: the spawn's one switch stands alone, every other
        // variable reads as absent.
        static CCVar inGame("gv_in_game", 1, 0);
        gv_in_game = &inGame;
    }

    CHeapManager heap;
    testing_support::CMemoryFileSystem files;
    CFakeLocation location;
    CFuzzPersonData persons;
    CNameTable* skills = nullptr;
    SEngineApi engine;
    SServerApi table{};
    CGameServer* server = nullptr;
};

SBoundServer& Bound()
{
    static SBoundServer* bound = new SBoundServer;
    return *bound;
}

int32_t Read16(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

int32_t Read32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SBoundServer& bound = Bound();
    CGameServer& server = *bound.server;
    try
    {
        server.EnterLevel("fz", 0);
        server.Frame();
        for (int32_t client = 0; client < 2; ++client)
            server.ClientConnect(client, "fz", client == 0 ? "a" : "b");
        std::size_t at = 0;
        const std::size_t words = size > 0 ? data[0] % (ROLE_WORD_COUNT + 1) : 0;
        at = size > 0 ? 1 : 0;
        if (SRoleData* in = server.GetClientRoleData(0))
            for (std::size_t i = 0; i < words && at < size; ++i, ++at)
                in->m_words[i] = static_cast<int8_t>(data[at]);
        server.SpawnClient(0);
        for (int n = 0; at + 10 <= size; at += 10, ++n)
        {
            const uint8_t* record = data + at;
            const int32_t client = record[0] % 11 - 1;
            const int32_t type = record[1] % 27 - 2;
            server.OnClientEvent(client, type, Read16(record + 2), Read16(record + 4), Read32(record + 6));
            if (n % 4 == 3)
                server.Frame();
        }
        server.Frame();
    }
    catch (const CException&)
    {
    }
    server.Level().SetDiscardState(1);
    server.UnloadLevel();
    return 0;
}
