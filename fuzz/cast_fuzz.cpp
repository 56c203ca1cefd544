// Casts as a peer may send them: client 0's hero on a level with a guard, the
// demo's magic (fire ball, healing light and the two auras, made in code as the
// demo's magic script defines them), two crosiers the hero carries (of the fire
// ball and of an aura), one the guard carries and one in no person's inventory.
// Each record is a cast event (8 to 11) or a role-change record of client 0, and
// after each the server runs frames 50 ms apart until no magic is active (at most
// 400).
// Input: byte n, then records: a kind byte (k % 5: 0 to 3 are events 8 to 11, 4 a
// role change), then for an event a (2), b (2) and a byte t whose t % 9 picks c:
// the held, the foreign or the loose item, spell 1 to 4, -1 or the aura's item (a
// of 255 stands for the guard, 254 for the hero); for a role change a byte of the
// word count m (% 72) and m bytes of words (sign-extended). Of byte n, bit 0
// teaches the hero both spells, bit 1 turns the add-on rules on, bit 2 enters
// turn-based mode, bit 3 makes the level indoors and bit 4 leaves the hero no
// energy.
#include "ClientStandIns.h"
#include "FakeLocation.h"
#include "FuzzPersonData.h"
#include "ItemFakes.h"
#include "MemoryFileSystem.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/NameTable.h"
#include "runtime/Services.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/MagicDataContainer.h"
#include "runtime/api/RoleWords.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/ItemManager.h"
#include "server/world/Person.h"
#include "tools/datatool/LocationWriter.h"
#include "tools/datatool/PersonWriter.h"

#include <cstring>
#include <string>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
constexpr int32_t SPELLS = 4;
constexpr const char* kSpellNames[SPELLS] = {"fireball", "heal_light", "vis_elementals", "vis_light"};
constexpr const char* kVisibilityNames[6] = {"vis_gods",       "vis_light",   "vis_nature",
                                             "vis_elementals", "vis_shadows", "vis_dark"};

// The demo's four magic records under the ids of its tech names (1 to 4).
class CDemoMagic final : public CMagicDataContainer
{
  public:
    CDemoMagic()
    {
        Set(0, SCHOOL_ELEMENTALS, 0, 0,
            MAGIC_RT_MODE | MAGIC_NEED_TRACE | MAGIC_PLAY_SIMPLE | MAGIC_AIMED_CAST,
            FMT_TARGET_ENEMY | FMT_IS_WEAPON, 6, -1, 12, 2);
        Set(1, SCHOOL_LIGHT, 0, 200, MAGIC_RT_MODE | MAGIC_PLAY_SIMPLE, FMT_TARGET_ALLY | FMT_HEALING, 4, 0,
            8, 0);
        Set(2, SCHOOL_ELEMENTALS, -1, 300, MAGIC_PLAY_SIMPLE, FMT_IS_EFFECT, 0, 0, 0, 0);
        Set(3, SCHOOL_LIGHT, -1, 300, MAGIC_PLAY_SIMPLE, FMT_IS_EFFECT, 0, 0, 0, 0);
        m_records[0].m_radiusDamage = 1;
        m_records[0].m_sourceY = 0.5f;
        m_records[0].m_destinationY = -0.2f;
        m_records[0].m_speedCorrecting = 1.5f;
    }
    const char* FindBySchool(int32_t school, int32_t index) override
    {
        for (const SMagicRecord& r : m_records)
            if (r.m_school == school && r.m_schoolIndex == index && index != -1)
                return r.m_name.c_str();
        return nullptr;
    }
    SMagicRecord* GetMagic(const char* name) override
    {
        for (SMagicRecord& r : m_records)
            if (name != nullptr && std::strcmp(r.m_name.c_str(), name) == 0)
                return &r;
        return nullptr;
    }
    SMagicRecord* AcquireMagic(int32_t id) override
    {
        SMagicRecord* record = GetMagic(GetTechName(id));
        if (record != nullptr)
            ++record->m_visual.m_refCount;
        return record;
    }
    void ReleaseMagic(const char* name) override
    {
        if (SMagicRecord* record = GetMagic(name); record != nullptr && record->m_visual.m_refCount > 0)
            --record->m_visual.m_refCount;
    }
    const char* GetTechName(int32_t id) override
    {
        return id >= 1 && id <= SPELLS ? kSpellNames[id - 1] : nullptr;
    }
    const char* GetVisibilityName(const char* name) override
    {
        const SMagicRecord* record = GetMagic(name);
        return record != nullptr && record->m_school >= 0 && record->m_school < 6
                   ? kVisibilityNames[record->m_school]
                   : nullptr;
    }
    SMagicRecord* FindMagic(const char* name) override { return GetMagic(name); }
    const char* GetLitName(const char*) override { return nullptr; }
    const char* GetDescription(const char*) override { return nullptr; }

