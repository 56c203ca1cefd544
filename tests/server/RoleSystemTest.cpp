// The server's rules object over persons of the tests' own kind: its life in the
// server object, selection and its cache, and when an effect record is in force
// and how the records of one id combine.
#include "ServerFixture.h"
#include "runtime/CVarList.h"
#include "runtime/api/ItemSpecials.h"
#include "server/rules/IRoleBearer.h"
#include "server/rules/ServerRoleSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
using servertest::ServerTest;

// A person as the rules object sees it: role data and its own effects.
class CRolePerson final : public CServerObject, public IRoleBearer
{
  public:
    CRolePerson() { m_state.m_type = OBJECT_PERSON; }
    void Update() override {}
    void Release() override {}
    SRoleData* GetRoleData() override { return &m_data; }
    int32_t GetOwnStateCount() const override { return static_cast<int32_t>(m_own.size()); }
    const SRoleState* GetOwnStates() const override { return m_own.data(); }

    SRoleData m_data{};
    std::vector<SRoleState> m_own;
};

constexpr uint32_t ABS = SPECF_VALUE_CHANGE_ABSOLUTE;
constexpr uint32_t REL = SPECF_VALUE_CHANGE_RELATIVE;
constexpr uint32_t REP = SPECF_VALUE_REPLACE;

SRoleState State(int32_t special, int32_t value, uint32_t flags, int32_t window = 0)
{
    return SRoleState{special, value, flags, window, 0};
}

// Start hour and minute in bytes 1 and 0, end hour and minute in bytes 3 and 2.
int32_t Window(int32_t startHour, int32_t startMinute, int32_t endHour, int32_t endMinute)
{
    return static_cast<int32_t>(static_cast<uint32_t>(endHour) << 24 |
                                static_cast<uint32_t>(endMinute) << 16 |
                                static_cast<uint32_t>(startHour) << 8 | static_cast<uint32_t>(startMinute));
}

class RoleSystemTest : public ServerTest
{
  protected:
    CRolePerson* AddPerson(int32_t strength = 10)
    {
        const int32_t id = Server().Objects().AllocId();
        auto* person = new CRolePerson;
        person->m_state.m_id = id;
        person->m_data.m_words[ROLE_STRENGTH] = strength;
        EXPECT_TRUE(Server().Objects().Register(id, person));
        return person;
    }
};

TEST_F(RoleSystemTest, LivesFromInitToShutdownWithTheRangeOfTheRules)
{
    ASSERT_NE(g_pRoleSystem, nullptr);
    EXPECT_EQ(g_pRoleSystem->GetSelectedId(), -1);
    EXPECT_EQ(g_pRoleSystem->GetReputationMin(), -50);
    EXPECT_EQ(g_pRoleSystem->GetReputationMax(), 50);
    Server().Shutdown();
    EXPECT_EQ(g_pRoleSystem, nullptr);
    // The add-on rules widen the range of a rules object made under them.
    gv_addon->SetInt(1);
    Server().Init();
    ASSERT_NE(g_pRoleSystem, nullptr);
    EXPECT_EQ(g_pRoleSystem->GetReputationMin(), -100);
    EXPECT_EQ(g_pRoleSystem->GetReputationMax(), 100);
}

TEST_F(RoleSystemTest, ReachesPersonsOnlyAndCommitsTheSelectedRecord)
{
    CRolePerson* person = AddPerson(12);
    servertest::CTestObject* item = Add(OBJECT_ITEM);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(g_pRoleSystem->GetRoleData(person->m_state.m_id), &person->m_data);
    EXPECT_EQ(g_pRoleSystem->GetRoleData(item->m_state.m_id), nullptr);
    EXPECT_EQ(g_pRoleSystem->GetRoleData(200), nullptr);
    EXPECT_EQ(g_pRoleSystem->GetRoleData(-1), nullptr);

    // Reputation and perks reach the person; the attribute setters do not.
    const int32_t id = person->m_state.m_id;
    EXPECT_EQ(g_pRoleSystem->SetStrength(id, 13, 1), 1);
    EXPECT_EQ(person->m_data.m_words[ROLE_STRENGTH], 12);
    EXPECT_EQ(g_pRoleSystem->SetReputation(id, 7), 1);
    EXPECT_EQ(person->m_data.m_words[ROLE_REPUTATION], 7);
    EXPECT_EQ(person->m_data.m_words[ROLE_STRENGTH], 12);
    EXPECT_EQ(g_pRoleSystem->GetPendingRecord().m_words[ROLE_STRENGTH], 1);

    // Reset forgets the selection and both records.
    g_pRoleSystem->Reset();
    EXPECT_EQ(g_pRoleSystem->GetSelectedId(), -1);
    EXPECT_EQ(g_pRoleSystem->GetPendingRecord().m_words[ROLE_STRENGTH], 0);
    EXPECT_EQ(g_pRoleSystem->GetSelectedRecord().m_words[ROLE_STRENGTH], 0);
}

