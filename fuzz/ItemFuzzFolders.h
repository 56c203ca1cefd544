// The folders the item and magic fuzz targets write their files into, made once in
// the fuzz game folder.
#pragma once

#include "FuzzGameFolder.h"

inline void EnterItemFuzzFolder()
{
    EnterFuzzGameFolder();
    static bool s_ready = []
    {
        for (const char* folder :
             {"items", "items/data", "items/res", "magic", "magic/bitmap", "scripts", "sdb", "sdb/magic"})
            mkdir(folder, 0777);
        return true;
    }();
    (void)s_ready;
}
