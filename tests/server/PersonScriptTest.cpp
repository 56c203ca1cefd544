// The person script, the placement record and the pending-person record as the
// person reads them, written by the data tool's person-script and settings
// writers; the word tables; the person log.
#include "server/world/PersonScript.h"
#include "ItemFakes.h"
#include "PersonFixture.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/Random.h"
#include "server/items/Inventory.h"
#include "server/items/ItemManager.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

using namespace persontest;

namespace
{
// The guard's script with one fixed key left out, or two swapped.
SPersonScript Without(const std::string& key)
{
    // GuardPersonScript hands out a new script each time, so a case can spoil its own without
    // touching another's.
    SPersonScript script = GuardPersonScript();
    std::erase_if(script.keys, [&](const auto& entry) { return entry.first == key; });
    return script;
}

SPersonScript Swapped(size_t a, size_t b)
{
    // The fixed keys are read in one set order. Swapped(3, 4) puts constitution: before strength:,
    // and the reader stops there with strength: as the token it expected.
    SPersonScript script = GuardPersonScript();
    std::swap(script.keys[a], script.keys[b]);
    return script;
}

int32_t Skill(int32_t skill)
{
    // The skills lie one after the other in the role data from ROLE_SKILLS on, so the word of a
    // skill is that start plus the skill's number.
    return static_cast<int32_t>(ROLE_SKILLS) + skill;
}

SPersonScript With(std::vector<SPersonScriptEntry> entries)
{
    // The fixed keys stay those of the basic script; only the optional keys and blocks after them
    // are replaced, in the order given.
    SPersonScript script = BasicPersonScript("guard");
    script.entries = std::move(entries);
    return script;
}

std::string Spells(int count, const char* prefix)
{
    // Each spell is a name and two numbers, so Spells(2, "bolt") gives "bolt0 1 2 bolt1 1 2 ". The
    // space at the end lets two such lists be joined.
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += std::string(prefix) + std::to_string(i) + " 1 2 ";
    return lines;
}

// Adds a way to get at the text of a refused script. Only a CException is turned into text;
// another kind of exception still fails the test.
class PersonScriptTest : public PersonTest
{
  protected:
    // The exception's text of reading the script of the name, "" when none.
    std::string ReadError(const char* name, CPerson& person)
    {
        try
        {
            SText260 resource;
            person.ReadScript(name, &resource);
        }
        catch (const CException& e)
        {
            return e.GetMessage();
        }
        return "";
    }
};
} // namespace

