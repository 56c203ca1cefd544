// The specials of spells on a person: packed value ranges, day and night records,
// the avoidance roll, healing, the transfer of life, timed effects and their
// windows (held at 255 hours), a spell's own state, and a summons.
#include "MagicFixture.h"
#include "runtime/api/ItemSpecials.h"
#include "server/core/PendingPersons.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace magictest;
using combattest::Draw;
using combattest::Range;

// Sets up two guards, the attacker with id 0 and the target with id 1, each with 40 life. A test
// scripts the random draws it expects, then sends either one record through `Apply` or a whole
// spell through `Resolve`. A positive amount takes life and a negative one gives it.
class MagicEffectsTest : public MagicTest
{
  protected:
    void SetUp() override
    {
        MagicTest::SetUp();
        TwoGuards();
        Attacker().m_hp = 40;
        Target().m_hp = 40;
        // The immunities their perception gives would draw.
        AddEffect(Target(), IDSPEC_ELEMENTS_MAGIC_IMMUN, -1000);
        AddEffect(Target(), IDSPEC_GODS_MAGIC_IMMUN, -1000);
    }
    // Returns 1 when the record applied and 0 when its conditions kept it out, in which case
    // `amount` is left as it was. The tests preset 99 to see that.
    int32_t Apply(const SRoleState& record, int32_t* amount, int32_t base = 0)
    {
        return m_rules.ApplyMagicEffect(0, 1, &record, base, amount);
    }
    // Only fills in the damage record. The target's life changes when the record is passed to
    // `ReceiveDamage`, as the healing test does.
    SDamageRecord Resolve(const SMagicRecord& spell)
    {
        SDamageRecord record;
        record.m_attacker = 0;
        record.m_target = 1;
        m_rules.ResolveSpellHit(&spell, &record);
        return record;
    }
};

// Puts `hi` in the upper 16 bits and `lo` in the lower: 3 and 8 give 0x00080003. The casts through
// `uint16_t` stop the sign of a negative `lo` from overwriting `hi`, so -8 and -3 give 0xFFFDFFF8.
int32_t Pack(int16_t lo, int16_t hi)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16 |
                                static_cast<uint16_t>(lo));
}