TEST_F(RoleSystemTest, ANonPersonBetweenTwoCallsForOnePersonLeavesNoZerosBehind)
{
    CRolePerson* person = AddPerson(14);
    person->m_own.push_back(State(IDSPEC_STRENGTH, 3, ABS | SPECF_TIME_PERMANENT));
    servertest::CTestObject* item = Add(OBJECT_ITEM);
    const int32_t id = person->m_state.m_id;
    EXPECT_EQ(g_pRoleSystem->GetStrength(id), 17);

    // The non-person computes from a zero record; the person's effects stay in
    // the list (14 - 14 + 3 + 0 = 3 rather than 1).
    EXPECT_EQ(g_pRoleSystem->GetStrength(item->m_state.m_id), 3);
    EXPECT_EQ(g_pRoleSystem->GetSelectedId(), item->m_state.m_id);
    EXPECT_EQ(g_pRoleSystem->GetSelectedRecord().m_words[ROLE_STRENGTH], 0);

    // Asking for the person again loads it again.
    EXPECT_EQ(g_pRoleSystem->GetStrength(id), 17);
    EXPECT_EQ(g_pRoleSystem->GetSelectedRecord().m_words[ROLE_STRENGTH], 14);

    // A change of the person shows only after a refresh.
    person->m_data.m_words[ROLE_STRENGTH] = 20;
    EXPECT_EQ(g_pRoleSystem->GetStrength(id), 17);
    g_pRoleSystem->Refresh(id);
    EXPECT_EQ(g_pRoleSystem->GetStrength(id), 23);
}

// An id the rules object has selected can be reused by another person once its
// object has gone, however it went: the answer is the new person's.
TEST_F(RoleSystemTest, ARemovedSelectedPersonLeavesNoRecordForTheNextObjectOfItsId)
{
    const std::vector<std::pair<const char*, std::function<void(CGameServer&, int32_t)>>> removals = {
        {"at once", [](CGameServer& server, int32_t id) { server.Objects().Remove(id); }},
        {"through the ring",
         [](CGameServer& server, int32_t id)
         {
             server.Objects().QueueRemoval(id);
             server.Objects().FlushRemovals();
         }},
        {"with the whole level", [](CGameServer& server, int32_t) { server.Objects().ReleaseAll(); }},
    };
    for (const auto& [way, remove] : removals)
    {
        SCOPED_TRACE(way);
        CRolePerson* first = AddPerson(14);
        first->m_own.push_back(State(IDSPEC_STRENGTH, 3, ABS | SPECF_TIME_PERMANENT));
        const int32_t id = first->m_state.m_id;
        ASSERT_EQ(g_pRoleSystem->GetStrength(id), 17);
        remove(Server(), id);
        EXPECT_EQ(g_pRoleSystem->GetSelectedId(), -1);

        auto* second = new CRolePerson;
        second->m_state.m_id = id;
        second->m_data.m_words[ROLE_STRENGTH] = 9;
        ASSERT_TRUE(Server().Objects().Register(id, second));
        EXPECT_EQ(g_pRoleSystem->GetStrength(id), 9);
        Server().Objects().Remove(id);
    }
}

// The corner cases of one effect record on base 10, with the time and daylight each
// record is judged at.
struct SEffectCase
{
    const char* name;
    std::vector<SRoleState> own;
    float daylight;
    int32_t hour;
    int32_t minute;
    double expected;
};