  private:
    void Set(int n, int32_t school, int32_t index, int32_t timeApply, uint32_t modes, uint32_t types,
             int32_t ap, int32_t kAp, int32_t ep, int32_t kEp)
    {
        SMagicRecord& r = m_records[n];
        r.m_name.Assign(kSpellNames[n]);
        r.m_techId = n + 1;
        r.m_school = school;
        r.m_schoolIndex = index;
        r.m_timeApply = timeApply;
        r.m_modeFlags = modes;
        r.m_typeFlags = types;
        r.m_baseAP = ap;
        r.m_kAP = kAp;
        r.m_baseEP = ep;
        r.m_kEP = kEp;
        r.m_visual.m_time = 300;
    }

    SMagicRecord m_records[SPELLS]{};
};

struct SCastServer
{
    SCastServer()
    {
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &heap;
        g_pMemoryManager = &heap;
        engine.m_pFileSystem = &files;
        engine.m_pLocation = &location;
        engine.m_pPersonData = &persons;
        world.Install(engine);
        engine.m_pMagicData = &magic;
        GetServerAPI(&engine, &table);
        table.m_pfnInit();
        server = g_pGameServer;
        skills = MakeSkillNames();
        engine.m_pSkillNames = skills;
        world.Define("ITEM_CROSIER_FIRE", 1, T_CROSIER, 1).m_typeWords[0] = 1;
        world.Define("ITEM_CROSIER_HEAL", 2, T_CROSIER, 3).m_typeWords[0] = 2;
        world.Define("ITEM_CROSIER_AURA", 3, T_CROSIER, 1).m_typeWords[0] = 4;
        files.Add("scripts\\persons\\guard.scr", BuildPersonScript(GuardPersonScript()));
        // 80 x 60 sub-cells: room for a point beyond the spells' range.
        location.Resize(40, 30);
        SSefFile sef;
        sef.pack = "fz";
        sef.persons = {SSefEntry{"guard", {{"position", "6 5"}, {"direction", "\"LEFT\""}}}};
        sef.entrances = {{"0", 3, 3, "DOWN"}};
        for (const char* kind : {"multiplayer", "single"})
            files.Add(std::string("levels\\") + kind + "\\fz\\fz.sef", BuildSef(sef));
        static CCVar inGame("gv_in_game", 1, 0);
        static CCVar addon("gv_addon", 0, 0);
        gv_in_game = &inGame;
        gv_addon = &addon;
    }

    CHeapManager heap;
    testing_support::CMemoryFileSystem files;
    CFakeLocation location;
    CFuzzPersonData persons;
    itemtest::SItemWorld world;
    CDemoMagic magic;
    CNameTable* skills = nullptr;
    SEngineApi engine;
    SServerApi table{};
    CGameServer* server = nullptr;
};

SCastServer& Bound()
{
    static SCastServer* bound = new SCastServer;
    return *bound;
}

