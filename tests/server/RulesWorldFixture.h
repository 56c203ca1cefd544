// Persons with real items for the rules object's services: three guards of a
// level, item kinds of every worn place, client slots whose persons they are,
// and the game events and floating texts every client hears, in their order.
#pragma once

#include "ItemPersonFixture.h"
#include "runtime/CVarList.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "server/rules/ServerRoleSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rulestest
{
class RulesWorldTest : public itemtest::ItemPersonTest
{
  protected:
    static constexpr int32_t A = 0;
    static constexpr int32_t B = 1;
    static constexpr int32_t C = 2;

    void SetUp() override
    {
        ItemPersonTest::SetUp();
        gv_in_game->SetInt(1);
        gv_pause->SetInt(0);
        ch_max_primary_value->SetInt(30);
        ch_max_skill_value->SetInt(15);
        m_items.Define("ITEM_SWORD", 20, T_SWORD);
        m_items.Define("ITEM_MACE", 21, T_MACE);
        m_items.Define("ITEM_BLADE_CURSED", 22, T_SWORD, 1, IF_CURSED).m_reqStrength = 99;
        m_items.Define("ITEM_BOW", 23, T_BOW).m_reqDexterity = 99;
        m_items.Define("ITEM_ARROWS", 24, T_ARROWS, 50);
        m_items.Define("ITEM_HELM", 25, T_HELM).m_weight = 4;
        m_items.Define("ITEM_ARMOUR", 26, T_ARMOUR).m_weight = 20;
        m_items.Define("ITEM_SHIELD", 27, T_SHIELD);
        m_items.Define("ITEM_KNIFE", 28, T_SWORD, 10, IF_THROWABLE).m_weight = 1;
        m_items.Define("ITEM_CROSIER", 29, T_CROSIER);
        m_items.Define("ITEM_ELBARMS", 30, T_ELBARMS);
        m_items.Define("ITEM_ROCK", 31, T_GARBAGE, 100).m_weight = 3;
        SSefFile sef;
        sef.pack = "town";
        sef.persons = {persontest::Placement("guard", 2, 2), persontest::Placement("guard", 4, 2),
                       persontest::Placement("guard", 6, 2)};
        sef.entrances = {{"0", 3, 3, "DOWN"}};
        for (const char* kind : {"multiplayer", "single"})
            m_fake.m_files.Add(std::string("levels\\") + kind + "\\town\\town.sef", BuildSef(sef));
        Server().EnterLevel("town", 0);
        Frame();
        for (int32_t id : {A, B, C})
        {
            CPerson& person = *Person(id);
            if (person.m_state.m_inventoryId < 0)
                person.m_state.m_inventoryId = Items().CreateInventory();
            if (Worn(id) < 0)
                person.m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = Items().CreateInventory();
            // Nothing is worn at the start: each test puts on its own.
            Items().GetInventory(Worn(id))->DeleteAllItems();
        }
        g_pRoleSystem->Reset();
        m_fake.m_effects.clear();
    }
    void TearDown() override
    {
        gv_in_game->SetInt(0);
        gv_addon->SetInt(0);
        ItemPersonTest::TearDown();
    }

    int32_t Worn(int32_t id) { return Person(id)->m_role.m_words[ROLE_EQUIPMENT_INVENTORY]; }
    int32_t Bag(int32_t id) { return Person(id)->m_state.m_inventoryId; }
    CItem* Item(int32_t id) { return Items().GetItem(id); }
    // A stack put on at the place (0 for none); its id.
    int32_t PutOn(int32_t id, const char* name, uint32_t place, uint32_t quantity = 1)
    {
        const int32_t item = Give(Worn(id), name, quantity);
        if (CItem* it = Item(item))
            it->m_flags |= place;
        return item;
    }
    // Client `client` plays the person, with its weapon choice.
    void Play(int32_t client, int32_t id, int32_t weapon = 0)
    {
        if (Server().Clients().Get(client) == nullptr)
        {
            ASSERT_TRUE(Server().Clients().Put(client, new SClientSlot));
        }
        Server().Clients().Get(client)->m_personId = id;
        Server().Clients().Get(client)->m_currentWeapon = weapon;
        Person(id)->m_controlMode = 0;
    }
    // A role word of the person set, the rules' cache dropped.
    void SetWord(int32_t id, int32_t word, int32_t value)
    {
        Person(id)->m_role.m_words[word] = value;
        g_pRoleSystem->Reset();
    }
    // Game events as "event: text" and floating texts as "text <person>: text",
    // in the order they were sent.
    std::vector<std::string> Heard() const
    {
        std::vector<std::string> heard;
        for (const SClientFX& fx : m_fake.m_effects)
        {
            if (fx.m_kind == 2)
                heard.push_back(std::to_string(fx.m_value) + ": " + fx.m_text.c_str());
            else if (fx.m_kind == 1)
                heard.push_back("text " + std::to_string(fx.m_secondValue) + ": " + fx.m_text.c_str());
        }
        return heard;
    }
};
} // namespace rulestest
