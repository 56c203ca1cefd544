// An archive from outside (an update can bring one): the header and directory
// reader, then every member it names, loaded and read through its handle.
#include "FuzzGameFolder.h"
#include "host/FileSystem.h"
#include "runtime/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnterFuzzGameFolder();
    WriteFuzzFile("Data/fuzz.pak", data, size);
    CFileSystem fs;
    fs.AddPakDirectory("Data");

    // The names the directory claims, read as loosely as the input allows.
    std::vector<std::string> names = {"missing", "a\\b"};
    CByteReader reader(data, size);
    uint32_t count = 0;
    uint32_t length = 0;
    if (reader.Skip(8) && reader.ReadU32(count))
    {
        for (uint32_t i = 0; i < count && i < 64 && reader.ReadU32(length) && length <= reader.Remaining();
             ++i)
        {
            names.emplace_back(reinterpret_cast<const char*>(reader.Current()), length);
            if (!reader.Skip(length) || !reader.Skip(8))
                break;
        }
    }
    uint8_t buffer[4096];
    for (const std::string& name : names)
    {
        int handle = fs.Open(name.c_str(), 1);
        if (handle == 0)
            continue;
        fs.Seek(handle, -5, 0);
        fs.Read(buffer, sizeof(buffer), handle);
        fs.Seek(handle, 3, 2);
        fs.Read(buffer, sizeof(buffer), handle);
        fs.Seek(handle, 0, 0);
        while (!fs.Eof(handle) && fs.Read(buffer, sizeof(buffer), handle) != 0)
        {
        }
        fs.Close(&handle);
    }
    fs.Shutdown();
    return 0;
}
