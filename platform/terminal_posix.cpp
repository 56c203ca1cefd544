#include "platform/Terminal.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <string>

namespace plat
{
namespace
{
std::string s_pending;
bool s_closed = false;
// A line longer than this is cut; the rest of it is dropped up to its line end.
constexpr std::size_t MAX_LINE = 4096;
bool s_discarding = false;

bool TakeLine(std::string& line)
{
    std::size_t end = s_pending.find('\n');
    if (end == std::string::npos)
    {
        // The rest of a cut line is dropped as it comes, so it never grows into a
        // line of its own.
        if (s_discarding)
        {
            s_pending.clear();
            return false;
        }
        if (s_pending.size() > MAX_LINE)
        {
            line = s_pending.substr(0, MAX_LINE);
            s_pending.clear();
            s_discarding = true;
            return true;
        }
        return false;
    }
    bool discard = s_discarding;
    s_discarding = false;
    line = s_pending.substr(0, end < MAX_LINE ? end : MAX_LINE);
    s_pending.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (discard)
        return TakeLine(line);
    return true;
}
} // namespace

bool ReadTerminalLine(std::string& line, int timeoutMs)
{
    if (TakeLine(line))
        return true;
    if (s_closed)
    {
        if (!s_pending.empty() && !s_discarding)
        {
            line.swap(s_pending);
            s_pending.clear();
            return true;
        }
        return false;
    }
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&fd, 1, timeoutMs);
    if (ready <= 0)
        return false;
    char buffer[1024];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
        s_closed = true;
    else if (n > 0)
        s_pending.append(buffer, static_cast<std::size_t>(n));
    return ReadTerminalLine(line, 0);
}

bool TerminalInputClosed()
{
    return s_closed && s_pending.empty();
}

void WriteTerminal(const char* text)
{
    std::size_t length = 0;
    while (text[length])
        ++length;
    while (length > 0)
    {
        ssize_t n = write(STDOUT_FILENO, text, length);
        if (n <= 0)
        {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}
} // namespace plat
