// A client's cast requests (events 8 to 11) on a level with the client's hero and
// a guard: the refusals in their order with the text the player is told, the
// requests the world does not bear out (told to nobody), the costs of each mode and
// the item a cast uses up.
#include "ItemPersonFixture.h"
#include "runtime/CVarList.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/MagicDataContainer.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ClientEvents.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/MagicObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace persontest;

namespace
{
constexpr int32_t GUARD = 0;
// Spell ids of the tech names.
constexpr int32_t BOLT = 1;        // real time, indoors, the hero knows it
constexpr int32_t TB_ONLY = 2;     // turn-based only
constexpr int32_t OUTDOOR = 3;     // not indoors
constexpr int32_t AIMED = 4;       // only at a person
constexpr int32_t UNLISTED = 5;    // in no school list
constexpr int32_t UNLEARNT = 6;    // listed, not learnt
constexpr int32_t NO_SPELL = 7;    // a tech name without a record
constexpr int32_t HERO_CELL_X = 3; // the entrance
constexpr int32_t HERO_CELL_Y = 3;

int32_t PixelX(int32_t cell)
{
    return cell * 12 + 6;
}
int32_t PixelY(int32_t cell)
{
    return cell * 9 + 4;
}

// The fixture's spells as the server's effects take them: acquired by id, and each
// school's aura by the host's names.
class CCastingBook final : public CMagicDataContainer
{
  public:
    explicit CCastingBook(CFakeMagicData& spells) : m_spells(spells) {}
    const char* FindBySchool(int32_t, int32_t) override { return nullptr; }
    SMagicRecord* GetMagic(const char* name) override { return m_spells.FindMagic(name); }
    SMagicRecord* AcquireMagic(int32_t id) override { return GetMagic(GetTechName(id)); }
    void ReleaseMagic(const char*) override {}
    const char* GetTechName(int32_t id) override { return m_spells.GetTechName(id); }
    const char* GetVisibilityName(const char* name) override
    {
        static const char* const kAuras[6] = {"vis_gods",       "vis_light",   "vis_nature",
                                              "vis_elementals", "vis_shadows", "vis_dark"};
        const SMagicRecord* spell = GetMagic(name);
        return spell != nullptr && spell->m_school >= 0 && spell->m_school < 6 ? kAuras[spell->m_school]
                                                                               : nullptr;
    }
    SMagicRecord* FindMagic(const char* name) override { return GetMagic(name); }
    const char* GetLitName(const char*) override { return nullptr; }
    const char* GetDescription(const char*) override { return nullptr; }

  private:
    CFakeMagicData& m_spells;
};

class CastRequestTest : public itemtest::ItemPersonTest
{
  protected:
    void SetUp() override
    {
        ItemPersonTest::SetUp();
        gv_in_game->SetInt(1);
        gv_pause->SetInt(0);
        gv_addon->SetInt(0);
        // The hero arrives on the entrance cell itself, as a single player's does.
        gv_is_multiplayer->SetInt(0);
        const uint32_t inside = MAGIC_RT_MODE | MAGIC_ENCLOSED_SPACE;
        Spell("bolt", BOLT, 3, 0, inside);
        Spell("tb_only", TB_ONLY, 3, 1, 0);
        Spell("outdoor", OUTDOOR, 3, 2, MAGIC_RT_MODE);
        Spell("aimed", AIMED, 3, 3, inside | MAGIC_AIMED_CAST);
        Spell("unlisted", UNLISTED, 3, -1, inside);
        Spell("unlearnt", UNLEARNT, 1, 0, inside);
        m_magic.m_techNames[NO_SPELL] = "nothing";
        m_items.Define("ITEM_WAND", 20, T_CROSIER, 1).m_typeWords[0] = BOLT;
        m_items.Define("ITEM_WAND_TB", 21, T_CROSIER, 1).m_typeWords[0] = TB_ONLY;
        SItemRecord& rod = m_items.Define("ITEM_ROD", 22, T_CROSIER, 5);
        rod.m_typeWords[0] = BOLT;
        rod.m_reqLevel = 99;
        // A level of 40 x 30 cells, 80 x 60 sub-cells: room for casts 51 cells away.
        m_fake.m_location.Resize(40, 30);
        SSefFile sef;
        sef.pack = "town";
        sef.persons = {Placement("guard", 2, 2)};
        sef.entrances = {{"0", HERO_CELL_X, HERO_CELL_Y, "DOWN"}};
        for (const char* kind : {"multiplayer", "single"})
            m_fake.m_files.Add(std::string("levels\\") + kind + "\\town\\town.sef", BuildSef(sef));
        Server().EnterLevel("town", 0);
        Frame();
        EXPECT_EQ(Server().ClientConnect(0, "Bo", "10.0.0.7"), 1);
        Server().Clients().SetNextSpawnEntrance("0");
        Server().SpawnClient(0);
        m_hero = Person(Server().Clients().Get(0)->m_personId);
        ASSERT_NE(m_hero, nullptr);
        for (const char* known : {"bolt", "tb_only", "outdoor", "aimed", "unlisted"})
            m_hero->LearnSpell(known);
        m_hero->m_mana = 100;
        // The fixture's game has no hero inventory script: the hero's bag is made here.
        if (m_hero->m_state.m_inventoryId == -1)
            m_hero->m_state.m_inventoryId = Items().CreateInventory();
        ClearMessages();
    }
    void TearDown() override
    {
        gv_in_game->SetInt(0);
        gv_addon->SetInt(0);
        gv_is_multiplayer->SetInt(1);
        m_fake.m_location.m_flags = 0;
        // The round's turn manager is the fixture's, not the server's.
        g_pTurnManager = nullptr;
        ItemPersonTest::TearDown();
    }

