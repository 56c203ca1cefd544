// A piece of magic in the level (CMagicObject, type 4): a spell flying from its
// caster to its target or falling on an area, a ranged weapon's projectile, or a
// lasting effect such as a fire. It keeps time on the server: it waits for its
// delay, applies its damage once at the spell's application time, hands a
// projectile's blow over when it arrives, gives a suspended turn back when nobody
// will react, and leaves zombie_time ms after its visual has run out. It is never
// stored: the level cache and the savegame take no magic.
//
// Network state: m_hSprite the spell id; m_x, m_y the end point of the flight in
// pixels; m_values[0] the ms since the start (-1 while it waits), [1] and [2] the
// start point, [3] the ground line minus the end point's y. m_techName is the name
// of a lasting effect that renews itself.
#pragma once

#include "server/core/ServerObject.h"
#include "server/rules/Damage.h"

#include <cstdint>

struct SMagicRecord;
struct SMagicVisual;

class CMagicObject final : public CServerObject
{
  public:
    CMagicObject();
    // The spell goes back to the magic data by its name.
    ~CMagicObject() override;

    void Update() override;
    void Release() override {}

    // The spell of that id taken from the magic data (engine word 39); false when
    // there is no magic data or it cannot give the spell, and then the effect must
    // not enter the level.
    bool Setup(int32_t spellId, int32_t id, int32_t groundY);
    // Pixels. A spell with a speed flies for speed x the length of the way; the
    // time is written into the shared visual for the client library, and this
    // effect keeps its own copy, so a later cast of the same spell does not move
    // the end of one already in flight.
    void SetTrajectory(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY);
    void Launch(uint32_t delayMs);
    // 1 while the effect runs and is no lasting effect: the turn manager waits.
    int32_t IsActive() const;
    // The spell on every living person within its radius of the cell; 1 when any
    // was hit.
    int32_t ApplyArea(int32_t cellX, int32_t cellY);
    // The blow a ranged weapon's projectile carries to its target.
    void SetBlow(const SDamageRecord& blow);

    // The magic object of an object, null for any other kind.
    static CMagicObject* FromObject(CServerObject* object);

    // The fields, in their order.
    const SMagicRecord* m_pSpell = nullptr;
    uint32_t m_startTime = 0;
    SMagicVisual* m_pVisual = nullptr;
    int32_t m_damageTargetId = -1;
    uint32_t m_delay = 0;
    int32_t m_applied = 0;
    SDamageRecord m_record;
    uint32_t m_pausedFor = 0;
    uint32_t m_pauseStart = 0;
    SDamageRecord m_blowRecord;
    int32_t m_isArea = 0;
    int32_t m_renew = 0;
    // This effect's own life span in ms: the visual's time when it was set up, or
    // its flight time.
    int32_t m_lifeTime = 0;
    // Only a ranged attack's projectile carries a blow; a weapon's spell cast
    // without one ends as any other spell.
    int32_t m_hasBlow = 0;

  private:
    // The record goes to the object of that id only while it is a person that
    // has not finished: an id freed in flight may have come back as anything.
    static void Deliver(int32_t targetId, const SDamageRecord& record);
    void ResolveAndDeliver();
    static void ResumeTurn();
};
