// The item class specials scripts from outside: the input read as "specials.scr"
// and as "init.scr", then every lookup over what they stored.
#include "ItemFuzzFolders.h"
#include "gamedata/HostItemSpecials.h"
#include "host/FileSystem.h"
#include "runtime/Services.h"

#include <cstddef>
#include <cstdint>

// Writes the input once as a script file, has both loaders of one CHostItemSpecials read it, then
// queries the result with arguments that run past both ends of the type range. g_pFileSystem has
// to be set before the loads. The inner block destroys the specials while it still points at fs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnterItemFuzzFolder();
    WriteFuzzFile("scripts/class.scr", data, size);
    CFileSystem fs;
    g_pFileSystem = &fs;
    {
        CHostItemSpecials specials;
        specials.LoadSpecials("scripts\\class.scr");
        specials.LoadInit("scripts\\class.scr");
        for (int32_t type = -1; type <= ITEM_TYPE_COUNT; ++type)
        {
            uint32_t count = specials.GetClassSpecialCount(type);
            // The bound is inclusive: a count of 3 asks for indices 0 to 3, the last one past the
            // end, and a count of 0 still asks once.
            for (uint32_t i = 0; i <= count; ++i)
                specials.GetClassSpecial(type, i);
            specials.RemoveClassSpecial(type, IDSPEC_LUCK);
        }
        for (uint32_t id = 0; id <= SPECIAL_ID_COUNT; ++id)
        {
            specials.FindSpecial(id);
            specials.FindSpecialDesc(id);
        }
        for (uint32_t q = 0; q <= 11; ++q)
            specials.GetQualityText(q, q % 5);
    }
    g_pFileSystem = nullptr;
    return 0;
}
