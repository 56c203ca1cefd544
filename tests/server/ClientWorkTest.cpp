// What a connect gives a client beside its slot, and when the clients count as
// idle: the three work inventories, gone with a reconnected number's old record,
// and an open dialog that keeps everyone waiting.
#include "ServerFixture.h"
#include "server/items/ItemManager.h"
#include "server/script/DialogServer.h"

#include <gtest/gtest.h>

using namespace servertest;

namespace
{
TEST_F(ServerTest, AConnectMakesThreeWorkInventoriesAndAReconnectDeletesTheOldOnes)
{
    ASSERT_EQ(Server().ClientConnect(2, "Bo", "x"), 1);
    const SClientSlot& first = *Server().Clients().Get(2);
    int32_t old[3];
    for (int i = 0; i < 3; ++i)
    {
        old[i] = first.m_workInventories[i];
        EXPECT_NE(g_pItemManager->GetInventory(old[i]), nullptr) << i;
    }
    EXPECT_LT(old[0], old[2]);
    EXPECT_LT(old[2], old[1]) << "made in the order 0, 2, 1";
    ASSERT_EQ(Server().ClientConnect(2, "Bo", "x"), 1);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(g_pItemManager->GetInventory(old[i]), nullptr) << i;
        EXPECT_NE(g_pItemManager->GetInventory(Server().Clients().Get(2)->m_workInventories[i]), nullptr)
            << i;
    }
}

TEST_F(ServerTest, AnOpenDialogKeepsTheClientsBusy)
{
    ASSERT_EQ(Server().ClientConnect(0, "Bo", "x"), 1);
    SClientSlot& slot = *Server().Clients().Get(0);
    slot.m_personId = Add(OBJECT_PERSON)->m_state.m_id;
    slot.m_gameState = CClientSlots::GAME_STATE_MAIN_VIEW;
    EXPECT_EQ(Server().Clients().AreIdle(), 1);
    ASSERT_NE(g_pDialogServer, nullptr);
    g_pDialogServer->m_open = 1;
    EXPECT_EQ(Server().Clients().AreIdle(), 0);
    g_pDialogServer->m_open = 0;
}
} // namespace
