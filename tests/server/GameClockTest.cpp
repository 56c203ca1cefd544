// The game clock: date arithmetic against the proleptic Gregorian calendar of the
// standard library, the clock that real time drives, alarms, the time records for
// the clients, and the server's use of it (start date, frame, sync).
#include "server/core/GameClock.h"
#include "ServerFixture.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/api/ServerApi.h"
#include "runtime/api/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

using servertest::ServerTest;

namespace
{
// The millisecond count the tests move by hand. Every clock built on FakeMilliseconds in these
// tests reads this one variable, and it outlives a test, so both fixtures set it again in SetUp.
uint32_t s_now = 0;
uint32_t FakeMilliseconds()
{
    return s_now;
}

// A point in time; month and day count from 1. The fourth field, the weekday, stays 0, so a test
// that needs a weekday writes the SGameTime out itself.
SGameTime Date(int32_t y, int32_t m, int32_t d, int32_t h = 0, int32_t min = 0, int32_t s = 0, int32_t ms = 0)
{
    return SGameTime{y, m, d, 0, h, min, s, ms};
}

// The same fields as Date but read as amounts that count from 0: Span(0, 0, 1) is one day, while
// Date(1, 1, 1) is day 0 of the calendar.
SGameTime Span(int32_t y, int32_t m, int32_t d, int32_t h = 0, int32_t min = 0, int32_t s = 0, int32_t ms = 0)
{
    return SGameTime{y, m, d, 0, h, min, s, ms};
}

// Day 0 is 1 January of year 1 of the proleptic Gregorian calendar.
int64_t ChronoDay(int y, unsigned m, unsigned d)
{
    using namespace std::chrono;
    // Subtracting two sys_days gives whole days, so 1 January of year 1 yields 0 and 1 February of
    // that year yields 31.
    return (sys_days{year{y} / month{m} / day{d}} - sys_days{year{1} / January / 1}).count();
}

// Dates and spans are compared as text so that a failure prints both in readable form. The weekday
// is left out: equal texts say nothing about it, and tests that care read m_weekday.
std::string Text(const SGameTime& t)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.m_year, t.m_month, t.m_day,
                  t.m_hour, t.m_minute, t.m_second, t.m_millisecond);
    return text;
}

class GameClockTest : public ::testing::Test
{
  protected:
    // gtest builds a new fixture for each test, so time, speed and alarms start fresh. Only s_now
    // has to be put back by hand.
    void SetUp() override
    {
        // No console variables: the defaults of the game hold.
        RegisterHostCVars(nullptr);
        s_now = 1000;
    }
    CGameClock m_clock{FakeMilliseconds};
};
} // namespace

