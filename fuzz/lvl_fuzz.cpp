// A location's block file from outside, under a fixed settings script.
#include "LocationFuzz.h"

#include <cstddef>
#include <cstdint>

// Stores the input as the location's .lvl file and loads it, with the folders and the settings
// script beside it made on the first call only.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnterFuzzGameFolder();
    static const bool s_ready = []
    {
        MakeLocationFolders();
        static const char settings[] = "version: 1\npack: \"fuzz\"\nweather: 1\n";
        // The array's size includes the closing zero, which the - 1 keeps out of the script file.
        WriteFuzzFile("levels/multiplayer/fuzz/fuzz.sef", reinterpret_cast<const uint8_t*>(settings),
                      sizeof(settings) - 1);
        return true;
    }();
    (void)s_ready;
    WriteFuzzFile("levels/lvl/fuzz.lvl", data, size);
    LoadAndAskEverything();
    return 0;
}
