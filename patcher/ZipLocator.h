// Finds the zip archive that follows a program image: its end record, where its
// central directory is and how many bytes stand in front of it.
//
// End record (22 bytes and a comment), searched for backwards in the last
// 65,557 bytes of the file (the record and the longest comment):
//   0 u32 0x06054b50 | 4 u16 disk | 6 u16 directory disk | 8 u16 entries here
//   10 u16 entries | 12 u32 directory size | 16 u32 directory offset | 20 u16 comment length
// Zip64 locator (20 bytes) directly in front of it:
//   0 u32 0x07064b50 | 4 u32 disk | 8 u64 record offset | 16 u32 disks
// Zip64 end record (56 bytes) directly in front of the locator:
//   0 u32 0x06064b50 | 4 u64 record size (44) | 12 u16 made by | 14 u16 needed
//   16 u32 disk | 20 u32 directory disk | 24 u64 entries here | 32 u64 entries
//   40 u64 directory size | 48 u64 directory offset
// Offsets inside the archive count from its own first byte; the bytes in front of
// it are: position of the (zip64) end record - (directory offset + directory size).
#pragma once

#include <cstddef>
#include <cstdint>

struct SZipLocation
{
    uint64_t prefix = 0;        // bytes in front of the archive
    uint64_t centralOffset = 0; // of the central directory, inside the archive
    uint64_t centralSize = 0;
    uint64_t entries = 0;
    uint64_t archiveSize = 0; // from the archive's first byte to the file's end
    bool zip64 = false;
};

// The end record and the longest comment.
constexpr std::size_t ZIP_END_SEARCH = 65557;
// What a caller reads from the end of the file: the search and the zip64 records.
constexpr std::size_t ZIP_TAIL_BYTES = ZIP_END_SEARCH + 20 + 56;

// tail holds the last tailSize bytes of a file of fileSize bytes. False when no
// end record is found or the archive it describes does not fit in the file.
bool LocateZip(const uint8_t* tail, std::size_t tailSize, uint64_t fileSize, SZipLocation* location);
// The same over a file on the disk.
bool LocateZipFile(const char* path, SZipLocation* location);
