// The weather of the world. A value is 0 for a clear sky, else kind bits in the low
// 16 bits and a level (always 1) in the high ones. Each level allows some kinds;
// between changes the weather holds for game hours drawn at random, and a change
// then shows in steps of five real seconds. Indoor locations stay clear.
#pragma once

#include "runtime/api/Records.h"

#include <cstdint>

class CWeather
{
  public:
    using PFN_Milliseconds = uint32_t (*)();
    static constexpr int32_t NONE = -1;
    static constexpr uint32_t STEP_MS = 5000;

    // Without a source the system's millisecond clock is read.
    explicit CWeather(PFN_Milliseconds source = nullptr);
    virtual ~CWeather() = default;

    // Once per host frame; out, when given, becomes -1. The game clock gives the
    // time; without a clock nothing falls due.
    int32_t Update(const SGameTime* unused, int32_t* out);
    void SetWeather(int32_t value);
    // The kinds the level being built allows (the location's setting).
    void LevelEntered(int32_t allowed);
    void Reset();
    int32_t GetWeather() const { return m_current; }

    // For inspection by tests.
    int32_t GetAllowed() const { return m_allowed; }
    int32_t GetTarget() const { return m_target; }
    const SGameTime& GetTargetTime() const { return m_targetTime; }
    int32_t IsChanging() const { return m_changing; }

  private:
    int32_t NextStep();
    void Step();
    int32_t PickRandomWeather();
    void ScheduleNext(const SGameTime& now);

    PFN_Milliseconds m_pfnMilliseconds;
    int32_t m_allowed = 0;
    int32_t m_current = 0;
    SGameTime m_lastUpdate{};
    int32_t m_target = NONE;
    SGameTime m_targetTime{};
    int32_t m_changing = 0;
    int32_t m_stepValue = NONE;
    uint32_t m_lastStepTick = 0;
};

// The weather of the running game; null while none is made.
extern CWeather* g_pWeather;
