// The demo game as a player meets it, read from a copy of demo/ by the game's own
// loaders: every item of its archive can be had, every spell the hero can learn is
// cast where the levels let it be, and the hero of the headless client beats each
// bandit in turns within ten rounds when the rules' draws go against him.
#include "ItemPersonFixture.h"
#include "TestSupport.h"
#include "gamedata/HostItemSpecials.h"
#include "gamedata/MagicData.h"
#include "runtime/ByteReader.h"
#include "runtime/CVarList.h"
#include "runtime/Deflate.h"
#include "runtime/NameTable.h"
#include "runtime/Random.h"
#include "runtime/Script.h"
#include "runtime/api/MagicDataContainer.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ClientEvents.h"
#include "server/items/InventoryScript.h"
#include "server/rules/Damage.h"
#include "server/rules/ServerRoleSystem.h"
#include "tools/datatool/PakWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace persontest;

namespace
{
constexpr int32_t HERO_CELL_X = 3;
constexpr int32_t HERO_CELL_Y = 3;
constexpr int32_t BANDIT = 0;
constexpr int ROUNDS = 10;
// A search this long meets every outcome a blow or a spell can have.
constexpr uint32_t SEEDS = 4000;
constexpr int32_t REFUSE_OUTDOOR_ONLY = 172;
constexpr int32_t REFUSE_ENERGY = 176;

// The members of a .pak archive by stored name; a member the archive cannot hold
// whole ends the reading with what came before it.
std::map<std::string, std::string> ReadPak(const std::string& path)
{
    std::map<std::string, std::string> members;
    std::string bytes;
    if (!ReadBinaryFile(path, bytes) || bytes.size() < 12 || bytes.compare(0, 4, "PAK ") != 0)
        return members;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    auto u32 = [&](std::size_t at) -> int64_t { return at + 4 <= size ? int64_t{LoadU32(data + at)} : -1; };
    const int64_t count = u32(8);
    std::size_t at = 12;
    for (int64_t i = 0; i < count; ++i)
    {
        const int64_t length = u32(at);
        if (length < 0 || at + 4 + static_cast<std::size_t>(length) + 8 > size)
            break;
        const std::string name = bytes.substr(at + 4, static_cast<std::size_t>(length));
        at += 4 + static_cast<std::size_t>(length);
        const int64_t raw = u32(at);
        const int64_t offset = u32(at + 4);
        at += 8;
        const int64_t packed = offset >= 0 ? u32(static_cast<std::size_t>(offset)) : -1;
        if (raw < 0 || packed < 0)
            break;
        const std::size_t body = static_cast<std::size_t>(offset) + 4;
        std::string member(static_cast<std::size_t>(raw), '\0');
        if (packed == 0 && body + member.size() <= size)
            member.assign(bytes, body, member.size());
        else if (packed == 1)
        {
            const int64_t stream = u32(body);
            if (stream < 0 || body + 4 + static_cast<std::size_t>(stream) > size ||
                !ZlibDecompress(data + body + 4, static_cast<std::size_t>(stream), member.data(),
                                member.size()))
                break;
        }
        else
            break;
        members[name] = member;
    }
    return members;
}

// A game path of a file of the game folder: backslashes between its folders.
std::string GamePath(std::string relative)
{
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return relative;
}

// What one fight came to.
struct SFight
{
    bool won = false;
    int rounds = 0;
    int blows = 0;
    int heals = 0;
    int heroLife = 0;
};

class DemoBalanceTest : public itemtest::ItemPersonTest
{
  protected:
    void SetUp() override
    {
        ItemPersonTest::SetUp();
        gv_in_game->SetInt(1);
        gv_pause->SetInt(0);
        gv_addon->SetInt(0);
        testing_support::CopyDemoGame(m_dir, "");
        // The game's archives and loose files, as its file system would show them.
        for (const char* pak : {"base.pak", "persons.pak", "levels.pak", "items.pak"})
            for (auto& [name, bytes] : ReadPak(m_dir.File(std::string("Data/") + pak)))
                m_archives[name] = bytes;
        for (auto& [name, bytes] : m_archives)
            m_fake.m_files.Add(name, bytes);
        for (const char* loose :
             {"scripts/magic.scr", "scripts/magic_schools.scr", "scripts/item_class_specials/specials.scr",
              "scripts/item_class_specials/init.scr"})
            m_fake.m_files.AddFromDisk(GamePath(loose), m_dir.File(loose));
        m_specials = std::make_unique<CHostItemSpecials>();
        m_specials->LoadSpecials("scripts\\item_class_specials\\specials.scr");
        m_specials->LoadInit("scripts\\item_class_specials\\init.scr");
        m_magicData = std::make_unique<CMagicData>();
        m_magicData->Init(m_specials.get());
        m_fake.m_engine.m_pMagicData = m_magicData.get();
        m_personData.Add("bandit", 2);
        ASSERT_EQ(m_archives.count("scripts\\persons\\bandit.scr"), 1u);
        AddScriptText("bandit", m_archives["scripts\\persons\\bandit.scr"]);
    }
    void TearDown() override
    {
        gv_in_game->SetInt(0);
        m_fake.m_location.m_flags = 0;
        m_fake.m_engine.m_pMagicData = &m_magic;
        m_magicData.reset();
        m_specials.reset();
        ItemPersonTest::TearDown();
    }

