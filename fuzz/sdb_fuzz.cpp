// A string table from outside: both loaders over the same file.
#include "FuzzGameFolder.h"
#include "host/FileSystem.h"
#include "runtime/Exception.h"
#include "runtime/NameTable.h"
#include "runtime/Services.h"
#include "runtime/StringDB.h"

#include <cstddef>
#include <cstdint>

// Puts the input on disk once, then has CNameTable and CStringDB each load that file and asks both
// for entries.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnterFuzzGameFolder();
    WriteFuzzFile("fuzz.sdb", data, size);
    CFileSystem fs;
    // The global points at a local object, so the tables live in an inner scope that ends before
    // it is cleared.
    g_pFileSystem = &fs;
    {
        CNameTable names(8);
        try
        {
            names.LoadSDB("fuzz.sdb");
        }
        catch (const CException&)
        {
        }
        // The walk also runs after a caught exception, over whatever the table holds.
        char buffer[64];
        uint32_t id = 0;
        names.First();
        while (names.Next(&id, buffer, sizeof(buffer)))
            names.GetName(id, buffer, sizeof(buffer));
        CStringDB strings;
        strings.Load("fuzz.sdb");
        for (uint32_t i = 0; i < 16; ++i)
            strings.GetString(i);
    }
    g_pFileSystem = nullptr;
    return 0;
}
