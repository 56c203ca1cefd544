// The persons' saved records: a person, the hero and its followers written and
// read back field by field, the values of a record from outside that fall back or
// refuse it, records cut short, and the persons a left level keeps in its state
// and brings back, also through a savegame.
#include "ItemPersonFixture.h"
#include "TestSupport.h"
#include "runtime/ByteReader.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/MemStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace persontest;

namespace
{
constexpr int32_t GUARD = 0;
constexpr int32_t BANDIT = 1;

std::string U32(uint32_t v)
{
    uint8_t b[4];
    StoreU32(b, v);
    return std::string(reinterpret_cast<const char*>(b), 4);
}

std::string Str(const std::string& text)
{
    return U32(static_cast<uint32_t>(text.size())) + text;
}

std::string Bytes(const CMemStream& s)
{
    return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize());
}

void Fill(CMemStream& stream, const std::string& bytes)
{
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0, 0);
}

// The test runs in a folder of its own, and back in the old one however it ends.
struct SInFolder
{
    explicit SInFolder(const std::string& path)
    {
        m_entered = getcwd(m_old, sizeof(m_old)) != nullptr && chdir(path.c_str()) == 0;
    }
    ~SInFolder()
    {
        if (m_entered)
        {
            EXPECT_EQ(chdir(m_old), 0);
        }
    }
    char m_old[4096] = {};
    bool m_entered = false;
};

SRoleState Effect(int32_t n)
{
    return SRoleState{100 + n, n, static_cast<uint32_t>(0x80000000u | n), 3 * n, -n};
}

class PersonRecordsTest : public itemtest::ItemPersonTest
{
  protected:
    void SetUp() override
    {
        ItemPersonTest::SetUp();
        gv_pause->SetInt(0);
        m_items.Define("ITEM_SWORD_SHORT", 1, T_SWORD, 1);
        m_items.Define("ITEM_POTION_HEAL", 3, T_POTIONS, 10);
        m_items.Define("MON_1_0_1", 11, T_MONEY, 100000);
        m_personData.Add("bandit", 2);
        AddScript("bandit", BanditPersonScript());
        UseTribes({"hero", "guards", "bandits"});
    }
    void TearDown() override
    {
        // The tribes are the fixture's to delete, not the server's.
        g_pTribes = nullptr;
        ItemPersonTest::TearDown();
    }

