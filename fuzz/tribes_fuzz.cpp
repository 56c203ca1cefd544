// The tribes' readers on fuzzed bytes: the input as "scripts\tribes.scr" and as a
// "BT_TRIBE" payload. Whatever either takes saves and reads back the same; a
// refused payload leaves the table it found.
#include "ClientStandIns.h"
#include "MemoryFileSystem.h"
#include "runtime/Exception.h"
#include "runtime/MemStream.h"
#include "runtime/Services.h"
#include "server/rules/Tribes.h"

#include <cstdint>
#include <string>

namespace
{
std::string Saved(CTribes& tribes)
{
    CMemStream stream;
    tribes.Save(&stream);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

bool LoadBytes(CTribes& tribes, const std::string& bytes)
{
    CMemStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0, 0);
    return tribes.Load(&stream);
}

bool SameTable(CTribes& a, CTribes& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    char first[260];
    char second[260];
    for (int32_t i = 0; i < a.GetCount(); ++i)
    {
        a.GetTribeName(i, first, sizeof(first));
        b.GetTribeName(i, second, sizeof(second));
        if (std::string(first) != second)
            return false;
        for (int32_t j = 0; j < a.GetCount(); ++j)
            if (a.GetRelation(i, j) != b.GetRelation(i, j))
                return false;
    }
    return true;
}

// The table saved, read back into a copy, is the same table.
void CheckRoundTrip(CTribes& tribes)
{
    CTribes copy;
    if (!LoadBytes(copy, Saved(tribes)) || !SameTable(tribes, copy))
        __builtin_trap();
    // Out-of-range ids answer NEUTRAL and change nothing.
    if (tribes.GetRelation(-1, 0) != NEUTRAL || tribes.GetRelation(0, tribes.GetCount()) != NEUTRAL ||
        tribes.SetRelation(tribes.GetCount(), 0, EVIL) != 0)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CHeapManager heap;
    static testing_support::CMemoryFileSystem files;
    g_pMemoryManager = &heap;
    g_pFileSystem = &files;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    files.Add(CTribes::FILE_NAME, bytes);
    CTribes read;
    try
    {
        read.Init();
    }
    catch (const CException&)
    {
        // A faulty file keeps what was read before the fault.
    }
    if (read.GetCount() > CTribes::MAX_TRIBES)
        __builtin_trap();
    CheckRoundTrip(read);

    CTribes loaded;
    // One tribe "x", GOOD toward itself.
    const std::string before("\x01\x00\x00\x00"
                             "\x00\x00\x00\x00"
                             "\x01\x00\x00\x00"
                             "x"
                             "\x03",
                             14);
    if (!LoadBytes(loaded, before))
        __builtin_trap();
    if (LoadBytes(loaded, bytes))
        CheckRoundTrip(loaded);
    else if (loaded.GetCount() != 1 || loaded.GetTribeId("x") != 0 || loaded.GetRelation(0, 0) != GOOD)
        __builtin_trap();
    return 0;
}
