// The demo's road with two real Tarvenholds over UDP on 127.0.0.1: the first hosts a
// multiplayer game and plays it (the companion joins, the gate opens, the town's
// bandit falls in turns), the second joins as client 1 through a relay that keeps
// its datagrams, watches the host's hero walk and the bandit fall, ends its own
// turns, and both walk into the east room's transition zone, which takes them to
// the road together. A multiplayer game saves nothing. With TH_WRITE_FUZZ_SEEDS
// naming the fuzz corpus, the second program's datagrams become netgame_fuzz seeds.
#include "TestSupport.h"
#include "UdpRelay.h"
#include "net/PacketHeader.h"
#include "net/Protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using testing_support::CountOf;
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;
using testing_support::SProcessResult;

namespace
{
using Clock = std::chrono::steady_clock;

// The level's objects hold ids 0 to 6; the host's hero is made next, the second
// player's after it.
constexpr int HOST_HERO = 7;
constexpr const char* SPAWNED = "Client \"Noname\" was spawned.";
constexpr const char* TURNS_ON = "Headless client: turn-based 1";
constexpr const char* TURNS_OFF = "Headless client: turn-based 0";
constexpr const char* BANDIT_DIES = "Headless client: fx event 240: 1\n";
// The east room's way to the road covers sub-cells 10 to 13 of rows 2 and 3 that
// can be walked; each player aims at a cell of its own there.
constexpr const char* HOST_ZONE_CLICK = "headless_click 126 22\n";   // 10,2
constexpr const char* SECOND_ZONE_CLICK = "headless_click 150 22\n"; // 12,2
// A cell of the west room away from the gate: a walk there takes the companion
// following the host out of the door gap, where it may have stopped in the fight.
constexpr const char* WEST_CLICK = "headless_click 42 76\n"; // 3,8

using testing_support::Utf8;

std::string Program()
{
    return testing_support::BinaryFolder() + "/Tarvenhold";
}

long long MsSince(Clock::time_point then)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then).count();
}

struct SCell
{
    int x = -1;
    int y = -1;
};

bool InZone(const SCell& cell)
{
    return cell.x >= 10 && cell.x <= 13 && cell.y >= 2 && cell.y <= 3;
}

// The cells of the lines "<prefix>X,Y" in the text, in order.
std::vector<std::string> Cells(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> cells;
    const std::regex line(prefix + "(\\d+,\\d+)\n");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        cells.push_back((*it)[1]);
    return cells;
}

SCell LastCell(const std::string& text, const std::string& prefix)
{
    const std::vector<std::string> cells = Cells(text, prefix);
    SCell cell;
    if (!cells.empty())
        std::sscanf(cells.back().c_str(), "%d,%d", &cell.x, &cell.y);
    return cell;
}

// The person whose turn it is, as the host's server tells its own client library
// ("headless_events DebugPrint"): -1 between turns or before any.
int CurrentActor(const std::string& out)
{
    const std::string mark = "headless_events: DebugPrint ";
    const std::size_t at = out.rfind(mark);
    if (at == std::string::npos)
        return -1;
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at + mark.size(), end - at - mark.size());
    const std::size_t tab = line.rfind('\t');
    return tab == std::string::npos ? -1 : std::atoi(line.c_str() + tab + 1);
}

// The outcomes of the host's blows: a hit, a miss, a block, a critical one or no
// action points left.
std::size_t HostBlows(const std::string& out)
{
    const std::regex blow("fx event (?:185|186|189|208|209|211): " + std::to_string(HOST_HERO) + "\\b");
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(out.begin(), out.end(), blow), std::sregex_iterator()));
}

// What the two plays tell each other: the host's client is in, the host has led
// its companion out of the door gap, the second player stands in the zone.
struct SShared
{
    std::atomic<bool> hostIn{false};
    std::atomic<bool> gapClear{false};
    std::atomic<bool> secondInZone{false};
};

// A walk to a cell, clicked again while the hero does not arrive: a follower or
// the guard may stand in its way for a while.
class CWalk
{
  public:
    CWalk(std::string click, std::string cellPrefix)
        : m_click(std::move(click)), m_prefix(std::move(cellPrefix))
    {
    }
    // The click, or "" while the last one is given time.
    std::string Next()
    {
        if (m_clicks > 0 && MsSince(m_clicked) < 4000)
            return {};
        ++m_clicks;
        m_clicked = Clock::now();
        return m_click;
    }
    SCell Cell(const std::string& out) const { return LastCell(out, m_prefix); }