TEST_F(RoleSystemTest, EffectRecordsOfOneIdCombineAsTheRulesSay)
{
    const int32_t S = IDSPEC_STRENGTH;
    const int32_t P = SPECF_TIME_PERMANENT;
    const int32_t shift = Window(6, 0, 12, 14);
    const std::vector<SEffectCase> cases = {
        {"the larger replacement wins", {State(S, 7, REP | P), State(S, -9, REP | P)}, 1, 0, 0, -9},
        {"of equal magnitudes the first", {State(S, 9, REP | P), State(S, -9, REP | P)}, 1, 0, 0, 9},
        // 10 + 50 % of 10 + 3 = 18
        {"relative and absolute add up", {State(S, 50, REL | P), State(S, 3, ABS | P)}, 1, 0, 0, 18},
        {"a replacement drops the additions", {State(S, 3, ABS | P), State(S, 20, REP | P)}, 1, 0, 0, 20},
        {"and those after it", {State(S, 20, REP | P), State(S, 3, ABS | P)}, 1, 0, 0, 20},
        // The absolute bit is read first: 10 + 4, then 30 replaces.
        {"absolute and replace bits add", {State(S, 4, ABS | REP), State(S, 30, REP)}, 1, 0, 0, 30},
        {"absolute and replace bits alone", {State(S, 4, ABS | REP)}, 1, 0, 0, 14},
        {"another id does nothing", {State(IDSPEC_LUCK, 5, ABS | P)}, 1, 0, 0, 10},
        {"by day in daylight", {State(S, 5, ABS | SPECF_TIME_DAY)}, 1.0f, 0, 0, 15},
        {"by day at dusk", {State(S, 5, ABS | SPECF_TIME_DAY)}, 0.999f, 0, 0, 10},
        {"by night in darkness", {State(S, 5, ABS | SPECF_TIME_NIGHT)}, 0.0f, 0, 0, 15},
        {"by night at dusk", {State(S, 5, ABS | SPECF_TIME_NIGHT)}, 0.001f, 0, 0, 10},
        {"window at its first minute", {State(S, 5, ABS | SPECF_TIME_INTERVAL, shift)}, 1, 6, 0, 15},
        {"window before it", {State(S, 5, ABS | SPECF_TIME_INTERVAL, shift)}, 1, 5, 59, 10},
        {"window at its last minute", {State(S, 5, ABS | SPECF_TIME_INTERVAL, shift)}, 1, 12, 14, 15},
        {"window past it", {State(S, 5, ABS | SPECF_TIME_INTERVAL, shift)}, 1, 12, 15, 10},
        {"window past its hour", {State(S, 5, ABS | SPECF_TIME_INTERVAL, shift)}, 1, 13, 0, 10},
        // Only the low four bits of each byte count: 12:30 is stored as 12:14.
        {"window of four-bit parts",
         {State(S, 5, ABS | SPECF_TIME_INTERVAL, static_cast<int32_t>(0x0C1E0600u))},
         1,
         12,
         20,
         10},
        {"against monsters never on the bearer",
         {State(S, 5, ABS | P | SPECF_ANTI_MONSTER_SPECIFIED)},
         1,
         0,
         0,
         10},
        {"delayed in its first period", {State(S, 5, ABS | SPECF_TIME_DELAYED, 0x00050003)}, 1, 0, 0, 10},
        {"delayed past its first period", {State(S, 5, ABS | SPECF_TIME_DELAYED, 0x00050000)}, 1, 0, 0, 15},
    };
    for (const SEffectCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRolePerson* person = AddPerson(10);
        person->m_own = c.own;
        SGameTime time{};
        time.m_hour = c.hour;
        time.m_minute = c.minute;
        g_pRoleSystem->SetGameTime(time);
        g_pRoleSystem->SetDaylight(c.daylight);
        g_pRoleSystem->SelectPerson(person->m_state.m_id);
        EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyStates(10.0f, IDSPEC_STRENGTH), c.expected);
        Server().Objects().Remove(person->m_state.m_id);
    }
}

TEST_F(RoleSystemTest, OneRecordAppliesWhateverItsTimeAndId)
{
    // The three bits are applied in order, so the last of them decides.
    const SRoleState both = State(IDSPEC_LUCK, 50, ABS | REL | SPECF_ANTI_MONSTER_SPECIFIED);
    EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyOneState(10.0f, &both), 90.0); // (10 + 50) x 1.5
    const SRoleState all = State(IDSPEC_LUCK, 50, ABS | REL | REP);
    EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyOneState(10.0f, &all), 50.0);
    EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyOneState(10.0f, nullptr), 10.0);
    EXPECT_EQ(g_pRoleSystem->IsStateActive(nullptr), 0);
    EXPECT_EQ(g_pRoleSystem->IsStateActive(&both), 0);
}

TEST_F(RoleSystemTest, ReselectionKeepsTheListsPlacesAndCountsNoOwnEffectPastFifty)
{
    CRolePerson* many = AddPerson(1);
    for (int i = 0; i < 60; ++i)
        many->m_own.push_back(State(IDSPEC_STRENGTH, 1, ABS | SPECF_TIME_PERMANENT));
    CRolePerson* few = AddPerson(1);
    few->m_own.push_back(State(IDSPEC_STRENGTH, 2, ABS | SPECF_TIME_PERMANENT));
    EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyStates(0.0f, IDSPEC_STRENGTH), 0.0); // nobody selected, empty list
    g_pRoleSystem->SelectPerson(many->m_state.m_id);
    EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyStates(0.0f, IDSPEC_STRENGTH), 50.0);
    const uint32_t capacity = g_pRoleSystem->GetStates().GetCapacity();
    EXPECT_EQ(capacity, 50u); // grown ten places at a time
    g_pRoleSystem->SelectPerson(few->m_state.m_id);
    EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyStates(0.0f, IDSPEC_STRENGTH), 2.0);
    EXPECT_EQ(g_pRoleSystem->GetStates().GetCapacity(), capacity);
}

