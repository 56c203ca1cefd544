// One blow or spell as it reaches a person (five 32-bit words), the hit flags of
// its third word and the kinds of blow that share that word.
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

// The four kinds of weapon blow.
constexpr uint32_t IMPACT_WEAPON_BITS = IMPACT_RANGED | IMPACT_CRUSHING | IMPACT_PRICKING | IMPACT_HACKING;

enum EHitFlag : uint32_t
{
    HIT_DAMAGE = 0x1,
    HIT_CRITICAL = 0x2,
    HIT_MISSED = 0x4,
    HIT_CRITICAL_MISS = 0x8,
    HIT_BLOCKED = 0x10,
    // The same bit as IMPACT_RANGED: every ranged blow is remembered.
    HIT_REMEMBER_ATTACKER = 0x20,
    HIT_LANDED = 0x400,
    HIT_EFFECT_ONLY = 0x800,
    HIT_MAKE_HOSTILE = 0x1000,
};

// The hit flags and the kind of blow share one word.
constexpr uint32_t operator|(EHitFlag a, EImpact b)
{
    return static_cast<uint32_t>(a) | static_cast<uint32_t>(b);
}
constexpr uint32_t operator|(EImpact a, EHitFlag b)
{
    return static_cast<uint32_t>(a) | static_cast<uint32_t>(b);
}

// | word | field    | meaning                                        |
// |------|----------|------------------------------------------------|
// | 0    | attacker | id of the attacking person                     |
// | 1    | target   | id of the person hit                           |
// | 2    | flags    | EHitFlag bits with the EImpact bit of the blow |
// | 3    | amount   | life taken; negative heals; 0 for a miss       |
// | 4    | extra    | copied from the request; 0 for blows           |
// A blow request has the same words, with the requested EImpact mask as flags.
struct SDamageRecord
{
    int32_t m_attacker = -1; // -1: nobody dealt it
    int32_t m_target = -1;
    uint32_t m_flags = 0;
    int32_t m_amount = 0;
    int32_t m_extra = 0;
};
static_assert(sizeof(SDamageRecord) == 20);
