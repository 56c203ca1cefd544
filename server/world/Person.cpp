// The person: construction, its frame (pause, hostility flags, death, expiry, a
// failed walk, then the player's or the computer's branch), turns and action
// points, the attack cost check, its network state, death and release.
#include "server/world/Person.h"

#include "runtime/Allocation.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/FormatTemp.h"
#include "runtime/api/IAttackSounds.h"
#include "runtime/api/ItemSpecials.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameServer.h"
#include "server/core/LogFile.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/Tribes.h"
#include "server/rules/TurnManager.h"
#include "server/script/DialogServer.h"
#include "server/world/PersonLinks.h"

#include <algorithm>
#include <cstring>

namespace
{
int32_t ReadInt(const CCVar* var, int32_t otherwise = 0)
{
    return var != nullptr ? var->m_nValue : otherwise;
}

// The frame time has reached, or passed, t (wrap-safe on the host's unsigned
// milliseconds).
bool HasReached(uint32_t t)
{
    return static_cast<int32_t>(g_frameTime - t) >= 0;
}

bool HasPassed(uint32_t t)
{
    return static_cast<int32_t>(g_frameTime - t) > 0;
}

constexpr int32_t TYPE_NOT_HOSTILE = 0x40;
constexpr int32_t TYPE_HOSTILE = 0x80;
constexpr int32_t TYPE_HAS_TURN = 0x800;
} // namespace

CPerson::CPerson()
{
    m_state.m_type = OBJECT_PERSON;
    m_isZombie = 0;
    m_removeTime = 0;
    m_seekTargetId = -1;
    // A person's role data starts empty but for the equipment inventory and the
    // client's and the party's words, which start at -1.
    m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = -1;
    for (int32_t word = ROLE_CLIENT_WORDS; word < ROLE_RECIPES; ++word)
        m_role.m_words[word] = -1;
    m_actions.Bind(this);
}

CPerson::~CPerson()
{
    // A party member deleted by any path leaves no pointer in the party list.
    PartyRemoveMember(this);
    // A person deleted without its release leaves no log open.
    delete m_pLog;
    m_pLog = nullptr;
    SysFree(m_pMonsterStats);
    m_pMonsterStats = nullptr;
}

CPerson* CPerson::FromObject(CServerObject* object)
{
    if (object == nullptr || (object->m_state.m_type & 0x3e) != OBJECT_PERSON)
        return nullptr;
    return dynamic_cast<CPerson*>(object);
}

CPerson* CPerson::FindById(int32_t id)
{
    return g_pGameServer != nullptr ? FromObject(g_pGameServer->Objects().Get(id)) : nullptr;
}

int32_t CPerson::PersonType() const
{
    return m_pResource != nullptr ? m_pResource->m_personType : PERSON_TYPE_NORMAL;
}

void CPerson::SendSound(int32_t sound)
{
    if (sound != -1)
        SendClientFx(sound);
}

// --- the frame ---

void CPerson::OnLevelEntered()
{
    m_pRoute = g_pGameServer != nullptr ? g_pGameServer->Level().FindCellGroup(m_routeName.c_str()) : nullptr;
    m_lastFrameTime = g_frameTime;
    m_routeWaitUntil = g_frameTime;
    m_nextIdleTime = g_frameTime + static_cast<uint32_t>(RandomRange(static_cast<int32_t>(m_idleDelayMin),
                                                                     static_cast<int32_t>(m_idleDelayMax)));
    m_meleeImpactCount = 0;
    if (m_controlMode == 0)
        return;
    const int32_t maxLife = g_pRoleSystem != nullptr ? g_pRoleSystem->GetMaxLife(m_state.m_id) : 0;
    m_escapeHP = static_cast<int32_t>(m_lifeEscape * 0.01 * maxLife);
    m_healHP = static_cast<int32_t>(0.01 * m_lifeHealing * maxLife);
    // Equal persons do not move in step.
    m_state.m_frame = RandomRange(0, static_cast<int32_t>(m_frameCount) - 1);
    uint32_t mask = 0;
    if (g_pRoleSystem != nullptr)
        g_pRoleSystem->GetImpacts(m_state.m_id, &mask, -1);
    m_weaponImpacts = mask;
    for (uint32_t impact : {IMPACT_CRUSHING, IMPACT_HACKING, IMPACT_PRICKING})
        if ((mask & impact) != 0 && m_meleeImpactCount < m_meleeImpactCapacity)
            m_meleeImpacts[m_meleeImpactCount++] = static_cast<int32_t>(impact);
}

