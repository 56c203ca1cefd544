// The sounds of blows that both libraries ask for through engine word 42, in slot
// order: sound numbers of the name registry, -1 for none.
#pragma once

#include <cstdint>

// clang-format off
class IAttackSounds
{
public:
    // The weapon's item type (9 for bare hands) and one of four columns.
    virtual int32_t GetHeroAttackSound(int32_t itemType, int32_t column) = 0;   // 0
    // The struck armour's material first, the striker's weapon sound second.
    virtual int32_t GetAttackApplySound(int32_t column, int32_t row) = 0;       // 1
    virtual void Load() = 0;                                                    // 2
    virtual ~IAttackSounds() = default;                                         // 3
};
// clang-format on
