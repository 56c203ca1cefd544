// The vocabulary of a person's role data, shared by Server and the client library:
// the word of each value in SRoleData, the seven attributes and the 27 skills with
// the names scripts and the host's skill table know them by.
#pragma once

#include "runtime/api/Records.h"

#include <cstdint>

// Word indexes of SRoleData. Ranges name their first word and their length.
enum ERoleWord : int32_t
{
    ROLE_STRENGTH = 0,
    ROLE_CONSTITUTION = 1,
    ROLE_DEXTERITY = 2,
    ROLE_PERCEPTION = 3,
    ROLE_INTELLIGENCE = 4,
    ROLE_WISDOM = 5,
    ROLE_LUCK = 6,
    ROLE_REPUTATION = 7,
    ROLE_EXPERIENCE = 8,
    ROLE_SKILL_POINTS = 9,
    ROLE_ATTRIBUTE_POINTS = 10,
    ROLE_SKILLS = 11, // 27 words in ESkill order
    ROLE_EXPERIENCE_VALUE = 38,
    ROLE_SIGHT_RADIUS = 39,
    ROLE_HEARING_RADIUS = 40,
    ROLE_RESERVED = 41,
    ROLE_PERKS = 42,
    ROLE_EQUIPMENT_INVENTORY = 43, // -1 when none
    ROLE_KNOWN_SPELLS = 44,        // 3 words: six 16-bit school masks, low half first
    ROLE_CLIENT_WORDS = 47,        // 9 words the client library owns
    ROLE_PARTY = 56,               // 4 follower ids, -1 for an empty place
    ROLE_RECIPES = 60,             // 11 words of recipe bits
    ROLE_WORD_COUNT = 71,
};
static_assert(ROLE_WORD_COUNT * sizeof(int32_t) == sizeof(SRoleData));

constexpr int32_t ROLE_SKILL_COUNT = 27;
constexpr int32_t ROLE_KNOWN_SPELL_WORDS = 3;
constexpr int32_t ROLE_CLIENT_WORD_COUNT = 9;
constexpr int32_t ROLE_PARTY_COUNT = 4;
constexpr int32_t ROLE_RECIPE_WORDS = 11;
static_assert(ROLE_SKILLS + ROLE_SKILL_COUNT == ROLE_EXPERIENCE_VALUE);
static_assert(ROLE_RECIPES + ROLE_RECIPE_WORDS == ROLE_WORD_COUNT);

// The attributes in the order of their words.
enum EAttribute : int32_t
{
    ATTR_STRENGTH = 0,
    ATTR_CONSTITUTION = 1,
    ATTR_DEXTERITY = 2,
    ATTR_PERCEPTION = 3,
    ATTR_INTELLIGENCE = 4,
    ATTR_WISDOM = 5,
    ATTR_LUCK = 6,
    ATTRIBUTE_COUNT = 7,
};

enum ESkill : int32_t
{
    SKILL_GODSMAG = 0,
    SKILL_ELEMMAG,
    SKILL_LGHTMAG,
    SKILL_DARKMAG,
    SKILL_SHADMAG,
    SKILL_NATRMAG,
    SKILL_ATHLETIC,
    SKILL_WPN_CRUSH,
    SKILL_WPN_STAFF,
    SKILL_WPN_DIST,
    SKILL_WPN_SPEAR,
    SKILL_WPN_THROW,
    SKILL_WPN_SWORD,
    SKILL_WPN_AXE,
    SKILL_WPN_HAND,
    SKILL_SCOUT,
    SKILL_TRADE,
    SKILL_MAGICUSE,
    SKILL_STEAL,
    SKILL_HACK,
    SKILL_HEALING,
    SKILL_TALKING,
    SKILL_SMITH,
    SKILL_IDENTIFY,
    SKILL_CRITICAL_HIT,
    SKILL_ALCHEMY,
    SKILL_TACTIC,
    SKILL_COUNT,
};
static_assert(SKILL_COUNT == ROLE_SKILL_COUNT);

// The name of each skill, by ESkill.
inline constexpr const char* kSkillNames[SKILL_COUNT] = {
    "SKILL_GODSMAG",   "SKILL_ELEMMAG",   "SKILL_LGHTMAG",   "SKILL_DARKMAG",   "SKILL_SHADMAG",
    "SKILL_NATRMAG",   "SKILL_ATHLETIC",  "SKILL_WPN_CRUSH", "SKILL_WPN_STAFF", "SKILL_WPN_DIST",
    "SKILL_WPN_SPEAR", "SKILL_WPN_THROW", "SKILL_WPN_SWORD", "SKILL_WPN_AXE",   "SKILL_WPN_HAND",
    "SKILL_SCOUT",     "SKILL_TRADE",     "SKILL_MAGICUSE",  "SKILL_STEAL",     "SKILL_HACK",
    "SKILL_HEALING",   "SKILL_TALKING",   "SKILL_SMITH",     "SKILL_IDENTIFY",  "SKILL_CRITICAL_HIT",
    "SKILL_ALCHEMY",   "SKILL_TACTIC",
};