    // "town" with a route of three cells and the persons given, entered.
    void EnterTownWithRoute(const std::vector<SSefEntry>& persons)
    {
        SSefFile sef;
        sef.pack = "town";
        sef.persons = persons;
        sef.groups = {SSefGroup{"round", {{6, 8}, {6, 5}, {5, 4}}}};
        sef.entrances = {SSefEntrance{"0", 9, 9, "DOWN"}};
        for (const char* kind : {"multiplayer", "single"})
            m_fake.m_files.Add(std::string("levels\\") + kind + "\\town\\town.sef", BuildSef(sef));
        Server().EnterLevel("town", 0);
        Frame();
    }
    SSefEntry Guard(int32_t x = 3, int32_t y = 4)
    {
        return Placement("guard", x, y, "LEFT",
                         {{"route_type", "\"MOVED\""},
                          {"route", "\"round\""},
                          {"radius", "2"},
                          {"delay_min", "100"},
                          {"delay_max", "200"},
                          {"tribe", "\"guards\""},
                          {"scr_dialog", "\"d_guard\""},
                          {"scr_inv", "\"guard_goods\""},
                          {"literary_name", "12"}});
    }
    // The guard with a value in every field that the script does not give.
    CPerson* DressedGuard()
    {
        CPerson* guard = Person(GUARD);
        guard->m_homeX = 2;
        guard->m_homeY = 7;
        guard->m_hasExpiry = 1;
        guard->m_expiryTime = SGameTime{1125, 2, 3, 4, 5, 6, 7, 8};
        guard->m_allyCommand = 3;
        guard->m_role.m_words[ROLE_STRENGTH] = 17;
        guard->m_role.m_words[ROLE_SKILLS + 3] = 55;
        guard->m_reputationDelta = -4;
        guard->m_hp = 7;
        guard->m_mana = 3;
        guard->m_ap = 5;
        guard->m_routeIndex = 2;
        guard->m_lifeRegenTime = SGameTime{1124, 1, 1, 0, 1, 2, 3, 4};
        guard->m_turnEffectTime = SGameTime{1124, 9, 9, 9, 9, 9, 9, 9};
        for (int32_t n : {1, 2})
        {
            const SRoleState effect = Effect(n);
            guard->AddEffect(&effect);
        }
        Give(guard->m_state.m_inventoryId, "ITEM_POTION_HEAL", 3);
        if (guard->m_state.m_extraInventoryId == -1)
            guard->m_state.m_extraInventoryId = Items().CreateInventory();
        Give(guard->m_state.m_extraInventoryId, "MON_1_0_1", 25);
        return guard;
    }
    std::string Saved(CPerson& person)
    {
        CMemStream stream;
        person.Save(&stream);
        return Bytes(stream);
    }
    // A new person read from the bytes, released at the end of the test.
    CPerson* Loaded(const std::string& bytes, int32_t id = 7)
    {
        CMemStream stream;
        Fill(stream, bytes);
        auto* person = new CPerson;
        m_loose.push_back(person);
        person->m_state.m_id = id;
        person->Load(&stream, id);
        return person;
    }
    // "NAME xN" of every stack, sorted; "none" without the inventory.
    std::string Contents(int32_t inventory)
    {
        CInventory* found = Items().GetInventory(inventory);
        if (found == nullptr)
            return "none";
        std::vector<std::string> out;
        found->ForEachItem(
            [&](CItem& item)
            {
                out.push_back(std::string(g_pItemTechName->GetNamePtr(item.m_techIndex)) + " x" +
                              std::to_string(item.m_quantity));
            });
        std::sort(out.begin(), out.end());
        std::string text;
        for (const std::string& stack : out)
            text += stack + ";";
        return text;
    }
    static std::string Time(const SGameTime& t)
    {
        std::ostringstream out;
        for (int32_t f : {t.m_year, t.m_month, t.m_day, t.m_weekday, t.m_hour, t.m_minute, t.m_second,
                          t.m_millisecond})
            out << f << ".";
        return out.str();
    }
    // Every saved field of a person, one line each; the role data without the
    // equipment inventory's id and the party words, which follow the load.
    std::vector<std::string> Fields(CPerson& p)
    {
        std::vector<std::string> f = {
            "name " + std::string(p.m_techName.c_str()),
            "names " + std::to_string(p.m_nameId) + " " + std::to_string(p.m_nameKind),
            "cell " + std::to_string(p.m_cellX) + " " + std::to_string(p.m_cellY),
            "home " + std::to_string(p.m_homeX) + " " + std::to_string(p.m_homeY),
            "expiry " + std::to_string(p.m_hasExpiry) + " " + Time(p.m_expiryTime),
            "facing " + std::to_string(p.GetCoarseDirection()),
            "route " + std::to_string(p.m_routeType) + " " + p.m_routeName.c_str() + " " +
                std::to_string(p.m_routeRadius) + " " + std::to_string(p.m_routeIndex),
            "delays " + std::to_string(p.m_delayMin) + " " + std::to_string(p.m_delayMax),
            "tribe " + std::to_string(p.m_tribe),
            "texts " + std::string(p.m_dialogName.c_str()) + " " + p.m_inventoryScript.c_str(),
            "ally " + std::to_string(p.m_allyCommand),
            "reputation delta " + std::to_string(p.m_reputationDelta),
            "vitals " + std::to_string(p.m_hp) + " " + std::to_string(p.m_mana) + " " + std::to_string(p.m_ap),
            "trade " + Contents(p.m_state.m_extraInventoryId),
            "main " + Contents(p.m_state.m_inventoryId),
            "worn " + Contents(p.m_role.m_words[ROLE_EQUIPMENT_INVENTORY]),
            "times " + Time(p.m_lifeRegenTime) + Time(p.m_energyRegenTime) + Time(p.m_effectClockTime) +
                Time(p.m_turnEffectTime),
        };
        for (int32_t i = 0; i < 71; ++i)
            if (i != ROLE_EQUIPMENT_INVENTORY && (i < ROLE_PARTY || i >= ROLE_PARTY + ROLE_PARTY_COUNT))
                f.push_back("role " + std::to_string(i) + " " + std::to_string(p.m_role.m_words[i]));
        for (int32_t i = 0; i < p.m_effectCount; ++i)
        {
            const SRoleState& e = p.m_effects[i];
            f.push_back("effect " + std::to_string(e.m_specialId) + " " + std::to_string(e.m_value) + " " +
                        std::to_string(e.m_flags) + " " + std::to_string(e.m_window) + " " +
                        std::to_string(e.m_extra));
        }
        return f;
    }
};

