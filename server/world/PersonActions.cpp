// The order queue: its entries and conditions, the talk, dialog and container
// commands, and the names of states and conditions for logs.
#include "server/world/PersonActions.h"

#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameServer.h"
#include "server/core/LogFile.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/script/DialogServer.h"
#include "server/world/Door.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"
#include "server/world/PersonLinks.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Grid distance in whole cells: max + 3/8 of min, truncated.
int32_t GridDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int32_t dx = std::abs(x1 - x0);
    const int32_t dy = std::abs(y1 - y0);
    return std::max(dx, dy) + (3 * std::min(dx, dy)) / 8;
}

} // namespace

void CPersonActions::Bind(CPerson* owner)
{
    m_pOwner = owner;
    m_current.m_condition = AC_NONE;
    if (owner != nullptr)
        owner->m_animDone = owner->m_walkDone = owner->m_rotateDone = owner->m_reachedPerson = 0;
}

bool CPersonActions::Push(int32_t condition, int32_t command, int32_t arg1, int32_t arg2)
{
    // A full ring would overwrite the entry that starts next.
    if (m_write - m_read >= CAPACITY)
        return false;
    SPersonAction& entry = m_entries[m_write & (CAPACITY - 1)];
    entry.m_condition = condition;
    entry.m_command = command;
    entry.m_arg1 = arg1;
    entry.m_arg2 = arg2;
    ++m_write;
    return true;
}

void CPersonActions::Clear()
{
    m_write = m_read;
    m_current.m_condition = AC_NONE;
}

int32_t CPersonActions::IsConditionMet() const
{
    const CPerson* owner = m_pOwner;
    if (owner == nullptr)
        return 1;
    switch (m_current.m_condition)
    {
    case AC_ANIM_DONE:
        return owner->m_animDone != 0;
    case AC_END_POINT:
        return owner->m_walkDone != 0;
    case AC_ROTATE:
        return owner->m_rotateDone != 0;
    case AC_GOTO_PERSON:
        return owner->m_reachedPerson != 0 || GridDistance(owner->m_cellX, owner->m_cellY, owner->m_goalX,
                                                           owner->m_goalY) <= owner->m_approachReach;
    default:
        return 1;
    }
}

void CPersonActions::Process()
{
    if (m_pOwner == nullptr || !IsConditionMet() || IsEmpty())
        return;
    m_current = m_entries[m_read & (CAPACITY - 1)];
    bool done = true;
    switch (m_current.m_command)
    {
    case PERSON_COMMAND_TALK:
        done = RunTalk();
        break;
    case PERSON_COMMAND_OPEN_DIALOG:
        done = RunOpenDialog();
        break;
    case PERSON_COMMAND_OPEN_CONTAINER:
        done = RunOpenContainer();
        break;
    case PERSON_COMMAND_USE_DOOR:
        RunUseDoor();
        break;
    default:
        done = m_pOwner->SetState(m_current.m_command, m_current.m_arg1, m_current.m_arg2) != 0;
        break;
    }
    // A clear during the entry (a refused attack, a released partner) has emptied
    // the queue already.
    if (done && m_write != m_read)
        ++m_read;
}

bool CPersonActions::RunTalk()
{
    CPerson* owner = m_pOwner;
    // Only a person talks: an id that another kind took since names no partner.
    CPerson* partner = CPerson::FindById(owner->m_partnerId);
    if (partner == nullptr)
        return true;
    partner->m_tradeMode = owner->m_tradeMode;
    if (owner->m_tradeMode == 0)
    {
        if (partner->m_dialogName.empty())
        {
            ClientPrint("У персонажа \"%s\" отсутствует диалог.", partner->m_techName.c_str());
            owner->ReleaseTalkPartner();
            return true;
        }
        partner->QueueFacePoint(owner->m_state.m_x, owner->m_state.m_y);
    }
    partner->m_talking = 1;
    partner->m_actions.Push(AC_NONE, PERSON_COMMAND_OPEN_DIALOG, owner->m_state.m_id, 0);
    return true;
}

