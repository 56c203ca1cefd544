// The decisions of a person the computer controls, when it may act (always in real
// time, on its own turn in turn-based mode): its mood by its life, then a fight
// against the best target it perceives, a heal, the seeking of a remembered enemy
// or hurt friend, the walk toward a shooter, keeping up with its leader, an
// animal's keeping away from players, or its route. A decision only fills the
// person's order queue; the queue moves the body.
#include "server/rules/PersonDecisions.h"

#include "runtime/FormatTemp.h"
#include "runtime/api/MagicDataContainer.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/Tribes.h"
#include "server/world/Person.h"
#include "server/world/PersonLinks.h"

#include <algorithm>
#include <cstdlib>

STargetList g_aiTargets{{}, 0, STargetList::CAPACITY};

int32_t CompareTargetScore(const STargetEntry* a, const STargetEntry* b)
{
    return b->m_score - a->m_score;
}

namespace
{
// Relations below this are hostile.
constexpr int32_t HOSTILE_BELOW = NEUTRAL;
// With this many action points or fewer a person flees no farther: its turn ends.
constexpr int32_t FLEE_MIN_AP = 3;
constexpr int32_t FLEE_COST_LIMIT = 400;
constexpr int32_t AVOID_COST_LIMIT = 300;
// A ranged weapon is taken up only this far beyond the reach of a blow.
constexpr int32_t RANGED_BEYOND_REACH = 3;
constexpr float LINE_OF_FIRE_CHANCE = 0.8f;
// Where a friend blocks the shot and no blow is possible, it walks this close.
constexpr int32_t BLOCKED_SHOT_APPROACH = 6;
// Fallback targets tried when the chosen one cannot be reached.
constexpr int32_t MAX_TARGET_REPLACEMENTS = 3;
// An area spell that is not played simply spreads this much farther.
constexpr int32_t AREA_SPREAD_NOT_SIMPLE = 5;
// From this chance on, a person that cast in a turn goes on casting without a roll.
constexpr float CAST_ON_CHANCE = 0.5f;

// The grid distance of two cells, truncated: max + 3/8 min of the differences.
int32_t GridDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int32_t dx = std::abs(x1 - x0);
    const int32_t dy = std::abs(y1 - y0);
    return std::max(dx, dy) + (3 * std::min(dx, dy)) / 8;
}

ERelation Relation(int32_t from, int32_t toward)
{
    return g_pTribes != nullptr ? g_pTribes->GetRelation(from, toward) : NEUTRAL;
}

bool IsAlive(const CPerson* person)
{
    return person != nullptr && !person->m_isZombie && person->m_hp > 0;
}

// The computer's persons wait while a dialog is open or a player looks at a panel.
bool ClientsIdle()
{
    return g_pGameServer == nullptr || g_pGameServer->Clients().AreIdle() != 0;
}

// A body in the middle of another animation takes no cast order (the queue's own
// rule for every blow), and such a cast costs nothing.
bool MayStartCast(const CPerson& person)
{
    return person.m_currentAnimation == g_stayAnimation || person.m_currentAnimation == g_walkAnimation;
}

// The first fallback target of the list, taken off it.
CPerson* TakeFallbackTarget()
{
    if (g_aiTargets.m_count <= 0)
        return nullptr;
    CPerson* next = g_aiTargets.m_entries[0].m_pPerson;
    std::copy(g_aiTargets.m_entries + 1, g_aiTargets.m_entries + g_aiTargets.m_count, g_aiTargets.m_entries);
    --g_aiTargets.m_count;
    return next;
}
} // namespace

void CPerson::Think()
{
    UpdateMood();
    const bool turnBased = IsTurnBasedNow();
    if (!turnBased)
    {
        if (SeekRemembered() || FollowLeader())
            return;
        if (PersonType() == PERSON_TYPE_ANIMAL && AvoidPlayers())
            return;
        if (ApproachShooter())
            return;
    }
    else
    {
        if (!ClientsIdle())
            return;
        if (m_healHP != 0 && m_hp < m_healHP && !IsSilenced() &&
            RandomChance(1.0f - 0.8f * static_cast<float>(m_hp) / static_cast<float>(m_healHP)) && HealSelf())
            return;
        // A blow or a cast under way has left the queue already: the person
        // decides again once it stands, so that its next choice does not change
        // the blow kind of the one still to land.
        if (!m_actions.IsEmpty() || !MayStartCast(*this))
            return;
        if (m_seenCount == 0)
        {
            if (SeekRemembered() || FollowLeader() || ApproachShooter())
                return;
        }
        else if (CPerson* target = ChooseTarget())
        {
            if (m_fleeing)
                Flee();
            else
                Fight(target);
            return;
        }
        else if (SeekRemembered() || ApproachShooter() || FollowLeader())
            return;
    }
    // The route step: on its own turn with nothing to do the turn ends with the
    // next accounting of its action points.
    if (turnBased && m_actions.IsEmpty())
        m_ap = 0;
    UpdateRoute();
}

