// The rules object's facts from persons and their worn items: the weapon and the
// second-hand item of each hand, the armour pieces, conditions and charges, life
// and energy, carried weight, curses, the requirements of an item in their own
// order, the removal of worn items a person may no longer use, the use-item
// scripts and summoned creatures.
#include "RulesWorldFixture.h"
#include "server/core/ClientSlot.h"
#include "server/script/ScriptVariables.h"

#include <gtest/gtest.h>

using rulestest::RulesWorldTest;

namespace
{
class RuleServicesTest : public RulesWorldTest
{
};

TEST_F(RuleServicesTest, EachHandFindsItsWeaponAndSecondHandItem)
{
    CServerRoleSystem& rules = *g_pRoleSystem;
    const int32_t sword = PutOn(A, "ITEM_SWORD", WP_WEAPON_1);
    const int32_t arrows = PutOn(A, "ITEM_ARROWS", WP_OFFHAND_1, 20);
    const int32_t mace = PutOn(A, "ITEM_MACE", WP_WEAPON_2);
    const int32_t shield = PutOn(A, "ITEM_SHIELD", WP_OFFHAND_2);
    EXPECT_EQ(rules.GetWeaponInHand(A, 0), sword);
    EXPECT_EQ(rules.GetWeaponInHand(A, 1), mace);
    EXPECT_EQ(rules.GetOffHandItem(A, 0), arrows);
    EXPECT_EQ(rules.GetOffHandItem(A, 1), shield);
    // Hand -1 follows the client's choice; without a client it is the first.
    EXPECT_EQ(rules.GetWeaponInHand(A, -1), sword);
    Play(0, A, 1);
    EXPECT_EQ(rules.GetWeaponInHand(A, -1), mace);
    EXPECT_EQ(rules.GetOffHandItem(A, -1), shield);
    EXPECT_EQ(rules.GetWeaponInHand(A, 0), sword);
    Play(0, A, 0);
    EXPECT_EQ(rules.GetWeaponInHand(A, -1), sword);
    // Nothing worn, no equipment inventory, no person.
    EXPECT_EQ(rules.GetWeaponInHand(B, 0), -1);
    EXPECT_EQ(rules.GetOffHandItem(B, 0), -1);
    Person(B)->m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = -1;
    EXPECT_EQ(rules.GetWeaponInHand(B, 0), -1);
    EXPECT_EQ(rules.GetWeaponInHand(200, 0), -1);
}

TEST_F(RuleServicesTest, WeaponsWithoutAPlaceCountByKindAndTheLastOneWins)
{
    CServerRoleSystem& rules = *g_pRoleSystem;
    PutOn(A, "ITEM_SWORD", 0);
    const int32_t mace = PutOn(A, "ITEM_MACE", 0);
    const int32_t shield = PutOn(A, "ITEM_SHIELD", 0);
    EXPECT_EQ(rules.GetWeaponInHand(A, 0), mace);
    EXPECT_EQ(rules.GetWeaponInHand(A, 1), mace);
    // A second-hand kind without a place answers at once for either hand.
    EXPECT_EQ(rules.GetOffHandItem(A, 1), shield);
    // An item at the other hand's place is never the answer.
    const int32_t other = PutOn(B, "ITEM_SWORD", WP_WEAPON_2);
    EXPECT_EQ(rules.GetWeaponInHand(B, 0), -1);
    EXPECT_EQ(rules.GetWeaponInHand(B, 1), other);
}

TEST_F(RuleServicesTest, ACursedWeaponStaysInHandAndWornWhateverItsRequirements)
{
    CServerRoleSystem& rules = *g_pRoleSystem;
    const int32_t blade = PutOn(A, "ITEM_BLADE_CURSED", WP_WEAPON_1);
    ASSERT_EQ(rules.CanUseItem(A, blade), 0);
    EXPECT_EQ(rules.GetWeaponInHand(A, 0), blade);
    EXPECT_EQ(rules.IsWearingCursedItem(A), 1);
    EXPECT_EQ(rules.UnequipUnusableItems(A), 0);
    EXPECT_NE(Items().GetInventory(Worn(A))->GetItem(blade), nullptr);
    // A weapon without the curse whose requirements fail is not in hand.
    const int32_t bow = PutOn(B, "ITEM_BOW", WP_WEAPON_1);
    ASSERT_EQ(rules.CanUseItem(B, bow), 0);
    EXPECT_EQ(rules.GetWeaponInHand(B, 0), -1);
    EXPECT_EQ(rules.IsWearingCursedItem(B), 0);
}

TEST_F(RuleServicesTest, AnUnusableBowGoesToTheBagAfterItsArrows)
{
    CServerRoleSystem& rules = *g_pRoleSystem;
    PutOn(A, "ITEM_BOW", WP_WEAPON_1);
    PutOn(A, "ITEM_ARROWS", WP_OFFHAND_1, 20);
    const int32_t helm = PutOn(A, "ITEM_HELM", WP_HELM);
    EXPECT_EQ(rules.UnequipUnusableItems(A), 1);
    CInventory& worn = *Items().GetInventory(Worn(A));
    CInventory& bag = *Items().GetInventory(Bag(A));
    EXPECT_EQ(worn.GetItemCount(), 1);
    EXPECT_NE(worn.GetItem(helm), nullptr);
    // The arrows moved first: they hold the bag's first slot.
    std::vector<std::string> order;
    bag.ForEachItem(
        [&order](const CItem& item)
        {
            order.push_back(g_pItemTechName->GetNamePtr(item.m_techIndex));
            EXPECT_EQ(item.m_flags & IF_PLACE_MASK, 0u);
        });
    EXPECT_EQ(order, (std::vector<std::string>{"ITEM_ARROWS", "ITEM_BOW"}));
    EXPECT_EQ(bag.CountItemsByName("ITEM_ARROWS"), 20u);
    // Nothing left to take off; nobody or no worn items at all.
    EXPECT_EQ(rules.UnequipUnusableItems(A), 0);
    EXPECT_EQ(rules.UnequipUnusableItems(B), 0);
    EXPECT_EQ(rules.UnequipUnusableItems(200), 0);
}

TEST_F(RuleServicesTest, ArmourPiecesConditionsAndCharges)
{
    CServerRoleSystem& rules = *g_pRoleSystem;
    const int32_t helm = PutOn(A, "ITEM_HELM", 0); // found by its kind
    const int32_t armour = PutOn(A, "ITEM_ARMOUR", WP_ARMOUR);
    const int32_t elbarms = PutOn(A, "ITEM_ELBARMS", WP_ELBARMS);
    const int32_t crosier = PutOn(A, "ITEM_CROSIER", WP_WEAPON_2);
    EXPECT_EQ(rules.GetHelmItem(A), helm);
    EXPECT_EQ(rules.GetArmourItem(A), armour);
    EXPECT_EQ(rules.GetElbarmsItem(A), elbarms);
    EXPECT_EQ(rules.GetHelmItem(B), -1);
    Item(helm)->m_condition = 37;
    Item(crosier)->m_charges = 12;
    Item(helm)->m_charges = 5;
    EXPECT_EQ(rules.GetItemCondition(helm), 37);
    EXPECT_EQ(rules.GetItemCondition(-1), 100);
    EXPECT_EQ(rules.GetItemCondition(999), 100);
    EXPECT_EQ(rules.GetCrosierCharges(crosier), 12);
    EXPECT_EQ(rules.GetCrosierCharges(helm), 0); // only a crosier has charges
    EXPECT_EQ(rules.GetCrosierCharges(999), 0);
}

TEST_F(RuleServicesTest, LifeEnergyAndTheBlowCounterAreThePersons)
{
    CServerRoleSystem& rules = *g_pRoleSystem;
    CPerson& a = *Person(A);
    a.m_hp = 17;
    a.m_mana = 4;
    a.m_blowCounter = 3;
    EXPECT_EQ(rules.GetLife(A), 17);
    EXPECT_EQ(rules.GetEnergy(A), 4);
    EXPECT_EQ(rules.GetBlowCounter(A), 3);
    rules.SetLife(A, 9);
    rules.SetEnergy(A, 2);
    EXPECT_EQ(a.m_hp, 9);
    EXPECT_EQ(a.m_mana, 2);
    // An immortal's life only goes up.
    a.m_immortal = 1;
    rules.SetLife(A, 3);
    EXPECT_EQ(a.m_hp, 9);
    rules.SetLife(A, 12);
    EXPECT_EQ(a.m_hp, 12);
    for (int32_t nobody : {-1, 200})
    {
        EXPECT_EQ(rules.GetLife(nobody), 0);
        EXPECT_EQ(rules.GetEnergy(nobody), 0);
        EXPECT_EQ(rules.GetBlowCounter(nobody), 0);
        rules.SetLife(nobody, 5);
    }
    // Asking for the points holds life to its maximum through these slots.
    a.m_immortal = 0;
    a.m_hp = 100000;
    int32_t current = 0;
    int32_t maximum = 0;
    rules.GetLifePoints(A, &current, &maximum);
    EXPECT_EQ(current, maximum);
    EXPECT_EQ(a.m_hp, maximum);
}

TEST_F(RuleServicesTest, OnlyPlayersPersonsAndFollowersCarryWeight)
{
    CServerRoleSystem& rules = *g_pRoleSystem;
    Give(Bag(A), "ITEM_ROCK", 10);      // 30
    PutOn(A, "ITEM_ARMOUR", WP_ARMOUR); // 20
    Person(A)->m_state.m_extraInventoryId = Items().CreateInventory();
    Give(Person(A)->m_state.m_extraInventoryId, "ITEM_KNIFE", 5); // 5
    const struct
    {
        int32_t control;
        int32_t weight;
    } cases[] = {{0, 55}, {1, 55}, {2, 0}};
    for (const auto& c : cases)
    {
        Person(A)->m_controlMode = c.control;
        EXPECT_EQ(rules.GetCarriedWeight(A), c.weight) << "control " << c.control;
    }
    // Missing inventories add nothing.
    Person(A)->m_controlMode = 0;
    Person(A)->m_state.m_extraInventoryId = -1;
    EXPECT_EQ(rules.GetCarriedWeight(A), 50);
    EXPECT_EQ(rules.GetCarriedWeight(200), 0);
    // Saved stacks of any size saturate the sum instead of wrapping it, and a
    // stack below nothing weighs nothing.
    CItem& rocks = *Item(Give(Bag(A), "ITEM_ROCK"));
    CItem& armour = *Item(rules.GetArmourItem(A));
    for (CItem* heavy : {&rocks, &armour})
    {
        heavy->m_quantity = INT32_MAX;
        heavy->m_weight = UINT32_MAX;
    }
    EXPECT_EQ(rules.GetCarriedWeight(A), INT32_MAX);
    rocks.m_quantity = -5;
    armour.m_quantity = 1;
    armour.m_weight = 20;
    EXPECT_EQ(rules.GetCarriedWeight(A), 20);
}

TEST_F(RuleServicesTest, EachRequirementIsComparedWithItsOwnAttribute)
{
    CServerRoleSystem& rules = *g_pRoleSystem;
    // Every attribute apart: a requirement read against another one would pass
    // or fail where it must not.
    const int32_t values[ATTRIBUTE_COUNT] = {11, 12, 13, 14, 15, 16, 17};
    for (int32_t w = 0; w < ATTRIBUTE_COUNT; ++w)
        SetWord(A, w, values[w]);
    const int32_t level = rules.GetLevel(A);
    const int32_t ring = Give(Bag(A), "ITEM_SWORD");
    CItem& item = *Item(ring);
    // The item's requirement words: level, strength, constitution, wisdom,
    // perception, dexterity, intelligence.
    const int32_t own[CItem::REQUIREMENTS] = {level,
                                              values[ATTR_STRENGTH],
                                              values[ATTR_CONSTITUTION],
                                              values[ATTR_WISDOM],
                                              values[ATTR_PERCEPTION],
                                              values[ATTR_DEXTERITY],
                                              values[ATTR_INTELLIGENCE]};
    for (uint32_t r = 0; r < CItem::REQUIREMENTS; ++r)
    {
        SCOPED_TRACE(r);
        for (uint32_t& word : item.m_requirements)
            word = 0;
        item.m_requirements[r] = static_cast<uint32_t>(own[r]);
        EXPECT_EQ(rules.CanUseItem(A, ring), 1);
        item.m_requirements[r] = static_cast<uint32_t>(own[r] + 1);
        EXPECT_EQ(rules.CanUseItem(A, ring), 0);
    }
    // A requirement below 2 always holds, a huge one read unsigned never does.
    for (uint32_t& word : item.m_requirements)
        word = 1;
    EXPECT_EQ(rules.CanUseItem(A, ring), 1);
    item.m_requirements[1] = 0x80000000u;
    EXPECT_EQ(rules.CanUseItem(A, ring), 0);
    EXPECT_EQ(rules.CanUseItem(A, 999), 0);
}

TEST_F(RuleServicesTest, AReputationChangeIsToldToEveryClient)
{
    g_pRoleSystem->OnReputationChanged(B);
    EXPECT_EQ(Heard(), (std::vector<std::string>{std::to_string(GAME_EVENT_REPUTATION) + ": 1"}));
    EXPECT_EQ(m_fake.m_effects.back().m_targetClient, -1);
}

TEST_F(RuleServicesTest, AUseItemScriptRunsOnlyFromItsOwnFolder)
{
    static char plain[] = "cheer";
    static char climbing[] = "..\\..\\cheer";
    m_items.Define("ITEM_SCROLL_CHEER", 40, T_ROLLS).m_text = plain;
    m_items.Define("ITEM_SCROLL_OUT", 41, T_ROLLS).m_text = climbing;
    m_items.Define("ITEM_SCROLL_NONE", 42, T_ROLLS);
    m_fake.m_files.Add("scripts\\useitem\\cheer.scr", "nCheered = nCheered + 1;");
    m_fake.m_files.Add("cheer.scr", "nCheered = nCheered + 100;");
    g_pScriptVars->Create("nCheered", VAR_FLOAT, 0);
    for (const char* name : {"ITEM_SCROLL_CHEER", "ITEM_SCROLL_OUT", "ITEM_SCROLL_NONE"})
        g_pRoleSystem->RunUseItemScript(Give(Bag(A), name));
    g_pRoleSystem->RunUseItemScript(999);
    EXPECT_EQ(g_pScriptVars->GetNumber("nCheered"), 1.0);
    EXPECT_EQ(m_fake.m_printed.back(), "Use-item script name \"..\\..\\cheer\" is not a file name");
    // A scroll used up runs its script too.
    g_pRoleSystem->UseItem(A, Give(Bag(A), "ITEM_SCROLL_CHEER"), A);
    EXPECT_EQ(g_pScriptVars->GetNumber("nCheered"), 2.0);
}

TEST_F(RuleServicesTest, ASummonedCreatureWaitsForAddPersonUntilTenWait)
{
    const SGameTime until{1000, 3, 4, 0, 5, 6, 0, 0};
    for (int i = 0; i < 11; ++i)
        g_pRoleSystem->CreateSummonedPerson("wolf", 7, 8, 3, i == 0 ? &until : nullptr);
    CPendingPersons& pending = Server().PendingPersons();
    ASSERT_EQ(pending.Count(), 10);
    const SPendingPerson& wolf = *pending.Get(0);
    EXPECT_STREQ(wolf.m_techName.c_str(), "wolf");
    EXPECT_STREQ(wolf.m_tribeName.c_str(), "hero");
    EXPECT_EQ(wolf.m_nameKind, 2);
    EXPECT_EQ(wolf.m_objectId, -1);
    EXPECT_EQ(wolf.m_client, -1);
    EXPECT_EQ(wolf.m_controlMode, 2);
    EXPECT_EQ(wolf.m_cellX, 7);
    EXPECT_EQ(wolf.m_cellY, 8);
    EXPECT_EQ(wolf.m_direction, 3);
    EXPECT_TRUE(wolf.m_routeName.empty());
    EXPECT_EQ(wolf.m_radius, 17);
    EXPECT_EQ(wolf.m_routeType, RANDOM_RADIUS);
    EXPECT_EQ(wolf.m_delayMin, 0);
    EXPECT_EQ(wolf.m_delayMax, 9000);
    EXPECT_EQ(wolf.m_expiry.m_year, 1000);
    EXPECT_EQ(wolf.m_expiry.m_minute, 6);
    EXPECT_EQ(pending.Get(1)->m_expiry.m_year, 0);
    int lines = 0;
    for (const auto& [line, priority] : Lines())
        lines += line == "add_person" && priority == 1 ? 1 : 0;
    EXPECT_EQ(lines, 11);
}
} // namespace