    void Spell(const char* name, int32_t id, int32_t school, int32_t index, uint32_t modes)
    {
        SMagicRecord& spell = m_magic.Add(name, school, index, 0);
        spell.m_modeFlags = modes | MAGIC_PLAY_SIMPLE;
        spell.m_visual.m_time = 1000;
        spell.m_baseAP = 6;
        spell.m_baseEP = 12;
        spell.m_techId = id;
        m_magic.m_techNames[id] = name;
    }
    SClientSlot& Slot() { return *Server().Clients().Get(0); }
    void ClearMessages()
    {
        for (int i = 0; i < SClientSlot::ACTIVIZATIONS; ++i)
        {
            Slot().m_activizationTypes[i] = ACT_NONE;
            Slot().m_activizationArgs[i] = -1;
        }
    }
    // The text of the first message queued for the client, -1 for none.
    int32_t Message()
    {
        for (int i = 0; i < SClientSlot::ACTIVIZATIONS; ++i)
            if (Slot().m_activizationTypes[i] == ACT_MESSAGE)
                return Slot().m_activizationArgs[i];
        return -1;
    }
    int32_t Cast(int32_t type, int32_t a, int32_t b, int32_t c)
    {
        return Server().RequestCast(0, a, b, c, type);
    }
    int32_t CastAtCell(int32_t spell, int32_t x, int32_t y)
    {
        return Cast(CEVENT_CAST_AT_POINT, PixelX(x), PixelY(y), spell);
    }
    int32_t Costs(int32_t spell, int32_t* ap)
    {
        const SMagicRecord* record = m_magic.FindMagic(m_magic.m_techNames[spell].c_str());
        *ap = g_pRoleSystem->GetSpellApCost(HeroId(), record);
        return g_pRoleSystem->GetSpellEnergyCost(HeroId(), record);
    }
    int32_t HeroId() const { return m_hero->m_state.m_id; }
    int32_t GiveHero(const char* name, uint32_t quantity = 1)
    {
        return Give(m_hero->m_state.m_inventoryId, name, quantity);
    }