    // A level of the bandit with the hero of client 0 at its entrance: the hero the
    // headless client asks for, every attribute 10 and nothing else.
    void EnterWithHero()
    {
        m_fake.m_location.Resize(40, 30);
        SSefFile sef;
        sef.pack = "town";
        sef.persons = {Placement("bandit", 6, 3, "LEFT", {{"tribe", "\"bandits\""}})};
        sef.entrances = {{"0", HERO_CELL_X, HERO_CELL_Y, "DOWN"}};
        for (const char* kind : {"multiplayer", "single"})
            m_fake.m_files.Add(std::string("levels\\") + kind + "\\town\\town.sef", BuildSef(sef));
        Server().EnterLevel("town", 0);
        Frame();
        ASSERT_EQ(Server().ClientConnect(0, "Noname", "loopback"), 1);
        SRoleData& asked = Server().Clients().Get(0)->m_roleDataIn;
        asked = SRoleData{};
        for (int32_t i = ROLE_STRENGTH; i < ROLE_STRENGTH + int32_t{ATTRIBUTE_COUNT}; ++i)
            asked.m_words[i] = 10;
        Server().Clients().SetNextSpawnEntrance("0");
        Server().SpawnClient(0);
        m_hero = Person(Server().Clients().Get(0)->m_personId);
        ASSERT_NE(m_hero, nullptr);
        ASSERT_NE(Person(BANDIT), nullptr);
    }
    CPerson& Hero() { return *m_hero; }
    CPerson& Bandit() { return *Person(BANDIT); }
    int32_t Id(const CPerson& person) const { return person.m_state.m_id; }

    // One blow of the real resolution on the first seed whose draws give an
    // outcome the test accepts; the target takes the record as a blow's target does.
    SDamageRecord Blow(CPerson& attacker, CPerson& target,
                       const std::function<bool(const SDamageRecord&)>& wanted)
    {
        const int32_t ap = attacker.m_ap;
        const int32_t request[5] = {Id(attacker), Id(target), IMPACT_CRUSHING, 0, 0};
        for (uint32_t seed = 1; seed <= SEEDS; ++seed)
        {
            SeedRandom(seed);
            SDamageRecord record{};
            attacker.m_ap = ap;
            if (g_pRoleSystem->ResolveHit(request, &record) == 1 && wanted(record))
            {
                target.ReceiveDamage(&record);
                return record;
            }
        }
        ADD_FAILURE() << "no draws give the blow asked for";
        attacker.m_ap = 0;
        return SDamageRecord{};
    }
    // The least and the most a landed blow takes over every draw.
    std::pair<int32_t, int32_t> LandedRange(CPerson& attacker, CPerson& target)
    {
        const int32_t ap = attacker.m_ap;
        const int32_t request[5] = {Id(attacker), Id(target), IMPACT_CRUSHING, 0, 0};
        int32_t least = INT32_MAX, most = INT32_MIN;
        for (uint32_t seed = 1; seed <= SEEDS; ++seed)
        {
            SeedRandom(seed);
            SDamageRecord record{};
            attacker.m_ap = ap;
            if (g_pRoleSystem->ResolveHit(request, &record) == 1 && (record.m_flags & HIT_LANDED) != 0)
            {
                least = std::min(least, record.m_amount);
                most = std::max(most, record.m_amount);
            }
        }
        attacker.m_ap = ap;
        return {least, most};
    }

