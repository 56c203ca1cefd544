// A person's saved records from outside (a cached level, a savegame): the input
// read as a person record (CPerson::Load) and as the hero's travelling state with
// its followers behind it (CPerson::LoadHeroState, the follower count, each
// follower's Load), as a savegame's "BT_HERO " block is read. The world is a level
// of 20 x 16 sub-cells with a route, three tribes, the real person maker with the
// persons "guard" and "bandit" and their scripts, and the items of the item tests.
// With TH_FUZZ_WRITE_SEEDS naming a folder the target first writes its seeds
// there, saved by the guard, the bandit and a hero who leads them both.
#include "ClientStandIns.h"
#include "FakeLocation.h"
#include "FuzzPersonData.h"
#include "ItemFakes.h"
#include "MemoryFileSystem.h"
#include "runtime/Exception.h"
#include "runtime/MemStream.h"
#include "runtime/NameTable.h"
#include "runtime/Services.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ObjectFactory.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/ItemManager.h"
#include "server/rules/Tribes.h"
#include "server/world/Person.h"
#include "server/world/PersonScript.h"
#include "tools/datatool/LocationWriter.h"
#include "tools/datatool/PersonWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
// An id the level's table never hands out while the target runs.
constexpr int32_t LOADED_ID = 200;

// The one fuzz resource under any person's name: the guard's and the bandit's
// bodies alike.
class CAnyPersonData final : public IPersonData
{
  public:
    void LoadSoundShader(SPersonData*) override {}
    void MarkAllForReload() override {}
    const char* GetTechName(int32_t id) override { return m_data.GetTechName(id); }
    SPersonData* AcquireHero(SWearDesc* desc, uint32_t* key) override { return m_data.AcquireHero(desc, key); }
    SPersonData* AcquirePerson(const char*, int32_t* id) override { return m_data.AcquirePerson("guard", id); }
    SPersonData* AcquirePersonById(int32_t id) override { return m_data.AcquirePersonById(id); }
    void ReleasePersonById(int32_t) override {}
    void ReleasePerson(const char*) override {}
    void ReleaseAll() override {}

  private:
    CFuzzPersonData m_data;
};

struct SBoundServer
{
    SBoundServer()
    {
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &heap;
        engine.m_pFileSystem = &files;
        engine.m_pLocation = &location;
        engine.m_pPersonData = &persons;
        g_pMemoryManager = &heap;
        items.Install(engine);
        GetServerAPI(&engine, &table);
        table.m_pfnInit();
        server = g_pGameServer;
        skills = MakeSkillNames();
        engine.m_pSkillNames = skills;
        items.Define("ITEM_SWORD_SHORT", 1, T_SWORD, 1);
        items.Define("ITEM_TORCH", 2, T_MATERIAL, 1);
        items.Define("ITEM_POTION_HEAL", 3, T_POTIONS, 10);
        items.Define("MON_1_0_1", 11, T_MONEY, 100000);
        files.Add("scripts\\persons\\guard.scr", BuildPersonScript(GuardPersonScript()));
        files.Add("scripts\\persons\\bandit.scr", BuildPersonScript(BanditPersonScript()));
        files.Add(CTribes::FILE_NAME, "Tribes: { hero guards bandits }\n[hero] { }\n[guards] { }\n[bandits] { }\n");
        if (g_pTribes != nullptr)
        {
            g_pTribes->Clear();
            g_pTribes->Init();
        }
        SSefFile sef;
        sef.pack = "fz";
        sef.persons = {
            SSefEntry{"guard",
                      {{"position", "6 8"},
                       {"direction", "\"LEFT\""},
                       {"route_type", "\"MOVED\""},
                       {"route", "\"round\""},
                       {"tribe", "\"guards\""},
                       {"scr_dialog", "\"d_guard\""}}},
            SSefEntry{"bandit", {{"position", "6 3"}, {"direction", "\"RIGHT\""}, {"tribe", "\"bandits\""}}},
        };
        sef.groups = {SSefGroup{"round", {{6, 8}, {6, 5}, {5, 4}}}};
        sef.entrances = {SSefEntrance{"0", 9, 9, "DOWN"}};
        files.Add("levels\\multiplayer\\fz\\fz.sef", BuildSef(sef));
        try
        {
            server->EnterLevel("fz", 0);
        }
        catch (const CException& error)
        {
            std::fprintf(stderr, "person_record_fuzz: %s\n", error.GetMessage());
            std::abort();
        }
    }

    CHeapManager heap;
    testing_support::CMemoryFileSystem files;
    CFakeLocation location;
    CAnyPersonData persons;
    itemtest::SItemWorld items;
    CNameTable* skills = nullptr;
    SEngineApi engine;
    SServerApi table{};
    CGameServer* server = nullptr;
};

