// The item vocabularies (special ids, special flags, item types) and CItemSpecials,
// the interface of the host's database of the specials items may carry (engine word
// 33). Server and the client library call only its twelve virtual operations, whose
// order is part of the interface; the host's object is CHostItemSpecials
// (gamedata/HostItemSpecials.h).
#pragma once

#include <cstdint>

// The type of an item kind (SItemRecord::m_type).
enum EItemType : int32_t
{
    T_SWORD = 0,
    T_AXE = 1,
    T_SPEAR = 2,
    T_BOW = 3,
    T_CROSSBOW = 4,
    T_HANDGUNS = 5,
    T_CROSIER = 6,
    T_MACE = 7,
    T_AMMO = 8,
    T_BOLTS = 9,
    T_ARROWS = 10,
    T_HELM = 11,
    T_ARMOUR = 12,
    T_SHIELD = 13,
    T_ELBARMS = 14,
    T_BRACELET = 15,
    T_AMULET = 16,
    T_RING = 17,
    T_MONEY = 18,
    T_POTIONS = 19,
    T_FOOD = 20,
    T_BOOK = 21,
    T_ROLLS = 22,
    T_MATERIAL = 23,
    T_REAGENT = 24,
    T_QUEST_ITEM = 25,
    T_RECIPE = 26,
    T_GARBAGE = 27,
    T_STONE = 28,
    ITEM_TYPE_COUNT = 29,
};

// Special effects: the first word of every SRoleState effect record.
enum ESpecialId : uint32_t
{
    IDSPEC_POISON_DMG = 0,
    IDSPEC_COLD_DMG,
    IDSPEC_FIRE_DMG,
    IDSPEC_POISON_RES,
    IDSPEC_COLD_RES,
    IDSPEC_FIRE_RES,
    IDSPEC_STRENGTH,
    IDSPEC_CONSTITUTION,
    IDSPEC_PERCEPTION,
    IDSPEC_DEXTERITY,
    IDSPEC_INTELLIGENCE,
    IDSPEC_WISDOM,
    IDSPEC_LUCK,
    IDSPEC_GODS_MAGIC_RES,
    IDSPEC_ELEMENTS_MAGIC_RES,
    IDSPEC_LIGHTNESS_MAGIC_RES,
    IDSPEC_DARKNESS_MAGIC_RES,
    IDSPEC_SHADOWS_MAGIC_RES,
    IDSPEC_NATURE_MAGIC_RES,
    IDSPEC_HACKING_RES,
    IDSPEC_CRUSHING_RES,
    IDSPEC_PRICKING_RES,
    IDSPEC_MAX_HEALTH,
    IDSPEC_MAX_ENERGY,
    IDSPEC_INITIATIVE,
    IDSPEC_HEALTH_REGENERATE_TIME,
    IDSPEC_ENERGY_REGENERATE_TIME,
    IDSPEC_ACTION_POINTS,
    IDSPEC_REPUTATION,
    IDSPEC_ARMOR_CLASS,
    IDSPEC_MAX_WEIGHT_CARRIED,
    IDSPEC_TRANSFER_HEALTH,
    IDSPEC_TRANSFER_ENERGY,
    IDSPEC_HACKING_DMG,
    IDSPEC_CRUSHING_DMG,
    IDSPEC_PRICKING_DMG,
    IDSPEC_GODS_MAGIC_DMG,
    IDSPEC_ELEMENTS_MAGIC_DMG,
    IDSPEC_LIGHTNESS_MAGIC_DMG,
    IDSPEC_DARKNESS_MAGIC_DMG,
    IDSPEC_SHADOWS_MAGIC_DMG,
    IDSPEC_NATURE_MAGIC_DMG,
    IDSPEC_GODS_MAGIC_IMMUN,
    IDSPEC_ELEMENTS_MAGIC_IMMUN,
    IDSPEC_LIGHTNESS_MAGIC_IMMUN,
    IDSPEC_DARKNESS_MAGIC_IMMUN,
    IDSPEC_SHADOWS_MAGIC_IMMUN,
    IDSPEC_NATURE_MAGIC_IMMUN,
    IDSPEC_HEALTH_CURRENT,
    IDSPEC_ENERGY_CURRENT,
    IDSPEC_CHT_HIT,
    IDSPEC_CHT_CRITICAL_HIT,
    IDSPEC_MOD_CRITICAL_HIT,
    IDSPEC_CHT_CRITICAL_MISS,
    IDSPEC_CHT_DIALOG_LEVEL,
    IDSPEC_CHT_RUN_FROM_EVIL,
    IDSPEC_CHT_HIT_THROWING,
    IDSPEC_DMG_THROWING,
    IDSPEC_BROKEN_LEFT_FOOT,
    IDSPEC_BROKEN_RIGHT_FOOT,
    IDSPEC_BROKEN_LEFT_HAND,
    IDSPEC_BROKEN_RIGHT_HAND,
    IDSPEC_BLINDNESS,
    IDSPEC_STONECURSE,
    IDSPEC_FREEZE,
    IDSPEC_OGLUSHENIE,
    IDSPEC_RAGE,
    IDSPEC_SANCTITY,
    IDSPEC_DEATH_MIRROR,
    IDSPEC_IMBECILITY,
    IDSPEC_ELEMENTAL_SHIELD,
    IDSPEC_DISPELL,
    IDSPEC_MAP_WALKER,
    IDSPEC_SILENCE,
    IDSPEC_SUMMON_DEMISHADOW,
    IDSPEC_SUMMON_ICE_BEAST,
    IDSPEC_SUMMON_WINGED_DEMON,
    IDSPEC_SUMMON_VIOLIA,
    SPECIAL_ID_COUNT,
};
static_assert(IDSPEC_SUMMON_VIOLIA == 77);

