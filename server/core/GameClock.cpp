// The game clock: Gregorian date arithmetic over day numbers, the clock that real
// time drives, its alarms and its time records for the clients.
//
// Day arithmetic is done in 64 bits over day numbers (days since 1 January of year
// 1) and milliseconds of the day, then held to the calendar's range, so that no
// span, however long, reads outside the month table or wraps a counter.
#include "server/core/GameClock.h"

#include "platform/Clock.h"
#include "runtime/CVarList.h"

#include <algorithm>
#include <cmath>

CGameClock* g_pGameClock = nullptr;

namespace
{
constexpr int64_t MS_PER_DAY = 86400000;
constexpr int64_t DEFAULT_SYNC_INTERVAL = 1000;

// Days of the months before each month of a common year.
constexpr int32_t DAYS_BEFORE_MONTH[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t FloorMod(int64_t a, int64_t b)
{
    return a - FloorDiv(a, b) * b;
}

bool IsLeap(int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The day number of a year of 1 or more, a month counted from 0 (0 to 11) and a
// day counted from 0, not held to the calendar's end.
int64_t RawDayNumber(int64_t year, int64_t month0, int64_t day0)
{
    const int64_t y = year - 1;
    int64_t days = 365 * y + y / 4 - y / 100 + y / 400 + DAYS_BEFORE_MONTH[month0] + day0;
    if (month0 >= 2 && IsLeap(year))
        ++days;
    return days;
}

// A span's field; spans count from 0, so a negative field is an empty one.
int64_t SpanField(int32_t value)
{
    return value > 0 ? value : 0;
}

// The days of a span's years, months and days: those of the date (years + 1,
// months + 1, days + 1), its months first turned into years.
int64_t SpanDays(const SGameTime& span)
{
    const int64_t months = SpanField(span.m_month);
    const int64_t years = SpanField(span.m_year) + months / 12;
    return RawDayNumber(years + 1, months % 12, SpanField(span.m_day));
}

int64_t MillisecondOfDay(const SGameTime& t)
{
    return ((int64_t{t.m_hour} * 60 + t.m_minute) * 60 + t.m_second) * 1000 + t.m_millisecond;
}

uint32_t SystemMilliseconds()
{
    return plat::TimeGetTime();
}

int64_t SyncInterval()
{
    if (gv_cgc_sync == nullptr)
        return DEFAULT_SYNC_INTERVAL;
    return gv_cgc_sync->m_nValue > 0 ? gv_cgc_sync->m_nValue : 0;
}
} // namespace

CGameClock::CGameClock(PFN_Milliseconds source)
    : m_pfnMilliseconds(source != nullptr ? source : SystemMilliseconds)
{
}

CGameClock::~CGameClock() = default;

int64_t CGameClock::DayNumber(const SGameTime* date)
{
    if (date == nullptr)
        return 0;
    const int64_t month0 = int64_t{date->m_month} - 1;
    const int64_t year = date->m_year + FloorDiv(month0, 12);
    if (year <= 0)
        return 0;
    if (year > 9999)
        return LAST_DAY;
    const int64_t day = RawDayNumber(year, FloorMod(month0, 12), int64_t{date->m_day} - 1);
    return std::clamp<int64_t>(day, 0, LAST_DAY);
}

void CGameClock::DateFromDayNumber(int64_t day, SGameTime* date)
{
    if (date == nullptr)
        return;
    int64_t n = std::clamp<int64_t>(day, 0, LAST_DAY);
    const int64_t cycles400 = n / 146097;
    n %= 146097;
    const int64_t cycles100 = std::min<int64_t>(n / 36524, 3);
    n -= cycles100 * 36524;
    const int64_t cycles4 = n / 1461;
    n %= 1461;
    const int64_t years = std::min<int64_t>(n / 365, 3);
    n -= years * 365;
    const int64_t year = cycles400 * 400 + cycles100 * 100 + cycles4 * 4 + years + 1;
    int32_t month0 = 11;
    while (month0 > 0 && n < DAYS_BEFORE_MONTH[month0] + (month0 >= 2 && IsLeap(year) ? 1 : 0))
        --month0;
    n -= DAYS_BEFORE_MONTH[month0] + (month0 >= 2 && IsLeap(year) ? 1 : 0);
    date->m_year = static_cast<int32_t>(year);
    date->m_month = month0 + 1;
    date->m_day = static_cast<int32_t>(n) + 1;
}

int32_t CGameClock::WeekdayOf(int64_t day) const
{
    return static_cast<int32_t>(FloorMod(day + m_weekdayOffset, 7));
}

void CGameClock::SetFromMilliseconds(SGameTime* t, int64_t day, int64_t millisecond) const
{
    day += FloorDiv(millisecond, MS_PER_DAY);
    millisecond = FloorMod(millisecond, MS_PER_DAY);
    if (day < 0)
    {
        day = 0;
        millisecond = 0;
    }
    else if (day > LAST_DAY)
    {
        day = LAST_DAY;
        millisecond = MS_PER_DAY - 1;
    }
    DateFromDayNumber(day, t);
    t->m_weekday = WeekdayOf(day);
    t->m_millisecond = static_cast<int32_t>(millisecond % 1000);
    t->m_second = static_cast<int32_t>(millisecond / 1000 % 60);
    t->m_minute = static_cast<int32_t>(millisecond / 60000 % 60);
    t->m_hour = static_cast<int32_t>(millisecond / 3600000);
}

void CGameClock::Add(SGameTime* t, const SGameTime* span)
{
    if (t == nullptr)
        return;
    const SGameTime none{};
    const SGameTime& s = span != nullptr ? *span : none;
    const int64_t spanTime =
        ((SpanField(s.m_hour) * 60 + SpanField(s.m_minute)) * 60 + SpanField(s.m_second)) * 1000 +
        SpanField(s.m_millisecond);
    // Whole days of the span's time of day carry into the date, as a span of 25
    // hours is a day and an hour.
    SetFromMilliseconds(t, DayNumber(t) + SpanDays(s), MillisecondOfDay(*t) + spanTime);
}

void CGameClock::Subtract(SGameTime* a, const SGameTime* b)
{
    if (a == nullptr || b == nullptr)
        return;
    const int64_t difference =
        (DayNumber(a) - DayNumber(b)) * MS_PER_DAY + MillisecondOfDay(*a) - MillisecondOfDay(*b);
    const int32_t weekday = a->m_weekday;
    // A span counts from 0: a date before the other gives the empty span.
    if (difference <= 0)
    {
        *a = SGameTime{};
        a->m_weekday = weekday;
        return;
    }
    const int64_t days = difference / MS_PER_DAY;
    SetFromMilliseconds(a, days, difference % MS_PER_DAY);
    a->m_year -= 1;
    a->m_month -= 1;
    a->m_day -= 1;
    a->m_weekday = weekday;
}

int32_t CGameClock::HasReached(const SGameTime* due, const SGameTime* now)
{
    if (due == nullptr || now == nullptr)
        return 0;
    const int32_t SGameTime::*const order[] = {
        &SGameTime::m_year,   &SGameTime::m_month,  &SGameTime::m_day,        &SGameTime::m_hour,
        &SGameTime::m_minute, &SGameTime::m_second, &SGameTime::m_millisecond};
    for (const auto field : order)
    {
        if (now->*field != due->*field)
            return now->*field > due->*field ? 1 : 0;
    }
    return 1;
}

float CGameClock::GetDaylight()
{
    const float withinHour =
        (static_cast<float>(m_now.m_minute) + static_cast<float>(m_now.m_second) / 60.0f) / 60.0f;
    if (m_now.m_hour < 7 || m_now.m_hour >= 22)
        return 0.0f;
    if (m_now.m_hour == 7)
        return withinHour;
    if (m_now.m_hour == 21)
        return 1.0f - withinHour;
    return 1.0f;
}

float CGameClock::GetSpeed()
{
    return m_speed;
}

void CGameClock::SetSpeed(float speed)
{
    if (speed >= 0.0f)
        m_speed = speed;
}

void CGameClock::GetTime(SGameTime* out)
{
    if (out != nullptr)
        *out = m_now;
}

void CGameClock::SetTime(const SGameTime* t)
{
    if (t == nullptr)
        return;
    SGameTime date = *t;
    if (date.m_month == 0)
        date.m_month = 1;
    if (date.m_day == 0)
        date.m_day = 1;
    const int64_t day = DayNumber(&date);
    // The weekday the time names holds for its date; every other date follows it.
    m_weekdayOffset = static_cast<int32_t>(FloorMod(date.m_weekday, 7) - day % 7 + 7);
    SetFromMilliseconds(&m_now, day, MillisecondOfDay(date));
    m_lastTick = m_pfnMilliseconds();
    RequestSyncNow();
}

void CGameClock::Advance()
{
    if (!m_bRunning)
        return;
    const uint32_t now = m_pfnMilliseconds();
    const uint32_t elapsed = now - m_lastTick;
    m_lastTick = now;
    m_runTime += elapsed;
    m_syncCounter += elapsed;
    // Game milliseconds, held below what the calendar could ever take.
    double advance = static_cast<double>(elapsed) * m_speed * 60.0;
    if (!(advance >= 0.0))
        advance = 0.0;
    const int64_t milliseconds = static_cast<int64_t>(std::min(advance, 1e16));
    SetFromMilliseconds(&m_now, DayNumber(&m_now) + milliseconds / MS_PER_DAY,
                        MillisecondOfDay(m_now) + milliseconds % MS_PER_DAY);
}

void CGameClock::Stop()
{
    Advance();
    m_bRunning = 0;
    RequestSyncNow();
}

void CGameClock::Start()
{
    m_lastTick = m_pfnMilliseconds();
    m_bRunning = 1;
    RequestSyncNow();
}

int32_t CGameClock::AddTime(const SGameTime* span)
{
    if (span == nullptr)
        return 0;
    Add(&m_now, span);
    // Kept as the game has always counted it: the running time gains the span's
    // game seconds divided by the game seconds of a real second, so a turn of a
    // game minute adds 1 to a counter of milliseconds. The memories of persons
    // that age by this counter hardly age during turn-based rounds.
    const int64_t days =
        30 * (12 * SpanField(span->m_year) + SpanField(span->m_month)) + SpanField(span->m_day);
    const int64_t seconds = ((days * 24 + SpanField(span->m_hour)) * 60 + SpanField(span->m_minute)) * 60 +
                            SpanField(span->m_second);
    if (m_speed > 0.0f)
    {
        const double tally =
            std::min(std::trunc(static_cast<double>(seconds) / (m_speed * 60.0)), 4294967295.0);
        m_runTime += static_cast<uint32_t>(tally);
    }
    return 1;
}

int32_t CGameClock::AddAlarm(const SGameTime* when)
{
    SGameAlarm alarm{};
    alarm.m_id = m_nextAlarmId++;
    alarm.m_time = when != nullptr ? *when : m_now;
    m_alarms.push_back(alarm);
    return alarm.m_id;
}

int32_t CGameClock::RemoveAlarm(int32_t id)
{
    if (m_alarms.empty() || (m_alarms.size() == 1 && m_alarms[0].m_id == id))
    {
        const int32_t removed = m_alarms.empty() ? 0 : 1;
        m_alarms.clear();
        m_nextAlarmId = 1;
        return removed;
    }
    for (auto it = m_alarms.begin(); it != m_alarms.end(); ++it)
    {
        if (it->m_id == id)
        {
            m_alarms.erase(it);
            return 1;
        }
    }
    return 0;
}

int32_t CGameClock::IsAlarmDue(int32_t id)
{
    for (const SGameAlarm& alarm : m_alarms)
    {
        if (alarm.m_id == id)
            return HasReached(&alarm.m_time, &m_now);
    }
    return 0;
}

void CGameClock::ClearAlarms()
{
    m_alarms.clear();
}

void CGameClock::RequestSyncNow()
{
    m_syncCounter = SyncInterval() + 1;
}

void CGameClock::RequestTimeSync()
{
    RequestSyncNow();
}

int32_t CGameClock::GetTimeSync(SGameTimeSync* out)
{
    if (m_syncCounter < SyncInterval())
        return 0;
    // A size query leaves the record due, so that the fill that follows gets it.
    if (out != nullptr)
    {
        out->m_year = static_cast<uint16_t>(m_now.m_year);
        out->m_month = static_cast<uint8_t>(m_now.m_month);
        out->m_day = static_cast<uint8_t>(m_now.m_day);
        out->m_weekday = static_cast<uint8_t>(m_now.m_weekday);
        out->m_hour = static_cast<uint8_t>(m_now.m_hour);
        out->m_minute = static_cast<uint8_t>(m_now.m_minute);
        out->m_second = static_cast<uint8_t>(m_now.m_second);
        out->m_running = static_cast<uint8_t>(m_bRunning != 0 ? 1 : 0);
        out->m_speed = m_speed;
        m_syncCounter = 0;
    }
    return static_cast<int32_t>(sizeof(SGameTimeSync));
}

void CGameClock::ApplyTimeSync(const SGameTimeSync* sync)
{
    if (sync == nullptr)
        return;
    SGameTime t{};
    t.m_year = static_cast<int16_t>(sync->m_year);
    t.m_month = sync->m_month;
    t.m_day = sync->m_day;
    t.m_weekday = sync->m_weekday;
    t.m_hour = sync->m_hour;
    t.m_minute = sync->m_minute;
    t.m_second = sync->m_second;
    if ((sync->m_running != 0) != (m_bRunning != 0))
    {
        if (sync->m_running != 0)
            Start();
        else
            Stop();
    }
    SetTime(&t);
    SetSpeed(sync->m_speed);
}
