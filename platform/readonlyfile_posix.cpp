// Positioned reads on a POSIX descriptor.
#include "platform/ReadOnlyFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat
{
// Wraps a POSIX descriptor for reads at explicit offsets, so no shared file position is moved
// between calls. OpenReadOnly gives the descriptor or -1, and the other functions accept that -1
// without touching a file. The caller closes what it opened.
int OpenReadOnly(const char* diskPath)
{
    if (diskPath == nullptr || diskPath[0] == '\0')
        return -1;
    int fd = -1;
    do
        fd = open(diskPath, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int64_t ReadOnlyLength(int file)
{
    struct stat st;
    if (file < 0 || fstat(file, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

int64_t ReadAt(int file, uint64_t offset, void* buffer, std::size_t count)
{
    if (file < 0 || offset > static_cast<uint64_t>(INT64_MAX))
        return -1;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count)
    {
        ssize_t n = pread(file, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // Zero means end of file: the count so far is returned, so 100 bytes asked for with 40
        // left gives 40.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<int64_t>(done);
}

void CloseReadOnly(int file)
{
    if (file >= 0)
        close(file);
}
} // namespace plat