TEST_F(GameClockTest, TheCalendarsEdgeCases)
{
    // Each row is one Add: from plus span must give want. The months of a span have fixed lengths
    // that do not depend on the start date. Two months are 31 + 28 = 59 days even from 15 March:
    // 16 days lead to 31 March, 30 more to 30 April, and the last 13 to 13 May.
    struct SCase
    {
        const char* what;
        SGameTime from;
        SGameTime span;
        const char* want;
    } cases[] = {
        {"a leap day", Date(1124, 2, 28), Span(0, 0, 1), "1124-02-29 00:00:00.000"},
        {"no leap day", Date(1125, 2, 28), Span(0, 0, 1), "1125-03-01 00:00:00.000"},
        {"a month is 31 days", Date(1124, 3, 15), Span(0, 1, 0), "1124-04-15 00:00:00.000"},
        {"two months are 59 days", Date(1125, 3, 15), Span(0, 2, 0), "1125-05-13 00:00:00.000"},
        {"carries into the next day", Date(1124, 5, 11, 23, 59, 59, 500), Span(0, 0, 0, 0, 0, 0, 600),
         "1124-05-12 00:00:00.100"},
        // Months of a span count into years first: 13 months are a year and 31 days.
        {"thirteen months", Date(1125, 1, 1), Span(0, 13, 0), "1126-02-01 00:00:00.000"},
        {"a span of many years", Date(1124, 1, 1), Span(0, 2147483647, 0), "9999-12-31 23:59:59.999"},
        {"25 hours", Date(1124, 1, 1), Span(0, 0, 0, 25), "1124-01-02 01:00:00.000"},
        {"the last day", Date(9999, 12, 31, 23, 0), Span(0, 0, 1), "9999-12-31 23:59:59.999"},
        {"a negative span is empty", Date(1124, 1, 1), Span(-1, -1, -1, -1), "1124-01-01 00:00:00.000"},
    };
    for (const SCase& c : cases)
    {
        SGameTime t = c.from;
        // Add writes its result into the first argument, so the row's start is copied first and
        // stays as the table has it.
        m_clock.Add(&t, &c.span);
        EXPECT_EQ(Text(t), c.want) << c.what;
    }
    // Subtract also writes into its first argument and leaves a span there, not a date: from 11:00
    // on the 9th to 12:00 on the 10th is one day and one hour, with year and month 0.
    SGameTime a = Date(1124, 5, 10, 12);
    const SGameTime b = Date(1124, 5, 9, 11);
    m_clock.Subtract(&a, &b);
    EXPECT_EQ(Text(a), "0000-00-01 01:00:00.000");
    // A difference that would be negative becomes the empty span.
    SGameTime early = Date(1124, 5, 9);
    const SGameTime late = Date(1124, 5, 10);
    m_clock.Subtract(&early, &late);
    EXPECT_EQ(Text(early), "0000-00-00 00:00:00.000") << "a span counts from 0";

    // The first argument is the moment waited for, the second the time to test. Equal times count
    // as reached, one millisecond too early does not, and a null moment is never reached.
    const SGameTime same = Date(1124, 5, 10, 1, 2, 3, 4);
    EXPECT_EQ(m_clock.HasReached(&same, &same), 1);
    const SGameTime later = Date(1124, 5, 10, 1, 2, 3, 5);
    EXPECT_EQ(m_clock.HasReached(&later, &same), 0);
    EXPECT_EQ(m_clock.HasReached(&same, &later), 1);
    EXPECT_EQ(m_clock.HasReached(nullptr, &same), 0);
}

TEST_F(GameClockTest, EveryDayAgreesWithTheGregorianCalendar)
{
    using namespace std::chrono;
    // The day number the next date must have. It goes up by one for each date the loops visit, so
    // a skipped or doubled day in either conversion shows at once.
    int64_t expected = 0;
    SGameTime date{};
    for (int y = 1; y <= 9999; ++y)
    {
        for (unsigned m = 1; m <= 12; ++m)
        {
            // The month's length comes from the standard library, so the leap year rule is not
            // written a second time here.
            const unsigned days = static_cast<unsigned>(year_month_day_last{year{y} / month{m} / last}.day());
            for (unsigned d = 1; d <= days; ++d, ++expected)
            {
                const SGameTime t = Date(y, static_cast<int32_t>(m), static_cast<int32_t>(d));
                // An ASSERT ends the test at the first wrong day; with over 3.6 million dates an
                // EXPECT could print a failure for each of them.
                ASSERT_EQ(CGameClock::DayNumber(&t), expected) << Text(t);
                CGameClock::DateFromDayNumber(expected, &date);
                ASSERT_TRUE(date.m_year == y && date.m_month == static_cast<int32_t>(m) &&
                            date.m_day == static_cast<int32_t>(d))
                    << expected;
            }
        }
    }
    // The loop leaves expected one past 31 December 9999. The calendar has 3652059 days, counted
    // from 0, so the last is 3652058.
    EXPECT_EQ(expected - 1, CGameClock::LAST_DAY);
    // Outside the range each end holds.
    const SGameTime none = Date(0, 5, 5);
    const SGameTime past = Date(10000, 1, 1);
    EXPECT_EQ(CGameClock::DayNumber(&none), 0);
    EXPECT_EQ(CGameClock::DayNumber(nullptr), 0);
    EXPECT_EQ(CGameClock::DayNumber(&past), CGameClock::LAST_DAY);
    // Day numbers below 0 or past the last day are pulled to the nearest end, even for the largest
    // 64-bit value.
    CGameClock::DateFromDayNumber(-5, &date);
    EXPECT_EQ(Text(date).substr(0, 10), "0001-01-01");
    CGameClock::DateFromDayNumber(INT64_MAX, &date);
    EXPECT_EQ(Text(date).substr(0, 10), "9999-12-31");
}