// Nearly every key gets a number of its own, so that a value landing in the wrong word is noticed.
TEST_F(PersonScriptTest, TheScriptFillsTheRoleDataAndItsBlocks)
{
    for (int i = 0; i < 10; ++i)
        m_magic.Add("bolt" + std::to_string(i), SCHOOL_ELEMENTALS, i, FMT_TARGET_ENEMY);
    m_magic.Add("mend", SCHOOL_LIGHT, 0, FMT_TARGET_ALLY);
    // The resource name differs from the script's name, so the check shows that it comes from the
    // res_name: line and not from the file name.
    SPersonScript script = BasicPersonScript("orc_res");
    // All twelve fixed keys are given, in the order the reader wants them.
    script.keys = {{"radius_see:", 11}, {"radius_hear:", 7},   {"level:", 9},
                   {"strength:", 21},   {"constitution:", 22}, {"dexterity:", 23},
                   {"perception:", 24}, {"intelligence:", 25}, {"wisdom:", 26},
                   {"luck:", 27},       {"reputation:", -5},   {"experience_value:", 80}};
    script.entries = {{"reputation_delta:", {"-3"}, false},
                      {"regeneration:", {"life: 5 energy: 6"}},
                      {"weapon:", {"ITEM_SWORD_SHORT 1 99"}},
                      {"skills:", {"SKILL_WPN_SWORD 40", "SKILL_TACTIC 3"}},
                      {"magic:", {"bolt0 1 2", "mend 3 4", "unknown_spell 5 6"}},
                      {"ai:", {"battle_magic_use: 35", "life_escape: 12", "something 4", "life_healing: 40"}},
                      {"trade_panel:",
                       {"change: 1", "repair: 0", "charging: 3", "identification: 4", "take_off_curse: 5"}}};
    AddScript("orc", script);
    CPerson person;
    SText260 resource;
    person.ReadScript("orc", &resource);
    EXPECT_STREQ(resource.c_str(), "orc_res");
    const int32_t* w = person.m_role.m_words;
    const std::vector<std::pair<int32_t, int32_t>> words = {
        {ROLE_SIGHT_RADIUS, 11},  {ROLE_HEARING_RADIUS, 7},    {ROLE_STRENGTH, 21},
        {ROLE_CONSTITUTION, 22},  {ROLE_DEXTERITY, 23},        {ROLE_PERCEPTION, 24},
        {ROLE_INTELLIGENCE, 25},  {ROLE_WISDOM, 26},           {ROLE_LUCK, 27},
        {ROLE_REPUTATION, -5},    {ROLE_EXPERIENCE_VALUE, 80}, {Skill(SKILL_WPN_SWORD), 40},
        {Skill(SKILL_TACTIC), 3}, {Skill(SKILL_ATHLETIC), 0}};
    // SKILL_ATHLETIC is not in the script, and its word must be 0.
    for (const auto& [word, value] : words)
        EXPECT_EQ(w[word], value) << "word " << word;
    EXPECT_EQ(person.m_reputationDelta, -3);
    // A per cent becomes a chance.
    EXPECT_FLOAT_EQ(person.m_battleMagicUse, 0.35f);
    // These two stay whole numbers, unlike battle_magic_use. The unknown line "something 4" stands
    // between them and does not stop the reading of life_healing.
    EXPECT_EQ(person.m_lifeEscape, 12);
    EXPECT_EQ(person.m_lifeHealing, 40);
    // Any number but 0 switches a service on, and its size does not matter: change gives 0x1,
    // charging 0x4, identification 0x8 and take_off_curse 0x10. Repair is 0, so 0x2 is missing.
    EXPECT_EQ(person.GetTradeServices(), 0x1 | 0x4 | 0x8 | 0x10);
    // A spell against enemies is a battle spell; one the magic data lacks is skipped.
    ASSERT_EQ(person.m_battleSpellCount, 1);
    // The spell lists point at the records of the magic data and hold no copies, so that data has
    // to outlive the person.
    EXPECT_EQ(person.m_battleSpells[0].m_pMagic, m_magic.FindMagic("bolt0"));
    ASSERT_EQ(person.m_otherSpellCount, 1);
    EXPECT_EQ(person.m_otherSpells[0], m_magic.FindMagic("mend"));
}

// The cases cover a missing or misplaced fixed key, a missing resource name, an unknown skill, and
// names that can't be opened as a script.
TEST_F(PersonScriptTest, TheReadersRefusals)
{
    const struct
    {
        const char* what;
        std::string name;
        // Puts the case's script in place just before it is read. Many cases share the name "p",
        // so each one writes its own over the last.
        std::function<void(PersonScriptTest&)> setUp;
        std::string error; // a part of the text
    } cases[] = {
        {"radius_see: missing", "p", [](auto& t) { t.AddScript("p", Without("radius_see:")); },
         "Expecting token : radius_see:"},
        {"level: missing", "p", [](auto& t) { t.AddScript("p", Without("level:")); },
         "Expecting token : level:"},
        {"luck: missing", "p", [](auto& t) { t.AddScript("p", Without("luck:")); },
         "Expecting token : luck:"},
        {"experience_value: missing", "p", [](auto& t) { t.AddScript("p", Without("experience_value:")); },
         "Expecting token : experience_value:"},
        {"strength: after constitution:", "p", [](auto& t) { t.AddScript("p", Swapped(3, 4)); },
         "Expecting token : strength:"},
        {"no res_name:", "p",
         [](auto& t)
         {
             SPersonScript script = GuardPersonScript();
             // Only the res_name: line is dropped; the fixed keys are all still there.
             script.withResName = false;
             t.AddScript("p", script);
         },
         "Expecting token : res_name:"},
        {"an unknown skill", "p",
         [](auto& t) {
             // The first skill is known, so the text has to name the second one, along with the
             // script.
             t.AddScript("p", With({{"skills:", {"SKILL_WPN_SWORD 4", "SKILL_FLYING 9"}}}));
         },
         "Unknow skill \"SKILL_FLYING\" in p"},
        {"a missing script", "nobody", [](auto&) {}, "Can't open script \"scripts\\persons\\nobody.scr\""},
        {"a name that climbs out", "..\\x", [](auto& t) { t.AddScriptText("..\\x", "res_name: \"guard\""); },
         "Can't open script \"..\\x\""},
        {"a name of two parts", "a\\b", [](auto& t) { t.AddScriptText("a\\b", "res_name: \"guard\""); },
         "Can't open script \"a\\b\""},
        {"a name of 240 characters", std::string(240, 'n'),
         [](auto& t) { t.AddScript(std::string(240, 'n'), GuardPersonScript()); },
         "Can't open script \"" + std::string(240, 'n') + "\""},
    };
    // Scripts are stored for the names with a backslash and for the one of 240 characters, yet
    // they are refused by the name alone, and the text then holds the bare name. For a well-formed
    // name without a script the text holds the whole path.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.setUp(*this);
        CPerson person;
        const std::string error = ReadError(c.name.c_str(), person);
        // Only a part of the text is compared, and a script read without an exception gives "",
        // which holds none of the parts.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // 239 characters are one name.
    AddScript(std::string(239, 'n'), GuardPersonScript());
    CPerson person;
    EXPECT_EQ(ReadError(std::string(239, 'n').c_str(), person), "");
}

