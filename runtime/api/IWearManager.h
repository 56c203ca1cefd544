// The hero's outfit as both libraries describe it, and the wear manager's operations
// that they call through engine word 34, in slot order.
#pragma once

#include <cstdint>

enum EWearPart : int32_t
{
    WEAR_WEAPON = 0,
    WEAR_ARMOR = 1,
    WEAR_SHIELD = 2,
    WEAR_HELMET = 3,
    WEAR_ELBARMS = 4,
    WEAR_PART_COUNT = 5,
};

enum EWearStance : int32_t
{
    WEAR_STANCE_UNKNOWN = -1,
    WEAR_STANCE_NOWEAPON = 0,
    WEAR_STANCE_ONEHAND = 1,
    WEAR_STANCE_TWO_SWORDS = 2,
    WEAR_STANCE_TWO_AXES_MACES = 3,
    WEAR_STANCE_TWO_SPEARS_STAFFS = 4,
    WEAR_STANCE_BOWS = 5,
    WEAR_STANCE_XBOWS_GUNS = 6,
    WEAR_STANCE_COUNT = 7,
};

// An outfit: item ids of the item tech-name table, -1 for nothing worn. The stance
// word is written by the wear manager.
struct SWearDesc
{
    int32_t m_stance;
    int32_t m_weapon;
    int32_t m_elbarms;
    int32_t m_armor;
    int32_t m_helmet;
    int32_t m_shield;
};
static_assert(sizeof(SWearDesc) == 24);

// The wear key: bits 0-3 armor, 4-7 shield, 8-11 helmet, 12-15 elbarms, 16-23
// weapon look, 24-27 stance (15 unknown), 31 always set.
constexpr uint32_t WEAR_KEY_MARK = 0x80000000u;

// clang-format off
class IWearManager
{
public:
    virtual int32_t GetStance(SWearDesc* desc) = 0;               // 0
    virtual int32_t Differs(SWearDesc* a, SWearDesc* b) = 0;      // 1
    virtual uint32_t PackKey(SWearDesc* desc) = 0;                // 2
    virtual ~IWearManager() = default;                            // 3
};
// clang-format on
