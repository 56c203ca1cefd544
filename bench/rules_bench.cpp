// The rules getters of one client update (attributes, life, energy, action points,
// resistances, chance to hit) for a person with 20 effects, once for one person
// and once over 64 persons in turn (every update reselects), against a plain loop
// that sums the same records by id as often as the getters consult them.
#include "ClientStandIns.h"
#include "runtime/Services.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/MemoryManager.h"
#include "runtime/api/ServerApi.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/IRoleBearer.h"
#include "server/rules/ServerRoleSystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// Compares the cost of the role system's getters with a bare scan over the same effect records.
// Each benchmark builds its own SRulesBench, whose constructor obtains the server's function
// table, initialises the game server and registers filled persons under ids it allocates; the
// destructor shuts the server down again. ClientUpdate then works by id through g_pRoleSystem,
// while PlainUpdate reads a person's records directly and takes its list of ids from ConsultedIds.
// The server is reached through globals, so one fixture may live at a time, and a getter added to
// ClientUpdate needs its ids added to ConsultedIds.
extern "C" void GetServerAPI(SEngineApi* engine, SServerApi* table);

namespace
{
// The alternating benchmarks wrap their index at this count, so a person comes round again only
// after the 63 others have been asked.
constexpr int PERSONS = 64;
constexpr int EFFECTS = 20;

// Server object and role bearer in one: the getters hand out pointers into the person's own
// arrays, so these stay valid as long as the person does.
class CBenchPerson final : public CServerObject, public IRoleBearer
{
  public:
    void Update() override {}
    void Release() override {}
    SRoleData* GetRoleData() override { return &m_data; }
    // Counts all slots of m_own as live, so FillEffects has to fill the whole array.
    int32_t GetOwnStateCount() const override { return EFFECTS; }
    const SRoleState* GetOwnStates() const override { return m_own; }

    SRoleData m_data{};
    SRoleState m_own[EFFECTS]{};
};

// Effects of the values an update asks for and of others, absolute and relative.
void FillEffects(SRoleState* own, int32_t seed)
{
    // The ids are all different, so a person carries at most one record for each. The table must
    // keep EFFECTS entries: a shorter one would still compile and leave zero ids at its end.
    static const int32_t kIds[EFFECTS] = {
        IDSPEC_STRENGTH,   IDSPEC_DEXTERITY,    IDSPEC_MAX_HEALTH,     IDSPEC_ACTION_POINTS,
        IDSPEC_FIRE_RES,   IDSPEC_HACKING_RES,  IDSPEC_GODS_MAGIC_RES, IDSPEC_CHT_HIT,
        IDSPEC_LUCK,       IDSPEC_RAGE,         IDSPEC_COLD_DMG,       IDSPEC_WISDOM,
        IDSPEC_MAX_ENERGY, IDSPEC_PRICKING_RES, IDSPEC_SANCTITY,       IDSPEC_NATURE_MAGIC_IMMUN,
        IDSPEC_PERCEPTION, IDSPEC_POISON_RES,   IDSPEC_INITIATIVE,     IDSPEC_BLINDNESS,
    };
    for (int i = 0; i < EFFECTS; ++i)
    {
        // Indices 0, 3, 6 and so on to 18 become relative, which gives 7 relative and 13 absolute
        // effects.
        const uint32_t how = i % 3 == 0 ? SPECF_VALUE_CHANGE_RELATIVE : SPECF_VALUE_CHANGE_ABSOLUTE;
        // The value runs from 1 to 5 and shifts with the seed: seed 3 and index 4 give 1 + 7 % 5 =
        // 3.
        own[i] = SRoleState{kIds[i], 1 + (seed + i) % 5, how | SPECF_TIME_PERMANENT, 0, 0};
    }
}

// The effect ids the update's getters consult, once per consultation, in order.
const std::vector<int32_t>& ConsultedIds()
{
    // Built on the first call and then returned by reference, so later calls allocate nothing. The
    // list comes to 55 ids with many repeats; IDSPEC_WISDOM, for one, occurs 8 times.
    static const std::vector<int32_t> ids = []
    {
        std::vector<int32_t> v = {IDSPEC_STRENGTH,   IDSPEC_CONSTITUTION, IDSPEC_DEXTERITY,
                                  IDSPEC_PERCEPTION, IDSPEC_INTELLIGENCE, IDSPEC_WISDOM,
                                  IDSPEC_LUCK};
        v.insert(v.end(), {IDSPEC_STRENGTH, IDSPEC_CONSTITUTION, IDSPEC_MAX_HEALTH});
        v.insert(v.end(), {IDSPEC_INTELLIGENCE, IDSPEC_WISDOM, IDSPEC_MAX_ENERGY});
        v.insert(v.end(), {IDSPEC_STRENGTH, IDSPEC_CONSTITUTION, IDSPEC_MAX_WEIGHT_CARRIED, IDSPEC_DEXTERITY,
                           IDSPEC_PERCEPTION, IDSPEC_ACTION_POINTS});
        v.insert(v.end(), {IDSPEC_POISON_RES, IDSPEC_COLD_RES, IDSPEC_FIRE_RES});
        v.insert(v.end(), {IDSPEC_PERCEPTION, IDSPEC_HACKING_RES, IDSPEC_CONSTITUTION, IDSPEC_CRUSHING_RES,
                           IDSPEC_DEXTERITY, IDSPEC_PRICKING_RES});
        // Adding the school to the first id needs the six resistance ids to be consecutive. The
        // loop adds 12 entries, since wisdom is consulted again for each school.
        for (int32_t school = 0; school < 6; ++school)
            v.insert(v.end(), {IDSPEC_WISDOM, static_cast<int32_t>(IDSPEC_GODS_MAGIC_RES + school)});
        // The immunity ids must be consecutive in the same way; here perception is the attribute
        // consulted with each.
        for (int32_t school = 0; school < 6; ++school)
            v.insert(v.end(), {IDSPEC_PERCEPTION, static_cast<int32_t>(IDSPEC_GODS_MAGIC_IMMUN + school)});
        v.insert(v.end(), {IDSPEC_PERCEPTION, IDSPEC_LUCK, IDSPEC_CHT_HIT});
        return v;
    }();
    return ids;
}

struct SRulesBench
{
    SRulesBench()
    {
        // The engine member has no initialiser, so it is cleared first; the entries not set here
        // stay null.
        std::memset(&engine, 0, sizeof(engine));
        engine.m_pMemoryManager = &memory;
        // Has to come before the first use of g_pGameServer, and it supplies the shutdown function
        // that the destructor calls.
        GetServerAPI(&engine, &table);
        g_pGameServer->Init();
        for (int i = 0; i < PERSONS; ++i)
        {
            const int32_t id = g_pGameServer->Objects().AllocId();
            auto* person = new CBenchPerson;
            person->m_state.m_id = id;
            person->m_state.m_type = OBJECT_PERSON;
            // Attributes lie between 8 and 14 and differ from person to person: person 5 and
            // attribute 4 give 8 + 9 % 7 = 10.
            for (int a = 0; a < ATTRIBUTE_COUNT; ++a)
                person->m_data.m_words[a] = 8 + (i + a) % 7;
            person->m_data.m_words[ROLE_EXPERIENCE] = 1000 * i;
            person->m_data.m_words[ROLE_SKILLS + static_cast<int32_t>(SKILL_TACTIC)] = i % 11;
            FillEffects(person->m_own, i);
            // Registered only once the role words and effects are filled, so the server is never
            // handed a half-made person.
            g_pGameServer->Objects().Register(id, person);
            persons.push_back(person);
        }
    }
    ~SRulesBench()
    {
        // The destructor's body runs before the members are destroyed, so the heap is still alive
        // during the shutdown. The global is then cleared so that it cannot be left pointing at
        // it.
        table.m_pfnShutdown();
        g_pMemoryManager = nullptr;
    }

