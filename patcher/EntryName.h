// Which names an update's entries may have: the archive comes from outside and its
// files replace files that the host loads and runs, so a name may only ever reach
// below the game folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The longest entry name the installer holds; a longer one is refused, never cut.
constexpr std::size_t MAX_ENTRY_NAME = 260;

// The folders and the journal the installer keeps inside the game folder while it
// works; no entry may name them.
extern const char* const PATCHER_STAGING_FOLDER;
extern const char* const PATCHER_BACKUP_FOLDER;
extern const char* const PATCHER_JOURNAL_FILE;

// True for a relative name whose components (between '/' or '\') are neither
// empty, "." nor "..", with no ':' anywhere and at most MAX_ENTRY_NAME bytes, that
// does not begin with one of the installer's own names.
bool IsSafeEntryName(const char* name, std::size_t length);
// The name with both separators as '/' and ASCII letters folded to lower case, for
// finding names that would land on one file.
std::string FoldEntryName(const char* name);

// Made-by host 3 (Unix) keeps the file's mode in the high word of the external
// attributes.
bool IsUnixLinkEntry(uint32_t versionMadeBy, uint32_t externalAttributes);
// The permission bits of a file extracted from the entry: its Unix bits within
// 0755, else 0644.
unsigned EntryFileMode(uint32_t versionMadeBy, uint32_t externalAttributes);
