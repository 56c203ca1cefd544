// Where a person comes from besides its level: the pending-person record a script
// or a summons fills, and the word tables of person scripts and placement records.
//
// SPendingPerson, 350 little-endian words (a text is u32 length and char[260]):
//   0-65 technical name | 66-131 tribe name | 132 name kind | 133 name id |
//   134 object id | 135 client | 136 control mode | 137, 138 cell | 139 direction |
//   140-205 route name | 206 radius | 207 route type | 208, 209 delays (ms) |
//   210-275 dialog name | 276-341 inventory script | 342-349 expiry time (all 0: none)
// A player's record (control mode 0) uses only the object id, the client, the cell
// and the direction.
#pragma once

#include "runtime/Text260.h"
#include "runtime/api/Records.h"

#include <cstdint>

enum ERouteType : int32_t
{
    STAY = 0,
    STAY_ROTATE = 1,
    MOVED = 2,
    MOVED_FLIP = 3,
    RANDOM_RADIUS = 4,
    RANDOM = 5,
};

struct SPendingPerson
{
    SText260 m_techName;
    SText260 m_tribeName;
    int32_t m_nameKind = 0;
    int32_t m_nameId = 0;
    int32_t m_objectId = 0;
    int32_t m_client = 0;
    int32_t m_controlMode = 0;
    int32_t m_cellX = 0;
    int32_t m_cellY = 0;
    int32_t m_direction = 0;
    SText260 m_routeName;
    int32_t m_radius = 0;
    int32_t m_routeType = 0;
    int32_t m_delayMin = 0;
    int32_t m_delayMax = 0;
    SText260 m_dialogName;
    SText260 m_inventoryScript;
    SGameTime m_expiry{};
};
static_assert(sizeof(SPendingPerson) == 350 * 4);

// "STAY" 0 ... "RANDOM" 5; any other word 0.
int32_t RouteTypeFromName(const char* name);
// "VERY_EVIL" 0 ... "VERY_GOOD" 4; any other word NEUTRAL (2).
int32_t ParseRelation(const char* name);

// A technical name names a person script and the person's log: one plain path
// component of at most this many characters, so that both names fit a text.
constexpr uint32_t MAX_PERSON_NAME = 239;
// Throws 'Can't open script "<name>"' for a name that cannot be one.
void RequirePersonName(const char* techName);

// The candidate a person takes of `count` weapons: the visits go round the list
// and each one succeeds with chance 1/2, so the first is taken 2/3 of the time
// with two. -1 without candidates.
int32_t PickWeaponCandidate(int32_t count);

// Whether a weapon line of bounds lo and hi, under the block's level offset, is a
// candidate for a party of the given level: lo + offset <= level + 1 <= hi + offset.
bool IsWeaponCandidate(int32_t lo, int32_t hi, int32_t offset, int32_t partyLevel);
