// Our writers of the magic definitions' files (".mdf" phase files, "magic.scr",
// "magic_schools.scr") and of the two item class specials scripts, for the demo
// game's data, the tests and the fuzz seeds. Overrides write broken files on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SMdfItem
{
    uint32_t words[7] = {}; // w1..w7 in file order
    std::string first;      // sprite names with extension
    std::string second;
    std::vector<std::array<uint32_t, 10>> segments; // s1..s10 in file order
    int64_t segmentCountField = -1;                 // written instead when not negative
};

struct SMdfPhase
{
    std::vector<SMdfItem> items;
    int64_t itemCountField = -1;
};

struct SMdfFile
{
    uint32_t header = 0;
    uint32_t time = 0;
    SMdfPhase phases[5];
    int64_t truncateAt = -1; // the file is cut to this many bytes when not negative
};

std::string WriteMdf(const SMdfFile& file);

// A phase file description, one entry a line ('#' starts a comment): "header N",
// "time N", "phase N" (0 to 4: the phase the next items go to), "item w1 .. w7 FIRST
// SECOND" ("-" for an empty name), "segment s1 .. s10" (for the last item). False,
// with the line in *error, on a line that does not read.
bool ParseMdfDescription(const std::string& text, SMdfFile& file, std::string* error);

// One "special:" entry of a magic; flags is the text of its "flags" line.
struct SMagicScriptSpecial
{
    std::string name;
    int32_t baseValue = 0;
    int32_t kValue = 0;
    int32_t baseDuration = 0;
    int32_t kDuration = 0;
    std::string flags;
};

// One "magic:" section: keys with their values as written (quotes included where
// the key takes a quoted text), then the specials.
struct SMagicScriptEntry
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<SMagicScriptSpecial> specials;
};

std::string WriteMagicScript(const std::vector<SMagicScriptEntry>& entries);

// "school:" sections: the school's name and its magic in list order.
std::string WriteMagicSchools(const std::vector<std::pair<std::string, std::vector<std::string>>>& schools);

// "specials.scr": random descriptions and item class lists.
struct SSpecialsRow
{
    std::string flag;
    std::string mark = "+";
    std::string minimum = "0";
    std::string maximum = "0";
};
struct SSpecialsDesc
{
    std::string id;
    bool randomSign = false;
    std::vector<SSpecialsRow> rows;
};
struct SSpecialsClass
{
    std::string type;
    std::vector<std::string> ids;
};
std::string WriteSpecialsScript(const std::vector<SSpecialsDesc>& descs,
                                const std::vector<SSpecialsClass>& classes);

// "init.scr": quality texts by grade, then specials with their texts ("" leaves a
// text out).
struct SInitQuality
{
    int32_t grade = 0;
    std::string texts[4];
};
struct SInitSpecial
{
    std::string id;
    std::string name;
    std::string suffix;
    std::string desc;
};
std::string WriteInitScript(const std::vector<SInitQuality>& grades,
                            const std::vector<SInitSpecial>& specials);
