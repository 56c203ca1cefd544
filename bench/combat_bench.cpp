// Combat on Server's own code. The turn manager's frames over 64 persons of the
// computer in turn-based rounds, every turn ended at once so that a round ends
// every 64 frames: the frame that ends a round rebuilds the order (64 initiatives
// from the rules object and their sort), against a plain sort of the same 64
// initiatives. Goal: the rebuild frame under 1 % of a 35 fps frame (0.286 ms).
//
// A round of 1,024 blows among 64 persons of 20 effects each through the rules'
// resolution, against a plain loop that computes the same chances, ranges and
// resistances from the same role data and effects in one pass over each person's
// effects per blow, with the same draws. Goal: within 3 times the plain loop.
#include "BenchClock.h"
#include "ClientStandIns.h"
#include "runtime/Random.h"
#include "runtime/Services.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/TurnManager.h"
#include "server/world/Person.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

// Both fixtures call this before they touch g_pGameServer, and later shut the server down through
// the table it filled.
extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
using benchclock::Clock;
using benchclock::Ms;

constexpr int32_t PERSONS = 64;
// Frames that far apart give the next turn in each frame: the pause between turns
// (200 ms without a console) has passed.
constexpr uint32_t FRAME_MS = 201;

// A server with 64 registered persons in turn-based mode, alive for one benchmark run. The
// constructor's order matters: the memory manager goes into the engine table first, then
// GetServerAPI, then Init, then the persons.
struct STurnsBench
{
    STurnsBench()
    {
        // Every engine entry except the memory manager stays null, so this fixture only suits
        // server code that gets by without the other engine calls.
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &memory;
        GetServerAPI(&engine, &table);
        server = g_pGameServer;
        server->Init();
        g_frameTime = 1000;
        for (int32_t i = 0; i < PERSONS; ++i)
        {
            const int32_t id = server->Objects().AllocId();
            auto* person = new CPerson;
            person->m_state.m_id = id;
            person->m_controlMode = 2;
            // Attributes of 10 to 17: initiatives from 19 to 32, with ties.
            for (int32_t attribute = ROLE_STRENGTH; attribute <= ROLE_LUCK; ++attribute)
                person->m_role.m_words[attribute] = 10 + (i * 5 + attribute) % 8;
            server->Objects().Register(id, person);
            ids.push_back(id);
        }
        // Switched on only after the loop, when all 64 persons are registered.
        server->SetTurnBased(1);
    }
    ~STurnsBench()
    {
        // The shutdown runs while memory is still alive. The global is cleared afterwards because
        // the heap manager is a member and dies with this object.
        table.m_pfnShutdown();
        g_pMemoryManager = nullptr;
    }

    CHeapManager memory;
    SEngineApi engine;
    SServerApi table{};
    CGameServer* server = nullptr;
    std::vector<int32_t> ids;
};

// Times one turn manager frame per iteration and sorts the result into two sums: frames after
// which IsNewRound holds, and ordinary turn frames. Only the first kind is followed by the plain
// sort, so rebuild and plain cover the same number of rounds.
void BM_TurnManagerRounds(benchmark::State& state)
{
    STurnsBench bench;
    std::vector<STurnOrderEntry> entries;
    for (const int32_t id : bench.ids)
        entries.push_back(STurnOrderEntry{id, g_pRoleSystem->GetInitiativeOf(id), 0});
    // A separate target, so that entries keeps its unsorted order and each round's sort starts
    // from the same input.
    std::vector<STurnOrderEntry> sorted(entries.size());
    Clock::duration rebuild{}, turns{}, plain{};
    int64_t rounds = 0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        g_frameTime += FRAME_MS;
        // An actor of -1 means that nobody holds the turn, so there is none to end. Ending the
        // turn comes before t0 and is left out of the measured frame.
        if (g_pTurnManager->m_currentActor != -1)
            g_pTurnManager->EndTurn(1);
        const auto t0 = Clock::now();
        g_pTurnManager->Update();
        const auto t1 = Clock::now();
        if (g_pTurnManager->IsNewRound())
        {
            rebuild += t1 - t0;
            ++rounds;
            // The same 64 initiatives, taken once, sorted the plain way.
            const auto t2 = Clock::now();
            // The copy is timed together with the sort. Without it, every round after the first
            // would sort an already sorted array.
            std::copy(entries.begin(), entries.end(), sorted.begin());
            std::sort(sorted.begin(), sorted.end(),
                      [](const STurnOrderEntry& a, const STurnOrderEntry& b)
                      { return a.m_initiative > b.m_initiative; });
            benchmark::DoNotOptimize(sorted.data());
            plain += Clock::now() - t2;
        }
        else
        {
            turns += t1 - t0;
            ++frames;
        }
    }
    state.counters["rounds"] = static_cast<double>(rounds);
    // Guarded because a run too short to finish a round would divide by zero; the same holds for
    // the other means below.
    state.counters["rebuild_frame_ms"] = rounds != 0 ? Ms(rebuild) / static_cast<double>(rounds) : 0.0;
    state.counters["turn_frame_ms"] = frames != 0 ? Ms(turns) / static_cast<double>(frames) : 0.0;
    state.counters["plain_sort_ms"] = rounds != 0 ? Ms(plain) / static_cast<double>(rounds) : 0.0;
    state.counters["ratio"] = Ms(plain) > 0.0 ? Ms(rebuild) / Ms(plain) : 0.0;
    state.counters["rebuild_goal_ms"] = 1000.0 / 35.0 * 0.01;
}
// The count is fixed so that the run spans many rounds: at 64 frames a round, 12,800 iterations
// make about 200 rebuilds.
BENCHMARK(BM_TurnManagerRounds)->Unit(benchmark::kMicrosecond)->Iterations(64 * 200);

