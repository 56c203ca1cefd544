// The three fixed vocabularies of the item data: special-effect ids, special flags
// and item types by name, with their lookups on CHostItemSpecials.
#include "gamedata/HostItemSpecials.h"

namespace
{
// In id order: a row's position is its id.
const char* const kSpecialNames[SPECIAL_ID_COUNT] = {
    "IDSPEC_POISON_DMG",
    "IDSPEC_COLD_DMG",
    "IDSPEC_FIRE_DMG",
    "IDSPEC_POISON_RES",
    "IDSPEC_COLD_RES",
    "IDSPEC_FIRE_RES",
    "IDSPEC_STRENGTH",
    "IDSPEC_CONSTITUTION",
    "IDSPEC_PERCEPTION",
    "IDSPEC_DEXTERITY",
    "IDSPEC_INTELLIGENCE",
    "IDSPEC_WISDOM",
    "IDSPEC_LUCK",
    "IDSPEC_GODS_MAGIC_RES",
    "IDSPEC_ELEMENTS_MAGIC_RES",
    "IDSPEC_LIGHTNESS_MAGIC_RES",
    "IDSPEC_DARKNESS_MAGIC_RES",
    "IDSPEC_SHADOWS_MAGIC_RES",
    "IDSPEC_NATURE_MAGIC_RES",
    "IDSPEC_HACKING_RES",
    "IDSPEC_CRUSHING_RES",
    "IDSPEC_PRICKING_RES",
    "IDSPEC_MAX_HEALTH",
    "IDSPEC_MAX_ENERGY",
    "IDSPEC_INITIATIVE",
    "IDSPEC_HEALTH_REGENERATE_TIME",
    "IDSPEC_ENERGY_REGENERATE_TIME",
    "IDSPEC_ACTION_POINTS",
    "IDSPEC_REPUTATION",
    "IDSPEC_ARMOR_CLASS",
    "IDSPEC_MAX_WEIGHT_CARRIED",
    "IDSPEC_TRANSFER_HEALTH",
    "IDSPEC_TRANSFER_ENERGY",
    "IDSPEC_HACKING_DMG",
    "IDSPEC_CRUSHING_DMG",
    "IDSPEC_PRICKING_DMG",
    "IDSPEC_GODS_MAGIC_DMG",
    "IDSPEC_ELEMENTS_MAGIC_DMG",
    "IDSPEC_LIGHTNESS_MAGIC_DMG",
    "IDSPEC_DARKNESS_MAGIC_DMG",
    "IDSPEC_SHADOWS_MAGIC_DMG",
    "IDSPEC_NATURE_MAGIC_DMG",
    "IDSPEC_GODS_MAGIC_IMMUN",
    "IDSPEC_ELEMENTS_MAGIC_IMMUN",
    "IDSPEC_LIGHTNESS_MAGIC_IMMUN",
    "IDSPEC_DARKNESS_MAGIC_IMMUN",
    "IDSPEC_SHADOWS_MAGIC_IMMUN",
    "IDSPEC_NATURE_MAGIC_IMMUN",
    "IDSPEC_HEALTH_CURRENT",
    "IDSPEC_ENERGY_CURRENT",
    "IDSPEC_CHT_HIT",
    "IDSPEC_CHT_CRITICAL_HIT",
    "IDSPEC_MOD_CRITICAL_HIT",
    "IDSPEC_CHT_CRITICAL_MISS",
    "IDSPEC_CHT_DIALOG_LEVEL",
    "IDSPEC_CHT_RUN_FROM_EVIL",
    "IDSPEC_CHT_HIT_THROWING",
    "IDSPEC_DMG_THROWING",
    "IDSPEC_BROKEN_LEFT_FOOT",
    "IDSPEC_BROKEN_RIGHT_FOOT",
    "IDSPEC_BROKEN_LEFT_HAND",
    "IDSPEC_BROKEN_RIGHT_HAND",
    "IDSPEC_BLINDNESS",
    "IDSPEC_STONECURSE",
    "IDSPEC_FREEZE",
    "IDSPEC_OGLUSHENIE",
    "IDSPEC_RAGE",
    "IDSPEC_SANCTITY",
    "IDSPEC_DEATH_MIRROR",
    "IDSPEC_IMBECILITY",
    "IDSPEC_ELEMENTAL_SHIELD",
    "IDSPEC_DISPELL",
    "IDSPEC_MAP_WALKER",
    "IDSPEC_SILENCE",
    "IDSPEC_SUMMON_DEMISHADOW",
    "IDSPEC_SUMMON_ICE_BEAST",
    "IDSPEC_SUMMON_WINGED_DEMON",
    "IDSPEC_SUMMON_VIOLIA",
};

// Row n has the flag 1 << n.
const char* const kSpecialFlagNames[SPECIAL_FLAG_COUNT] = {
    "SPECF_TIME_PERMANENT",
    "SPECF_TIME_DAY",
    "SPECF_TIME_NIGHT",
    "SPECF_TIME_INTERVAL",
    "SPECF_TIME_IMMEDIATE",
    "SPECF_TIME_DELAYED",
    "SPECF_VALUE_CHANGE_ABSOLUTE",
    "SPECF_VALUE_CHANGE_RELATIVE",
    "SPECF_VALUE_REPLACE",
    "SPECF_ANTI_MONSTER_SPECIFIED",
};

// A row's position is the type number, so T_SWORD is 0, T_CROSIER 6 and T_STONE 28. The order has
// to match the T_ constants, because ItemDataManager.cpp compares the type word of an .itm file
// with those. A row inserted in the middle would shift the number of each name after it.
const char* const kItemTypeNames[ITEM_TYPE_COUNT] = {
    "T_SWORD",   "T_AXE",        "T_SPEAR",   "T_BOW",      "T_CROSSBOW", "T_HANDGUNS",
    "T_CROSIER", "T_MACE",       "T_AMMO",    "T_BOLTS",    "T_ARROWS",   "T_HELM",
    "T_ARMOUR",  "T_SHIELD",     "T_ELBARMS", "T_BRACELET", "T_AMULET",   "T_RING",
    "T_MONEY",   "T_POTIONS",    "T_FOOD",    "T_BOOK",     "T_ROLLS",    "T_MATERIAL",
    "T_REAGENT", "T_QUEST_ITEM", "T_RECIPE",  "T_GARBAGE",  "T_STONE",
};
} // namespace

