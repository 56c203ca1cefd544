// Experience: an award to one person with its events, the raises a follower
// picks at a level-up and the points every level-up brings, and the sharing of
// a deed's experience among the players' persons or the hero's group.
#include "server/rules/ServerRoleSystem.h"

#include "runtime/FormatTemp.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/rules/GameEvents.h"
#include "server/rules/RoleRules.h"
#include "server/world/Person.h"

#include <algorithm>

namespace
{
// The add-on perk that brings 7% more experience.
constexpr uint32_t PERK_MORE_EXPERIENCE = 0x10;
// Such a person still collects experience but gets no raises, points or level-up event.
constexpr int32_t CONTROL_COMPUTER = 2;
// Such a person has an attribute and a skill raised for it, besides the points that others get
// too.
constexpr int32_t CONTROL_FOLLOWER = 1;

// Sums are worked in 64 bits and cut here: 3000000000 becomes 2147483647 instead of a negative
// number.
int32_t Saturated(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// a / b rounded toward the larger number when it is not exact.
int32_t CeilDiv(int32_t a, int32_t b)
{
    // Division drops the fraction toward zero, so only a positive inexact result needs one more: 7
    // / 2 gives 4, -7 / 2 gives -3. The divisor must not be 0.
    const int64_t q = int64_t{a} / b;
    return Saturated(int64_t{a} % b != 0 && (a > 0) == (b > 0) ? q + 1 : q);
}

int32_t Half(int32_t amount)
{
    return CeilDiv(amount, 2);
}

// The part of each of the n - 1 others, who split the second half; n must be at least 2. For 100
// and n = 3 it is 100 / 4 = 25. Rounding up can give out more than the award: 15 among three makes
// 8 + 4 + 4 = 16.
int32_t Share(int32_t amount, int32_t n)
{
    return CeilDiv(amount, 2 * n - 2);
}
} // namespace

void SendFloatingExperience(int32_t id, int32_t amount)
{
    SendFloatingText(id, "+%d exp", amount);
}

// Returns how much the experience word really changed, which is less than the award at the limit;
// the event and the floating text show the award itself. All changes are made in m_selected, the
// record of the person loaded last.
int32_t CServerRoleSystem::AddExperience(int32_t id, int32_t amount)
{
    const CPerson* person = CPerson::FindById(id);
    if (amount == 0 || person == nullptr)
        return 0;
    // Loaded afresh: the record is committed whole at the end.
    Refresh(id);
    if (rules::Addon() && (static_cast<uint32_t>(GetPerks(id)) & PERK_MORE_EXPERIENCE) != 0)
        amount = rules::T(static_cast<float>(amount) * 1.07f);
    // Read before the word changes; the difference afterwards is the number of levels gained,
    // which can be more than one.
    const int32_t old = GetLevel(id);
    int32_t& experience = m_selected.m_words[ROLE_EXPERIENCE];
    // The word saturates: a long game of awards never wraps it to a negative.
    const int32_t before = experience;
    experience = Saturated(int64_t{experience} + amount);
    const int32_t added = Saturated(int64_t{experience} - before);
    SendEventToClients(GAME_EVENT_EXPERIENCE, FormatTemp("%d %d", id, amount));
    // Summed before the raises below, so a follower's points come from its attributes as they
    // were.
    int64_t sum = 0;
    for (int32_t word = ROLE_STRENGTH; word <= ROLE_LUCK; ++word)
        sum += m_selected.m_words[word];
    const int32_t gained = GetLevel(id) - old;
    if (gained != 0 && person->m_controlMode != CONTROL_COMPUTER)
    {
        if (person->m_controlMode == CONTROL_FOLLOWER)
        {
            // The chance of a double step falls by a twelfth per old level: 0.75 at level 3,
            // practically none from 12.
            const int32_t attributeStep =
                RandomChance(1.0f - std::min(1.0f, static_cast<float>(old) * 0.0833333f)) ? 2 : 1;
            // Falls by a tenth per old level: 0.6 at level 4, none from 10.
            const int32_t skillStep =
                RandomChance(1.0f - std::min(1.0f, 0.1f * static_cast<float>(old))) ? 2 : 1;
            int32_t* attribute = PickLevelUpAttribute(gained);
            // The add-on pick has raised its attributes already.
            if (!rules::Addon())
                *attribute = Saturated(std::min<int64_t>(
                    int64_t{*attribute} + int64_t{attributeStep} * gained, rules::MaxPrimaryValue()));
            int32_t* skill = PickLevelUpSkill();
            *skill = Saturated(
                std::min<int64_t>(int64_t{*skill} + int64_t{skillStep} * gained, rules::MaxSkillValue()));
        }
        SendEventToClients(GAME_EVENT_LEVEL_UP, FormatTemp("%d", id));
        // The attribute sum per seven, with 1% more for each old level. A sum of 72, one level
        // gained and old level 10 give about 11.3 before conversion.
        const float points = static_cast<float>(sum) * static_cast<float>(gained) *
                             (static_cast<float>(old) * 0.01f + 1.0f) * 0.1428571f;
        int32_t& attributePoints = m_selected.m_words[ROLE_ATTRIBUTE_POINTS];
        int32_t& skillPoints = m_selected.m_words[ROLE_SKILL_POINTS];
        attributePoints = Saturated(int64_t{attributePoints} + rules::T(points));
        // Whole-number division without the level bonus: the same 72 gives 10.
        skillPoints = Saturated(int64_t{skillPoints} + sum * gained / 7);
    }
    // Writes the record back, so a return between the first change and here would skip saving the
    // award.
    CommitRoleData(id);
    SendFloatingExperience(id, amount);
    return added;
}

// Returns the word the caller is to raise. With the add-on the raises are done here, by one per
// level, and the luck word returned is left unraised.
int32_t* CServerRoleSystem::PickLevelUpAttribute(int32_t levels)
{
    int32_t* words = m_selected.m_words;
    if (!rules::Addon())
    {
        // Strength and constitution stand twice, so each is drawn two times in seven; intelligence
        // and wisdom are never drawn.
        static constexpr int32_t picks[7] = {ROLE_STRENGTH,   ROLE_CONSTITUTION, ROLE_DEXTERITY,
                                             ROLE_PERCEPTION, ROLE_CONSTITUTION, ROLE_STRENGTH,
                                             ROLE_LUCK};
        return &words[picks[RandomRange(0, 6)]];
    }
    const auto raise = [&](int32_t word)
    { words[word] = Saturated(std::min<int64_t>(int64_t{words[word]} + levels, rules::MaxPrimaryValue())); };
    raise(ROLE_CONSTITUTION);
    raise(ROLE_DEXTERITY);
    // Constitution is already raised here, so it can tip a tie: with all four at 10 and one level,
    // 21 against 20 picks strength and perception.
    if (int64_t{words[ROLE_STRENGTH]} + words[ROLE_CONSTITUTION] >
        int64_t{words[ROLE_INTELLIGENCE]} + words[ROLE_WISDOM])
    {
        raise(ROLE_STRENGTH);
        raise(ROLE_PERCEPTION);
    }
    else
    {
        raise(ROLE_INTELLIGENCE);
        raise(ROLE_WISDOM);
    }
    return &words[ROLE_LUCK];
}

// Points into m_selected, so it must be used before another person's record is loaded.
int32_t* CServerRoleSystem::PickLevelUpSkill()
{
    static constexpr int32_t picks[5] = {SKILL_MAGICUSE, SKILL_ATHLETIC, SKILL_HEALING, SKILL_CRITICAL_HIT,
                                         SKILL_TACTIC};
    return &m_selected.m_words[ROLE_SKILLS + picks[RandomRange(0, 4)]];
}

void CServerRoleSystem::ShareExperience(int32_t id, int32_t amount)
{
    if (g_pGameServer == nullptr)
        return;
    CClientSlots& clients = g_pGameServer->Clients();
    int32_t persons[CClientSlots::MAX_CLIENTS];
    const int32_t n = std::min(clients.ListPersonIds(persons), CClientSlots::MAX_CLIENTS);
    if (n == 0)
        return;
    if (n > 1)
    {
        // With several players the add-on gives the whole award to the person who earned it.
        if (rules::Addon())
        {
            AddExperience(id, amount);
            return;
        }
        for (int32_t i = 0; i < n; ++i)
            AddExperience(persons[i], persons[i] == id ? Half(amount) : Share(amount, n));
        return;
    }
    // One player: the hero and the members of its party that are still there.
    const int32_t hero = clients.GetHeroId();
    if (hero < 0)
        return;
    int32_t group[1 + ROLE_PARTY_COUNT] = {hero};
    int32_t size = 1;
    // The party is read out completely before any award, because AddExperience loads other records
    // into m_selected.
    Refresh(hero);
    for (int32_t i = 0; i < ROLE_PARTY_COUNT; ++i)
    {
        const int32_t member = m_selected.m_words[ROLE_PARTY + i];
        if (member >= 0 && g_pGameServer->Objects().Get(member) != nullptr)
            group[size++] = member;
    }
    // A person outside the hero's group earns nothing for anyone.
    if (std::find(group, group + size, id) == group + size)
        return;
    // A hero alone gets the whole award; the loop below would give only half.
    if (size == 1)
    {
        AddExperience(id, amount);
        return;
    }
    for (int32_t i = 0; i < size; ++i)
        AddExperience(group[i], group[i] == id ? Half(amount) : Share(amount, size));
}
