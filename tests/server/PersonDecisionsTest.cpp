// The decisions and the memory of persons the computer controls: the mood by life
// and by a standing order, the ranking of targets, area spells that spare friends,
// the chance of a heal, the choice between a shot and a blow, flight, seeking a
// remembered enemy, and a memory that forgets only while the game clock runs.
#include "CombatFixture.h"

#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/api/MagicDataContainer.h"
#include "server/core/GameClock.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/rules/PersonDecisions.h"
#include "server/rules/Tribes.h"
#include "server/world/PersonLinks.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace combattest;
using persontest::Placement;

namespace
{
const std::string TO_FLIGHT = "Изменим состояние на бегство";
const std::string TO_ATTACK = "Изменим состояние на атаку";
const std::string MELEE = "Рукопашный бой";
const std::string RANGED = "Будем атаковать дистанционно";
const std::string HEAL = "Надо лечиться...";
const std::string STUPID = "Тупое создание!!!";
const std::string NO_AREA_SPELL = "В данном случае применять площадное заклинание нельзя";
const std::string SEEK = "Идем искать врага";

// The running time of the test's game clock.
uint32_t g_clockMs = 0;
uint32_t ClockMs()
{
    return g_clockMs;
}

class PersonDecisionsTest : public CombatTest
{
  protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        // Texts over persons are shown in single-player games only.
        gv_is_multiplayer->SetInt(0);
    }
    void TearDown() override
    {
        gv_is_multiplayer->SetInt(1);
        ai_see->SetInt(1);
        CombatTest::TearDown();
    }

    // A level of guards on the given cells, each alive and of tribe 0.
    void EnterGuards(const std::vector<std::pair<int32_t, int32_t>>& cells)
    {
        std::vector<SSefEntry> persons;
        for (const auto& cell : cells)
            persons.push_back(Placement("guard", cell.first, cell.second));
        EnterTown(persons);
        for (int32_t id = 0; id < static_cast<int32_t>(cells.size()); ++id)
        {
            Person(id)->m_hp = 10;
            Person(id)->m_ap = 50;
            Person(id)->m_mana = 10;
            // What the first frame's scan put there.
            Person(id)->m_memoryCount = 0;
        }
        ClearTexts();
    }
    static void See(CPerson& person, const std::vector<SSeenPerson>& seen)
    {
        person.m_seenCount = static_cast<int32_t>(seen.size());
        std::copy(seen.begin(), seen.end(), person.m_seen);
    }
    // The texts shown over a person, in order.
    std::vector<std::string> TextsOf(int32_t id) const
    {
        std::vector<std::string> texts;
        for (const auto& text : m_fake.m_game.m_personTexts)
            if (text.first == id)
                texts.push_back(text.second);
        return texts;
    }
    void ClearTexts() { m_fake.m_game.m_personTexts.clear(); }
    bool Shown(int32_t id, const std::string& text) const
    {
        const std::vector<std::string> texts = TextsOf(id);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // The last order the person has queued; -1 for none.
    static int32_t LastCommand(const CPerson& person)
    {
        const uint32_t waiting = person.m_actions.Waiting();
        return waiting > 0 ? person.m_actions.Peek(waiting - 1).m_command : -1;
    }
    SMagicRecord& Spell(const std::string& name, uint32_t typeFlags)
    {
        SMagicRecord& spell = m_magic.Add(name, SCHOOL_ELEMENTALS, 0, typeFlags);
        spell.m_baseAP = 1;
        spell.m_baseEP = 1;
        return spell;
    }
};
} // namespace