// A plain -5 is 0xFFFFFFFB, whose upper half is not zero either, so a filled upper half alone must
// not make a value a range. That is why the negative plain value has a case of its own.
TEST_F(MagicEffectsTest, AValueIsPlainOrARangeOfTwoHalvesDrawnBeforeUse)
{
    const struct
    {
        const char* what;
        int32_t value;
        int32_t lo, hi, drawn; // lo == hi: no draw
    } cases[] = {
        {"plain 5", 5, 0, 0, 5},
        {"plain -5", -5, 0, 0, -5},
        {"3 to 8", Pack(3, 8), 3, 8, 6},
        {"-8 to -3", Pack(-8, -3), -8, -3, -4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<Draw> draws;
        if (c.lo != c.hi)
            Range(draws, c.lo, c.hi, c.drawn);
        Script(draws);
        const SRoleState record{IDSPEC_HEALTH_CURRENT, c.value, SPECF_VALUE_CHANGE_ABSOLUTE, 0, -1};
        int32_t amount = 99;
        EXPECT_EQ(Apply(record, &amount), 1);
        // For 3 to 8 with a draw of 6 the life would become 46, so the amount is 40 - 46 = -6. The
        // draw of -4 gives 4.
        EXPECT_EQ(amount, -c.drawn) << "the life it takes: 40 less 40 plus the value";
        EXPECT_TRUE(Consumed());
    }
}

TEST_F(MagicEffectsTest, DayAndNightRecordsApplyOnlyInFullDaylightOrFullDark)
{
    const SRoleState day{IDSPEC_HEALTH_CURRENT, -5, SPECF_VALUE_CHANGE_ABSOLUTE | SPECF_TIME_DAY, 0, -1};
    const SRoleState night{IDSPEC_HEALTH_CURRENT, -5, SPECF_VALUE_CHANGE_ABSOLUTE | SPECF_TIME_NIGHT, 0, -1};
    int32_t amount = 99;
    // Halfway between dark and light neither record applies, and the preset 99 stays untouched.
    m_rules.SetDaylight(0.5f);
    EXPECT_EQ(Apply(day, &amount), 0);
    EXPECT_EQ(Apply(night, &amount), 0);
    EXPECT_EQ(amount, 99);
    m_rules.SetDaylight(1.0f);
    EXPECT_EQ(Apply(day, &amount), 1);
    EXPECT_EQ(Apply(night, &amount), 0);
    m_rules.SetDaylight(0.0f);
    EXPECT_EQ(Apply(night, &amount), 1);
}

TEST_F(MagicEffectsTest, TheAvoidanceRollIsBelowTheImmunityAndAChanceOfNoneNeverAvoids)
{
    const SRoleState gods{IDSPEC_GODS_MAGIC_DMG, 10, SPECF_VALUE_CHANGE_ABSOLUTE, 0, -1};
    int32_t amount = 99;
    std::vector<Draw> draws;
    // The immunity of -1000 from `SetUp` counts as a chance of 0. The roll avoids only when it is
    // below the chance, and 0 is not below 0.
    Range(draws, 0, 100, 0);
    Script(draws);
    EXPECT_EQ(Apply(gods, &amount), 1);
    EXPECT_NE(amount, 99) << "a chance of 0: even a roll of 0 lands";

    AddEffect(Target(), IDSPEC_GODS_MAGIC_IMMUN, 2000); // held at 90
    // With the chance at 90, a roll of 89 avoids and a roll of 90 does not.
    for (const auto& [roll, avoided] : {std::pair{89, true}, std::pair{90, false}})
    {
        draws.clear();
        Range(draws, 0, 100, roll);
        Script(draws);
        amount = 99;
        // An avoided record still returns 1, so only the untouched amount shows that nothing
        // landed.
        EXPECT_EQ(Apply(gods, &amount), 1);
        EXPECT_EQ(amount == 99, avoided) << roll;
    }
    // Flag 0x400 skips the roll: nothing is drawn before the damage's own draw.
    const SRoleState sure{IDSPEC_GODS_MAGIC_DMG, 10, SPECF_VALUE_CHANGE_ABSOLUTE | 0x400, 0, -1};
    amount = 99;
    EXPECT_EQ(Apply(sure, &amount), 1);
    EXPECT_NE(amount, 99);
}

TEST_F(MagicEffectsTest, AHealingSpellGivesANegativeAmountThatOnlyTakesEffect)
{
    SMagicRecord& heal = m_book.Add("heal", 1, 0, 300, {LifeChange(7)});
    // A spell for allies lacks `HIT_MAKE_HOSTILE` in its flags below, unlike the blinding spell of
    // a later test.
    heal.m_typeFlags = FMT_TARGET_ALLY;
    const SDamageRecord record = Resolve(heal);
    EXPECT_EQ(record.m_amount, -7);
    EXPECT_EQ(record.m_flags, uint32_t{HIT_LANDED | HIT_REMEMBER_ATTACKER | HIT_EFFECT_ONLY});
    Target().ReceiveDamage(&record);
    EXPECT_EQ(Target().m_hp, 47);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"1: +7"}));
}

TEST_F(MagicEffectsTest, ATransferOfLifeTakesAtLeastOneAndNeverMoreThanTheTargetHas)
{
    const SRoleState transfer{IDSPEC_TRANSFER_HEALTH, 10, SPECF_VALUE_CHANGE_ABSOLUTE, 0, -1};
    Attacker().m_hp = 20;
    int32_t amount = 99;
    EXPECT_EQ(Apply(transfer, &amount), 1);
    EXPECT_EQ(amount, 10);
    // The attacker gets the life at once, inside `Apply`: 20 + 10 = 30. With an empty target the
    // call still returns 1 but moves nothing.
    EXPECT_EQ(Attacker().m_hp, 30);
    Target().m_hp = 0;
    EXPECT_EQ(Apply(transfer, &amount), 1);
    EXPECT_EQ(amount, 0) << "nothing to take";
    EXPECT_EQ(Attacker().m_hp, 30);
}

