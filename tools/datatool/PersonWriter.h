// Writers of the person and wear-set files: .pad animations, .prs scripts, person
// scripts, the hero wear file, .had body animations, .iad part layouts, .seq layer
// orders and the attack sound script. Fields marked as overrides write broken files
// on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SCellXY
{
    int32_t x = 0;
    int32_t y = 0;
};

// One animation entry of a .pad or .had file.
struct SAnimEntry
{
    uint32_t key = 0;
    uint32_t frameTime = 100;
    uint32_t frameCount = 1;
    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
    uint32_t extra[2] = {0, 0};
    float speedX = 0;
    float speedY = 0;
    std::string frameData;
    uint32_t shadowWidth = 0;
    uint32_t shadowHeight = 0;
    uint32_t shadowExtra[2] = {0, 0};
    std::string shadowData;
    // .had only: the origins subtracted from every part's position.
    int32_t originX = 0, originY = 0, shadowOriginX = 0, shadowOriginY = 0;
    // Overrides when not negative: the size word, the k and m words.
    int64_t sizeField = -1;
    int64_t frameDataSizeField = -1;
    int64_t shadowDataSizeField = -1;
};

struct SPadFile
{
    uint32_t mask = 0;
    std::vector<SAnimEntry> entries;
    std::vector<SCellXY> footprint;
    int64_t footprintOffsetField = -1; // override of E
    int64_t footprintCountField = -1;  // override of n
};
std::string BuildPad(const SPadFile& pad);

// The same layout with the origins; the footprint offset is written as given.
std::string BuildHad(const SPadFile& had);

struct SIadRect
{
    uint16_t left = 0, top = 0, right = 0, bottom = 0;
};

struct SIadEntry
{
    uint32_t key = 0;
    uint32_t a = 0;
    uint32_t cellWidth = 0, cellHeight = 0;
    int32_t originX = 0, originY = 0;
    std::vector<SIadRect> rects;
    uint32_t shadowCellWidth = 0, shadowCellHeight = 0;
    int32_t shadowOriginX = 0, shadowOriginY = 0;
    std::vector<SIadRect> shadowRects;
    std::string unknownPayload; // for a key that is no animation
};
std::string BuildIad(const std::vector<SIadEntry>& entries, const std::string& magic = "IAD ");

// n layer bytes per row.
std::string BuildSeq(const std::vector<std::vector<uint8_t>>& rows);

struct SPrsScript
{
    std::vector<std::string> lines;       // top-level lines before the sound shader
    std::vector<std::string> soundShader; // lines inside "snd_shader: { ... }"; none: no section
};
std::string BuildPrs(const SPrsScript& prs);

struct SWearGroup
{
    std::string name;
    std::string stance; // weapon part only
    std::vector<std::string> items;
};
struct SWearCategory
{
    std::string part;
    std::vector<SWearGroup> groups;
};
std::string BuildHeroWear(const std::vector<SWearCategory>& categories);

struct SHeroAttackRow
{
    std::string key; // HAND or a T_ name
    std::string sounds[4];
};
// apply: 13 rows of four names; missing rows are written as empty names.
std::string BuildAttackSounds(const std::vector<std::vector<std::string>>& apply,
                              const std::vector<SHeroAttackRow>& hero);

// A person script, "scripts\persons\<tech name>.scr": "res_name:" and the resource
// name, the fixed keys in the order given (a test leaves one out or swaps two),
// then the optional entries in the order given: a braced block of lines
// ("weapon:", "skills:", "magic:", "ai:", "trade_panel:", "regeneration:") or,
// unbraced, a key and its value ("reputation_delta:").
struct SPersonScriptEntry
{
    std::string key;
    std::vector<std::string> lines;
    bool braced = true; // false: the first line is the value
};
struct SPersonScript
{
    std::string resName;
    bool withResName = true;
    std::vector<std::pair<std::string, int32_t>> keys;
    std::vector<SPersonScriptEntry> entries;
};
// The twelve fixed keys from "radius_see:" to "experience_value:" in their order.
SPersonScript BasicPersonScript(const std::string& resName);
// The demo guard: a short sword from the first party level, its skills and its
// behaviour.
SPersonScript GuardPersonScript();
// The demo's bandit: the basic script with strength 1, constitution 4 (12 life)
// and the smith's skill at 15 (fire resistance 15).
SPersonScript BanditPersonScript();
std::string BuildPersonScript(const SPersonScript& script);
