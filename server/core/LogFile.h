// A text log a person writes for debugging: created with a banner, then one line
// per call, the file reopened and closed each time so that it can be read while
// the game runs.
#pragma once

#include <cstdint>
#include <string>

class CLogFile
{
  public:
    // The name must be one plain path component (it comes from data files); the
    // file lies in the current folder. Another name writes nothing at all.
    CLogFile(const char* name, int32_t raw);
    virtual ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Raw logs write the message unchanged; the others put the local time in front
    // and a line end behind. At most 4095 characters of a message are kept.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const std::string& Path() const { return m_path; }

  private:
    std::string m_path; // empty: the log writes nothing
    int32_t m_raw;
};
