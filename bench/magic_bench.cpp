// The magic's share of one server frame: 64 lasting effects placed by CastEffect
// tick, renew themselves as their application time passes and leave as zombies,
// while 16 persons (players' persons, without the computer's decisions) count
// down 20 timed effects each (the frame's regeneration step, a game minute per
// frame). Timed: the whole Frame. Baseline, in the same run: a plain loop of the
// same time arithmetic over arrays (the effects' elapsed times, renewal, end and
// removal; each timed effect's minutes), with one allocation per renewal. Goals:
// under 1 % of a 35 fps frame (0.286 ms) and at most 3 times the baseline. The
// second case has no persons: the effects alone against their part of the loop.
#include "BenchClock.h"
#include "FakeEngine.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/MagicDataContainer.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/world/MagicObject.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"
#include "server/world/PersonScript.h"
#include "tools/datatool/LocationWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
using benchclock::Clock;
using benchclock::Ms;

constexpr int32_t EFFECTS = 64;
constexpr int32_t PERSONS = 16;
constexpr int32_t TIMED = 20;
constexpr uint32_t FRAME_STEP_MS = 29;
constexpr double FRAME_MS = 1000.0 / 35.0;
// A fire renews itself after a second and burns 50 ms more; its zombie goes
// 100 ms later, so that the 64 fires keep within the level's 256 ids.
constexpr int32_t TIME_APPLY = 1000;
constexpr int32_t VISUAL_MS = 1050;
constexpr int32_t ZOMBIE_MS = 100;
// 200 hours of game minutes: no timed effect runs out during a run.
constexpr int32_t WINDOW_HOURS = 200;

// One lasting spell, taken and given back by reference count as the host does.
class CFireMagic final : public CMagicDataContainer
{
  public:
    CFireMagic()
    {
        m_fire.m_name.Assign("fire");
        m_fire.m_timeApply = TIME_APPLY;
        m_fire.m_modeFlags = MAGIC_PLAY_SIMPLE;
        m_fire.m_typeFlags = FMT_IS_EFFECT;
        m_fire.m_visual.m_time = VISUAL_MS;
        m_fire.m_techId = 0;
        m_fire.m_schoolIndex = -1;
    }
    const char* FindBySchool(int32_t, int32_t) override { return nullptr; }
    SMagicRecord* GetMagic(const char* name) override
    {
        return name != nullptr && std::strcmp(name, "fire") == 0 ? &m_fire : nullptr;
    }
    SMagicRecord* AcquireMagic(int32_t id) override
    {
        if (id != 0)
            return nullptr;
        ++m_fire.m_visual.m_refCount;
        ++m_acquired;
        return &m_fire;
    }
    void ReleaseMagic(const char* name) override
    {
        if (GetMagic(name) != nullptr)
            --m_fire.m_visual.m_refCount;
    }
    const char* GetTechName(int32_t id) override { return id == 0 ? "fire" : nullptr; }
    const char* GetVisibilityName(const char*) override { return nullptr; }
    SMagicRecord* FindMagic(const char* name) override { return GetMagic(name); }
    const char* GetLitName(const char*) override { return nullptr; }
    const char* GetDescription(const char*) override { return nullptr; }

    SMagicRecord m_fire{};
    int64_t m_acquired = 0;
};

// A body of one cell with the stands every person has.
struct SStillResource
{
    SPersonData data{};
    SPersonAnim anims[PERSON_ANIMATION_COUNT]{};
    SCellPoint footprint[1] = {{0, 0}};

    SStillResource()
    {
        for (int n : {PERSON_ANIMATION_RT_STAY, PERSON_ANIMATION_TB_STAY})
        {
            anims[n].m_frameTime = 100;
            anims[n].m_frameCount = 4;
            data.m_anims[n] = &anims[n];
            data.m_animMask |= 1u << n;
        }
        data.m_footprintCount = 1;
        data.m_pFootprint = footprint;
        for (int32_t& sound : data.m_sounds)
            sound = -1;
        data.m_name.Assign("still");
    }
};

SRoleState TimedEffect(int32_t i)
{
    return SRoleState{static_cast<int32_t>(IDSPEC_STRENGTH) + i % 8, 1,
                      SPECF_VALUE_CHANGE_ABSOLUTE | SPECF_TIME_IMMEDIATE, WINDOW_HOURS, -1};
}