  private:
    std::string m_click;
    std::string m_prefix;
    int m_clicks = 0;
    Clock::time_point m_clicked;
};

// "headless_events Activization" every half second until the zone's message is
// listed; true once it is.
class CZonePoll
{
  public:
    bool Poll(const std::string& out, std::size_t from, std::string* input)
    {
        if (out.find("headless_events: Activization 9 0\n", from) != std::string::npos)
            return true;
        if (MsSince(m_polled) > 500)
        {
            m_polled = Clock::now();
            *input = "headless_events Activization\n";
        }
        return false;
    }

  private:
    Clock::time_point m_polled;
};

// The host: the companion joins, the gate opens, the host's hero fights the bandit
// on its turns, leads the companion out of the door gap, and walks into the zone
// once the second player stands there; on the road it says where it is, tries to
// save, and leaves once the second player has.
class CHostPlay
{
  public:
    explicit CHostPlay(SShared& shared) : m_shared(shared) {}

    bool Feed(const std::string& out, std::string* input)
    {
        if (out.find("Client : Connected.") != std::string::npos)
            m_shared.hostIn = true;
        switch (m_phase)
        {
        case 0:
            if (CountOf(out, SPAWNED) >= 2)
                Next();
            break;
        case 1:
            if (MsSince(m_since) > 1000)
            {
                *input = "headless_talk companion\nheadless_answer 1\n";
                Next();
            }
            break;
        case 2:
            if (out.find(Utf8(u8"Headless dialog: Идём, я за тобой.")) != std::string::npos)
            {
                *input = "headless_use gate\n";
                Next();
            }
            break;
        case 3:
            // The bandit sees the hero through the opened gate; should it not, the
            // hero walks up beside it.
            if (out.find("Headless client: door 4 open") != std::string::npos)
            {
                *input = "headless_click 126 58\n";
                Next();
            }
            break;
        case 4:
            Fight(out, input);
            break;
        case 5:
        {
            // The companion follows within three sub-cells.
            const SCell cell = m_west.Cell(out);
            if (cell.x >= 0 && cell.x <= 4 && MsSince(m_since) > 1500)
            {
                m_shared.gapClear = true;
                Next();
            }
            else
                *input = m_west.Next();
            break;
        }
        case 6:
            if (m_shared.secondInZone)
                Next();
            break;
        case 7:
            if (InZone(m_zone.Cell(out)))
            {
                m_entered = out.size();
                Next();
            }
            else
                *input = m_zone.Next();
            break;
        case 8:
            // The message comes as long as the hero stands inside, and the level
            // changes at once now that both stand there.
            if (m_poll.Poll(out, m_entered, input) && out.find("Server restarted") != std::string::npos &&
                CountOf(out, "Headless client: joined the game as client 0") >= 2)
            {
                *input = "headless_world\ngame_save road 1\n";
                Next();
            }
            break;
        case 9:
            if (MsSince(m_since) > 2000)
            {
                *input = "headless_objects\n";
                Next();
            }
            break;
        case 10:
            if (out.find(Utf8(u8"Noname покинул игру."), out.find("Server restarted")) != std::string::npos)
            {
                *input = "exit\n";
                return false;
            }
            break;
        }
        return true;
    }

    std::size_t Entered() const { return m_entered; }

  private:
    void Next()
    {
        ++m_phase;
        m_since = Clock::now();
    }

    // Each of its turns the hero strikes the bandit and, once the blow is told (or
    // it could not strike), ends the turn; the round runs out on the others' ends.
    void Fight(const std::string& out, std::string* input)
    {
        if (out.find(TURNS_ON) != std::string::npos && out.find(TURNS_OFF) != std::string::npos)
        {
            Next();
            return;
        }
        const int actor = CurrentActor(out);
        if (actor != HOST_HERO)
        {
            m_struck = false;
            m_ended = false;
        }
        else if (!m_struck)
        {
            m_struck = true;
            m_struckAt = Clock::now();
            m_blows = HostBlows(out);
            // A dead bandit leaves nothing to strike: the turn only ends.
            if (out.find(BANDIT_DIES) == std::string::npos)
            {
                *input = "headless_use 1\n";
                return;
            }
        }
        else if (!m_ended && (HostBlows(out) > m_blows || out.find(BANDIT_DIES) != std::string::npos ||
                              MsSince(m_struckAt) > 8000))
        {
            // The blow's animation plays out first.
            if (MsSince(m_struckAt) > 1000)
            {
                m_ended = true;
                *input = "headless_event 5 0 0\n";
                return;
            }
        }
        if (MsSince(m_polled) > 400)
        {
            m_polled = Clock::now();
            *input = "headless_events DebugPrint\n";
        }
    }

