// One magic's .mdf file from outside, under a fixed magic script: loaded, its media
// taken and given back.
#include "ItemFuzzFolders.h"
#include "gamedata/HostItemSpecials.h"
#include "gamedata/MagicData.h"
#include "host/FileSystem.h"
#include "runtime/Exception.h"
#include "runtime/Services.h"
#include "tools/datatool/MagicWriter.h"
#include "tools/datatool/SdbWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Puts the input behind a fixed magic named "fz", then loads, acquires and releases it. The
// scripts and the name table do not change, so they are written once, while the .mdf file is
// replaced on each call. Init has to come before AcquireMagic, and a CException from any step
// skips the ones after it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnterItemFuzzFolder();
    static bool s_scripts = []
    {
        SMagicScriptEntry entry;
        entry.name = "fz";
        entry.keys = {{"school", "\"LIGHT\""}};
        std::string script = WriteMagicScript({entry});
        std::string schools = WriteMagicSchools({{"LIGHT", {"fz"}}});
        // Ties id 1 to "fz", so that AcquireMagic(1) and ReleaseMagic("fz") below speak of the
        // same magic.
        std::string names = BuildSdb({{1, "fz"}}, true);
        WriteFuzzFile("scripts/magic.scr", reinterpret_cast<const uint8_t*>(script.data()), script.size());
        WriteFuzzFile("scripts/magic_schools.scr", reinterpret_cast<const uint8_t*>(schools.data()),
                      schools.size());
        WriteFuzzFile("sdb/magic/magictechnames.sdb", reinterpret_cast<const uint8_t*>(names.data()),
                      names.size());
        return true;
    }();
    (void)s_scripts;
    WriteFuzzFile("magic/fz.mdf", data, size);
    CFileSystem fs;
    g_pFileSystem = &fs;
    {
        CHostItemSpecials specials;
        CMagicData magic;
        try
        {
            magic.Init(&specials);
            // Taken twice and given back twice, so the second acquire meets a magic already in use
            // and the first release leaves one user.
            magic.AcquireMagic(1);
            magic.AcquireMagic(1);
            magic.ReleaseMagic("fz");
            magic.ReleaseMagic("fz");
        }
        catch (const CException&)
        {
        }
    }
    g_pFileSystem = nullptr;
    return 0;
}