    CHeapManager memory;
    SEngineApi engine;
    SServerApi table{};
    std::vector<CBenchPerson*> persons;
};

// Adds up every result so that each call contributes to the value the benchmark keeps; the sum
// itself has no meaning in the game.
int64_t ClientUpdate(CRoleSystem& rules, int32_t id)
{
    int64_t sum = 0;
    for (int32_t a = 0; a < ATTRIBUTE_COUNT; ++a)
        sum += rules.GetAttribute(id, static_cast<EAttribute>(a));
    int32_t current = 0;
    int32_t maximum = 0;
    rules.GetLifePoints(id, &current, &maximum);
    sum += current + maximum;
    rules.GetEnergyPoints(id, &current, &maximum);
    sum += current + maximum;
    sum += rules.GetMaxActionPoints(id, 0);
    sum += rules.GetPoisonResist(id) + rules.GetColdResist(id) + rules.GetFireResist(id);
    sum += rules.GetHackingResist(id) + rules.GetCrushingResist(id) + rules.GetPrickingResist(id);
    for (int32_t school = 0; school < 6; ++school)
        sum += rules.GetMagicResist(id, school) + rules.GetMagicImmunity(id, school);
    sum += rules.GetHitChance(id, 0);
    return sum;
}

// Compares each of the 55 ids with all 20 records, 1100 comparisons, without stopping at a match.
// It adds relative and absolute values alike, so it measures the cost of the reading and not a
// game value.
double PlainUpdate(const CBenchPerson& person)
{
    double sum = 0.0;
    for (int32_t id : ConsultedIds())
    {
        for (const SRoleState& record : person.m_own)
        {
            if (record.m_specialId == id)
                sum += record.m_value;
        }
    }
    return sum;
}

// The id is read once before the loop, so consecutive updates ask for the same person.
void BM_UpdateOnePerson(benchmark::State& state)
{
    SRulesBench bench;
    const int32_t id = bench.persons[0]->m_state.m_id;
    for (auto _ : state)
        benchmark::DoNotOptimize(ClientUpdate(*g_pRoleSystem, id));
}
BENCHMARK(BM_UpdateOnePerson);

void BM_PlainOnePerson(benchmark::State& state)
{
    SRulesBench bench;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(PlainUpdate(*bench.persons[0]));
        // Makes the compiler assume that the records may have changed, so it cannot compute the
        // sum once and reuse it.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainOnePerson);

void BM_UpdateAlternating(benchmark::State& state)
{
    SRulesBench bench;
    int next = 0;
    for (auto _ : state)
    {
        const int32_t id = bench.persons[next]->m_state.m_id;
        // Steps through the persons in order and goes from 63 back to 0.
        next = (next + 1) % PERSONS;
        benchmark::DoNotOptimize(ClientUpdate(*g_pRoleSystem, id));
    }
}
BENCHMARK(BM_UpdateAlternating);

void BM_PlainAlternating(benchmark::State& state)
{
    SRulesBench bench;
    int next = 0;
    for (auto _ : state)
    {
        const CBenchPerson& person = *bench.persons[next];
        next = (next + 1) % PERSONS;
        benchmark::DoNotOptimize(PlainUpdate(person));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainAlternating);
} // namespace
