// The animation names of logs and error texts.
#include "server/world/PersonNames.h"

#include "runtime/api/IPersonData.h"

// Turns an animation number into its constant's name by table lookup, then by two single
// comparisons, and falls back to a fixed text. The result is never null and points to static text,
// so callers need not free it.
const char* GetPersonAnimationName(int32_t animation)
{
    // The position is the number, so the order must match the constants: 11 gives
    // "PERSON_ANIMATION_ATTACK_0".
    static const char* const NAMES[] = {
        "PERSON_ANIMATION_RT_STAY",      "PERSON_ANIMATION_RT_FUN",      "PERSON_ANIMATION_TB_STAY",
        "PERSON_ANIMATION_TB_FUN",       "PERSON_ANIMATION_TB_GO",       "PERSON_ANIMATION_RT_GO",
        "PERSON_ANIMATION_CAST",         "PERSON_ANIMATION_SUFFER",      "PERSON_ANIMATION_DIE",
        "PERSON_ANIMATION_START_ATTACK", "PERSON_ANIMATION_STOP_ATTACK", "PERSON_ANIMATION_ATTACK_0",
        "PERSON_ANIMATION_ATTACK_1",     "PERSON_ANIMATION_ATTACK_2",    "PERSON_ANIMATION_ATTACK_3",
    };
    // The bound follows the table's size, so 15 falls through to the comparisons below.
    if (animation >= 0 && animation < static_cast<int32_t>(sizeof(NAMES) / sizeof(NAMES[0])))
        return NAMES[animation];
    if (animation == PERSON_ANIMATION_SETDIRECTION)
        return "PERSON_ANIMATION_SETDIRECTION";
    if (animation == PERSON_ANIMATION_NONE)
        return "PERSON_ANIMATION_NONE";
    return "Unknown animation!";
}