void CPerson::Update()
{
    if (ReadInt(gv_pause) != 0)
    {
        m_lastFrameTime = g_frameTime;
        m_routeWaitUntil = g_frameTime;
        UpdateNetState();
        return;
    }
    m_state.m_type &= ~(TYPE_NOT_HOSTILE | TYPE_HOSTILE | TYPE_HAS_TURN);
    if (PersonType() != PERSON_TYPE_ANIMAL)
    {
        const int32_t relation = g_pTribes != nullptr ? g_pTribes->GetRelation(m_tribe, 0) : NEUTRAL;
        m_state.m_type |= relation < NEUTRAL ? TYPE_HOSTILE : TYPE_NOT_HOSTILE;
    }
    if (m_isZombie)
    {
        if (HasPassed(m_removeTime) && g_pGameServer != nullptr)
            g_pGameServer->Objects().QueueRemoval(m_state.m_id);
        UpdateNetState();
        return;
    }
    if (m_hp < 1 && m_personState != PERSON_STATE_DIE)
    {
        // The speaker of an open dialog first closes it and dies a frame later.
        if (g_pDialogServer != nullptr && g_pDialogServer->m_open &&
            g_pDialogServer->m_speakerId == m_state.m_id)
            g_pDialogServer->AbortDialog();
        else
        {
            Die();
            return;
        }
    }
    // An immortal person keeps its life; only one below 1 is set to 0.
    if (m_hasExpiry && ClockHasReached(&m_expiryTime) && (!m_immortal || m_hp < 1))
        m_hp = 0;
    if (m_pathFailed)
    {
        m_actions.Clear();
        if (TurnSuspendedActor() == m_state.m_id)
            TurnResume();
        m_pathFailed = 0;
        if (m_controlMode != 0)
            m_ap = 0;
    }
    if (m_controlMode == 0)
        UpdatePlayer();
    else
        UpdateAI();
}

void CPerson::Die()
{
    m_actions.Clear();
    SetState(PERSON_STATE_DIE, 0, 0);
    if (m_pResource != nullptr && m_pResource->m_containerAfterDie)
        DropItemPile(m_state.m_id, m_cellX, m_cellY, &m_state.m_inventoryId);
    UpdatePhysics();
    // The killer's reward: only a person takes one.
    const int32_t killer = m_lastDamage.m_attacker;
    if (FindById(killer) != nullptr)
    {
        ShareExperience(killer, m_role.m_words[ROLE_EXPERIENCE_VALUE]);
        UpdateMonsterStatistics(killer, m_pResource != nullptr ? m_pResource->m_name.c_str() : "");
    }
    SendGameEvent(GAME_EVENT_DEATH, FormatTemp("%d", m_state.m_id), -1);
    if (FindById(killer) != nullptr && g_pRoleSystem != nullptr)
        g_pRoleSystem->SetReputation(killer, g_pRoleSystem->GetReputation(killer) + m_reputationDelta);
    if (m_pResource != nullptr)
        SendSound(m_pResource->m_sounds[SOUND_DIE]);
    UpdateNetState();
}

void CPerson::UpdatePlayer()
{
    m_actions.Process();
    UpdatePhysics();
    if (IsTurnBasedNow())
    {
        SpendWalkAP();
        if (m_ap < 1 && TurnSuspendedActor() == m_state.m_id)
        {
            TurnResume();
            EndTurn();
        }
    }
    UpdateNetState();
}

