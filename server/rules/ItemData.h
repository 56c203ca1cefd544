// The words of an item that the rules formulas read, as an item hands them to the
// rules object: its kind, flags, blow cost, armour value, accuracy and the three
// damage (or protection) pairs.
#pragma once

#include <cstdint>

// The item flag that makes a weapon a thrown one.
constexpr uint32_t ITEM_FLAG_THROWABLE = 0x10;

struct SItemData
{
    int32_t m_kind = 0;         // EItemType (item word 1)
    uint32_t m_flags = 0;       // item flags (word 2)
    int32_t m_blowCost = 0;     // action points of one blow (word 6)
    uint32_t m_armourValue = 0; // a shield's armour class (word 9)
    uint32_t m_accuracy = 0;    // chance to hit (word 10)
    // Minimum and maximum damage of a weapon; for an armour piece the first word
    // is its protection against that kind of blow (words 31 to 36).
    uint32_t m_crushing[2] = {0, 0};
    uint32_t m_hacking[2] = {0, 0};
    uint32_t m_pricking[2] = {0, 0};
};