std::string Bytes(const CMemStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

void WriteSeed(const char* folder, const char* name, const std::string& bytes)
{
    const std::string path = std::string(folder) + "/" + name;
    if (std::FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

void Give(int32_t inventory, const char* name, uint32_t quantity)
{
    if (CInventory* target = g_pItemManager->GetInventory(inventory))
        target->AddItem(name, nullptr, quantity);
}

// A person of the factory, or none.
CPerson* NewPerson()
{
    CServerObject* object = CreateServerObject(OBJECT_PERSON);
    CPerson* person = CPerson::FromObject(object);
    if (person == nullptr && object != nullptr)
    {
        object->Release();
        delete object;
    }
    return person;
}

void Discard(CPerson* person)
{
    person->Release();
    delete person;
}

// The level's guard and bandit as they stand, and a hero of the demo's outfit who
// leads them.
void WriteSeeds(SBoundServer& bound, const char* folder)
{
    CGameServer& server = *bound.server;
    CPerson* guard = CPerson::FromObject(server.Objects().Get(0));
    CPerson* bandit = CPerson::FromObject(server.Objects().Get(1));
    if (guard == nullptr || bandit == nullptr)
        return;
    guard->m_hp = 7;
    bandit->m_hp = 3;
    Give(bandit->m_state.m_inventoryId, "MON_1_0_1", 25);
    for (CPerson* person : {guard, bandit})
    {
        CMemStream record;
        person->Save(&record);
        WriteSeed(folder, person == guard ? "guard" : "bandit", Bytes(record));
    }

    // A player's person as a spawning client gets one, outside the table.
    SPendingPerson pending;
    pending.m_objectId = 2;
    pending.m_controlMode = 0;
    pending.m_cellX = 9;
    pending.m_cellY = 9;
    pending.m_direction = 4;
    CPerson* hero = NewPerson();
    if (hero == nullptr)
        return;
    hero->CreateFromRecord(&pending);
    if (hero->m_state.m_inventoryId == -1)
        hero->m_state.m_inventoryId = g_pItemManager->CreateInventory();
    Give(hero->m_state.m_inventoryId, "ITEM_TORCH", 1);
    Give(hero->m_state.m_inventoryId, "ITEM_POTION_HEAL", 3);
    Give(hero->m_role.m_words[ROLE_EQUIPMENT_INVENTORY], "ITEM_SWORD_SHORT", 1);
    hero->AddToParty(0);
    hero->AddToParty(1);
    CMemStream saved;
    hero->SaveHeroState(&saved);
    hero->SaveFollowers(&saved);
    WriteSeed(folder, "hero_two_followers", Bytes(saved));
    hero->ClearParty();
    for (CPerson* follower : {guard, bandit})
    {
        server.RemovePartyMember(follower);
        follower->m_leaderId = -1;
        follower->m_controlMode = 2;
    }
    server.RemovePartyMember(hero);
    Discard(hero);
}

SBoundServer& Bound()
{
    static SBoundServer* bound = []
    {
        auto* made = new SBoundServer;
        if (const char* folder = std::getenv("TH_FUZZ_WRITE_SEEDS"))
            WriteSeeds(*made, folder);
        return made;
    }();
    return *bound;
}

// A person read from the stream, written again when it was not refused; false
// when its name or script made the reader throw.
bool LoadOne(CMemStream& stream)
{
    CPerson* person = NewPerson();
    if (person == nullptr)
        return false;
    bool read = true;
    try
    {
        person->Load(&stream, LOADED_ID);
        if (!person->IsRefused())
        {
            CMemStream again;
            person->Save(&again);
        }
    }
    catch (const CException&)
    {
        read = false;
    }
    Discard(person);
    return read;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SBoundServer& bound = Bound();
    // Half the inputs are read as if the level regenerated.
    bound.server->Level().SetRegenerationFlag(static_cast<int32_t>(size % 2));
    CMemStream stream;
    stream.Write(data, static_cast<uint32_t>(size));

    stream.Seek(0, 0);
    LoadOne(stream);

    stream.Seek(0, 0);
    if (CPerson* hero = NewPerson())
    {
        hero->LoadHeroState(&stream, LOADED_ID);
        bound.server->RemovePartyMember(hero);
        const int32_t followers = stream.ReadLong(-1);
        for (int32_t i = 0; i < followers && i < ROLE_PARTY_COUNT; ++i)
            if (!LoadOne(stream))
                break;
        CMemStream again;
        hero->SaveHeroState(&again);
        Discard(hero);
    }
    bound.server->Level().SetRegenerationFlag(0);
    return 0;
}
