/*
 * Gives tests a scratch folder on disk, a way to run a child program and drive its input, and
 * helpers for ports, logs and text. A test typically fills a CTempDir, by hand or with
 * CopyDemoGame, starts a program in it through RunProcess and then examines the collected output
 * or the log in the folder. RunProcess does its work in one poll loop that reads output, writes
 * input when awaited text appears, sends a signal and enforces the time limit. The folder and its
 * contents go when the CTempDir is destroyed, so it must outlive whatever still uses them.
 */
#include "TestSupport.h"

#include "platform/Module.h"
#include "platform/Socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support
{
namespace
{
// Deletes depth first, because rmdir only takes an empty folder. Errors are ignored, so a missing
// path does nothing.
void RemoveTree(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    if (dir != nullptr)
    {
        while (dirent* entry = readdir(dir))
        {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            std::string child = path + "/" + entry->d_name;
            struct stat st;
            // lstat does not follow links: a link to a folder is unlinked itself, and the folder
            // it points to keeps its contents.
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                RemoveTree(child);
            else
                unlink(child.c_str());
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

// Creates each folder above the file: "/a/b/c.txt" makes "/a", then "/a/b". The search starts at 1
// to pass the leading slash, and mkdir simply fails for folders that exist.
void MakeParents(const std::string& file)
{
    for (std::size_t pos = file.find('/', 1); pos != std::string::npos; pos = file.find('/', pos + 1))
        mkdir(file.substr(0, pos).c_str(), 0777);
}

// The monotonic clock keeps timeouts right when the system time is changed. 12 s and 345678901 ns
// give 12345.
long long NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}
} // namespace

CTempDir::CTempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvenhold-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X's in place, so it needs a writable buffer with its own terminating
    // zero.
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = buffer.data();
}

CTempDir::~CTempDir()
{
    RemoveTree(m_path);
}

void CTempDir::Write(const std::string& relative, const std::string& content) const
{
    std::string path = File(relative);
    MakeParents(path);
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// A file that cannot be opened reads as an empty string; Exists tells the two apart.
std::string CTempDir::Read(const std::string& relative) const
{
    std::ifstream in(File(relative), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool CTempDir::Exists(const std::string& relative) const
{
    struct stat st;
    return stat(File(relative).c_str(), &st) == 0;
}

// Names come in the order readdir gives them, which is unspecified, and a folder that cannot be
// opened gives an empty list.
std::vector<std::string> CTempDir::List(const std::string& relative) const
{
    std::vector<std::string> names;
    DIR* dir = opendir(File(relative).c_str());
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

SProcessResult RunProcess(const std::string& program, const std::string& folder,
                          const SProcessOptions& options)
{
    const std::string& input = options.input;
    const int timeoutMs = options.timeoutMs;
    const std::vector<std::string>& environment = options.environment;
    bool signalled = false;
    SProcessResult result;
    int inPipe[2];
    int outPipe[2];
    // Close-on-exec, so that a program started at the same time from another
    // thread does not inherit this one's pipes and keep them open.
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    // An entry given for a name the test's environment has replaces it: the
    // child would read the first of two.
    for (const auto& extra : environment)
    {
        // The name keeps its "=", so "PATH=" cannot match "PATHEXT=...". An entry without "="
        // gives npos + 1 = 0, an empty name, and is appended as it is.
        const std::string name = extra.substr(0, extra.find('=') + 1);
        auto same = std::find_if(envStrings.begin(), envStrings.end(),
                                 [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
        if (same != envStrings.end() && !name.empty())
            *same = extra;
        else
            envStrings.push_back(extra);
    }
    // These pointers lead into envStrings, which must not change from here until execve.
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0)
    {
        dup2(inPipe[0], STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(outPipe[1], STDERR_FILENO);
        close(inPipe[0]);
        close(inPipe[1]);
        close(outPipe[0]);
        close(outPipe[1]);
        // This runs before execve, so a relative program path is resolved from folder. The exit
        // codes tell the failures apart: 126 for the folder, 127 for the program.
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    // The parent must drop its copy of the output's write end, or read would never report the end
    // of the output.
    close(inPipe[0]);
    close(outPipe[1]);
    if (options.childPid != nullptr)
        options.childPid->store(pid);
    if (!input.empty())
    {
        ssize_t ignored = write(inPipe[1], input.data(), input.size());
        (void)ignored;
    }
    std::size_t nextStep = 0;
    bool feeding = static_cast<bool>(options.feed);
    const long long started = NowMs();
    long long stepSeenAt = -1; // when the output first held the next step's text
    // Writes the steps that are due, strictly in order. Occurrences are counted over the whole
    // output from its start, so two successive steps waiting for the same prompt need occurrences
    // 1 and 2; with 1 twice, the second would be due at once.
    auto writeSteps = [&]()
    {
        while (nextStep < options.inputSteps.size())
        {
            const auto& step = options.inputSteps[nextStep];
            if (stepSeenAt < 0)
            {
                int seen = 0;
                for (std::size_t at = result.output.find(step.after); at != std::string::npos;
                     at = result.output.find(step.after, at + 1))
                    ++seen;
                if (seen < step.occurrences)
                    return;
                stepSeenAt = NowMs();
            }
            if (NowMs() - stepSeenAt < step.delayMs)
                return;
            stepSeenAt = -1;
            ssize_t ignored = write(inPipe[1], step.input.data(), step.input.size());
            (void)ignored;
            result.stepTimesMs.push_back(NowMs() - started);
            ++nextStep;
        }
        // With no steps left and no feeder running, closing the pipe gives the child end of input.
        // The -1 keeps later code from writing to it or closing it again.
        if (inPipe[1] >= 0 && !feeding)
        {
            close(inPipe[1]);
            inPipe[1] = -1;
        }
    };
    // The callback gets all output so far and returns whether it wants to be called again. Once it
    // declines, writeSteps runs to close the input if no step is pending.
    auto feed = [&]()
    {
        std::string more;
        feeding = options.feed(result.output, &more);
        if (!more.empty() && inPipe[1] >= 0)
        {
            ssize_t ignored = write(inPipe[1], more.data(), more.size());
            (void)ignored;
        }
        if (!feeding)
            writeSteps();
    };
    writeSteps();

    long long deadline = NowMs() + timeoutMs;
    long long lastFed = 0;
    char buffer[4096];
    for (;;)
    {
        long long left = deadline - NowMs();
        if (left <= 0)
        {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (!signalled && options.signalFlag != nullptr && options.signalFlag->load())
        {
            kill(pid, options.signalToSend);
            signalled = true;
        }
        pollfd fd{outPipe[0], POLLIN, 0};
        // The wait is capped at 100 ms so that the signal flag, the feeder and delayed steps are
        // served even while the child is silent.
        int ready = poll(&fd, 1, static_cast<int>(left < 100 ? left : 100));
        // A delayed step comes due without new output.
        if (ready == 0 && stepSeenAt >= 0)
            writeSteps();
        if (feeding && NowMs() - lastFed >= 100)
        {
            lastFed = NowMs();
            feed();
        }
        if (ready > 0)
        {
            ssize_t n = read(outPipe[0], buffer, sizeof(buffer));
            // The loop ends when the output closes, not when the child exits: a grandchild holding
            // the same output keeps it going until the deadline.
            if (n <= 0)
                break;
            result.output.append(buffer, static_cast<std::size_t>(n));
            writeSteps();
            int seen = 0;
            for (std::size_t at = options.signalWhen.empty() ? std::string::npos
                                                             : result.output.find(options.signalWhen);
                 at != std::string::npos && seen < options.signalOccurrences;
                 at = result.output.find(options.signalWhen, at + 1))
                ++seen;
            // Shares signalled with the flag check above, so the child gets signalToSend once at
            // most, whichever condition comes first.
            if (!signalled && !options.signalWhen.empty() && seen >= options.signalOccurrences)
            {
                kill(pid, options.signalToSend);
                signalled = true;
            }
        }
    }
    close(outPipe[0]);
    if (inPipe[1] >= 0)
        close(inPipe[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Zero tells a thread watching childPid that the process has been reaped and its number may be
    // reused.
    if (options.childPid != nullptr)
        options.childPid->store(0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

std::string BinaryFolder()
{
    return plat::ExecutableFolder();
}

void CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    out.close();
    // Copying through streams does not carry the mode over, and a copied program needs the execute
    // bit to be started.
    chmod(to.c_str(), 0755);
}
void WriteMinimalMagicScripts(const CTempDir& dir)
{
    dir.Write("scripts/magic.scr", "// no magic\n");
    dir.Write("scripts/magic_schools.scr", "// no schools\n");
}
} // namespace testing_support

namespace testing_support
{
int FreeUdpPort()
{
    plat::SocketsStartup();
    plat::SocketHandle socket = plat::OpenUdpSocket();
    plat::SSockAddr address;
    address.ip[0] = 127;
    address.ip[3] = 1;
    plat::BindSocket(socket, address);
    plat::SSockAddr bound;
    plat::GetSocketAddress(socket, &bound);
    plat::CloseSocket(socket);
    // The bound port is in network byte order, so its two bytes are swapped: 0x901f becomes
    // 0x1f90, which is 8080.
    return (bound.port >> 8 | bound.port << 8) & 0xffff;
}

// Advances by one character, so overlapping matches count: "aa" occurs three times in "aaaa".
std::size_t CountOf(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

std::string FreePortLines()
{
    return "net_ip 127.0.0.1\nnet_hostport " + std::to_string(FreeUdpPort()) + "\nnet_port " +
           std::to_string(FreeUdpPort()) + "\n";
}

void CopyDemoGame(const CTempDir& dir, const std::string& extraLines)
{
    std::string demo = __FILE__;
    // Finds the demo from this source's compiled-in path: "/w/tests/support/TestSupport.cpp" gives
    // "/w/demo". Moving the source to another folder breaks this.
    demo = demo.substr(0, demo.rfind("/tests/support/")) + "/demo";
    std::filesystem::copy(demo, dir.Path(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    // A log copied along from an earlier run could satisfy WaitForLog before the program under
    // test has written anything.
    std::filesystem::remove(dir.File("Logfile.log"));
    std::filesystem::remove_all(dir.File("bugreport"));
    std::ofstream(dir.File("tarvenhold.ini"), std::ios::app) << FreePortLines() << extraLines;
}
// Rereads the whole log every 20 ms, so text written before the call counts too. A log not yet
// created reads as empty and the wait goes on.
bool WaitForLog(const CTempDir& dir, const std::string& text, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        std::ifstream in(dir.File("Logfile.log"), std::ios::binary);
        std::stringstream log;
        log << in.rdbuf();
        if (log.str().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

// Returns the lines indented by two spaces that directly follow the first heading at or after
// from: " (hero main)\n  a\n  b\nend" gives "  a\n  b\n". Without a heading the result is empty.
std::string HeroMainStacks(const std::string& out, std::size_t from)
{
    const std::size_t head = out.find(" (hero main)\n", from);
    if (head == std::string::npos)
        return "";
    const std::size_t start = out.find('\n', head) + 1;
    std::size_t end = start;
    while (end < out.size() && out.compare(end, 2, "  ") == 0)
        end = out.find('\n', end) + 1;
    return out.substr(start, end - start);
}
} // namespace testing_support