// Each optional key is searched from where the last search ended.
TEST_F(PersonScriptTest, AnAiBlockBeforeTheWeaponBlockIsNotSeen)
{
    // The reader looks for weapon: before ai:. Finding weapon: takes it past the ai: block, and
    // the later search for ai: goes on from there to the end. The skills: block stands behind the
    // weapon block and is still found.
    AddScript("p", With({{"ai:", {"battle_magic_use: 35", "life_escape: 50", "life_healing: 60"}},
                         {"weapon:", {"ITEM_SWORD_SHORT 1 99"}},
                         {"skills:", {"SKILL_STEAL 7"}}}));
    CPerson person;
    // The resource name may be left out by passing null.
    person.ReadScript("p", nullptr);
    // The weapon block made the equipment inventory; what stands behind it is read.
    EXPECT_NE(person.m_role.m_words[ROLE_EQUIPMENT_INVENTORY], -1);
    EXPECT_EQ(person.m_role.m_words[Skill(SKILL_STEAL)], 7);
    // The defaults stay; 50.0 (not 0.5) makes the battle-magic roll always succeed.
    EXPECT_EQ(person.m_battleMagicUse, 50.0f);
    EXPECT_EQ(person.m_lifeEscape, 5);
    EXPECT_EQ(person.m_lifeHealing, 20);
}

// The pick is foretold: the generator is seeded, the same choice is made here, and the generator
// is seeded again before the script is read. This works only while ReadScript draws nothing from
// it ahead of the weapon.
TEST_F(PersonScriptTest, TheWeaponRollPutsOneCandidateIntoTheEquipment)
{
    itemtest::SItemWorld items;
    items.Install(m_fake.m_engine);
    g_pItemTechName = m_fake.m_engine.m_pItemTechName;
    items.Define("ITEM_SWORD_SHORT", 1, T_SWORD);
    items.Define("ITEM_AXE", 2, T_AXE);
    // The halberd is no candidate here, so the roll is between two weapons: index 0 is the sword
    // and index 1 the axe, although the axe is third in the script.
    AddScript("p", With({{"weapon:", {"ITEM_SWORD_SHORT 1 99", "ITEM_HALBERD 5 9", "ITEM_AXE 0 1"}}}));
    // Seeds of either pick.
    for (uint32_t seed : {1u, 7920u, 15839u, 39596u, 55434u})
    {
        SCOPED_TRACE(seed);
        SeedRandom(seed);
        const char* expected = PickWeaponCandidate(2) == 0 ? "ITEM_SWORD_SHORT" : "ITEM_AXE";
        SeedRandom(seed);
        CPerson person;
        person.ReadScript("p", nullptr);
        // A copy of the inventory's id, because DeleteInventory below takes the address of the
        // variable it is given.
        int32_t equipment = person.m_role.m_words[ROLE_EQUIPMENT_INVENTORY];
        const CInventory* inventory = g_pItemManager->GetInventory(equipment);
        ASSERT_NE(inventory, nullptr);
        EXPECT_EQ(inventory->GetItemCount(), 1);
        EXPECT_EQ(inventory->CountItemsByName(expected), 1u);
        // Reading a script makes a new equipment inventory each time, so every pass deletes its
        // own.
        g_pItemManager->DeleteInventory(&equipment);
    }
    // The item world is local to this test, so the pointers to it are taken back before it is
    // gone, and the fixture's own magic data is put in place again.
    m_fake.m_engine.m_pMagicData = &m_magic;
    m_fake.m_engine.m_pItemData = nullptr;
    g_pItemTechName = nullptr;
}