// The door of the entry turns to its other state when it allows the change now.
void CPersonActions::RunUseDoor()
{
    CDoor* door = g_pGameServer != nullptr ? CDoor::FromObject(g_pGameServer->Objects().Get(m_current.m_arg1))
                                           : nullptr;
    if (door != nullptr && door->MayToggle())
        door->SetOpen(door->IsOpen() ? 0 : 1);
}

bool CPersonActions::RunOpenDialog()
{
    CPerson* owner = m_pOwner;
    if (owner->m_tradeMode == 0)
    {
        if (g_pDialogServer != nullptr)
            g_pDialogServer->StartDialog(m_current.m_arg1, owner->m_state.m_id);
    }
    else
        TalkToPerson(m_current.m_arg1, owner->m_state.m_id);
    return true;
}

bool CPersonActions::RunOpenContainer()
{
    CPerson* owner = m_pOwner;
    const bool cheats = sv_cheats != nullptr && sv_cheats->m_nValue != 0;
    // The cost is asked for but not taken: opening is free once affordable.
    if (!cheats && IsTurnBasedNow() && g_pRoleSystem != nullptr &&
        owner->m_ap < g_pRoleSystem->GetActionCost(owner->m_state.m_id) - 5)
        return true;
    OpenObject(m_current.m_arg1, m_current.m_arg2);
    return true;
}

const char* GetPersonStateName(int32_t state)
{
    static const char* const NAMES[] = {
        "PERSON_STATE_RT_STAY",
        "PERSON_STATE_TB_STAY",
        "PERSON_STATE_RT_FUN",
        "PERSON_STATE_TB_FUN",
        "PERSON_STATE_GO",
        nullptr,
        "PERSON_STATE_START_ATTACK",
        "PERSON_STATE_STOP_ATTACK",
        "PERSON_STATE_ATTACK_0",
        "PERSON_STATE_ATTACK_1",
        "PERSON_STATE_ATTACK_2",
        "PERSON_STATE_ATTACK_3",
        "PERSON_STATE_CAST",
        "PERSON_STATE_SUFFER",
        "PERSON_STATE_DIE",
        "PERSON_STATE_IDLE",
        "PERSON_STATE_SET_DIRECTION",
    };
    // The run state has no name of its own.
    if (state >= 0 && state < static_cast<int32_t>(sizeof(NAMES) / sizeof(NAMES[0])) &&
        NAMES[state] != nullptr)
        return NAMES[state];
    return "Unknown state!";
}

const char* GetActionConditionName(int32_t condition)
{
    static const char* const NAMES[] = {"AC_NONE", "AC_ANIM_DONE", "AC_END_POINT", "AC_ROTATE",
                                        "AC_GOTO_PERSON"};
    if (condition >= 0 && condition < static_cast<int32_t>(sizeof(NAMES) / sizeof(NAMES[0])))
        return NAMES[condition];
    return "Unknown condition!";
}

// --- the order helpers of a person ---

void CPerson::QueueGoTo(int32_t x, int32_t y, bool run)
{
    m_actions.Clear();
    m_actions.Push(AC_END_POINT, run ? PERSON_STATE_RUN : PERSON_STATE_GO, x, y);
    m_actions.Push(AC_NONE, g_stayState, 0, 0);
}

void CPerson::QueueFacePoint(int32_t px, int32_t py)
{
    m_actions.Push(AC_ROTATE, PERSON_STATE_SET_DIRECTION,
                   DirectionToPoint(static_cast<float>(px), static_cast<float>(py)), 0);
    m_resumeAnimation = g_stayAnimation;
}

void CPerson::QueueFaceDirection(int32_t fineDirection)
{
    m_actions.Push(AC_ROTATE, PERSON_STATE_SET_DIRECTION, fineDirection, 0);
    m_resumeAnimation = g_stayAnimation;
}

int32_t CPerson::ApproachStep(int32_t x, int32_t y)
{
    if (GridDistance(m_cellX, m_cellY, x, y) <= m_approachReach)
    {
        m_walkDone = 1;
        return 0;
    }
    m_actions.Push(AC_GOTO_PERSON, PERSON_STATE_GO, x, y);
    return 1;
}

void CPerson::QueueApproachTarget(const CPerson* target, int32_t reach)
{
    m_rotateDone = 0;
    m_walkDone = 0;
    m_approachReach = reach;
    m_actions.Clear();
    if (ApproachStep(target->m_cellX, target->m_cellY) == 0)
        QueueFacePoint(target->m_state.m_x, target->m_state.m_y);
    m_actions.Push(AC_NONE, g_stayState, 0, 0);
}

