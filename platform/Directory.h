// Listing the files of a folder given by resource name (see Path.h).
#pragma once

#include <string>
#include <vector>

namespace plat
{
// The names (without the folder) of the regular files directly in the folder whose
// names end with the suffix, compared without regard to ASCII case. The list is
// sorted by the names folded to lower case, then by their bytes, so that the order
// is the same on every machine. An empty list when the folder does not exist.
std::vector<std::string> ListFolderFiles(const char* folder, const char* suffix);

struct SDirectoryEntry
{
    std::string name;
    bool isFolder;
};

// The regular files and sub-folders directly in the folder, "." and ".." left
// out, in the order of ListFolderFiles. Links are not followed: a link to a file
// or a folder is not listed, so a walk down the sub-folders cannot run in a
// circle. An empty list when the folder does not exist or cannot be read.
std::vector<SDirectoryEntry> ListFolderEntries(const char* folder);
} // namespace plat