TEST_F(PersonScriptTest, TheLevelKeyIsReadAndNotUsed)
{
    SPersonScript low = GuardPersonScript();
    SPersonScript high = low;
    high.keys[2].second = 42;
    // Makes sure that index 2 really is the level key; otherwise the test would change some other
    // key.
    ASSERT_EQ(high.keys[2].first, "level:");
    AddScript("low", low);
    AddScript("high", high);
    CPerson a;
    CPerson b;
    a.ReadScript("low", nullptr);
    b.ReadScript("high", nullptr);
    // Each has its own equipment inventory; nothing else differs.
    EXPECT_NE(a.m_role.m_words[ROLE_EQUIPMENT_INVENTORY], b.m_role.m_words[ROLE_EQUIPMENT_INVENTORY]);
    // The inventory ids are made equal first, because the comparison goes over all bytes of the
    // role data and would stumble on them.
    b.m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = a.m_role.m_words[ROLE_EQUIPMENT_INVENTORY];
    EXPECT_EQ(std::memcmp(&a.m_role, &b.m_role, sizeof(SRoleData)), 0);
}

// One more spell than fits is given for each list. The full battle list does not end the reading,
// since the ward spells stand behind all the bolts and still fill theirs.
TEST_F(PersonScriptTest, EachSpellListTakesTwentySpells)
{
    for (int i = 0; i < 21; ++i)
    {
        // The additional weapon flag does not keep a spell out of the battle list; being aimed at
        // enemies decides.
        m_magic.Add("bolt" + std::to_string(i), SCHOOL_DARK, i % 16, FMT_TARGET_ENEMY | FMT_IS_WEAPON);
        m_magic.Add("ward" + std::to_string(i), SCHOOL_GOD, i % 16, FMT_TARGET_ALLY);
    }
    AddScript("mage", With({{"magic:", {Spells(21, "bolt") + Spells(21, "ward")}}}));
    CPerson person;
    person.ReadScript("mage", nullptr);
    EXPECT_EQ(person.m_battleSpellCount, 20);
    // The spells keep the order of the script, so the last place holds bolt19 and it is bolt20
    // that finds no room.
    EXPECT_EQ(person.m_battleSpells[19].m_pMagic, m_magic.FindMagic("bolt19"));
    EXPECT_EQ(person.m_otherSpellCount, 20);
    EXPECT_EQ(person.m_otherSpells[19], m_magic.FindMagic("ward19"));
}

TEST(PersonWeaponTest, ALevelOffsetMovesTheBoundsOfAWeapon)
{
    // level_offset 3 with bounds 1 and 5: party levels 3 to 7.
    for (int32_t level = 0; level <= 10; ++level)
        EXPECT_EQ(IsWeaponCandidate(1, 5, 3, level), level >= 3 && level <= 7) << level;
    // Without an offset, party level 0 counts like 1 by the same rule, so bounds of 1 to 1 accept
    // it and 2 to 9 do not.
    EXPECT_TRUE(IsWeaponCandidate(1, 1, 0, 0));
    EXPECT_FALSE(IsWeaponCandidate(2, 9, 0, 0));
    // The sum of a bound and the offset does not fit into 32 bits here, and the answer must still
    // be no.
    EXPECT_FALSE(IsWeaponCandidate(INT32_MAX, INT32_MAX, INT32_MAX, 0));
}