    // Ten rounds at most, by initiative: the hero heals with the light when the
    // bandit's next blow could end him and strikes with the points left, each
    // landed blow taking the least it can, except that its first `misses` blows
    // miss (or, with `fumbles`, fumble, which ends the hero's turn); the bandit's
    // every blow lands with the most it can take. Between rounds the game clock
    // moves on a round and both regenerate as the frame would let them.
    SFight Fight(int misses, bool fumbles, int32_t least, int32_t most)
    {
        SFight fight;
        const SMagicRecord* heal = m_magicData->FindMagic("heal_light");
        if (heal == nullptr)
        {
            ADD_FAILURE() << "no heal_light";
            return fight;
        }
        const int32_t heroId = Id(Hero());
        const int32_t healAp = g_pRoleSystem->GetSpellApCost(heroId, heal);
        const int32_t healEnergy = g_pRoleSystem->GetSpellEnergyCost(heroId, heal);
        // Equal initiatives act in no set order: the bandit is taken first then.
        const bool heroFirst =
            g_pRoleSystem->GetInitiativeOf(heroId) > g_pRoleSystem->GetInitiativeOf(BANDIT);
        auto heroTurn = [&]
        {
            Hero().StartTurn();
            if (Hero().m_hp <= most && Hero().m_mana >= healEnergy && Hero().m_ap >= healAp)
            {
                SDamageRecord record{heroId, heroId, 0, 0, 0};
                g_pRoleSystem->ResolveSpellHit(heal, &record);
                Hero().ReceiveDamage(&record);
                Hero().m_ap -= healAp;
                Hero().m_mana -= healEnergy;
                ++fight.heals;
            }
            while (Bandit().m_hp > 0 && Hero().m_ap >= g_pRoleSystem->GetAttackApCost(heroId))
            {
                ++fight.blows;
                if (misses > 0)
                {
                    --misses;
                    const uint32_t failure = fumbles ? HIT_CRITICAL_MISS : HIT_MISSED;
                    Blow(Hero(), Bandit(),
                         [&](const SDamageRecord& r) { return (r.m_flags & failure) != 0; });
                    continue;
                }
                Blow(Hero(), Bandit(),
                     [&](const SDamageRecord& r)
                     { return (r.m_flags & HIT_LANDED) != 0 && r.m_amount == least; });
            }
        };
        auto banditTurn = [&]
        {
            Bandit().StartTurn();
            while (Hero().m_hp > 0 && Bandit().m_ap >= g_pRoleSystem->GetAttackApCost(BANDIT))
                Blow(Bandit(), Hero(),
                     [&](const SDamageRecord& r)
                     { return (r.m_flags & HIT_LANDED) != 0 && r.m_amount == most; });
        };
        for (int round = 1; round <= ROUNDS; ++round)
        {
            // The clock runs on from fight to fight, a game minute a round.
            ++m_minutes;
            const SGameTime now = Time(1, 12 + m_minutes / 60, m_minutes % 60, 0);
            g_pRoleSystem->UpdateRegeneration(heroId, &now);
            g_pRoleSystem->UpdateRegeneration(BANDIT, &now);
            fight.rounds = round;
            for (int turn = 0; turn < 2; ++turn)
            {
                (turn == 0) == heroFirst ? heroTurn() : banditTurn();
                if (Bandit().m_hp <= 0 || Hero().m_hp <= 0)
                    break;
            }
            if (Bandit().m_hp <= 0 || Hero().m_hp <= 0)
                break;
        }
        fight.won = Bandit().m_hp <= 0 && Hero().m_hp > 0;
        fight.heroLife = Hero().m_hp;
        return fight;
    }
    // The fight again from full life, energy and a fresh bandit.
    SFight Refight(int misses, bool fumbles, int32_t least, int32_t most)
    {
        Hero().m_hp = g_pRoleSystem->GetMaxLife(Id(Hero()));
        Hero().m_mana = g_pRoleSystem->GetMaxEnergy(Id(Hero()));
        Bandit().m_hp = g_pRoleSystem->GetMaxLife(BANDIT);
        return Fight(misses, fumbles, least, most);
    }

