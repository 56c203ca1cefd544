// Launching magic and placing the party: traced lines that end at a wall or at a
// person in the way, the six falling effects and their delays, the person in a
// line of fire, the spawn cell, and followers placed round their leader.
#include "MagicFixture.h"
#include "ScriptFixture.h"
#include "runtime/CVarList.h"
#include "runtime/Random.h"
#include "server/core/ClientSlot.h"
#include "server/script/ScriptVariables.h"
#include "server/world/PathFinder.h"
#include "server/world/PersonScript.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace magictest;
using persontest::Placement;

// Casts spells and places persons on small maps, then checks where effects start and end, whom
// they name and which cells persons get. A cell (x, y) has its pixel point at (12x + 6, 9y + 4),
// and the numbers expected of traced casts follow from that and from a guard height of 40. Spell
// and Level set up the magic and the map before a town is entered; ids then follow the order of
// the placements, so Person(0) is the first guard listed. TearDown puts the multiplayer variable
// back, because the spawn cell test switches it off.
class MagicLaunchTest : public MagicTest
{
  protected:
    void SetUp() override
    {
        MagicTest::SetUp();
        // Half of this height is 20, the lift that both ends of a traced line get through the
        // factors of 0.5 in Spell.
        m_personData.m_resources["guard"]->data.m_height = 40;
    }
    void TearDown() override
    {
        gv_is_multiplayer->SetInt(1);
        MagicTest::TearDown();
    }
    // A spell that rises from and falls to half a person's height.
    SMagicRecord& Spell(const char* name, uint32_t modeFlags)
    {
        // Each test uses one such spell at a time, so the fixed id 1 does not clash; the modes
        // replace the simple play mode that Add sets.
        SMagicRecord& spell = m_book.Add(name, 1, 0, 300);
        spell.m_modeFlags = modeFlags;
        spell.m_sourceY = 0.5f;
        spell.m_destinationY = 0.5f;
        return spell;
    }
    // The sub-cell grid of 20 x 16 with a wall on (4, 2) or without one.
    void Level(bool wall)
    {
        std::vector<std::string> rows(16, std::string(20, '.'));
        if (wall)
            rows[2][4] = '#';
        m_fake.m_location.Draw(rows);
    }
};