    CPerson* m_hero = nullptr;
};

// Every refusal in its order, each case also failing every later check: the first
// failing check decides, and a refusal takes nothing.
TEST_F(CastRequestTest, EachRefusalComesInItsOrderAndTakesNothing)
{
    struct SCase
    {
        const char* what;
        std::function<void()> setUp;
        int32_t type;
        int32_t spell;     // or the item's name below
        const char* item;  // an item cast of this item in the hero's inventory
        int32_t cellsAway; // the point's distance along the row
        int32_t message;
    };
    auto poor = [this] { m_hero->m_mana = 0; };
    auto indoors = [this]
    {
        m_fake.m_location.m_flags = 1;
        m_hero->m_mana = 0;
    };
    auto addon = [] { gv_addon->SetInt(1); };
    const SCase cases[] = {
        {"turn-based only in real time", indoors, CEVENT_CAST_AT_POINT, TB_ONLY, nullptr, 60, 171},
        {"an item's turn-based spell", indoors, CEVENT_ITEM_CAST_AT_POINT, 0, "ITEM_WAND_TB", 60, 171},
        {"outdoors only, indoors", indoors, CEVENT_CAST_AT_POINT, OUTDOOR, nullptr, 60, 172},
        {"aimed only, at a point", poor, CEVENT_CAST_AT_POINT, AIMED, nullptr, 60, 173},
        {"too far", poor, CEVENT_CAST_AT_POINT, BOLT, nullptr, 51, 174},
        {"too little energy", poor, CEVENT_CAST_AT_POINT, BOLT, nullptr, 5, 176},
        {"an item's requirements with the add-on rules", addon, CEVENT_ITEM_CAST_AT_POINT, 0, "ITEM_ROD", 60,
         196},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearMessages();
        m_hero->m_mana = 100;
        m_fake.m_location.m_flags = 0;
        gv_addon->SetInt(0);
        c.setUp();
        const int32_t item = c.item != nullptr ? GiveHero(c.item) : -1;
        const int32_t mana = m_hero->m_mana;
        const std::size_t events = m_fake.m_effects.size();
        const int32_t x = std::min(HERO_CELL_X + c.cellsAway, 79);
        EXPECT_EQ(Cast(c.type, PixelX(x), PixelY(HERO_CELL_Y), c.item != nullptr ? item : c.spell), 0);
        EXPECT_EQ(Message(), c.message);
        EXPECT_EQ(m_hero->m_mana, mana);
        EXPECT_EQ(m_fake.m_effects.size(), events);
        if (item != -1)
        {
            EXPECT_NE(Items().GetItem(item), nullptr);
            Items().GetInventory(m_hero->m_state.m_inventoryId)->DeleteItem(item);
        }
    }
}

TEST_F(CastRequestTest, InTurnsActionPointsAreTestedBeforeEnergyAndBothArePaid)
{
    int32_t ap = 0;
    const int32_t energy = Costs(BOLT, &ap);
    ASSERT_GT(ap, 0);
    ASSERT_GT(energy, 0);
    StartRound(HeroId());
    m_hero->m_ap = ap - 1;
    m_hero->m_mana = 0;
    EXPECT_EQ(CastAtCell(BOLT, 5, 5), 0);
    EXPECT_EQ(Message(), 175);
    EXPECT_EQ(m_hero->m_ap, ap - 1);

    ClearMessages();
    m_hero->m_ap = ap + 2;
    m_hero->m_mana = energy + 3;
    EXPECT_EQ(CastAtCell(BOLT, 5, 5), 1);
    EXPECT_EQ(Message(), -1);
    EXPECT_EQ(m_hero->m_ap, 2);
    EXPECT_EQ(m_hero->m_mana, 3);

    // Another's turn: nothing at all.
    m_turns.m_currentActor = GUARD;
    EXPECT_EQ(CastAtCell(BOLT, 5, 5), 0);
    EXPECT_EQ(Message(), -1);
    EXPECT_EQ(m_hero->m_mana, 3);
}

TEST_F(CastRequestTest, InRealTimeOnlyEnergyIsTestedAndTaken)
{
    int32_t ap = 0;
    const int32_t energy = Costs(BOLT, &ap);
    m_hero->m_ap = 0;
    m_hero->m_mana = energy;
    EXPECT_EQ(CastAtCell(BOLT, 5, 5), 1);
    EXPECT_EQ(m_hero->m_mana, 0);
    EXPECT_EQ(m_hero->m_ap, 0);
    EXPECT_EQ(Message(), -1);
}

// The straight-line distance in whole cells, its fraction cut off.
TEST_F(CastRequestTest, TheRangeIsFiftyWholeCellsInAStraightLine)
{
    struct SCase
    {
        int32_t dx;
        int32_t dy;
        int32_t result;
    };
    const SCase cases[] = {
        {50, 0, 1},  // 50 cells
        {50, 10, 1}, // 50.99 cells
        {51, 0, 0},  // 51 cells
        {36, 36, 1}, // 50.9 cells along the diagonal
        {37, 36, 0}, // 51.6
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        ClearMessages();
        m_hero->m_mana = 100;
        EXPECT_EQ(CastAtCell(BOLT, HERO_CELL_X + c.dx, HERO_CELL_Y + c.dy), c.result);
        EXPECT_EQ(Message(), c.result == 1 ? -1 : 174);
        // The same on a person standing there.
        ClearMessages();
        m_hero->m_mana = 100;
        Person(GUARD)->SetCell(HERO_CELL_X + c.dx, HERO_CELL_Y + c.dy, 0);
        EXPECT_EQ(Cast(CEVENT_CAST_AT_OBJECT, GUARD, 0, BOLT), c.result);
        EXPECT_EQ(Message(), c.result == 1 ? -1 : 174);
    }
}

// What the world does not bear out ends the request with nothing told and
// nothing taken.
TEST_F(CastRequestTest, RequestsTheWorldDoesNotBearOutAreDroppedSilently)
{
    const int32_t held = GiveHero("ITEM_WAND");
    const int32_t foreign = Give(Person(GUARD)->m_state.m_inventoryId, "ITEM_WAND");
    const int32_t loose = Give(Items().CreateInventory(), "ITEM_WAND");
    ASSERT_NE(foreign, -1);
    ASSERT_NE(loose, -1);
    struct SCase
    {
        const char* what;
        int32_t type;
        int32_t a;
        int32_t b;
        int32_t c;
    };
    const SCase cases[] = {
        {"no spell id", CEVENT_CAST_AT_POINT, PixelX(5), PixelY(5), -1},
        {"a spell id of no tech name", CEVENT_CAST_AT_POINT, PixelX(5), PixelY(5), 99},
        {"a tech name of no record", CEVENT_CAST_AT_POINT, PixelX(5), PixelY(5), NO_SPELL},
        {"a spell the hero has not learnt", CEVENT_CAST_AT_POINT, PixelX(5), PixelY(5), UNLEARNT},
        {"a spell in no school list", CEVENT_CAST_AT_POINT, PixelX(5), PixelY(5), UNLISTED},
        {"a point left of the grid", CEVENT_CAST_AT_POINT, -12, PixelY(5), BOLT},
        {"a point below the grid", CEVENT_CAST_AT_POINT, PixelX(5), 60 * 9, BOLT},
        {"no such object", CEVENT_CAST_AT_OBJECT, 200, 0, BOLT},
        {"an id past the table", CEVENT_CAST_AT_OBJECT, 300, 0, BOLT},
        {"an item of another person", CEVENT_ITEM_CAST_AT_OBJECT, GUARD, 0, foreign},
        {"an item of no person", CEVENT_ITEM_CAST_AT_POINT, PixelX(5), PixelY(5), loose},
        {"no such item", CEVENT_ITEM_CAST_AT_POINT, PixelX(5), PixelY(5), 9999},
        {"another event type", CEVENT_USE_ITEM, GUARD, 0, held},
    };
    // With the add-on rules a foreign item would otherwise be told its requirements.
    gv_addon->SetInt(1);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Cast(c.type, c.a, c.b, c.c), 0);
        EXPECT_EQ(Message(), -1);
        EXPECT_EQ(m_hero->m_mana, 100);
    }
    gv_addon->SetInt(0);
    EXPECT_NE(Items().GetItem(foreign), nullptr);
    EXPECT_NE(Items().GetItem(loose), nullptr);

    // A non-person target, and a client without a person or of another slot.
    servertest::CTestObject* thing = Add(OBJECT_ITEM);
    EXPECT_EQ(Cast(CEVENT_CAST_AT_OBJECT, thing->m_state.m_id, 0, BOLT), 0);
    EXPECT_EQ(Server().RequestCast(1, PixelX(5), PixelY(5), BOLT, CEVENT_CAST_AT_POINT), 0);
    EXPECT_EQ(m_hero->m_mana, 100);
    EXPECT_EQ(Message(), -1);
}