TEST(PersonWeaponTest, OfTwoCandidatesTheFirstIsTakenTwiceAsOften)
{
    // Without candidates there is no index to give, so a caller has to check for -1 before using
    // the pick.
    EXPECT_EQ(PickWeaponCandidate(0), -1);
    int first = 0;
    const int draws = 6000;
    for (int seed = 1; seed <= draws; ++seed)
    {
        // The product wraps round in unsigned arithmetic, which is well defined, and spreads
        // neighbouring seeds far apart. As the multiplier is odd, no two of the seeds become
        // equal.
        SeedRandom(static_cast<uint32_t>(seed) * 2654435761u);
        const int32_t pick = PickWeaponCandidate(2);
        ASSERT_TRUE(pick == 0 || pick == 1);
        first += pick == 0;
    }
    // Two thirds of 6000 draws are 4000; the tolerance of 0.03 allows about 180 either way.
    EXPECT_NEAR(static_cast<double>(first) / draws, 2.0 / 3.0, 0.03);
    // One candidate is always taken.
    for (int seed = 1; seed <= 50; ++seed)
    {
        SeedRandom(static_cast<uint32_t>(seed));
        EXPECT_EQ(PickWeaponCandidate(1), 0);
    }
}

TEST(PersonWordTablesTest, RouteTypesAndRelations)
{
    // The values are written as plain numbers, so a change in the order of the constants fails
    // here. Case counts, and a word that isn't known gives 0, the value of STAY.
    const std::pair<const char*, int32_t> routes[] = {
        {"STAY", 0},   {"STAY_ROTATE", 1}, {"MOVED", 2}, {"MOVED_FLIP", 3}, {"RANDOM_RADIUS", 4},
        {"RANDOM", 5}, {"random", 0},      {"", 0},      {"MOVE", 0}};
    for (const auto& [name, value] : routes)
        EXPECT_EQ(RouteTypeFromName(name), value) << name;
    const std::pair<const char*, int32_t> relations[] = {{"VERY_EVIL", 0}, {"EVIL", 1},      {"NEUTRAL", 2},
                                                         {"GOOD", 3},      {"VERY_GOOD", 4}, {"evil", 2},
                                                         {"", 2},          {"BAD", 2}};
    // A word that isn't known, or is written in small letters, gives 2, the value of NEUTRAL.
    for (const auto& [name, value] : relations)
        EXPECT_EQ(ParseRelation(name), value) << name;
}

// Each word of the placement is followed into the field that holds it. The 5 handed to Read
// becomes the person's id.
TEST_F(PersonScriptTest, ThePlacementRecordsWords)
{
    UseTribes({"hero", "wolves", "deer", "traders", "guards"});
    // The path finder needs its map before the person is read, because the person is entered there
    // as the owner of its cell, which the last check asks for.
    m_fake.m_location.Resize(20, 20);
    ASSERT_EQ(g_pPathFinder->Init(&m_fake.m_location), 1);
    CPerson* person = Read(Placement("guard", 7, 9, "DOWN_RIGHT",
                                     {{"literary_name", "3"},
                                      {"route_type", "\"MOVED_FLIP\""},
                                      {"route", "\"ring\""},
                                      {"radius", "6"},
                                      {"color", "\"red\""},
                                      {"delay_min", "100"},
                                      {"delay_max", "200"},
                                      {"tribe", "\"guards\""},
                                      {"scr_dialog", "\"guard_talk\""},
                                      {"scr_inv", "\"guard_goods\""}}),
                           5);
    EXPECT_STREQ(person->m_techName.c_str(), "guard");
    EXPECT_EQ(person->m_cellX, 7);
    EXPECT_EQ(person->m_cellY, 9);
    EXPECT_EQ(person->m_homeX, 7);
    EXPECT_EQ(person->m_homeY, 9);
    // The position is worked out from the cell: column 7 gives 12 * 7 + 6 = 90 and row 9 gives 9 *
    // 9 + 4 = 85.
    EXPECT_EQ(person->m_state.m_x, 12 * 7 + 6);
    EXPECT_EQ(person->m_state.m_y, 9 * 9 + 4);
    EXPECT_EQ(person->m_state.m_direction, 5);
    EXPECT_EQ(person->m_nameId, 3);
    EXPECT_EQ(person->m_nameKind, 0);
    EXPECT_EQ(person->m_routeType, MOVED_FLIP);
    EXPECT_STREQ(person->m_routeName.c_str(), "ring");
    EXPECT_EQ(person->m_routeRadius, 6);
    EXPECT_EQ(person->m_delayMin, 100);
    EXPECT_EQ(person->m_delayMax, 200);
    // "guards" is the fifth name of the tribe list above, and counting starts at 0.
    EXPECT_EQ(person->m_tribe, 4);
    EXPECT_STREQ(person->m_dialogName.c_str(), "guard_talk");
    EXPECT_STREQ(person->m_inventoryScript.c_str(), "guard_goods");
    EXPECT_EQ(person->m_controlMode, 2);
    EXPECT_EQ(person->m_state.m_id, 5);
    EXPECT_EQ(person->m_state.m_hSprite, 1); // the guard's person data id
    EXPECT_EQ(person->m_pResource, &m_personData.m_resources["guard"]->data);
    EXPECT_EQ(person->m_radiusSee, 12);
    EXPECT_EQ(person->m_radiusHear, 6);
    EXPECT_EQ(person->m_fleeing, 0);
    EXPECT_EQ(g_pPathFinder->GetCellOwner(7, 9), 5);
}

