// The host's frame timer: the shared reading of runtime/api/Timer.h, advanced from
// the performance counter once every main-loop pass.
#pragma once

#include "runtime/api/Timer.h"

class CFrameTimer : public CTimer
{
  public:
    CFrameTimer();
    void Reset();
    void Update();

  private:
    int64_t m_startCount = 0;
    int64_t m_currentCount = 0;
    int64_t m_frequency = 1;
};

// One static instance that no restart resets.
extern CFrameTimer g_timer;
