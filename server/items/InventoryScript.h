// An inventory script read into memory: its settings and its item lines, kept by
// the item manager under the name or path it was asked for, so that the next
// request for the same script parses nothing.
#pragma once

#include "runtime/Text260.h"

#include <cstdint>
#include <string>
#include <vector>

// One "item" line: tech name, level bounds, chance in percent, quantity bounds.
struct SInventoryLine
{
    SText260 m_techName;
    double m_minLevel = 0;
    double m_maxLevel = 0;
    double m_chance = 0;
    int32_t m_minQuantity = 0;
    int32_t m_maxQuantity = 0;
};

// How one pass of a fill rolls its lines and when it stops.
struct SFillRule
{
    bool m_reduced;       // chances and quantities divided by the decrease factors
    bool m_generating;    // new items made identified
    int32_t m_stopItems;  // stop once this many stacks are reached
    bool m_countGained;   // count the stacks gained in this call, not those held
    bool m_zeroAlwaysHit; // a chance of 0 is always taken (reduced passes only)
};

class CInventoryScript
{
  public:
    // The ids upgrades choose among, whatever "special" lines a script holds.
    static constexpr uint32_t UPGRADE_SPECIALS = 58;

    // Factors 1, offset 0, no lines, no key.
    void Clear();
    // The settings and lines of a 0-terminated text; false for a null text.
    bool Parse(const char* text);

    bool IsCached(const char* key) const { return m_cached && m_key == key; }
    void SetKey(const char* key)
    {
        m_key = key;
        m_cached = true;
    }

    // Whether the line's level bounds, moved by the offset, hold the level.
    bool InRange(const SInventoryLine& line, int32_t level) const;

    double m_levelOffset = 0;
    float m_regenerateChance = 1.0f;
    float m_chanceDecrease = 1.0f;
    float m_quantityDecrease = 1.0f;
    std::vector<SInventoryLine> m_lines;

  private:
    bool m_cached = false;
    std::string m_key;
};
