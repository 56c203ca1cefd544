// The client slots: connecting, what the host's slots answer for used, free and
// out-of-range numbers, the persons of the clients, and a game reset.
#include "ServerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using servertest::ServerTest;

namespace
{
class ClientSlotsTest : public ServerTest
{
  protected:
    CClientSlots& Slots() { return Server().Clients(); }
    SClientSlot& Connect(int32_t client, const char* name = "Vasya")
    {
        EXPECT_EQ(Server().ClientConnect(client, name, "127.0.0.1:28000"), 1);
        return *Slots().Get(client);
    }
};
} // namespace

TEST_F(ClientSlotsTest, AConnectMakesARecordWithItsDefaultsUnderTheClientsNumber)
{
    SClientSlot& slot = Connect(0);
    EXPECT_STREQ(slot.m_name.c_str(), "Vasya");
    EXPECT_STREQ(slot.m_address.c_str(), "127.0.0.1:28000");
    EXPECT_EQ(slot.m_personId, -1);
    EXPECT_EQ(slot.m_cameraX, -1);
    EXPECT_EQ(slot.m_clientMode, -1);
    EXPECT_EQ(slot.m_blowCounterSent, -1);
    EXPECT_EQ(slot.m_roleDataIn.m_words[43], -1);
    EXPECT_EQ(slot.m_roleDataIn.m_words[42], 0);
    EXPECT_EQ(m_fake.m_printed.back(), "Vasya connected"); // the name alone

    // The connect name always replaces "Noname", an empty one too.
    EXPECT_STREQ(Connect(1, "").m_name.c_str(), "");
    // A number beyond the table grows it to the number and five more.
    ASSERT_EQ(Slots().Capacity(), 8);
    Connect(9);
    EXPECT_EQ(Slots().Capacity(), 14);
    // Outside the table's numbers nothing is made.
    EXPECT_EQ(Server().ClientConnect(-1, "x", ""), 0);
    EXPECT_EQ(Server().ClientConnect(256, "x", ""), 0);
}

TEST_F(ClientSlotsTest, AReconnectReplacesTheOldRecordAndARefusedBlockRefusesTheClient)
{
    Connect(2);
    const std::size_t live = m_fake.m_memory.Live();
    Connect(2, "Petya");
    EXPECT_EQ(m_fake.m_memory.Live(), live); // the old record went
    EXPECT_STREQ(Slots().Get(2)->m_name.c_str(), "Petya");

    m_fake.m_memory.m_refuseAfter = m_fake.m_memory.m_allocs;
    EXPECT_EQ(Server().ClientConnect(3, "Kolya", ""), 0);
    m_fake.m_memory.m_refuseAfter = -1;
    EXPECT_EQ(Slots().Get(3), nullptr);
}

// The host's slots over a used slot, and over numbers that hold none.
TEST_F(ClientSlotsTest, TheHostsSlotsAnswerForUsedSlotsAndNothingForOthers)
{
    SClientSlot& slot = Connect(0);
    slot.m_personId = 7;
    slot.m_cameraX = 30;
    slot.m_cameraY = 40;
    slot.m_blowCounter = 5;

    SClientInfo info{};
    EXPECT_EQ(Server().GetClientInfo(0, &info), 1);
    EXPECT_STREQ(info.m_name.c_str(), "Vasya");
    EXPECT_EQ(info.m_personId, 7);
    EXPECT_EQ(Server().GetClientRoleData(0), &slot.m_roleDataIn);
    int32_t xy[2] = {};
    Server().PollCameraPosition(xy, 0);
    EXPECT_EQ(xy[0], 30);
    EXPECT_EQ(xy[1], 40);
    Server().PollCameraPosition(xy, 0);
    EXPECT_EQ(xy[0], -1); // taken once
    int32_t blows = 0;
    EXPECT_EQ(Server().PollBlowCounter(0, &blows), 1);
    EXPECT_EQ(blows, 5);
    EXPECT_EQ(Server().PollBlowCounter(0, &blows), 0); // unchanged since sent
    Server().SetClientMode(0, 3, 4);
    EXPECT_EQ(slot.m_clientMode, 3);
    EXPECT_EQ(slot.m_clientModeValue, 4);

    for (int32_t client : {-1, 8, 300})
    {
        SCOPED_TRACE(client);
        EXPECT_EQ(Server().GetClientInfo(client, &info), 0);
        EXPECT_EQ(Server().GetClientRoleData(client), nullptr);
        int32_t none[2] = {5, 5};
        Server().PollCameraPosition(none, client);
        EXPECT_EQ(none[0], -1);
        EXPECT_EQ(Server().PollBlowCounter(client, &blows), 0);
        Server().SetClientMode(client, 1, 1); // nothing to change, nothing breaks
    }
}

