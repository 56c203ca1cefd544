// The regeneration of cached levels by the game clock: a level regenerates when
// it is entered again once the interval has passed since the time it counts from,
// not on the visit after, and then counts from the time it regenerated.
#include "LevelObject.h"
#include "ServerFixture.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "server/core/GameClock.h"
#include "server/core/ObjectFactory.h"
#include "tools/datatool/LocationWriter.h"

#include <gtest/gtest.h>

using servertest::ServerTest;

namespace
{
CServerObject* MakeLevelObject()
{
    return new CLevelObject;
}

class RegenerationTest : public ServerTest
{
  protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        SetObjectMaker(OBJECT_DOOR, MakeLevelObject, &m_previous);
        m_interval = gv_items_regenerate_interval->m_nValue;
        SSefFile sef;
        sef.pack = "one";
        sef.doors = {SSefEntry{"Gate", {{"value", "1"}}}};
        m_fake.m_files.Add("levels\\multiplayer\\one\\one.sef", BuildSef(sef));
        m_serverClock = g_pGameClock;
        g_pGameClock = &m_clock;
    }
    void TearDown() override
    {
        g_pGameClock = m_serverClock;
        gv_items_regenerate_interval->SetInt(m_interval);
        ServerTest::TearDown();
        SetObjectMaker(OBJECT_DOOR, m_previous);
    }
    // Enters "one" at the date and leaves it again; whether it regenerated.
    int32_t Visit(int32_t year, int32_t month, int32_t day, int32_t hour = 12)
    {
        const SGameTime when{year, month, day, 0, hour, 0, 0, 0};
        m_clock.SetTime(&when);
        Server().EnterLevel("one", 0);
        const int32_t regenerated = Server().Level().GetRegenerationFlag();
        Server().UnloadLevel();
        return regenerated;
    }

    CGameClock m_clock;
    CGameClock* m_serverClock = nullptr;
    PFN_ObjectMaker m_previous = nullptr;
    int32_t m_interval = 0;
};
} // namespace

TEST_F(RegenerationTest, FortyFiveDaysAreAMonthAndFifteenDays)
{
    gv_items_regenerate_interval->SetInt(45);
    EXPECT_EQ(Visit(1125, 1, 1), 0) << "a fresh level";
    // 1 January plus a month (31 days) and 15 days.
    EXPECT_EQ(Visit(1125, 2, 16, 11), 0) << "an hour early";
    EXPECT_EQ(Visit(1125, 3, 31), 0) << "counted from the visit before";
    EXPECT_EQ(Visit(1125, 5, 16), 1);
    EXPECT_EQ(Visit(1125, 5, 20), 0) << "never on the visit after a regeneration";
    EXPECT_EQ(Visit(1125, 7, 1), 1) << "counted from the regeneration, not from that visit";
}

TEST_F(RegenerationTest, IntervalsOfAYearAndMoreCountTheirMonthsIntoYears)
{
    // 390 days: 13 months of a span, a year and 31 days.
    gv_items_regenerate_interval->SetInt(390);
    EXPECT_EQ(Visit(1125, 1, 1), 0);
    EXPECT_EQ(Visit(1126, 2, 1, 11), 0);
    EXPECT_EQ(Visit(1127, 3, 5, 12), 1);
}
