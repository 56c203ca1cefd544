// Resource names on a POSIX disk: backslashes become '/', and parts that do not
// exist as written are matched without regard to ASCII case through cached folder
// listings.
#include "platform/Directory.h"
#include "platform/Path.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace plat
{
namespace
{
char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = FoldAscii(c);
    return result;
}

bool FoldedLess(const std::string& a, const std::string& b)
{
    std::string fa = Folded(a);
    std::string fb = Folded(b);
    if (fa != fb)
        return fa < fb;
    return a < b;
}

// One folder's entries: folded name -> the entry that comes first in byte order,
// and every entry by its own name with its kind.
struct SListing
{
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    std::unordered_map<std::string, std::string> byFoldedName;
    std::unordered_map<std::string, EPathKind> kinds;
    // Read so soon after the folder's last change that a change within the same
    // tick of the file system's clock would not show in its times: read again.
    bool racy = false;
};

std::mutex s_cacheLock;
std::map<std::string, SListing> s_listings;

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t Nanoseconds(const timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Folder times come from a coarse clock, in whole seconds on some file systems: a
// listing read within that span of the folder's last change may miss a change
// that leaves the times as they were.
bool ReadTooSoon(const struct stat& st)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t changed = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
    const int64_t span = st.st_mtim.tv_nsec == 0 ? 1000000000 : 20000000;
    return Nanoseconds(now) - changed < span;
}

struct SFolderEntry
{
    std::string name;
    EPathKind kind;
};

// The entries of a folder; a link or an entry of unknown type is asked for what
// it leads to.
std::vector<SFolderEntry> ReadFolderEntries(const std::string& folder)
{
    std::vector<SFolderEntry> entries;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return entries;
    while (dirent* entry = readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        EPathKind kind = PATH_MISSING;
        if (entry->d_type == DT_REG)
            kind = PATH_FILE;
        else if (entry->d_type == DT_DIR)
            kind = PATH_FOLDER;
        else
        {
            struct stat st;
            std::string full = folder + (folder.back() == '/' ? "" : "/") + entry->d_name;
            if (stat(full.c_str(), &st) == 0)
                kind = S_ISDIR(st.st_mode) ? PATH_FOLDER : PATH_FILE;
        }
        entries.push_back({entry->d_name, kind});
    }
    closedir(dir);
    return entries;
}

std::vector<std::string> ReadFolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (SFolderEntry& entry : ReadFolderEntries(folder))
        names.push_back(std::move(entry.name));
    return names;
}

