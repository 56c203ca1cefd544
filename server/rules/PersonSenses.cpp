// The senses of a person the computer controls: whom the scan finds around it,
// the debug drawing of what it perceives, and its short memory of the persons it
// perceived, timed by the game clock's running time so that nothing is forgotten
// while the clock stands (turn-based mode).
#include "server/world/Person.h"

#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/Tribes.h"

namespace
{
// A person not perceived again for longer than this is forgotten.
constexpr uint32_t MEMORY_SPAN_MS = 10000;
// Sight and hearing radii are in cells; the debug drawing is in pixels.
constexpr int32_t PIXELS_PER_RADIUS_UNIT = 12;
constexpr float SIGHT_SECTOR_DEGREES = 140.246f;

// Debug colours as 0x00RRGGBB.
constexpr uint32_t COLOUR_GREEN = 0x0000ff00;
constexpr uint32_t COLOUR_RED = 0x00ff0000;

int32_t ReadInt(const CCVar* var, int32_t otherwise = 0)
{
    return var != nullptr ? var->m_nValue : otherwise;
}

uint32_t RunTime()
{
    return g_pGameClock != nullptr ? g_pGameClock->GetRunTime() : 0;
}
} // namespace

float CPerson::GetFacingAngle() const
{
    // The sector starts 70.123 degrees before the facing's own angle, 90 + 45 x
    // direction, so that the facing lies in its middle.
    static constexpr float ANGLES[8] = {19.877f,  64.877f,  109.877f, 154.877f,
                                        199.877f, 244.877f, -70.123f, -25.123f};
    const int32_t direction = GetCoarseDirection();
    return direction >= 0 && direction < 8 ? ANGLES[direction] : 0.0f;
}

void CPerson::UpdateSenses()
{
    if (ReadInt(ai_see) == 0)
        return;
    if (g_pGameServer != nullptr)
        g_pGameServer->ScanForEnemies(this);
    if (ReadInt(r_senses_show) != 0)
        for (int32_t i = 0; i < m_seenCount; ++i)
            if (const CPerson* other = FindById(m_seen[i].m_id))
                ClientDebugLine(m_state.m_x + 1, m_state.m_y + 1, other->m_state.m_x - 1,
                                other->m_state.m_y - 1, m_seen[i].m_heard ? COLOUR_RED : COLOUR_GREEN);
    if (ReadInt(r_senses_limits_show) != 0)
    {
        ClientDebugCircle(m_state.m_x, m_state.m_y, m_radiusHear * PIXELS_PER_RADIUS_UNIT, COLOUR_RED);
        const float start = GetFacingAngle();
        ClientDebugSector(m_state.m_x, m_state.m_y, m_radiusSee * PIXELS_PER_RADIUS_UNIT, start,
                          start + SIGHT_SECTOR_DEGREES, COLOUR_GREEN);
    }
    for (int32_t i = 0; i < m_seenCount && i < m_seenCapacity; ++i)
        RememberPerson(m_seen[i]);
    ForgetPersons();
    PickRememberedTarget();
}

void CPerson::RememberPerson(const SSeenPerson& entry)
{
    const CPerson* other = FindById(entry.m_id);
    for (int32_t i = 0; i < m_memoryCount; ++i)
    {
        SRememberedPerson& known = m_memory[i];
        if (known.m_id != entry.m_id)
            continue;
        // A dead body keeps the place and time it was last perceived alive.
        if (other != nullptr && !other->m_isZombie)
        {
            known.m_cellX = other->m_cellX;
            known.m_cellY = other->m_cellY;
            known.m_time = RunTime();
        }
        return;
    }
    if (other == nullptr || other->m_isZombie || other->m_hp <= 0 || m_memoryCount >= m_memoryCapacity)
        return;
    m_memory[m_memoryCount++] = SRememberedPerson{entry.m_id, other->m_cellX, other->m_cellY, RunTime()};
}

void CPerson::ForgetPersons()
{
    const uint32_t now = RunTime();
    int32_t kept = 0;
    for (int32_t i = 0; i < m_memoryCount; ++i)
    {
        const SRememberedPerson& known = m_memory[i];
        if (g_pGameServer == nullptr || !g_pGameServer->Objects().IsUsed(known.m_id) ||
            now - known.m_time > MEMORY_SPAN_MS)
            continue;
        m_memory[kept++] = known;
    }
    m_memoryCount = kept;
}

void CPerson::PickRememberedTarget()
{
    for (int32_t i = 0; i < m_memoryCount; ++i)
    {
        const CPerson* other = FindById(m_memory[i].m_id);
        if (other == nullptr || other->m_isZombie)
            return;
        const ERelation relation =
            g_pTribes != nullptr ? g_pTribes->GetRelation(m_tribe, other->m_tribe) : NEUTRAL;
        if (relation == VERY_EVIL || relation == EVIL)
        {
            m_seekTargetId = m_memory[i].m_id;
            return;
        }
        // A hurt friend is sought too, unless an enemy comes later.
        if ((relation == GOOD || relation == VERY_GOOD) && other->m_wasHurt)
            m_seekTargetId = m_memory[i].m_id;
    }
}