constexpr int32_t EFFECTS = 20;
// Attackers take turns by index, so each of the 64 persons strikes 16 times a round.
constexpr int32_t BLOWS = 1024;

// Effects a blow consults (attributes, chances, damage, armour, resistance) and
// others, absolute and relative.
void FillBlowEffects(CPerson& person, int32_t seed)
{
    static const int32_t kIds[EFFECTS] = {
        IDSPEC_STRENGTH,    IDSPEC_DEXTERITY,        IDSPEC_LUCK,         IDSPEC_PERCEPTION,
        IDSPEC_CHT_HIT,     IDSPEC_CHT_CRITICAL_HIT, IDSPEC_CRUSHING_DMG, IDSPEC_MOD_CRITICAL_HIT,
        IDSPEC_ARMOR_CLASS, IDSPEC_CRUSHING_RES,     IDSPEC_CONSTITUTION, IDSPEC_ACTION_POINTS,
        IDSPEC_MAX_HEALTH,  IDSPEC_FIRE_RES,         IDSPEC_RAGE,         IDSPEC_SANCTITY,
        IDSPEC_WISDOM,      IDSPEC_POISON_RES,       IDSPEC_INITIATIVE,   IDSPEC_CHT_CRITICAL_MISS,
    };
    for (int32_t i = 0; i < EFFECTS; ++i)
    {
        // Indices 0, 3, 6 and so on up to 18 are relative, which makes 7 relative and 13 absolute
        // effects.
        const uint32_t how = i % 3 == 0 ? SPECF_VALUE_CHANGE_RELATIVE : SPECF_VALUE_CHANGE_ABSOLUTE;
        // Values run from 1 to 5 and shift with the seed. For seed 7, index 4 gives 1 + 11 % 5 =
        // 2, an absolute 2 on IDSPEC_CHT_HIT.
        const SRoleState record{kIds[i], 1 + (seed + i) % 5, how | SPECF_TIME_PERMANENT, 0, 0};
        person.AddEffect(&record);
    }
}

// A server with 64 persons and a fixed list of attacker and target pairs, which both the rules and
// the plain loop walk in the same order.
struct SBlowsBench
{
    SBlowsBench()
    {
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &memory;
        GetServerAPI(&engine, &table);
        g_pGameServer->Init();
        for (int32_t i = 0; i < PERSONS; ++i)
        {
            const int32_t id = g_pGameServer->Objects().AllocId();
            auto* person = new CPerson;
            person->m_state.m_id = id;
            for (int32_t attribute = ROLE_STRENGTH; attribute <= ROLE_LUCK; ++attribute)
                person->m_role.m_words[attribute] = 8 + (i * 3 + attribute) % 9;
            person->m_role.m_words[ROLE_SKILLS + int32_t{SKILL_CRITICAL_HIT}] = i % 4;
            person->m_role.m_words[ROLE_SKILLS + int32_t{SKILL_ATHLETIC}] = i % 7;
            FillBlowEffects(*person, i);
            g_pGameServer->Objects().Register(id, person);
            persons.push_back(person);
        }
        for (int32_t b = 0; b < BLOWS; ++b)
        {
            const int32_t a = b % PERSONS;
            // The offset from attacker to target lies between 1 and 63, so nobody strikes himself.
            // For b = 10 the attacker is 10, the offset 1 + 70 % 63 = 8 and the target 18.
            blows.emplace_back(a, (a + 1 + (b * 7) % (PERSONS - 1)) % PERSONS);
        }
    }
    ~SBlowsBench()
    {
        table.m_pfnShutdown();
        g_pMemoryManager = nullptr;
    }
    // Refills both sides before each blow. At 10 points a blow, an attacker's 16 blows would need
    // 160 action points, more than the 100 given here, and PlainBlow would start to return early.
    // Both timed loops call it, so both carry its cost.
    void Ready(CPerson& attacker, CPerson& target)
    {
        attacker.m_ap = 100;
        target.m_hp = 500;
    }

