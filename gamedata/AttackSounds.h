// CAttackSounds: the sounds of blows landing (by the striker's weapon sound and the
// struck armour's material) and of the hero's swings (by weapon item type), read
// from "scripts\attack_sounds.scr" and registered as replicated sounds.
#pragma once

#include "runtime/api/IAttackSounds.h"

#include <cstdint>

class CHostItemSpecials;

class CAttackSounds final : public IAttackSounds
{
  public:
    static constexpr int APPLY_ROWS = 13;
    static constexpr int HERO_ROWS = 10;
    static constexpr int COLUMNS = 4;
    static constexpr int HERO_ROW_STONE = 8;
    static constexpr int HERO_ROW_HAND = 9;

    CAttackSounds();
    ~CAttackSounds() override = default;

    int32_t GetHeroAttackSound(int32_t itemType, int32_t column) override;
    int32_t GetAttackApplySound(int32_t column, int32_t row) override;
    void Load() override;

    // The item type names of the "hero_attack:" rows; without them only the
    // bare-hand row is read.
    void SetItemSpecials(CHostItemSpecials* specials) { m_pItemSpecials = specials; }

  private:
    int32_t m_apply[APPLY_ROWS][COLUMNS];
    int32_t m_hero[HERO_ROWS][COLUMNS];
    CHostItemSpecials* m_pItemSpecials = nullptr;
};