TEST_F(CastRequestTest, OnlyALivingHeroCasts)
{
    m_hero->m_hp = 0;
    EXPECT_EQ(CastAtCell(BOLT, 5, 5), 0);
    m_hero->m_hp = 10;
    m_hero->m_isZombie = 1;
    EXPECT_EQ(CastAtCell(BOLT, 5, 5), 0);
    m_hero->m_isZombie = 0;
    // The slot naming an object that is no person.
    servertest::CTestObject* thing = Add(OBJECT_ITEM);
    const int32_t own = Slot().m_personId;
    Slot().m_personId = thing->m_state.m_id;
    EXPECT_EQ(CastAtCell(BOLT, 5, 5), 0);
    Slot().m_personId = own;
    EXPECT_EQ(m_hero->m_mana, 100);
    EXPECT_EQ(Message(), -1);
    EXPECT_EQ(CastAtCell(BOLT, 5, 5), 1);
}

// An item costs nothing, goes whole whatever its stack, and every client hears of
// it; the add-on rules ask for its requirements, the classic rules never.
TEST_F(CastRequestTest, AnItemCastIsFreeAndUsesUpTheWholeStack)
{
    m_hero->m_mana = 0;
    StartRound(HeroId());
    m_hero->m_ap = 0;
    const int32_t rod = GiveHero("ITEM_ROD", 3);
    ASSERT_NE(rod, -1);
    const CItem* item = Items().GetItem(rod);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->m_quantity, 3);
    const int32_t techIndex = item->m_techIndex;
    EXPECT_EQ(Cast(CEVENT_ITEM_CAST_AT_OBJECT, GUARD, 0, rod), 1);
    EXPECT_EQ(Items().GetItem(rod), nullptr);
    EXPECT_EQ(Message(), -1);
    EXPECT_EQ(m_hero->m_mana, 0);
    EXPECT_EQ(m_hero->m_ap, 0);
    EXPECT_EQ(Events(GAME_EVENT_ITEM_USED),
              std::vector<std::string>{std::to_string(HeroId()) + " " + std::to_string(techIndex)});
}

