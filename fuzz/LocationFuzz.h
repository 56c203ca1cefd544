// The location fuzz targets' common part: the location "fuzz" loaded from the game
// folder with one of its files fuzzed, then every query of the map asked.
#pragma once

#include "FuzzGameFolder.h"
#include "gamedata/HostLocationMap.h"
#include "host/FileSystem.h"
#include "runtime/Exception.h"
#include "runtime/HostLink.h"
#include "runtime/Services.h"
#include "runtime/Sprite.h"
#include "runtime/api/EngineApi.h"

#include <sys/stat.h>

// Sets up what a map load needs, then loads a map and walks its tables. MakeLocationFolders
// creates relative paths, so the process must already stand in the game folder, and it has to run
// before LoadAndAskEverything. Each load builds its own file system and map, and reaches the file
// system through g_pFileSystem, which is set only for that call.
inline void MakeLocationFolders()
{
    for (const char* folder : {"levels", "levels/multiplayer", "levels/multiplayer/fuzz", "levels/lvl"})
        mkdir(folder, 0777);
    // Static because the host link is given its address, which must stay valid after this function
    // returns.
    static const SPixelFormat format = {11, 0x1f, 5, 0x3f, 0, 0x1f};
    SetHostLink(SHostLink{nullptr, nullptr, &format});
}

inline void LoadAndAskEverything()
{
    CFileSystem fs;
    g_pFileSystem = &fs;
    {
        CHostLocationMap map;
        CLocationMap& location = map;
        try
        {
            location.Load("fuzz");
        }
        catch (const CException&)
        {
        }
        // Reached after a failed load too, so these queries must cope with a partly filled map.
        location.GetWeather();
        location.GetFlags();
        location.GetString(0);
        location.GetPackName();
        location.GetName();
        location.GetFolder();
        location.GetMapSize();
        location.GetGridSize();
        location.GetTriggerBitmaps();
        for (int32_t i = 0; i < location.GetMdscCount(); ++i)
            location.GetMdsc(i);
        for (int32_t i = 0; i < location.GetSdscCount(); ++i)
            location.FindSdsc(location.GetSdsc(i)->m_name.c_str());
        for (int32_t i = 0; i < location.GetAdscCount(); ++i)
            map.SetAnimObjectVisibility(location.GetAdsc(i)->m_name.c_str(), i & 1);
        for (int32_t i = 0; i < map.GetTriggerCount(); ++i)
        {
            // Goes from index to name and back; the result is dereferenced unchecked, so every
            // listed name must be findable.
            const STriggerDesc* trigger =
                location.GetTdsc(location.FindTdsc(location.GetTdsc(i)->m_name.c_str()));
            // Every kept trigger's mask exists.
            if (trigger->m_bitmap < 0 || trigger->m_bitmap >= map.GetTriggerBitmapCount())
                __builtin_trap();
            (void)location.GetTriggerBitmaps()[trigger->m_bitmap].m_state;
        }
        for (int32_t i = 0; i < map.GetDoorCount(); ++i)
        {
            const SDoorRecord* door =
                location.GetDoor(location.FindDoor(location.GetDoor(i)->m_texts[0].c_str()));
            int32_t group = location.FindCellGroup(door->m_texts[3].c_str());
            location.SetGroupFlags(group, CELL_BLOCKS_WALKING | CELL_BLOCKS_SIGHT);
            location.ClearGroupFlags(group, CELL_BLOCKS_WALKING);
        }
        // Runs one past both ends: with 3 groups, i goes from -1 to 3, and only 0 to 2 are real.
        for (int32_t i = -1; i <= map.GetGroupCount(); ++i)
        {
            location.SetGroupFlags(i, CELL_BLOCKS_WALKING);
            location.ClearGroupFlags(i, CELL_BLOCKS_SIGHT);
        }
        SPoint size = location.GetSubGridSize();
        // The <= also tries the cell just past each edge, leaving IsInside to decide; 64 caps the
        // work per input.
        for (int32_t y = 0; y <= size.m_y && y < 64; ++y)
            for (int32_t x = 0; x <= size.m_x && x < 64; ++x)
                if (location.IsInside(x, y))
                {
                    location.SetCellFlags(x, y, 0x1100);
                    location.TestCellFlags(x, y, CELL_BLOCKS_WALKING);
                    location.ClearCellFlags(x, y, 0x100);
                }
    }
    // The inner block has already destroyed the map, so its destructor still had a file system.
    g_pFileSystem = nullptr;
}