void CPerson::UpdateAI()
{
    const int32_t id = m_state.m_id;
    if (!m_idleStarted && m_actions.IsEmpty() && !TurnIsOf(id) && TurnSuspendedActor() == -1 &&
        (m_animMask & (1u << PERSON_ANIMATION_TB_FUN)) != 0 && HasReached(m_nextIdleTime))
    {
        m_walkDone = m_rotateDone = m_reachedPerson = 1;
        m_actions.Clear();
        m_actions.Push(AC_ANIM_DONE, PERSON_STATE_TB_FUN, 0, 0);
        m_idleStarted = 1;
        if (m_pResource != nullptr)
            SendSound(m_pResource->m_sounds[SOUND_TB_FUN]);
    }
    // Someone walks up to talk: it waits where it stands.
    if (m_busy && !m_talking)
    {
        UpdateSenses();
        UpdatePhysics();
        UpdateNetState();
        return;
    }
    if (m_currentAnimation != PERSON_ANIMATION_RT_FUN && m_currentAnimation != PERSON_ANIMATION_TB_FUN)
        m_actions.Process();
    UpdateSenses();
    if (TurnIsOf(id) && !m_idleStarted && !m_busy && ReadInt(ai_think) != 0)
        Think();
    UpdatePhysics();
    if (IsTurnBasedNow())
        SpendWalkAP();
    UpdateNetState();
}

int32_t CPerson::SpendWalkAP()
{
    // Eight walked units cost one action point; the rest carries over.
    const int32_t units = m_walkedUnits / 8;
    if (units > 0)
    {
        m_ap = std::max(0, m_ap - units);
        m_walkedUnits -= 8 * units;
    }
    const bool ownTurn = TurnIsOf(m_state.m_id);
    if (m_ap < 1 && ownTurn)
    {
        EndTurn();
        return 0;
    }
    if (ownTurn)
        m_state.m_type |= TYPE_HAS_TURN;
    return 1;
}

void CPerson::EndTurn()
{
    m_blowCounter = 0;
    ShowLocalMessage(m_state.m_id, "Заканчиваем свой ход");
    TurnEndOf(m_state.m_id, 0);
    if (m_currentAnimation == g_walkAnimation || m_currentAnimation == PERSON_ANIMATION_RT_RUN)
    {
        // It stops where it stands.
        m_goalX = m_cellX;
        m_goalY = m_cellY;
        m_segEndX = m_state.m_x;
        m_segEndY = m_state.m_y;
        SetState(g_stayState, 0, 0);
    }
    m_actions.Clear();
    if (m_controlMode != 0)
    {
        m_ap = 0;
        m_seeking = 0;
        m_nextIdleTime =
            m_lastFrameTime + static_cast<uint32_t>(RandomRange(static_cast<int32_t>(m_idleDelayMin),
                                                                static_cast<int32_t>(m_idleDelayMax)));
    }
}

int32_t CPerson::SetState(int32_t state, int32_t a, int32_t b)
{
    if (state >= PERSON_STATE_ATTACK_0 && state <= PERSON_STATE_ATTACK_3)
    {
        const int32_t cost = g_pRoleSystem != nullptr ? g_pRoleSystem->GetAttackApCost(m_state.m_id) : 0;
        if (m_ap < cost)
        {
            // Counts as done: no blow, and the turn goes on.
            m_actions.Clear();
            TurnResume();
            return 1;
        }
        if (m_controlMode == 0)
        {
            int32_t kind = 9; // bare hands
            if (g_pRoleSystem != nullptr)
            {
                const int32_t weapon = g_pRoleSystem->GetWeaponInHand(m_state.m_id, -1);
                if (const SItemData* data = weapon >= 0 ? g_pRoleSystem->GetItemData(weapon) : nullptr)
                    kind = data->m_kind;
            }
            if (g_pEngine != nullptr && g_pEngine->m_pAttackSounds != nullptr)
                SendSound(g_pEngine->m_pAttackSounds->GetHeroAttackSound(kind, m_currentImpactChoice));
        }
        else if (m_pResource != nullptr)
            SendSound(m_pResource->m_sounds[SOUND_ATTACK_0 + (state - PERSON_STATE_ATTACK_0)]);
    }
    return CAnimObject::SetState(state, a, b);
}

