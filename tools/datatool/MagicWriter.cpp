// The magic and item class script writers.
#include "MagicWriter.h"

#include "runtime/ByteReader.h"

#include <cstdlib>
#include <sstream>

namespace
{
// Builds the binary phase files and the text of four kinds of script, each from plain structures,
// and reads a phase file description back into its structure. ParseMdfDescription fills an
// SMdfFile that WriteMdf can then turn into bytes; the script writers are independent of them and
// of each other. The functions share no state, and the script writers put names and values out as
// given, so these must already have the form the script needs.
void PutU32(std::string& out, uint32_t value)
{
    uint8_t bytes[4];
    StoreU32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

// The length in bytes comes first and there is no terminator; an empty text is four zero bytes.
void PutString(std::string& out, const std::string& text)
{
    PutU32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// Zero counts as an override; only a negative field gives the real count.
uint32_t Count(int64_t field, std::size_t real)
{
    return field >= 0 ? static_cast<uint32_t>(field) : static_cast<uint32_t>(real);
}

// Takes the next blank-separated token, decimal, octal with a leading 0, or 0x hexadecimal. A
// minus sign wraps, so -1 gives 0xFFFFFFFF. A missing token or trailing characters give false and
// leave out unchanged.
bool ReadNumber(std::istringstream& in, uint32_t& out)
{
    std::string token;
    if (!(in >> token))
        return false;
    char* end = nullptr;
    long long value = std::strtoll(token.c_str(), &end, 0);
    if (end == nullptr || *end != '\0')
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}
} // namespace

// All five phases are written even when empty, each with its count, so a file without items is 8 +
// 5 * 4 = 28 bytes long.
std::string WriteMdf(const SMdfFile& file)
{
    std::string out;
    PutU32(out, file.header);
    PutU32(out, file.time);
    for (const SMdfPhase& phase : file.phases)
    {
        PutU32(out, Count(phase.itemCountField, phase.items.size()));
        for (const SMdfItem& item : phase.items)
        {
            // An item is seven words, two texts, the segment count and then ten words a segment:
            // 40 bytes with empty names and no segments.
            for (uint32_t word : item.words)
                PutU32(out, word);
            PutString(out, item.first);
            PutString(out, item.second);
            PutU32(out, Count(item.segmentCountField, item.segments.size()));
            for (const auto& segment : item.segments)
            {
                for (uint32_t word : segment)
                    PutU32(out, word);
            }
        }
    }
    // Cuts but never extends: a limit at or past the end changes nothing, and 0 gives an empty
    // file. The sign is tested first because the cast would turn a negative limit into a huge one.
    if (file.truncateAt >= 0 && static_cast<uint64_t>(file.truncateAt) < out.size())
        out.resize(static_cast<std::size_t>(file.truncateAt));
    return out;
}

// Items are appended to what the structure already holds, and lines read before a failing one keep
// their effect.
bool ParseMdfDescription(const std::string& text, SMdfFile& file, std::string* error)
{
    std::istringstream lines(text);
    std::string line;
    // Kept from line to line; items before any phase line go to phase 0. It indexes an array of
    // five, so a number above 4 fails its line and ends the parse before it can be used.
    uint32_t phase = 0;
    while (std::getline(lines, line))
    {
        // Without this the line handed back in *error would end in a carriage return; the token
        // reads skip it anyway.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream in(line);
        std::string key;
        if (!(in >> key) || key[0] == '#')
            continue;
        bool ok = true;
        if (key == "header")
            ok = ReadNumber(in, file.header);
        else if (key == "time")
            ok = ReadNumber(in, file.time);
        else if (key == "phase")
            ok = ReadNumber(in, phase) && phase < 5;
        else if (key == "item")
        {
            SMdfItem item;
            for (uint32_t& word : item.words)
                ok = ok && ReadNumber(in, word);
            // Names end at a blank, and an empty one can't be read as a token, so "-" stands for
            // it.
            ok = ok && static_cast<bool>(in >> item.first >> item.second);
            if (item.first == "-")
                item.first.clear();
            if (item.second == "-")
                item.second.clear();
            file.phases[phase].items.push_back(item);
        }
        else if (key == "segment")
        {
            std::array<uint32_t, 10> segment = {};
            for (uint32_t& word : segment)
                ok = ok && ReadNumber(in, word);
            // The segment joins the last item of the current phase, not the last item read. Right
            // after a change to a phase without items it is refused, which also keeps back() off
            // an empty vector.
            ok = ok && !file.phases[phase].items.empty();
            if (ok)
                file.phases[phase].items.back().segments.push_back(segment);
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

std::string WriteMagicScript(const std::vector<SMagicScriptEntry>& entries)
{
    std::ostringstream out;
    for (const SMagicScriptEntry& entry : entries)
    {
        out << "magic: \"" << entry.name << "\"\n{\n";
        for (const auto& [key, value] : entry.keys)
            out << "    " << key << " " << value << "\n";
        for (const SMagicScriptSpecial& special : entry.specials)
        {
            out << "    special: " << special.name << "\n    {\n";
            out << "        base_value " << special.baseValue << "\n";
            out << "        k_value " << special.kValue << "\n";
            out << "        base_duration " << special.baseDuration << "\n";
            out << "        k_duration " << special.kDuration << "\n";
            // The other four numbers are written even when zero; only the flags line can be left
            // out.
            if (!special.flags.empty())
                out << "        flags " << special.flags << "\n";
            out << "    }\n";
        }
        out << "}\n\n";
    }
    return out.str();
}

std::string WriteMagicSchools(const std::vector<std::pair<std::string, std::vector<std::string>>>& schools)
{
    std::ostringstream out;
    for (const auto& [school, names] : schools)
    {
        out << "school: \"" << school << "\"\n{\n";
        for (const std::string& name : names)
            out << "    " << name << "\n";
        out << "}\n\n";
    }
    return out.str();
}

std::string WriteSpecialsScript(const std::vector<SSpecialsDesc>& descs,
                                const std::vector<SSpecialsClass>& classes)
{
    std::ostringstream out;
    // The descriptions all come before the class lists, whatever ids the two share.
    for (const SSpecialsDesc& desc : descs)
    {
        out << "special_desc " << desc.id << (desc.randomSign ? " random_sign" : "") << "\n{\n";
        for (const SSpecialsRow& row : desc.rows)
            out << "    " << row.flag << " " << row.mark << " " << row.minimum << " " << row.maximum << "\n";
        out << "}\n\n";
    }
    for (const SSpecialsClass& list : classes)
    {
        out << "itemclass " << list.type << "\n";
        for (const std::string& id : list.ids)
            out << "    special " << id << "\n";
        out << "\n";
    }
    return out.str();
}

std::string WriteInitScript(const std::vector<SInitQuality>& grades,
                            const std::vector<SInitSpecial>& specials)
{
    std::ostringstream out;
    for (const SInitQuality& grade : grades)
    {
        // All four texts are written, empty ones as "", so that each keeps its place: quantity 2
        // "a" "" "" "".
        out << "quantity " << grade.grade;
        for (const std::string& text : grade.texts)
            out << " \"" << text << "\"";
        out << "\n";
    }
    for (const SInitSpecial& special : specials)
    {
        // Here an empty text drops out, along with its whole line for suffix and desc.
        out << "special " << special.id;
        if (!special.name.empty())
            out << " \"" << special.name << "\"";
        out << "\n";
        if (!special.suffix.empty())
            out << "    suffix \"" << special.suffix << "\"\n";
        if (!special.desc.empty())
            out << "    desc \"" << special.desc << "\"\n";
    }
    return out.str();
}
