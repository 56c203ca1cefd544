// A soak of the real Tarvenhold hosting a multiplayer game of the demo for
// TH_SOAK_SECONDS (60 by default): its hero walks the road and the town by turns
// with random clicks, casts and answers, inside and outside the grid; a second
// Tarvenhold joined over UDP clicks at random and says a numbered line every
// second; a hostile raw peer sends random and damaged client messages, joining again
// whenever it is dropped. The host must play on without dropping a player, print
// every numbered line once and in order, stay within 4 MiB of its memory once warm,
// and end without a sanitizer's report.
#include "RawPeer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;
using testing_support::SProcessResult;

namespace
{
constexpr const char* JOINED = "Headless client: joined the game as client";
constexpr const char* RESTARTED = "Server restarted";
constexpr const char* SPEAKER = "Tester";
constexpr long long SAMPLE_MS = 10000;
constexpr long long GROWTH_LIMIT_KB = 4 * 1024;

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int SoakSeconds()
{
    const char* text = std::getenv("TH_SOAK_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 60;
}

// The resident size of a process in KiB, 0 when it cannot be read.
long long ResidentKb(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    }
    return 0;
}

// Follows one program's output line by line: whether it is in a game now (its
// last join after its last leave), how often it joined, and the numbered lines.
struct SWatch
{
    std::size_t scanned = 0;
    int joins = 0;
    bool inGame = false;
    std::vector<int> numbers;

    void Scan(const std::string& out)
    {
        static const std::string numbered = std::string(SPEAKER) + " say: ";
        for (std::size_t end = out.find('\n', scanned); end != std::string::npos;
             end = out.find('\n', scanned))
        {
            const std::string line = out.substr(scanned, end - scanned);
            scanned = end + 1;
            if (line.find(JOINED) != std::string::npos)
            {
                ++joins;
                inGame = true;
            }
            for (const char* leave : {RESTARTED, "Client : Connecting to", "Client : Disconnecting"})
            {
                if (line.find(leave) != std::string::npos)
                    inGame = false;
            }
            if (line.rfind(numbered, 0) == 0 && line.size() > numbered.size() &&
                line.find_first_not_of("0123456789", numbered.size()) == std::string::npos)
                numbers.push_back(std::atoi(line.c_str() + numbered.size()));
        }
    }
};

// The sanitizers' reports, and the leak check's, all begin so.
bool HasSanitizerReport(const std::string& out)
{
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                             "SUMMARY: AddressSanitizer", "SUMMARY: UndefinedBehaviorSanitizer"})
    {
        if (out.find(mark) != std::string::npos)
            return true;
    }
    return false;
}

using testing_support::Utf8;

struct SShared
{
    std::atomic<bool> hostUp{false};
    std::atomic<bool> stop{false};       // the soak's time is over
    std::atomic<bool> hostMarked{false}; // the host's feed saw it and marked its output
    std::atomic<bool> bGone{false};      // the second program has ended
    std::atomic<bool> hostDone{false};   // the host has ended
    std::atomic<long long> soakStart{0}; // when the second program first played
    // Saying a numbered line and changing the level exclude each other: a level
    // change loses what is on its way. Both under the lock.
    std::mutex lock;
    int said = 0;  // the last number said
    int heard = 0; // the last number the host printed
    bool hostInGame = false;
    bool transitionPending = false;
    std::atomic<int> transitions{0};
    std::atomic<int> hostActions{0};
    std::atomic<int> bActions{0};
};

// One random line of play for the host's hero, on either level.
std::string HostAction(std::mt19937& random)
{
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    switch (pick(0, 11))
    {
    case 0:
        return "headless_cast fireball " + std::to_string(pick(-50, 520)) + " " +
               std::to_string(pick(-50, 120)) + "\n";
    case 1:
        return pick(0, 1) ? "headless_cast fireball bandit\n" : "headless_cast heal_light guard\n";
    case 2:
        return pick(0, 1) ? "headless_talk guard\n" : "headless_talk companion\n";
    case 3:
        return "headless_answer " + std::to_string(pick(0, 3)) + "\n";
    case 4:
        return "headless_use gate\n";
    case 5:
        // The end of a turn, in case the world is in turns.
        return "headless_event 5 0 0\n";
    case 6:
        // Outside the grid.
        return "headless_click " + std::to_string(pick(-32768, 32767)) + " " +
               std::to_string(pick(-32768, 32767)) + "\n";
    default:
        return "headless_click " + std::to_string(pick(0, 500)) + " " + std::to_string(pick(0, 110)) +
               (pick(0, 3) == 0 ? " run\n" : "\n");
    }
}
} // namespace

