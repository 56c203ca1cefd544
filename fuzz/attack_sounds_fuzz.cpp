// "scripts\attack_sounds.scr" from arbitrary bytes, then every entry asked for.
#include "FuzzPersons.h"
#include "gamedata/AttackSounds.h"
#include "runtime/Exception.h"

#include <cstring>

namespace
{
int32_t ItemType(const char* name)
{
    if (std::strcmp(name, "T_STONE") == 0)
        return 28;
    if (std::strncmp(name, "T_", 2) == 0)
        return static_cast<int32_t>(std::strlen(name) % 29);
    return -1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    testing_support::CMemoryFileSystem& folder = FuzzPersonFolder();
    folder.Add("scripts\\attack_sounds.scr", std::string(reinterpret_cast<const char*>(data), size));
    CAttackSounds sounds;
    sounds.SetItemTypeLookup(ItemType);
    try
    {
        sounds.Load();
    }
    catch (const CException&)
    {
    }
    for (int32_t row = -1; row <= 29; ++row)
        for (int32_t column = -1; column <= 4; ++column)
        {
            sounds.GetHeroAttackSound(row, column);
            sounds.GetAttackApplySound(column, row);
        }
    return 0;
}