void CPerson::UpdateMood()
{
    // Kept: a member told not to fight is put to flight at every decision, and the
    // text says so every time.
    if (m_allyCommand == CMD_ALLY_DO_NOT_FIGHT)
    {
        ShowLocalMessage(m_state.m_id, "Изменим состояние на бегство");
        m_fleeing = 1;
        return;
    }
    if (!m_fleeing && m_hp < m_escapeHP)
    {
        ShowLocalMessage(m_state.m_id, "Изменим состояние на бегство");
        m_fleeing = 1;
    }
    else if (m_fleeing && m_hp >= m_escapeHP && PersonType() == PERSON_TYPE_NORMAL)
    {
        // Children and animals never stop fleeing.
        ShowLocalMessage(m_state.m_id, "Изменим состояние на атаку");
        m_fleeing = 0;
    }
}

int32_t CPerson::SeekRemembered()
{
    if (m_fleeing || m_seekTargetId == -1 || !m_actions.IsEmpty() || m_memoryCount == 0 || m_seeking)
        return 0;
    for (int32_t i = 0; i < m_memoryCount; ++i)
    {
        if (m_memory[i].m_id != m_seekTargetId)
            continue;
        const CPerson* sought = FindById(m_seekTargetId);
        if (sought != nullptr && !sought->m_isZombie)
        {
            ShowLocalMessage(m_state.m_id, "Идем искать врага");
            QueueGoTo(m_memory[i].m_cellX, m_memory[i].m_cellY, false);
            m_seeking = 1;
            return 1;
        }
        std::copy(m_memory + i + 1, m_memory + m_memoryCount, m_memory + i);
        --m_memoryCount;
        m_seekTargetId = -1;
        return 0;
    }
    return 0;
}

int32_t CPerson::AvoidPlayers()
{
    if (!m_actions.IsEmpty() || m_seenCount == 0)
        return 0;
    const CPerson* threat = nullptr;
    int32_t nearest = 0;
    for (int32_t i = 0; i < m_seenCount && i < m_seenCapacity; ++i)
    {
        const CPerson* other = FindById(m_seen[i].m_id);
        if (other == nullptr || other->m_controlMode != 0)
            continue;
        if (threat == nullptr || m_seen[i].m_distance < nearest)
        {
            threat = other;
            nearest = m_seen[i].m_distance;
        }
    }
    if (threat == nullptr || g_pPathFinder == nullptr)
        return 0;
    m_pathRequest.m_fromX = m_cellX;
    m_pathRequest.m_fromY = m_cellY;
    m_pathRequest.m_toX = threat->m_cellX;
    m_pathRequest.m_toY = threat->m_cellY;
    m_pathRequest.m_goalOccupantId = -1;
    UnmarkCells();
    const int32_t found = g_pPathFinder->FindFleePath(&m_pathRequest, AVOID_COST_LIMIT);
    MarkCells();
    if (!found)
        return 0;
    QueueGoTo(m_pathRequest.m_toX, m_pathRequest.m_toY, false);
    return 1;
}

CPerson* CPerson::ChooseTarget()
{
    g_aiTargets.m_count = 0;
    // A party member or a summoned creature judges others as the hero's side does.
    const bool heroSide = m_leaderId != -1 || m_hasExpiry;
    const int32_t heroTribe = heroSide && g_pTribes != nullptr ? g_pTribes->GetTribeId("hero") : -1;
    for (int32_t i = 0; i < m_seenCount && i < m_seenCapacity; ++i)
    {
        const SSeenPerson& seen = m_seen[i];
        CPerson* other = FindById(seen.m_id);
        if (!IsAlive(other))
            continue;
        const int32_t relation = heroSide ? Relation(other->m_tribe, heroTribe) : seen.m_relation;
        if (relation >= HOSTILE_BELOW || g_aiTargets.m_count >= g_aiTargets.m_capacity)
            continue;
        const int32_t score = (seen.m_id == m_rangedAttackerId ? 8 : 0) - relation + 2 - seen.m_distance / 2 +
                              (seen.m_heard ? 0 : 4);
        g_aiTargets.m_entries[g_aiTargets.m_count++] = STargetEntry{score, other};
    }
    if (g_aiTargets.m_count == 0)
        return nullptr;
    // Equal scores keep the order of the scan, which is the order of the ids.
    std::stable_sort(g_aiTargets.m_entries, g_aiTargets.m_entries + g_aiTargets.m_count,
                     [](const STargetEntry& a, const STargetEntry& b)
                     { return CompareTargetScore(&a, &b) < 0; });
    return TakeFallbackTarget();
}