TEST(SoakProgramTest, AHostWithASecondPlayerAndAHostilePeerPlaysOn)
{
    const int seconds = SoakSeconds();
    // Memory is watched once the game is warm: after the first minute, or after
    // half a short soak.
    const long long warmMs = std::min<long long>(60000, seconds * 500LL);
    const int hostPort = testing_support::FreeUdpPort();
    CTempDir hostDir;
    CTempDir otherDir;
    testing_support::CopyDemoGame(hostDir, "net_hostport " + std::to_string(hostPort) +
                                               "\ngv_is_multiplayer 1\ngv_in_game 1\nd_location demo\n");
    testing_support::CopyDemoGame(otherDir, std::string("cl_username ") + SPEAKER + "\n");

    SShared shared;
    std::atomic<int> hostPid{0};
    std::vector<std::pair<long long, long long>> samples; // ms since the soak began, KiB
    long long endPhaseAt = -1; // the host's output length when the soak's time was over

    // The host: random play, a walk to the other level every 15 s, and at the end a
    // question it must answer and "exit".
    SProcessOptions hostOptions;
    hostOptions.environment = {"TARVENHOLD_REGISTRY=" + hostDir.File("none.reg")};
    {
        // The sanitizer's own memory must not pass for the host's: its pool of freed
        // blocks would hide a growth of up to its size, the blocks it keeps free
        // would stay resident, and it stores every allocation's call stack it has
        // seen, which random play keeps finding new ones of (short stacks keep that
        // store small).
        const char* asan = std::getenv("ASAN_OPTIONS");
        hostOptions.environment.push_back(
            std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
            (asan != nullptr && *asan ? ":" : "") +
            "quarantine_size_mb=1:allocator_release_to_os_interval_ms=500:malloc_context_size=5");
    }
    hostOptions.timeoutMs = (seconds + 240) * 1000;
    hostOptions.childPid = &hostPid;
    std::mt19937 hostRandom(20261219u);
    SWatch hostWatch;
    int joinsAtTransition = 0;
    long long nextHostAction = 0;
    long long nextTransition = 0;
    bool onRoad = false;
    bool asked = false;
    hostOptions.feed = [&](const std::string& out, std::string* input) -> bool
    {
        const long long now = NowMs();
        hostWatch.Scan(out);
        {
            std::lock_guard<std::mutex> guard(shared.lock);
            if (!hostWatch.numbers.empty())
                shared.heard = hostWatch.numbers.back();
            if (shared.transitionPending && hostWatch.joins > joinsAtTransition)
                shared.transitionPending = false;
            shared.hostInGame = hostWatch.inGame && !shared.transitionPending;
        }
        if (hostWatch.inGame)
            shared.hostUp = true;
        if (shared.stop)
        {
            if (endPhaseAt < 0)
            {
                endPhaseAt = static_cast<long long>(out.size());
                shared.hostMarked = true;
            }
            // The second program leaves first, so that its leave is its own.
            if (!shared.bGone)
                return true;
            if (!asked)
            {
                *input = "d_location\n";
                asked = true;
                return true;
            }
            if (out.find("d_location is", static_cast<std::size_t>(endPhaseAt)) == std::string::npos)
                return true;
            *input = "exit\n";
            return false;
        }
        if (!hostWatch.inGame || shared.soakStart == 0)
            return true;
        if (nextTransition == 0)
            nextTransition = now + 15000;
        if (now >= nextTransition)
        {
            std::lock_guard<std::mutex> guard(shared.lock);
            if (shared.heard == shared.said && !shared.transitionPending)
            {
                onRoad = !onRoad;
                *input = std::string("transition ") + (onRoad ? "road" : "demo") + "\n";
                shared.transitionPending = true;
                shared.hostInGame = false;
                joinsAtTransition = hostWatch.joins;
                ++shared.transitions;
                nextTransition = now + 15000;
                return true;
            }
        }
        if (now >= nextHostAction)
        {
            *input = HostAction(hostRandom);
            ++shared.hostActions;
            nextHostAction = now + std::uniform_int_distribution<int>(150, 600)(hostRandom);
        }
        return true;
    };

    SProcessResult hostResult;
    std::thread hostThread(
        [&]
        {
            hostResult =
                RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", hostDir.Path(), hostOptions);
            shared.hostDone = true;
        });

    // The second program: random clicks, and a numbered line every second while
    // both it and the host are in the game and no level change is under way.
    SProcessOptions otherOptions;
    otherOptions.environment = {"TARVENHOLD_REGISTRY=" + otherDir.File("none.reg")};
    otherOptions.timeoutMs = (seconds + 200) * 1000;
    std::mt19937 otherRandom(7u);
    SWatch otherWatch;
    long long nextClick = 0;
    long long nextSay = 0;
    bool connectSent = false;
    otherOptions.feed = [&](const std::string& out, std::string* input) -> bool
    {
        const long long now = NowMs();
        otherWatch.Scan(out);
        if (!connectSent)
        {
            // Its own game first, then the host's.
            if (otherWatch.joins < 1)
                return true;
            *input = "connect 127.0.0.1:" + std::to_string(hostPort) + "\n";
            connectSent = true;
            return true;
        }
        if (shared.stop)
        {
            // After the host has marked where its end begins, or once it has ended.
            if (!shared.hostMarked && !shared.hostDone)
                return true;
            *input = "exit\n";
            return false;
        }
        if (otherWatch.joins < 2 || !otherWatch.inGame)
            return true;
        if (shared.soakStart == 0)
            shared.soakStart = now;
        std::string lines;
        if (now >= nextSay)
        {
            std::lock_guard<std::mutex> guard(shared.lock);
            if (shared.hostInGame && !shared.transitionPending && shared.heard == shared.said)
            {
                ++shared.said;
                lines += "say " + std::to_string(shared.said) + "\n";
                nextSay = now + 1000;
            }
        }
        if (now >= nextClick)
        {
            auto pick = [&](int low, int high)
            { return std::uniform_int_distribution<int>(low, high)(otherRandom); };
            lines += pick(0, 5) == 0 ? "headless_click " + std::to_string(pick(-5000, 5000)) + " -7\n"
                                     : "headless_click " + std::to_string(pick(0, 500)) + " " +
                                           std::to_string(pick(0, 110)) + "\n";
            ++shared.bActions;
            nextClick = now + pick(200, 700);
        }
        *input = lines;
        return true;
    };

    SProcessResult otherResult;
    std::thread otherThread(
        [&]
        {
            while (!shared.hostUp && !shared.hostDone)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!shared.hostDone)
                otherResult = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", otherDir.Path(),
                                         otherOptions);
            shared.bGone = true;
        });

    // The hostile peer and the clock of the soak, on this thread.
    while (!shared.hostUp && !shared.hostDone)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    testing_support::SRawPeerCounts peerCounts;
    long long peerStart = NowMs();
    {
        testing_support::CRawPeer peer(hostPort, 33u, "raw");
        long long nextSample = 0;
        while (!shared.hostDone && !shared.bGone)
        {
            const long long now = NowMs();
            if (shared.soakStart != 0)
            {
                const long long elapsed = now - shared.soakStart;
                if (elapsed >= seconds * 1000LL)
                    break;
                if (elapsed >= warmMs && now >= nextSample && hostPid.load() != 0)
                {
                    samples.emplace_back(elapsed, ResidentKb(hostPid.load()));
                    nextSample = now + SAMPLE_MS;
                }
            }
            peer.Frame(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        // The last sample, at the end of the soak's time.
        if (hostPid.load() != 0 && shared.soakStart != 0)
            samples.emplace_back(NowMs() - shared.soakStart, ResidentKb(hostPid.load()));
        peerCounts = peer.Counts();
    }
    const long long peerMs = NowMs() - peerStart;
    shared.stop = true;
    otherThread.join();
    hostThread.join();

    // The figures of the run.
    std::printf(
        "soak: %d s, warm after %lld s; host actions %d, level changes %d; second player's clicks %d, "
        "numbered lines said %d, heard %zu\n",
        seconds, warmMs / 1000, shared.hostActions.load(), shared.transitions.load(), shared.bActions.load(),
        shared.said, hostWatch.numbers.size());
    std::printf(
        "soak: raw peer in %.1f s: %lld packets (%lld damaged) in %lld datagrams, %lld bytes, %lld "
        "messages (%lld bad ids); %lld server packets taken (%.1f a second); %lld joins, %lld spawns, "
        "%lld silences\n",
        peerMs / 1000.0, peerCounts.packetsSent, peerCounts.damagedSent, peerCounts.datagramsSent,
        peerCounts.bytesSent, peerCounts.messagesSent, peerCounts.badIdsSent, peerCounts.packetsAccepted,
        peerMs > 0 ? peerCounts.packetsAccepted * 1000.0 / peerMs : 0.0, peerCounts.joins, peerCounts.spawns,
        peerCounts.silences);
    for (const auto& [atMs, kb] : samples)
        std::printf("soak: host VmRSS at %lld s: %lld KiB\n", atMs / 1000, kb);
    std::fflush(stdout);

    // The whole terminal of both programs, for a look at what a failure leaves.
    if (const char* log = std::getenv("TH_SOAK_LOG"))
    {
        std::ofstream(std::string(log) + ".host", std::ios::binary) << hostResult.output;
        std::ofstream(std::string(log) + ".second", std::ios::binary) << otherResult.output;
    }
    const std::string& out = hostResult.output;
    ASSERT_FALSE(hostResult.timedOut) << out.substr(out.size() > 20000 ? out.size() - 20000 : 0);
    EXPECT_EQ(hostResult.exitCode, 0)
        << hostResult.signal << out.substr(out.size() > 20000 ? out.size() - 20000 : 0);
    EXPECT_FALSE(otherResult.timedOut);
    EXPECT_EQ(otherResult.exitCode, 0) << otherResult.output.substr(
        otherResult.output.size() > 20000 ? otherResult.output.size() - 20000 : 0);
    // The host still answered at the end.
    ASSERT_GE(endPhaseAt, 0);
    EXPECT_NE(out.find("d_location is", static_cast<std::size_t>(endPhaseAt)), std::string::npos);
    EXPECT_FALSE(HasSanitizerReport(out)) << out.substr(out.size() > 20000 ? out.size() - 20000 : 0);
    EXPECT_FALSE(HasSanitizerReport(otherResult.output));

    // No player was dropped while the soak ran: only the raw peer ever left.
    const std::string played = out.substr(0, static_cast<std::size_t>(endPhaseAt));
    const std::string left = Utf8(u8" покинул игру.");
    for (std::size_t at = played.find(left); at != std::string::npos; at = played.find(left, at + 1))
    {
        const std::size_t lineStart = played.rfind('\n', at) + 1;
        const std::size_t context = lineStart > 4000 ? lineStart - 4000 : 0;
        EXPECT_EQ(played.substr(lineStart, at - lineStart), "raw")
            << played.substr(context, lineStart + 400 - context);
    }
    EXPECT_GT(peerCounts.spawns, 0);
    EXPECT_GT(peerCounts.packetsAccepted, 0);

    // Every numbered line once, in order.
    EXPECT_GE(shared.said, seconds / 3);
    std::vector<int> expected;
    for (int i = 1; i <= shared.said; ++i)
        expected.push_back(i);
    EXPECT_EQ(hostWatch.numbers, expected);

    // The memory of the warm host.
    ASSERT_GE(samples.size(), 2u);
    long long highest = 0;
    for (const auto& sample : samples)
        highest = std::max(highest, sample.second);
    EXPECT_LT(highest - samples.front().second, GROWTH_LIMIT_KB)
        << "from " << samples.front().second << " KiB to " << highest << " KiB";
}
