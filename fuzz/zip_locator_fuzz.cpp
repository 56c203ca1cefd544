// The locator of an update archive on whatever bytes follow a program image.
#include "patcher/ZipLocator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A program image in front, as the installer's own executable has.
    std::vector<uint8_t> file(4096, 0x90);
    file.insert(file.end(), data, data + size);
    std::size_t tail = file.size() < ZIP_TAIL_BYTES ? file.size() : ZIP_TAIL_BYTES;
    SZipLocation location;
    if (LocateZip(file.data() + file.size() - tail, tail, file.size(), &location))
    {
        // What it found lies inside the file, directory and all.
        if (location.prefix >= file.size() || location.archiveSize != file.size() - location.prefix ||
            location.centralOffset + location.centralSize > location.archiveSize)
            std::abort();
    }
    return 0;
}
