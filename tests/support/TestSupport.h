// Helpers shared by the test binaries: a temporary folder, running a program,
// and the folder the build puts its binaries in.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace testing_support
{
// A fresh folder under the system's temporary folder, removed with its contents.
class CTempDir
{
  public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& relative) const { return m_path + "/" + relative; }
    void Write(const std::string& relative, const std::string& content) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    std::vector<std::string> List(const std::string& relative) const;

  private:
    std::string m_path;
};

struct SProcessResult
{
    int exitCode = -1;  // the exit status, or -1 when ended by a signal
    int signal = 0;     // the signal that ended it, or 0
    std::string output; // standard output and standard error together
    bool timedOut = false;
    std::vector<long long> stepTimesMs; // when each input step was written, from the start
};

struct SProcessOptions
{
    std::string input;                             // standard input, closed after it
    int timeoutMs = 20000;                         // then the program is killed
    std::vector<std::string> environment;          // "NAME=value" entries over the test's own
    std::string signalWhen;                        // once the output holds this text...
    int signalOccurrences = 1;                     // ...this many times...
    int signalToSend = 15;                         // ...this signal is sent (SIGTERM by default)
    const std::atomic<bool>* signalFlag = nullptr; // ...or once this is set (by another thread)
    // Further input, each written once the output holds its text that many times
    // and then delayMs more have passed (a wait the program announces nothing
    // for, such as another person's turn); standard input stays open until the
    // last of them is written.
    struct SInputStep
    {
        std::string after;
        int occurrences = 1;
        std::string input;
        int delayMs = 0;
    };
    std::vector<SInputStep> inputSteps;
    // Input made as the program runs: asked at least every 100 ms with the output
    // so far, it fills the text to write and answers false once it has no more
    // (standard input stays open until then).
    std::function<bool(const std::string& output, std::string* input)> feed;
    // The child's process id once it runs, 0 again once it has ended; a test on
    // another thread may read /proc/<id> in between.
    std::atomic<int>* childPid = nullptr;
};

// The two magic scripts start-up cannot do without, holding no magic, written into
// a game folder.
void WriteMinimalMagicScripts(const CTempDir& dir);

// How often the text holds what, overlapping matches counted.
std::size_t CountOf(const std::string& text, const std::string& what);

// Runs a program in a folder and collects what it prints.
SProcessResult RunProcess(const std::string& program, const std::string& folder,
                          const SProcessOptions& options);

// The folder of the running test binary, where the build puts every binary.
std::string BinaryFolder();
// A port of 127.0.0.1 that nobody holds at the moment.
int FreeUdpPort();
// Configuration lines that put a game's sockets on 127.0.0.1 and on ports nobody
// holds at the moment.
std::string FreePortLines();
// The tree's demo game folder copied into the folder, with lines added to its
// configuration; a game that opens its UDP sockets gets ports nobody holds (and
// net_ip 127.0.0.1), so that programs run at the same time never clash.
void CopyDemoGame(const CTempDir& dir, const std::string& extraLines);
void CopyFile(const std::string& from, const std::string& to);

// Waits until the game folder's Logfile.log holds the text (the log is written
// line by line); false once the time has passed.
bool WaitForLog(const CTempDir& dir, const std::string& text, int timeoutMs);

// A source text as the terminal shows it: UTF-8.
std::string Utf8(const char8_t* text);

// The stack lines under the hero's main inventory in the first "headless_inventory"
// listing at or after `from`; empty when there is none.
std::string HeroMainStacks(const std::string& out, std::size_t from);
} // namespace testing_support
