// Writing a location's block file and settings script, and reading the data tool's
// listing of a location.
#include "LocationWriter.h"

#include "runtime/ByteReader.h"
#include "runtime/MemStream.h"

#include <cstdlib>
#include <sstream>

namespace
{
// Turns in-memory descriptions of a location into the bytes of its block file and the text of its
// settings script, and fills both descriptions from a line-based listing. ParseLocationListing
// splits a line into words and hands them to Statement, which changes either the SLvlFile or the
// SSefFile; BuildLvl and BuildSef then work from those structures alone. Block output runs through
// one CLvlOut: Begin comes before the fields of a block, and Finish, called once at the end,
// closes the last block and returns the bytes. The listing has no statement for the count, size
// and layout overrides, so these are set in code.
class CLvlOut
{
  public:
    void Begin(const char* tag) { m_stream.BeginBlock(tag); }
    void U32(uint32_t value)
    {
        uint8_t bytes[4];
        StoreU32(bytes, value);
        m_stream.Write(bytes, 4);
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void S16(int16_t value)
    {
        // Low byte first. The value becomes unsigned before the shift, so a negative one keeps its
        // bit pattern: -2 is 0xFFFE and goes out as FE FF.
        uint8_t bytes[2] = {static_cast<uint8_t>(value),
                            static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8)};
        m_stream.Write(bytes, 2);
    }
    void Bytes(const std::string& bytes)
    {
        if (!bytes.empty())
            m_stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // A 32-bit byte count, then the bytes, with no terminator; an empty text is just a zero count.
    void String(const std::string& text)
    {
        U32(static_cast<uint32_t>(text.size()));
        Bytes(text);
    }
    // Only a negative field means "use the real count". Zero is an override too, so a table with
    // three records can claim to have none. The value is cut to 32 bits.
    void Count(int64_t field, std::size_t real)
    {
        I32(static_cast<int32_t>(field >= 0 ? field : int64_t(real)));
    }
    std::string Finish()
    {
        m_stream.EndBlock();
        // The size is passed along because the data holds zero bytes, at which a plain C string
        // would end.
        return std::string(reinterpret_cast<const char*>(m_stream.GetData()), m_stream.GetSize());
    }

  private:
    CBlockStream m_stream;
};

// The current layout is the same for both tables and is the only one with a name. The older
// records are five words without a name, and their order depends on the table: with flags 1, value
// 7, reserved 0 at 3, 4, a plain object gives 1 0 7 3 4 and an animated one 3 4 1 7 0.
void WriteObject(CLvlOut& out, const SLvlObject& o, bool current, bool animated)
{
    if (current)
    {
        out.U32(o.flags);
        out.U32(o.value);
        out.I32(o.x);
        out.I32(o.y);
        out.String(o.name);
    }
    else if (!animated)
    {
        out.U32(o.flags);
        out.U32(o.reserved);
        out.U32(o.value);
        out.I32(o.x);
        out.I32(o.y);
    }
    else
    {
        out.I32(o.x);
        out.I32(o.y);
        out.U32(o.flags);
        out.U32(o.value);
        out.U32(o.reserved);
    }
}
} // namespace

// Blocks go out in a fixed order, raw extra blocks first. An unset optional or a table not marked
// present leaves its block out, while a present table without records still gets a block with a
// zero count.
std::string BuildLvl(const SLvlFile& file)
{
    CLvlOut out;
    for (const auto& [tag, payload] : file.extraBlocks)
    {
        out.Begin(tag.c_str());
        out.Bytes(payload);
    }
    // A missing version counts as current for the object layout, although no version block is
    // written. Any other number than the current one selects the older layout.
    const bool current = file.version.value_or(LVL_CURRENT_VERSION) == LVL_CURRENT_VERSION;
    if (file.version)
    {
        out.Begin("BLK_LVER");
        out.U32(*file.version);
    }
    if (file.mapSize)
    {
        out.Begin("BLK_MPSZ");
        out.I32(file.mapSize->first);
        out.I32(file.mapSize->second);
    }
    if (file.hasGrid)
    {
        out.Begin("BLK_MHDR");
        // The overrides change only the two header numbers; the count of cells written below still
        // comes from the real columns and rows.
        out.I32(static_cast<int32_t>(file.columnsField >= 0 ? file.columnsField : file.columns));
        out.I32(static_cast<int32_t>(file.rowsField >= 0 ? file.rowsField : file.rows));
        // Widened to 64 bits before multiplying, so that large sizes don't overflow a 32-bit
        // product.
        int64_t total =
            file.gridCellsWritten >= 0 ? file.gridCellsWritten : int64_t(file.columns) * file.rows;
        for (int64_t i = 0; i < total; ++i)
        {
            // Cells past the end of the vector go out as zeros, so a grid of 3 by 2 with no cells
            // given still writes six.
            SLvlCell cell = i < int64_t(file.cells.size()) ? file.cells[std::size_t(i)] : SLvlCell{};
            // Words and values alternate: word 0, value 0, word 1, value 1 and so on, which makes
            // 24 bytes a cell.
            for (int k = 0; k < 4; ++k)
            {
                out.U32(cell.words[k]);
                out.S16(cell.values[k]);
            }
        }
    }
    if (file.mdsc.present)
    {
        out.Begin("BLK_MDSC");
        out.Count(file.mdsc.countField, file.mdsc.records.size());
        for (const SLvlMdsc& m : file.mdsc.records)
        {
            out.I32(m.word0);
            out.I32(m.word1);
            out.I32(m.x);
            out.I32(m.y);
        }
    }
    // The two tables share a record type and differ only in tag and older record order. The
    // table's address tells WriteObject below which of them it is writing.
    const std::pair<const char*, const SLvlTable<SLvlObject>*> objects[] = {{"BLK_SDSC", &file.sdsc},
                                                                            {"BLK_ADSC", &file.adsc}};
    for (const auto& [tag, table] : objects)
    {
        if (!table->present)
            continue;
        out.Begin(tag);
        out.Count(table->countField, table->records.size());
        for (const SLvlObject& o : table->records)
            WriteObject(out, o, current, table == &file.adsc);
    }
    if (file.tdsc.present)
    {
        out.Begin("BLK_TDSC");
        out.Count(file.tdsc.countField, file.tdsc.records.size());
        for (const SLvlTrigger& t : file.tdsc.records)
        {
            out.U32(t.reserved);
            out.I32(t.bitmap);
            out.I32(t.x);
            out.I32(t.y);
            out.String(t.name);
        }
    }
    if (file.groups.present)
    {
        out.Begin("BLK_CGRP");
        out.Count(file.groups.countField, file.groups.records.size());
        for (const SLvlGroup& g : file.groups.records)
        {
            out.String(g.name);
            // Each group has a count override of its own, apart from the one for the whole table.
            out.Count(g.countField, g.cells.size());
            for (const auto& [x, y] : g.cells)
            {
                out.S16(x);
                out.S16(y);
            }
        }
    }
    if (file.environment)
    {
        out.Begin("BLK_SENV");
        // The payload goes out raw, without the length that String would put before it.
        out.Bytes(*file.environment);
    }
    if (file.doors.present)
    {
        out.Begin("BLK_DOOR");
        out.Count(file.doors.countField, file.doors.records.size());
        // Six texts a door with no count between them; an empty text must still be written as a
        // zero length, or the later ones would move up a place.
        for (const SLvlDoor& d : file.doors.records)
            for (const std::string& text : d.texts)
                out.String(text);
    }
    return out.Finish();
}

namespace
{
// An empty list writes no section at all, not an empty pair of braces. Only the name is put in
// quotes here; a value that needs quotes has to carry them already.
void WriteEntries(std::ostringstream& out, const char* section, const std::vector<SSefEntry>& entries)
{
    if (entries.empty())
        return;
    out << section << "\n{\n";
    for (const SSefEntry& e : entries)
    {
        out << "\tname: \"" << e.name << "\"\n\t{\n";
        for (const auto& [key, value] : e.keys)
            out << "\t\t" << key << " " << value << "\n";
        out << "\t}\n";
    }
    out << "}\n";
}

// Each unset optional leaves its line out. withPack is false when the pack line has already been
// written at the top of the script.
void WriteHostKeys(std::ostringstream& out, const SSefFile& file, bool withPack)
{
    if (file.version)
        out << "version: " << *file.version << "\n";
    if (withPack)
    {
        if (file.quotePack)
            out << "pack: \"" << file.pack << "\"\n";
        else
            out << "pack: " << file.pack << "\n";
    }
    if (file.internalLocation)
        out << "internal_location: " << *file.internalLocation << "\n";
    if (file.exitToGlobalmap)
        out << "exit_to_globalmap: " << *file.exitToGlobalmap << "\n";
    if (file.weather)
        out << "weather: " << *file.weather << "\n";
}
} // namespace

// The persons and triggers sections can each appear twice: the appended entries get sections of
// their own behind the doors, so their place in the file differs from that of the first lists.
std::string BuildSef(const SSefFile& file)
{
    std::ostringstream out;
    out << "// " << file.pack << "\n";
    // Server reads its sections only behind "pack:", so the pack always leads them.
    if (file.keysBehindSections)
    {
        if (file.quotePack)
            out << "pack: \"" << file.pack << "\"\n";
        else
            out << "pack: " << file.pack << "\n";
    }
    else
        WriteHostKeys(out, file, true);
    WriteEntries(out, "persons:", file.persons);
    WriteEntries(out, "triggers:", file.triggers);
    WriteEntries(out, "doors:", file.doors);
    WriteEntries(out, "persons:", file.appendedPersons);
    WriteEntries(out, "triggers:", file.appendedTriggers);
    if (!file.entrances.empty())
    {
        out << "points_entrance:\n{\n";
        for (const SSefEntrance& e : file.entrances)
            out << "\tname: \"" << e.name << "\"\n\t{\n\t\tposition " << e.x << " " << e.y
                << "\n\t\tdirection \"" << e.direction << "\"\n\t}\n";
        out << "}\n";
    }
    if (!file.groups.empty())
    {
        out << "cell_groups:\n{\n";
        for (const SSefGroup& g : file.groups)
        {
            out << "\tname: \"" << g.name << "\"\n\t{\n";
            // Cells are numbered from 0 within each group, so a first cell at 5, 6 reads "cell_0:
            // 5 6".
            for (std::size_t i = 0; i < g.cells.size(); ++i)
                out << "\t\tcell_" << i << ": " << g.cells[i].first << " " << g.cells[i].second << "\n";
            out << "\t}\n";
        }
        out << "}\n";
    }
    if (file.keysBehindSections)
        WriteHostKeys(out, file, false);
    return out.str();
}

namespace
{
struct SWord
{
    std::string text; // without its quotes
};
// A word in double or single quotes may hold blanks; single quotes can hold double
// quotes, for values that the script itself quotes.

bool SplitWords(const std::string& line, std::vector<SWord>& words)
{
    // Fails only on a quote that is not closed. A blank line or a pure comment gives true with no
    // words, which the caller has to tell apart from a statement.
    std::size_t i = 0;
    while (i < line.size())
    {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')
        {
            ++i;
            continue;
        }
        // A comment starts only where a word could start: in "a#b" the sign is part of the word,
        // and inside quotes it is plain text.
        if (line[i] == '#')
            break;
        SWord word;
        if (line[i] == '"' || line[i] == '\'')
        {
            // The closing quote must be the same character as the opening one, so the other kind
            // is kept as text. For '5 4' at position 0 the close is at 4 and the word is the three
            // characters between. A pair of quotes with nothing inside still counts as a word.
            std::size_t close = line.find(line[i], i + 1);
            if (close == std::string::npos)
                return false;
            word.text = line.substr(i + 1, close - i - 1);
            i = close + 1;
        }
        else
        {
            std::size_t end = line.find_first_of(" \t\r", i);
            if (end == std::string::npos)
                end = line.size();
            word.text = line.substr(i, end - i);
            i = end;
        }
        words.push_back(word);
    }
    return true;
}

// Base 0 lets the prefix choose: 0x10 is 16, 010 is octal 8 and 10 is ten. The whole word must be
// used up, so "12a" fails.
bool Number(const SWord& word, int64_t& out)
{
    // An empty word would leave the end pointer on the terminator and pass as 0, so it is refused
    // first.
    if (word.text.empty())
        return false;
    char* end = nullptr;
    out = std::strtoll(word.text.c_str(), &end, 0);
    return *end == '\0';
}

// Numbers from words[first] on into the outs, all of them required.
bool Numbers(const std::vector<SWord>& words, std::size_t first, std::initializer_list<int64_t*> outs)
{
    // Only a lack of words is refused here; extra ones are ignored. Statements that need an exact
    // length check the word count themselves.
    if (words.size() < first + outs.size())
        return false;
    std::size_t i = first;
    for (int64_t* out : outs)
        if (!Number(words[i++], *out))
            return false;
    return true;
}

// The words are the statement, the name and then pairs, so their number must be even: four words
// give one key, two give an entry without keys. Values are copied as text and not checked.
bool Entry(const std::vector<SWord>& words, SSefEntry& entry)
{
    if (words.size() < 2 || words.size() % 2 != 0)
        return false;
    entry.name = words[1].text;
    for (std::size_t i = 2; i + 1 < words.size(); i += 2)
        entry.keys.emplace_back(words[i].text, words[i + 1].text);
    return true;
}

// Needs at least one word. The tests on word count and numbers stand in the same conditions as the
// statement names, so a known name with bad arguments falls through to the last branch and fails
// like an unknown one.
bool Statement(const std::vector<SWord>& w, SLvlFile& lvl, SSefFile& sef)
{
    const std::string& what = w[0].text;
    int64_t a = 0, b = 0, c = 0, d = 0;
    if (what == "version" && Numbers(w, 1, {&a}))
        lvl.version = static_cast<uint32_t>(a);
    else if (what == "mapsize" && Numbers(w, 1, {&a, &b}))
        lvl.mapSize = {int32_t(a), int32_t(b)};
    else if (what == "grid" && Numbers(w, 1, {&a, &b}) && a > 0 && b > 0 && a * b <= (1 << 22))
    {
        // The cells are cleared to zeros here, so the grid statement has to come before its cells,
        // and a second one drops those already set. The limit is 4194304 cells, which 2048 by 2048
        // just reaches.
        lvl.columns = int32_t(a);
        lvl.rows = int32_t(b);
        lvl.cells.assign(std::size_t(a * b), SLvlCell{});
    }
    else if (what == "cell" && Numbers(w, 1, {&a, &b, &c}))
    {
        // Columns and rows start at 0, so with a fresh structure a cell before any grid is refused
        // here instead of indexing an empty vector.
        if (a < 0 || b < 0 || a >= lvl.columns || b >= lvl.rows)
            return false;
        // Cells are stored column by column: in a grid of 3 columns and 2 rows, cell 2 1 has index
        // 2 * 2 + 1 = 5, the last one.
        SLvlCell& cell = lvl.cells[std::size_t(a * lvl.rows + b)];
        cell.words[0] = uint32_t(c);
        // The words behind the flags are optional; those left out keep what the cell held before.
        for (std::size_t k = 4; k < w.size() && k < 11; ++k)
        {
            if (!Number(w[k], d))
                return false;
            // Listing words 4 to 6 become cell words 1 to 3, and words 7 to 10 become values 0 to
            // 3.
            if (k < 7)
                cell.words[k - 3] = uint32_t(d);
            else
                cell.values[k - 7] = int16_t(d);
        }
    }
    else if (what == "mdsc" && Numbers(w, 1, {&a, &b, &c, &d}))
        lvl.mdsc.Add({int32_t(a), int32_t(b), int32_t(c), int32_t(d)});
    else if ((what == "sdsc" || what == "adsc") && w.size() == 6 && Numbers(w, 1, {&a, &b, &c, &d}))
        (what == "sdsc" ? lvl.sdsc : lvl.adsc)
            .Add({uint32_t(a), uint32_t(b), 0, int32_t(c), int32_t(d), w[5].text});
    else if (what == "trigger" && w.size() == 5 && Numbers(w, 1, {&a, &b, &c}))
        lvl.tdsc.Add({0, int32_t(a), int32_t(b), int32_t(c), w[4].text});
    else if ((what == "group" || what == "cell_group") && w.size() >= 2 && w.size() % 2 == 0)
    {
        // Both statements read alike, so both forms are filled and only the one asked for is kept.
        // The block file holds 16-bit coordinates, the script 32-bit ones.
        SLvlGroup group;
        SSefGroup script;
        group.name = script.name = w[1].text;
        for (std::size_t i = 2; i < w.size(); i += 2)
        {
            if (!Numbers(w, i, {&a, &b}))
                return false;
            group.cells.emplace_back(int16_t(a), int16_t(b));
            script.cells.emplace_back(int32_t(a), int32_t(b));
        }
        if (what == "group")
            lvl.groups.Add(group);
        else
            sef.groups.push_back(script);
    }
    else if (what == "door" && w.size() == 7)
    {
        SLvlDoor door;
        for (int i = 0; i < 6; ++i)
            door.texts[i] = w[std::size_t(i) + 1].text;
        lvl.doors.Add(door);
    }
    else if (what == "environment" && w.size() == 2)
        lvl.environment = w[1].text;
    else if (what == "pack" && w.size() == 2)
        sef.pack = w[1].text;
    else if (what == "internal" && Numbers(w, 1, {&a}))
        sef.internalLocation = int32_t(a);
    else if (what == "exit" && Numbers(w, 1, {&a}))
        sef.exitToGlobalmap = int32_t(a);
    else if (what == "weather" && Numbers(w, 1, {&a}))
        sef.weather = int32_t(a);
    else if (what == "person" || what == "trigger_entry" || what == "door_entry" || what == "appended_person" ||
             what == "appended_trigger")
    {
        // One entry form serves five lists; in the choice below, trigger_entry is the case left
        // for the last arm.
        SSefEntry entry;
        if (!Entry(w, entry))
            return false;
        (what == "person"             ? sef.persons
         : what == "appended_person"  ? sef.appendedPersons
         : what == "appended_trigger" ? sef.appendedTriggers
         : what == "door_entry"       ? sef.doors
                                      : sef.triggers)
            .push_back(entry);
    }
    else if (what == "entrance" && w.size() == 5 && Numbers(w, 2, {&a, &b}))
        sef.entrances.push_back({w[1].text, int32_t(a), int32_t(b), w[4].text});
    else
        return false;
    return true;
}
} // namespace

// Stops at the first line that fails; what earlier lines set stays in both structures. Lists are
// added to, not cleared, so a caller who wants only this listing passes fresh structures. The
// error pointer may be null.
bool ParseLocationListing(const std::string& listing, SLvlFile& lvl, SSefFile& sef, std::string* error)
{
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line))
    {
        std::vector<SWord> words;
        bool ok = SplitWords(line, words);
        // Lines without words must be skipped here, since Statement reads the first word unasked.
        if (ok && words.empty())
            continue;
        if (!ok || !Statement(words, lvl, sef))
        {
            if (error != nullptr)
                *error = line;
            return false;
        }
    }
    return true;
}