// The caster stands on (2, 2) and aims at (6, 2), so the line runs level along row 2 from pixel x
// 30 to 78. Whatever interferes stands on (4, 2), at pixel x 54. Each row of the table changes one
// thing: the trace flag, the wall or the person in the way.
TEST_F(MagicLaunchTest, ATracedSpellEndsAtAWallOrAtThePersonInTheWayAndAnUntracedOneFliesOver)
{
    const struct
    {
        const char* what;
        uint32_t mode;
        bool wall;
        bool blocker;
        int32_t toX, toY, groundLine, target, damageTarget;
    } cases[] = {
        // The wall cell's centre (54, 22), lifted from the caster's 20 toward no
        // target's 0 by 24 of the line's 48 pixels: 22 - 10.
        {"a wall with nobody on it", MAGIC_NEED_TRACE | MAGIC_PLAY_SIMPLE, true, false, 54, 12, 12, -1, -1},
        // The blocker's cell at the height of both ends; the ground line its feet.
        {"a third person in the way", MAGIC_NEED_TRACE | MAGIC_PLAY_SIMPLE, false, true, 54, 2, 22, 1, 1},
        {"no trace passes over it", MAGIC_PLAY_SIMPLE, false, true, 78, 2, 22, 2, -1},
        {"a free line", MAGIC_NEED_TRACE | MAGIC_PLAY_SIMPLE, false, false, 78, 2, 22, 2, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Spell("trace", c.mode);
        Level(c.wall);
        std::vector<SSefEntry> persons{Placement("guard", 2, 2)};
        // The blocker goes in before the aimed guard and so gets id 1, which moves the aimed guard
        // from id 1 to id 2.
        if (c.blocker)
            persons.push_back(Placement("guard", 4, 2));
        persons.push_back(Placement("guard", 6, 2));
        EnterTown(persons);
        CPerson* caster = Person(0);
        CPerson* aimed = Person(c.blocker ? 2 : 1);
        ASSERT_NE(caster, nullptr);
        ASSERT_NE(aimed, nullptr);
        CMagicObject* effect = Server().CastMagic("trace", caster, aimed, 0, 0, 0, 0, 0);
        ASSERT_NE(effect, nullptr);
        // The start's x is the pixel column of cell 2: 12 * 2 + 6 = 30. The start's y is 9 * 2 + 4
        // = 22, less 20, which gives 2.
        EXPECT_EQ(effect->m_state.m_values[1], 30);
        EXPECT_EQ(effect->m_state.m_values[2], 2) << "the caster's feet less half its height";
        EXPECT_EQ(effect->m_state.m_x, c.toX);
        EXPECT_EQ(effect->m_state.m_y, c.toY);
        // This value is the drop from the end point to the ground line: 22 - 2 = 20 at a person,
        // but 12 - 12 = 0 at the wall.
        EXPECT_EQ(effect->m_state.m_values[3], c.groundLine - c.toY);
        const int32_t aimedId = aimed->m_state.m_id;
        // A 2 in the table means the aimed guard, whatever its id; without a blocker that id is 1.
        // The values 1 and -1 are compared as they stand.
        EXPECT_EQ(effect->m_record.m_target, c.target == 2 ? aimedId : c.target);
        EXPECT_EQ(effect->m_damageTargetId, c.damageTarget == 2 ? aimedId : c.damageTarget);
        EXPECT_EQ(effect->m_record.m_attacker, 0);
        // The next case draws another map and counts on its caster being person 0 again, so the
        // level and the cached copy both have to go.
        Server().UnloadLevel();
        Server().LevelCache().Clear();
    }
}

// The first effect waits exactly 50 ms longer than the delay given, 300 + 50 = 350. Each later one
// follows its predecessor by 190 to 250 ms, so the sixth lies between 350 + 5 * 190 = 1300 and 350
// + 5 * 250 = 1600.
TEST_F(MagicLaunchTest, ASpellOfAnotherPlayModeFallsAsSixAreaEffectsOneAfterAnother)
{
    Spell("rain", MAGIC_PLAY_OTHER);
    TwoGuards();
    const int32_t lows[6] = {350, 540, 730, 920, 1110, 1300};
    const int32_t highs[6] = {350, 600, 850, 1100, 1350, 1600};
    // The gaps are drawn at random, so the test checks bounds under several seeds and not exact
    // delays.
    for (uint32_t seed : {1u, 7u, 1234u})
    {
        SeedRandom(seed);
        EXPECT_EQ(Server().CastMagic("rain", &Attacker(), &Target(), 300, 0, 0, 0, 0), nullptr)
            << "several effects: none stands alone";
        // The cast returned null although it succeeded, so the effects have to be collected from
        // the object table.
        const std::vector<CMagicObject*> effects = Effects();
        ASSERT_EQ(effects.size(), 6u);
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_GE(static_cast<int32_t>(effects[i]->m_delay), lows[i]) << i;
            EXPECT_LE(static_cast<int32_t>(effects[i]->m_delay), highs[i]) << i;
            EXPECT_EQ(effects[i]->m_isArea, 1);
            EXPECT_EQ(effects[i]->m_record.m_attacker, 0);
            EXPECT_EQ(effects[i]->m_record.m_target, 1);
            // The record still names the aimed guard, but damage is left to the area and has no
            // single target.
            EXPECT_EQ(effects[i]->m_damageTargetId, -1);
        }
        // The next seed must find exactly six effects again. Effects returned a copy of the list,
        // so removing from the table does not disturb this loop.
        for (CMagicObject* effect : effects)
            Server().Objects().Remove(effect->m_state.m_id);
    }
}

TEST_F(MagicLaunchTest, TheLineOfFireFindsTheFirstPersonInTheWay)
{
    Level(true);
    // Ids 0 to 4 follow this order. Guard 1 stands in column 2 between guards 0 and 2, the wall on
    // (4, 2) stands between guards 0 and 3, and guard 4 touches guard 0 diagonally.
    EnterTown({Placement("guard", 2, 2), Placement("guard", 2, 5), Placement("guard", 2, 8),
               Placement("guard", 6, 2), Placement("guard", 3, 3)});
    CPerson* from = Person(0);
    EXPECT_EQ(Server().FindPersonOnLine(from, Person(2)), Person(1)) << "the person in the way";
    EXPECT_EQ(Server().FindPersonOnLine(from, Person(1)), nullptr) << "a free line";
    EXPECT_EQ(Server().FindPersonOnLine(from, Person(3)), nullptr) << "a wall holds no person";
    EXPECT_EQ(Server().FindPersonOnLine(from, Person(4)), nullptr) << "touching cells have nothing between";
    EXPECT_EQ(Server().FindPersonOnLine(nullptr, Person(1)), nullptr);
}

TEST_F(MagicLaunchTest, ASpawnCellIsTheEntranceInSinglePlayerAndAFreeThreeByThreeOtherwise)
{
    EnterTown({Placement("guard", 5, 5)});
    gv_is_multiplayer->SetInt(0);
    // The guard stands on this very cell, so single player returns the entrance even when it is
    // taken.
    EXPECT_EQ(Server().FindSpawnCell(5, 5).x, 5);
    EXPECT_EQ(Server().FindSpawnCell(5, 5).y, 5);
    gv_is_multiplayer->SetInt(1);
    const SCellPoint cell = Server().FindSpawnCell(5, 5);
    EXPECT_FALSE(cell.x == 5 && cell.y == 5);
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            EXPECT_EQ(g_pPathFinder->GetCellOwner(cell.x + dx, cell.y + dy), -1) << dx << " " << dy;
    // A block of three by three leaves out (5, 5) only if its centre is at least 2 columns or 2
    // rows away. The nearest such centres are 2 to 4 steps off, counted along both axes, for
    // example (7, 7) at 2 + 2.
    EXPECT_LE(std::abs(cell.x - 5) + std::abs(cell.y - 5), 4) << "the nearest, not any";
}

