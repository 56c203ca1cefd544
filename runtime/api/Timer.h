// The frame timer as the libraries see it: Server and the client library get its
// address with every frame and read the elapsed milliseconds, the first field, and
// the elapsed seconds, the second. Only the host runs a clock behind it
// (host/FrameTimer.h); anyone may hold a fixed reading.
#pragma once

#include <cstddef>
#include <cstdint>

class CTimer
{
  public:
    CTimer() = default;
    CTimer(uint32_t elapsedMs, float elapsedSeconds)
        : m_elapsedMs(elapsedMs), m_elapsedSeconds(elapsedSeconds)
    {
    }
    uint32_t GetTime() const { return m_elapsedMs; }
    float GetSeconds() const { return m_elapsedSeconds; }

  protected:
    uint32_t m_elapsedMs = 0;
    float m_elapsedSeconds = 0.0f;

    friend struct STimerLayout;
};

// The two fields the libraries read keep their places.
struct STimerLayout
{
    static_assert(offsetof(CTimer, m_elapsedMs) == 0);
    static_assert(offsetof(CTimer, m_elapsedSeconds) == 4);
    static_assert(sizeof(uint32_t) == 4 && sizeof(float) == 4);
};
