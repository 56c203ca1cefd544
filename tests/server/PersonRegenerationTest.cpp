// A person's role state outside of combat: life and energy regenerating by game
// time, timed effects counted down and removed, spans across months counted in
// full, and a client's role data and role changes taken or refused.
#include "RulesWorldFixture.h"
#include "server/core/GameClock.h"
#include "server/rules/RoleRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using rulestest::RulesWorldTest;

namespace
{
// SetUp gives this word 4, and one test sets it to 0 to stop life from regenerating.
constexpr int32_t HEALING_WORD = ROLE_SKILLS + int32_t{SKILL_HEALING};
constexpr int32_t MAGIC_USE_WORD = ROLE_SKILLS + int32_t{SKILL_MAGICUSE};

// Hours in bits 0-7 and minutes in 8-15 of a window's half.
int32_t Window(int32_t hours, int32_t minutes)
{
    // Each half is 16 bits, so hours reach 255 at most. Window(1, 30) is 1 | 30 << 8 = 7681. A
    // delayed effect carries its second period in the upper half, which the tests build by
    // shifting another Window by 16.
    return hours | minutes << 8;
}

SGameTime At(int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second = 0, int32_t ms = 0)
{
    return SGameTime{1000, month, day, 0, hour, minute, second, ms};
}

// 1000-01-10 12:00:00 plus seconds.
SGameTime Later(int64_t seconds)
{
    const SGameTime base = At(1, 10, 12, 0);
    // Counted from midnight rather than noon, so that the division gives whole days and the
    // remainder the time of day. Later(2700) has a total of 43200 + 2700 = 45900, which is 0 days
    // and 12:45. 64 bits leave room for a thousand periods; the seconds must not be negative
    // enough to reach back past midnight.
    const int64_t total = (int64_t{base.m_hour} * 60 + base.m_minute) * 60 + seconds;
    SGameTime out = base;
    CGameClock::DateFromDayNumber(CGameClock::DayNumber(&base) + total / 86400, &out);
    out.m_hour = static_cast<int32_t>(total % 86400 / 3600);
    out.m_minute = static_cast<int32_t>(total % 3600 / 60);
    out.m_second = static_cast<int32_t>(total % 60);
    out.m_millisecond = 0;
    return out;
}

// Runs the rule system's regeneration on person A alone, at times the tests choose. All stamps
// start at noon of the base day, so Later(n) is also the number of seconds since the last count
// until a test updates or sets a stamp.
class PersonRegenerationTest : public RulesWorldTest
{
  protected:
    void SetUp() override
    {
        RulesWorldTest::SetUp();
        const SGameTime start = Later(0);
        CPerson& a = *Person(A);
        // Real stamps are needed here: a zero stamp means that the person was never counted, and
        // the first update would then bring nothing.
        a.SetLifeRegenTime(&start);
        a.SetEnergyRegenTime(&start);
        a.SetEffectClockTime(&start);
        a.m_role.m_words[HEALING_WORD] = 4;
        a.m_role.m_words[MAGIC_USE_WORD] = 4;
        // The skill words were written straight into the person, so the rule system is reset
        // before it is asked for values that follow from them.
        g_pRoleSystem->Reset();
        MaxLife = g_pRoleSystem->GetMaxLife(A);
        MaxEnergy = g_pRoleSystem->GetMaxEnergy(A);
        // Multiplied by 60 to get the seconds for one point, the unit that Later takes.
        LifePeriod = rules::T(60.0f * g_pRoleSystem->GetLifeRegenTime(A));
        EnergyPeriod = rules::T(60.0f * g_pRoleSystem->GetEnergyRegenTime(A));
        // Low starting values leave room for gains to show before the maximum cuts them off.
        a.m_hp = 10;
        a.m_mana = 0;
    }
    void Update(const SGameTime& now) { g_pRoleSystem->UpdateRegeneration(A, &now); }
    void AddEffect(uint32_t flags, int32_t window)
    {
        const SRoleState effect{IDSPEC_STRENGTH, 1, flags, window, -1};
        Person(A)->AddEffect(&effect);
    }