    testing_support::CTempDir m_dir;
    std::map<std::string, std::string> m_archives;
    std::unique_ptr<CHostItemSpecials> m_specials;
    std::unique_ptr<CMagicData> m_magicData;
    CPerson* m_hero = nullptr;
    int32_t m_minutes = 0;
};
} // namespace

TEST_F(DemoBalanceTest, EveryItemOfTheArchiveLiesWhereThePlayerCanTakeIt)
{
    CNameTable techNames(8);
    ASSERT_EQ(techNames.LoadSDB("sdb\\items\\tech_names.sdb"), 1);
    // What the hero starts with and what the chest of the demo level holds, which
    // he empties: nothing else of the demo is sure to come his way.
    ASSERT_NE(m_archives["levels\\single\\demo\\demo.sef"].find("inv_name \"demo_chest\""),
              std::string::npos);
    std::set<std::string> reachable;
    for (const char* script : {"hero_items", "demo_chest"})
    {
        const std::string path = std::string("scripts/inventory/") + script + ".inv";
        const std::string text = m_dir.Read(path);
        CInventoryScript inventory;
        ASSERT_TRUE(inventory.Parse(text.c_str())) << path;
        for (const SInventoryLine& line : inventory.m_lines)
            if (line.m_chance >= 100 && line.m_minQuantity >= 1)
                reachable.insert(line.m_techName.c_str());
    }
    int items = 0;
    for (const auto& [name, bytes] : m_archives)
    {
        const std::string prefix = "items\\data\\";
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        ++items;
        const uint32_t number = static_cast<uint32_t>(std::stoul(name.substr(prefix.size())));
        const char* techName = techNames.GetNamePtr(number);
        ASSERT_NE(techName, nullptr) << name;
        EXPECT_EQ(reachable.count(techName), 1u)
            << techName << " (" << name << ") lies nowhere a player reaches";
    }
    EXPECT_GE(items, 5);
}

TEST_F(DemoBalanceTest, EverySpellTheHeroLearnsIsCastInEachLevelThatAllowsIt)
{
    EnterWithHero();
    // The spells of the schools' lists, as the console's use_all_magic teaches them;
    // the schools' auras are effects, never cast.
    std::vector<const SMagicRecord*> spells;
    for (int32_t school = 0; school < 6; ++school)
        for (int32_t index = 0; index < 16; ++index)
            if (const char* name = m_magicData->FindBySchool(school, index))
                if (const SMagicRecord* spell = m_magicData->FindMagic(name);
                    spell != nullptr && (spell->m_typeFlags & FMT_IS_EFFECT) == 0)
                {
                    spells.push_back(spell);
                    Hero().LearnSpell(name);
                }
    std::set<std::string> names;
    for (const SMagicRecord* spell : spells)
        names.insert(spell->m_name.c_str());
    EXPECT_EQ(names, (std::set<std::string>{"fireball", "heal_light"}));

    // Each level of the archive by its settings' "internal_location:"; a spell cast
    // with no energy left passes every check of the place and is refused only then.
    std::map<std::string, bool> levels;
    for (const auto& [name, text] : m_archives)
    {
        const std::string prefix = "levels\\single\\";
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".sef") != 0)
            continue;
        CScript script;
        script.SetMemory(text.c_str(), static_cast<uint32_t>(text.size()));
        levels[name] = script.FindToken("internal_location:", 1, 1) && script.GetInt() != 0;
    }
    EXPECT_EQ(levels.count("levels\\single\\demo\\demo.sef"), 1u);
    EXPECT_EQ(levels.count("levels\\single\\road\\road.sef"), 1u);
    for (const auto& [level, internal] : levels)
        for (const SMagicRecord* spell : spells)
        {
            const bool enclosed = (spell->m_modeFlags & MAGIC_ENCLOSED_SPACE) != 0;
            // The level as it is, and an indoor one: the fire ball is for the open.
            for (const bool indoors : {internal, true})
            {
                m_fake.m_location.m_flags = indoors ? 1 : 0;
                SClientSlot& slot = *Server().Clients().Get(0);
                for (int i = 0; i < SClientSlot::ACTIVIZATIONS; ++i)
                {
                    slot.m_activizationTypes[i] = ACT_NONE;
                    slot.m_activizationArgs[i] = -1;
                }
                Hero().m_mana = 0;
                Server().RequestCast(0, BANDIT, 0, spell->m_techId, CEVENT_CAST_AT_OBJECT);
                int32_t message = -1;
                for (int i = 0; i < SClientSlot::ACTIVIZATIONS && message == -1; ++i)
                    if (slot.m_activizationTypes[i] == ACT_MESSAGE)
                        message = slot.m_activizationArgs[i];
                const bool refused = indoors && !enclosed;
                EXPECT_EQ(message, refused ? REFUSE_OUTDOOR_ONLY : REFUSE_ENERGY)
                    << spell->m_name.c_str() << " in " << level << (indoors ? " (indoors)" : "");
                // The road is where the fire ball burns its bandit.
                if (!indoors && level.find("road") != std::string::npos)
                {
                    EXPECT_FALSE(refused) << spell->m_name.c_str() << " cannot be cast on the road";
                }
            }
        }
}