TEST_F(MagicEffectsTest, TimedSpecialsBecomeEffectsWithTheirWindowAndTheSpellsOwnState)
{
    const int32_t before = Target().m_effectCount;
    // 90 minutes, and 300 hours held at the 255 an effect's window can say.
    SMagicSpecial strength = Special(IDSPEC_STRENGTH, 2, SPECF_VALUE_CHANGE_ABSOLUTE | SPECF_TIME_INTERVAL);
    strength.m_baseDuration = 90;
    SMagicSpecial luck = Special(IDSPEC_LUCK, 1, SPECF_VALUE_CHANGE_ABSOLUTE | SPECF_TIME_INTERVAL);
    luck.m_baseDuration = 300 * 60;
    SMagicRecord& blind = m_book.Add("blind", 39, 0, 300, {strength, luck});
    const SDamageRecord record = Resolve(blind);
    EXPECT_EQ(record.m_amount, 0);
    EXPECT_EQ(record.m_flags,
              uint32_t{HIT_LANDED | HIT_REMEMBER_ATTACKER | HIT_EFFECT_ONLY | HIT_MAKE_HOSTILE});
    ASSERT_EQ(Target().m_effectCount, before + 3);
    const SRoleState* added = Target().m_effects + before;
    EXPECT_EQ(added[0].m_specialId, IDSPEC_STRENGTH);
    // The window holds the minutes above the low byte and the hours in it: 90 minutes are 1 hour
    // and 30 minutes, so 30 * 256 + 1 = 7681. The 300 hours of the other special become 255 hours
    // and 0 minutes.
    EXPECT_EQ(added[0].m_window, 30 * 256 + 1);
    EXPECT_EQ(added[0].m_flags & 0x400u, 0x400u);
    // Tech name 39 blinds, with its event first, on the first timed record.
    EXPECT_EQ(added[1].m_specialId, IDSPEC_BLINDNESS);
    EXPECT_EQ(added[1].m_window, added[0].m_window);
    EXPECT_EQ(EventsOf(GAME_EVENT_BLINDED), (std::vector<std::string>{"1"}));
    EXPECT_EQ(added[2].m_specialId, IDSPEC_LUCK);
    EXPECT_EQ(added[2].m_window, 255);
}

TEST_F(MagicEffectsTest, ASummonsQueuesItsCreatureOnAFreeCellNearTheTargetForTheSpellsMinutes)
{
    SMagicSpecial summon = Special(IDSPEC_SUMMON_DEMISHADOW, 0, 0);
    summon.m_baseDuration = 90;
    SMagicRecord& call = m_book.Add("call", 3, 0, 300, {summon});
    call.m_typeFlags = FMT_TARGET_ALLY;
    const SGameTime now = persontest::Time(11, 6, 0, 0);
    m_clock.SetTime(&now);
    // The expiry is reckoned from this global clock, so it must point to the prepared one before
    // the spell is resolved: 6:00 plus 90 minutes gives 7:30 on the same day.
    g_pGameClock = &m_clock;
    m_fake.m_commands.m_lines.clear();
    const SDamageRecord record = Resolve(call);
    EXPECT_EQ(record.m_amount, 0);
    ASSERT_EQ(Server().PendingPersons().Count(), 1);
    const SPendingPerson* pending = Server().PendingPersons().Get(0);
    EXPECT_STREQ(pending->m_techName.c_str(), "SUMMONED_L0.M59_Demishadow");
    EXPECT_FALSE(pending->m_cellX == 5 && pending->m_cellY == 2) << "the target's own cell is taken";
    // The target stands at (5, 2). The creature may be at most two steps away, counted along both
    // axes together.
    EXPECT_LE(std::abs(pending->m_cellX - 5) + std::abs(pending->m_cellY - 2), 2);
    EXPECT_EQ(pending->m_expiry.m_day, 11);
    EXPECT_EQ(pending->m_expiry.m_hour, 7);
    EXPECT_EQ(pending->m_expiry.m_minute, 30);
    EXPECT_GE(pending->m_direction, 0);
    EXPECT_LE(pending->m_direction, 7);
    ASSERT_FALSE(Lines().empty());
    // Resolving the spell only queues the creature; the command sent last is what asks for it to
    // be added.
    EXPECT_EQ(Lines().back(), (std::pair<std::string, int32_t>{"add_person", 1}));
}
} // namespace
