// A location's settings script from outside, over a fixed block file of pack
// "fuzz": the pack the script names decides whether the block file is found.
#include "LocationFuzz.h"
#include "tools/datatool/LocationWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnterFuzzGameFolder();
    static const bool s_ready = []
    {
        MakeLocationFolders();
        SLvlFile lvl;
        lvl.columns = 3;
        lvl.rows = 2;
        lvl.cells.resize(6);
        lvl.sdsc.Add({0, 0, 0, 1, 1, "barrel"});
        lvl.tdsc.Add({0, 0, 12, 9, "porch"});
        lvl.groups.Add({"gate", {{1, 1}, {2, 1}}, -1});
        lvl.doors.Add({{"door", "", "", "gate", "", ""}});
        std::string bytes = BuildLvl(lvl);
        WriteFuzzFile("levels/lvl/fuzz.lvl", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        return true;
    }();
    (void)s_ready;
    WriteFuzzFile("levels/multiplayer/fuzz/fuzz.sef", data, size);
    LoadAndAskEverything();
    return 0;
}
