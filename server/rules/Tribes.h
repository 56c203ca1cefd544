// The tribes of the world and what each thinks of the others: a tribe id by name
// and the relation of one tribe toward another. The world asks them who is hostile.
#pragma once

#include <cstdint>

enum ERelation : int32_t
{
    VERY_EVIL = 0,
    EVIL = 1,
    NEUTRAL = 2,
    GOOD = 3,
    VERY_GOOD = 4,
};

class CTribes
{
  public:
    // The id of a tribe name; 0 (the first tribe) for a name no tribe has.
    virtual int32_t GetTribeId(const char* name) = 0;
    // Tribe a's relation toward tribe b; NEUTRAL for an id outside the list.
    virtual int32_t GetRelation(int32_t a, int32_t b) = 0;

  protected:
    virtual ~CTribes();
};

// The tribes read from the tribes script; null while the library reads none, and
// then every person is of tribe 0 and every relation NEUTRAL.
extern CTribes* g_pTribes;
