// The game's calendar and clock: the current date and time, running a game minute
// per real second at speed 1.0, the alarms of rests and scripts, daylight, the
// time records for the clients, and the date arithmetic persons and levels count
// their times with. Dates count month and day from 1; spans count every field
// from 0 and leave the weekday unused.
#pragma once

#include "runtime/api/Records.h"

#include <cstdint>
#include <vector>

struct SGameAlarm
{
    int32_t m_id;
    SGameTime m_time;
};

class CGameClock
{
  public:
    // Milliseconds of a real clock that wraps at 2^32.
    using PFN_Milliseconds = uint32_t (*)();
    // The calendar runs from 1 January of year 1 (day 0) to 31 December 9999; a
    // time or span that would leave it stops at its end.
    static constexpr int64_t LAST_DAY = 3652058;

    // Stopped at 1 January of year 1, speed 1.0. Without a source the system's
    // millisecond clock is read.
    explicit CGameClock(PFN_Milliseconds source = nullptr);

    // clang-format off
    virtual void Add(SGameTime* t, const SGameTime* span);                // 0: t becomes t + span
    virtual void Subtract(SGameTime* a, const SGameTime* b);              // 1: a becomes the span b to a
    virtual int32_t HasReached(const SGameTime* due, const SGameTime* now); // 2
    virtual float GetDaylight();                                          // 3: 0.0 night to 1.0 day
    virtual float GetSpeed();                                             // 4
    virtual void SetSpeed(float speed);                                   // 5: a negative speed is ignored
    virtual void GetTime(SGameTime* out);                                 // 6
    virtual void SetTime(const SGameTime* t);                             // 7
    virtual void Advance();                                               // 8: once per server frame
    virtual void Stop();                                                  // 9
    virtual void Start();                                                 // 10
    virtual void ClearAlarms();                                           // 11
    virtual void ApplyTimeSync(const SGameTimeSync* sync);                // 12
    virtual int32_t GetTimeSync(SGameTimeSync* out);                      // 13: 13 when a record is due
    virtual ~CGameClock();                                                // 14
    // clang-format on

    // The span added to the current time, with the running time it stands for;
    // 0 without a span.
    int32_t AddTime(const SGameTime* span);
    // A new alarm at the time (now without one); its id.
    int32_t AddAlarm(const SGameTime* when);
    // 1 when the alarm existed.
    int32_t RemoveAlarm(int32_t id);
    // 1 when the alarm exists and its time has come.
    int32_t IsAlarmDue(int32_t id);
    int32_t GetAlarmCount() const { return static_cast<int32_t>(m_alarms.size()); }
    const SGameAlarm* GetAlarms() const { return m_alarms.data(); }
    // The next GetTimeSync produces a record.
    void RequestTimeSync();
    int32_t IsRunning() const { return m_bRunning; }
    // Milliseconds of running time since the clock was made; never reset.
    uint32_t GetRunTime() const { return m_runTime; }

    // Days since 1 January of year 1; 0 without a date or for a year below 1,
    // LAST_DAY past the end. A month outside 1 to 12 counts into the years.
    static int64_t DayNumber(const SGameTime* date);
    // Year, month and day of a day number, held to the calendar's range.
    static void DateFromDayNumber(int64_t day, SGameTime* date);

  private:
    // The date and time of a day number and a millisecond of that day, each held
    // to the calendar's range; the weekday follows the date.
    void SetFromMilliseconds(SGameTime* t, int64_t day, int64_t millisecond) const;
    int32_t WeekdayOf(int64_t day) const;
    void RequestSyncNow();

    PFN_Milliseconds m_pfnMilliseconds;
    int32_t m_bRunning = 0;
    float m_speed = 1.0f;
    uint32_t m_lastTick = 0;
    SGameTime m_now{1, 1, 1, 0, 0, 0, 0, 0};
    std::vector<SGameAlarm> m_alarms;
    int32_t m_nextAlarmId = 1;
    int32_t m_weekdayOffset = 1;
    uint32_t m_runTime = 0;
    int64_t m_syncCounter = 0;
};

// The clock of the running game; null while none is made, and then no time passes
// for anyone: nothing expires and every span is empty.
extern CGameClock* g_pGameClock;
