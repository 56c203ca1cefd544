// A client's rest and waking: the game clock runs at the resting speed until the
// rest's alarm, a second rest replaces the first one's alarm, waking slows it.
#include "ServerFixture.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "server/core/ClientEvents.h"
#include "server/core/GameClock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using servertest::ServerTest;

namespace
{
std::string Text(const SGameTime& t)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.m_year, t.m_month, t.m_day,
                  t.m_hour, t.m_minute, t.m_second, t.m_millisecond);
    return text;
}

class ClientRestTest : public ServerTest
{
  protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        const SGameTime start{1124, 5, 11, 0, 6, 12, 0, 0};
        g_pGameClock->SetTime(&start);
        g_pGameClock->Stop();
    }
};
} // namespace

TEST_F(ClientRestTest, ARestRunsTheClockFastUntilItsAlarmAndWakingSlowsIt)
{
    ASSERT_EQ(Server().ClientConnect(0, "Bo", "loopback"), 1);
    const servertest::CTestObject* person = Add(OBJECT_PERSON);
    ASSERT_NE(person, nullptr);
    ASSERT_TRUE(Server().Clients().SetPersonId(0, person->m_state.m_id));
    Server().OnClientEvent(0, CEVENT_REST, 1530, 0, -1);
    EXPECT_EQ(g_pGameClock->GetSpeed(), gv_relax_time_factor->m_fValue);
    ASSERT_EQ(g_pGameClock->GetAlarmCount(), 1);
    EXPECT_EQ(Text(g_pGameClock->GetAlarms()[0].m_time), "1124-05-12 07:42:00.000")
        << "a day, an hour and 30 minutes";
    // A second rest replaces the first one's alarm.
    Server().OnClientEvent(0, CEVENT_REST, 60, 0, -1);
    ASSERT_EQ(g_pGameClock->GetAlarmCount(), 1);
    EXPECT_EQ(Text(g_pGameClock->GetAlarms()[0].m_time), "1124-05-11 07:12:00.000");
    Server().OnClientEvent(0, CEVENT_WAKE, 0, 0, -1);
    EXPECT_EQ(g_pGameClock->GetSpeed(), 1.0f);
    EXPECT_EQ(g_pGameClock->GetAlarmCount(), 1) << "the alarm stays for the bookkeeping";
    // A client without a slot rests nobody.
    Server().OnClientEvent(3, CEVENT_REST, 60, 0, -1);
    EXPECT_EQ(g_pGameClock->GetSpeed(), 1.0f);
}