    SShared& m_shared;
    int m_phase = 0;
    Clock::time_point m_since = Clock::now();
    bool m_struck = false;
    bool m_ended = false;
    Clock::time_point m_struckAt;
    Clock::time_point m_polled;
    std::size_t m_blows = 0;
    std::size_t m_entered = 0;
    const std::string m_own = "Headless client: person " + std::to_string(HOST_HERO) + " at cell ";
    CWalk m_west{WEST_CLICK, m_own};
    CWalk m_zone{HOST_ZONE_CLICK, m_own};
    CZonePoll m_poll;
};

// The second player: joins through the relay, watches the host's hero, ends its
// turns while the round lasts (a player's turn waits for its player), looks at the
// level once the bandit's body is gone, and goes first into the zone, where it
// waits for the host.
class CSecondPlay
{
  public:
    CSecondPlay(SShared& shared, int port) : m_shared(shared), m_port(port) {}

    bool Feed(const std::string& out, std::string* input)
    {
        switch (m_phase)
        {
        case 0:
            if (out.find("Headless client: start 1 of this load") != std::string::npos)
            {
                *input = "connect 127.0.0.1:" + std::to_string(m_port) + "\n";
                Next();
            }
            break;
        case 1:
            if (out.find("Headless client: joined the game as client 1") != std::string::npos)
            {
                *input = "headless_watch " + std::to_string(HOST_HERO) + "\nheadless_objects\n";
                Next();
            }
            break;
        case 2:
            if (out.find(TURNS_ON) != std::string::npos)
                Next();
            break;
        case 3:
            if (out.find(TURNS_OFF) != std::string::npos)
                Next();
            else if (MsSince(m_since) > 1000)
            {
                // Outside its own turn the end is refused.
                m_since = Clock::now();
                *input = "headless_event 5 0 0\n";
            }
            break;
        case 4:
            // The body leaves the level some seconds after the death.
            if (MsSince(m_since) > 4000)
            {
                *input = "headless_objects\nheadless_events RemoveObject\n";
                Next();
            }
            break;
        case 5:
            if (m_shared.gapClear)
                Next();
            break;
        case 6:
            if (InZone(m_zone.Cell(out)))
            {
                m_entered = out.size();
                Next();
            }
            else
                *input = m_zone.Next();
            break;
        case 7:
            if (m_poll.Poll(out, m_entered, input))
            {
                m_shared.secondInZone = true;
                Next();
            }
            break;
        case 8:
            if (out.find("Server restarted") != std::string::npos &&
                CountOf(out, "Headless client: joined the game as client 1") >= 2)
            {
                *input = "headless_world\nheadless_objects\n";
                Next();
            }
            break;
        case 9:
            if (MsSince(m_since) > 2000)
            {
                *input = "exit\n";
                return false;
            }
            break;
        }
        return true;
    }

    std::size_t Entered() const { return m_entered; }

  private:
    void Next()
    {
        ++m_phase;
        m_since = Clock::now();
    }

    SShared& m_shared;
    int m_port;
    int m_phase = 0;
    Clock::time_point m_since = Clock::now();
    std::size_t m_entered = 0;
    CWalk m_zone{SECOND_ZONE_CLICK, "Headless client: person \\d+ at cell "};
    CZonePoll m_poll;
};

