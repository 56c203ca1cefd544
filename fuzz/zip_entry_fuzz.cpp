// The entry walk of an update archive in memory: each entry's description, the
// name checks, and its data read into a sink.
#include "patcher/EntryName.h"
#include "patcher/Unzipper.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CUnzipper unzipper;
    if (!unzipper.OpenZipMemory(data, size))
        return 0;
    int reports = 0;
    unzipper.SetProgressSink(
        [&](int percent, const char*)
        {
            if (percent < 0 || percent > 100)
                __builtin_trap();
            ++reports;
        });
    std::set<std::string> seen;
    uint32_t count = unzipper.GetFileCount();
    bool more = unzipper.GotoFirstFile(nullptr);
    for (uint32_t i = 0; more && i < count && i < 256; ++i)
    {
        SUnzipFileInfo info;
        if (!unzipper.GetFileInfo(info))
            break;
        if (info.name[UNZIP_MAX_PATH] != '\0' || info.comment[sizeof(info.comment) - 1] != '\0')
            __builtin_trap();
        bool safe = IsSafeEntryName(info.name, std::strlen(info.name));
        seen.insert(FoldEntryName(info.name));
        IsUnixLinkEntry(info.version, info.externalAttributes);
        EntryFileMode(info.version, info.externalAttributes);
        // Data is read only as far as the declared size allows (bombs stop there).
        if (safe && !info.isDirectory && info.uncompressedSize <= (4u << 20))
        {
            uint64_t taken = 0;
            unzipper.ReadCurrentFile(info, info.name,
                                     [&](const void*, std::size_t n)
                                     {
                                         taken += n;
                                         return true;
                                     });
            if (taken > info.uncompressedSize)
                __builtin_trap();
        }
        more = unzipper.GotoNextFile(nullptr);
    }
    unzipper.GotoFirstFile("txt");
    return 0;
}
