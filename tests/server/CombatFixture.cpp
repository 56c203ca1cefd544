// The combat tests' world: two guards, armed rules and scripted draws.
#include "CombatFixture.h"

#include "runtime/CVarList.h"
#include "runtime/Random.h"
#include "runtime/api/ItemSpecials.h"
#include "server/core/ServerHelpers.h"

namespace combattest
{
void Chance(std::vector<Draw>& draws, float p, bool success)
{
    // A roll that takes no draw must add no predicate, or each later one would be tested against
    // the wrong draw.
    if (!RandomChanceDraws(p))
    {
        EXPECT_EQ(RandomChanceOf(p, 0) != 0, success) << "a chance of " << p << " cannot have that outcome";
        return;
    }
    // The raw draw goes through the same mapping as the real roll, so the script names outcomes
    // and not generator numbers.
    draws.push_back([p, success](int draw) { return (RandomChanceOf(p, draw) != 0) == success; });
}

void Range(std::vector<Draw>& draws, int32_t lo, int32_t hi, int32_t value)
{
    if (!RandomRangeDraws(lo, hi))
    {
        EXPECT_EQ(lo, value);
        return;
    }
    draws.push_back([lo, hi, value](int draw) { return RandomRangeOf(lo, hi, draw) == value; });
}

SItemData Weapon(int32_t kind, uint32_t flags, uint32_t crushing, uint32_t hacking, uint32_t pricking)
{
    SItemData data;
    data.m_kind = kind;
    data.m_flags = flags;
    data.m_crushing[0] = crushing;
    data.m_crushing[1] = crushing;
    data.m_hacking[0] = hacking;
    data.m_hacking[1] = hacking;
    data.m_pricking[0] = pricking;
    data.m_pricking[1] = pricking;
    return data;
}

void CombatTest::SetUp()
{
    // The base must come first: it leaves the server's rules in the global, which are kept here
    // for TearDown.
    PersonTest::SetUp();
    m_serverRules = g_pRoleSystem;
    g_pRoleSystem = &m_rules;
}

void CombatTest::TearDown()
{
    // The global must not outlive m_rules, a member that dies with the test.
    g_pRoleSystem = m_serverRules;
    ch_ZorkijGlaz->SetInt(0);
    gv_addon->SetInt(0);
    gv_seconds_per_turn->SetInt(60);
    PersonTest::TearDown();
}

void CombatTest::TwoGuards()
{
    EnterTown({persontest::Placement("guard", 2, 2), persontest::Placement("guard", 5, 2)});
    Attacker().m_ap = 50;
    Target().m_ap = 50;
    m_fake.m_effects.clear();
}

void CombatTest::Script(const std::vector<Draw>& draws)
{
    // Brute force over seeds: two even chances fit about one seed in four, and each further roll
    // makes the search longer.
    for (uint32_t seed = 1; seed < (1u << 26); ++seed)
    {
        SeedRandom(seed);
        bool fits = true;
        for (const Draw& draw : draws)
            if (!draw(Random()))
            {
                fits = false;
                break;
            }
        if (!fits)
            continue;
        // The draw after the scripted ones is kept as a marker; seeding again then rewinds the
        // generator to the first.
        m_next = Random();
        SeedRandom(seed);
        return;
    }
    ADD_FAILURE() << "no seed gives these draws";
}

bool CombatTest::Consumed()
{
    // This takes a draw itself, so ask once, after the blow; a roll too many or too few leaves the
    // generator off the marker.
    return Random() == m_next;
}

std::vector<std::string> CombatTest::Events() const
{
    std::vector<std::string> events;
    // An effect of kind 2 with value 7 and text "hit" becomes "7: hit".
    for (const SClientFX& fx : m_fake.m_effects)
        if (fx.m_kind == 2)
            events.push_back(std::to_string(fx.m_value) + ": " + fx.m_text.c_str());
    return events;
}

std::vector<std::string> CombatTest::Texts() const
{
    std::vector<std::string> texts;
    for (const SClientFX& fx : m_fake.m_effects)
        if (fx.m_kind == 1)
            texts.push_back(std::to_string(fx.m_secondValue) + ": " + fx.m_text.c_str());
    return texts;
}

void CombatTest::SetWord(CPerson& person, int32_t word, int32_t value)
{
    person.m_role.m_words[word] = value;
    // The word is written behind the rules' back, so results they cached before would otherwise
    // still be used.
    m_rules.Reset();
}

void CombatTest::AddEffect(CPerson& person, int32_t special, int32_t value)
{
    const SRoleState record{special, value, SPECF_VALUE_CHANGE_ABSOLUTE | SPECF_TIME_PERMANENT, 0, -1};
    person.AddEffect(&record);
    m_rules.Reset();
}
} // namespace combattest