// The fuzz inputs of netgame_fuzz for the second program's datagrams: a sequenced
// one as the client messages behind its channel header, the first byte saying
// whether the slot is connected (1) or spawned (5), the spawn message moving it
// on; an out-of-band one as its text to the server (3). One input per kind: the
// first message and the length tell the road's datagrams apart well enough.
std::vector<std::string> NetgameSeeds(const std::vector<std::string>& datagrams)
{
    using namespace netpacket;
    constexpr std::size_t MAX_SEEDS = 40;
    std::vector<std::string> seeds;
    std::set<std::tuple<char, std::string, std::size_t>> kinds;
    char slot = 1;
    for (const std::string& datagram : datagrams)
    {
        if (seeds.size() >= MAX_SEEDS)
            break;
        if (datagram.size() < static_cast<std::size_t>(BASE_HEADER))
            continue;
        const auto* bytes = reinterpret_cast<const uint8_t*>(datagram.data());
        std::string seed;
        std::tuple<char, std::string, std::size_t> kind;
        if (LoadU32(bytes) == 0xffffffffu)
        {
            const std::string text = datagram.substr(4);
            // A new connection starts connected again.
            if (text.compare(0, 8, "connect ") == 0)
                slot = 1;
            seed = '\x03' + text;
            kind = {'\x03', text.substr(0, text.find_first_of(" \n")), 0};
        }
        else
        {
            // Whole packets only: the pieces of a cut one are fragments_fuzz's.
            if ((LoadU32(bytes) & (FRAGMENT_INDEX_MASK | FRAGMENT_LAST_BIT)) != FRAGMENT_LAST_BIT)
                continue;
            const std::size_t header = static_cast<std::size_t>(HeaderSize(LoadU32(bytes + 4), true));
            if (datagram.size() < header)
                continue;
            const std::string payload = datagram.substr(header);
            seed = slot + payload;
            kind = {slot, payload.substr(0, 1), payload.size()};
            if (!payload.empty() && static_cast<uint8_t>(payload[0]) == CLC_SpawnClient)
                slot = 5;
        }
        if (kinds.insert(kind).second)
            seeds.push_back(seed);
    }
    return seeds;
}

void WriteSeeds(const std::vector<std::string>& seeds)
{
    const char* corpus = std::getenv("TH_WRITE_FUZZ_SEEDS");
    if (corpus == nullptr || corpus[0] == '\0')
        return;
    const std::filesystem::path folder = std::filesystem::path(corpus) / "netgame_fuzz";
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < seeds.size(); ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "road_%02zu", i);
        std::ofstream(folder / name, std::ios::binary) << seeds[i];
    }
}
} // namespace

