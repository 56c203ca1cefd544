// The weather: the next kind drawn by chance, its due time in game hours, and the
// change that shows step by step in real time.
#include "server/core/Weather.h"

#include "platform/Clock.h"
#include "runtime/CVarList.h"
#include "runtime/api/LocationMap.h"
#include "server/core/GameClock.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"

#include <algorithm>
#include <bit>
#include <cmath>

CWeather* g_pWeather = nullptr;

namespace
{
constexpr int32_t LEVEL_ONE = 0x10000;
constexpr int32_t KIND_BITS = 0xffff;
constexpr float DEFAULT_MIN_DELAY = 3.0f;
constexpr float DEFAULT_MAX_DELAY = 5.0f;
// A clear sky lasts four times as long as a weather.
constexpr float CLEAR_DELAY_FACTOR = 4.0f;
// No delay of more than about a thousand years is cut into a span.
constexpr float MAX_DELAY_HOURS = 1e7f;

uint32_t SystemMilliseconds()
{
    return plat::TimeGetTime();
}

bool HasKindOf(int32_t value, int32_t allowed)
{
    return (value & allowed & KIND_BITS) != 0;
}

float FloatOf(const CCVar* var, float fallback)
{
    return var != nullptr ? var->m_fValue : fallback;
}

bool IsIndoor()
{
    return g_pLocation != nullptr && (g_pLocation->GetFlags() & 1) != 0;
}
} // namespace

CWeather::CWeather(PFN_Milliseconds source)
    : m_pfnMilliseconds(source != nullptr ? source : SystemMilliseconds)
{
}

int32_t CWeather::Update(const SGameTime*, int32_t* out)
{
    if (out != nullptr)
        *out = -1;
    if (IsIndoor())
        SetWeather(0);
    if (g_pGameClock != nullptr)
        g_pGameClock->GetTime(&m_lastUpdate);
    const bool due = g_pGameClock != nullptr && g_pGameClock->HasReached(&m_targetTime, &m_lastUpdate) != 0;
    if (!m_changing && m_target != NONE && due)
    {
        if (m_target == m_current)
        {
            m_target = NONE;
            m_stepValue = NONE;
        }
        else
        {
            m_changing = 1;
            m_stepValue = NextStep();
        }
    }
    if (!m_changing && m_target == NONE)
        ScheduleNext(m_lastUpdate);
    Step();
    return 0;
}

int32_t CWeather::NextStep()
{
    m_lastStepTick = m_pfnMilliseconds();
    if (m_current == m_target)
        return m_current;
    if (m_current == 0)
        return m_target != NONE ? (m_target & KIND_BITS) | LEVEL_ONE : 0;
    return m_target == 0 || m_target == NONE ? 0 : m_target;
}

void CWeather::Step()
{
    if (!m_changing)
        return;
    const uint32_t now = m_pfnMilliseconds();
    // Compared in whole milliseconds: a float product of the elapsed time would
    // miss the step at exactly five seconds.
    if (now - m_lastStepTick < STEP_MS)
        return;
    m_lastStepTick = now;
    m_current = m_stepValue;
    if (m_current == m_target)
    {
        m_changing = 0;
        m_target = NONE;
        m_stepValue = NONE;
        m_targetTime = SGameTime{};
        return;
    }
    m_stepValue = NextStep();
}

int32_t CWeather::PickRandomWeather()
{
    const int kinds = std::popcount(static_cast<uint32_t>(m_allowed & KIND_BITS));
    if (kinds == 0)
    {
        m_allowed = 0;
        return 0;
    }
    if (kinds == 1)
        return m_current == 0 ? (m_allowed & KIND_BITS) | LEVEL_ONE : 0;
    int r = static_cast<int>(RandomFloat(0.0f, static_cast<float>(kinds) - 0.0001f));
    // The allowed kinds from bit 15 down; away from a weather its own kind is
    // passed over, and a draw past the last of the others clears the sky.
    const int32_t skipped = m_current != 0 ? (m_current & KIND_BITS) : 0;
    for (int bit = 15; bit >= 0; --bit)
    {
        const int32_t kind = 1 << bit;
        if ((m_allowed & kind) == 0 || kind == skipped)
            continue;
        if (r-- == 0)
            return kind | LEVEL_ONE;
    }
    return 0;
}

void CWeather::ScheduleNext(const SGameTime& now)
{
    m_target = PickRandomWeather();
    const float least = FloatOf(gv_Weather_min_delay, DEFAULT_MIN_DELAY);
    const float most = FloatOf(gv_Weather_max_delay, DEFAULT_MAX_DELAY);
    float delay = least + RandomFloat(0.0f, 1.0f) * (most - least);
    if (m_current == 0)
        delay *= CLEAR_DELAY_FACTOR;
    if (!(delay > 0.0f))
        delay = 0.0f;
    delay = std::min(delay, MAX_DELAY_HOURS);
    const auto hours = static_cast<int32_t>(delay);
    const float minutes = (delay - static_cast<float>(hours)) * 60.0f;
    const float seconds = (minutes - std::trunc(minutes)) * 60.0f;
    SGameTime span{};
    span.m_year = hours / 8640;
    span.m_month = hours % 8640 / 720;
    span.m_day = hours % 720 / 24;
    span.m_hour = hours % 24;
    span.m_minute = static_cast<int32_t>(minutes);
    span.m_second = static_cast<int32_t>(seconds);
    span.m_millisecond = static_cast<int32_t>((seconds - std::trunc(seconds)) * 1000.0f);
    m_targetTime = now;
    if (g_pGameClock != nullptr)
        g_pGameClock->Add(&m_targetTime, &span);
}

void CWeather::LevelEntered(int32_t allowed)
{
    m_allowed = allowed;
    // None (-1) fits every level.
    const auto misfits = [allowed](int32_t value)
    { return value != 0 && value != NONE && !HasKindOf(value, allowed); };
    if (misfits(m_current) || misfits(m_target) || misfits(m_stepValue))
        Reset();
}

void CWeather::SetWeather(int32_t value)
{
    if (!HasKindOf(value, m_allowed))
        LevelEntered(m_allowed | value);
    m_target = NONE;
    m_targetTime = SGameTime{};
    m_current = value;
    // Kept: a change in progress goes on. Its next step shows the step value over
    // the value set here, and with the target gone the steps lead to a clear sky
    // that stays, since no new target is drawn while a change is in progress,
    // until Reset or a level entry that resets the weather.
}

void CWeather::Reset()
{
    m_current = 0;
    m_target = NONE;
    m_targetTime = SGameTime{};
    m_changing = 0;
    m_stepValue = NONE;
}