TEST_F(GameClockTest, RandomDatesAndSpansAgreeWithTheGregorianCalendar)
{
    using namespace std::chrono;
    // The fixed seed repeats the same generator sequence on each run, so a failing pair can be
    // found again.
    std::mt19937 random(26);
    for (int i = 0; i < 20000; ++i)
    {
        // Day 3000000 lies in the year 8214. The largest span adds a little under 510 years, so no
        // sum reaches the end of 9999, where Add would stop and the library would go on.
        const int64_t startDay = std::uniform_int_distribution<int64_t>(0, 3000000)(random);
        SGameTime t{};
        CGameClock::DateFromDayNumber(startDay, &t);
        t.m_hour = std::uniform_int_distribution<int>(0, 23)(random);
        t.m_minute = std::uniform_int_distribution<int>(0, 59)(random);
        t.m_second = std::uniform_int_distribution<int>(0, 59)(random);
        t.m_millisecond = std::uniform_int_distribution<int>(0, 999)(random);
        // Several fields go past their usual range, such as 40 months or 5000 milliseconds, so
        // that carries from each unit into the next are exercised.
        const SGameTime span = Span(std::uniform_int_distribution<int>(0, 500)(random),
                                    std::uniform_int_distribution<int>(0, 40)(random),
                                    std::uniform_int_distribution<int>(0, 2000)(random),
                                    std::uniform_int_distribution<int>(0, 100)(random),
                                    std::uniform_int_distribution<int>(0, 100)(random),
                                    std::uniform_int_distribution<int>(0, 100)(random),
                                    std::uniform_int_distribution<int>(0, 5000)(random));
        // The span's days: those of the date (years + 1, months + 1, days + 1).
        const int spanYears = span.m_year + span.m_month / 12;
        // A span of 13 months and 2 days gives spanYears 1 and a month remainder of 1.
        // ChronoDay(2, 2, 1) is 365 + 31 = 396, and the 2 days make 398.
        const int64_t spanDays =
            ChronoDay(spanYears + 1, static_cast<unsigned>(span.m_month % 12 + 1), 1) + span.m_day;
        const auto start = sys_days{year{t.m_year} / month{static_cast<unsigned>(t.m_month)} /
                                    day{static_cast<unsigned>(t.m_day)}} +
                           hours{t.m_hour} + minutes{t.m_minute} + seconds{t.m_second} +
                           milliseconds{t.m_millisecond};
        const auto end = start + days{spanDays} + hours{span.m_hour} + minutes{span.m_minute} +
                         seconds{span.m_second} + milliseconds{span.m_millisecond};
        // Rounding down to midnight splits the end into its date and the time of day that hh_mm_ss
        // takes apart.
        const auto endDay = floor<days>(end);
        const year_month_day ymd{endDay};
        const hh_mm_ss clock{end - endDay};
        SGameTime got = t;
        m_clock.Add(&got, &span);
        char want[64];
        std::snprintf(want, sizeof(want), "%04d-%02u-%02u %02d:%02d:%02d.%03d", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                      static_cast<int>(clock.seconds().count()),
                      static_cast<int>(clock.subseconds().count()));
        ASSERT_EQ(Text(got), want) << Text(t) << " + " << Text(span);
        // The span back between the two is the whole difference in days and time.
        SGameTime back = got;
        m_clock.Subtract(&back, &t);
        // DayNumber expects a date that counts from 1, while the span counts from 0, so one is
        // added to each field. An empty span becomes 1 January of year 1, which is day 0.
        const SGameTime days0{back.m_year + 1, back.m_month + 1, back.m_day + 1, 0, 0, 0, 0, 0};
        const int64_t backMs = CGameClock::DayNumber(&days0) * 86400000 +
                               ((int64_t{back.m_hour} * 60 + back.m_minute) * 60 + back.m_second) * 1000 +
                               back.m_millisecond;
        ASSERT_EQ(backMs, duration_cast<milliseconds>(end - start).count()) << Text(t) << " + " << Text(span);
    }
}