TEST_F(PersonScriptTest, APlacementWithoutPositionOrDirectionStandsOnTheFirstCellFacingUp)
{
    // The type has to be in the person data before the person is read, since the mood to flee is
    // set from it during the reading.
    m_personData.Add("deer", 2).data.m_personType = PERSON_TYPE_ANIMAL;
    AddScript("deer", BasicPersonScript("deer"));
    CPerson* person = Read(SSefEntry{"deer", {{"radius", "2"}}}, 3);
    EXPECT_EQ(person->m_cellX, 0);
    EXPECT_EQ(person->m_cellY, 0);
    EXPECT_EQ(person->m_state.m_direction, 0);
    EXPECT_EQ(person->m_routeRadius, 2);
    // Animals and children start in the mood to flee.
    EXPECT_EQ(person->m_fleeing, 1);
    // The default tribe without a tribe list.
    EXPECT_EQ(person->m_tribe, 0);
}

// Two records take the two ways through CreateFromRecord: a person of control mode 2 with a
// technical name, and the hero with control mode 0 and a client.
TEST_F(PersonScriptTest, APendingPersonRecord)
{
    // The order sets the numbers checked below: wolves is 6 and hero is 1.
    UseTribes({"guards", "hero", "deer", "traders", "elves", "orcs", "wolves"});
    SPendingPerson record;
    record.m_techName.Assign("guard");
    record.m_tribeName.Assign("wolves");
    record.m_nameKind = 1;
    record.m_nameId = 3;
    record.m_objectId = 9;
    record.m_controlMode = 2;
    record.m_cellX = 4;
    record.m_cellY = 5;
    record.m_direction = 6;
    record.m_routeName.Assign("round");
    record.m_radius = 7;
    record.m_routeType = RANDOM_RADIUS;
    record.m_delayMin = 10;
    record.m_delayMax = 10000;
    record.m_dialogName.Assign("talk");
    record.m_inventoryScript.Assign("goods");
    record.m_expiry = Time(12, 0, 0, 0);
    auto* person = new CPerson;
    m_loose.push_back(person);
    person->CreateFromRecord(&record);
    EXPECT_STREQ(person->m_techName.c_str(), "guard");
    EXPECT_EQ(person->m_state.m_id, 9);
    EXPECT_EQ(person->m_nameKind, 1);
    EXPECT_EQ(person->m_nameId, 3);
    EXPECT_EQ(person->m_tribe, 6);
    EXPECT_EQ(person->m_controlMode, 2);
    EXPECT_EQ(person->m_cellX, 4);
    // A record has no home of its own, so the cell it stands on becomes the home.
    EXPECT_EQ(person->m_homeY, 5);
    EXPECT_EQ(person->m_state.m_direction, 6);
    EXPECT_STREQ(person->m_routeName.c_str(), "round");
    EXPECT_EQ(person->m_routeType, RANDOM_RADIUS);
    EXPECT_EQ(person->m_delayMax, 10000);
    EXPECT_STREQ(person->m_dialogName.c_str(), "talk");
    // Setting the record's expiry time is enough to switch the expiry on; no flag is set for it
    // above.
    EXPECT_EQ(person->m_hasExpiry, 1);
    EXPECT_EQ(person->m_expiryTime.m_day, 12);
    EXPECT_EQ(person->m_state.m_hSprite, 1);

    // The hero's record: its fixed name, its client and the hero's tribe.
    SPendingPerson hero;
    hero.m_objectId = 0;
    hero.m_client = 0;
    hero.m_controlMode = 0;
    hero.m_cellX = 2;
    hero.m_cellY = 3;
    auto* player = new CPerson;
    m_loose.push_back(player);
    player->CreateFromRecord(&hero);
    EXPECT_STREQ(player->m_techName.c_str(), "Hero");
    EXPECT_EQ(player->m_controlMode, 0);
    EXPECT_EQ(player->m_clientIndex, 0);
    EXPECT_EQ(player->m_tribe, 1);
    EXPECT_NE(player->m_pMonsterStats, nullptr);
    EXPECT_EQ(player->m_pResource, &m_personData.m_hero.data);
    EXPECT_EQ(player->m_state.m_hSprite, 1000);
    EXPECT_EQ(player->m_hSprite2, 1001);
    // Release gives the person data back, which the count of holders for "hero" then shows. The
    // object itself stays in m_loose.
    player->Release();
    EXPECT_EQ(m_personData.Held("hero"), 0);
}