void CPerson::Fight(CPerson* target)
{
    if (target == nullptr)
        return;
    const int32_t id = m_state.m_id;
    if (m_battleSpellCount > 0)
    {
        const bool roll = !m_castThisTurn || m_battleMagicUse < CAST_ON_CHANCE;
        if ((!roll || RandomChance(m_battleMagicUse)) && !IsSilenced())
        {
            int32_t energy = 0;
            int32_t ap = 0;
            const int32_t index = ChooseBattleSpell(target, &energy, &ap);
            if (index >= 0)
            {
                m_spellName.Assign(m_battleSpells[index].m_pMagic->m_name.c_str());
                m_impact = IMPACT_MAGIC;
                ShowLocalMessage(id, FormatTemp("Кастуем боевую магию \"%s\"...", m_spellName.c_str()));
                m_castThisTurn = 1;
                QueueCast(target);
                m_mana -= energy;
                m_ap = std::max(0, m_ap - ap);
                return;
            }
        }
    }
    int32_t distance = GridDistance(m_cellX, m_cellY, target->m_cellX, target->m_cellY);
    const int32_t reach = m_pResource != nullptr ? m_pResource->m_distanceAttack : 0;
    const int32_t attackCost = g_pRoleSystem != nullptr ? g_pRoleSystem->GetAttackApCost(id) : 0;
    if ((m_weaponImpacts & IMPACT_RANGED) != 0 &&
        (m_meleeImpactCount == 0 || distance - RANGED_BEYOND_REACH > reach))
    {
        if (attackCost > m_ap)
        {
            ShowLocalMessage(id, "Не хватает AP на дистанционную атаку.");
            m_ap = 0;
            return;
        }
        // One shot in five goes off without a look at who stands in the way.
        CPerson* inLine = RandomChance(LINE_OF_FIRE_CHANCE) && g_pGameServer != nullptr
                              ? g_pGameServer->FindPersonOnLine(this, target)
                              : nullptr;
        if (inLine == nullptr || !IsFriendOf(inLine))
        {
            ShowLocalMessage(id, "Будем атаковать дистанционно");
            QueueRangedAttack(target);
            return;
        }
        if (m_meleeImpactCount == 0)
        {
            ShowLocalMessage(id, "Тупое создание!!!");
            QueueApproachTarget(target, BLOCKED_SHOT_APPROACH);
            return;
        }
    }
    // A person without any blow kind strikes with none: its blow fails and ends
    // the turn.
    const int32_t kinds = std::min(m_meleeImpactCount, m_meleeImpactCapacity);
    m_impact = kinds > 0 ? m_meleeImpacts[RandomRange(0, kinds - 1)] : 0;
    if (m_castThisTurn && !IsSilenced() && m_battleSpellCount > 0 && m_battleMagicUse >= CAST_ON_CHANCE)
    {
        int32_t energy = 0;
        int32_t ap = 0;
        if (ChooseBattleSpell(target, &energy, &ap) < 0)
        {
            m_ap = 0;
            return;
        }
    }
    int32_t cost = EstimateWalkCost(target->m_cellX, target->m_cellY, 0);
    for (int32_t tried = 0; cost == -1 && g_aiTargets.m_count > 0 && tried < MAX_TARGET_REPLACEMENTS; ++tried)
    {
        ShowLocalMessage(id, FormatTemp("Путь не найден(%d), берем следующую цель", target->m_state.m_id));
        target = TakeFallbackTarget();
        distance = GridDistance(m_cellX, m_cellY, target->m_cellX, target->m_cellY);
        cost = EstimateWalkCost(target->m_cellX, target->m_cellY, 0);
    }
    if (cost == -1)
    {
        ShowLocalMessage(id, FormatTemp("Путь не найден(%d)", target->m_state.m_id));
        m_ap = 0;
        return;
    }
    const int32_t moveCost = distance <= reach ? 0 : static_cast<int32_t>(cost - 0.5 * reach);
    if (attackCost + moveCost <= m_ap)
    {
        ShowLocalMessage(id, "Рукопашный бой");
        QueueMeleeAttack(target);
        return;
    }
    if (distance > reach)
        QueueApproachTarget(target, reach);
    else
        m_ap = 0;
}

