// The magic scripts from outside: the leading byte picks "magic.scr" (even) or
// "magic_schools.scr" (odd) for the rest of the input; the other one is fixed.
#include "ItemFuzzFolders.h"
#include "gamedata/HostItemSpecials.h"
#include "gamedata/MagicData.h"
#include "host/FileSystem.h"
#include "runtime/Exception.h"
#include "runtime/Services.h"
#include "tools/datatool/MagicWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Writes two scripts that refer to each other, one from the input and one well formed, and lets
// CMagicData load the pair. The fixed texts and the .mdf file are built on the first call, but
// both scripts are written each time, since the previous input may have replaced either one. A
// CException counts as a normal refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    EnterItemFuzzFolder();
    static const std::string s_script = []
    {
        SMagicScriptEntry entry;
        entry.name = "fz";
        entry.keys = {{"school", "\"DARK\""}, {"type_flags", "FMT_HEALING | FMT_IS_EFFECT"}};
        entry.specials = {{"IDSPEC_LUCK", 1, 2, 3, 4, "SPECF_TIME_DAY"}};
        return WriteMagicScript({entry});
    }();
    // The school lists "other" beside "fz", and the fixed magic script has no entry for "other",
    // so a name without a magic is part of the fixed data.
    static const std::string s_schools = WriteMagicSchools({{"DARK", {"other", "fz"}}});
    static bool s_mdf = []
    {
        std::string mdf = WriteMdf(SMdfFile{});
        WriteFuzzFile("magic/fz.mdf", reinterpret_cast<const uint8_t*>(mdf.data()), mdf.size());
        return true;
    }();
    (void)s_mdf;
    // A first byte of 2 sends the rest to magic.scr and 3 sends it to magic_schools.scr; an input
    // of one byte gives an empty script.
    bool schools = (data[0] & 1) != 0;
    const std::string& fixed = schools ? s_script : s_schools;
    WriteFuzzFile(schools ? "scripts/magic_schools.scr" : "scripts/magic.scr", data + 1, size - 1);
    WriteFuzzFile(schools ? "scripts/magic.scr" : "scripts/magic_schools.scr",
                  reinterpret_cast<const uint8_t*>(fixed.data()), fixed.size());
    CFileSystem fs;
    g_pFileSystem = &fs;
    {
        CHostItemSpecials specials;
        CMagicData magic;
        try
        {
            magic.Init(&specials);
            magic.FindBySchool(SCHOOL_DARK, 1);
            magic.GetVisibilityName("fz");
        }
        catch (const CException&)
        {
        }
    }
    g_pFileSystem = nullptr;
    return 0;
}
