// "scripts\attack_sounds.scr" from arbitrary bytes, then every entry asked for.
#include "FuzzPersons.h"
#include "gamedata/AttackSounds.h"
#include "gamedata/HostItemSpecials.h"
#include "runtime/Exception.h"

// Stores the input as the script in the emptied in-memory folder, loads it into a new table and
// queries that table even when the load threw.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    testing_support::CMemoryFileSystem& folder = FuzzPersonFolder();
    folder.Add("scripts\\attack_sounds.scr", std::string(reinterpret_cast<const char*>(data), size));
    static CHostItemSpecials s_specials;
    CAttackSounds sounds;
    sounds.SetItemSpecials(&s_specials);
    try
    {
        sounds.Load();
    }
    catch (const CException&)
    {
    }
    // Starts at -1 so both getters see negative indices; the second takes the pair in reverse
    // order.
    for (int32_t row = -1; row <= 29; ++row)
        for (int32_t column = -1; column <= 4; ++column)
        {
            sounds.GetHeroAttackSound(row, column);
            sounds.GetAttackApplySound(column, row);
        }
    return 0;
}