TEST_F(GameClockTest, RealTimeRunsTheClockAGameMinuteASecond)
{
    const SGameTime start{1124, 5, 11, 3, 6, 0, 0, 0};
    m_clock.SetTime(&start);
    m_clock.Start();
    // At speed 1 a real second is a game minute, so 90 seconds move the clock from 06:00 to 07:30.
    s_now += 90000;
    m_clock.Advance();
    SGameTime now{};
    m_clock.GetTime(&now);
    EXPECT_EQ(Text(now), "1124-05-11 07:30:00.000");
    EXPECT_EQ(m_clock.GetRunTime(), 90000u);
    EXPECT_FLOAT_EQ(m_clock.GetDaylight(), 0.5f);

    // At speed 0 the game time stands still but the running time goes on, which is where 5000 of
    // the 95000 milliseconds checked below come from.
    m_clock.SetSpeed(0.0f);
    s_now += 5000;
    m_clock.Advance();
    m_clock.GetTime(&now);
    EXPECT_EQ(Text(now), "1124-05-11 07:30:00.000") << "speed 0";
    m_clock.SetSpeed(-1.0f);
    EXPECT_EQ(m_clock.GetSpeed(), 0.0f) << "a negative speed is ignored";

    m_clock.SetSpeed(1.0f);
    m_clock.Stop();
    SGameTimeSync sync{};
    // The return value is the size of the record in bytes. Passing a buffer takes the record, so
    // it is no longer due afterwards.
    ASSERT_EQ(m_clock.GetTimeSync(&sync), 13) << "a stop is reported";
    s_now += 100000;
    m_clock.Advance();
    m_clock.GetTime(&now);
    EXPECT_EQ(Text(now), "1124-05-11 07:30:00.000") << "stopped";
    EXPECT_EQ(m_clock.GetTimeSync(nullptr), 0) << "no record falls due while stopped";
    // 90000 at speed 1 and 5000 at speed 0; the 100000 that passed after Stop do not count.
    EXPECT_EQ(m_clock.GetRunTime(), 95000u);

    // The time of day tells the light.
    const struct
    {
        int h, m;
        float light;
    } light[] = {{6, 59, 0.0f}, {7, 30, 0.5f}, {12, 0, 1.0f}, {21, 15, 0.75f}, {22, 0, 0.0f}};
    // The light follows the time set, even while the clock is stopped. The values fit a rise from
    // 7:00 to 8:00 and a fall from 21:00 to 22:00: 21:15 is a quarter of the way down, hence 0.75.
    for (const auto& l : light)
    {
        const SGameTime t = Date(1124, 5, 11, l.h, l.m);
        m_clock.SetTime(&t);
        EXPECT_FLOAT_EQ(m_clock.GetDaylight(), l.light) << l.h << ":" << l.m;
    }
}

TEST_F(GameClockTest, SetTimeNamesTheWeekdayAndTheRestFollows)
{
    // The weekday is taken as given and not worked out from the date: the server tests below give
    // this same date weekday 0.
    const SGameTime start{1124, 5, 11, 3, 12, 0, 0, 0};
    m_clock.SetTime(&start);
    SGameTime t{};
    m_clock.GetTime(&t);
    EXPECT_EQ(t.m_weekday, 3);
    const SGameTime day = Span(0, 0, 1);
    m_clock.Add(&t, &day);
    EXPECT_EQ(t.m_weekday, 4);
    // With the day already added this makes seven, so the weekday wraps round to 3.
    const SGameTime week = Span(0, 0, 6);
    m_clock.Add(&t, &week);
    EXPECT_EQ(t.m_weekday, 3);
    // A month or day of 0 counts as 1; a time beyond the calendar stops at its end.
    const SGameTime zero{1124, 0, 0, 0, 0, 0, 0, 0};
    m_clock.SetTime(&zero);
    m_clock.GetTime(&t);
    EXPECT_EQ(Text(t), "1124-01-01 00:00:00.000");
    const SGameTime beyond{12000, 3, 1, 0, 30, 0, 0, 0};
    m_clock.SetTime(&beyond);
    m_clock.GetTime(&t);
    EXPECT_EQ(Text(t).substr(0, 10), "9999-12-31");
}