TEST_F(PersonDecisionsTest, TheMoodFollowsLifeAndANoFightOrderFleesAtEveryDecision)
{
    EnterGuards({{2, 2}});
    CPerson& guard = *Person(0);
    guard.m_escapeHP = 5;
    const struct
    {
        int32_t fleeing, hp, personType;
        int32_t wantFleeing;
        const char* text;
    } cases[] = {
        {0, 10, PERSON_TYPE_NORMAL, 0, nullptr},          {0, 4, PERSON_TYPE_NORMAL, 1, TO_FLIGHT.c_str()},
        {1, 5, PERSON_TYPE_NORMAL, 0, TO_ATTACK.c_str()}, {1, 4, PERSON_TYPE_NORMAL, 1, nullptr},
        {1, 10, PERSON_TYPE_CHILD, 1, nullptr},           {1, 10, PERSON_TYPE_ANIMAL, 1, nullptr},
    };
    // Every order but "do not fight" acts alike.
    for (int32_t command = CMD_ALLY_ALL_TARGET; command <= CMD_ALLY_NOT_HERO_TARGET; ++command)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << command << ": " << c.fleeing << " " << c.hp << " " << c.personType);
            ClearTexts();
            guard.m_allyCommand = command;
            guard.m_fleeing = c.fleeing;
            guard.m_hp = c.hp;
            guard.m_pResource->m_personType = c.personType;
            guard.UpdateMood();
            EXPECT_EQ(guard.m_fleeing, c.wantFleeing);
            EXPECT_EQ(TextsOf(0),
                      c.text != nullptr ? std::vector<std::string>{c.text} : std::vector<std::string>{});
        }
    guard.m_pResource->m_personType = PERSON_TYPE_NORMAL;
    // Kept: with "do not fight" the person is put to flight and told so at every
    // decision, however well it is.
    guard.m_allyCommand = CMD_ALLY_DO_NOT_FIGHT;
    guard.m_hp = 10;
    for (int32_t fleeing : {0, 1})
    {
        ClearTexts();
        guard.m_fleeing = fleeing;
        guard.UpdateMood();
        EXPECT_EQ(guard.m_fleeing, 1);
        EXPECT_EQ(TextsOf(0), std::vector<std::string>{TO_FLIGHT});
    }
}

TEST_F(PersonDecisionsTest, TargetsRankByShooterRelationDistanceAndSightAndEqualScoresKeepTheScanOrder)
{
    EnterGuards({{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}});
    CPerson& guard = *Person(0);
    guard.m_rangedAttackerId = 1;
    // The shooter scores 8 + 2 + 2 + 4 = 14 and is chosen; of the others, EVIL and
    // seen at 4 and 9 score 3 and 1, heard at 2 scores 4 less than seen at 2, and
    // a neutral, a dead and a finished person are no targets.
    Person(6)->m_hp = 0;
    See(guard, {{1, 0, 0, VERY_EVIL},
                {2, 0, 4, EVIL},
                {3, 0, 9, EVIL},
                {4, 1, 2, EVIL},
                {5, 0, 2, EVIL},
                {6, 0, 1, EVIL},
                {7, 0, 1, NEUTRAL}});
    EXPECT_EQ(guard.ChooseTarget(), Person(1));
    const std::vector<std::pair<int32_t, int32_t>> want = {{5, 4}, {2, 3}, {3, 1}, {4, 0}};
    std::vector<std::pair<int32_t, int32_t>> left;
    for (int32_t i = 0; i < g_aiTargets.m_count; ++i)
        left.emplace_back(g_aiTargets.m_entries[i].m_pPerson->m_state.m_id, g_aiTargets.m_entries[i].m_score);
    EXPECT_EQ(left, want);

    // Equal scores: the first of the scan wins and the rest stay in their order.
    for (const std::vector<int32_t>& order :
         {std::vector<int32_t>{2, 3, 4, 5}, std::vector<int32_t>{5, 3, 2, 4}})
    {
        std::vector<SSeenPerson> seen;
        for (int32_t id : order)
            seen.push_back(SSeenPerson{id, 0, 4, EVIL});
        See(guard, seen);
        EXPECT_EQ(guard.ChooseTarget(), Person(order[0]));
        ASSERT_EQ(g_aiTargets.m_count, 3);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(g_aiTargets.m_entries[i].m_pPerson, Person(order[i + 1])) << i;
    }
    See(guard, {{7, 0, 1, NEUTRAL}});
    EXPECT_EQ(guard.ChooseTarget(), nullptr);
    EXPECT_EQ(g_aiTargets.m_count, 0);
}

TEST_F(PersonDecisionsTest, APartyMemberJudgesTargetsAsTheHeroesTribeDoes)
{
    UseTribes({"hero", "guards", "bandits"});
    m_tribes->SetRelation(2, 0, EVIL);
    EnterGuards({{2, 2}, {3, 2}, {4, 2}});
    CPerson& member = *Person(0);
    Person(1)->m_tribe = 2; // a bandit, whom the scan found neutral toward the member
    Person(2)->m_tribe = 1;
    See(member, {{1, 0, 2, NEUTRAL}, {2, 0, 2, EVIL}});
    // Its own view: only the guard it holds evil.
    EXPECT_EQ(member.ChooseTarget(), Person(2));
    // As a member of the party: the bandit, evil toward the heroes; the guard is not.
    member.m_leaderId = 5;
    EXPECT_EQ(member.ChooseTarget(), Person(1));
    EXPECT_EQ(g_aiTargets.m_count, 0);
    member.m_leaderId = -1;
}

