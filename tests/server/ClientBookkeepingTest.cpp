// The frame's bookkeeping of the clients: a living client person's blow counter
// follows it and a dead one's no longer does, the location reads as visited in
// every frame, and the first rest whose alarm is due or gone ends, one a frame.
#include "ItemPersonFixture.h"
#include "ServerFixture.h"
#include "server/core/GameClock.h"
#include "server/script/ScriptVariables.h"

#include <gtest/gtest.h>

namespace
{
// Game time moves only when a test moves it: the fixture sets a fixed date, stops the clock and
// connects two clients that play no person. The tests write a slot's fields by hand, call
// UpdateClients and read the result back from the slot, the clock or a script variable. A rest is
// the alarm number in m_restAlarm, with -1 for none. The blow counter needs a real person, so its
// test uses the second fixture, which enters a level.
class ClientBookkeepingTest : public servertest::ServerTest
{
  protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        const SGameTime start{1124, 5, 11, 0, 6, 12, 0, 0};
        g_pGameClock->SetTime(&start);
        g_pGameClock->Stop();
        ASSERT_EQ(Server().ClientConnect(0, "Bo", "loopback"), 1);
        ASSERT_EQ(Server().ClientConnect(1, "Al", "10.0.0.8"), 1);
    }
    // Adds the span to the present game time and returns the number the clock gives the alarm,
    // which a test stores as the slot's rest.
    int32_t AlarmIn(int32_t minutes)
    {
        SGameTime when{};
        g_pGameClock->GetTime(&when);
        SGameTime span{};
        span.m_minute = minutes;
        g_pGameClock->Add(&when, &span);
        return g_pGameClock->AddAlarm(&when);
    }
    // Jumps forward by setting the clock to its own time plus the span, since a stopped clock
    // would not reach an alarm.
    void Pass(int32_t minutes)
    {
        SGameTime now{};
        g_pGameClock->GetTime(&now);
        SGameTime span{};
        span.m_minute = minutes;
        g_pGameClock->Add(&now, &span);
        g_pGameClock->SetTime(&now);
    }
    SClientSlot& Slot(int32_t client) { return *Server().Clients().Get(client); }
};

TEST_F(ClientBookkeepingTest, TheFirstDueRestEndsAndTheClockReturnsToNormalSpeed)
{
    Slot(0).m_restAlarm = AlarmIn(10);
    Slot(1).m_restAlarm = AlarmIn(30);
    g_pGameClock->SetSpeed(60.0f);
    Server().UpdateClients();
    EXPECT_EQ(g_pGameClock->GetSpeed(), 60.0f) << "nothing is due yet";

    Pass(40); // both are due: one ends a frame
    Server().UpdateClients();
    EXPECT_EQ(Slot(0).m_restAlarm, -1);
    EXPECT_NE(Slot(1).m_restAlarm, -1);
    EXPECT_EQ(g_pGameClock->GetSpeed(), 1.0f);
    // One alarm is left of two, so ending a rest also takes its alarm out of the clock.
    EXPECT_EQ(g_pGameClock->GetAlarmCount(), 1);
    Server().UpdateClients();
    EXPECT_EQ(Slot(1).m_restAlarm, -1);
    EXPECT_EQ(g_pGameClock->GetAlarmCount(), 0);

    // An alarm a script cleared ends its rest at the next frame.
    Slot(1).m_restAlarm = AlarmIn(600);
    g_pGameClock->SetSpeed(60.0f);
    g_pGameClock->ClearAlarms();
    Server().UpdateClients();
    EXPECT_EQ(Slot(1).m_restAlarm, -1);
    EXPECT_EQ(g_pGameClock->GetSpeed(), 1.0f);
}

TEST_F(ClientBookkeepingTest, TheLocationReadsAsVisitedInEveryFrame)
{
    m_fake.m_location.m_name = "town";
    // The variable's name is the location's name with "_state" added; type -1 means that it does
    // not exist before the first update.
    ASSERT_EQ(g_pScriptVars->GetType("town_state"), -1);
    Server().UpdateClients();
    EXPECT_EQ(g_pScriptVars->GetType("town_state"), VAR_INT);
    EXPECT_EQ(g_pScriptVars->GetNumber("town_state"), 1.0);
    // A script's own value does not last: 2 is back to 1 after one whole server frame.
    g_pScriptVars->SetNumber("town_state", 2.0);
    Server().Frame();
    EXPECT_EQ(g_pScriptVars->GetNumber("town_state"), 1.0);
}

class ClientPersonBookkeepingTest : public itemtest::ItemPersonTest
{
};

TEST_F(ClientPersonBookkeepingTest, OnlyALivingClientPersonsBlowCounterIsFollowed)
{
    EnterTown({persontest::Placement("guard", 2, 2)});
    ASSERT_EQ(Server().ClientConnect(0, "Bo", "10.0.0.7"), 1);
    ASSERT_TRUE(Server().Clients().SetPersonId(0, 0));
    CPerson* guard = Person(0);
    SClientSlot& slot = *Server().Clients().Get(0);
    guard->m_blowCounter = 4;
    Server().UpdateClients();
    EXPECT_EQ(slot.m_blowCounter, 4);
    guard->m_blowCounter = 5;
    // With no hit points left, the change from 4 to 5 is not copied, and the masks set below must
    // also stay as they are.
    guard->m_hp = 0;
    slot.m_impactMasks = 0x1234;
    slot.m_impactMasksChanged = 0;
    Server().UpdateClients();
    EXPECT_EQ(slot.m_blowCounter, 4);
    EXPECT_EQ(slot.m_impactMasks, 0x1234);
    EXPECT_EQ(slot.m_impactMasksChanged, 0);
}
} // namespace
