// The weather: the kinds a level allows, the draw of the next one and its due
// time, the change that shows after a step of five real seconds, indoor levels,
// values set by scripts and the console, and the resets of the server.
#include "server/core/Weather.h"
#include "FakeLocation.h"
#include "ServerFixture.h"
#include "runtime/CVarList.h"
#include "runtime/Random.h"
#include "server/core/GameClock.h"

#include <gtest/gtest.h>

using servertest::ServerTest;

namespace
{
uint32_t s_ms = 0;
uint32_t FakeMilliseconds()
{
    return s_ms;
}

class WeatherTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        RegisterHostCVars(nullptr);
        SeedRandom(26);
        s_ms = 100000;
        m_savedClock = g_pGameClock;
        m_savedLocation = g_pLocation;
        g_pGameClock = &m_clock;
        g_pLocation = &m_location;
        const SGameTime start{1124, 5, 11, 0, 6, 12, 0, 0};
        m_clock.SetTime(&start);
    }
    void TearDown() override
    {
        g_pGameClock = m_savedClock;
        g_pLocation = m_savedLocation;
    }
    // Game hours pass, then one update.
    int32_t After(int32_t hours)
    {
        const SGameTime span{0, 0, hours / 24, 0, hours % 24, 0, 0, 0};
        m_clock.AddTime(&span);
        m_weather.Update(nullptr, nullptr);
        return m_weather.GetWeather();
    }
    // Real milliseconds pass, then one update.
    int32_t AfterMs(uint32_t ms)
    {
        s_ms += ms;
        m_weather.Update(nullptr, nullptr);
        return m_weather.GetWeather();
    }
    // The hours from now to the due time of the drawn target.
    double HoursToTarget()
    {
        SGameTime now{};
        m_clock.GetTime(&now);
        SGameTime span = m_weather.GetTargetTime();
        m_clock.Subtract(&span, &now);
        return span.m_day * 24.0 + span.m_hour + span.m_minute / 60.0;
    }

    CGameClock m_clock{FakeMilliseconds};
    CFakeLocation m_location;
    CWeather m_weather{FakeMilliseconds};
    CGameClock* m_savedClock = nullptr;
    CLocationMap* m_savedLocation = nullptr;
};
} // namespace

TEST_F(WeatherTest, ALevelWithoutWeatherStaysClear)
{
    m_weather.LevelEntered(0);
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_EQ(After(7), 0);
        ASSERT_EQ(AfterMs(6000), 0);
        EXPECT_TRUE(m_weather.GetTarget() == 0 || m_weather.GetTarget() == CWeather::NONE);
    }
    int32_t out = 5;
    m_weather.Update(nullptr, &out);
    EXPECT_EQ(out, -1);
}

TEST_F(WeatherTest, AClearSkyTurnsToTheOneKindFiveSecondsAfterItIsDue)
{
    m_weather.LevelEntered(0x10001);
    EXPECT_EQ(AfterMs(0), 0);
    EXPECT_EQ(m_weather.GetTarget(), 0x10001);
    // A clear sky lasts four times the weather's 3 to 5 game hours.
    const double hours = HoursToTarget();
    EXPECT_GE(hours, 12.0);
    EXPECT_LE(hours, 20.0);
    EXPECT_EQ(After(11), 0) << "not due yet";
    EXPECT_EQ(After(10), 0) << "due: the change starts without showing";
    EXPECT_EQ(m_weather.IsChanging(), 1);
    EXPECT_EQ(AfterMs(4999), 0);
    EXPECT_EQ(AfterMs(1), 0x10001) << "at exactly five seconds";
    EXPECT_EQ(m_weather.IsChanging(), 0);
    // The weather holds 3 to 5 hours, then the sky clears the same way.
    EXPECT_EQ(AfterMs(0), 0x10001);
    EXPECT_EQ(m_weather.GetTarget(), 0);
    const double weatherHours = HoursToTarget();
    EXPECT_GE(weatherHours, 3.0);
    EXPECT_LE(weatherHours, 5.0);
    After(6);
    EXPECT_EQ(AfterMs(5000), 0);
}

TEST_F(WeatherTest, AnIndoorLevelIsClearWhateverIsSet)
{
    m_location.m_flags = 1;
    m_weather.LevelEntered(0x10001);
    m_weather.SetWeather(0x10001);
    EXPECT_EQ(AfterMs(0), 0);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(After(10) | AfterMs(5000), 0);
}

TEST_F(WeatherTest, SettingAndEnteringLevelsAdjustTheAllowedKinds)
{
    m_weather.LevelEntered(0x10001);
    m_weather.SetWeather(0x10002);
    EXPECT_EQ(m_weather.GetAllowed(), 0x10003);
    EXPECT_EQ(m_weather.GetWeather(), 0x10002);
    // A level that allows kind 1 only clears a sky of kind 2.
    m_weather.LevelEntered(0x10001);
    EXPECT_EQ(m_weather.GetWeather(), 0);
    m_weather.SetWeather(0x10001);
    m_weather.LevelEntered(0x10003);
    EXPECT_EQ(m_weather.GetWeather(), 0x10001) << "a level that allows it keeps it";
}

TEST_F(WeatherTest, SettingDuringAChangeEndsInAClearSkyUntilAReset)
{
    m_weather.LevelEntered(0x10001);
    AfterMs(0);
    After(21);
    ASSERT_EQ(m_weather.IsChanging(), 1);
    m_weather.SetWeather(0x10002);
    EXPECT_EQ(AfterMs(1000), 0x10002) << "the value set shows until the next step";
    EXPECT_EQ(AfterMs(4000), 0x10001) << "then the step's value";
    EXPECT_EQ(AfterMs(5000), 0) << "then the steps lead to a clear sky";
    // Kept: no new weather is drawn while the change goes on.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(After(10) | AfterMs(5000), 0);
    m_weather.Reset();
    AfterMs(0);
    EXPECT_EQ(m_weather.IsChanging(), 0);
    EXPECT_NE(m_weather.GetTarget(), CWeather::NONE) << "a reset draws again";
}

TEST_F(WeatherTest, TwoKindsAlternateWithAClearSkyByChance)
{
    m_weather.LevelEntered(0x10003);
    int seen[4] = {};
    for (int i = 0; i < 200; ++i)
    {
        After(24);
        seen[AfterMs(5000) & 3]++;
        AfterMs(5000);
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    EXPECT_EQ(seen[3], 0) << "one kind at a time";
}

namespace
{
class ServerWeatherTest : public ServerTest
{
};
} // namespace

TEST_F(ServerWeatherTest, TheConsoleTestSetsTheSecondKindAndANewStartClearsIt)
{
    EXPECT_EQ(Server().GetWeather(), 0);
    Server().TestWeather();
    EXPECT_EQ(Server().GetWeather(), 0x10002);
    int32_t out = 0;
    EXPECT_EQ(Server().UpdateWeather(nullptr, &out), 0);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(Server().GetWeather(), 0x10002);
    // The start information of a new game or an arrival resets it.
    m_fake.m_startInfo.m_valid = 1;
    m_fake.m_startInfo.m_time = SGameTime{1130, 1, 2, 3, 4, 5, 0, 0};
    Server().Frame();
    EXPECT_EQ(Server().GetWeather(), 0);
    SGameTime now{};
    g_pGameClock->GetTime(&now);
    EXPECT_EQ(now.m_year, 1130) << "and sets the clock";
    EXPECT_EQ(now.m_weekday, 3);
}