TEST_F(ClientSlotsTest, ThePersonsOfTheClients)
{
    Connect(0);
    Connect(3);
    Connect(5);
    CServerObject* person = Add(OBJECT_PERSON, 12);
    Add(OBJECT_ITEM, 13);
    int32_t ids[8] = {};
    EXPECT_EQ(Slots().ListPersonIds(nullptr), 3);
    EXPECT_EQ(Slots().GetHeroId(), -1);

    // Only a person (or -1) can be a client's person.
    EXPECT_FALSE(Slots().SetPersonId(3, 13));
    EXPECT_FALSE(Slots().SetPersonId(3, 99));
    EXPECT_FALSE(Slots().SetPersonId(4, 12)); // no such client
    EXPECT_TRUE(Slots().SetPersonId(3, person->m_state.m_id));
    EXPECT_EQ(Slots().ListPersonIds(ids), 3);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 3), (std::vector<int32_t>{-1, 12, -1}));
    EXPECT_EQ(Slots().GetHeroId(), 12);
    EXPECT_EQ(Slots().FindByPersonId(12), 3);
    EXPECT_EQ(Slots().FindByPersonId(-1), 0); // the first client without one
    EXPECT_EQ(Slots().FindByPersonId(13), -1);

    // Four messages wait at most; the fifth is dropped.
    for (int i = 0; i < 5; ++i)
        Slots().QueueActivizationForPerson(12, ACT_MESSAGE, 100 + i);
    EXPECT_EQ(Slots().Get(3)->m_activizationArgs[3], 103);
    Slots().QueueActivizationForPerson(-1, ACT_MESSAGE, 1); // nobody's
    EXPECT_EQ(Slots().Get(0)->m_activizationTypes[0], ACT_NONE);

    // Messages of the scripts go to client 0 alone, and only with its person.
    Slots().ShowMessage(50);
    EXPECT_EQ(Slots().Get(0)->m_activizationTypes[0], ACT_NONE);
    ASSERT_TRUE(Slots().SetPersonId(0, 12));
    Slots().ShowMessage(51);
    EXPECT_EQ(Slots().Get(0)->m_activizationTypes[0], ACT_MESSAGE);
    EXPECT_EQ(Slots().Get(0)->m_activizationArgs[0], 51);
}

TEST_F(ClientSlotsTest, ClientsAreIdleOnlyWhileEveryPersonsClientShowsTheMainView)
{
    Connect(0).m_gameState = 2; // no person: not asked
    EXPECT_EQ(Slots().AreIdle(), 1);
    Add(OBJECT_PERSON, 4);
    ASSERT_TRUE(Slots().SetPersonId(0, 4));
    EXPECT_EQ(Slots().AreIdle(), 0);
    Slots().Get(0)->m_gameState = CClientSlots::GAME_STATE_MAIN_VIEW;
    EXPECT_EQ(Slots().AreIdle(), 1);
    Slots().Get(0)->m_objectOpen = 1;
    EXPECT_EQ(Slots().AreIdle(), 0);
}

TEST_F(ClientSlotsTest, TheSpawnEntranceIsTheNamedOneOrTheFirst)
{
    m_fake.m_files.Add("levels\\multiplayer\\two\\two.sef",
                       "pack: \"two\"\npoints_entrance:\n{\n"
                       "name: \"0\" { position 3 3 direction \"DOWN\" }\n"
                       "name: \"GM\" { position 8 9 direction \"LEFT\" }\n}\n");
    Server().EnterLevel("two", 0);
    Slots().SetNextSpawnEntrance("GM");
    EXPECT_EQ(Slots().GetSpawnEntrancePoint().x, 8);
    Slots().SetNextSpawnEntrance("nowhere");
    EXPECT_EQ(Slots().GetSpawnEntrancePoint().x, 3);
    EXPECT_EQ(Slots().GetSpawnEntrancePoint().direction, 4);
    Server().UnloadLevel();
    EXPECT_EQ(Slots().GetSpawnEntrancePoint().x, 0); // no level, no entrance
}

TEST_F(ClientSlotsTest, AResetLeavesTheLevelForgetsTheCacheAndStartsAtEntranceZero)
{
    m_fake.m_files.Add("levels\\multiplayer\\one\\one.sef", "pack: \"one\"\n");
    m_fake.m_location.m_name = "one";
    Server().EnterLevel("one", 0);
    Connect(0);
    Server().UnloadLevel();
    ASSERT_EQ(Server().LevelCache().Count(), 1);
    Server().EnterLevel("one", 0);
    Connect(0);
    Slots().SetNextSpawnEntrance("GM");
    const int resets = m_fake.m_soundResets;

    Server().ResetGame();
    EXPECT_EQ(Slots().Get(0), nullptr);          // the level was left
    EXPECT_EQ(m_fake.m_soundResets, resets + 2); // by the leaving and by the reset
    EXPECT_STREQ(Slots().GetNextSpawnEntrance(), "0");
    EXPECT_EQ(Server().LevelCache().Count(), 0);
    EXPECT_EQ(Server().Level().IsStateDiscarded(), 1);
    // The next level left after a reset is not cached.
    Server().EnterLevel("one", 0);
    EXPECT_EQ(Server().Level().IsStateDiscarded(), 0);
}
