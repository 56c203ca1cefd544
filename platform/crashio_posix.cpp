// The crash report's system calls. Everything but CollectCrashSystemInfo is
// async-signal-safe; memory is read by writing it into a pipe, which fails with
// EFAULT for a bad address where reading it directly would fault again.
#include "platform/CrashIo.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace plat
{
namespace
{
// Facts about the program, user and machine are collected through ordinary library calls, while
// the remaining functions are thin wrappers over system calls for writing the report.
// OpenMemoryProbe has to run before ProbeMemory can read anything, because both share this one
// pipe. The probe pushes bytes from a doubtful address into the pipe and takes them out again,
// leaving it empty for the next call.
int s_probe[2] = {-1, -1};

void CopyCutText(char* out, std::size_t size, const char* text)
{
    std::size_t length = strlen(text);
    if (length >= size)
        length = size - 1;
    memcpy(out, text, length);
    out[length] = '\0';
}
} // namespace

void CollectCrashSystemInfo(SCrashSystemInfo* out)
{
    memset(out, 0, sizeof(*out));
    ssize_t length = readlink("/proc/self/exe", out->m_programPath, sizeof(out->m_programPath) - 1);
    // readlink writes no terminator, which is why one byte was held back above. A failure returns
    // -1 and gives an empty path.
    out->m_programPath[length > 0 ? length : 0] = '\0';

    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    // The name found points into the local buffer, so it is copied out before the function
    // returns.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr)
        CopyCutText(out->m_userName, sizeof(out->m_userName), found->pw_name);

    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    out->m_processors = processors > 0 ? static_cast<int32_t>(processors) : 0;

    // e_machine: the 16-bit word at byte 18 of the program's ELF header.
    int file = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (file >= 0)
    {
        unsigned char header[20];
        // The machine word is built low byte first: bytes 62 and 0 give 62 | 0 << 8 = 62. A short
        // read or a wrong magic leaves the field 0.
        if (read(file, header, sizeof(header)) == static_cast<ssize_t>(sizeof(header)) && header[0] == 0x7f &&
            header[1] == 'E' && header[2] == 'L' && header[3] == 'F')
            out->m_machine = header[18] | header[19] << 8;
        close(file);
    }

    struct sysinfo info;
    if (sysinfo(&info) == 0)
        out->m_physicalBytes = static_cast<uint64_t>(info.totalram) * (info.mem_unit ? info.mem_unit : 1);
}

bool OpenMemoryProbe()
{
    if (s_probe[0] >= 0)
        return true;
    // Without O_NONBLOCK a write to a full pipe or a read from an empty one would hang the crash
    // path.
    return pipe2(s_probe, O_CLOEXEC | O_NONBLOCK) == 0;
}

bool ProbeMemory(uintptr_t address, void* out, std::size_t size)
{
    if (s_probe[0] < 0 || size == 0)
        return size == 0;
    // The plain system call: an instrumented write would look at the bytes itself.
    long written = syscall(SYS_write, s_probe[1], reinterpret_cast<const void*>(address), size);
    if (written <= 0)
        return false;
    // What went in is taken out even after a short write, or the next probe would read stale
    // bytes. If 4096 of 8192 bytes were written, 4096 are drained and the result is false, with
    // out partly filled.
    long got = syscall(SYS_read, s_probe[0], out, static_cast<std::size_t>(written));
    return got == written && static_cast<std::size_t>(written) == size;
}

int CreateReportFile(const char* path)
{
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

int OpenSelfMappings()
{
    return open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
}

long ReadFileSome(int file, void* out, std::size_t size)
{
    for (;;)
    {
        ssize_t got = read(file, out, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool WriteFileAll(int file, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t done = write(file, p, size);
        if (done < 0 && errno == EINTR)
            continue;
        // A write that accepts nothing counts as failure, so the loop cannot spin without
        // progress.
        if (done <= 0)
            return false;
        p += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

void SyncAndCloseFile(int file)
{
    // The flush comes before the close because it needs the open descriptor.
    fsync(file);
    close(file);
}

void CloseFile(int file)
{
    close(file);
}

void WriteStandardError(const char* text)
{
    WriteFileAll(STDERR_FILENO, text, strlen(text));
}

bool GetFileFacts(const char* path, uint64_t* size, int64_t* modified)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    *size = static_cast<uint64_t>(st.st_size);
    *modified = static_cast<int64_t>(st.st_mtime);
    return true;
}
} // namespace plat
