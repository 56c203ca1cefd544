// Real Tarvenhold programs in copies of the demo game: a single-player start that
// joins at once, two programs on one machine configured for the same ports, the
// ends of a pass that tell the other side, and the network commands of the console.
// Every program sits on 127.0.0.1 and on ports picked free for the test.
#include "TestSupport.h"

#include "runtime/Cp1251.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;
using testing_support::SProcessResult;

namespace
{
std::string Program()
{
    return testing_support::BinaryFolder() + "/Tarvenhold";
}

SProcessOptions Options(const CTempDir& dir)
{
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    return options;
}

bool Has(const SProcessResult& result, const std::string& text)
{
    return result.output.find(text) != std::string::npos;
}

// A UDP socket of the test on 127.0.0.1 (port 0: any free one), closed with it.
class CSocket
{
  public:
    explicit CSocket(int port = 0, const char* address = "127.0.0.1", bool shared = false)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        if (shared)
            setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in native{};
        native.sin_family = AF_INET;
        native.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address, &native.sin_addr);
        m_bound = bind(m_fd, reinterpret_cast<sockaddr*>(&native), sizeof(native)) == 0;
        socklen_t length = sizeof(native);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&native), &length);
        m_port = ntohs(native.sin_port);
    }
    ~CSocket() { close(m_fd); }
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    bool Bound() const { return m_bound; }
    int Port() const { return m_port; }
    // The next datagram from 127.0.0.1:port within the time; empty when none came.
    std::string ReceiveFrom(int port, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            pollfd fd{m_fd, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0)
                continue;
            char buffer[1500];
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            ssize_t n =
                recvfrom(m_fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n > 0 && ntohs(from.sin_port) == port && from.sin_addr.s_addr == htonl(INADDR_LOOPBACK))
                return std::string(buffer, static_cast<std::size_t>(n));
        }
        return "";
    }
    void SendTo(int port, const std::string& bytes)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }

  private:
    int m_fd = -1;
    int m_port = 0;
    bool m_bound = false;
};

std::string PortLines(int hostPort, int clientPort)
{
    return "net_ip 127.0.0.1\nnet_hostport " + std::to_string(hostPort) + "\nnet_port " +
           std::to_string(clientPort) + "\n";
}

using testing_support::WaitForLog;

// Two programs configured for one pair of ports, as two copies of the game with
// their defaults are: the first plays the demo level as a listen server. The
// test holds the client port, so that the first program's client has to take
// another one as well; the second program finds both ports taken.
class CTwoPrograms
{
  public:
    CTwoPrograms() : m_hostPort(testing_support::FreeUdpPort())
    {
        const std::string ports = PortLines(m_hostPort, m_heldClientPort.Port());
        testing_support::CopyDemoGame(m_first, ports + "gv_in_game 1\nd_location demo\n");
        testing_support::CopyDemoGame(m_second, ports);
    }

    // The first program runs beside the test until it ends; the second starts once
    // the first holds its server port.
    void Run(SProcessOptions first, SProcessOptions second)
    {
        first.environment = Options(m_first).environment;
        second.environment = Options(m_second).environment;
        std::thread thread([&] { m_firstResult = RunProcess(Program(), m_first.Path(), first); });
        if (WaitForLog(m_first, "Client : Connected.", 15000))
            m_secondResult = RunProcess(Program(), m_second.Path(), second);
        thread.join();
    }

    std::string Connect() const { return "connect 127.0.0.1:" + std::to_string(m_hostPort) + "\n"; }

    CSocket m_heldClientPort;
    const int m_hostPort;
    CTempDir m_first;
    CTempDir m_second;
    SProcessResult m_firstResult;
    SProcessResult m_secondResult;
};
} // namespace

TEST(NetworkSessionProgramTest, ASinglePlayerStartJoinsAtOnceInTheFirstSeconds)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "");
    SProcessOptions options = Options(dir);
    options.timeoutMs = 15000;
    options.input = "gv_in_game 1\nd_location demo\nsingle_start\n";
    options.inputSteps = {
        {"Server restarted", 1, ""},
        {"Headless client: joined the game as client 0", 1, "exit\n"},
    };
    SProcessResult result = RunProcess(Program(), dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    ASSERT_EQ(result.stepTimesMs.size(), 2u) << result.output;
    EXPECT_LT(result.stepTimesMs[1] - result.stepTimesMs[0], 1000) << result.output;
}