TEST_F(GameClockTest, AlarmsAndTheRunningTimeOfAddedSpans)
{
    const SGameTime start = Date(1124, 5, 11, 6);
    m_clock.SetTime(&start);
    // Exactly the time AddTime reaches below. An alarm is due from its own moment on, not only
    // after it.
    const SGameTime inAnHour = Date(1124, 5, 11, 7);
    const int32_t first = m_clock.AddAlarm(&inAnHour);
    const int32_t second = m_clock.AddAlarm(nullptr);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(m_clock.IsAlarmDue(first), 0);
    EXPECT_EQ(m_clock.IsAlarmDue(second), 1) << "an alarm without a time is due now";
    // An id that no alarm has is simply not due.
    EXPECT_EQ(m_clock.IsAlarmDue(7), 0);
    EXPECT_EQ(m_clock.AddTime(nullptr), 0);
    const SGameTime hour = Span(0, 0, 0, 1);
    // The clock was never started; AddTime moves it all the same.
    EXPECT_EQ(m_clock.AddTime(&hour), 1);
    EXPECT_EQ(m_clock.IsAlarmDue(first), 1);
    // Kept: the running time gains the span's game seconds over 60, so an hour of
    // game time at speed 1 adds 60 to the millisecond counter.
    EXPECT_EQ(m_clock.GetRunTime(), 60u);
    EXPECT_EQ(m_clock.RemoveAlarm(9), 0);
    EXPECT_EQ(m_clock.RemoveAlarm(first), 1);
    EXPECT_EQ(m_clock.GetAlarmCount(), 1);
    // Only alarm 2 is left, yet the new one gets 3 and not the free 1, so an id is not given out
    // twice while other alarms remain.
    EXPECT_EQ(m_clock.AddAlarm(nullptr), 3) << "ids go on while alarms remain";
    EXPECT_EQ(m_clock.RemoveAlarm(2), 1);
    EXPECT_EQ(m_clock.RemoveAlarm(3), 1);
    EXPECT_EQ(m_clock.AddAlarm(nullptr), 1) << "removing the last alarm starts the ids again";
    // Unlike RemoveAlarm on the last alarm, this does not restart the numbering: alarm 1 was the
    // latest, so the next is 2.
    m_clock.ClearAlarms();
    EXPECT_EQ(m_clock.GetAlarmCount(), 0);
    EXPECT_EQ(m_clock.AddAlarm(nullptr), 2) << "clearing keeps the next id";
}

TEST_F(GameClockTest, TimeRecordsComeAfterAStartAndThenEverySecond)
{
    const SGameTime start{1124, 5, 11, 0, 6, 12, 34, 567};
    m_clock.SetTime(&start);
    m_clock.Start();
    EXPECT_EQ(m_clock.GetTimeSync(nullptr), 13);
    EXPECT_EQ(m_clock.GetTimeSync(nullptr), 13) << "a size query leaves the record due";
    SGameTimeSync sync{};
    ASSERT_EQ(m_clock.GetTimeSync(&sync), 13);
    // Comparing raw bytes fixes the layout, the byte order and the lack of padding. The 567
    // milliseconds of the start have no place in the record.
    const uint8_t want[13] = {0x64, 0x04, 5, 11, 0, 6, 12, 34, 1, 0x00, 0x00, 0x80, 0x3f};
    EXPECT_EQ(std::memcmp(&sync, want, sizeof(want)), 0);
    // The limit is a full 1000 milliseconds of real time: at 999 nothing is due, one more makes
    // the record due, and taking it clears it again.
    s_now += 999;
    m_clock.Advance();
    EXPECT_EQ(m_clock.GetTimeSync(nullptr), 0);
    s_now += 1;
    m_clock.Advance();
    EXPECT_EQ(m_clock.GetTimeSync(&sync), 13);
    EXPECT_EQ(m_clock.GetTimeSync(nullptr), 0);
    // A request makes a record due at once, without time passing.
    m_clock.RequestTimeSync();
    EXPECT_EQ(m_clock.GetTimeSync(nullptr), 13);

    // A receiving clock takes the record: date, running flag and speed.
    CGameClock receiver(FakeMilliseconds);
    SGameTimeSync other = sync;
    other.m_speed = 60.0f;
    receiver.ApplyTimeSync(&other);
    SGameTime got{};
    receiver.GetTime(&got);
    // The record was taken one real second after the start, so it is a game minute later than
    // 06:12:34, and its milliseconds read 0.
    EXPECT_EQ(Text(got), "1124-05-11 06:13:34.000");
    EXPECT_EQ(receiver.IsRunning(), 1);
    EXPECT_EQ(receiver.GetSpeed(), 60.0f);
}

