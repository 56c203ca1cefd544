// Magic put into the world: a spell launched from a caster or a point toward a
// target or a point (traced through the grid when the spell asks for it), a
// lasting effect that renews itself until it is stopped by name, whether any
// spell still flies, and the person standing in a line of fire.
#include "runtime/FormatTemp.h"
#include "runtime/api/MagicDataContainer.h"
#include "server/core/GameServer.h"
#include "server/core/ObjectFactory.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/world/MagicObject.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"

#include <cmath>
#include <cstring>

namespace
{
// Turns a spell name into magic objects registered in the server's object table. A cast looks the
// record up, works out the start, end and ground line in pixels, shortens the flight at the first
// obstacle if the spell is traced, and then has CreateMagicEffect build one effect or a series.
// Lasting effects use the same builder but carry a name and a renew flag, which the stop method
// later clears. Path finder queries take grid cells, so pixel positions are divided by the cell
// size before each one.
constexpr int32_t CELL_W = 12;
// With cells of 12 by 9 pixels, the point 100, 50 lies in cell 8, 5.
constexpr int32_t CELL_H = 9;
constexpr int32_t RAIN_EFFECTS = 6;

CMagicDataContainer* MagicData()
{
    // Without an engine there is no magic data, and casts then end as if the spell were unknown.
    return g_pEngine != nullptr ? g_pEngine->m_pMagicData : nullptr;
}

int32_t HeightOf(const CPerson* person)
{
    // Zero for a missing person or resource makes the height corrections vanish, leaving the plain
    // ground position.
    return person != nullptr && person->m_pResource != nullptr ? person->m_pResource->m_height : 0;
}

double Length(double dx, double dy)
{
    return std::sqrt(dx * dx + dy * dy);
}

// One flight in pixels: the two ends may be raised by a share of a person's height, while groundY
// is handed separately to the effect's setup.
struct SFlight
{
    int32_t fromX;
    int32_t fromY;
    int32_t toX;
    int32_t toY;
    int32_t groundY;
};
} // namespace

// Builds one effect in a fixed order: id, setup, trajectory, launch, registration, announcement. A
// failure at any step frees the object and returns null, so a caller never holds a half-made
// effect. After registration the effect is found through the object table.
CMagicObject* CGameServer::CreateMagicEffect(const SMagicRecord* spell, int32_t fromX, int32_t fromY,
                                             int32_t toX, int32_t toY, int32_t delay, int32_t groundY)
{
    if (spell == nullptr)
        return nullptr;
    CMagicObject* effect = CMagicObject::FromObject(CreateServerObject(OBJECT_MAGIC));
    if (effect == nullptr)
        return nullptr;
    // With every id taken, or a spell the magic data cannot give, nothing enters
    // the level: the caller has no effect.
    const int32_t id = m_objects.AllocId();
    // The object is not in the table yet, so it has to be freed here.
    if (id < 0)
    {
        effect->Release();
        delete effect;
        return nullptr;
    }
    if (!effect->Setup(spell->m_techId, id, groundY))
    {
        m_objects.Discard(effect, id, false);
        return nullptr;
    }
    effect->SetTrajectory(fromX, fromY, toX, toY);
    // A negative delay is raised to 0 first; cast directly, -1 would become 4294967295.
    effect->Launch(static_cast<uint32_t>(delay > 0 ? delay : 0));
    if (!m_objects.Register(id, effect))
    {
        m_objects.Discard(effect, id, false);
        return nullptr;
    }
    // The announcement comes last, so an effect that failed to register is never reported. The
    // callback is optional.
    if (g_pEngine != nullptr && g_pEngine->m_pfnSpawnBaseline != nullptr)
        g_pEngine->m_pfnSpawnBaseline(&effect->m_state);
    return effect;
}