// Binds names to row numbers, so SpecialIdByName gives 0 for IDSPEC_POISON_DMG and 6 for
// IDSPEC_STRENGTH. Until it has run on the table behind that lookup, the names of special effects
// are unknown there.
void RegisterSpecialNames(CNameTable& table)
{
    for (uint32_t id = 0; id < SPECIAL_ID_COUNT; ++id)
        table.Add(kSpecialNames[id], id);
}

// The table holds the mask and not the row number, so a looked-up flag can be ORed straight into a
// flag word.
void RegisterSpecialFlagNames(CNameTable& table)
{
    // Row 9, SPECF_ANTI_MONSTER_SPECIFIED, becomes 1 << 9 = 0x200, the bit that announces the
    // extra word of a special in an .itm file.
    for (uint32_t bit = 0; bit < SPECIAL_FLAG_COUNT; ++bit)
        table.Add(kSpecialFlagNames[bit], 1u << bit);
}

// Fills the table that ItemTypeByName searches; 0 is a real type (T_SWORD), which is why a miss
// there has to be -1.
void RegisterItemTypeNames(CNameTable& table)
{
    for (uint32_t type = 0; type < ITEM_TYPE_COUNT; ++type)
        table.Add(kItemTypeNames[type], type);
}

int32_t CHostItemSpecials::ItemTypeByName(const char* name)
{
    // The result of GetId is ignored, so -1 reaches the caller only while GetId leaves its output
    // alone on a miss. Callers have to test for -1 before they use the type as an index.
    int32_t type = -1;
    m_itemTypeNames.GetId(name, &type);
    return type;
}

int CHostItemSpecials::SpecialIdByName(const char* name, int32_t* id)
{
    return m_specialNames.GetId(name, id);
}

// Returns 1 for a known name and 0 otherwise; a null flag pointer turns the call into a plain test
// of the name.
int CHostItemSpecials::SpecialFlagByName(const char* name, uint32_t* flag)
{
    // The table speaks int32_t while flags are unsigned, so the mask goes through a local. This
    // also leaves the caller's flag untouched when the name is unknown.
    int32_t value = 0;
    if (!m_specialFlagNames.GetId(name, &value))
        return 0;
    if (flag != nullptr)
        *flag = static_cast<uint32_t>(value);
    return 1;
}