namespace
{
// Blows are ordered only to a person that stands or walks.
bool MayStartBlow(const CPerson& person)
{
    return person.m_currentAnimation == g_stayAnimation || person.m_currentAnimation == g_walkAnimation;
}

// The attack state of the blow, or -1 when the person cannot strike so (no attack
// animation, a weapon that cannot deal the blow): the reason goes to the console,
// the order fails with nothing queued, and in turn-based mode the person's turn
// ends, so that the round goes on.
int32_t AttackStateOrFail(CPerson& person, uint32_t impact)
{
    try
    {
        return ChooseAttackState(person.m_state.m_id, impact);
    }
    catch (const CException& failure)
    {
        ClientPrint("%s", failure.GetMessage());
    }
    if (IsTurnBasedNow() && TurnIsOf(person.m_state.m_id))
        person.EndTurn();
    return -1;
}
} // namespace

void CPerson::QueueMeleeAttack(const CPerson* target)
{
    if (!MayStartBlow(*this))
        return;
    if (IsClientPerson(m_state.m_id))
    {
        switch (GetClientImpact(FindClientByPersonId(m_state.m_id)))
        {
        case 0:
            m_impact = IMPACT_HACKING;
            break;
        case 1:
            m_impact = IMPACT_CRUSHING;
            break;
        case 2:
            m_impact = IMPACT_PRICKING;
            break;
        default:
            break;
        }
    }
    const int32_t attack = AttackStateOrFail(*this, static_cast<uint32_t>(m_impact));
    if (attack < 0)
        return;
    TurnMarkStart();
    QueueApproachTarget(target, m_pResource != nullptr ? m_pResource->m_distanceAttack : 0);
    m_actions.Push(AC_ANIM_DONE, attack, 0, 0);
    m_attackTargetId = target->m_state.m_id;
    TurnSuspend();
}

void CPerson::QueueRangedAttack(const CPerson* target)
{
    if (!MayStartBlow(*this))
        return;
    m_impact = IMPACT_RANGED;
    const int32_t attack = AttackStateOrFail(*this, IMPACT_RANGED);
    if (attack < 0)
        return;
    TurnMarkStart();
    m_rotateDone = 0;
    m_walkDone = 0;
    m_actions.Clear();
    QueueFacePoint(target->m_state.m_x, target->m_state.m_y);
    m_actions.Push(AC_ANIM_DONE, attack, 0, 0);
    m_attackTargetId = target->m_state.m_id;
    TurnSuspend();
    if (m_pLog != nullptr)
        m_pLog->Printf("Start pause\n");
}

void CPerson::QueueCast(const CPerson* target)
{
    if (!MayStartBlow(*this))
        return;
    TurnMarkStart();
    m_rotateDone = 0;
    m_walkDone = 0;
    m_actions.Clear();
    if (target != this)
        QueueFacePoint(target->m_state.m_x, target->m_state.m_y);
    m_actions.Push(AC_ANIM_DONE, PERSON_STATE_CAST, 0, 0);
    m_attackTargetId = target->m_state.m_id;
    TurnSuspend();
    if (m_pLog != nullptr)
        m_pLog->Printf("Start pause\n");
}

// --- a click on another object ---

namespace
{
// The cell a person walks to for an item pile: the pile's own, or for a pile the
// free-cell search placed, the cell beside it on the person's side, else the
// first diagonal neighbour the body fits on.
SCellPoint PileGoal(CPerson& person, const CServerObject& pile)
{
    const int32_t x = pile.m_state.m_x;
    const int32_t y = pile.m_state.m_y;
    SCellPoint goal{x, y};
    if (pile.m_state.m_animation != 1)
        return goal;
    auto toward = [](int32_t from, int32_t to) { return to > from ? 1 : (to < from ? -1 : 0); };
    goal = SCellPoint{x + toward(x, person.m_cellX), y + toward(y, person.m_cellY)};
    if (g_pPathFinder == nullptr || !g_pPathFinder->IsFootprintBlocked(goal.x, goal.y, &person.m_pathRequest))
        return goal;
    const SCellPoint diagonals[4] = {{x - 1, y - 1}, {x + 1, y - 1}, {x - 1, y + 1}, {x + 1, y + 1}};
    for (const SCellPoint& cell : diagonals)
        if (!g_pPathFinder->IsFootprintBlocked(cell.x, cell.y, &person.m_pathRequest))
            return cell;
    return goal;
}
} // namespace