void CPerson::UpdateNetState()
{
    // Turning shows the walk animation.
    m_state.m_animation =
        m_currentAnimation == PERSON_ANIMATION_SETDIRECTION ? g_walkAnimation : m_currentAnimation;
    m_state.m_values[0] = m_hp;
    m_state.m_values[1] = m_mana;
    m_state.m_values[2] = m_ap;
    m_state.m_values[3] = g_pRoleSystem != nullptr ? g_pRoleSystem->GetMaxLife(m_state.m_id) : 0;
    m_state.m_values[4] = g_pRoleSystem != nullptr ? g_pRoleSystem->GetMaxEnergy(m_state.m_id) : 0;
}

// --- death and release ---

void CPerson::OnDied()
{
    if (m_pResource == nullptr || !m_pResource->m_containerAfterDie)
        DropItemPile(-1, m_cellX, m_cellY, &m_state.m_inventoryId);
    m_isZombie = 1;
    m_removeTime = g_frameTime + static_cast<uint32_t>(ReadInt(zombie_time, 3000));
    LeaveGrid();
    if (CPerson* leader = FindById(m_leaderId))
        PartyRemoveFollower(leader, this);
    if (m_controlMode != 0)
        return;
    PartyRemoveMember(this);
    for (int32_t i = 0; i < m_followerCount && i < m_maxFollowers; ++i)
        if (CPerson* follower = FindById(m_followers[i]))
            PartyRemoveFollower(this, follower);
    ShowDeathMessage(m_clientIndex);
}

void CPerson::LeaveGrid()
{
    // Only cells that still carry this body's id are cleared: another body that
    // has walked onto them since keeps them.
    if (g_pPathFinder != nullptr)
        for (int32_t i = 0; i < m_markedCount; ++i)
            if (g_pPathFinder->GetCellOwner(m_markedCells[i].x, m_markedCells[i].y) == m_state.m_id)
                g_pPathFinder->ClearCell(m_markedCells[i].x, m_markedCells[i].y);
    m_markedCount = 0;
}

void CPerson::Release()
{
    SysFree(m_pMonsterStats);
    m_pMonsterStats = nullptr;
    for (int32_t* inventory :
         {&m_state.m_extraInventoryId, &m_state.m_inventoryId, &m_role.m_words[ROLE_EQUIPMENT_INVENTORY]})
    {
        if (*inventory != -1)
            InventoryDelete(*inventory);
        *inventory = -1;
    }
    // Only its own turn: in real time everyone "has" the turn, and ending it there
    // would start a choice of the next actor.
    TurnEndOf(m_state.m_id, 0);
    if (m_controlMode == 0 && g_pGameServer != nullptr)
        if (SClientSlot* slot = g_pGameServer->Clients().Get(m_clientIndex))
            slot->m_personId = -1;
    LeaveGrid();
    delete m_pLog;
    m_pLog = nullptr;
    IPersonData* data = g_pEngine != nullptr ? g_pEngine->m_pPersonData : nullptr;
    if (data != nullptr)
    {
        for (int32_t* sprite : {&m_state.m_hSprite, &m_hSprite2})
            if (*sprite != -1)
                data->ReleasePersonById(*sprite);
        // A resource whose name has no id is released by its name.
        if (!m_resourceByName.empty())
            data->ReleasePerson(m_resourceByName.c_str());
    }
    m_state.m_hSprite = -1;
    m_hSprite2 = -1;
    m_resourceByName.Assign("");
    m_pResource = nullptr;
}