TEST_F(PersonDecisionsTest, AnAreaSpellIsNotCastWhereItWouldReachAFriendOfTheCaster)
{
    UseTribes({"guards", "bandits"});
    m_fake.m_location.Resize(24, 8);
    EnterGuards({{0, 10}, {20, 10}, {30, 10}});
    CPerson& caster = *Person(0);
    CPerson& target = *Person(1);
    CPerson& friendly = *Person(2);
    target.m_tribe = 1;
    SMagicRecord& spell = Spell("fire_ball", FMT_TARGET_ENEMY);
    spell.m_radiusDamage = 3;
    caster.m_battleSpells[0] = SBattleSpell{&spell, 0};
    caster.m_battleSpellCount = 1;
    const struct
    {
        uint32_t mode;
        int32_t friendDistance;
        bool cast;
    } cases[] = {{MAGIC_PLAY_SIMPLE, 2, false},
                 {MAGIC_PLAY_SIMPLE, 3, true},
                 {MAGIC_PLAY_OTHER, 7, false},
                 {MAGIC_PLAY_OTHER, 8, true},
                 {0, 7, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.friendDistance);
        ClearTexts();
        spell.m_modeFlags = c.mode;
        friendly.m_cellX = target.m_cellX + c.friendDistance;
        int32_t energy = -1;
        int32_t ap = -1;
        EXPECT_EQ(caster.ChooseBattleSpell(&target, &energy, &ap), c.cast ? 0 : -1);
        EXPECT_EQ(Shown(0, NO_AREA_SPELL), !c.cast);
        if (c.cast)
        {
            EXPECT_EQ(energy, 1);
        }
    }
    // An enemy of the caster near the target, or a dead friend, spares nothing.
    spell.m_modeFlags = MAGIC_PLAY_SIMPLE;
    friendly.m_cellX = target.m_cellX + 1;
    int32_t energy = 0;
    int32_t ap = 0;
    friendly.m_hp = 0;
    EXPECT_EQ(caster.ChooseBattleSpell(&target, &energy, &ap), 0);
    friendly.m_hp = 10;
    friendly.m_tribe = 1;
    m_tribes->SetRelation(0, 1, EVIL);
    EXPECT_EQ(caster.ChooseBattleSpell(&target, &energy, &ap), 0);
    // A spell beyond its mana is no candidate at all.
    caster.m_mana = 0;
    EXPECT_EQ(caster.ChooseBattleSpell(&target, &energy, &ap), -1);
}

TEST_F(PersonDecisionsTest, ATurnBasedHealIsTriedBelowTheThresholdWithAChanceFallingWithLife)
{
    EnterGuards({{2, 2}});
    CPerson& guard = *Person(0);
    SMagicRecord& heal = Spell("heal", FMT_HEALING | FMT_TARGET_ALLY);
    guard.m_otherSpells[0] = &heal;
    guard.m_otherSpellCount = 1;
    guard.m_healHP = 10;
    // At 1 hit point of 10 the chance is 1 - 0.8 / 10; the draws lie just inside
    // or just outside it.
    const float chance = 1.0f - 0.8f / 10.0f;
    const struct
    {
        int32_t hp;
        Draw draw;
        bool heals;
    } cases[] = {
        {10, nullptr, false},
        {1, [chance](int d) { return RandomChanceOf(chance, d) && !RandomChanceOf(chance - 0.02f, d); },
         true},
        {1, [chance](int d) { return !RandomChanceOf(chance, d) && RandomChanceOf(chance + 0.02f, d); },
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hp << " " << c.heals);
        StartRound(0);
        guard.SetState(g_stayState, 0, 0);
        guard.m_actions.Clear();
        guard.m_hp = c.hp;
        guard.m_ap = 50;
        guard.m_mana = 10;
        ClearTexts();
        Script(c.draw ? std::vector<Draw>{c.draw} : std::vector<Draw>{});
        guard.Think();
        EXPECT_TRUE(Consumed());
        EXPECT_EQ(Shown(0, HEAL), c.heals);
        EXPECT_EQ(LastCommand(guard) == PERSON_STATE_CAST, c.heals);
        if (c.heals)
        {
            EXPECT_STREQ(guard.m_spellName.c_str(), "heal");
            EXPECT_EQ(guard.m_impact, static_cast<int32_t>(IMPACT_MAGIC));
            EXPECT_EQ(guard.m_mana, 9);
            EXPECT_EQ(guard.m_ap, 49);
        }
        else
            EXPECT_EQ(guard.m_ap, 0) << "nothing to do ends the turn";
        Server().SetTurnBased(0);
    }
    // A body still in a blow takes no cast: the heal costs nothing, and nothing
    // else is decided until the blow is over.
    StartRound(0);
    guard.m_actions.Clear();
    guard.m_currentAnimation = PERSON_ANIMATION_ATTACK_0;
    guard.m_impact = IMPACT_CRUSHING;
    guard.m_hp = 1;
    guard.m_ap = 50;
    guard.m_mana = 10;
    ClearTexts();
    std::vector<Draw> heals;
    Chance(heals, chance, true);
    Script(heals);
    guard.Think();
    EXPECT_TRUE(Consumed());
    EXPECT_FALSE(Shown(0, HEAL));
    EXPECT_EQ(guard.m_mana, 10);
    EXPECT_EQ(guard.m_ap, 50);
    EXPECT_EQ(guard.m_impact, static_cast<int32_t>(IMPACT_CRUSHING));
    EXPECT_TRUE(guard.m_actions.IsEmpty());
    Server().SetTurnBased(0);
}

