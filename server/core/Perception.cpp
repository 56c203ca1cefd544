// A person's perception of the others and the turn reset of every object: whom a
// person sees or hears from its cell and facing, the tribes' relation toward each,
// and the turn-based request a hostile one raises. The scan looks only into the
// person buckets within its sight; the walk over the whole table gives the same
// list and stays as the reference.
#include "server/core/GameServer.h"
#include "server/rules/Tribes.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"

#include <bit>
#include <cmath>

namespace
{
constexpr float DIAGONAL = 0.70710677f;
// The cone's half-width: about 70 degrees on either side of the facing.
constexpr float VIEW_CONE = 0.34f;

// The facing vectors of the coarse directions, counter-clockwise from up, y
// growing downward.
constexpr float FACING[8][2] = {
    {0.0f, -1.0f}, {-DIAGONAL, -DIAGONAL}, {-1.0f, 0.0f}, {-DIAGONAL, DIAGONAL},
    {0.0f, 1.0f},  {DIAGONAL, DIAGONAL},   {1.0f, 0.0f},  {DIAGONAL, -DIAGONAL},
};

bool IsPerceivable(const CPerson* other, const CPerson* scanner)
{
    if (other == scanner || other->m_isZombie)
        return false;
    // Children and animals are never perceived, whatever their tribe.
    const int32_t type =
        other->m_pResource != nullptr ? other->m_pResource->m_personType : PERSON_TYPE_NORMAL;
    return type != PERSON_TYPE_CHILD && type != PERSON_TYPE_ANIMAL;
}
} // namespace

void CGameServer::StartObjectTurns()
{
    m_objects.ForEach([](CServerObject& object) { object.StartTurn(); });
}

ERelation CGameServer::CheckHostility(CPerson* scanner, CPerson* other)
{
    const ERelation relation =
        g_pTribes != nullptr ? g_pTribes->GetRelation(scanner->m_tribe, other->m_tribe) : NEUTRAL;
    if (relation == VERY_EVIL || relation == EVIL)
        RequestTurnBased();
    return relation;
}

// One other person against the scanner's senses: listed when seen or heard, and
// asked about its tribe even when the list is full, so that a crowd still starts
// turn-based mode.
static void Perceive(CGameServer& server, CPerson* scanner, int32_t facing, int32_t id, CPerson* other)
{
    // Wide, so that cells of a damaged record cannot overflow the difference. A
    // person farther along either axis than the sight is beyond it in any case:
    // the root is taken only for the few within that square.
    const int64_t dx = int64_t(scanner->m_cellX) - other->m_cellX;
    const int64_t dy = int64_t(scanner->m_cellY) - other->m_cellY;
    const int32_t sight = scanner->m_radiusSee;
    if (dx > sight || dx < -int64_t(sight) || dy > sight || dy < -int64_t(sight))
        return;
    const double squared = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    const int32_t distance = static_cast<int32_t>(std::sqrt(squared));
    // The cells first: they turn most away, and the rest of the person lies
    // elsewhere in memory.
    if (distance > sight || !IsPerceivable(other, scanner))
        return;
    // Two persons on one cell see each other: there is no direction to divide
    // out. A facing no direction has (a damaged record) sees nothing.
    bool inView = distance == 0;
    if (!inView && facing >= 0 && facing <= 7)
    {
        const float ox = static_cast<float>(-dx) / static_cast<float>(distance);
        const float oy = static_cast<float>(-dy) / static_cast<float>(distance);
        inView = ox * FACING[facing][0] + oy * FACING[facing][1] > VIEW_CONE;
    }
    if (!inView && distance > scanner->m_radiusHear)
        return;
    // Both differences lie within the sight, an int32_t.
    if (g_pPathFinder != nullptr &&
        !g_pPathFinder->IsLinePassable(other->m_cellX, other->m_cellY, static_cast<int32_t>(dx),
                                       static_cast<int32_t>(dy)))
        return;
    const ERelation relation = server.CheckHostility(scanner, other);
    if (scanner->m_seenCount < scanner->m_seenCapacity)
        scanner->m_seen[scanner->m_seenCount++] = SSeenPerson{id, inView ? 0 : 1, distance, relation};
}

void CGameServer::ScanForEnemies(CPerson* scanner)
{
    scanner->m_seenCount = 0;
    const int32_t facing = scanner->GetCoarseDirection();
    CPersonBuckets::SIdSet near;
    m_personBuckets.Collect(scanner->m_cellX, scanner->m_cellY, scanner->m_radiusSee, &near);
    // The set's bits run in ascending ids, as the walk over the table does.
    for (int32_t w = 0; w < CPersonBuckets::WORDS; ++w)
        for (uint64_t bits = near.m_words[w]; bits != 0; bits &= bits - 1)
        {
            const int32_t id = w * 64 + std::countr_zero(bits);
            Perceive(*this, scanner, facing, id, m_personBuckets.Get(id));
        }
}

void CGameServer::ScanForEnemiesAllPairs(CPerson* scanner)
{
    scanner->m_seenCount = 0;
    const int32_t facing = scanner->GetCoarseDirection();
    for (int32_t id = m_objects.First(); id >= 0; id = m_objects.Next(id))
    {
        if (CPerson* other = CPerson::FromObject(m_objects.Get(id)))
            Perceive(*this, scanner, facing, id, other);
    }
}
