// The server's console commands through the handlers it registers: the table's
// order and flags, and what each command does to a level of real persons, items
// and the hero of client 0.
#include "ItemPersonFixture.h"
#include "runtime/ArgList.h"
#include "runtime/CVarList.h"
#include "runtime/api/CVarFlags.h"
#include "runtime/api/RoleWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace persontest;

namespace
{
constexpr int32_t GUARD = 0;

class ServerCommandsTest : public itemtest::ItemPersonTest
{
  protected:
    void SetUp() override
    {
        ItemPersonTest::SetUp();
        gv_in_game->SetInt(1);
        gv_pause->SetInt(0);
        SSefFile sef;
        sef.pack = "town";
        sef.persons = {Placement("guard", 2, 2)};
        sef.entrances = {{"0", 5, 5, "DOWN"}};
        for (const char* kind : {"multiplayer", "single"})
            m_fake.m_files.Add(std::string("levels\\") + kind + "\\town\\town.sef", BuildSef(sef));
        Server().EnterLevel("town", 0);
        Frame();
    }
    void TearDown() override
    {
        gv_in_game->SetInt(0);
        ItemPersonTest::TearDown();
    }

    // Client 0's hero at the entrance, with a main inventory.
    CPerson& Hero()
    {
        EXPECT_EQ(Server().ClientConnect(0, "Bo", "loopback"), 1);
        Server().SpawnClient(0);
        CPerson* hero = Person(Server().Clients().Get(0)->m_personId);
        EXPECT_NE(hero, nullptr);
        if (Items().GetInventory(hero->m_state.m_inventoryId) == nullptr)
            hero->m_state.m_inventoryId = Items().CreateInventory();
        return *hero;
    }
    // The command's handler run on the argument text; the lines it printed, each
    // followed by "|".
    std::string Run(const char* name, const char* arguments = "")
    {
        auto handler = m_fake.m_commands.m_handlers.find(name);
        EXPECT_NE(handler, m_fake.m_commands.m_handlers.end()) << name;
        if (handler == m_fake.m_commands.m_handlers.end())
            return "";
        CArgList args;
        args.Parse(arguments);
        m_fake.m_printed.clear();
        handler->second(&args);
        std::string text;
        for (const std::string& line : m_fake.m_printed)
            text += line + "|";
        return text;
    }
};

uint32_t KnownSpells(const CPerson& person, int32_t school)
{
    const uint32_t word = static_cast<uint32_t>(person.m_role.m_words[ROLE_KNOWN_SPELLS + school / 2]);
    return school % 2 == 0 ? word & 0xffffu : word >> 16;
}
} // namespace

TEST_F(ServerCommandsTest, UseAllMagicTeachesTheClientsLivingPersonsEverySpellButSightsShotsAndEffects)
{
    m_magic.Add("spell_fire", 1, 3, 0);
    m_magic.Add("spell_ice", 2, 0, 0);
    // Schooled records of the magic data that are no spells to learn.
    m_magic.Add("vis_fire", 1, 5, 0);
    m_magic.Add("wpn_arrow", 1, 6, 0);
    m_magic.Add("effigy", 1, 7, 0);
    m_magic.Add("Vis_light", 2, 1, 0); // the prefixes are case-sensitive
    m_magic.Add("spell_late", 2, 2, 0);
    const char* names[] = {"spell_fire", "vis_fire", "wpn_arrow", "effigy", "spell_ice", "Vis_light"};
    for (int32_t i = 0; i < 6; ++i)
        m_magic.m_techNames[i] = names[i];
    m_magic.m_techNames[7] = "spell_late"; // past the first id without a name
    CPerson& hero = Hero();
    EXPECT_EQ(Run("use_all_magic"), "");
    EXPECT_EQ(KnownSpells(hero, 1), 1u << 3);
    EXPECT_EQ(KnownSpells(hero, 2), 1u | 2u);
    // Only the clients' persons learn.
    EXPECT_EQ(KnownSpells(*Person(GUARD), 1), 0u);
    // A body learns nothing.
    hero.m_role.m_words[ROLE_KNOWN_SPELLS] = 0;
    hero.m_isZombie = 1;
    Run("use_all_magic");
    EXPECT_EQ(KnownSpells(hero, 1), 0u);
}