TEST_F(PersonRecordsTest, APersonReadsBackEveryFieldItWasSavedWith)
{
    EnterTownWithRoute({Guard()});
    CPerson* guard = DressedGuard();
    const std::vector<std::string> saved = Fields(*guard);
    // What the test set is in the record, not defaults that happen to agree.
    ASSERT_EQ(Contents(guard->m_role.m_words[ROLE_EQUIPMENT_INVENTORY]), "ITEM_SWORD_SHORT x1;");
    ASSERT_EQ(guard->m_tribe, 1);
    ASSERT_EQ(guard->m_effectCount, 2);

    CPerson* loaded = Loaded(Saved(*guard));
    EXPECT_EQ(Fields(*loaded), saved);
    EXPECT_FALSE(loaded->IsRefused());
    EXPECT_EQ(loaded->m_controlMode, 2);
    EXPECT_EQ(loaded->m_state.m_id, 7);
    EXPECT_EQ(loaded->m_radiusSee, guard->m_role.m_words[ROLE_SIGHT_RADIUS]);
    // Three new inventories of its own.
    for (int32_t inventory : {loaded->m_state.m_extraInventoryId, loaded->m_state.m_inventoryId,
                              loaded->m_role.m_words[ROLE_EQUIPMENT_INVENTORY]})
        EXPECT_TRUE(inventory != guard->m_state.m_extraInventoryId && inventory != guard->m_state.m_inventoryId &&
                    inventory != guard->m_role.m_words[ROLE_EQUIPMENT_INVENTORY]);
}

// The script's behaviour and trade services are today's; the role data and the
// reputation delta are the saved ones.
TEST_F(PersonRecordsTest, AChangedPersonScriptGivesItsBehaviourButNotItsValues)
{
    EnterTownWithRoute({Guard()});
    CPerson* guard = DressedGuard();
    const std::string record = Saved(*guard);
    SPersonScript changed = GuardPersonScript();
    // The script is searched in its order: the delta stands before the blocks.
    changed.entries.insert(changed.entries.begin(), {"reputation_delta:", {"9"}, false});
    changed.entries.push_back({"trade_panel:", {"repair: 1"}});
    for (SPersonScriptEntry& entry : changed.entries)
        if (entry.key == "ai:")
            entry.lines = {"life_escape: 40"};
    for (auto& [key, value] : changed.keys)
        if (key == "strength:")
            value = 2;
    AddScript("guard", changed);

    CPerson* loaded = Loaded(record);
    EXPECT_EQ(loaded->m_lifeEscape, 40);
    EXPECT_EQ(loaded->GetTradeServices(), guard->GetTradeServices() | 2);
    EXPECT_EQ(loaded->m_role.m_words[ROLE_STRENGTH], 17);
    EXPECT_EQ(loaded->m_reputationDelta, -4);
}

// Byte offsets of the person record's fields for a technical name of n characters.
struct SOffsets
{
    explicit SOffsets(uint32_t name) : cell(4 + name + 8) {}
    uint32_t cell;
    uint32_t home() const { return cell + 8; }
    uint32_t facing() const { return cell + 16 + 4 + 32; }
};

