// A person's readers on fuzzed text: the bytes as the person script
// "scripts\persons\fz.scr", and as the record behind "name:" in the "persons:"
// section of a level entered with the real person maker, whose script "guard" and
// resource are sound.
#include "ClientStandIns.h"
#include "FakeLocation.h"
#include "FuzzPersonData.h"
#include "MemoryFileSystem.h"
#include "runtime/Exception.h"
#include "runtime/NameTable.h"
#include "runtime/Services.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/RoleWords.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/world/Person.h"
#include "tools/datatool/PersonWriter.h"

#include <cstring>
#include <string>

// Takes each input through two readers on one game server, built on the first call and kept for
// later ones. A lone CPerson first reads the bytes as its script; then they go into a level file
// that the server enters and runs for one frame. Each half catches its own CException, so a
// refused script still leaves the level to be tried. The level is unloaded at the end even when
// entering it threw.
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
        // Read only now, after the engine table has been filled and handed to GetServerAPI and
        // m_pfnInit has run.
        server = g_pGameServer;
        skills = MakeSkillNames();
        engine.m_pSkillNames = skills;
        files.Add("scripts\\persons\\guard.scr", BuildPersonScript(GuardPersonScript()));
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SBoundServer& bound = Bound();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    bound.files.Add("scripts\\persons\\fz.scr", bytes);
    try
    {
        CPerson person;
        SText260 resource;
        person.ReadScript("fz", &resource);
        (void)person.GetTradeServices();
    }
    catch (const CException&)
    {
    }
    // The input starts in the middle of the name line, so it supplies the name itself, and with
    // its own line breaks and braces it can add further keys or close the section early.
    bound.files.Add("levels\\multiplayer\\fz\\fz.sef", "pack: \"fz\"\npersons:\n{\nname: " + bytes + "\n}\n");
    try
    {
        bound.server->EnterLevel("fz", 0);
        bound.server->Frame();
    }
    catch (const CException&)
    {
    }
    // Reached after a throw as well, so it walks whatever objects are there; a negative id ends
    // the walk.
    for (int32_t id = bound.server->GetFirstObjectId(); id >= 0; id = bound.server->GetNextObjectId(id))
        if (CPerson* person = CPerson::FromObject(bound.server->Objects().Get(id)))
            (void)person->GetDisplayName();
    bound.server->Level().SetDiscardState(1);
    bound.server->UnloadLevel();
    return 0;
}
