// The .itm writer and the reader of its plain-text descriptions.
#include "ItemWriter.h"

#include "runtime/ByteReader.h"

#include <cstdlib>
#include <sstream>

namespace
{
// A name's place here is the number it stands for: T_SWORD is 0, T_CROSIER 6, T_POTIONS 19. The
// order therefore matters, and a name put in the middle would renumber those behind it.
const char* const kTypeNames[] = {
    "T_SWORD",   "T_AXE",        "T_SPEAR",   "T_BOW",      "T_CROSSBOW", "T_HANDGUNS",
    "T_CROSIER", "T_MACE",       "T_AMMO",    "T_BOLTS",    "T_ARROWS",   "T_HELM",
    "T_ARMOUR",  "T_SHIELD",     "T_ELBARMS", "T_BRACELET", "T_AMULET",   "T_RING",
    "T_MONEY",   "T_POTIONS",    "T_FOOD",    "T_BOOK",     "T_ROLLS",    "T_MATERIAL",
    "T_REAGENT", "T_QUEST_ITEM", "T_RECIPE",  "T_GARBAGE",  "T_STONE",
};

void PutU32(std::string& out, uint32_t value)
{
    uint8_t bytes[4];
    StoreU32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

// Length first, then the text without a terminator. A lengthField of 0 or more replaces the length
// but not the text, so a file can claim more or less than it holds; it is 64 bits wide so that -1
// can mean "the true length" beside the full 32-bit range.
void PutString(std::string& out, const std::string& text, int64_t lengthField = -1)
{
    PutU32(out, lengthField >= 0 ? static_cast<uint32_t>(lengthField) : static_cast<uint32_t>(text.size()));
    out += text;
}

// Type names are tried first, in whatever field the token stands, then a number in C notation:
// "0x10" is 16, "010" is 8, and "-1" wraps to 0xffffffff. Anything left over, as in "12x", fails
// and leaves out untouched.
bool ParseNumber(const std::string& token, uint32_t& out)
{
    if (token.empty())
        return false;
    for (uint32_t i = 0; i < sizeof(kTypeNames) / sizeof(kTypeNames[0]); ++i)
    {
        if (token == kTypeNames[i])
        {
            out = i;
            return true;
        }
    }
    char* end = nullptr;
    long long value = std::strtoll(token.c_str(), &end, 0);
    if (end == nullptr || *end != '\0')
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// Reads exactly count tokens and fails when the line runs short. Values before the failing one are
// already stored, and tokens after the last are not looked at.
bool ParseNumbers(std::istringstream& in, uint32_t* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        std::string token;
        if (!(in >> token) || !ParseNumber(token, out[i]))
            return false;
    }
    return true;
}

// The rest of the line after the key, without the blank in between.
std::string RestOfLine(std::istringstream& in)
{
    std::string rest;
    std::getline(in, rest);
    std::size_t start = rest.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : rest.substr(start);
}
} // namespace

// The version decides which fields exist: hitBonus from 2, param9 from 3, text and shotEffect from
// 4. A field the version lacks is skipped silently, whatever the struct holds, and everything
// behind it moves up.
std::string WriteItm(const SItmFile& file)
{
    std::string out;
    PutU32(out, file.version);
    PutU32(out, file.unused);
    PutU32(out, file.type);
    PutU32(out, file.flags);
    PutU32(out, file.stackLimit);
    PutString(out, file.pictureA, file.pictureALengthField);
    PutString(out, file.pictureB, file.pictureBLengthField);
    PutU32(out, file.animated);
    if (file.version >= 4)
        PutString(out, file.text);
    for (uint32_t param : file.params)
        PutU32(out, param);
    if (file.version >= 2)
        PutU32(out, file.hitBonus);
    if (file.version >= 3)
        PutU32(out, file.param9);
    // Needs both the version and the flag: a version 3 file with flag 0x10 and a shotEffect set
    // still gets no such string.
    if (file.version >= 4 && (file.flags & 0x10) != 0)
        PutString(out, file.shotEffect);
    for (uint32_t requirement : file.requirements)
        PutU32(out, requirement);
    // No count goes in front of these words, so the caller must supply the number that suits the
    // type.
    for (uint32_t word : file.typeWords)
        PutU32(out, word);
    // An override changes the count alone; every special in the list is still written.
    PutU32(out, file.specialCountField >= 0 ? static_cast<uint32_t>(file.specialCountField)
                                            : static_cast<uint32_t>(file.specials.size()));
    for (const SItmSpecial& special : file.specials)
    {
        PutU32(out, special.id);
        PutU32(out, special.value);
        PutU32(out, special.flags);
        PutU32(out, special.window);
        // The length of a special depends on its flags: 0x202 gives five words, 2 gives four and
        // leaves extra out.
        if ((special.flags & 0x200) != 0)
            PutU32(out, special.extra);
    }
    // Cutting comes last, so the position counts in the finished file. 0 leaves nothing; a
    // negative position or one past the end changes nothing.
    if (file.truncateAt >= 0 && static_cast<uint64_t>(file.truncateAt) < out.size())
        out.resize(static_cast<std::size_t>(file.truncateAt));
    return out;
}

// Works line by line on top of what file already holds: keys not mentioned keep their values, a
// repeated key overwrites, but "words" and "special" append. On failure the lines before the bad
// one stay applied.
bool ParseItmDescription(const std::string& text, SItmFile& file, std::string* error)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        // Drops the carriage return of a CRLF ending, which would otherwise end up in pictureA,
        // text and the other strings.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream in(line);
        std::string key;
        // A '#' makes a comment only at the start of a line's first token; further on it belongs
        // to the value.
        if (!(in >> key) || key[0] == '#')
            continue;
        bool ok = true;
        if (key == "version")
            ok = ParseNumbers(in, &file.version, 1);
        else if (key == "type")
            ok = ParseNumbers(in, &file.type, 1);
        else if (key == "flags")
            ok = ParseNumbers(in, &file.flags, 1);
        else if (key == "stack")
            ok = ParseNumbers(in, &file.stackLimit, 1);
        else if (key == "animated")
            ok = ParseNumbers(in, &file.animated, 1);
        else if (key == "hit")
            ok = ParseNumbers(in, &file.hitBonus, 1);
        else if (key == "param9")
            ok = ParseNumbers(in, &file.param9, 1);
        else if (key == "params")
            ok = ParseNumbers(in, file.params, 7);
        else if (key == "requirements")
            ok = ParseNumbers(in, file.requirements, 7);
        else if (key == "pictureA")
            file.pictureA = RestOfLine(in);
        else if (key == "pictureB")
            file.pictureB = RestOfLine(in);
        else if (key == "text")
            file.text = RestOfLine(in);
        else if (key == "shot")
            file.shotEffect = RestOfLine(in);
        else if (key == "words")
        {
            std::string token;
            uint32_t word = 0;
            while (ok && in >> token)
            {
                ok = ParseNumber(token, word);
                file.typeWords.push_back(word);
            }
        }
        else if (key == "special")
        {
            SItmSpecial special;
            ok = ParseNumbers(in, &special.id, 1) && ParseNumbers(in, &special.value, 1) &&
                 ParseNumbers(in, &special.flags, 1) && ParseNumbers(in, &special.window, 1);
            std::string extra;
            // The fifth number is optional and extra keeps its default without it. WriteItm writes
            // it only when flags has 0x200.
            if (ok && in >> extra)
                ok = ParseNumber(extra, special.extra);
            file.specials.push_back(special);
        }
        else
            ok = false;
        if (!ok)
        {
            if (error != nullptr)
                *error = line;
            return false;
        }
    }
    return true;
}
