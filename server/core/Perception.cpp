// A person's perception of the others and the turn reset of every object: whom a
// person sees or hears from its cell and facing, the tribes' relation toward each,
// and the turn-based request a hostile one raises.
#include "server/core/GameServer.h"
#include "server/rules/Tribes.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"

#include <cmath>

namespace
{
constexpr float DIAGONAL = 0.70710677f;
// The cone's half-width: about 70 degrees on either side of the facing.
constexpr float VIEW_CONE = 0.34f;

// The facing vectors of the coarse directions, y growing downward.
constexpr float FACING[8][2] = {
    {0.0f, -1.0f},          {-DIAGONAL, -DIAGONAL}, {-1.0f, 0.0f},         {-DIAGONAL, DIAGONAL},
    {0.0f, 1.0f},           {DIAGONAL, DIAGONAL},   {1.0f, 0.0f},          {DIAGONAL, -DIAGONAL},
};

bool IsPerceivable(const CServerObject& object, const CPerson* scanner)
{
    if ((object.m_state.m_type & 0x3e) != OBJECT_PERSON || &object == scanner || object.m_isZombie)
        return false;
    return true;
}
} // namespace

void CGameServer::StartObjectTurns()
{
    m_objects.ForEach([](CServerObject& object) { object.StartTurn(); });
}

ERelation CGameServer::CheckHostility(CPerson* scanner, CPerson* other)
{
    const ERelation relation = g_pTribes != nullptr ? g_pTribes->GetRelation(scanner->m_tribe, other->m_tribe) : NEUTRAL;
    if (relation == VERY_EVIL || relation == EVIL)
        RequestTurnBased();
    return relation;
}

void CGameServer::ScanForEnemies(CPerson* scanner)
{
    scanner->m_seenCount = 0;
    const int32_t facing = scanner->GetCoarseDirection();
    for (int32_t id = m_objects.First(); id >= 0; id = m_objects.Next(id))
    {
        CServerObject* object = m_objects.Get(id);
        if (object == nullptr || !IsPerceivable(*object, scanner))
            continue;
        CPerson* other = CPerson::FromObject(object);
        if (other == nullptr)
            continue;
        const int32_t type = other->m_pResource != nullptr ? other->m_pResource->m_personType : PERSON_TYPE_NORMAL;
        if (type == PERSON_TYPE_CHILD || type == PERSON_TYPE_ANIMAL)
            continue;
        const int32_t dx = scanner->m_cellX - other->m_cellX;
        const int32_t dy = scanner->m_cellY - other->m_cellY;
        const int32_t distance =
            static_cast<int32_t>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
        if (distance > scanner->m_radiusSee)
            continue;
        bool inView = false;
        if (distance == 0)
            inView = true;
        else if (facing >= 0 && facing <= 7)
        {
            const float ox = static_cast<float>(-dx) / static_cast<float>(distance);
            const float oy = static_cast<float>(-dy) / static_cast<float>(distance);
            inView = ox * FACING[facing][0] + oy * FACING[facing][1] > VIEW_CONE;
        }
        const bool line = g_pPathFinder == nullptr ||
                          g_pPathFinder->IsLinePassable(other->m_cellX, other->m_cellY, dx, dy) != 0;
        int32_t heard = 0;
        if (inView && line)
            heard = 0;
        else if (distance <= scanner->m_radiusHear && line)
            heard = 1;
        else
            continue;
        const ERelation relation = CheckHostility(scanner, other);
        if (scanner->m_seenCount < scanner->m_seenCapacity)
            scanner->m_seen[scanner->m_seenCount++] = SSeenPerson{id, heard, distance, relation};
    }
}