// The folder's listing, read again when the folder changed since it was read, or
// null when there is no such folder. The caller holds the cache lock.
const SListing* CurrentListing(const std::string& folder)
{
    const std::string& disk = folder.empty() ? std::string(".") : folder;
    struct stat st;
    if (stat(disk.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    SListing& listing = s_listings[disk];
    if (listing.racy || listing.device != st.st_dev || listing.inode != st.st_ino ||
        !SameTime(listing.modified, st.st_mtim) || !SameTime(listing.changed, st.st_ctim))
    {
        listing.racy = ReadTooSoon(st);
        listing.byFoldedName.clear();
        listing.kinds.clear();
        std::vector<SFolderEntry> entries = ReadFolderEntries(disk);
        std::sort(entries.begin(), entries.end(),
                  [](const SFolderEntry& a, const SFolderEntry& b) { return a.name < b.name; });
        for (const SFolderEntry& entry : entries)
        {
            listing.byFoldedName.emplace(Folded(entry.name), entry.name);
            listing.kinds.emplace(entry.name, entry.kind);
        }
        listing.device = st.st_dev;
        listing.inode = st.st_ino;
        listing.modified = st.st_mtim;
        listing.changed = st.st_ctim;
    }
    return &listing;
}

// The entry of the folder that matches the part without regard to case, or an
// empty text. The caller holds the cache lock.
std::string FindFolded(const std::string& folder, const std::string& part)
{
    const SListing* listing = CurrentListing(folder);
    if (listing == nullptr)
        return std::string();
    auto found = listing->byFoldedName.find(Folded(part));
    return found == listing->byFoldedName.end() ? std::string() : found->second;
}

std::vector<std::string> SplitParts(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The folder that a walk has reached: "" for the current folder, "/" for the root.
std::string FolderOf(const std::string& walked)
{
    if (walked.empty() || walked == "/")
        return walked;
    return walked.substr(0, walked.size() - 1);
}

// Walks the parts of a translated path. Parts that exist (exactly or folded) are
// taken from the disk; at the first part that does not, the walk stops: *complete
// says whether every part was found, and the rest is appended as written when
// keepRest is set.
std::string WalkParts(const std::string& path, bool keepRest, bool* complete)
{
    std::vector<std::string> parts = SplitParts(path);
    std::string result = path[0] == '/' ? "/" : "";
    std::size_t first = path[0] == '/' ? 1 : 0;
    std::lock_guard<std::mutex> lock(s_cacheLock);
    *complete = true;
    for (std::size_t i = first; i < parts.size(); ++i)
    {
        const std::string& part = parts[i];
        bool last = i + 1 == parts.size();
        if (part.empty() || part == "." || part == "..")
        {
            // Empty parts come from doubled or trailing separators; they and the
            // dot names are taken as written.
            result += part;
            if (!last)
                result += '/';
            continue;
        }
        std::string candidate = result + part;
        struct stat st;
        std::string actual;
        if (stat(candidate.c_str(), &st) == 0)
            actual = part;
        else
            actual = FindFolded(FolderOf(result), part);
        if (actual.empty())
        {
            *complete = false;
            if (!keepRest)
                return std::string();
            for (std::size_t j = i; j < parts.size(); ++j)
            {
                result += parts[j];
                if (j + 1 < parts.size())
                    result += '/';
            }
            return result;
        }
        result += actual;
        if (!last)
            result += '/';
    }
    return result;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0)
    {
        ssize_t written = write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
} // namespace

std::string TranslatePath(const char* name)
{
    std::string path = name != nullptr ? name : "";
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string ResolveExistingPath(const char* name, EPathKind* kind)
{
    if (kind != nullptr)
        *kind = PATH_MISSING;
    std::string path = TranslatePath(name);
    if (path.empty())
        return path;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
    {
        bool complete = false;
        path = WalkParts(path, false, &complete);
        if (!complete || path.empty() || stat(path.c_str(), &st) != 0)
            return std::string();
    }
    if (kind != nullptr)
        *kind = S_ISDIR(st.st_mode) ? PATH_FOLDER : PATH_FILE;
    return path;
}

std::string ResolveListedPath(const char* name, EPathKind* kind)
{
    if (kind != nullptr)
        *kind = PATH_MISSING;
    std::string path = TranslatePath(name);
    if (path.empty())
        return path;
    std::vector<std::string> parts = SplitParts(path);
    const std::size_t first = path[0] == '/' ? 1 : 0;
    for (std::size_t i = first; i < parts.size(); ++i)
    {
        // Doubled separators and dot names are not in any listing.
        if (parts[i].empty() || parts[i] == "." || parts[i] == "..")
            return ResolveExistingPath(name, kind);
    }
    std::string result = first == 1 ? "/" : "";
    std::lock_guard<std::mutex> lock(s_cacheLock);
    EPathKind found = PATH_FOLDER;
    for (std::size_t i = first; i < parts.size(); ++i)
    {
        if (found != PATH_FOLDER)
            return std::string();
        const SListing* listing = CurrentListing(FolderOf(result));
        if (listing == nullptr)
            return std::string();
        const std::string* actual = &parts[i];
        auto exact = listing->kinds.find(*actual);
        if (exact == listing->kinds.end())
        {
            auto folded = listing->byFoldedName.find(Folded(*actual));
            if (folded == listing->byFoldedName.end())
                return std::string();
            actual = &folded->second;
            exact = listing->kinds.find(*actual);
            if (exact == listing->kinds.end())
                return std::string();
        }
        found = exact->second;
        result += *actual;
        if (i + 1 < parts.size())
            result += '/';
    }
    if (found == PATH_MISSING)
        return std::string();
    if (kind != nullptr)
        *kind = found;
    return result;
}

std::string ResolveOutputPath(const char* name)
{
    std::string path = TranslatePath(name);
    if (path.empty())
        return path;
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return path;
    bool complete = false;
    return WalkParts(path, true, &complete);
}

bool ReplaceFileContents(const char* name, const void* data, std::size_t size)
{
    std::string target = ResolveOutputPath(name);
    if (target.empty() || target.back() == '/')
        return false;
    std::string temp = target + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    struct stat old;
    mode_t mode = stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    bool ok = fchmod(fd, mode) == 0;
    ok = ok && WriteAll(fd, static_cast<const unsigned char*>(data), size);
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    ForgetFolderListings();
    return ok;
}

void ForgetFolderListings()
{
    std::lock_guard<std::mutex> lock(s_cacheLock);
    s_listings.clear();
}

std::vector<std::string> ListFolderFiles(const char* folder, const char* suffix)
{
    std::vector<std::string> files;
    EPathKind kind = PATH_MISSING;
    std::string path = ResolveExistingPath(folder, &kind);
    if (kind != PATH_FOLDER)
        return files;
    std::string foldedSuffix = Folded(suffix != nullptr ? suffix : "");
    for (const std::string& name : ReadFolderNames(path))
    {
        if (name.size() < foldedSuffix.size() ||
            Folded(name.substr(name.size() - foldedSuffix.size())) != foldedSuffix)
            continue;
        struct stat st;
        std::string full = path + (path.back() == '/' ? "" : "/") + name;
        if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        files.push_back(name);
    }
    std::sort(files.begin(), files.end(), FoldedLess);
    return files;
}
} // namespace plat