TEST(NetworkSessionProgramTest, ASecondProgramOnTheSamePortsJoinsTheFirstAndLeavesWithExit)
{
    CTwoPrograms programs;
    SProcessOptions first;
    first.timeoutMs = 30000;
    // The second program's leaving reaches the first only through the disconnect
    // it sends at the end of its last pass.
    first.inputSteps = {{Cp1251ToUtf8("Noname покинул игру."), 1, "exit\n"}};
    SProcessOptions second;
    second.timeoutMs = 20000;
    second.inputSteps = {
        {"Client : Connected.", 1, programs.Connect()},
        // Both act here, not on the remote server.
        {"Headless client: joined the game as client 1", 1, "choice_magic\n"},
        {"Number of the entry", 1, "0\nexit\n"},
    };
    programs.Run(first, second);
    const SProcessResult& a = programs.m_firstResult;
    const SProcessResult& b = programs.m_secondResult;

    EXPECT_FALSE(b.timedOut) << b.output;
    EXPECT_EQ(b.exitCode, 0) << b.output;
    EXPECT_TRUE(
        Has(b, "UDP port " + std::to_string(programs.m_hostPort) + " is in use: the server listens on port "))
        << b.output;
    EXPECT_TRUE(Has(b, "Choice magic\n*1. fireball\n 2. heal_light\n")) << b.output;
    // The end of the magic list is no error in the file.
    EXPECT_FALSE(Has(b, "Error in file")) << b.output;

    EXPECT_FALSE(a.timedOut) << a.output;
    EXPECT_EQ(a.exitCode, 0) << a.output;
}

TEST(NetworkSessionProgramTest, AServerThatEndsTellsItsRemoteClient)
{
    CTwoPrograms programs;
    SProcessOptions first;
    first.timeoutMs = 30000;
    // Its own client's join download, then the second program's.
    first.inputSteps = {{"FetchQuestsBaselines", 2, "exit\n"}};
    SProcessOptions second;
    second.timeoutMs = 20000;
    second.inputSteps = {
        {"Client : Connected.", 1, programs.Connect()},
        {"Server quit", 1, "exit\n"},
    };
    programs.Run(first, second);
    const SProcessResult& b = programs.m_secondResult;
    EXPECT_EQ(programs.m_firstResult.exitCode, 0) << programs.m_firstResult.output;
    EXPECT_FALSE(b.timedOut) << b.output;
    EXPECT_EQ(b.exitCode, 0) << b.output;
    const std::size_t connected = b.output.find("Client : Connecting to 127.0.0.1:");
    ASSERT_NE(connected, std::string::npos) << b.output;
    EXPECT_NE(b.output.find("Server quit", connected), std::string::npos) << b.output;
}

TEST(NetworkSessionProgramTest, ADedicatedServerWhosePortIsHeldEnds)
{
    CSocket held;
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "sv_dedicated 1\n" +
                                           PortLines(held.Port(), testing_support::FreeUdpPort()));
    SProcessOptions options = Options(dir);
    options.timeoutMs = 15000;
    SProcessResult result = RunProcess(Program(), dir.Path(), options);
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 3) << result.output;
    EXPECT_TRUE(Has(result, "Tarvenhold: UDP port " + std::to_string(held.Port()) + " is in use\n"))
        << result.output;
}

TEST(NetworkSessionProgramTest, SayReachesTheServerAndBackAndAPlayedDemoIsOpened)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\n");
    dir.Write("Video/a", "VIDdata");
    SProcessOptions options = Options(dir);
    options.timeoutMs = 15000;
    options.inputSteps = {
        {"Client : Connected.", 1, "say hello there\n"},
        {"Noname say: hello there", 1, "sv_demo\nplay_demo nosuch\nsv_demo\nplay_demo a\nsv_demo\n"},
        {"sv_demo is \"1\"", 1, "exit\n"},
    };
    SProcessResult result = RunProcess(Program(), dir.Path(), options);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // A demo file that does not open changes nothing.
    std::size_t at = 0;
    for (const char* value : {"sv_demo is \"0\"", "sv_demo is \"0\"", "sv_demo is \"1\""})
    {
        at = result.output.find(value, at);
        ASSERT_NE(at, std::string::npos) << value << "\n" << result.output;
        ++at;
    }
}

TEST(NetworkSessionProgramTest, PingAsksTheServersOfTheLocalNetwork)
{
    // A socket of 127.0.0.1 broadcasts on the loopback device alone: the request
    // goes to the servers' port of every program on this machine, and only
    // there. The test listens to the broadcasts on that port, sharing it with
    // anyone else who does the same.
    CSocket broadcasts(28001, "255.255.255.255", true);
    if (!broadcasts.Bound())
        GTEST_SKIP() << "a program holds UDP port 28001 for itself";
    CSocket answer;
    const int clientPort = testing_support::FreeUdpPort();
    CTempDir dir;
    testing_support::CopyDemoGame(dir, PortLines(testing_support::FreeUdpPort(), clientPort));
    SProcessOptions options = Options(dir);
    options.timeoutMs = 15000;
    options.inputSteps = {
        {"Client : Connected.", 1, "ping\n"},
        {"Client : 127.0.0.1:" + std::to_string(answer.Port()) + ": (Probe) (demo) 1 8", 1, "exit\n"},
    };
    SProcessResult result;
    std::thread thread([&] { result = RunProcess(Program(), dir.Path(), options); });
    const std::string request = broadcasts.ReceiveFrom(clientPort, 10000);
    answer.SendTo(clientPort, std::string("\xff\xff\xff\xff", 4) + "info\n(Probe) (demo) 1 8");
    thread.join();
    EXPECT_EQ(request, std::string("\xff\xff\xff\xff", 4) + "get_info 2");
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
