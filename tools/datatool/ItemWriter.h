// Our writer of ".itm" item files, for the demo game's data, the tests and the fuzz
// seeds. Fields appear by version and flags as the reader expects them; overrides
// write broken files on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SItmSpecial
{
    uint32_t id = 0;
    uint32_t value = 0;
    uint32_t flags = 0;
    uint32_t window = 0;
    uint32_t extra = 0; // written only when flags hold 0x200
};

struct SItmFile
{
    uint32_t version = 4;
    uint32_t unused = 0; // bytes 4 to 7
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t stackLimit = 1;
    std::string pictureA;
    std::string pictureB;
    uint32_t animated = 0;
    std::string text; // version 4 and later
    // param1, weight, param3, blow cost, param5, param6, armour class
    uint32_t params[7] = {};
    uint32_t hitBonus = 0;  // version 2 and later
    uint32_t param9 = 0;    // version 3 and later
    std::string shotEffect; // version 4 and later with flags & 0x10
    // In file order: level, strength, wisdom, constitution, intelligence, perception,
    // dexterity.
    uint32_t requirements[7] = {};
    std::vector<uint32_t> typeWords; // written as given
    std::vector<SItmSpecial> specials;

    // Written instead of the real values when not negative.
    int64_t pictureALengthField = -1;
    int64_t pictureBLengthField = -1;
    int64_t specialCountField = -1;
    // The file is cut to this many bytes when not negative.
    int64_t truncateAt = -1;
};

std::string WriteItm(const SItmFile& file);

// An item description, one "key value" a line ('#' starts a comment): version,
// type (a number or a T_ name), flags, stack, pictureA, pictureB, animated, text,
// params (seven numbers), hit, param9, shot, requirements (seven numbers, the
// file's order), words (the type block), special (id value flags window [extra]).
// Numbers may be decimal or 0x hexadecimal. False, with the line in *error, on a
// line that does not read.
bool ParseItmDescription(const std::string& text, SItmFile& file, std::string* error);
