// The wear of a blow on real items: weapons and armour that wear and break with
// their events, ammunition, charges and thrown weapons used up, and the persons
// whose items never wear (nobody's client, nothing in hand).
#include "RulesWorldFixture.h"
#include "server/core/ClientSlot.h"

#include <gtest/gtest.h>

using rulestest::RulesWorldTest;

namespace
{
// Wear chances that decide without a draw.
constexpr uint32_t ALWAYS = 101;
constexpr uint32_t NEVER = 0;

class ItemWearTest : public RulesWorldTest
{
  protected:
    void SetUp() override
    {
        RulesWorldTest::SetUp();
        Play(0, A);
        Play(1, B);
    }
    // A blow of A at B.
    void Blow(uint32_t flags)
    {
        SDamageRecord record;
        record.m_attacker = A;
        record.m_target = B;
        record.m_flags = flags;
        record.m_amount = 3;
        g_pRoleSystem->ApplyItemWear(A, B, &record);
    }
    std::string WornEvent(int32_t techIndex) const
    {
        return std::to_string(GAME_EVENT_ITEM_WORN) + ": " + std::to_string(techIndex);
    }
    std::string BrokenEvent(int32_t techIndex) const
    {
        return std::to_string(GAME_EVENT_ITEM_BROKEN) + ": " + std::to_string(techIndex);
    }
};

TEST_F(ItemWearTest, AWeaponWearsAtElevenAndBreaksAtNothing)
{
    const int32_t sword = PutOn(A, "ITEM_SWORD", WP_WEAPON_1);
    Item(sword)->m_wearChance = ALWAYS;
    const struct
    {
        int32_t condition;
        int32_t after;
        bool worn;
    } cases[] = {{50, 49, false}, {11, 10, true}, {10, 9, false}, {2, 1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.condition);
        m_fake.m_effects.clear();
        Item(sword)->m_condition = c.condition;
        Blow(HIT_LANDED | IMPACT_HACKING);
        EXPECT_EQ(Item(sword)->m_condition, c.after);
        EXPECT_EQ(Heard(), c.worn ? std::vector<std::string>{WornEvent(20)} : std::vector<std::string>{});
    }
    // At 1 the piece goes to 0 and breaks: it is deleted, on a miss too.
    m_fake.m_effects.clear();
    Item(sword)->m_condition = 1;
    Blow(HIT_MISSED | IMPACT_HACKING);
    EXPECT_EQ(Item(sword), nullptr);
    EXPECT_EQ(Heard(), (std::vector<std::string>{BrokenEvent(20)}));
}

TEST_F(ItemWearTest, NoWearWithoutTheRollOrWithTheNoWearFlag)
{
    const int32_t sword = PutOn(A, "ITEM_SWORD", WP_WEAPON_1);
    Item(sword)->m_wearChance = NEVER;
    Item(sword)->m_condition = 11;
    Blow(HIT_LANDED | IMPACT_HACKING);
    EXPECT_EQ(Item(sword)->m_condition, 11);
    Item(sword)->m_wearChance = ALWAYS;
    Item(sword)->m_flags |= IF_NO_WEAR;
    Blow(HIT_LANDED | IMPACT_HACKING);
    EXPECT_EQ(Item(sword)->m_condition, 11);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(ItemWearTest, OnlyAPlayersPersonWearsItsWeaponAndOnlyWithOneInHand)
{
    const int32_t sword = PutOn(A, "ITEM_SWORD", WP_WEAPON_1);
    Item(sword)->m_wearChance = ALWAYS;
    const int32_t armour = PutOn(B, "ITEM_ARMOUR", WP_ARMOUR);
    Item(armour)->m_wearChance = ALWAYS;
    Server().Clients().Get(0)->m_personId = -1;
    Blow(HIT_LANDED | IMPACT_HACKING);
    EXPECT_EQ(Item(sword)->m_condition, 100);
    EXPECT_EQ(Item(armour)->m_condition, 99); // the target still wears its armour
    // A player's person with nothing in hand wears nothing on either side.
    Server().Clients().Get(0)->m_personId = A;
    Items().GetInventory(Worn(A))->DeleteItem(sword);
    Blow(HIT_LANDED | IMPACT_HACKING);
    EXPECT_EQ(Item(armour)->m_condition, 99);
    // Nor is the armour of a target nobody plays worn, nor on a miss.
    PutOn(A, "ITEM_MACE", WP_WEAPON_1);
    Blow(HIT_MISSED | IMPACT_HACKING);
    EXPECT_EQ(Item(armour)->m_condition, 99);
    Server().Clients().Get(1)->m_personId = -1;
    Blow(HIT_LANDED | IMPACT_HACKING);
    EXPECT_EQ(Item(armour)->m_condition, 99);
}

TEST_F(ItemWearTest, TheLastArrowTakesTheBowOffAndEachShotUsesOne)
{
    m_items.Define("ITEM_BOW_PLAIN", 32, T_BOW);
    const int32_t bow = PutOn(A, "ITEM_BOW_PLAIN", WP_WEAPON_1);
    const int32_t arrows = PutOn(A, "ITEM_ARROWS", WP_OFFHAND_1, 2);
    Item(bow)->m_wearChance = NEVER;
    Blow(HIT_LANDED | IMPACT_RANGED);
    EXPECT_EQ(Item(arrows)->m_quantity, 1);
    Blow(HIT_LANDED | IMPACT_RANGED);
    EXPECT_EQ(Item(arrows), nullptr);
    CInventory& bag = *Items().GetInventory(Bag(A));
    EXPECT_EQ(bag.CountItemsByName("ITEM_BOW_PLAIN"), 1u);
    EXPECT_EQ(Items().GetInventory(Worn(A))->GetItemCount(), 0);
    // A cursed bow stays in hand without arrows.
    const int32_t cursed = PutOn(A, "ITEM_BOW_PLAIN", WP_WEAPON_1);
    Item(cursed)->m_flags |= IF_CURSED;
    Item(cursed)->m_wearChance = NEVER;
    PutOn(A, "ITEM_ARROWS", WP_OFFHAND_1, 1);
    Blow(HIT_LANDED | IMPACT_RANGED);
    EXPECT_EQ(Items().GetInventory(Worn(A))->GetItemCount(), 1);
    EXPECT_NE(Item(cursed), nullptr);
}

TEST_F(ItemWearTest, ThrownKnivesFlyAwayOneByOneAndACrosierLosesItsCharges)
{
    const int32_t knives = PutOn(A, "ITEM_KNIFE", WP_WEAPON_1, 3);
    Item(knives)->m_wearChance = ALWAYS;
    Item(knives)->m_condition = 40;
    Blow(HIT_LANDED | IMPACT_RANGED);
    EXPECT_EQ(Item(knives)->m_quantity, 2);
    EXPECT_EQ(Item(knives)->m_condition, 100);
    EXPECT_TRUE(Heard().empty());
    Item(knives)->m_quantity = 1;
    Blow(HIT_LANDED | IMPACT_RANGED);
    EXPECT_EQ(Item(knives), nullptr);
    EXPECT_EQ(Heard(), (std::vector<std::string>{BrokenEvent(28)}));

    // In melee a thrown weapon loses ten at a time; a stack loses one piece.
    m_fake.m_effects.clear();
    const int32_t stack = PutOn(A, "ITEM_KNIFE", WP_WEAPON_1, 2);
    Item(stack)->m_wearChance = ALWAYS;
    Item(stack)->m_condition = 15;
    Blow(HIT_LANDED | IMPACT_PRICKING);
    EXPECT_EQ(Item(stack)->m_condition, 5);
    Blow(HIT_LANDED | IMPACT_PRICKING);
    EXPECT_EQ(Item(stack)->m_quantity, 1);
    EXPECT_EQ(Item(stack)->m_condition, 100);
    EXPECT_EQ(Heard(), (std::vector<std::string>{WornEvent(28), BrokenEvent(28)}));
    Items().GetInventory(Worn(A))->DeleteItem(stack);

    const int32_t crosier = PutOn(A, "ITEM_CROSIER", WP_WEAPON_1);
    Item(crosier)->m_charges = 1;
    Item(crosier)->m_wearChance = ALWAYS;
    for (int i = 0; i < 2; ++i)
        Blow(HIT_LANDED | IMPACT_RANGED);
    EXPECT_EQ(Item(crosier)->m_charges, 0);
    EXPECT_EQ(Item(crosier)->m_condition, 100);
    Blow(HIT_LANDED | IMPACT_CRUSHING); // a blow with it wears it
    EXPECT_EQ(Item(crosier)->m_condition, 99);
}

TEST_F(ItemWearTest, AHitWearsOneArmourPieceAHelmWithoutBodyArmourToo)
{
    PutOn(A, "ITEM_SWORD", WP_WEAPON_1);
    const int32_t helm = PutOn(B, "ITEM_HELM", WP_HELM);
    Item(helm)->m_wearChance = ALWAYS;
    Item(helm)->m_condition = 11;
    Blow(HIT_LANDED | IMPACT_HACKING);
    EXPECT_EQ(Item(helm)->m_condition, 10);
    EXPECT_EQ(Heard(), (std::vector<std::string>{WornEvent(25)}));
    m_fake.m_effects.clear();
    Item(helm)->m_condition = 1;
    Blow(HIT_LANDED | IMPACT_HACKING);
    EXPECT_EQ(Item(helm), nullptr);
    EXPECT_EQ(Heard(), (std::vector<std::string>{BrokenEvent(25)}));
    // A shield in the second hand is a candidate; a no-wear piece is not.
    const int32_t shield = PutOn(B, "ITEM_SHIELD", WP_OFFHAND_1);
    Item(shield)->m_wearChance = ALWAYS;
    const int32_t armour = PutOn(B, "ITEM_ARMOUR", WP_ARMOUR);
    Item(armour)->m_flags |= IF_NO_WEAR;
    Blow(HIT_LANDED | IMPACT_HACKING);
    EXPECT_EQ(Item(shield)->m_condition, 99);
    EXPECT_EQ(Item(armour)->m_condition, 100);
}
} // namespace
