// The client library's main window as the host uses it: what SClientApi word 12
// returns. The host's modal choosers open over it; the library decides how.
#pragma once

#include <cstdint>

class IMainWindow
{
  public:
    // A modal choice among count entries with entry selected marked; the index of
    // the entry taken, or -1 when the choice was cancelled.
    virtual int32_t ChooseFromList(const char* caption, const char* const* entries, int32_t count,
                                   int32_t selected) = 0; // 0

  protected:
    ~IMainWindow() = default;
};