int32_t CPerson::ChooseBattleSpell(const CPerson* target, int32_t* energy, int32_t* actionPoints)
{
    int32_t candidates[20];
    int32_t energies[20];
    int32_t costs[20];
    int32_t count = 0;
    const int32_t id = m_state.m_id;
    const int32_t spells = std::min(m_battleSpellCount, m_battleSpellCapacity);
    for (int32_t i = 0; i < spells && count < 20; ++i)
    {
        const SMagicRecord* spell = m_battleSpells[i].m_pMagic;
        if (spell == nullptr || g_pRoleSystem == nullptr)
            continue;
        const int32_t needEnergy = g_pRoleSystem->GetSpellEnergyCost(id, spell);
        const int32_t needAp = g_pRoleSystem->GetSpellApCost(id, spell);
        if (needEnergy > m_mana || needAp > m_ap)
            continue;
        if (spell->m_radiusDamage != 0 && target != nullptr && g_pGameServer != nullptr)
        {
            const int32_t radius =
                spell->m_radiusDamage +
                ((spell->m_modeFlags & MAGIC_PLAY_SIMPLE) == 0 ? AREA_SPREAD_NOT_SIMPLE : 0);
            bool friendNear = false;
            g_pGameServer->Objects().ForEach(
                [&](CServerObject& object)
                {
                    const CPerson* other = FromObject(&object);
                    if (friendNear || other == nullptr || other == target || !IsAlive(other))
                        return;
                    // The caster itself counts: its own tribe is a friend.
                    if (Relation(m_tribe, other->m_tribe) > EVIL &&
                        GridDistance(other->m_cellX, other->m_cellY, target->m_cellX, target->m_cellY) <
                            radius)
                        friendNear = true;
                });
            if (friendNear)
            {
                ShowLocalMessage(id, "В данном случае применять площадное заклинание нельзя");
                continue;
            }
        }
        candidates[count] = i;
        energies[count] = needEnergy;
        costs[count] = needAp;
        ++count;
    }
    if (count == 0)
        return -1;
    const int32_t pick = RandomRange(0, count - 1);
    *energy = energies[pick];
    *actionPoints = costs[pick];
    return candidates[pick];
}

int32_t CPerson::HealSelf()
{
    if (g_pRoleSystem == nullptr)
        return 0;
    const int32_t id = m_state.m_id;
    const int32_t spells = std::min(m_otherSpellCount, m_otherSpellCapacity);
    for (int32_t i = 0; i < spells; ++i)
    {
        const SMagicRecord* spell = m_otherSpells[i];
        if (spell == nullptr || (spell->m_typeFlags & FMT_HEALING) == 0)
            continue;
        const int32_t energy = g_pRoleSystem->GetSpellEnergyCost(id, spell);
        const int32_t ap = g_pRoleSystem->GetSpellApCost(id, spell);
        if (energy > m_mana || ap > m_ap)
            continue;
        // The heal is tried again at every frame of the turn: one the body cannot
        // start now must neither take mana and action points each time nor turn a
        // blow under way into a spell.
        if (!MayStartCast(*this))
            return 0;
        m_spellName.Assign(spell->m_name.c_str());
        m_impact = IMPACT_MAGIC;
        ShowLocalMessage(id, "Надо лечиться...");
        QueueCast(this);
        m_ap = std::max(0, m_ap - ap);
        m_mana -= energy;
        return 1;
    }
    return 0;
}

SCellPoint CPerson::FindThreatCell() const
{
    for (int32_t i = 0; i < m_seenCount && i < m_seenCapacity; ++i)
    {
        if (m_seen[i].m_relation >= HOSTILE_BELOW)
            continue;
        const CPerson* other = FindById(m_seen[i].m_id);
        if (other != nullptr && !other->m_isZombie)
            return SCellPoint{other->m_cellX, other->m_cellY};
    }
    return SCellPoint{0, 0};
}

void CPerson::Flee()
{
    if (m_ap <= FLEE_MIN_AP)
    {
        m_ap = 0;
        return;
    }
    const SCellPoint threat = FindThreatCell();
    int32_t found = 0;
    if (g_pPathFinder != nullptr)
    {
        m_pathRequest.m_fromX = m_cellX;
        m_pathRequest.m_fromY = m_cellY;
        m_pathRequest.m_toX = threat.x;
        m_pathRequest.m_toY = threat.y;
        m_pathRequest.m_goalOccupantId = -1;
        UnmarkCells();
        found = g_pPathFinder->FindFleePath(&m_pathRequest, FLEE_COST_LIMIT);
        MarkCells();
    }
    // Walking spends the action points it keeps.
    if (found)
        QueueGoTo(m_pathRequest.m_toX, m_pathRequest.m_toY, false);
    else
        m_ap = 0;
}