// The leader goes from id 0 to id 1 and the follower from 1 to 2, while the new level's own guard
// now holds id 0. Links kept by the old ids would therefore point at the wrong persons.
TEST_F(MagicLaunchTest, FollowersTakeFreeCellsNearTheirLeaderAndFollowItUnderItsNewId)
{
    EnterTown({Placement("guard", 3, 3), Placement("guard", 9, 9)});
    CPerson* leader = Person(0);
    CPerson* follower = Person(1);
    Server().AddPartyMember(leader);
    ASSERT_GE(leader->AddToParty(1), 0);
    // Party members outlive the level they came from: the same leader and follower objects are
    // used again below.
    Server().UnloadLevel();
    Server().LevelCache().Clear();
    EnterTown({Placement("guard", 8, 8)});

    // Cleared so that the last baseline seen below can only come from placing the party.
    m_fake.m_baselines.clear();
    const int32_t id = Server().PlacePartyMember(leader, 2, 2, 4);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(leader->m_followerCount, 0) << "its old links go with its old id";
    // The 0 is the id the leader had in the level before, and (2, 2) is the cell it now stands on.
    Server().PlaceFollowers(leader, 0, 2, 2, 4);
    const int32_t followerId = follower->m_state.m_id;
    EXPECT_EQ(followerId, 2);
    EXPECT_EQ(Person(followerId), follower);
    EXPECT_EQ(follower->m_leaderId, id);
    ASSERT_EQ(leader->m_followerCount, 1);
    EXPECT_EQ(leader->m_followers[0], followerId);
    EXPECT_EQ(follower->m_routeType, RANDOM_RADIUS);
    EXPECT_FALSE(follower->m_cellX == 2 && follower->m_cellY == 2) << "the leader's cell is taken";
    EXPECT_LE(std::abs(follower->m_cellX - 2) + std::abs(follower->m_cellY - 2), 2);
    ASSERT_FALSE(m_fake.m_baselines.empty());
    EXPECT_EQ(m_fake.m_baselines.back().m_id, followerId);
    EXPECT_EQ(Person(0)->m_leaderId, -1) << "the level's own guard of the old id follows nobody";
}
} // namespace

namespace
{
TEST_F(MagicLaunchTest, ScriptsPlaceLastingEffectsStopThemByNameAndCastAtAPoint)
{
    // The assignment replaces the enemy target flag that Add set, which makes this a lasting
    // effect and not a spell that hits.
    m_book.Add("fire", 3, 100, 300).m_typeFlags = FMT_IS_EFFECT;
    m_book.Add("bolt", 1, 0, 300);
    TwoGuards();
    auto opened = scripttest::Open(
        "float r; r = LE_CastEffect(\"camp\", \"fire\", 60, 40); r = LE_CastMagic(\"bolt\", 90, 50);",
        g_pScriptVars);
    // Both calls run in this one pass with no frame between them, so the two effects lie in the
    // table in the order of the script.
    opened->m_script.Run(g_pScriptVars);
    const std::vector<CMagicObject*> effects = Effects();
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_STREQ(effects[0]->m_techName.c_str(), "camp");
    EXPECT_EQ(effects[0]->m_renew, 1);
    EXPECT_EQ(effects[0]->m_state.m_x, 60);
    EXPECT_EQ(effects[0]->m_state.m_y, 40);
    EXPECT_EQ(effects[1]->m_state.m_x, 90);
    EXPECT_EQ(effects[1]->m_state.m_y, 50);
    EXPECT_EQ(effects[1]->m_state.m_values[1], 0) << "from the level's origin";
    EXPECT_EQ(effects[1]->m_record.m_attacker, -1);
    EXPECT_EQ(effects[1]->m_record.m_target, -1);
    auto stop = scripttest::Open("float r; r = LE_DelEffect(\"camp\");", g_pScriptVars);
    stop->m_script.Run(g_pScriptVars);
    // Stopping by name only ends the renewal. No frame has run since the cast, so the pointer
    // still holds and the effect itself is still in the table.
    EXPECT_EQ(effects[0]->m_renew, 0);
}

TEST_F(MagicLaunchTest, TheGameIsOverForAClientWhoseSlotIsInUse)
{
    TwoGuards();
    // Only index 0 is filled, so client 0 gets the message in its first entry, while the call for
    // client 1 meets an empty index.
    ASSERT_TRUE(Server().Clients().Put(0, new SClientSlot));
    Server().ShowDeathMessage(0);
    Server().ShowDeathMessage(1); // no slot: nothing
    const SClientSlot* slot = Server().Clients().Get(0);
    EXPECT_EQ(slot->m_activizationTypes[0], ACT_MESSAGE);
    EXPECT_EQ(slot->m_activizationArgs[0], 212);
}
} // namespace
