// "scripts\herowear.scr" from arbitrary bytes, then every item's outfit packed and
// its key unpacked again.
#include "FuzzPersons.h"
#include "gamedata/WearManager.h"
#include "runtime/NameTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    testing_support::CMemoryFileSystem& folder = FuzzPersonFolder();
    folder.Add("scripts\\herowear.scr", std::string(reinterpret_cast<const char*>(data), size));
    CNameTable items(8);
    const char* const names[] = {"ITEM_SWORD", "ITEM_BOW", "ITEM_LEATHER",
                                 "ITEM_PLATE", "ITEM_CAP", "ITEM_SHIELD"};
    // Ids start at 1, so the loop below, running from -1 to 6, tries every named item and two
    // values that name none.
    for (uint32_t i = 0; i < 6; ++i)
        items.Add(names[i], i + 1);
    CWearManager wear;
    wear.Init("scripts\\herowear.scr", &items);
    for (int32_t weapon = -1; weapon <= 6; ++weapon)
    {
        // Only the two plain weapon fields can be -1; the modulo keeps the others within 0 to 6.
        // Weapon 6 gives 1, 3 and 4.
        SWearDesc desc{0, weapon, weapon, (weapon + 2) % 7, (weapon + 4) % 7, (weapon + 5) % 7};
        uint32_t key = wear.PackKey(&desc);
        SWearDesc back{};
        if (wear.UnpackKey(key, &back))
            wear.Differs(&desc, &back);
    }
    return 0;
}
