// Console lines from standard input, read a byte at a time without blocking, and
// console text to standard output.
#include "platform/Terminal.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <string>

namespace plat
{
namespace
{
// Only the line being read is held here. This reader lives in the client library,
// which a restart unloads, so nothing past the line end is taken from standard
// input: the lines behind it wait in the system's buffer for the next reader.
std::string s_pending;
bool s_closed = false;
// A line longer than this is cut; the rest of it is dropped up to its line end.
constexpr std::size_t MAX_LINE = 4096;
bool s_discarding = false;

void TakePending(std::string& line)
{
    line.swap(s_pending);
    s_pending.clear();
}
} // namespace

bool ReadTerminalLine(std::string& line, int timeoutMs)
{
    int wait = timeoutMs;
    for (;;)
    {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        int ready = poll(&fd, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        wait = 0;
        char c = 0;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
        {
            // Ended input hands out an unfinished last line once.
            s_closed = true;
            bool any = !s_pending.empty() && !s_discarding;
            if (any)
                TakePending(line);
            s_pending.clear();
            s_discarding = false;
            return any;
        }
        s_closed = false;
        if (c == '\n')
        {
            if (s_discarding)
            {
                s_discarding = false;
                continue;
            }
            TakePending(line);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        if (s_discarding)
            continue;
        if (s_pending.size() == MAX_LINE)
        {
            // The rest of a cut line is dropped as it comes, so it never grows into
            // a line of its own.
            s_discarding = true;
            TakePending(line);
            return true;
        }
        s_pending.push_back(c);
    }
}

bool TerminalInputClosed()
{
    return s_closed;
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

namespace plat
{
bool OutputIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}
} // namespace plat
