// The installer tests' game folder, listings and archive helpers.
#include "PatcherFixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace patcher_test
{
namespace
{
// Gives the installer tests their game folder, a way to picture a folder as a map, and small file
// and zip helpers. Walk descends through the tree and adds one text per path, so comparing two
// maps compares whole folders. A folder that can't be opened adds nothing, which makes the listing
// of a missing one empty.
void Walk(const std::string& root, const std::string& relative, std::map<std::string, std::string>& out)
{
    std::string path = relative.empty() ? root : root + "/" + relative;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = readdir(dir))
    {
        // Without this the walk would descend into the folder itself and its parent without end.
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        std::string child = relative.empty() ? entry->d_name : relative + "/" + entry->d_name;
        std::string full = root + "/" + child;
        struct stat st;
        // lstat looks at the link itself, so links are listed and never followed.
        if (lstat(full.c_str(), &st) != 0)
            continue;
        char mode[16];
        // The mask drops the file type bits: 0100644 is written as 0644.
        std::snprintf(mode, sizeof(mode), " %04o ", static_cast<unsigned>(st.st_mode & 07777));
        if (S_ISDIR(st.st_mode))
        {
            out[child] = std::string("folder") + mode;
            Walk(root, child, out);
        }
        else if (S_ISLNK(st.st_mode))
        {
            char target[4096];
            ssize_t n = readlink(full.c_str(), target, sizeof(target));
            // readlink adds no terminating zero and returns -1 on failure, so the length is passed
            // on, with 0 for an error.
            out[child] = "link -> " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        }
        else
            out[child] = std::string("file") + mode + ReadFile(full);
    }
    closedir(dir);
}
} // namespace

std::map<std::string, std::string> Listing(const std::string& folder)
{
    std::map<std::string, std::string> listing;
    Walk(folder, "", listing);
    return listing;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that can't be opened reads as an empty string, so callers can't tell it from an empty
// one.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void FillGameFolder(const testing_support::CTempDir& dir, const std::string& game)
{
    dir.Write(game + "/tarvenhold.ini", "gv_Title=test\n");
    dir.Write(game + "/Data/base.pak", "old archive");
    dir.Write(game + "/Data/notes.txt", "read only");
    dir.Write(game + "/run.sh", "#!/bin/sh\n");
    // Done last, since a read-only file could not be opened for writing.
    chmod(dir.File(game + "/Data/notes.txt").c_str(), 0444);
    chmod(dir.File(game + "/run.sh").c_str(), 0755);
}

bool RunZip(const std::string& folder, const std::string& archive, const std::string& options,
            const std::string& names)
{
    // The folder and the archive are quoted, while options and names are left for the shell to
    // split. A path with a single quote in it would break the command.
    std::string command =
        "cd '" + folder + "' && zip -q -X " + options + " '" + archive + "' " + names + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool FileTimes(const std::string& path, long long* modified, long long* accessed)
{
    struct stat st;
    // Follows links; on failure the outputs are left untouched.
    if (stat(path.c_str(), &st) != 0)
        return false;
    *modified = st.st_mtim.tv_sec;
    *accessed = st.st_atim.tv_sec;
    return true;
}
} // namespace patcher_test
