// Experience: an award with its events in their order, the level-up points, the
// raises a follower picks under either rule set, the saturation of the word, and
// the sharing of a deed among the players' persons or the hero's group.
#include "RulesWorldFixture.h"
#include "server/core/ClientSlot.h"

#include <gtest/gtest.h>

#include <numeric>

using rulestest::RulesWorldTest;

namespace
{
class ExperienceTest : public RulesWorldTest
{
  protected:
    int32_t Experience(int32_t id) { return Person(id)->m_role.m_words[ROLE_EXPERIENCE]; }
    int32_t Word(int32_t id, int32_t word) { return Person(id)->m_role.m_words[word]; }
    // Base attributes of 5 each (a sum of 35), no experience and no points.
    void Fresh(int32_t id)
    {
        for (int32_t w = ROLE_STRENGTH; w <= ROLE_LUCK; ++w)
            Person(id)->m_role.m_words[w] = 5;
        for (int32_t w : {ROLE_EXPERIENCE, ROLE_SKILL_POINTS, ROLE_ATTRIBUTE_POINTS})
            Person(id)->m_role.m_words[w] = 0;
        g_pRoleSystem->Reset();
    }
};

TEST_F(ExperienceTest, ALevelUpBringsPointsAndItsEventsInOrder)
{
    Fresh(A);
    Play(0, A);
    ASSERT_EQ(g_pRoleSystem->GetLevel(A), 1);
    EXPECT_EQ(g_pRoleSystem->AddExperience(A, 150), 150);
    EXPECT_EQ(Experience(A), 150);
    EXPECT_EQ(g_pRoleSystem->GetLevel(A), 2);
    // T(35 x 1 x 1.01 x 0.1428571) and 35 / 7.
    EXPECT_EQ(Word(A, ROLE_ATTRIBUTE_POINTS), 5);
    EXPECT_EQ(Word(A, ROLE_SKILL_POINTS), 5);
    // A player's person picks its own raises.
    for (int32_t w = ROLE_STRENGTH; w <= ROLE_LUCK; ++w)
        EXPECT_EQ(Word(A, w), 5);
    EXPECT_EQ(Heard(),
              (std::vector<std::string>{std::to_string(GAME_EVENT_EXPERIENCE) + ": 0 150",
                                        std::to_string(GAME_EVENT_LEVEL_UP) + ": 0", "text 0: +150 exp"}));
    // Without a new level only the experience is told.
    m_fake.m_effects.clear();
    EXPECT_EQ(g_pRoleSystem->AddExperience(A, 10), 10);
    EXPECT_EQ(Heard(), (std::vector<std::string>{std::to_string(GAME_EVENT_EXPERIENCE) + ": 0 10",
                                                 "text 0: +10 exp"}));
    EXPECT_EQ(Word(A, ROLE_ATTRIBUTE_POINTS), 5);
    // Nothing for 0 or for nobody.
    m_fake.m_effects.clear();
    EXPECT_EQ(g_pRoleSystem->AddExperience(A, 0), 0);
    EXPECT_EQ(g_pRoleSystem->AddExperience(200, 50), 0);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(ExperienceTest, TheComputersPersonsGetNoLevelUpPoints)
{
    Fresh(B); // control kind 2
    EXPECT_EQ(g_pRoleSystem->AddExperience(B, 150), 150);
    EXPECT_EQ(Word(B, ROLE_ATTRIBUTE_POINTS), 0);
    EXPECT_EQ(Heard(), (std::vector<std::string>{std::to_string(GAME_EVENT_EXPERIENCE) + ": 1 150",
                                                 "text 1: +150 exp"}));
}

TEST_F(ExperienceTest, ExperienceSaturatesInsteadOfWrapping)
{
    Fresh(A);
    SetWord(A, ROLE_EXPERIENCE, INT32_MAX - 5);
    EXPECT_EQ(g_pRoleSystem->AddExperience(A, 100), 5);
    EXPECT_EQ(Experience(A), INT32_MAX);
    EXPECT_EQ(g_pRoleSystem->AddExperience(A, INT32_MAX), 0);
    EXPECT_EQ(Experience(A), INT32_MAX);
    // The add-on perk's 7% more cannot wrap the amount either.
    gv_addon->SetInt(1);
    SetWord(A, ROLE_PERKS, 0x10);
    SetWord(A, ROLE_EXPERIENCE, 0);
    EXPECT_EQ(g_pRoleSystem->AddExperience(A, 100), 107);
    EXPECT_EQ(g_pRoleSystem->AddExperience(A, INT32_MAX), INT32_MAX - 107);
}

TEST_F(ExperienceTest, AFollowerRaisesOneAttributeAndOneSkillByTheLevelsGained)
{
    // From level 13 on the steps are 1 without a draw; the picks still draw.
    for (bool addon : {false, true})
    {
        SCOPED_TRACE(addon ? "add-on" : "classic");
        gv_addon->SetInt(addon ? 1 : 0);
        Fresh(B);
        Person(B)->m_controlMode = 1;
        SetWord(B, ROLE_EXPERIENCE, CRoleSystem::GetExperienceForLevel(12));
        for (int32_t s = 0; s < ROLE_SKILL_COUNT; ++s)
            Person(B)->m_role.m_words[ROLE_SKILLS + s] = 3;
        Person(B)->m_role.m_words[ROLE_INTELLIGENCE] = 9; // 5 + 5 < 9 + 5
        g_pRoleSystem->Reset();
        ASSERT_EQ(g_pRoleSystem->GetLevel(B), 13);
        g_pRoleSystem->AddExperience(B, CRoleSystem::GetExperienceForLevel(14) - Experience(B));
        ASSERT_EQ(g_pRoleSystem->GetLevel(B), 15);
        std::vector<int32_t> raised;
        for (int32_t w = ROLE_STRENGTH; w <= ROLE_LUCK; ++w)
            raised.push_back(Word(B, w) - (w == ROLE_INTELLIGENCE ? 9 : 5));
        if (addon)
            // Constitution and dexterity, then the mind's pair: 10 < 14.
            EXPECT_EQ(raised, (std::vector<int32_t>{0, 2, 2, 0, 2, 2, 0}));
        else
            EXPECT_EQ(std::accumulate(raised.begin(), raised.end(), 0), 2);
        int32_t skills = 0;
        for (int32_t s = 0; s < ROLE_SKILL_COUNT; ++s)
            skills += Word(B, ROLE_SKILLS + s) - 3;
        EXPECT_EQ(skills, 2);
        int32_t picked = 0;
        for (int32_t s : {SKILL_MAGICUSE, SKILL_ATHLETIC, SKILL_HEALING, SKILL_CRITICAL_HIT, SKILL_TACTIC})
            picked += Word(B, ROLE_SKILLS + s);
        EXPECT_EQ(picked, 5 * 3 + 2);
    }
}

TEST_F(ExperienceTest, TheHeroSharesWithItsFollowers)
{
    Play(0, A);
    for (int32_t id : {A, B, C})
        Fresh(id);
    Person(A)->m_role.m_words[ROLE_PARTY] = B;
    Person(A)->m_role.m_words[ROLE_PARTY + 2] = C;
    Person(A)->m_role.m_words[ROLE_PARTY + 3] = 77; // gone from the level
    g_pRoleSystem->Reset();
    g_pRoleSystem->ShareExperience(A, 101);
    EXPECT_EQ(Experience(A), 51);
    EXPECT_EQ(Experience(B), 26);
    EXPECT_EQ(Experience(C), 26);
    // A follower's deed: it takes the half.
    g_pRoleSystem->ShareExperience(C, 10);
    EXPECT_EQ(Experience(A), 51 + 3);
    EXPECT_EQ(Experience(B), 26 + 3);
    EXPECT_EQ(Experience(C), 26 + 5);
    // Someone outside the group gets nothing, nor does anyone else.
    Person(A)->m_role.m_words[ROLE_PARTY] = -1;
    g_pRoleSystem->Reset();
    g_pRoleSystem->ShareExperience(B, 40);
    EXPECT_EQ(Experience(B), 29);
    EXPECT_EQ(Experience(A), 54);
    // The hero alone takes it all.
    Person(A)->m_role.m_words[ROLE_PARTY + 2] = -1;
    g_pRoleSystem->Reset();
    g_pRoleSystem->ShareExperience(A, 7);
    EXPECT_EQ(Experience(A), 61);
}

TEST_F(ExperienceTest, SeveralPlayersShareByTheClassicRulesOnly)
{
    for (int32_t id : {A, B, C})
        Fresh(id);
    Play(0, A);
    Play(3, B);
    Play(5, C);
    // Half for the doer, 101 / 4 rounded up for each other player.
    g_pRoleSystem->ShareExperience(B, 101);
    EXPECT_EQ(Experience(A), 26);
    EXPECT_EQ(Experience(B), 51);
    EXPECT_EQ(Experience(C), 26);
    // A deed of someone who is no player's: only the shares.
    g_pRoleSystem->ShareExperience(200, 8);
    EXPECT_EQ(Experience(A), 28);
    EXPECT_EQ(Experience(B), 53);
    EXPECT_EQ(Experience(C), 28);
    gv_addon->SetInt(1);
    g_pRoleSystem->ShareExperience(C, 10);
    EXPECT_EQ(Experience(A), 28);
    EXPECT_EQ(Experience(C), 38);
    // No clients: nobody.
    Server().Clients().DeleteAll();
    g_pRoleSystem->ShareExperience(C, 10);
    EXPECT_EQ(Experience(C), 38);
}

TEST_F(ExperienceTest, ADeathAwardsTheKillersGroup)
{
    Fresh(A);
    Play(0, A);
    Person(B)->m_role.m_words[ROLE_EXPERIENCE_VALUE] = 40;
    SDamageRecord blow;
    blow.m_attacker = A;
    blow.m_target = B;
    blow.m_flags = HIT_DAMAGE | HIT_LANDED | IMPACT_HACKING;
    blow.m_amount = 100000;
    Person(B)->ReceiveDamage(&blow);
    Frames(3);
    EXPECT_EQ(Experience(A), 40);
}
} // namespace