// A caster overrides the from point and a target overrides the to point; the coordinates count
// only where the object is null. The result is the single effect, or null on failure and also for
// spells that fall as a series.
CMagicObject* CGameServer::CastMagic(const char* spellName, CPerson* caster, CServerObject* target,
                                     int32_t delay, int32_t toX, int32_t toY, int32_t fromX, int32_t fromY)
{
    CMagicDataContainer* magic = MagicData();
    const SMagicRecord* spell =
        magic != nullptr && spellName != nullptr ? magic->GetMagic(spellName) : nullptr;
    if (spell == nullptr)
        return nullptr;
    // Stays null for a target that is not a person, which then counts as having no height.
    CPerson* targetPerson = CPerson::FromObject(target);

    // The line runs between the pixel positions of the two ends.
    const int32_t sourceX = caster != nullptr ? caster->m_state.m_x : fromX;
    const int32_t sourceY = caster != nullptr ? caster->m_state.m_y : fromY;
    const int32_t aimX = target != nullptr ? target->m_state.m_x : toX;
    const int32_t aimY = target != nullptr ? target->m_state.m_y : toY;

    SFlight flight{};
    flight.fromX = sourceX;
    // Subtracting lifts the start above the ground: at y 300, with height 40 and a source share of
    // 0.5, the flight begins at 280.
    flight.fromY = caster != nullptr
                       ? static_cast<int32_t>(static_cast<float>(sourceY) -
                                              static_cast<float>(HeightOf(caster)) * spell->m_sourceY)
                       : fromY;
    bool fixed = false;
    if ((spell->m_modeFlags & MAGIC_NEED_TRACE) != 0 && g_pPathFinder != nullptr)
    {
        SCellPoint blocked{};
        // A result of 0 means the line is blocked, and the blocking cell is then in the last but
        // one argument.
        if (g_pPathFinder->IsLineFree(sourceX / CELL_W, sourceY / CELL_H, aimX / CELL_W, aimY / CELL_H,
                                      &blocked, caster != nullptr ? caster->m_state.m_id : -1) == 0)
        {
            // Whoever stands in the way takes the spell; a wall ends it with no target.
            const int32_t owner = g_pPathFinder->GetCellOwner(blocked.x, blocked.y);
            target = owner >= 0 ? CPerson::FromObject(m_objects.Get(owner)) : nullptr;
            targetPerson = CPerson::FromObject(target);
            // The end is the middle of the blocked cell: cell 8, 5 gives x 102 and ground y 49.
            const int32_t x = blocked.x * CELL_W + CELL_W / 2;
            const int32_t groundY = blocked.y * CELL_H + CELL_H / 2;
            const auto hs = static_cast<int32_t>(static_cast<float>(HeightOf(caster)) * spell->m_sourceY);
            const auto hd =
                static_cast<int32_t>(static_cast<float>(HeightOf(targetPerson)) * spell->m_destinationY);
            // The lift slides from the source's height to the destination's by the share of the
            // line covered. With hs 20, hd 10, total 100 and part 50 it is 15, so a ground y of
            // 200 ends at 185.
            const auto total = static_cast<int32_t>(Length(aimX - sourceX, aimY - sourceY));
            const auto part = static_cast<int32_t>(Length(x - sourceX, groundY - sourceY));
            // A line of no length lifts the end by the source's height alone.
            const double lift = total > 0 ? hs + (hd - hs) * (1.0 / total) * part : hs;
            flight.toX = x;
            flight.toY = static_cast<int32_t>(groundY - lift);
            flight.groundY = targetPerson != nullptr ? targetPerson->m_state.m_y : flight.toY;
            // Keeps the block below from replacing the shortened end with the full one.
            fixed = true;
        }
    }
    if (!fixed)
    {
        if (target != nullptr)
        {
            flight.toX = target->m_state.m_x;
            flight.toY =
                static_cast<int32_t>(static_cast<float>(target->m_state.m_y) -
                                     static_cast<float>(HeightOf(targetPerson)) * spell->m_destinationY);
            flight.groundY = target->m_state.m_y;
        }
        else
        {
            // A bare point is taken as given, with no height correction.
            flight.toX = toX;
            flight.toY = toY;
            flight.groundY = toY;
        }
    }
    const int32_t casterId = caster != nullptr ? caster->m_state.m_id : -1;
    // Read only after the trace, because the trace may have swapped the target or cleared it.
    const int32_t targetId = target != nullptr ? target->m_state.m_id : -1;

    if ((spell->m_modeFlags & MAGIC_PLAY_OTHER) == 0)
    {
        CMagicObject* effect = CreateMagicEffect(spell, flight.fromX, flight.fromY, flight.toX, flight.toY,
                                                 delay, flight.groundY);
        if (effect == nullptr)
            return nullptr;
        // Only a traced spell that ends at someone is tied to that one object for its damage.
        if ((spell->m_modeFlags & MAGIC_NEED_TRACE) != 0 && target != nullptr)
            effect->m_damageTargetId = targetId;
        effect->m_record.m_attacker = casterId;
        effect->m_record.m_target = targetId;
        return effect;
    }
    // The spell falls as six effects scattered round the point, one after another.
    int32_t endX = flight.toX;
    int32_t endY = flight.toY;
    for (int32_t i = 0; i < RAIN_EFFECTS; ++i)
    {
        // The offsets add up from one effect to the next, so each lands within 100 by 80 pixels of
        // the previous one, not of the aimed point.
        endX += RandomRange(-100, 100);
        endY += RandomRange(-80, 80);
        // With no delay the first effect starts at 50, the second between 240 and 300 and the
        // sixth between 1000 and 1300.
        const int32_t at = delay + 50 + 50 * i + RandomRange(140 * i, 200 * i);
        CMagicObject* effect =
            CreateMagicEffect(spell, flight.fromX, flight.fromY, endX, endY, at, flight.groundY);
        // An effect that cannot be made is skipped, and the rest of the series still falls.
        if (effect == nullptr)
            continue;
        effect->m_isArea = 1;
        effect->m_record.m_attacker = casterId;
        effect->m_record.m_target = targetId;
    }
    // Null is the result here even when all six were made, so a caller cannot read it as failure.
    return nullptr;
}

