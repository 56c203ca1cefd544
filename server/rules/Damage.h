// One blow or spell as it reaches a person, and the kinds of blow.
#pragma once

#include <cstdint>

enum EImpact : uint32_t
{
    IMPACT_RANGED = 0x20,
    IMPACT_CRUSHING = 0x40,
    IMPACT_PRICKING = 0x80,
    IMPACT_HACKING = 0x100,
    IMPACT_MAGIC = 0x200,
};

struct SDamageRecord
{
    int32_t m_attacker = -1; // -1: nobody dealt it
    int32_t m_target = -1;
    uint32_t m_flags = 0; // hit flags with the EImpact bit of the blow
    int32_t m_amount = 0; // life taken; negative heals
    int32_t m_extra = 0;
};
static_assert(sizeof(SDamageRecord) == 20);