TEST_F(PersonRecordsTest, ValuesOutsideTheirTablesTakeTheirDefaultsAndACellOffTheGridRefusesTheRecord)
{
    EnterTownWithRoute({Guard()});
    CPerson* guard = DressedGuard();
    const std::string record = Saved(*guard);
    const SOffsets at(5);
    ASSERT_EQ(record.substr(at.cell, 8), U32(3) + U32(4));
    // The route index and the tribe stand behind the texts: found from the end of
    // the fixed part, which the route name and the texts precede.
    const uint32_t route = at.facing() + 8;
    const uint32_t tribe = route + 4 + 5 + 12;
    const uint32_t routeIndex = tribe + 4 + (4 + 7) + (4 + 11) + 4 + 284 + 16;
    ASSERT_EQ(record.substr(route, 9), Str("round"));
    ASSERT_EQ(record.substr(tribe, 4), U32(1));
    ASSERT_EQ(record.substr(routeIndex, 4), U32(2));

    const struct
    {
        const char* what;
        uint32_t offset;
        int32_t value;
        bool refused;
        std::string field;
    } cases[] = {
        {"facing 8", at.facing(), 8, false, "facing 0"},
        {"facing -1", at.facing(), -1, false, "facing 0"},
        {"facing 7", at.facing(), 7, false, "facing 7"},
        {"tribe 3", tribe, 3, false, "tribe 0"},
        {"tribe -5", tribe, -5, false, "tribe 0"},
        {"tribe 2", tribe, 2, false, "tribe 2"},
        {"route index 3", routeIndex, 3, false, "route 2 round 2 0"},
        {"route index -1", routeIndex, -1, false, "route 2 round 2 0"},
        {"route index 1", routeIndex, 1, false, "route 2 round 2 1"},
        {"home off the grid", at.home(), 20, false, "home 3 4"},
        {"cell x 20", at.cell, 20, true, ""},
        {"cell x -1", at.cell, -1, true, ""},
        {"cell y 16", at.cell + 4, 16, true, ""},
        {"cell x 19", at.cell, 19, false, "cell 19 4"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string changed = record;
        changed.replace(c.offset, 4, U32(static_cast<uint32_t>(c.value)));
        CPerson* loaded = Loaded(changed);
        EXPECT_EQ(loaded->IsRefused(), c.refused);
        if (!c.field.empty())
        {
            const std::vector<std::string> fields = Fields(*loaded);
            EXPECT_NE(std::find(fields.begin(), fields.end(), c.field), fields.end());
        }
        // A refused record is still read to its end: its inventories are there to
        // be released with it.
        EXPECT_EQ(Contents(loaded->m_state.m_inventoryId), "ITEM_POTION_HEAL x3;");
    }
}

TEST_F(PersonRecordsTest, ATechnicalNameThatIsNoPlainFileNameThrows)
{
    EnterTownWithRoute({Guard()});
    const std::string rest = Saved(*Person(GUARD)).substr(4 + 5);
    for (const char* name : {"..\\x", "guard\\x", "", "..", "a/b"})
    {
        SCOPED_TRACE(name);
        try
        {
            Loaded(Str(name) + rest);
            ADD_FAILURE() << "no exception";
        }
        catch (const CException& error)
        {
            EXPECT_EQ(std::string(error.GetMessage()), std::string("Can't open script \"") + name + "\"");
        }
    }
}

// Kept: a record cut short reads -1 for each missing value and the person is still
// made; a cut anywhere reads without a fault.
TEST_F(PersonRecordsTest, ARecordCutShortReadsMinusOnesAndThePersonIsStillMade)
{
    EnterTownWithRoute({Guard()});
    const std::string record = Saved(*DressedGuard());
    const int32_t items = Items().GetItemCount();
    for (size_t cut = 0; cut < record.size(); ++cut)
    {
        CMemStream stream;
        Fill(stream, record.substr(0, cut));
        auto* person = new CPerson;
        try
        {
            person->Load(&stream, 7);
        }
        catch (const CException&)
        {
            EXPECT_LT(cut, 4u + 5u) << cut; // only a name cut short has no script
        }
        person->Release();
        delete person;
    }
    EXPECT_EQ(Items().GetItemCount(), items);

    // Cut behind the facing: the cell stands, everything behind it is -1 or empty.
    const SOffsets at(5);
    CPerson* cut = Loaded(record.substr(0, at.facing() + 4));
    EXPECT_FALSE(cut->IsRefused());
    EXPECT_EQ(cut->m_cellX, 3);
    EXPECT_EQ(cut->m_hp, -1);
    EXPECT_EQ(cut->m_delayMin, -1);
    EXPECT_EQ(cut->m_routeIndex, 0);
    EXPECT_STREQ(cut->m_dialogName.c_str(), "");
    EXPECT_EQ(cut->m_state.m_inventoryId, -1);
    EXPECT_EQ(cut->m_role.m_words[ROLE_STRENGTH], -1);
}

TEST_F(PersonRecordsTest, LoadsLeaveNoInventoryNorItemBehind)
{
    EnterTownWithRoute({Guard()});
    const std::string record = Saved(*DressedGuard());
    const int32_t items = Items().GetItemCount();
    const int32_t first = Items().CreateInventory();
    for (int i = 0; i < 100; ++i)
    {
        CMemStream stream;
        Fill(stream, record);
        auto* person = new CPerson;
        person->Load(&stream, 7);
        person->Release();
        delete person;
    }
    const int32_t last = Items().CreateInventory();
    // Each load made the script's weapon inventory and the three saved ones.
    EXPECT_GE(last - first, 400);
    for (int32_t id = first + 1; id < last; ++id)
        ASSERT_EQ(Items().GetInventory(id), nullptr) << id;
    EXPECT_EQ(Items().GetItemCount(), items);
}

TEST_F(PersonRecordsTest, EffectsPastTheListsRoomAreReadAndDroppedAndACountIsBoundByTheBytesLeft)
{
    std::string times;
    for (int i = 0; i < 32; ++i)
        times += U32(static_cast<uint32_t>(i));
    std::string effects;
    for (int32_t n = 0; n < 60; ++n)
    {
        const SRoleState e = Effect(n);
        effects += U32(e.m_specialId) + U32(e.m_value) + U32(e.m_flags) + U32(e.m_window) + U32(e.m_extra);
    }
    CPerson person;
    CMemStream stream;
    Fill(stream, times + U32(60) + effects + U32(0x1234));
    EXPECT_TRUE(person.LoadTimesAndEffects(&stream));
    ASSERT_EQ(person.m_effectCount, 50);
    EXPECT_EQ(person.m_effects[49].m_specialId, 149);
    EXPECT_EQ(person.m_effects[49].m_flags, 0x80000031u);
    EXPECT_EQ(person.m_turnEffectTime.m_millisecond, 31);
    EXPECT_EQ(stream.ReadLong(-1), 0x1234); // the next field

    // A count far beyond the bytes reads the three records there are.
    CMemStream huge;
    Fill(huge, times + U32(1000000) + effects.substr(0, 3 * 20 + 7));
    EXPECT_FALSE(person.LoadTimesAndEffects(&huge));
    EXPECT_EQ(person.m_effectCount, 3);
    CMemStream negative;
    Fill(negative, times + U32(static_cast<uint32_t>(-3)) + effects);
    EXPECT_FALSE(person.LoadTimesAndEffects(&negative));
    EXPECT_EQ(person.m_effectCount, 0);

    // Saved again, the 50 kept records follow their count.
    CMemStream sixty;
    Fill(sixty, times + U32(60) + effects);
    person.LoadTimesAndEffects(&sixty);
    CMemStream saved;
    person.SaveTimesAndEffects(&saved);
    EXPECT_EQ(Bytes(saved), times + U32(50) + effects.substr(0, 50 * 20));
}

class HeroRecordsTest : public PersonRecordsTest
{
  protected:
    void SetUp() override
    {
        PersonRecordsTest::SetUp();
        m_inGame = gv_in_game->m_nValue;
        gv_in_game->SetInt(1);
        EnterTownWithRoute({Guard(), Placement("bandit", 6, 3, "RIGHT", {{"tribe", "\"bandits\""}})});
        ASSERT_EQ(Server().ClientConnect(0, "Bo", "loopback"), 1);
        Server().SpawnClient(0);
        m_hero = CPerson::FromObject(Server().Objects().Get(Server().Clients().Get(0)->m_personId));
        ASSERT_NE(m_hero, nullptr);
        ASSERT_NE(m_hero->m_pMonsterStats, nullptr);
        ASSERT_EQ(m_hero->AddToParty(GUARD), 3);
        ASSERT_EQ(m_hero->AddToParty(BANDIT), 2);
    }
    void TearDown() override
    {
        gv_in_game->SetInt(m_inGame);
        PersonRecordsTest::TearDown();
    }
    // The hero as the savegame sees it: its cell, rules data, vitals, statistics,
    // inventories, choices and effects.
    void Dress()
    {
        m_hero->m_hp = 9;
        m_hero->m_mana = 4;
        m_hero->m_ap = 6;
        m_hero->m_role.m_words[ROLE_LUCK] = 13;
        m_hero->m_currentWeapon = 2;
        m_hero->m_currentImpactChoice = 1;
        m_hero->m_effectClockTime = SGameTime{1124, 3, 3, 3, 3, 3, 3, 3};
        const SRoleState effect = Effect(5);
        m_hero->AddEffect(&effect);
        for (int32_t i = 0; i < CPerson::MONSTER_STATS_SIZE; ++i)
            m_hero->m_pMonsterStats[i] = static_cast<uint8_t>(i * 7 + 1);
        for (int32_t* inventory : {&m_hero->m_state.m_inventoryId, &m_hero->m_state.m_extraInventoryId})
            if (*inventory == -1)
                *inventory = Items().CreateInventory();
        Give(m_hero->m_state.m_inventoryId, "ITEM_POTION_HEAL", 3);
        Give(m_hero->m_state.m_extraInventoryId, "MON_1_0_1", 40);
        Give(m_hero->m_role.m_words[ROLE_EQUIPMENT_INVENTORY], "ITEM_SWORD_SHORT");
        Person(BANDIT)->m_hp = 2;
        Give(Person(BANDIT)->m_state.m_inventoryId, "MON_1_0_1", 5);
    }
    std::vector<std::string> HeroFields(CPerson& p)
    {
        std::vector<std::string> f = {
            "cell " + std::to_string(p.m_cellX) + " " + std::to_string(p.m_cellY),
            "facing " + std::to_string(p.m_state.m_direction),
            "vitals " + std::to_string(p.m_hp) + " " + std::to_string(p.m_mana) + " " + std::to_string(p.m_ap),
            "trade " + Contents(p.m_state.m_extraInventoryId),
            "main " + Contents(p.m_state.m_inventoryId),
            "worn " + Contents(p.m_role.m_words[ROLE_EQUIPMENT_INVENTORY]),
            "choices " + std::to_string(p.m_currentWeapon) + " " + std::to_string(p.m_currentImpactChoice),
            "times " + Time(p.m_lifeRegenTime) + Time(p.m_energyRegenTime) + Time(p.m_effectClockTime) +
                Time(p.m_turnEffectTime),
        };
        for (int32_t i = 0; i < 71; ++i)
            if (i != ROLE_EQUIPMENT_INVENTORY && (i < ROLE_PARTY || i >= ROLE_PARTY + ROLE_PARTY_COUNT))
                f.push_back("role " + std::to_string(i) + " " + std::to_string(p.m_role.m_words[i]));
        for (int32_t i = 0; i < p.m_effectCount; ++i)
            f.push_back("effect " + std::to_string(p.m_effects[i].m_specialId));
        return f;
    }

    CPerson* m_hero = nullptr;
    int32_t m_inGame = 0;
};

TEST_F(HeroRecordsTest, TheHeroAndItsTwoFollowersReadBackFieldByField)
{
    Dress();
    CMemStream stream;
    m_hero->SaveHeroState(&stream);
    m_hero->SaveFollowers(&stream);
    stream.WriteLong(0x5678);
    stream.Seek(0, 0);
    const std::vector<std::string> guard = Fields(*Person(GUARD));
    const std::vector<std::string> bandit = Fields(*Person(BANDIT));

    auto* hero = new CPerson;
    m_loose.push_back(hero);
    ASSERT_TRUE(hero->ReadHeroState(&stream));
    EXPECT_EQ(HeroFields(*hero), HeroFields(*m_hero));
    // The statistics come back but for what the client was sent (bytes 512 to
    // 1023), which the next spawn sends again.
    for (int32_t i = 0; i < CPerson::MONSTER_STATS_SIZE; ++i)
        ASSERT_EQ(hero->m_pMonsterStats[i], i >= 512 && i < 1024 ? 0 : m_hero->m_pMonsterStats[i]) << i;
    for (int32_t i = 0; i < ROLE_PARTY_COUNT; ++i)
        EXPECT_EQ(hero->m_role.m_words[ROLE_PARTY + i], -1);

    ASSERT_EQ(stream.ReadLong(-1), 2);
    for (const std::vector<std::string>* follower : {&guard, &bandit})
    {
        auto* loaded = new CPerson;
        m_loose.push_back(loaded);
        loaded->Load(&stream, 7);
        EXPECT_EQ(Fields(*loaded), *follower);
    }
    EXPECT_EQ(stream.ReadLong(-1), 0x5678);

    // The hero placed takes its name, body, tribe and the party's list.
    hero->PlaceAsHero(0);
    EXPECT_STREQ(hero->m_techName.c_str(), "Hero");
    EXPECT_EQ(hero->m_tribe, 0);
    EXPECT_EQ(hero->m_awaitingPlayer, 1);
    EXPECT_EQ(Server().IsPartyMember(hero), 1);
    Server().RemovePartyMember(hero);
}

TEST_F(HeroRecordsTest, AHeroRecordCutShortOrOffTheGridIsRefusedAndSixtyEffectsKeepTheFollowersInStep)
{
    CMemStream whole;
    m_hero->SaveHeroState(&whole);
    const std::string record = Bytes(whole);
    for (size_t cut = 0; cut < record.size(); cut += 37)
    {
        CMemStream stream;
        Fill(stream, record.substr(0, cut));
        CPerson hero;
        EXPECT_FALSE(hero.ReadHeroState(&stream)) << cut;
        hero.Release();
    }
    for (uint32_t x : {20u, static_cast<uint32_t>(-1), 0x7fffffffu})
    {
        CMemStream stream;
        Fill(stream, U32(x) + record.substr(4));
        CPerson hero;
        EXPECT_FALSE(hero.ReadHeroState(&stream)) << x;
        EXPECT_EQ(hero.m_cellX, 0);
        hero.Release();
    }

    // Sixty effects in the hero's record: fifty kept, and the follower count and
    // records behind them read as written.
    const size_t effects = record.size() - 4 - 20 * m_hero->m_effectCount;
    std::string sixty = record.substr(0, effects) + U32(60);
    for (int32_t n = 0; n < 60; ++n)
        sixty += U32(100 + n) + U32(n) + U32(0) + U32(0) + U32(0);
    CMemStream followers;
    m_hero->SaveFollowers(&followers);
    CMemStream stream;
    Fill(stream, sixty + Bytes(followers));
    CPerson hero;
    EXPECT_TRUE(hero.ReadHeroState(&stream));
    EXPECT_EQ(hero.m_effectCount, 50);
    EXPECT_EQ(stream.ReadLong(-1), 2);
    CPerson* guard = new CPerson;
    m_loose.push_back(guard);
    guard->Load(&stream, 7);
    EXPECT_STREQ(guard->m_techName.c_str(), "guard");
    hero.Release();
}

// A level left keeps its persons, but for the party's and the finished ones, and
// lists their names for the question whether a person still lives there.
TEST_F(HeroRecordsTest, ALeftLevelKeepsItsPersonsAsTheyWereAndNamesThem)
{
    ASSERT_EQ(m_hero->RemoveFromParty(BANDIT), 3);
    CPerson* bandit = Person(BANDIT);
    bandit->m_hp = 2;
    Give(bandit->m_state.m_inventoryId, "MON_1_0_1", 5);
    const std::vector<std::string> before = Fields(*bandit);
    SSefFile road;
    road.pack = "road";
    road.entrances = {SSefEntrance{"0", 2, 2, "UP"}};
    for (const char* kind : {"multiplayer", "single"})
        m_fake.m_files.Add(std::string("levels\\") + kind + "\\road\\road.sef", BuildSef(road));

    Server().UnloadLevel();
    Server().EnterLevel("road", 0);
    EXPECT_EQ(Server().IsPersonInSavedLevels("town", "bandit"), 1);
    // The guard follows the hero: it is not the town's.
    EXPECT_EQ(Server().IsPersonInSavedLevels("town", "guard"), 0);
    EXPECT_EQ(Server().IsPersonInSavedLevels("town", "Hero"), 0);

    Server().UnloadLevel();
    Server().EnterLevel("town", 0);
    CPerson* back = nullptr;
    for (int32_t id = Server().GetFirstObjectId(); id >= 0; id = Server().GetNextObjectId(id))
        if (CPerson* person = Person(id); person != nullptr && std::strcmp(person->m_techName.c_str(), "bandit") == 0)
            back = person;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Fields(*back), before);
    // Only once: the settings script's persons are not read again.
    EXPECT_EQ(Server().GetObjectCount(), 1);

    // A finished body is not kept.
    back->m_isZombie = 1;
    Server().UnloadLevel();
    Server().EnterLevel("road", 0);
    EXPECT_EQ(Server().IsPersonInSavedLevels("town", "bandit"), 0);
}