TEST_F(CastRequestTest, AnItemInTheEquipmentCastsToo)
{
    const int32_t equipment = m_hero->m_role.m_words[ROLE_EQUIPMENT_INVENTORY];
    ASSERT_NE(Items().GetInventory(equipment), nullptr);
    const int32_t wand = Give(equipment, "ITEM_WAND");
    EXPECT_EQ(Cast(CEVENT_ITEM_CAST_AT_POINT, PixelX(6), PixelY(6), wand), 1);
    EXPECT_EQ(Items().GetItem(wand), nullptr);
}

TEST_F(CastRequestTest, TheCastReleasesTheTalkPartner)
{
    m_hero->m_partnerId = GUARD;
    Person(GUARD)->m_partnerId = HeroId();
    EXPECT_EQ(Cast(CEVENT_CAST_AT_OBJECT, HeroId(), 0, BOLT), 1);
    EXPECT_EQ(m_hero->m_partnerId, -1);
}

// The spell starts once the caster's aura of its school has played; on oneself it
// starts at once with no aura, and a school without an aura spell waits for none.
TEST_F(CastRequestTest, TheAuraPlaysFirstButNotOnTheCasterItself)
{
    CCastingBook book(m_magic);
    m_fake.m_engine.m_pMagicData = &book;
    SMagicRecord& aura = m_magic.Add("vis_elementals", 3, -1, FMT_IS_EFFECT);
    aura.m_modeFlags = MAGIC_PLAY_SIMPLE;
    aura.m_timeApply = 300;
    aura.m_visual.m_time = 300;
    aura.m_techId = 20;
    m_magic.m_techNames[20] = "vis_elementals";
    m_hero->LearnSpell("unlearnt");
    const auto effects = [this]
    {
        std::vector<std::pair<std::string, uint32_t>> made;
        for (int32_t id = 0; id < 256; ++id)
            if (const CMagicObject* effect = CMagicObject::FromObject(Server().Objects().Get(id)))
                if (effect->m_isZombie == 0 && effect->m_pSpell != nullptr)
                    made.emplace_back(effect->m_pSpell->m_name.c_str(), effect->m_delay);
        return made;
    };
    using SMade = std::vector<std::pair<std::string, uint32_t>>;
    EXPECT_EQ(Cast(CEVENT_CAST_AT_OBJECT, HeroId(), 0, BOLT), 1);
    EXPECT_EQ(effects(), (SMade{{"bolt", 0}}));
    Frames(30);
    EXPECT_EQ(effects(), SMade{});

    // The frames hold the energy to the hero's maximum.
    m_hero->m_mana = 100;
    EXPECT_EQ(Cast(CEVENT_CAST_AT_OBJECT, GUARD, 0, BOLT), 1);
    EXPECT_EQ(effects(), (SMade{{"vis_elementals", 0}, {"bolt", 300}}));
    Frames(30);

    // The light has no aura spell here: the spell starts at once.
    m_hero->m_mana = 100;
    EXPECT_EQ(CastAtCell(UNLEARNT, 6, 6), 1);
    EXPECT_EQ(effects(), (SMade{{"unlearnt", 0}}));
    m_fake.m_engine.m_pMagicData = &m_magic;
}
} // namespace