TEST_F(DemoBalanceTest, TheHeroBeatsEachBanditWithinTenRoundsOfTheWorstDraws)
{
    EnterWithHero();
    const int32_t heroId = Id(Hero());
    // The town's bandit and the road's are one person of the archive; the road's
    // first meets the fire ball, which must leave it alive for its turns.
    for (const char* level : {"levels\\single\\demo\\demo.sef", "levels\\single\\road\\road.sef"})
        EXPECT_NE(m_archives[level].find("name: \"bandit\""), std::string::npos) << level;
    const int32_t banditLife = g_pRoleSystem->GetMaxLife(BANDIT);
    const SMagicRecord* fireball = m_magicData->FindMagic("fireball");
    ASSERT_NE(fireball, nullptr);
    int32_t burnt = 0;
    for (uint32_t seed = 1; seed <= SEEDS; ++seed)
    {
        SeedRandom(seed);
        SDamageRecord record{heroId, BANDIT, 0, 0, 0};
        g_pRoleSystem->ResolveSpellHit(fireball, &record);
        burnt = std::max(burnt, record.m_amount);
    }
    EXPECT_GT(burnt, 0);
    EXPECT_LT(burnt, banditLife) << "a fire ball can kill the road's bandit before its turns";

    // The bandit knows no spell to heal itself with and never runs from the hero,
    // so that between rounds it only regenerates, as the frame lets it.
    EXPECT_EQ(Bandit().m_otherSpellCount, 0);
    EXPECT_EQ(Bandit().m_escapeHP, 0);

    // No blow is sure to land whatever the attributes: the chance to hit stops at
    // 90 in a hundred and the armour may block. So the misses are bounded: the
    // hero's blows that land take the least they can, the bandit's all land with
    // their most, and the hero must still win with a good share of his blows lost.
    Hero().StartTurn();
    Bandit().StartTurn();
    const auto [heroLeast, heroMost] = LandedRange(Hero(), Bandit());
    const auto [banditLeast, banditMost] = LandedRange(Bandit(), Hero());
    const int32_t blowsPerRound =
        g_pRoleSystem->GetMaxActionPoints(heroId, 0) / g_pRoleSystem->GetAttackApCost(heroId);
    ASSERT_GE(blowsPerRound, 1);

    const SFight clean = Refight(0, false, heroLeast, banditMost);
    ASSERT_TRUE(clean.won) << "rounds " << clean.rounds << ", hero's life " << clean.heroLife;
    int misses = 0;
    while (misses < 2 * ROUNDS * blowsPerRound && Refight(misses + 1, false, heroLeast, banditMost).won)
        ++misses;
    int fumbles = 0;
    while (fumbles < ROUNDS && Refight(fumbles + 1, true, heroLeast, banditMost).won)
        ++fumbles;
    std::printf("bandit: life %d, burnt at most %d; hero's landed blow %d..%d, bandit's %d..%d; "
                "%d blows a round; worst fight won in %d rounds (%d blows, %d heals, hero left with %d); "
                "misses it bears %d, fumbles %d\n",
                banditLife, burnt, heroLeast, heroMost, banditLeast, banditMost, blowsPerRound, clean.rounds,
                clean.blows, clean.heals, clean.heroLife, misses, fumbles);
    // The margin: the hero may lose a quarter of the blows ten rounds give him, or
    // fumble in two of his turns, and still win; and the bandit is no straw man:
    // the worst fight lasts more than two rounds.
    EXPECT_GE(misses * 4, ROUNDS * blowsPerRound);
    EXPECT_GE(fumbles, 2);
    EXPECT_GT(clean.rounds, 2);
}