TEST(GameEndToEndTest, TwoHostsPlayTheRoadAndCrossToTheRoadTogether)
{
    const int hostPort = testing_support::FreeUdpPort();
    CTempDir first;
    CTempDir second;
    testing_support::CopyDemoGame(first, "net_hostport " + std::to_string(hostPort) +
                                             "\ngv_is_multiplayer 1\ngv_in_game 1\nd_location demo\n");
    testing_support::CopyDemoGame(second, "");
    testing_support::CUdpRelay relay(hostPort);

    SShared shared;
    CHostPlay hostPlay(shared);
    SProcessOptions a;
    a.environment = {"TARVENHOLD_REGISTRY=" + first.File("none.reg")};
    a.timeoutMs = 240000;
    a.feed = [&](const std::string& out, std::string* input) { return hostPlay.Feed(out, input); };
    CSecondPlay secondPlay(shared, relay.Port());
    SProcessOptions b;
    b.environment = {"TARVENHOLD_REGISTRY=" + second.File("none.reg")};
    b.timeoutMs = 230000;
    b.feed = [&](const std::string& out, std::string* input) { return secondPlay.Feed(out, input); };

    SProcessResult host;
    SProcessResult other;
    std::thread hostThread([&] { host = RunProcess(Program(), first.Path(), a); });
    // The second starts once the host's own client is in, so that it is client 1.
    const Clock::time_point start = Clock::now();
    while (!shared.hostIn && MsSince(start) < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (shared.hostIn)
        other = RunProcess(Program(), second.Path(), b);
    hostThread.join();
    const std::string& out = host.output;
    const std::string& seen = other.output;
    ASSERT_TRUE(shared.hostIn) << out;
    ASSERT_FALSE(host.timedOut) << out << "\n--- second:\n" << seen;
    ASSERT_FALSE(other.timedOut) << seen << "\n--- host:\n" << out;
    EXPECT_EQ(host.exitCode, 0) << out;
    EXPECT_EQ(other.exitCode, 0) << seen;

    // Each keeps its client number in both levels.
    EXPECT_EQ(CountOf(out, "Headless client: joined the game as client 0"), 2u) << out;
    EXPECT_EQ(CountOf(seen, "Headless client: joined the game as client 1"), 2u) << seen;
    const std::size_t hostLeft = out.find("Server restarted");
    const std::size_t secondLeft = seen.find("Server restarted");
    ASSERT_NE(hostLeft, std::string::npos) << out;
    ASSERT_NE(secondLeft, std::string::npos) << seen;
    const std::string town = out.substr(0, hostLeft);
    const std::string watched = seen.substr(0, secondLeft);

    // The second program saw the host's hero on every cell it walked, in order:
    // from the first cell it watched to the transition zone.
    std::smatch hero;
    ASSERT_TRUE(std::regex_search(town, hero, std::regex("Headless client: person (\\d+) at cell"))) << out;
    EXPECT_EQ(std::stoi(hero[1]), HOST_HERO);
    const std::vector<std::string> walked =
        Cells(town, "Headless client: person " + hero[1].str() + " at cell ");
    const std::vector<std::string> seenCells = Cells(watched, "watch " + hero[1].str() + ": cell ");
    ASSERT_FALSE(seenCells.empty()) << seen;
    ASSERT_LE(seenCells.size(), walked.size()) << seen << "\n--- host:\n" << out;
    EXPECT_EQ(
        std::vector<std::string>(walked.end() - static_cast<std::ptrdiff_t>(seenCells.size()), walked.end()),
        seenCells)
        << seen << "\n--- host:\n"
        << out;
    EXPECT_TRUE(InZone(LastCell(town, "Headless client: person " + hero[1].str() + " at cell "))) << out;

    // The bandit's life: full in the first listing, the same wounds as the host saw,
    // its death, and a listing without it once its body was removed.
    const std::regex bandit("headless_objects: 1 type 0x[0-9a-f]+ \"bandit\" .* values (\\d+) ");
    std::smatch life;
    ASSERT_TRUE(std::regex_search(watched, life, bandit)) << seen;
    EXPECT_GT(std::stoi(life[1]), 0) << life[0];
    const std::size_t died = watched.find(BANDIT_DIES);
    ASSERT_NE(died, std::string::npos) << seen;
    const std::regex wound("Headless client: fx text 1: -(\\d+)\n");
    auto woundsOf = [&](const std::string& text)
    {
        std::vector<std::string> all;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), wound); it != std::sregex_iterator();
             ++it)
            all.push_back((*it)[1]);
        return all;
    };
    EXPECT_FALSE(woundsOf(watched).empty()) << seen;
    EXPECT_EQ(woundsOf(watched), woundsOf(town)) << seen << "\n--- host:\n" << out;
    EXPECT_NE(watched.find("headless_events: RemoveObject 1 ", died), std::string::npos) << seen;
    const std::size_t afterDeath = watched.find("headless_objects: 0 ", died);
    ASSERT_NE(afterDeath, std::string::npos) << seen;
    EXPECT_EQ(watched.substr(afterDeath, watched.find("headless_events", afterDeath) - afterDeath)
                  .find("headless_objects: 1 "),
              std::string::npos)
        << seen;

    // Inside the zone a client is told so every frame: the second player, waiting
    // there, while still in the town; the host, whose entry changed the level at
    // once, from the town's last datagrams. Both arrive on the road.
    EXPECT_NE(watched.find("headless_events: Activization 9 0\n", secondPlay.Entered()), std::string::npos)
        << seen;
    EXPECT_NE(out.find("headless_events: Activization 9 0\n", hostPlay.Entered()), std::string::npos) << out;
    EXPECT_NE(out.find("location road\n", hostLeft), std::string::npos) << out;
    const std::size_t onRoad = seen.find("location road\n", secondLeft);
    ASSERT_NE(onRoad, std::string::npos) << seen;
    // Both heroes stand there.
    const std::string road = seen.substr(onRoad);
    const std::regex heroLine("headless_objects: \\d+ type 0x42 \"\" ");
    EXPECT_EQ(std::distance(std::sregex_iterator(road.begin(), road.end(), heroLine), std::sregex_iterator()),
              2)
        << road;

    // A multiplayer game is not saved: no file, and nothing said of it.
    EXPECT_FALSE(first.Exists("Saves/slot1.sav"));
    EXPECT_EQ(out.find("Game was saved"), std::string::npos) << out;
    EXPECT_EQ(out.find("usage: game_save"), std::string::npos) << out;
    EXPECT_FALSE(first.Exists("bugreport"));
    EXPECT_FALSE(second.Exists("bugreport"));

    // What the second program sent crossed the relay; its kinds are the seeds.
    const std::vector<std::string> seeds = NetgameSeeds(relay.ClientDatagrams());
    EXPECT_GE(seeds.size(), 5u);
    WriteSeeds(seeds);
}