struct SMagicBench
{
    explicit SMagicBench(int32_t personCount)
    {
        GetServerAPI(&fake.m_engine, &table);
        fake.m_engine.m_pMagicData = &magic;
        table.m_pfnInit();
        server = g_pGameServer;
        SSefFile sef;
        sef.pack = "field";
        for (const char* kind : {"multiplayer", "single"})
            fake.m_files.Add(std::string("levels\\") + kind + "\\field\\field.sef", BuildSef(sef));
        fake.m_location.Resize(40, 40);
        server->ResetGame();
        server->EnterLevel("field", 0);
        zombie_time->SetInt(ZOMBIE_MS);
        const SGameTime start{1124, 5, 11, 0, 6, 0, 0, 0};
        g_pGameClock->SetTime(&start);
        for (int32_t i = 0; i < personCount; ++i)
        {
            const int32_t id = server->Objects().AllocId();
            auto* person = new CPerson;
            person->m_state.m_id = id;
            person->m_pResource = &resource.data;
            person->BindResource(id, 0);
            for (int32_t attribute = ROLE_STRENGTH; attribute <= ROLE_LUCK; ++attribute)
                person->m_role.m_words[attribute] = 10;
            person->m_immortal = 1;
            person->SetCell(2 + 4 * (i % 8), 2 + 4 * (i / 8), 0);
            person->SetRouteType(STAY);
            server->Objects().Register(id, person);
            person->RestoreVitals();
            persons.push_back(person);
        }
        Refill();
        g_frameTime = 1000;
        server->SetPostLoad();
        server->Frame();
        // The fires start a frame apart, so that their renewals spread over the frames.
        for (int32_t i = 0; i < EFFECTS; ++i)
        {
            server->CastEffect(("fire_" + std::to_string(i)).c_str(), "fire", 12 * (1 + i % 30),
                               9 * (1 + i / 30));
            Step();
        }
    }
    ~SMagicBench()
    {
        persons.clear();
        ShutdownServer(table);
    }
    // Every person holds its 20 timed effects again.
    void Refill()
    {
        for (CPerson* person : persons)
        {
            person->m_effectCount = 0;
            for (int32_t i = 0; i < TIMED; ++i)
            {
                const SRoleState effect = TimedEffect(i);
                person->AddEffect(&effect);
            }
        }
    }
    // A frame later by the frame step and a game minute.
    void Step()
    {
        g_frameTime += FRAME_STEP_MS;
        SGameTime now{};
        g_pGameClock->GetTime(&now);
        const SGameTime minute{0, 0, 0, 0, 0, 1, 0, 0};
        g_pGameClock->Add(&now, &minute);
        g_pGameClock->SetTime(&now);
        server->Frame();
    }

    CFakeEngine fake;
    SServerApi table{};
    CFireMagic magic;
    CGameServer* server = nullptr;
    SStillResource resource;
    std::vector<CPerson*> persons;
};

// The same arithmetic over plain arrays: each fire's elapsed time against its
// application time (a new record for its successor) and its end, each zombie's
// removal time, and each timed effect's minutes taken down by one.
struct SPlainFire
{
    uint32_t start;
    uint32_t removeAt;
    int32_t renew;
    int32_t zombie;
};

struct SPlainWorld
{
    std::vector<std::unique_ptr<SPlainFire>> fires;
    std::vector<int32_t> minutes;
    uint32_t now = 1000;

    explicit SPlainWorld(int32_t personCount)
        : minutes(static_cast<size_t>(personCount * TIMED), WINDOW_HOURS * 60)
    {
        for (int32_t i = 0; i < EFFECTS; ++i)
            fires.push_back(std::make_unique<SPlainFire>(SPlainFire{now + FRAME_STEP_MS * i, 0, 1, 0}));
    }
    int64_t Frame()
    {
        now += FRAME_STEP_MS;
        std::vector<std::unique_ptr<SPlainFire>> born;
        for (auto& fire : fires)
        {
            if (fire->zombie)
            {
                fire->renew = fire->removeAt < now ? -1 : 0;
                continue;
            }
            const uint32_t elapsed = now - fire->start;
            if (fire->renew && static_cast<int32_t>(elapsed) > TIME_APPLY)
            {
                fire->renew = 0;
                born.push_back(std::make_unique<SPlainFire>(SPlainFire{now, 0, 1, 0}));
            }
            if (static_cast<int32_t>(elapsed) >= VISUAL_MS)
            {
                fire->zombie = 1;
                fire->removeAt = now + ZOMBIE_MS;
            }
        }
        std::erase_if(fires, [](const std::unique_ptr<SPlainFire>& fire) { return fire->renew < 0; });
        for (auto& fire : born)
            fires.push_back(std::move(fire));
        int64_t left = 0;
        for (int32_t& m : minutes)
        {
            m = m > 1 ? m - 1 : WINDOW_HOURS * 60;
            left += m;
        }
        return left + static_cast<int64_t>(fires.size());
    }
};

void BM_MagicFrame(benchmark::State& state)
{
    const auto personCount = static_cast<int32_t>(state.range(0));
    SMagicBench bench(personCount);
    SPlainWorld plain(personCount);
    Clock::duration frames{}, loops{};
    int64_t renewals = 0;
    int64_t effects = 0;
    for (auto _ : state)
    {
        const int64_t before = bench.magic.m_acquired;
        const auto t0 = Clock::now();
        bench.Step();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(plain.Frame());
        const auto t2 = Clock::now();
        frames += t1 - t0;
        loops += t2 - t1;
        renewals += bench.magic.m_acquired - before;
        effects += bench.magic.m_fire.m_visual.m_refCount;
        state.PauseTiming();
        if (!bench.persons.empty() && bench.persons[0]->m_effectCount < TIMED)
            bench.Refill();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = Ms(frames) / n;
    state.counters["plain_ms"] = Ms(loops) / n;
    state.counters["ratio"] = Ms(frames) / Ms(loops);
    state.counters["ratio_goal"] = 3.0;
    state.counters["share_of_frame"] = Ms(frames) / n / FRAME_MS;
    state.counters["share_goal"] = 0.01;
    state.counters["effects_held"] = static_cast<double>(effects) / n;
    state.counters["renewals_per_frame"] = static_cast<double>(renewals) / n;
}
BENCHMARK(BM_MagicFrame)->Arg(PERSONS)->Arg(0)->Unit(benchmark::kMicrosecond);
} // namespace