// Bits of an effect record's flags word: when the effect holds (time) and how its
// value changes the parameter (value). ANTI_MONSTER_SPECIFIED belongs to neither:
// the record carries the kind of creature it acts against.
enum ESpecialFlag : uint32_t
{
    SPECF_TIME_PERMANENT = 1,
    SPECF_TIME_DAY = 2,
    SPECF_TIME_NIGHT = 4,
    SPECF_TIME_INTERVAL = 8,
    SPECF_TIME_IMMEDIATE = 16,
    SPECF_TIME_DELAYED = 32,
    SPECF_VALUE_CHANGE_ABSOLUTE = 64,
    SPECF_VALUE_CHANGE_RELATIVE = 128,
    SPECF_VALUE_REPLACE = 256,
    SPECF_ANTI_MONSTER_SPECIFIED = 512,
    SPECIAL_FLAG_COUNT = 10,
};

// One special's texts (from "init.scr"); a text is null when none was given.
struct SItemSpecial
{
    uint32_t m_id;
    char* m_name;
    char* m_suffix;
    char* m_desc;
};

// One flag a special may take with its value range; an empty slot is all zeros.
struct SSpecialSlot
{
    uint32_t m_flag; // SPECF_ value; 0: empty
    uint32_t m_plus; // 1 when the script marked the row "+"
    float m_min;
    float m_max;
};
static_assert(sizeof(SSpecialSlot) == 16);

// One special's random description (from "specials.scr").
struct SSpecialDesc
{
    uint32_t m_id;
    uint32_t m_randomSign;
    SSpecialSlot m_timeSlots[6];  // time flags 1 to 32
    SSpecialSlot m_valueSlots[3]; // value flags 64, 128, 256
};
static_assert(sizeof(SSpecialDesc) == 152);

// The libraries never construct or delete it: the host deletes its object as the
// class it is.
class CItemSpecials
{
  public:
    // clang-format off
    virtual SItemSpecial* FindSpecial(uint32_t id) = 0;                     // 0
    virtual int32_t GetClassSpecial(int32_t itemType, uint32_t i) = 0;      // 1: -1 when none
    virtual uint32_t GetClassSpecialCount(int32_t itemType) = 0;            // 2
    virtual int LoadInit(const char* resourceName) = 0;                     // 3: 0 when unreadable
    virtual int LoadSpecials(const char* resourceName) = 0;                 // 4: 0 when unreadable
    virtual int SpecialIdByName(const char* name, int32_t* id) = 0;         // 5: 0 leaves *id
    virtual int SpecialFlagByName(const char* name, uint32_t* flag) = 0;    // 6: 0 leaves *flag
    virtual SSpecialDesc* FindSpecialDesc(uint32_t id) = 0;                 // 7
    virtual const char* GetQualityText(uint32_t quality, uint32_t i) = 0;   // 8
    virtual int RemoveClassSpecial(int32_t itemType, uint32_t id) = 0;      // 9
    virtual void AddClassSpecial(int32_t itemType, uint32_t id) = 0;        // 10
    // clang-format on

  protected:
    virtual ~CItemSpecials() = default; // 11
};