void CPerson::UseObject(CServerObject* target)
{
    if (target == nullptr)
        return;
    const int32_t kind = target->m_state.m_type & 0x3e;
    const int32_t id = m_state.m_id;
    if (kind == OBJECT_PERSON)
    {
        CPerson* other = FromObject(target);
        if (other == nullptr)
            return;
        if (!IsTurnBasedNow())
        {
            // Talk or trade: walk up within 8 units, turn, and talk.
            if (other == this)
                return;
            ReleaseTalkPartner();
            const int32_t client = FindClientByPersonId(id);
            const SClientSlot* slot =
                client >= 0 && g_pGameServer != nullptr ? g_pGameServer->Clients().Get(client) : nullptr;
            if (slot != nullptr && slot->m_clientMode == 16)
                m_tradeMode = 1;
            else
            {
                m_tradeMode = 0;
                if (g_pDialogServer != nullptr && g_pDialogServer->m_open)
                    return;
            }
            m_partnerId = other->m_state.m_id;
            other->m_busy = 1;
            m_actions.Clear();
            other->SetState(g_stayState, 0, 0);
            other->m_savedFacing = other->m_state.m_direction;
            QueueApproachTarget(other, 8);
            m_actions.Push(AC_NONE, PERSON_COMMAND_TALK, 0, 0);
            return;
        }
        // Turn-based mode: a click on a person is an attack.
        if (other->PersonType() == PERSON_TYPE_CHILD)
        {
            ShowLocalMessage(other->m_state.m_id, "Детей нельзя обижать!");
            return;
        }
        if (g_pRoleSystem != nullptr && g_pRoleSystem->GetAttackApCost(id) > m_ap)
        {
            SendGameEvent(GAME_EVENT_NO_AP, "", m_clientIndex);
            return;
        }
        static const uint32_t CHOICE_BITS[4] = {IMPACT_HACKING, IMPACT_CRUSHING, IMPACT_PRICKING,
                                                IMPACT_RANGED};
        const int32_t choice = GetClientImpact(FindClientByPersonId(id));
        uint32_t mask = 0;
        if (choice < 0 || choice > 3 || g_pRoleSystem == nullptr ||
            !g_pRoleSystem->GetImpacts(id, &mask, -1) || (mask & CHOICE_BITS[choice]) == 0)
            return;
        if (choice < 3)
        {
            if (other != this)
                QueueMeleeAttack(other);
            return;
        }
        // A ranged blow needs the range of the weapon in hand, which comes with the
        // items' own records: none is known, and no shot is ordered.
        return;
    }
    if (kind != OBJECT_ITEM && kind != OBJECT_TRIGGER && kind != OBJECT_DOOR)
        return;
    ReleaseTalkPartner();
    m_rotateDone = 0;
    m_walkDone = 0;
    m_actions.Clear();
    if (kind == OBJECT_ITEM)
    {
        const SCellPoint goal = PileGoal(*this, *target);
        m_actions.Push(AC_END_POINT, PERSON_STATE_GO, goal.x, goal.y);
        m_actions.Push(AC_NONE, PERSON_COMMAND_OPEN_CONTAINER, m_clientIndex, target->m_state.m_id);
        return;
    }
    SCellPoint cell{};
    if (!FindApproachCell(target, m_cellX, m_cellY, &cell))
        return;
    if (cell.x != m_cellX || cell.y != m_cellY)
        m_actions.Push(AC_END_POINT, PERSON_STATE_GO, cell.x, cell.y);
    if (kind == OBJECT_TRIGGER)
        m_actions.Push(AC_NONE, PERSON_COMMAND_OPEN_CONTAINER, m_clientIndex, target->m_state.m_id);
    else
        m_actions.Push(AC_NONE, PERSON_COMMAND_USE_DOOR, target->m_state.m_id, 0);
}
