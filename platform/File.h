// Files and folders by disk path for the update installer: the program's own path,
// full and real paths, folder tests, exclusive creation, checked closes, file
// times, free space, renames and removal of whole trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat
{
// The running program's own file (/proc/self/exe); empty when it cannot be read.
std::string GetExecutablePath();
// The path made absolute against the current folder; the path need not exist.
// Empty for an empty path.
std::string GetFullPath(const char* path);
// The path with every symbolic link and "." or ".." resolved; empty when it does
// not exist.
std::string GetRealPath(const char* path);
// True when the text names an existing folder. Trailing blanks are cut first, as
// the home system's folder test does.
bool IsDirectory(const char* path);

enum EEntryKind
{
    ENTRY_MISSING = 0,
    ENTRY_FILE = 1,
    ENTRY_FOLDER = 2,
    ENTRY_OTHER = 3, // a symbolic link, a device, a pipe
};
// What the path itself is; a symbolic link is never followed.
EEntryKind GetEntryKind(const char* path);

// Creates one folder; true only when it was created now.
bool MakeFolder(const char* path);
// Creates a file that must not exist yet and is not reached through a symbolic
// link; the descriptor, or -1.
int CreateNewFile(const char* path, unsigned mode);
// Writes go through WriteFileAll (CrashIo.h), which goes on after short writes.
// Closes the descriptor; false when the close reported an error (a write the
// file system could not keep).
bool CloseFileChecked(int fd);

// Sets the last-write time to an MS-DOS date (high 16 bits) and time (low 16
// bits) read as local time; the last-access time stays. False when the file
// cannot be changed or the stamp is no time.
bool SetModifiedTimeFromDos(const char* path, uint32_t dosDateTime);

// The bytes an ordinary user may still write on the file system of the path.
bool GetFreeBytes(const char* path, uint64_t* bytes);
// Flushes the whole file system that holds the path to the disk.
bool SyncFileSystem(const char* path);

// The permission bits of an existing file or folder (not followed).
bool GetPathMode(const char* path, unsigned* mode);
bool SetPathMode(const char* path, unsigned mode);
// Renames, replacing a file target even when it is read-only.
bool RenamePath(const char* from, const char* to);
bool RemoveFile(const char* path);
// Removes an empty folder.
bool RemoveFolder(const char* path);
// Removes a folder with everything below it; links inside are removed, never
// followed. True when nothing is left.
bool RemoveTree(const char* path);
} // namespace plat
