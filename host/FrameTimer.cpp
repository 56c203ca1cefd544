// The frame timer over the performance counter; one static instance that no
// restart resets.
#include "host/FrameTimer.h"

#include "platform/Clock.h"

CFrameTimer g_timer;

CFrameTimer::CFrameTimer()
{
    m_frequency = plat::QueryPerformanceFrequency();
    Reset();
}

void CFrameTimer::Reset()
{
    m_elapsedMs = 0;
    m_elapsedSeconds = 0.0f;
    m_startCount = plat::QueryPerformanceCounter();
}

void CFrameTimer::Update()
{
    m_currentCount = plat::QueryPerformanceCounter();
    double seconds = static_cast<double>(m_currentCount - m_startCount) / static_cast<double>(m_frequency);
    m_elapsedSeconds = static_cast<float>(seconds);
    // From the double itself, truncated: 1.9999 s is 1999 ms, and the count wraps
    // after 2^32 ms like the 32-bit field it lands in.
    m_elapsedMs = static_cast<uint32_t>(static_cast<int64_t>(seconds * 1000.0));
}