TEST_F(PersonDecisionsTest, ABowIsTakenBeyondTheReachOfABlowAndWithoutAnyBlow)
{
    // The three targets stand off each other's line of fire.
    EnterGuards({{2, 2}, {7, 2}, {2, 8}, {3, 2}});
    CPerson& guard = *Person(0);
    guard.m_pResource->m_distanceAttack = 2;
    const struct
    {
        int32_t target, distance, meleeKinds;
        const std::string* text;
    } cases[] = {{1, 5, 1, &MELEE}, {2, 6, 1, &RANGED}, {3, 1, 0, &RANGED}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.distance << " " << c.meleeKinds);
        CPerson& target = *Person(c.target);
        ASSERT_EQ(std::max(target.m_cellX - guard.m_cellX, target.m_cellY - guard.m_cellY), c.distance);
        ASSERT_EQ(std::min(target.m_cellX - guard.m_cellX, target.m_cellY - guard.m_cellY), 0);
        StartRound(0);
        guard.SetState(g_stayState, 0, 0);
        guard.m_actions.Clear();
        guard.m_ap = 50;
        guard.m_weaponImpacts = IMPACT_RANGED | (c.meleeKinds ? static_cast<uint32_t>(IMPACT_CRUSHING) : 0u);
        guard.m_meleeImpactCount = c.meleeKinds;
        guard.m_meleeImpacts[0] = IMPACT_CRUSHING;
        ClearTexts();
        std::vector<Draw> draws;
        if (c.text == &RANGED)
            Chance(draws, 0.8f, true); // the line of fire is looked at
        Script(draws);
        guard.Fight(&target);
        EXPECT_TRUE(Consumed());
        EXPECT_TRUE(Shown(0, *c.text));
        EXPECT_FALSE(Shown(0, *c.text == MELEE ? RANGED : MELEE));
        Server().SetTurnBased(0);
    }
}

