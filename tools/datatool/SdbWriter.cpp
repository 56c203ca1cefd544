// The .sdb writer (layout in runtime/SdbFormat.h).
#include "SdbWriter.h"

#include "runtime/ByteReader.h"
#include "runtime/SdbFormat.h"

#include <cstdlib>

// Makes .sdb string tables, and reads the text listings they can be made from: ParseSdbListing
// fills the vector of records that BuildSdb writes out in the same order. A stored record is its
// id, the length of its text in bytes, and the text, with no terminator.
std::string BuildSdb(const std::vector<SSdbRecord>& records, bool withMagic)
{
    std::string out;
    if (withMagic)
        out.append(SDB_MAGIC, sizeof(SDB_MAGIC));
    for (const SSdbRecord& record : records)
    {
        uint8_t header[8];
        StoreU32(header, record.id);
        StoreU32(header + 4, static_cast<uint32_t>(record.text.size()));
        out.append(reinterpret_cast<const char*>(header), sizeof(header));
        // Only the text is scrambled; id and length stay plain. The XOR keeps the length and
        // undoes itself when applied again.
        for (char c : record.text)
            out += withMagic ? c : static_cast<char>(c ^ SDB_SCRAMBLE_KEY);
    }
    return out;
}

bool ParseSdbListing(const std::string& listing, std::vector<SSdbRecord>& records, std::string* error)
{
    // Old records are dropped first. After a failure the vector holds the records of the lines
    // before the bad one.
    records.clear();
    std::size_t start = 0;
    while (start < listing.size())
    {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        std::string line = listing.substr(start, end - start);
        // For a last line without a newline this lies past the end, which stops the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::size_t tab = line.find('\t');
        char* stop = nullptr;
        unsigned long id = tab == std::string::npos ? 0 : std::strtoul(line.c_str(), &stop, 10);
        // The number must end exactly at the tab, so "12x" before it fails. The missing tab is
        // tested first because stop is not set then, and tab == 0 catches an empty id, where stop
        // and tab would agree.
        if (tab == std::string::npos || stop != line.c_str() + tab || tab == 0 || id > UINT32_MAX)
        {
            if (error != nullptr)
                *error = line;
            return false;
        }
        SSdbRecord record{static_cast<uint32_t>(id), std::string()};
        for (std::size_t i = tab + 1; i < line.size(); ++i)
        {
            // Other pairs stay as they are, and so does a backslash at the end of the line.
            if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == 'n' || line[i + 1] == '\\'))
            {
                record.text += line[i + 1] == 'n' ? '\n' : '\\';
                ++i;
            }
            else
                record.text += line[i];
        }
        records.push_back(record);
    }
    return true;
}
