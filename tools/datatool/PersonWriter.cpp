// Writers of the person and wear-set files.
#include "PersonWriter.h"

#include <cstring>

namespace
{
// Turns the structs of the person and wear-set files into bytes or script text, returned as a
// string. The binary writers store words low byte first and build the inner part in a buffer of
// its own, so that its length is known when the size word before it is written. The text writers
// copy names and lines as given, without checking or escaping them. BasicPersonScript supplies the
// fixed keys, the guard and the bandit start from it, and BuildPersonScript turns the result into
// text.
void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutU16(std::string& out, uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

// Stores the bit pattern, not a converted number: 1.5 is 0x3FC00000 and goes out as 00 00 C0 3F.
void PutFloat(std::string& out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}

// Any value from 0 up replaces the real size, so 0 can be forced too. The 64-bit type leaves room
// for -1 beside the full range of a 32-bit word.
uint32_t Field(int64_t overrideValue, std::size_t actual)
{
    return overrideValue >= 0 ? static_cast<uint32_t>(overrideValue) : static_cast<uint32_t>(actual);
}

// Everything after the size word of one entry.
std::string Payload(const SAnimEntry& e, bool withOrigins)
{
    // The .pad and .had forms differ only in the two pairs of origin words. Without frame and
    // shadow data the result is 14 words (56 bytes) for a .pad and 18 words (72 bytes) for a .had.
    std::string p;
    PutU32(p, e.frameTime);
    PutU32(p, e.frameCount);
    if (withOrigins)
    {
        PutU32(p, static_cast<uint32_t>(e.originX));
        PutU32(p, static_cast<uint32_t>(e.originY));
    }
    PutU32(p, e.frameWidth);
    PutU32(p, e.frameHeight);
    PutU32(p, e.extra[0]);
    PutU32(p, e.extra[1]);
    PutFloat(p, e.speedX);
    PutFloat(p, e.speedY);
    // An override changes this word alone; the data behind it keeps its real length.
    PutU32(p, Field(e.frameDataSizeField, e.frameData.size()));
    p += e.frameData;
    if (withOrigins)
    {
        PutU32(p, static_cast<uint32_t>(e.shadowOriginX));
        PutU32(p, static_cast<uint32_t>(e.shadowOriginY));
    }
    PutU32(p, e.shadowWidth);
    PutU32(p, e.shadowHeight);
    PutU32(p, e.shadowExtra[0]);
    PutU32(p, e.shadowExtra[1]);
    PutU32(p, Field(e.shadowDataSizeField, e.shadowData.size()));
    p += e.shadowData;
    return p;
}

std::string Build(const SPadFile& pad, bool withOrigins)
{
    std::string body;
    for (const SAnimEntry& e : pad.entries)
    {
        std::string payload = Payload(e, withOrigins);
        PutU32(body, e.key);
        // The size word counts itself but not the key, hence the 4: a .pad entry without data has
        // size 60.
        PutU32(body, Field(e.sizeField, payload.size() + 4));
        body += payload;
    }
    std::string out;
    PutU32(out, 0);
    // The offset counts from the start of the file and leads to the footprint count. The 12 is the
    // three header words: with one .pad entry without data the body is 8 + 56 = 64 bytes and the
    // offset 76.
    PutU32(out, Field(pad.footprintOffsetField, 12 + body.size()));
    PutU32(out, pad.mask);
    out += body;
    PutU32(out, Field(pad.footprintCountField, pad.footprint.size()));
    for (const SCellXY& cell : pad.footprint)
    {
        PutU32(out, static_cast<uint32_t>(cell.x));
        PutU32(out, static_cast<uint32_t>(cell.y));
    }
    return out;
}

void PutRects(std::string& out, const std::vector<SIadRect>& rects)
{
    // The length is in bytes, not in rectangles: 40 rectangles give 320.
    PutU32(out, static_cast<uint32_t>(rects.size() * 8));
    for (const SIadRect& r : rects)
    {
        PutU16(out, r.left);
        PutU16(out, r.top);
        PutU16(out, r.right);
        PutU16(out, r.bottom);
    }
}

// A single bit from 0x1 to 0x400, or one of the four listed high bits. Clearing the lowest bit
// must leave nothing: 0x4 passes, while 0x6 leaves 0x4 and fails. The lower bound is needed
// because 0 would pass that test.
bool IsAnimationBit(uint32_t key)
{
    return (key >= 0x1 && key <= 0x400 && (key & (key - 1)) == 0) || key == 0x10000 || key == 0x20000 ||
           key == 0x40000 || key == 0x80000;
}
} // namespace

std::string BuildPad(const SPadFile& pad)
{
    return Build(pad, false);
}

std::string BuildHad(const SPadFile& had)
{
    return Build(had, true);
}

std::string BuildIad(const std::vector<SIadEntry>& entries, const std::string& magic)
{
    std::string out = magic;
    for (const SIadEntry& e : entries)
    {
        PutU32(out, e.key);
        std::string p;
        // The key alone decides the form: rectangles set under a key that is no animation are not
        // written, and neither is unknownPayload under an animation's key.
        if (IsAnimationBit(e.key))
        {
            PutU32(p, e.a);
            PutU32(p, e.cellWidth);
            PutU32(p, e.cellHeight);
            PutU32(p, static_cast<uint32_t>(e.originX));
            PutU32(p, static_cast<uint32_t>(e.originY));
            PutRects(p, e.rects);
            PutU32(p, e.shadowCellWidth);
            PutU32(p, e.shadowCellHeight);
            PutU32(p, static_cast<uint32_t>(e.shadowOriginX));
            PutU32(p, static_cast<uint32_t>(e.shadowOriginY));
            PutRects(p, e.shadowRects);
        }
        else
            p = e.unknownPayload;
        // Unlike the size word of a .pad entry, this one does not count itself.
        PutU32(out, static_cast<uint32_t>(p.size()));
        out += p;
    }
    return out;
}

std::string BuildSeq(const std::vector<std::vector<uint8_t>>& rows)
{
    std::string out;
    // The first row's length stands for all, so the rows should be equally long and hold at most
    // 255 layers. Without rows the file is a single 0 byte.
    out += static_cast<char>(rows.empty() ? 0 : rows.front().size());
    for (const std::vector<uint8_t>& row : rows)
        out.append(reinterpret_cast<const char*>(row.data()), row.size());
    return out;
}

std::string BuildPrs(const SPrsScript& prs)
{
    std::string out;
    for (const std::string& line : prs.lines)
        out += line + "\n";
    if (!prs.soundShader.empty())
    {
        out += "snd_shader:\n{\n";
        for (const std::string& line : prs.soundShader)
            out += "    " + line + "\n";
        out += "}\n";
    }
    return out;
}

std::string BuildHeroWear(const std::vector<SWearCategory>& categories)
{
    std::string out;
    for (const SWearCategory& category : categories)
    {
        out += "category " + category.part + "\n";
        for (const SWearGroup& group : category.groups)
        {
            out += "  group \"" + group.name + "\"";
            if (!group.stance.empty())
                out += " \"" + group.stance + "\"";
            out += "\n";
            for (const std::string& item : group.items)
                out += "    item \"" + item + "\"\n";
        }
    }
    return out;
}

std::string BuildAttackSounds(const std::vector<std::vector<std::string>>& apply,
                              const std::vector<SHeroAttackRow>& hero)
{
    std::string out = "attack_apply:\n{\n";
    // The table always comes out as 13 rows of four names. Missing cells become "" so that later
    // names keep their column, and surplus rows or columns are left out.
    for (std::size_t row = 0; row < 13; ++row)
    {
        out += " ";
        for (std::size_t column = 0; column < 4; ++column)
        {
            // The row is tested first, so apply[row] is not touched past the end.
            const bool given = row < apply.size() && column < apply[row].size();
            out += " \"" + (given ? apply[row][column] : std::string()) + "\"";
        }
        out += "\n";
    }
    out += "}\nhero_attack:\n{\n";
    for (const SHeroAttackRow& row : hero)
    {
        out += "  " + row.key;
        for (const std::string& sound : row.sounds)
            out += " \"" + sound + "\"";
        out += "\n";
    }
    out += "}\n";
    return out;
}

SPersonScript BasicPersonScript(const std::string& resName)
{
    SPersonScript script;
    script.resName = resName;
    // A vector of pairs and not a map, because the order of the keys is the order in the file.
    script.keys = {{"radius_see:", 12},   {"radius_hear:", 6}, {"level:", 3},      {"strength:", 14},
                   {"constitution:", 12}, {"dexterity:", 10},  {"perception:", 9}, {"intelligence:", 6},
                   {"wisdom:", 5},        {"luck:", 4},        {"reputation:", 0}, {"experience_value:", 60}};
    return script;
}

SPersonScript GuardPersonScript()
{
    SPersonScript script = BasicPersonScript("guard");
    script.entries = {
        {"weapon:", {"ITEM_SWORD_SHORT 1 99"}},
        {"skills:", {"SKILL_WPN_SWORD 40", "SKILL_ATHLETIC 20"}},
        {"ai:", {"battle_magic_use: 0", "life_escape: 10", "life_healing: 30"}},
    };
    return script;
}

// The values are changed in place, which keeps the basic script's key order.
SPersonScript BanditPersonScript()
{
    SPersonScript script = BasicPersonScript("bandit");
    // Strength 1 and constitution 4 give 12 life: more than the demo hero's fire
    // ball takes from it at best, so its turns follow the burning, and few enough
    // for the hero's bare hands, heal and potions to end the fight within ten rounds.
    for (auto& [key, value] : script.keys)
        if (key == "strength:")
            value = 1;
        else if (key == "constitution:")
            value = 4;
    // The smith's skill is its fire resistance: the fire ball's top is 9, not 11.
    script.entries = {{"skills:", {"SKILL_SMITH 15"}}};
    return script;
}

std::string BuildPersonScript(const SPersonScript& script)
{
    std::string out;
    if (script.withResName)
        out += "res_name: \"" + script.resName + "\"\n";
    for (const auto& [key, value] : script.keys)
        out += key + " " + std::to_string(value) + "\n";
    for (const SPersonScriptEntry& entry : script.entries)
    {
        // An unbraced entry takes its first line only; with no lines the key stands alone with a
        // space behind it.
        if (!entry.braced)
        {
            out += entry.key + " " + (entry.lines.empty() ? std::string() : entry.lines.front()) + "\n";
            continue;
        }
        out += entry.key + "\n{\n";
        for (const std::string& line : entry.lines)
            out += "    " + line + "\n";
        out += "}\n";
    }
    return out;
}
