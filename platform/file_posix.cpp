// Files and folders by disk path on POSIX systems, for the update installer.
#include "platform/File.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace plat
{
// These are mostly thin wrappers that turn a system call's result into a bool, an empty string or
// -1, leaving the cause in errno. The larger steps are the conversion of an MS-DOS time stamp and
// the recursive removal of a folder, which works from the leaves upward.
std::string GetExecutablePath()
{
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // readlink cuts a long path without saying so, so a result that fills the buffer is treated as
    // a failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size() - 1)
        return std::string();
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::string GetFullPath(const char* path)
{
    if (path == nullptr || *path == '\0')
        return std::string();
    if (*path == '/')
        return path;
    char here[PATH_MAX];
    if (getcwd(here, sizeof(here)) == nullptr)
        return std::string();
    std::string full = here;
    if (full.back() != '/')
        full += '/';
    // The text is only joined: "." and ".." parts and links stay as they are, unlike in
    // GetRealPath.
    return full + path;
}

std::string GetRealPath(const char* path)
{
    if (path == nullptr || *path == '\0')
        return std::string();
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string result = resolved;
    // realpath allocated the result because it was given no buffer, so it is freed here after the
    // copy.
    free(resolved);
    return result;
}

bool IsDirectory(const char* path)
{
    if (path == nullptr)
        return false;
    std::string text = path;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    struct stat st;
    // stat follows links, so a link to a folder passes here, while GetEntryKind reports the same
    // path as ENTRY_OTHER.
    return !text.empty() && stat(text.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

EEntryKind GetEntryKind(const char* path)
{
    struct stat st;
    // Every lstat failure counts as missing, including a parent folder that may not be searched.
    if (path == nullptr || lstat(path, &st) != 0)
        return ENTRY_MISSING;
    if (S_ISREG(st.st_mode))
        return ENTRY_FILE;
    if (S_ISDIR(st.st_mode))
        return ENTRY_FOLDER;
    return ENTRY_OTHER;
}

bool MakeFolder(const char* path)
{
    return path != nullptr && mkdir(path, 0755) == 0;
}

int CreateNewFile(const char* path, unsigned mode)
{
    if (path == nullptr)
        return -1;
    // O_EXCL makes the existence check and the creation one step, so no other process can slip a
    // file in between.
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
}

bool CloseFileChecked(int fd)
{
    return fd >= 0 && close(fd) == 0;
}

bool SetModifiedTimeFromDos(const char* path, uint32_t dosDateTime)
{
    uint32_t date = dosDateTime >> 16;
    uint32_t time = dosDateTime & 0xffff;
    struct tm parts;
    std::memset(&parts, 0, sizeof(parts));
    // The year field counts from 1980 and tm_year from 1900, so a field of 45 becomes 125.
    parts.tm_year = static_cast<int>((date >> 9) & 0x7f) + 80;
    parts.tm_mon = static_cast<int>((date >> 5) & 0x0f) - 1;
    parts.tm_mday = static_cast<int>(date & 0x1f);
    parts.tm_hour = static_cast<int>((time >> 11) & 0x1f);
    parts.tm_min = static_cast<int>((time >> 5) & 0x3f);
    // Seconds are stored halved to fit five bits. A time word of 0x6DAF splits into hour 13,
    // minute 45 and 15, which gives second 30.
    parts.tm_sec = static_cast<int>(time & 0x1f) * 2;
    // Whether summer time applies is the zone's business on that date.
    parts.tm_isdst = -1;
    time_t seconds = mktime(&parts);
    if (seconds == static_cast<time_t>(-1))
        return false;
    timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT tells utimensat to leave the access time alone.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = seconds;
    times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool GetFreeBytes(const char* path, uint64_t* bytes)
{
    struct statvfs info;
    if (statvfs(path, &info) != 0)
        return false;
    *bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    return true;
}

bool SyncFileSystem(const char* path)
{
    // syncfs finds the file system through an open descriptor; read-only access is enough, and it
    // lets a folder be opened too.
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = syncfs(fd) == 0;
    close(fd);
    return ok;
}

bool GetPathMode(const char* path, unsigned* mode)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return false;
    *mode = static_cast<unsigned>(st.st_mode & 07777);
    return true;
}

bool SetPathMode(const char* path, unsigned mode)
{
    return chmod(path, static_cast<mode_t>(mode)) == 0;
}

bool RenamePath(const char* from, const char* to)
{
    // Both paths must lie on the same file system, since rename does not copy. Replacing a
    // read-only target works because the folder's permissions decide, not the file's.
    return rename(from, to) == 0;
}

bool RemoveFile(const char* path)
{
    return unlink(path) == 0;
}

bool RemoveFolder(const char* path)
{
    return rmdir(path) == 0;
}

bool RemoveTree(const char* path)
{
    struct stat st;
    // A path that is already gone counts as success; any other lstat error does not.
    if (lstat(path, &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlink(path) == 0;
    // The names are gathered and the folder closed before descending, so a deep tree does not hold
    // one descriptor per level and the listing is not changed while it is read.
    std::vector<std::string> names;
    if (DIR* dir = opendir(path))
    {
        while (dirent* entry = readdir(dir))
        {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    bool ok = true;
    std::string base = path;
    if (base.back() != '/')
        base += '/';
    for (const std::string& name : names)
        ok = RemoveTree((base + name).c_str()) && ok;
    // rmdir refuses a folder that still holds something, which also covers a folder whose listing
    // could not be opened.
    return rmdir(path) == 0 && ok;
}
} // namespace plat
