// Savegame files, as both the host and Server read them: the header the host's
// save list and "game_load" look at, and the check of a whole file's framing that
// a load passes before anything of the game changes.
//
// A savegame, little-endian:
//   0    104     header: 20 magic ("Tarvenhold II save " and a 0), u32 version 17,
//                8 u16 local save time (year, month, weekday, day, hour, minute,
//                second, ms), 64 description (at most 63 characters, 0 filled)
//   104  8 + n   body: u32 raw size, u32 packed size n, zlib stream of a block
//                stream (8 tag bytes, u32 payload length, payload), "BT_INFO " among
//                its blocks
//   ...          level cache: u32 count; per entry a string name (u32 length, the
//                characters), u32 entry size, that many bytes holding one
//                compressed substream; nothing after the last entry
#pragma once

#include "runtime/MemStream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SSaveHeader
{
    char m_magic[20];
    uint32_t m_version;
    uint16_t m_saveTime[8];
    char m_description[64];
};
static_assert(sizeof(SSaveHeader) == 104);

constexpr uint32_t SAVE_HEADER_SIZE = 104;
constexpr uint32_t SAVE_VERSION = 17;
constexpr char SAVE_MAGIC[] = "Tarvenhold II save ";
// A level's name becomes a folder, a script path and a cache key.
constexpr std::size_t MAX_SAVED_LEVEL_NAME = 117;

// The header of the first 104 bytes; false when fewer are there.
bool ReadSaveHeader(const uint8_t* data, std::size_t size, SSaveHeader* out);
void WriteSaveHeader(const SSaveHeader& header, uint8_t out[SAVE_HEADER_SIZE]);
// A header with the magic, the version, the time and the description cut to 63
// characters.
SSaveHeader MakeSaveHeader(const char* description, const uint16_t saveTime[8]);

struct SSaveCacheEntry
{
    std::string m_name;
    uint32_t m_offset; // of the entry's bytes in the file
    uint32_t m_size;
};

// What a file that passed the check holds: the inflated body and where each
// cache entry lies in the file.
struct SSaveContents
{
    CBlockStream m_body;
    std::vector<SSaveCacheEntry> m_entries;
};

// Whether the bytes are a whole savegame: the magic, version 17, a body that
// inflates to exactly its raw size with every block inside it and "BT_INFO "
// among them, and a level cache whose count, plain level names, sizes (8 to what
// is left) and entries all fit and inflate, with nothing behind. On refusal the
// reason is "not a savegame", "version %u", "damaged body" or "damaged level
// cache". With contents given, a file that passes fills them.
bool CheckSaveFile(const uint8_t* data, std::size_t size, std::string* reason,
                   SSaveContents* contents = nullptr);
