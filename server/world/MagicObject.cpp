// Magic effect objects: the spell taken and given back, the flight path, and the
// frame that waits, applies the spell once, hands over a projectile's blow, gives
// the turn back when nobody was hit, renews a lasting effect and finishes.
#include "server/world/MagicObject.h"

#include "runtime/CVarList.h"
#include "runtime/api/MagicDataContainer.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/TurnManager.h"
#include "server/world/Person.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
CMagicDataContainer* MagicData()
{
    return g_pEngine != nullptr ? g_pEngine->m_pMagicData : nullptr;
}

int32_t IntOf(const CCVar* var, int32_t fallback)
{
    return var != nullptr ? var->m_nValue : fallback;
}

// Integer division by these turns the end point in pixels into a cell for ApplyArea: x 130, y 95
// gives cell 10, 10.
constexpr int32_t PIXELS_PER_CELL_X = 12;
constexpr int32_t PIXELS_PER_CELL_Y = 9;
} // namespace

CMagicObject::CMagicObject()
{
    m_state.m_values[0] = 0;
}

CMagicObject::~CMagicObject()
{
    CMagicDataContainer* magic = MagicData();
    if (m_pSpell != nullptr && magic != nullptr)
        magic->ReleaseMagic(m_pSpell->m_name.c_str());
}

CMagicObject* CMagicObject::FromObject(CServerObject* object)
{
    if (object == nullptr || (object->m_state.m_type & 0x3e) != OBJECT_MAGIC)
        return nullptr;
    return dynamic_cast<CMagicObject*>(object);
}

// A failed call leaves the object as it was. Call it once per object, since the destructor gives
// back one spell, and before SetTrajectory, which needs m_pSpell and the absolute ground line
// stored here.
bool CMagicObject::Setup(int32_t spellId, int32_t id, int32_t groundY)
{
    CMagicDataContainer* magic = MagicData();
    SMagicRecord* spell = magic != nullptr ? magic->AcquireMagic(spellId) : nullptr;
    if (spell == nullptr)
        return false;
    m_pSpell = spell;
    m_pVisual = &spell->m_visual;
    m_lifeTime = spell->m_visual.m_time;
    m_state.m_id = id;
    m_state.m_hSprite = spellId;
    m_state.m_values[3] = groundY;
    m_isArea = spell->m_radiusDamage != 0 ? 1 : 0;
    return true;
}

void CMagicObject::SetTrajectory(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY)
{
    m_state.m_x = toX;
    m_state.m_y = toY;
    m_state.m_values[1] = fromX;
    m_state.m_values[2] = fromY;
    // Setup left the absolute ground line here: ground 500 and end y 420 leave 80. A second call
    // would subtract again, so this runs once per Setup.
    m_state.m_values[3] -= toY;
    if (m_pSpell == nullptr || m_pSpell->m_speedCorrecting == 0.0f)
        return;
    const double dx = static_cast<double>(toX) - fromX;
    const double dy = static_cast<double>(toY) - fromY;
    // The length loses its fraction before the factor is applied: a way of 300 by 400 is 500 long,
    // and a factor of 2 makes it 1000 ms.
    const double length = std::trunc(std::sqrt(dx * dx + dy * dy));
    const auto time = static_cast<int32_t>(m_pSpell->m_speedCorrecting * static_cast<float>(length));
    m_lifeTime = time;
    // The client library draws the flight from the shared visual: its total time
    // and the time of every part of each phase.
    m_pVisual->m_time = time;
    for (SMagicPhase& phase : m_pVisual->m_phases)
        for (SMagicPhaseItem& item : phase.m_items)
            item.m_segments[1].m_value[0] = time;
}

void CMagicObject::Launch(uint32_t delayMs)
{
    m_startTime = g_frameTime;
    m_delay = delayMs;
    m_removeTime = 0;
    if (delayMs != 0)
        m_state.m_values[0] = -1;
}

int32_t CMagicObject::IsActive() const
{
    return m_isZombie == 0 && m_pSpell != nullptr && (m_pSpell->m_typeFlags & FMT_IS_EFFECT) == 0 ? 1 : 0;
}

void CMagicObject::SetBlow(const SDamageRecord& blow)
{
    m_blowRecord = blow;
    m_hasBlow = 1;
}

void CMagicObject::Deliver(int32_t targetId, const SDamageRecord& record)
{
    if (g_pGameServer == nullptr)
        return;
    CPerson* person = CPerson::FromObject(g_pGameServer->Objects().Get(targetId));
    if (person != nullptr && person->m_isZombie == 0)
        person->ReceiveDamage(&record);
}

// m_record.m_target must be set beforehand. A target that is gone or finished ends this without
// resuming the turn; without a role system the record is delivered as it stands.
void CMagicObject::ResolveAndDeliver()
{
    if (g_pGameServer == nullptr)
        return;
    CPerson* person = CPerson::FromObject(g_pGameServer->Objects().Get(m_record.m_target));
    if (person == nullptr || person->m_isZombie != 0)
        return;
    if (g_pRoleSystem != nullptr)
        g_pRoleSystem->ResolveSpellHit(m_pSpell, &m_record);
    person->ReceiveDamage(&m_record);
}

void CMagicObject::ResumeTurn()
{
    if (g_pTurnManager != nullptr)
        g_pTurnManager->Resume(0);
}