    CHeapManager memory;
    SEngineApi engine;
    SServerApi table{};
    // Plain pointers to persons registered with the server's objects; this fixture does not delete
    // them itself.
    std::vector<CPerson*> persons;
    std::vector<std::pair<int32_t, int32_t>> blows;
};

// One pass over a person's effects: the absolute sum and the relative factor of
// every special id.
struct SEffectSums
{
    float add[SPECIAL_ID_COUNT];
    float percent[SPECIAL_ID_COUNT];

    explicit SEffectSums(const CPerson& person)
    {
        std::fill(std::begin(add), std::end(add), 0.0f);
        std::fill(std::begin(percent), std::end(percent), 0.0f);
        for (int32_t i = 0; i < person.m_effectCount; ++i)
        {
            const SRoleState& e = person.m_effects[i];
            // The id indexes both arrays, so a record outside the range is skipped instead of
            // writing past them.
            if (e.m_specialId < 0 || e.m_specialId >= int32_t{SPECIAL_ID_COUNT})
                continue;
            if (e.m_flags & SPECF_VALUE_CHANGE_RELATIVE)
                percent[e.m_specialId] += static_cast<float>(e.m_value);
            else
                add[e.m_specialId] += static_cast<float>(e.m_value);
        }
    }
    // Absolute changes are added before the percentage is applied: base 10 with add 2 and percent
    // 5 gives 12 * 1.05 = 12.6.
    float Apply(float base, int32_t id) const { return (base + add[id]) * (1.0f + 0.01f * percent[id]); }
    // Reads one word of the role data with its effects applied, rounded to a whole number as the
    // formulas below use it.
    int32_t Word(const CPerson& person, int32_t word, int32_t id) const
    {
        return RoundToInt(Apply(static_cast<float>(person.m_role.m_words[word]), id));
    }
};