    int32_t MaxLife = 0;
    int32_t MaxEnergy = 0;
    int32_t LifePeriod = 0;
    int32_t EnergyPeriod = 0;
};

TEST_F(PersonRegenerationTest, WholePointsRegenerateAndTheSurplusIsLost)
{
    // Keeps the six surplus seconds well below a period; the next check leaves room for the rise
    // from 10 to 13.
    ASSERT_GE(LifePeriod, 60);
    ASSERT_GT(MaxLife, 20);
    CPerson& a = *Person(A);
    // Two periods and six seconds: 2 points, and the stamp moves to now.
    const SGameTime first = Later(2 * LifePeriod + 6);
    Update(first);
    EXPECT_EQ(a.m_hp, 12);
    EXPECT_EQ(a.m_lifeRegenTime.m_second, first.m_second);
    // Energy has a period of its own, so the same span is divided anew. With periods of 600 and
    // 250 seconds, the span of 1206 seconds would give 2 life and 4 energy.
    EXPECT_EQ(a.m_mana, std::min(MaxEnergy, (2 * LifePeriod + 6) / EnergyPeriod));
    // The six seconds were lost: a period less one second brings nothing.
    Update(Later(3 * LifePeriod + 5));
    EXPECT_EQ(a.m_hp, 12);
    // One second after the last update, but a full period after the one that brought points. The
    // update without a gain must therefore have left the stamp alone, or frequent frames would
    // never add up to a point.
    Update(Later(3 * LifePeriod + 6));
    EXPECT_EQ(a.m_hp, 13);
    // Never above the maximum.
    Update(Later(1000 * int64_t{LifePeriod}));
    EXPECT_EQ(a.m_hp, MaxLife);
    EXPECT_EQ(a.m_mana, MaxEnergy);
}

TEST_F(PersonRegenerationTest, WithoutTheSkillTimeAccumulatesUntilItIsLearned)
{
    CPerson& a = *Person(A);
    a.m_role.m_words[HEALING_WORD] = 0;
    g_pRoleSystem->Reset();
    // Asked for again, because LifePeriod was worked out with the skill at 4.
    const int32_t period = rules::T(60.0f * g_pRoleSystem->GetLifeRegenTime(A));
    Update(Later(5 * int64_t{period}));
    EXPECT_EQ(a.m_hp, 10);
    EXPECT_EQ(a.m_lifeRegenTime.m_minute, 0); // the stamp stayed
    // Learned by a client's role change, the skill counts from now on.
    SRoleData delta{};
    delta.m_words[HEALING_WORD] = 1;
    // The raise has to be paid for, as a free one is refused; one of the three points set below
    // covers it.
    delta.m_words[ROLE_SKILL_POINTS] = -1;
    a.m_role.m_words[ROLE_SKILL_POINTS] = 3;
    SGameTime learned = Later(5 * int64_t{period});
    // ApplyRoleChanges takes no time argument, so the stamp it sets comes from here. Without the
    // new stamp the five periods passed before learning would be paid out at the next update.
    g_pRoleSystem->SetGameTime(learned);
    g_pRoleSystem->ApplyRoleChanges(A, &delta);
    EXPECT_EQ(a.m_lifeRegenTime.m_minute, learned.m_minute);
    EXPECT_EQ(a.m_lifeRegenTime.m_hour, learned.m_hour);
}

TEST_F(PersonRegenerationTest, ADeadPersonNeitherRegeneratesNorCountsDown)
{
    CPerson& a = *Person(A);
    AddEffect(SPECF_TIME_IMMEDIATE, Window(1, 0));
    a.m_hp = 0;
    // Two hours would use up the one-hour effect and bring points if the dead were counted.
    Update(Later(7200));
    EXPECT_EQ(a.m_hp, 0);
    EXPECT_EQ(a.m_mana, 0);
    ASSERT_EQ(a.m_effectCount, 1);
    EXPECT_EQ(a.m_effects[0].m_window, Window(1, 0));
    // The clock stays at noon too, instead of moving on to 14:00.
    EXPECT_EQ(a.m_effectClockTime.m_hour, 12);
}

TEST_F(PersonRegenerationTest, LifeAboveTheMaximumComesDownEvenForAnImmortal)
{
    CPerson& a = *Person(A);
    a.m_immortal = 1;
    a.m_hp = MaxLife + 999;
    a.m_mana = -5;
    // No time has passed since the stamps, so the limits at both ends must hold without any
    // regeneration.
    Update(Later(0));
    EXPECT_EQ(a.m_hp, MaxLife);
    EXPECT_EQ(a.m_mana, 0);
    EXPECT_EQ(a.m_immortal, 1);
}

TEST_F(PersonRegenerationTest, TimedEffectsCountDownAndRunOut)
{
    CPerson& a = *Person(A);
    AddEffect(SPECF_TIME_IMMEDIATE, Window(1, 30));
    AddEffect(SPECF_TIME_IMMEDIATE, Window(0, 20));
    // Ten minutes of waiting in the lower half, then forty of effect in the upper half. It stands
    // right behind the effect that runs out, so a loop that skips an entry after a removal would
    // miss it.
    AddEffect(SPECF_TIME_DELAYED, Window(0, 10) | Window(0, 40) << 16);
    // The flag decides and not the window: one minute would long be over if this were counted.
    AddEffect(SPECF_TIME_PERMANENT, Window(0, 1));
    Update(Later(45 * 60));
    // 1:30 less 45 minutes; the 20 minutes ran out and the next moved up and
    // was counted too: its first period is over, its second not yet begun.
    ASSERT_EQ(a.m_effectCount, 3);
    EXPECT_EQ(a.m_effects[0].m_window, Window(0, 45));
    EXPECT_EQ(a.m_effects[1].m_flags, uint32_t{SPECF_TIME_DELAYED});
    // The 35 minutes left over after the first period are not taken from the second, which would
    // otherwise stand at 5.
    EXPECT_EQ(a.m_effects[1].m_window, Window(0, 40) << 16);
    EXPECT_EQ(a.m_effects[2].m_window, Window(0, 1)); // not timed
    Update(Later(45 * 60 + 39 * 60));
    ASSERT_EQ(a.m_effectCount, 3);
    EXPECT_EQ(a.m_effects[0].m_window, Window(0, 6));
    EXPECT_EQ(a.m_effects[1].m_window, Window(0, 1) << 16);
    // One minute later the delayed effect's last minute is gone and it is removed, while the first
    // goes from 6 to 5.
    Update(Later(45 * 60 + 40 * 60));
    ASSERT_EQ(a.m_effectCount, 2);
    EXPECT_EQ(a.m_effects[0].m_window, Window(0, 5));
    // Less than a minute that crosses into the next minute counts as one; one
    // that stays within the minute counts nothing.
    const SGameTime crossing = At(1, 10, 13, 25, 59, 900);
    a.SetEffectClockTime(&crossing);
    // Only 200 milliseconds pass, but the minute changes from 25 to 26, so 5 becomes 4.
    Update(At(1, 10, 13, 26, 0, 100));
    EXPECT_EQ(a.m_effects[0].m_window, Window(0, 4));
    Update(At(1, 10, 13, 26, 30));
    EXPECT_EQ(a.m_effects[0].m_window, Window(0, 4));
}

TEST_F(PersonRegenerationTest, AJumpOfAMonthCountsAllItsDays)
{
    CPerson& a = *Person(A);
    const SGameTime start = At(1, 15, 12, 0);
    a.SetLifeRegenTime(&start);
    a.SetEnergyRegenTime(&start);
    a.SetEffectClockTime(&start);
    AddEffect(SPECF_TIME_IMMEDIATE, Window(200, 0));
    // Only the month differs between the two dates. The 31 days are 744 hours, far more than the
    // 200 of the effect; comparing days and hours alone would give no time at all.
    Update(At(2, 15, 12, 0));
    EXPECT_EQ(a.m_hp, MaxLife);
    EXPECT_EQ(a.m_mana, MaxEnergy);
    EXPECT_EQ(a.m_effectCount, 0);
    // So does a jump of a year: 255 hours and 59 minutes do not outlast it.
    AddEffect(SPECF_TIME_DELAYED, Window(255, 59) | Window(1, 0) << 16);
    Update(SGameTime{1001, 2, 15, 0, 12, 0, 0, 0});
    ASSERT_EQ(a.m_effectCount, 1);
    // As with shorter spans, one update ends only the first period, however much time is left
    // over.
    EXPECT_EQ(a.m_effects[0].m_window, Window(1, 0) << 16);
}

TEST_F(PersonRegenerationTest, ANewPersonsTimeStartsAtItsFirstFrame)
{
    // A person just made has never been counted: its stamps are zero.
    CPerson& a = *Person(A);
    const SGameTime never{};
    a.SetLifeRegenTime(&never);
    a.SetEnergyRegenTime(&never);
    a.SetEffectClockTime(&never);
    AddEffect(SPECF_TIME_IMMEDIATE, Window(1, 0));
    const SGameTime first = Later(0);
    // Counted from the zero stamp, this span would fill life and end the effect; the first update
    // only sets the stamps.
    Update(first);
    EXPECT_EQ(a.m_hp, 10);
    ASSERT_EQ(a.m_effectCount, 1);
    EXPECT_EQ(a.m_effects[0].m_window, Window(1, 0));
    // From then on it counts as any other.
    Update(Later(20 * 60));
    EXPECT_EQ(a.m_effects[0].m_window, Window(0, 40));
    EXPECT_EQ(a.m_hp, std::min(MaxLife, 10 + 20 * 60 / LifePeriod));
}

TEST_F(PersonRegenerationTest, AClientsRoleDataNeverMovesTheEquipmentInventory)
{
    SRoleData data{};
    // A different value in each word shows up any word that lands in the wrong place.
    for (int32_t w = 0; w < ROLE_WORD_COUNT; ++w)
        data.m_words[w] = 1000 + w;
    const int32_t equipment = Worn(A);
    g_pRoleSystem->SetRoleData(A, &data);
    for (int32_t w = 0; w < ROLE_WORD_COUNT; ++w)
        EXPECT_EQ(Person(A)->m_role.m_words[w], w == ROLE_EQUIPMENT_INVENTORY ? equipment : 1000 + w) << w;
    // The rules read the new record at once.
    EXPECT_EQ(g_pRoleSystem->GetSelectedRecord().m_words[ROLE_STRENGTH], 1000);
    // Nothing is checked after this call for another id; it only has to return.
    g_pRoleSystem->SetRoleData(200, &data);
}

TEST_F(PersonRegenerationTest, RoleChangesSpendPointsOrAreDroppedWhole)
{
    struct SCase
    {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> delta;
        bool taken;
    };
    const int32_t sword = ROLE_SKILLS + int32_t{SKILL_WPN_SWORD};
    // Words a case does not name stay as the loop below sets them. The lowered attribute is paid
    // up on balance, -1 and +2 for one point, so the lowering itself must refuse it. Strength past
    // its limit would be 10 + 21 = 31 and the sword skill 5 + 11 = 16. The huge raise would
    // overflow 32 bits if simply added to 10.
    const SCase cases[] = {
        {"points spent on both",
         {{ROLE_STRENGTH, 2}, {ROLE_ATTRIBUTE_POINTS, -2}, {sword, 1}, {ROLE_SKILL_POINTS, -3}},
         true},
        {"nothing at all", {}, true},
        {"an attribute lowered", {{ROLE_STRENGTH, -1}, {ROLE_ATTRIBUTE_POINTS, -1}, {ROLE_LUCK, 2}}, false},
        {"a skill lowered", {{sword, -1}, {ROLE_SKILL_POINTS, -1}}, false},
        {"points given", {{ROLE_ATTRIBUTE_POINTS, 5}}, false},
        {"more points spent than held", {{ROLE_STRENGTH, 1}, {ROLE_ATTRIBUTE_POINTS, -11}}, false},
        {"a raise for free", {{ROLE_STRENGTH, 1}}, false},
        {"a skill raised from the attribute points", {{sword, 1}, {ROLE_ATTRIBUTE_POINTS, -1}}, false},
        {"an attribute past its limit", {{ROLE_STRENGTH, 21}, {ROLE_ATTRIBUTE_POINTS, -10}}, false},
        {"a skill past its limit", {{sword, 11}, {ROLE_SKILL_POINTS, -10}}, false},
        {"a huge raise", {{ROLE_STRENGTH, INT32_MAX}, {ROLE_ATTRIBUTE_POINTS, -1}}, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPerson& a = *Person(A);
        // Set anew for each case, since a case that is taken changes the record.
        a.m_role.m_words[ROLE_STRENGTH] = 10;
        a.m_role.m_words[ROLE_LUCK] = 10;
        a.m_role.m_words[sword] = 5;
        a.m_role.m_words[ROLE_ATTRIBUTE_POINTS] = 10;
        a.m_role.m_words[ROLE_SKILL_POINTS] = 10;
        a.m_role.m_words[ROLE_EXPERIENCE] = 500;
        const SRoleData before = a.m_role;
        SRoleData delta{};
        for (int32_t w = ROLE_CLIENT_WORDS; w < ROLE_CLIENT_WORDS + ROLE_CLIENT_WORD_COUNT; ++w)
            delta.m_words[w] = 70 + w;
        // Words a client never changes this way.
        delta.m_words[ROLE_EXPERIENCE] = 1000;
        delta.m_words[ROLE_EQUIPMENT_INVENTORY] = 99;
        delta.m_words[ROLE_PARTY] = 5;
        for (const auto& [word, value] : c.delta)
            delta.m_words[word] = value;
        // Emptied so that the one message expected below belongs to this case.
        m_fake.m_printed.clear();
        g_pRoleSystem->ApplyRoleChanges(A, &delta);
        if (!c.taken)
        {
            // Compares the whole record, so the client words, harmless in themselves, must not
            // have been copied either.
            EXPECT_EQ(std::memcmp(&a.m_role, &before, sizeof(before)), 0);
            ASSERT_EQ(m_fake.m_printed.size(), 1u);
            EXPECT_EQ(m_fake.m_printed[0].rfind("Role changes for person 0 refused: ", 0), 0u)
                << m_fake.m_printed[0];
            continue;
        }
        EXPECT_TRUE(m_fake.m_printed.empty());
        for (int32_t w = 0; w < ROLE_WORD_COUNT; ++w)
        {
            // Three kinds of words: attributes, skills and points are added, client words
            // overwritten, and the rest kept. In the first case strength becomes 12 and the
            // attribute points 8, while experience stays 500 although the delta says 1000.
            const bool added = w <= ROLE_LUCK || w == ROLE_SKILL_POINTS || w == ROLE_ATTRIBUTE_POINTS ||
                               (w >= ROLE_SKILLS && w < ROLE_SKILLS + ROLE_SKILL_COUNT);
            const bool copied = w >= ROLE_CLIENT_WORDS && w < ROLE_CLIENT_WORDS + ROLE_CLIENT_WORD_COUNT;
            const int32_t expected = added ? before.m_words[w] + delta.m_words[w]
                                           : (copied ? delta.m_words[w] : before.m_words[w]);
            EXPECT_EQ(a.m_role.m_words[w], expected) << w;
        }
    }
    g_pRoleSystem->ApplyRoleChanges(200, nullptr);
}
} // namespace
