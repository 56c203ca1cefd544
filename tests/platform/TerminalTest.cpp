#include "platform/Terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
// Standard input replaced by a pipe that holds the given bytes and then ends.
class CPipedInput
{
  public:
    explicit CPipedInput(const std::string& bytes)
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fds[1]);
        m_saved = dup(STDIN_FILENO);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
    }
    ~CPipedInput()
    {
        dup2(m_saved, STDIN_FILENO);
        close(m_saved);
    }

  private:
    int m_saved = -1;
};
} // namespace

// An over-long line gives its first 4096 characters once; however long the rest is,
// none of it comes back as a line of its own, and input that ends inside such a rest
// still counts as ended.
TEST(TerminalTest, OverLongLinesGiveOneCutLineAndInputStillEnds)
{
    std::string input = std::string(12000, 'a') + "\nok\n" + std::string(5000, 'b');
    CPipedInput piped(input);
    std::vector<std::string> lines;
    bool closed = false;
    for (int i = 0; i < 1000 && !closed; ++i)
    {
        std::string line;
        if (plat::ReadTerminalLine(line, 100))
            lines.push_back(line);
        else
            closed = plat::TerminalInputClosed();
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(4096, 'a'));
    EXPECT_EQ(lines[1], "ok");
    EXPECT_EQ(lines[2], std::string(4096, 'b'));
    EXPECT_TRUE(closed);
}

// The reader stops at the line end: what follows stays in standard input for
// whoever reads next (the headless client loaded after a restart), and a line
// that ends with the input still comes out.
TEST(TerminalTest, NothingPastTheLineHandedOutIsTakenFromInput)
{
    CPipedInput piped("restart\r\nsv_fps\nexit");
    std::string line;
    ASSERT_TRUE(plat::ReadTerminalLine(line, 100));
    EXPECT_EQ(line, "restart");
    char rest[32] = {};
    ASSERT_EQ(read(STDIN_FILENO, rest, sizeof(rest) - 1), 11);
    EXPECT_STREQ(rest, "sv_fps\nexit");

    CPipedInput last("exit");
    ASSERT_TRUE(plat::ReadTerminalLine(line, 100));
    EXPECT_EQ(line, "exit");
    EXPECT_FALSE(plat::ReadTerminalLine(line, 100));
    EXPECT_TRUE(plat::TerminalInputClosed());
}
