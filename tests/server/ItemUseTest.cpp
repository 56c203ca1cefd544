// Using items: the rules object's use of each kind on the persons of a level, a
// client's item-using request, and a client's item click, with the stacks they
// leave, the role data they change and the game events every client hears.
#include "ItemPersonFixture.h"
#include "runtime/CVarList.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ClientEvents.h"
#include "server/rules/RecipeBits.h"
#include "server/rules/ServerRoleSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace persontest;

namespace
{
constexpr int32_t GUARD = 0;
constexpr int32_t CHILD = 1;
constexpr int32_t NOBODY = 200;

class ItemUseTest : public itemtest::ItemPersonTest
{
  protected:
    void SetUp() override
    {
        ItemPersonTest::SetUp();
        gv_in_game->SetInt(1);
        gv_pause->SetInt(0);
        ch_max_primary_value->SetInt(30);
        // Potions restore 25 life and 7 energy; the elixir raises strength for good
        // and adds a timed effect.
        SItemRecord& potion = m_items.Define("ITEM_POTION_HEAL", 3, T_POTIONS, 10);
        potion.m_typeWords[0] = 25;
        potion.m_typeWords[1] = 7;
        m_items.Define("ITEM_ELIXIR", 4, T_POTIONS, 10);
        m_items.m_registry.SetSpecials(
            "ITEM_ELIXIR", {{IDSPEC_STRENGTH, 2, SPECF_TIME_PERMANENT | SPECF_VALUE_CHANGE_ABSOLUTE, 0, 0},
                            {IDSPEC_LUCK, 3, SPECF_TIME_DELAYED, 50, 0}});
        m_items.Define("ITEM_BREAD", 5, T_FOOD, 20).m_typeWords[0] = 5;
        m_items.Define("ITEM_SCROLL", 6, T_ROLLS, 10);
        m_items.Define("ITEM_BOOK_FIRE", 7, T_BOOK, 5).m_typeWords[0] = 4;
        m_items.Define("RECIPE_HEAL", 8, T_RECIPE, 5);
        m_items.Define("RECIPE_BLADE", 9, T_RECIPE, 5);
        m_items.Define("RECIPE_FAR", 12, T_RECIPE, 5);
        m_items.Define("RECIPE_NONE", 13, T_RECIPE, 5);
        m_items.Define("ITEM_TORCH", 10, T_GARBAGE, 1);
        m_alchemy->Add("RECIPE_HEAL", 5);
        m_alchemy->Add("RECIPE_FAR", 48); // one past the 48 alchemy bits
        m_smith->Add("RECIPE_BLADE", 287);
        m_magic.Add("spell_fire", 1, 3, 0);
        m_magic.m_techNames[4] = "spell_fire";
        m_personData.Add("child", 2).data.m_personType = PERSON_TYPE_CHILD;
        AddScript("child", BasicPersonScript("child"));
        // "town" with the guard and the child, and the entrance "0" at 3,3.
        SSefFile sef;
        sef.pack = "town";
        sef.persons = {Placement("guard", 2, 2), Placement("child", 4, 2)};
        sef.entrances = {{"0", 3, 3, "DOWN"}};
        for (const char* kind : {"multiplayer", "single"})
            m_fake.m_files.Add(std::string("levels\\") + kind + "\\town\\town.sef", BuildSef(sef));
        Server().EnterLevel("town", 0);
        Frame();
        m_bag = Items().CreateInventory();
    }
    void TearDown() override
    {
        gv_in_game->SetInt(0);
        ItemPersonTest::TearDown();
    }

    CPerson& Guard() { return *Person(GUARD); }
    CItem* Item(int32_t id) { return Items().GetItem(id); }

