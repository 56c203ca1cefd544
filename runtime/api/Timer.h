// The host's frame timer. Server and the client library get its address with every
// frame and read the milliseconds, the first field; the host owns the one instance.
#pragma once

#include <cstdint>

class CTimer
{
public:
    CTimer();
    void Reset();
    void Update();
    uint32_t GetTime() const { return m_elapsedMs; }
    float GetSeconds() const { return m_elapsedSeconds; }

private:
    uint32_t m_elapsedMs = 0;
    float m_elapsedSeconds = 0.0f;
    int64_t m_startCount = 0;
    int64_t m_currentCount = 0;
    int64_t m_frequency = 1;
};