TEST_F(PersonScriptTest, APendingRecordWithABadNameMakesNoPath)
{
    SPendingPerson record;
    record.m_techName.Assign("..");
    record.m_controlMode = 2;
    auto* person = new CPerson;
    // The person is put into the fixture's list before the call that throws, so the pointer isn't
    // lost on the way out.
    m_loose.push_back(person);
    try
    {
        person->CreateFromRecord(&record);
        FAIL() << "no exception";
    }
    catch (const CException& e)
    {
        // The whole text is compared. It holds the bare name and no folder, as the name is refused
        // before a path is made of it.
        EXPECT_STREQ(e.GetMessage(), "Can't open script \"..\"");
    }
}

namespace
{
// The logs are written into the current folder, so each test moves into an empty folder of its own
// and lists what appears there.
class PersonLogTest : public PersonTest
{
  protected:
    void SetUp() override
    {
        PersonTest::SetUp();
        // The process id keeps test programs that run side by side out of each other's folders.
        m_folder = std::filesystem::temp_directory_path() / ("personlog-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        // The old folder must be noted before the change, or there would be no way back in
        // TearDown.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override
    {
        // The base goes first, while the log folder still exists and is current. After that the
        // process leaves the folder, and only then is it removed.
        PersonTest::TearDown();
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_folder);
    }
    std::vector<std::string> Logs() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to compare with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path m_folder;
    std::filesystem::path m_previous;
};
} // namespace

TEST_F(PersonLogTest, EveryPersonOrOnlyOneKeepsALog)
{
    // 256 lets every person keep a log; a person's id, such as the 1 further down, lets only that
    // person keep one.
    d_log_person->SetInt(256);
    EnterTown({Placement("guard", 2, 2), Placement("guard", 6, 2)});
    EXPECT_EQ(Logs(), (std::vector<std::string>{"Person - 'guard' (000).log", "Person - 'guard' (001).log"}));
    // The level is unloaded before its logs are removed, so that the second part starts with an
    // empty folder.
    Server().UnloadLevel();
    for (const std::string& name : Logs())
        std::filesystem::remove(m_folder / name);

    d_log_person->SetInt(1);
    EnterTown({Placement("guard", 2, 2), Placement("guard", 6, 2)});
    EXPECT_EQ(Logs(), (std::vector<std::string>{"Person - 'guard' (001).log"}));
    // The log holds the state texts of the body.
    Person(1)->SetState(PERSON_STATE_TB_STAY, 0, 0);
    // The person goes with its level, and its log is read only after that.
    Server().UnloadLevel();
    std::ifstream in(m_folder / "Person - 'guard' (001).log");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Set state 'PERSON_ANIMATION_TB_STAY'\n"), std::string::npos) << text;
    // The variable is global, so logging is turned off again for the tests that follow.
    d_log_person->SetInt(-1);
}