CMagicObject* CGameServer::CastEffect(const char* effectName, const char* spellName, int32_t x, int32_t y)
{
    CMagicDataContainer* magic = MagicData();
    const SMagicRecord* spell =
        magic != nullptr && spellName != nullptr ? magic->GetMagic(spellName) : nullptr;
    if (spell == nullptr)
        return nullptr;
    CMagicObject* effect = CreateMagicEffect(spell, 0, 0, x, y, 0, 0);
    if (effect == nullptr)
        return nullptr;
    // This name is the handle by which StopMagicByName finds the effect again.
    effect->m_techName.Assign(effectName != nullptr ? effectName : "");
    effect->m_renew = 1;
    return effect;
}

// Clears the renew flag on every effect of that name, compared with case. Nothing is removed from
// the table here.
void CGameServer::StopMagicByName(const char* effectName)
{
    if (effectName == nullptr)
        return;
    m_objects.ForEach(
        [effectName](CServerObject& object)
        {
            CMagicObject* effect = CMagicObject::FromObject(&object);
            if (effect != nullptr && std::strcmp(effect->m_techName.c_str(), effectName) == 0)
                effect->m_renew = 0;
        });
}

int32_t CGameServer::AnyMagicActive() const
{
    for (int32_t id = m_objects.First(); id >= 0; id = m_objects.Next(id))
    {
        CMagicObject* effect = CMagicObject::FromObject(m_objects.Get(id));
        if (effect != nullptr && effect->IsActive() != 0)
            return 1;
    }
    return 0;
}

// Null when the line is free, when a wall blocks it, or when the blocking cell belongs to the
// starting object or to something other than a person. The person returned can be the destination
// itself.
CPerson* CGameServer::FindPersonOnLine(CServerObject* from, CServerObject* to)
{
    if (from == nullptr || to == nullptr || g_pPathFinder == nullptr)
        return nullptr;
    SCellPoint blocked{};
    if (g_pPathFinder->IsLineFree(from->m_state.m_x / CELL_W, from->m_state.m_y / CELL_H,
                                  to->m_state.m_x / CELL_W, to->m_state.m_y / CELL_H, &blocked,
                                  from->m_state.m_id) != 0)
        return nullptr;
    const int32_t owner = g_pPathFinder->GetCellOwner(blocked.x, blocked.y);
    // A negative owner means that nobody holds the blocking cell.
    if (owner < 0 || owner == from->m_state.m_id)
        return nullptr;
    return CPerson::FromObject(m_objects.Get(owner));
}