TEST_F(PersonDecisionsTest, AFriendInTheLineOfFireMakesABowmanWithoutABlowWalkUpInstead)
{
    UseTribes({"guards", "bandits"});
    EnterGuards({{2, 2}, {5, 2}, {8, 2}});
    CPerson& bowman = *Person(0);
    CPerson& inLine = *Person(1);
    CPerson& target = *Person(2);
    target.m_tribe = 1;
    m_tribes->SetRelation(0, 1, EVIL);
    bowman.m_pResource->m_distanceAttack = 2;
    const struct
    {
        int32_t lineTribe, meleeKinds;
        bool lookedAt;
        const std::string* text;
    } cases[] = {
        {0, 0, true, &STUPID},  // a friend stands in the way: it walks up
        {0, 0, false, &RANGED}, // one time in five it shoots without looking
        {1, 0, true, &RANGED},  // an enemy in the way is no reason to wait
        {0, 1, true, &MELEE},   // with a blow at hand it walks up and strikes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lineTribe << " " << c.meleeKinds << " " << c.lookedAt);
        inLine.m_tribe = c.lineTribe;
        StartRound(0);
        bowman.SetState(g_stayState, 0, 0);
        bowman.m_actions.Clear();
        bowman.m_ap = 50;
        bowman.m_approachReach = 0;
        bowman.m_weaponImpacts = IMPACT_RANGED | (c.meleeKinds ? static_cast<uint32_t>(IMPACT_CRUSHING) : 0u);
        bowman.m_meleeImpactCount = c.meleeKinds;
        bowman.m_meleeImpacts[0] = IMPACT_CRUSHING;
        ClearTexts();
        std::vector<Draw> draws;
        Chance(draws, 0.8f, c.lookedAt);
        Script(draws);
        bowman.Fight(&target);
        EXPECT_TRUE(Consumed());
        EXPECT_EQ(TextsOf(0).empty() ? std::string() : TextsOf(0).front(), *c.text);
        if (c.text == &STUPID)
        {
            EXPECT_EQ(bowman.m_approachReach, 6);
        }
        Server().SetTurnBased(0);
    }
}

TEST_F(PersonDecisionsTest, APersonToldNotToFightFleesFromItsAttackerInsteadOfStrikingBack)
{
    UseTribes({"guards", "bandits"});
    // Room to run: a flight search ends where its costs reach the limit.
    m_fake.m_location.Resize(40, 30);
    EnterGuards({{30, 30}, {32, 30}});
    CPerson& guard = *Person(0);
    Person(1)->m_tribe = 1;
    guard.m_allyCommand = CMD_ALLY_DO_NOT_FIGHT;
    guard.m_fleeing = 0;
    for (int32_t ap : {50, 3})
    {
        SCOPED_TRACE(ap);
        StartRound(0);
        guard.SetState(g_stayState, 0, 0);
        guard.m_actions.Clear();
        guard.m_ap = ap;
        ClearTexts();
        See(guard, {{1, 0, 2, VERY_EVIL}});
        guard.Think();
        EXPECT_TRUE(Shown(0, TO_FLIGHT));
        EXPECT_FALSE(Shown(0, MELEE));
        if (ap == 3)
        {
            // Too tired to run: the turn ends where it stands.
            EXPECT_TRUE(guard.m_actions.IsEmpty());
            EXPECT_EQ(guard.m_ap, 0);
        }
        else
        {
            ASSERT_FALSE(guard.m_actions.IsEmpty());
            const SPersonAction walk = guard.m_actions.Peek(0);
            EXPECT_EQ(walk.m_command, PERSON_STATE_GO);
            // Away from the attacker at (32, 30).
            EXPECT_GT(std::abs(walk.m_arg1 - 32) + std::abs(walk.m_arg2 - 30), 2);
            EXPECT_EQ(guard.m_ap, 50);
        }
        Server().SetTurnBased(0);
    }
}

TEST_F(PersonDecisionsTest, ARememberedEnemyIsSoughtOnceWhereItWasLastPerceived)
{
    UseTribes({"guards", "bandits"});
    EnterGuards({{2, 2}, {12, 10}});
    CPerson& guard = *Person(0);
    CPerson& enemy = *Person(1);
    enemy.m_tribe = 1;
    m_tribes->SetRelation(0, 1, EVIL);
    guard.m_fleeing = 0;
    guard.RememberPerson(SSeenPerson{1, 0, 10, EVIL});
    enemy.m_cellX = 14; // moved since: the memory keeps the old cell
    guard.PickRememberedTarget();
    ASSERT_EQ(guard.m_seekTargetId, 1);
    guard.m_actions.Clear();
    EXPECT_EQ(guard.SeekRemembered(), 1);
    EXPECT_TRUE(Shown(0, SEEK));
    ASSERT_FALSE(guard.m_actions.IsEmpty());
    EXPECT_EQ(guard.m_actions.Peek(0).m_arg1, 12);
    EXPECT_EQ(guard.m_actions.Peek(0).m_arg2, 10);
    // Once set out, it seeks no more until its turn ends.
    guard.m_actions.Clear();
    EXPECT_EQ(guard.SeekRemembered(), 0);
    // A sought person that has finished is dropped from the memory.
    guard.m_seeking = 0;
    enemy.m_isZombie = 1;
    EXPECT_EQ(guard.SeekRemembered(), 0);
    EXPECT_EQ(guard.m_seekTargetId, -1);
    EXPECT_EQ(guard.m_memoryCount, 0);
    enemy.m_isZombie = 0;
    // A hurt friend is sought too.
    Person(0)->m_memoryCount = 0;
    CPerson& friendly = *Person(1);
    friendly.m_tribe = 0;
    friendly.m_wasHurt = 1;
    guard.RememberPerson(SSeenPerson{1, 0, 10, GOOD});
    guard.PickRememberedTarget();
    EXPECT_EQ(guard.m_seekTargetId, 1);
}

