// A folder's files and sub-folders on the disk, for walks down a tree of
// resources.
#include "platform/Directory.h"
#include "platform/Path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace plat
{
namespace
{
// A folder name is resolved to a disk path, its entries are read and classified one by one, and
// the result is sorted because readdir promises no order. The comparison folds ASCII letters only,
// so it does not depend on the locale.
char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folded names first, their bytes when the folded names are equal.
bool EntryLess(const SDirectoryEntry& a, const SDirectoryEntry& b)
{
    const std::size_t length = std::min(a.name.size(), b.name.size());
    for (std::size_t i = 0; i < length; ++i)
    {
        // The bytes compare as unsigned, so those above 127 sort after ASCII whether or not char
        // is signed.
        const unsigned char fa = static_cast<unsigned char>(FoldAscii(a.name[i]));
        const unsigned char fb = static_cast<unsigned char>(FoldAscii(b.name[i]));
        if (fa != fb)
            return fa < fb;
    }
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    // Only names equal after folding get here: "A.txt" precedes "a.txt" because 65 is less than
    // 97.
    return a.name < b.name;
}
} // namespace

std::vector<SDirectoryEntry> ListFolderEntries(const char* folder)
{
    std::vector<SDirectoryEntry> entries;
    EPathKind kind = PATH_MISSING;
    const std::string path = ResolveExistingPath(folder != nullptr ? folder : "", &kind);
    if (kind != PATH_FOLDER)
        return entries;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return entries;
    const std::string prefix = path + (path.back() == '/' ? "" : "/");
    while (dirent* entry = readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st;
        // lstat describes a link itself, so a link matches neither test below. An entry deleted
        // since readdir returned it is skipped.
        if (lstat((prefix + entry->d_name).c_str(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode))
            entries.push_back({entry->d_name, false});
        else if (S_ISDIR(st.st_mode))
            entries.push_back({entry->d_name, true});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), EntryLess);
    return entries;
}
} // namespace plat