void CMagicObject::Update()
{
    const uint32_t now = g_frameTime;
    // A paused game stands the effect's clock still; the pause's length moves its
    // start and removal afterwards.
    if (IntOf(gv_pause, 0) != 0)
    {
        // Zero in both fields means no pause is running, so the first paused frame fixes the start
        // and later ones just lengthen m_pausedFor.
        if (m_pausedFor == 0 && m_pauseStart == 0)
            m_pauseStart = now;
        m_pausedFor = now - m_pauseStart;
        return;
    }
    if (m_pauseStart != 0 || m_pausedFor != 0)
    {
        // With a start of 1000 and a pause seen from 4000 to 6000, the start becomes 3000, so at
        // 6016 the elapsed time is 3016 instead of 5016.
        m_startTime += m_pausedFor;
        if (m_removeTime != 0)
            m_removeTime += m_pausedFor;
        m_pausedFor = 0;
        m_pauseStart = 0;
    }

    if (m_delay != 0)
    {
        if (now - m_startTime < m_delay)
        {
            m_state.m_values[0] = -1;
            return;
        }
        m_delay = 0;
        // The clock restarts when the wait ends, so the delay counts toward neither the
        // application time nor the life span.
        m_startTime = now;
    }

    if (m_isZombie != 0)
    {
        if (m_removeTime != 0 && m_removeTime < now && g_pGameServer != nullptr)
            g_pGameServer->Objects().QueueRemoval(m_state.m_id);
        return;
    }
    if (m_pSpell == nullptr)
        return;

    const uint32_t elapsed = now - m_startTime;
    m_state.m_values[0] = static_cast<int32_t>(elapsed);
    const int64_t timeApply = m_pSpell->m_timeApply;
    const bool lasting = (m_pSpell->m_typeFlags & FMT_IS_EFFECT) != 0;

    if (m_renew != 0 && static_cast<int64_t>(elapsed) > timeApply)
    {
        // Cleared before the cast, so this object asks for one renewal and not for another in the
        // next frame.
        m_renew = 0;
        if (g_pGameServer != nullptr)
            g_pGameServer->CastEffect(m_techName.c_str(), m_pSpell->m_name.c_str(), m_state.m_x, m_state.m_y);
    }

    // An application time of 0 leaves the hit to the end of the life span. This step precedes the
    // end test, so a long frame that passes both times still applies the spell first.
    if (m_applied == 0 && timeApply != 0 && static_cast<int64_t>(elapsed) > timeApply && !lasting)
    {
        m_applied = 1;
        if (m_isArea == 0)
        {
            if (m_record.m_target == -1)
                ResumeTurn();
            else
            {
                ResolveAndDeliver();
                // Marks the target as served: the end of the life span then resumes the turn and
                // neither hits the person again nor hands over a blow.
                m_record.m_target = -1;
            }
        }
        else if (ApplyArea(m_state.m_x / PIXELS_PER_CELL_X, m_state.m_y / PIXELS_PER_CELL_Y) == 0)
            ResumeTurn();
    }

    if (static_cast<int64_t>(elapsed) < m_lifeTime)
        return;
    m_isZombie = 1;
    m_removeTime = now + static_cast<uint32_t>(IntOf(zombie_time, 3000));
    if (lasting)
        return;
    // -1 stands for no target as well as for one already served above. After an area hit the field
    // still names the last person hit, so the turn is not resumed here.
    if (m_record.m_target == -1)
        ResumeTurn();
    if ((m_pSpell->m_typeFlags & FMT_IS_WEAPON) != 0 && m_hasBlow != 0)
    {
        if (m_damageTargetId != -1)
            m_blowRecord.m_target = m_damageTargetId;
        // The spell's own record decides whether the blow is handed over; the blow's target
        // decides who gets it.
        if (m_record.m_target != -1)
            Deliver(m_blowRecord.m_target, m_blowRecord);
    }
    else if (timeApply == 0 && m_record.m_target != -1)
        ResolveAndDeliver();
}

int32_t CMagicObject::ApplyArea(int32_t cellX, int32_t cellY)
{
    if (g_pGameServer == nullptr || m_pSpell == nullptr)
        return 0;
    int32_t hit = 0;
    const int32_t radius = m_pSpell->m_radiusDamage;
    g_pGameServer->Objects().ForEach(
        [&](CServerObject& object)
        {
            CPerson* person = CPerson::FromObject(&object);
            if (person == nullptr || person->m_isZombie != 0 || person->m_personState == PERSON_STATE_DIE)
                return;
            const int32_t dx = std::abs(cellX - person->m_cellX);
            const int32_t dy = std::abs(cellY - person->m_cellY);
            // The longer axis plus 0.375 of the shorter approximates the straight distance,
            // fraction dropped: 4 by 3 cells gives 5.125, so 5. The radius itself lies outside:
            // radius 5 misses that person, radius 6 hits.
            const auto distance = static_cast<int32_t>(static_cast<float>(std::max(dx, dy)) +
                                                       0.375f * static_cast<float>(std::min(dx, dy)));
            if (distance >= radius)
                return;
            // One record serves the whole sweep, so the target must be set before ResolveSpellHit
            // for each person; the last one hit stays in it after the return.
            m_record.m_target = person->m_state.m_id;
            if (g_pRoleSystem != nullptr)
                g_pRoleSystem->ResolveSpellHit(m_pSpell, &m_record);
            person->ReceiveDamage(&m_record);
            hit = 1;
        });
    return hit;
}