    int32_t m_bag = -1;
};

TEST_F(ItemUseTest, EachKindIsUsedUpOrKeptAsTheRulesSay)
{
    struct SCase
    {
        const char* name;
        uint32_t quantity;
        int32_t target;
        int32_t result;
        int32_t quantityAfter;
    };
    const SCase cases[] = {
        {"ITEM_POTION_HEAL", 3, GUARD, 0, 2},  // a stack shrinks by one
        {"ITEM_POTION_HEAL", 1, GUARD, 1, 1},  // the last piece is the caller's to delete
        {"ITEM_POTION_HEAL", 3, NOBODY, 0, 3}, // no target: nothing happens
        {"ITEM_BREAD", 2, CHILD, 0, 2},        // food does nothing for a child
        {"ITEM_SCROLL", 4, GUARD, 1, 4},       // scrolls, books and recipes go whole
        {"ITEM_BOOK_FIRE", 2, GUARD, 1, 2},    {"RECIPE_HEAL", 3, NOBODY, 1, 3},
        {"ITEM_TORCH", 1, GUARD, 0, 1}, // a kind that cannot be used
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t id = Give(m_bag, c.name, c.quantity);
        ASSERT_NE(id, -1);
        EXPECT_EQ(g_pRoleSystem->UseItem(GUARD, id, c.target), c.result);
        ASSERT_NE(Item(id), nullptr);
        EXPECT_EQ(Item(id)->m_quantity, c.quantityAfter);
        Items().GetInventory(m_bag)->DeleteItem(id);
    }
    EXPECT_EQ(g_pRoleSystem->UseItem(GUARD, 999, GUARD), 0); // no such item
}

TEST_F(ItemUseTest, APotionHealsUpToTheMaximumAndRestoresEnergy)
{
    int32_t maxLife = 0;
    int32_t maxEnergy = 0;
    g_pRoleSystem->GetLifePoints(GUARD, nullptr, &maxLife);
    g_pRoleSystem->GetEnergyPoints(GUARD, nullptr, &maxEnergy);
    ASSERT_GT(maxLife, 30);
    Guard().m_hp = 10;
    Guard().m_mana = 0;
    const int32_t potion = Give(m_bag, "ITEM_POTION_HEAL", 3);
    g_pRoleSystem->UseItem(GUARD, potion, GUARD);
    EXPECT_EQ(Guard().m_hp, 35);
    EXPECT_EQ(Guard().m_mana, std::min(7, maxEnergy));
    Guard().m_hp = maxLife - 3;
    g_pRoleSystem->UseItem(GUARD, potion, GUARD);
    EXPECT_EQ(Guard().m_hp, maxLife);
}

TEST_F(ItemUseTest, APermanentGainRaisesTheAttributeWithinItsLimitAndOtherSpecialsBecomeEffects)
{
    const int32_t elixir = Give(m_bag, "ITEM_ELIXIR", 3);
    const int32_t strength = Guard().m_role.m_words[ROLE_STRENGTH];
    const int32_t effects = Guard().m_effectCount;
    g_pRoleSystem->UseItem(GUARD, elixir, GUARD);
    EXPECT_EQ(Guard().m_role.m_words[ROLE_STRENGTH], strength + 2);
    ASSERT_EQ(Guard().m_effectCount, effects + 1);
    EXPECT_EQ(Guard().m_effects[effects].m_specialId, IDSPEC_LUCK);
    EXPECT_EQ(Guard().m_effects[effects].m_window, 50);
    // The rules object reads the new value at once.
    EXPECT_EQ(g_pRoleSystem->GetStrength(GUARD), strength + 2);
    Guard().m_role.m_words[ROLE_STRENGTH] = 29;
    g_pRoleSystem->Refresh(GUARD);
    g_pRoleSystem->UseItem(GUARD, elixir, GUARD);
    EXPECT_EQ(Guard().m_role.m_words[ROLE_STRENGTH], 30);
}

TEST_F(ItemUseTest, ABookTeachesItsSpellToTheTarget)
{
    const int32_t book = Give(m_bag, "ITEM_BOOK_FIRE");
    const int32_t childSpells = Person(CHILD)->m_role.m_words[ROLE_KNOWN_SPELLS];
    EXPECT_EQ(g_pRoleSystem->UseItem(GUARD, book, CHILD), 1);
    EXPECT_NE(Person(CHILD)->m_role.m_words[ROLE_KNOWN_SPELLS], childSpells);
}

TEST_F(ItemUseTest, ARecipeIsLearnedOnceByTheUserAndOnlyWithinItsBook)
{
    const SRoleData before = Guard().m_role;
    const int32_t heal = Give(m_bag, "RECIPE_HEAL");
    EXPECT_EQ(g_pRoleSystem->UseItem(GUARD, heal, CHILD), 1);
    EXPECT_TRUE(HasRecipe(Guard().m_role, RECIPES_ALCHEMY, 5));
    EXPECT_FALSE(HasRecipe(Person(CHILD)->m_role, RECIPES_ALCHEMY, 5));
    EXPECT_EQ(Guard().m_role.m_words[ROLE_RECIPES], 1 << 5);
    EXPECT_EQ(g_pRoleSystem->UseItem(GUARD, heal, GUARD), 1); // known: used up all the same
    const int32_t blade = Give(m_bag, "RECIPE_BLADE");
    g_pRoleSystem->UseItem(GUARD, blade, GUARD);
    EXPECT_TRUE(HasRecipe(Guard().m_role, RECIPES_SMITH, 287));
    // Byte 246 + 287 / 8 = 281, the last byte of the smith recipes: bit 7 of word 70.
    EXPECT_EQ(static_cast<uint32_t>(Guard().m_role.m_words[70]), 0x80u << 8);
    // An id past its book and a name in neither table learn nothing.
    const SRoleData learned = Guard().m_role;
    EXPECT_EQ(g_pRoleSystem->UseItem(GUARD, Give(m_bag, "RECIPE_FAR"), GUARD), 1);
    EXPECT_EQ(g_pRoleSystem->UseItem(GUARD, Give(m_bag, "RECIPE_NONE"), GUARD), 1);
    for (int32_t word = 0; word < ROLE_WORD_COUNT; ++word)
        EXPECT_EQ(Guard().m_role.m_words[word], learned.m_words[word]) << word;
    for (int32_t word = 0; word < ROLE_RECIPES; ++word)
        EXPECT_EQ(learned.m_words[word], before.m_words[word]) << word;
    // Only the two new recipes were announced.
    EXPECT_EQ(Events(GAME_EVENT_RECIPE_LEARNED), (std::vector<std::string>{"", ""}));
}

TEST_F(ItemUseTest, TheRecipeBitsStayInsideTheirBooks)
{
    SRoleData data{};
    EXPECT_EQ(LearnRecipe(data, RECIPES_ALCHEMY, 47), 1);
    EXPECT_EQ(LearnRecipe(data, RECIPES_ALCHEMY, 47), 0);
    EXPECT_EQ(LearnRecipe(data, RECIPES_ALCHEMY, 48), -1);
    EXPECT_EQ(LearnRecipe(data, RECIPES_ALCHEMY, -1), -1);
    EXPECT_EQ(LearnRecipe(data, RECIPES_SMITH, 0), 1);
    EXPECT_EQ(LearnRecipe(data, RECIPES_SMITH, 288), -1);
    // Alchemy bit 47 is bit 7 of byte 245; smith bit 0 is byte 246.
    EXPECT_EQ(static_cast<uint32_t>(data.m_words[61]), 0x80u << 8 | 1u << 16);
    for (int32_t word = 0; word < ROLE_WORD_COUNT; ++word)
    {
        if (word != 61)
        {
            EXPECT_EQ(data.m_words[word], 0) << word;
        }
    }
}

TEST_F(ItemUseTest, ARequestUsesTheItemOnItsTargetAndTellsEveryClient)
{
    CInventory& main = *Items().GetInventory(m_bag);
    const int32_t potion = main.AddItem("ITEM_POTION_HEAL", nullptr, 3);
    const int32_t torch = main.AddItem("ITEM_TORCH", nullptr, 1);
    const int32_t inventory = m_bag;
    Guard().m_hp = 1;
    Items().UseItem(0, GUARD, potion, inventory, GUARD, 0);
    EXPECT_EQ(main.CountItemsByName("ITEM_POTION_HEAL"), 2u);
    EXPECT_EQ(Guard().m_hp, 26);
    // Kept: a use that did nothing is announced all the same.
    Items().UseItem(0, GUARD, torch, inventory, GUARD, 0);
    EXPECT_NE(main.GetItem(torch), nullptr);
    EXPECT_EQ(Events(GAME_EVENT_ITEM_USED), (std::vector<std::string>{"0 3", "0 10"}));
    // Context 1, an unknown context, an item of another inventory or none: nothing.
    const int32_t single = main.AddItem("ITEM_SCROLL", nullptr, 1);
    for (uint32_t context : {1u, 2u, 0xffffffffu})
        Items().UseItem(0, GUARD, single, inventory, GUARD, context);
    Items().UseItem(0, GUARD, single, Items().CreateInventory(), GUARD, 0);
    Items().UseItem(0, GUARD, single, 999, GUARD, 0);
    EXPECT_NE(main.GetItem(single), nullptr);
    EXPECT_EQ(Events(GAME_EVENT_ITEM_USED).size(), 2u);
    // A scroll is deleted whole.
    Items().UseItem(0, GUARD, single, inventory, GUARD, 0);
    EXPECT_EQ(main.GetItem(single), nullptr);
    EXPECT_EQ(Item(single), nullptr);
    // The request's target stands as the user: it learns the recipe.
    Items().UseItem(0, GUARD, main.AddItem("RECIPE_HEAL", nullptr, 1), inventory, CHILD, 0);
    EXPECT_TRUE(HasRecipe(Person(CHILD)->m_role, RECIPES_ALCHEMY, 5));
    EXPECT_FALSE(HasRecipe(Guard().m_role, RECIPES_ALCHEMY, 5));
}

class ItemClickTest : public ItemUseTest
{
  protected:
    // Client 0's hero at the entrance (3, 3), next to the guard at (2, 2), with
    // the guard's strength and constitution.
    CPerson& Hero()
    {
        EXPECT_EQ(Server().ClientConnect(0, "Bo", "10.0.0.7"), 1);
        SRoleData* incoming = Server().GetClientRoleData(0);
        incoming->m_words[ROLE_STRENGTH] = 14;
        incoming->m_words[ROLE_CONSTITUTION] = 12;
        Server().SpawnClient(0);
        CPerson* hero = Person(Server().Clients().Get(0)->m_personId);
        EXPECT_NE(hero, nullptr);
        // No "hero_items" script lies here: the hero starts with an empty inventory.
        if (Items().GetInventory(hero->m_state.m_inventoryId) == nullptr)
            hero->m_state.m_inventoryId = Items().CreateInventory();
        return *hero;
    }
};

TEST_F(ItemClickTest, TheHerosClickUsesItsItemOnItselfOrOnAPersonNearby)
{
    CPerson& hero = Hero();
    CInventory& main = *Items().GetInventory(hero.m_state.m_inventoryId);
    const int32_t potion = main.AddItem("ITEM_POTION_HEAL", nullptr, 3);
    const int32_t heroId = hero.m_state.m_id;
    hero.m_hp = 1;
    Server().OnClientEvent(0, CEVENT_USE_ITEM, heroId, 0, potion);
    EXPECT_EQ(main.CountItemsByName("ITEM_POTION_HEAL"), 2u);
    EXPECT_EQ(hero.m_hp, 26);
    // A stack that remains is no item used up: no event.
    EXPECT_TRUE(Events(GAME_EVENT_ITEM_USED).empty());
    // The guard stands within 8 units; a person far off may not be reached.
    Guard().m_hp = 1;
    Server().OnClientEvent(0, CEVENT_USE_ITEM, GUARD, 0, potion);
    EXPECT_EQ(Guard().m_hp, 26);
    Guard().m_isZombie = 1; // a body
    Server().OnClientEvent(0, CEVENT_USE_ITEM, GUARD, 0, potion);
    EXPECT_EQ(Guard().m_hp, 26);
    Guard().m_isZombie = 0;
    Guard().m_cellX = hero.m_cellX + 9;
    Server().OnClientEvent(0, CEVENT_USE_ITEM, GUARD, 0, potion);
    EXPECT_EQ(Guard().m_hp, 26);
    EXPECT_EQ(main.CountItemsByName("ITEM_POTION_HEAL"), 1u);
    // The last piece goes, and every client hears of it.
    Server().OnClientEvent(0, CEVENT_USE_ITEM, heroId, 0, potion);
    EXPECT_EQ(main.CountItemsByName("ITEM_POTION_HEAL"), 0u);
    EXPECT_EQ(Events(GAME_EVENT_ITEM_USED), (std::vector<std::string>{std::to_string(heroId) + " 3"}));
}

TEST_F(ItemClickTest, ARecipeClickedIsLearnedByTheUser)
{
    CPerson& hero = Hero();
    const int32_t recipe = Give(hero.m_state.m_inventoryId, "RECIPE_HEAL");
    Server().OnClientEvent(0, CEVENT_USE_ITEM, GUARD, 0, recipe);
    EXPECT_TRUE(HasRecipe(hero.m_role, RECIPES_ALCHEMY, 5));
    EXPECT_FALSE(HasRecipe(Guard().m_role, RECIPES_ALCHEMY, 5));
    EXPECT_EQ(Item(recipe), nullptr);
}
} // namespace