namespace
{
// Runs the server on m_clock in place of its own clock by swapping g_pGameClock. The server's
// clock is kept in m_serverClock, where the tests can still read it.
class ServerClockTest : public ServerTest
{
  protected:
    void SetUp() override
    {
        // The base comes first: the server's clock has to exist before its pointer can be saved.
        ServerTest::SetUp();
        m_addon = gv_addon->m_nValue;
        s_now = 5000;
        // The server's clock on a time the test moves.
        m_serverClock = g_pGameClock;
        g_pGameClock = &m_clock;
        m_clock.SetTime(&Start());
        m_clock.Start();
    }
    void TearDown() override
    {
        // The swap is undone before the base tears down, so that it finds the server's own clock
        // and g_pGameClock does not outlive m_clock.
        g_pGameClock = m_serverClock;
        gv_addon->SetInt(m_addon);
        ServerTest::TearDown();
    }
    static const SGameTime& Start()
    {
        static const SGameTime start{1124, 5, 11, 0, 6, 12, 0, 0};
        return start;
    }
    CGameClock m_clock{FakeMilliseconds};
    CGameClock* m_serverClock = nullptr;
    int32_t m_addon = 0;
};

} // namespace

TEST_F(ServerClockTest, InitStartsTheClockOnTheGamesStartDate)
{
    SGameTime t{};
    m_serverClock->GetTime(&t);
    EXPECT_EQ(Text(t), "1124-05-11 06:12:00.000");
    EXPECT_EQ(t.m_weekday, 0);
    EXPECT_EQ(m_serverClock->IsRunning(), 1);
    // Shutdown has to meet the server's own clock, not the fixture's. The variable is set between
    // Shutdown and Init because Init picks the start date.
    g_pGameClock = m_serverClock;
    m_table.m_pfnShutdown();
    gv_addon->SetInt(1);
    GetServerAPI(&m_fake.m_engine, &m_table);
    m_table.m_pfnInit();
    // The pointer is read again after Init, since the one saved in SetUp belongs to the server
    // that was shut down. TearDown puts this new one back.
    m_serverClock = g_pGameClock;
    g_pGameClock = &m_clock;
    m_serverClock->GetTime(&t);
    EXPECT_EQ(Text(t), "1126-12-10 08:00:00.000");
}

TEST_F(ServerClockTest, TheFrameAdvancesTheClockFirstAndTheHostPollsItsRecords)
{
    // The frame's timer says 77 while the fake milliseconds move by 3000. The three game minutes
    // that follow show that the clock goes by its own millisecond source and not by the frame's
    // timer.
    CTimer timer(77, 0.077f);
    s_now += 3000;
    m_table.m_pfnFrame(&timer);
    SGameTime t{};
    m_clock.GetTime(&t);
    EXPECT_EQ(Text(t), "1124-05-11 06:15:00.000");
    EXPECT_EQ(Server().GetGameTimeSync(nullptr), 13) << "three seconds since the start";
    SGameTimeSync sync{};
    EXPECT_EQ(Server().GetGameTimeSync(&sync), 13);
    EXPECT_EQ(sync.m_minute, 15);
    // Three seconds have passed but only one record was due; missed seconds do not pile up.
    EXPECT_EQ(Server().GetGameTimeSync(nullptr), 0);
    Server().ForceGameTimeSync();
    EXPECT_EQ(Server().GetGameTimeSync(nullptr), 13);
}
