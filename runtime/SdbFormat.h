// The .sdb string-table file, read by CNameTable and CStringDB.
//
//   offset  size    content
//   0       4       optional magic "SDB "
//   then records to the end of the file, no count and no end marker:
//           4       u32 id
//           4       u32 text length
//           length  text, no terminator
//
// With the magic the texts are plain; without it every text byte is XORed with
// SDB_SCRAMBLE_KEY (ids and lengths stay plain). A record that does not fit in
// what is left of the file ends the table there.
#pragma once

#include "runtime/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint8_t SDB_SCRAMBLE_KEY = 0xA7;
constexpr char SDB_MAGIC[4] = {'S', 'D', 'B', ' '};

// Calls visit(id, text, length, scrambled) for each whole record in file order
// until visit returns false. The text points into the block and is not terminated.
template <typename Visit> void ForEachSdbRecord(const void* data, std::size_t size, Visit visit)
{
    CByteReader reader(data, size);
    bool scrambled = true;
    if (size >= sizeof(SDB_MAGIC) && std::memcmp(data, SDB_MAGIC, sizeof(SDB_MAGIC)) == 0)
    {
        scrambled = false;
        reader.Skip(sizeof(SDB_MAGIC));
    }
    uint32_t id = 0;
    uint32_t length = 0;
    while (reader.ReadU32(id) && reader.ReadU32(length) && length <= reader.Remaining())
    {
        const char* text = reinterpret_cast<const char*>(reader.Current());
        reader.Skip(length);
        if (!visit(id, text, length, scrambled))
            return;
    }
}