// The town's bandit and the hero's followers come back from a savegame.
TEST_F(HeroRecordsTest, PersonsComeBackFromASavegame)
{
    testing_support::CTempDir dir;
    SInFolder inFolder(dir.Path());
    ASSERT_TRUE(inFolder.m_entered);
    m_fake.m_files.Add("scripts\\dialogs_special\\tarvo_vars.scr", "int gold 0\n");
    Dress();
    ASSERT_EQ(m_hero->RemoveFromParty(BANDIT), 3);
    const std::vector<std::string> bandit = Fields(*Person(BANDIT));
    const std::vector<std::string> guard = Fields(*Person(GUARD));
    const std::vector<std::string> hero = HeroFields(*m_hero);

    Server().SaveGame("t", 1);
    // The game's file system serves the file written.
    m_fake.m_files.AddFromDisk("Saves\\slot1.sav", dir.File("Saves/slot1.sav"));
    Server().ResetGame();
    m_fake.m_printed.clear();
    ASSERT_TRUE(Server().LoadGame(1));
    EXPECT_TRUE(m_fake.m_printed.empty()) << m_fake.m_printed.front();
    // The tribes of the savegame replaced the fixture's, which are gone.
    (void)m_tribes.release();
    m_tribes.reset(g_pTribes);
    ASSERT_EQ(Server().Party().Count(), 2);
    CPerson* loadedHero = Server().Party().Get(0);
    CPerson* follower = Server().Party().Get(1);
    EXPECT_EQ(HeroFields(*loadedHero), hero);
    EXPECT_EQ(Fields(*follower), guard);
    EXPECT_EQ(follower->m_leaderId, 0);
    EXPECT_EQ(follower->m_awaitingPlayer, 1);
    ASSERT_EQ(Server().GetObjectCount(), 1);
    CPerson* back = Person(Server().GetFirstObjectId());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Fields(*back), bandit);
}
} // namespace