// A value reads only the records of its id, so what the selection holds must
// follow every change of person: an id the last person had and this one lacks
// counts nothing, records of an id keep their order whatever lies between them,
// and whether a record holds is judged when the value is asked.
TEST_F(RoleSystemTest, ValuesFollowEachSelectionsOwnRecordsAndTheClockOfTheQuestion)
{
    const uint32_t P = SPECF_TIME_PERMANENT;
    const int32_t S = IDSPEC_STRENGTH;
    const int32_t L = IDSPEC_LUCK;
    CRolePerson* first = AddPerson();
    first->m_own = {State(IDSPEC_PERCEPTION, 3, ABS | P), State(L, 5, ABS | P), State(S, 1, ABS | P),
                    State(200, 7, ABS | P)};
    CRolePerson* second = AddPerson();
    second->m_own = {State(S, 9, REP | P), State(L, 1, ABS | SPECF_TIME_DAY), State(S, -9, REP | P),
                     State(-3, 4, ABS | P)};
    g_pRoleSystem->SetDaylight(1.0f);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        g_pRoleSystem->SelectPerson(first->m_state.m_id);
        EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyStates(10.0f, IDSPEC_PERCEPTION), 13.0);
        EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyStates(10.0f, L), 15.0);
        EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyStates(10.0f, S), 11.0);
        EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyStates(10.0f, 200), 17.0); // no effect of the game, still summed

        g_pRoleSystem->SelectPerson(second->m_state.m_id);
        EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyStates(10.0f, IDSPEC_PERCEPTION), 10.0);
        EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyStates(10.0f, 200), 10.0);
        EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyStates(10.0f, S), 9.0); // of equal magnitudes the first
        EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyStates(10.0f, -3), 14.0);
        EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyStates(10.0f, L), 11.0);
        g_pRoleSystem->SetDaylight(0.0f);
        EXPECT_DOUBLE_EQ(g_pRoleSystem->ApplyStates(10.0f, L), 10.0);
        g_pRoleSystem->SetDaylight(1.0f);
    }
}

// Appending a run puts each record where appending them one by one would: the
// lowest free place, past the end once none is left, the list growing.
TEST_F(RoleSystemTest, ARunOfRecordsTakesTheLowestFreePlacesAsSingleAppendsWould)
{
    const struct
    {
        const char* name;
        std::vector<uint32_t> used;
        std::vector<uint32_t> freed;
        uint32_t records;
    } cases[] = {
        {"an empty list", {}, {}, 3},
        {"holes in the first byte and past it", {0, 1, 3, 8, 9}, {}, 6},
        {"whole bytes used, then the end", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}, 7},
        {"a hole in the last, part byte",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
         {12},
         4},
        {"every place free but the end's", {19}, {}, 25},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CObjectArray<SRoleState> run;
        CObjectArray<SRoleState> single;
        for (CObjectArray<SRoleState>* list : {&run, &single})
        {
            for (const uint32_t place : c.used)
                list->SetObject(place, State(-1, static_cast<int32_t>(place), 0));
            for (const uint32_t place : c.freed)
                list->FreeObject(place);
        }
        std::vector<SRoleState> records;
        for (uint32_t i = 0; i < c.records; ++i)
            records.push_back(State(IDSPEC_LUCK, static_cast<int32_t>(100 + i), ABS));
        // Half the run first, then the rest from where it stopped, as a load does.
        const uint32_t half = c.records / 2;
        const uint32_t from = CServerRoleSystem::AppendStates(&run, records.data(), half, 0);
        CServerRoleSystem::AppendStates(&run, records.data() + half, c.records - half, from);
        for (const SRoleState& record : records)
        {
            uint32_t place = 0;
            while (single.IsUsed(place))
                ++place;
            single.SetObject(place, record);
        }
        ASSERT_EQ(run.GetCapacity(), single.GetCapacity());
        for (uint32_t place = 0; place < run.GetCapacity(); ++place)
        {
            ASSERT_EQ(run.IsUsed(place), single.IsUsed(place)) << place;
            if (run.IsUsed(place))
            {
                EXPECT_EQ(run.GetObject(place).m_value, single.GetObject(place).m_value) << place;
            }
        }
    }
}
} // namespace
