// One file of the sample wear set replaced by arbitrary bytes, then the hero
// composed. The first byte picks the file: 0 the .had, 1 the armor's .iad, 2 a .seq.
#include "FuzzPersons.h"
#include "gamedata/PersonDataContainer.h"
#include "gamedata/WearManager.h"
#include "runtime/Exception.h"
#include "runtime/NameTable.h"
#include "tools/datatool/PersonSamples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    testing_support::CMemoryFileSystem& folder = FuzzPersonFolder();
    static const FileMap s_set = BuildSampleWearSet(SSampleWearSet{});
    for (const auto& [name, bytes] : s_set)
        folder.Add(name, bytes);
    static const char* const kTargets[] = {"wear\\noweapon_thrw\\noweapon_thrw.had",
                                           "wear\\noweapon_thrw\\armor\\leather\\leather.iad",
                                           "wear\\noweapon_thrw\\seq\\tb_go_armor.seq"};
    folder.Add(kTargets[data[0] % 3], std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    CNameTable items(8);
    items.Add("ITEM_LEATHER", 20);
    CWearManager wear;
    wear.Init("scripts\\herowear.scr", &items);
    static char s_name[260];
    CPersonDataContainer persons(s_name);
    persons.SetWearManager(&wear);
    SWearDesc desc{0, -1, -1, 20, -1, -1};
    uint32_t key = 0;
    try
    {
        persons.AcquireHero(&desc, &key);
    }
    catch (const CException&)
    {
    }
    persons.ReleaseAll();
    return 0;
}
