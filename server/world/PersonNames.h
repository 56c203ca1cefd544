// The names that logs and error texts give the persons' animations.
#pragma once

#include <cstdint>

// "PERSON_ANIMATION_RT_STAY" ... for 0 to 14, 255 and 65535; "Unknown animation!"
// for every other number, 15 included.
const char* GetPersonAnimationName(int32_t animation);
