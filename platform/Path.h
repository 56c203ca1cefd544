// Resource names on the disk. The game names files the way its home system does:
// "\" between folders and letters of any case. Here a name has its backslashes
// turned into '/', and when the name does not exist as written, each part of it is
// matched against the folder's entries without regard to ASCII case (the game's
// resource names are ASCII). An exact name always wins over a case-folded match;
// among several folded matches the first in byte order is taken.
//
// Folder listings are cached and checked against the folder's change time, because
// every resource lookup asks the disk first.
#pragma once

#include <cstddef>
#include <string>

namespace plat
{
enum EPathKind
{
    PATH_MISSING = 0,
    PATH_FILE = 1,
    PATH_FOLDER = 2,
};

// The name with '\' turned into '/'; nothing else changes.
std::string TranslatePath(const char* name);

// The disk path of an existing file or folder for a resource name, or an empty
// text when there is none. The kind goes to *kind when given.
std::string ResolveExistingPath(const char* name, EPathKind* kind = nullptr);

// The same answer from the cached folder listings alone: each folder on the way is
// only checked for a change since its listing was read, so a name that is not
// there costs no search of the disk.
std::string ResolveListedPath(const char* name, EPathKind* kind = nullptr);

// The disk path to write a resource name to: existing parts resolved as above,
// the missing rest taken as written. Empty when the name is empty.
std::string ResolveOutputPath(const char* name);

// Writes the bytes to a new file beside the target and renames it over the target
// only when every write and the close succeeded, so a failed write never destroys
// the previous file. False on any failure; the target is then unchanged.
bool ReplaceFileContents(const char* name, const void* data, std::size_t size);

// Forgets the cached folder listings (after the program changes a folder itself).
void ForgetFolderListings();
} // namespace plat