TEST_F(PersonDecisionsTest, PersonsAreForgottenTenSecondsOfRunningClockLaterAndNotWhileItStands)
{
    g_clockMs = 5000;
    CGameClock clock(ClockMs);
    g_pGameClock = &clock;
    clock.Start();
    EnterGuards({{2, 2}, {4, 2}, {6, 2}});
    CPerson& guard = *Person(0);
    auto advance = [&clock](uint32_t ms)
    {
        g_clockMs += ms;
        clock.Advance();
    };
    guard.RememberPerson(SSeenPerson{1, 0, 2, EVIL});
    ASSERT_EQ(guard.m_memoryCount, 1);
    // Perceived again later: the place and time move on, no second entry.
    advance(4000);
    Person(1)->m_cellX = 5;
    guard.RememberPerson(SSeenPerson{1, 0, 3, EVIL});
    ASSERT_EQ(guard.m_memoryCount, 1);
    EXPECT_EQ(guard.m_memory[0].m_cellX, 5);
    EXPECT_EQ(guard.m_memory[0].m_time, clock.GetRunTime());
    // Dead persons are not remembered anew.
    Person(2)->m_hp = 0;
    guard.RememberPerson(SSeenPerson{2, 0, 4, EVIL});
    EXPECT_EQ(guard.m_memoryCount, 1);

    advance(10000);
    guard.ForgetPersons();
    EXPECT_EQ(guard.m_memoryCount, 1) << "10000 ms are still remembered";
    // The clock stands in turn-based mode: no time passes for the memory.
    clock.Stop();
    advance(60000);
    guard.ForgetPersons();
    EXPECT_EQ(guard.m_memoryCount, 1);
    clock.Start();
    advance(1);
    guard.ForgetPersons();
    EXPECT_EQ(guard.m_memoryCount, 0);

    // Without sight the senses change nothing, the memory included.
    ai_see->SetInt(0);
    guard.RememberPerson(SSeenPerson{1, 0, 2, EVIL});
    See(guard, {{1, 0, 2, EVIL}});
    advance(20000);
    guard.UpdateSenses();
    EXPECT_EQ(guard.m_memoryCount, 1);
    EXPECT_EQ(guard.m_seenCount, 1);
    g_pGameClock = nullptr;
}

TEST_F(PersonDecisionsTest, PersonsWaitOnTheirTurnWhileAPlayerLooksAwayFromTheMainView)
{
    EnterGuards({{2, 2}, {8, 2}});
    CPerson& guard = *Person(0);
    CPerson& player = *Person(1);
    ASSERT_EQ(Server().ClientConnect(0, "Bo", "x"), 1);
    Server().Clients().Get(0)->m_personId = 1;
    const struct
    {
        int32_t state;
        bool acts;
    } cases[] = {{0, false}, {CClientSlots::GAME_STATE_MAIN_VIEW, true}, {14, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        StartRound(0);
        guard.SetState(g_stayState, 0, 0);
        guard.m_actions.Clear();
        player.m_actions.Clear();
        player.m_actions.Push(AC_NONE, g_stayState, 0, 0);
        Server().SetClientGameState(0, c.state);
        // A panel other than the main view stops what the player's person does.
        EXPECT_EQ(player.m_actions.IsEmpty(), c.state != CClientSlots::GAME_STATE_MAIN_VIEW);
        guard.m_ap = 50;
        guard.Think();
        // With nothing to do, a guard that may act ends its turn.
        EXPECT_EQ(guard.m_ap, c.acts ? 0 : 50);
        Server().SetTurnBased(0);
    }
    // Leaving the panel of state 14 in a round costs the player's person an action.
    StartRound(1);
    player.m_ap = 50;
    Server().SetClientGameState(0, CClientSlots::GAME_STATE_MAIN_VIEW);
    EXPECT_EQ(player.m_ap, 50 - g_pRoleSystem->GetActionCost(1));
    Server().SetTurnBased(0);
}