// The blow the plain way: the attacker's chances and range, the target's armour
// and resistance, each from its one pass, and the rolls in the resolution's order.
int32_t PlainBlow(CPerson& attacker, CPerson& target)
{
    const SEffectSums a(attacker);
    const int32_t luck = a.Word(attacker, ROLE_LUCK, IDSPEC_LUCK);
    const int32_t dexterity = a.Word(attacker, ROLE_DEXTERITY, IDSPEC_DEXTERITY);
    const int32_t perception = a.Word(attacker, ROLE_PERCEPTION, IDSPEC_PERCEPTION);
    const int32_t strength = a.Word(attacker, ROLE_STRENGTH, IDSPEC_STRENGTH);
    const int32_t critical = attacker.m_role.m_words[ROLE_SKILLS + int32_t{SKILL_CRITICAL_HIT}];
    const int32_t cost = 10;
    if (attacker.m_ap < cost)
        return 0;
    // Skill and luck lower the chance of a fumble: with critical 3 and luck 12 it is (10 - 1.002 -
    // 2.004) * 0.5, about 3.5 percent before effects.
    const float fumble =
        std::clamp(a.Apply((10.0f - static_cast<float>(critical) * 0.334f - luck * 0.167f) * 0.5f,
                           IDSPEC_CHT_CRITICAL_MISS),
                   0.0f, 10.0f);
    // Dexterity 12 and perception 10 give 50 + 24 + 10 = 84 percent before effects. The cap of 95
    // leaves room for a miss whatever the attributes.
    const float hit = std::clamp(a.Apply(50.0f + 2.0f * dexterity + perception, IDSPEC_CHT_HIT), 0.0f, 95.0f);
    const float factor = 1.0f + 0.01f * static_cast<float>(strength);
    // Strength scales a base range of 1 to 8. Strength 12 gives a factor of 1.12, so the ends are
    // 1.12 and 8.96 before effects and rounding.
    const int32_t lo = RoundToInt(a.Apply(factor, IDSPEC_CRUSHING_DMG));
    const int32_t hi = RoundToInt(a.Apply(8.0f * factor, IDSPEC_CRUSHING_DMG));
    const float crit =
        std::clamp(a.Apply((critical * 0.667f + luck * 0.334f) * 0.5f, IDSPEC_CHT_CRITICAL_HIT), 0.0f, 10.0f);
    // A multiplier, not a percentage: critical 3 and strength 12 give (3 + 6) * 0.1 = 0.9, to
    // which the absolute effect from FillBlowEffects adds 1 to 5.
    const float modifier =
        a.Apply(static_cast<float>(critical + (strength >> 1)) * 0.1f, IDSPEC_MOD_CRITICAL_HIT);
    // The target's pass is made even for a blow that then misses, since all values are computed
    // before the first roll.
    const SEffectSums t(target);
    const float armour =
        std::clamp(t.Apply(static_cast<float>(t.Word(target, ROLE_DEXTERITY, IDSPEC_DEXTERITY)) * 0.5f,
                           IDSPEC_ARMOR_CLASS),
                   0.0f, 90.0f);
    const float resistance = std::clamp(
        t.Apply(static_cast<float>(t.Word(target, ROLE_CONSTITUTION, IDSPEC_CONSTITUTION)) * 0.334f,
                IDSPEC_CRUSHING_RES),
        0.0f, 90.0f);
    // Paid before the rolls, so a fumble or a miss costs as much as a hit.
    attacker.m_ap -= cost;
    // Each early return also skips the later draws. The order of the rolls therefore decides which
    // random number the next blow starts with, and moving one would change the outcomes of all
    // that follow.
    if (RandomChance(0.01f * fumble))
        return 0;
    if (!RandomChance(0.01f * hit))
        return 0;
    int32_t damage = RandomRange(lo, hi);
    if (RandomChance(0.01f * crit))
        damage = RoundToInt(static_cast<float>(damage) * modifier);
    // The factor is 0.005, so armour counts at half its value: armour 8 stops 4 percent of the
    // blows, and the cap of 90 stops 45 percent.
    if (RandomChance(0.005f * armour))
        return 0;
    // A blow that gets this far does at least 1 damage. Damage 5 against resistance 20 gives 5 *
    // 0.8 = 4.
    return std::max(1, RoundToInt(static_cast<float>(damage) * (1.0f - 0.01f * resistance)));
}

// Plays the same list of blows through ResolveHit and then through PlainBlow in every iteration,
// so that the ratio compares times taken side by side in one run.
void BM_BlowsThroughTheRules(benchmark::State& state)
{
    SBlowsBench bench;
    Clock::duration rules{}, plain{};
    int64_t rounds = 0;
    int64_t landed = 0;
    for (auto _ : state)
    {
        SeedRandom(27);
        const auto t0 = Clock::now();
        for (const auto& [a, t] : bench.blows)
        {
            bench.Ready(*bench.persons[a], *bench.persons[t]);
            SDamageRecord record{0, 0, 0, 0, 0};
            const int32_t request[5] = {a, t, IMPACT_CRUSHING, 0, 0};
            g_pRoleSystem->ResolveHit(request, &record);
            landed += (record.m_flags & HIT_LANDED) != 0;
            benchmark::DoNotOptimize(record);
        }
        const auto t1 = Clock::now();
        // The same seed again, so that the plain loop starts from the same random sequence as the
        // rules did.
        SeedRandom(27);
        for (const auto& [a, t] : bench.blows)
        {
            bench.Ready(*bench.persons[a], *bench.persons[t]);
            benchmark::DoNotOptimize(PlainBlow(*bench.persons[a], *bench.persons[t]));
        }
        plain += Clock::now() - t1;
        rules += t1 - t0;
        ++rounds;
    }
    state.counters["rules_round_ms"] = Ms(rules) / static_cast<double>(rounds);
    state.counters["plain_round_ms"] = Ms(plain) / static_cast<double>(rounds);
    state.counters["ratio"] = Ms(plain) > 0.0 ? Ms(rules) / Ms(plain) : 0.0;
    // A check on the work done: a figure near zero would mean that most blows ended early and the
    // times say little about full resolutions.
    state.counters["landed_per_round"] = static_cast<double>(landed) / static_cast<double>(rounds);
    state.counters["ratio_goal"] = 3.0;
}
BENCHMARK(BM_BlowsThroughTheRules)->Unit(benchmark::kMillisecond);
} // namespace