int32_t Read16(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

// An item of the kind in a new stack of the inventory; -1 without one.
int32_t Put(int32_t inventory, const char* name, uint32_t quantity)
{
    CInventory* held = g_pItemManager != nullptr ? g_pItemManager->GetInventory(inventory) : nullptr;
    return held != nullptr ? held->AddItem(name, nullptr, quantity) : -1;
}

void FramesUntilNoMagic(CGameServer& server)
{
    for (int n = 0; n < 400; ++n)
    {
        g_frameTime += 50;
        server.Frame();
        if (server.AnyMagicActive() == 0)
            return;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SCastServer& bound = Bound();
    CGameServer& server = *bound.server;
    try
    {
        const uint8_t flags = size > 0 ? data[0] : 0;
        gv_addon->m_nValue = (flags & 2) != 0 ? 1 : 0;
        bound.location.m_flags = (flags & 8) != 0 ? 1 : 0;
        server.EnterLevel("fz", 0);
        g_frameTime += 100;
        server.Frame();
        server.ClientConnect(0, "fz", "a");
        server.SpawnClient(0);
        SClientSlot* slot = server.Clients().Get(0);
        CPerson* hero =
            slot != nullptr ? CPerson::FromObject(server.Objects().Get(slot->m_personId)) : nullptr;
        CPerson* guard = CPerson::FromObject(server.Objects().Get(0));
        if (hero != nullptr && guard != nullptr && g_pItemManager != nullptr)
        {
            if (hero->m_state.m_inventoryId == -1)
                hero->m_state.m_inventoryId = g_pItemManager->CreateInventory();
            if (guard->m_state.m_inventoryId == -1)
                guard->m_state.m_inventoryId = g_pItemManager->CreateInventory();
            if ((flags & 1) != 0)
                for (const char* spell : {"fireball", "heal_light"})
                    hero->LearnSpell(spell);
            hero->m_mana = (flags & 16) != 0 ? 0 : 40;
            const int32_t held = Put(hero->m_state.m_inventoryId, "ITEM_CROSIER_FIRE", 1);
            const int32_t aura = Put(hero->m_state.m_inventoryId, "ITEM_CROSIER_AURA", 1);
            const int32_t foreign = Put(guard->m_state.m_inventoryId, "ITEM_CROSIER_FIRE", 1);
            const int32_t loose = Put(g_pItemManager->CreateInventory(), "ITEM_CROSIER_HEAL", 3);
            // Only the ids outlive the frames: a person may die and leave the table.
            const int32_t heroId = hero->m_state.m_id;
            const int32_t guardId = guard->m_state.m_id;
            if ((flags & 4) != 0)
                server.SetTurnBased(1);
            std::size_t at = 1;
            while (at < size)
            {
                const int kind = data[at++] % 5;
                if (kind == 4)
                {
                    if (at >= size)
                        break;
                    const std::size_t words = data[at++] % (ROLE_WORD_COUNT + 1);
                    SRoleData change{};
                    for (std::size_t i = 0; i < words && at < size; ++i, ++at)
                        change.m_words[i] = static_cast<int8_t>(data[at]);
                    server.ApplyRoleChanges(0, &change);
                }
                else
                {
                    if (at + 5 > size)
                        break;
                    int32_t a = Read16(data + at);
                    const int32_t b = Read16(data + at + 2);
                    const uint8_t pick = data[at + 4] % 9;
                    at += 5;
                    if (a == 255)
                        a = guardId;
                    else if (a == 254)
                        a = heroId;
                    const int32_t choices[9] = {held, foreign, loose, 1, 2, 3, 4, -1, aura};
                    server.OnClientEvent(0, 8 + kind, a, b, choices[pick]);
                }
                FramesUntilNoMagic(server);
            }
        }
        FramesUntilNoMagic(server);
    }
    catch (const CException&)
    {
    }
    server.Level().SetDiscardState(1);
    server.UnloadLevel();
    return 0;
}
