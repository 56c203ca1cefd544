// An item kind's .itm file from outside: registered, looked at and released.
#include "ItemFuzzFolders.h"
#include "gamedata/ItemDataManager.h"
#include "host/FileSystem.h"
#include "runtime/Exception.h"
#include "runtime/NameTable.h"
#include "runtime/Services.h"

#include <cstddef>
#include <cstdint>

// Stores the input as the data file for index 1, registers that item under its name, reads through
// the record and unregisters it. The name table ties "ITEM_FUZZ" to 1 and must be handed over
// before the first Register. A CException is an accepted outcome for bad input and ends the
// sequence early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnterItemFuzzFolder();
    WriteFuzzFile("items/data/1.itm", data, size);
    CFileSystem fs;
    g_pFileSystem = &fs;
    {
        CNameTable techNames(8);
        techNames.Add("ITEM_FUZZ", 1);
        CItemDataManager items;
        items.SetTechNames(&techNames);
        try
        {
            int32_t index = items.Register("ITEM_FUZZ", -1);
            items.Register("ITEM_FUZZ", 5);
            if (SItemRecord* record = items.FindByIndex(index))
            {
                // The sum has no use of its own; it makes the code read each special and the first
                // character of each text that is present.
                uint32_t sum = record->m_typeWords[8] + record->m_specialCount;
                for (uint32_t i = 0; i < record->m_specialCount; ++i)
                    sum += static_cast<uint32_t>(record->m_pSpecials[i].m_extra);
                for (const char* text : {record->m_spriteNameA, record->m_spriteNameB,
                                         record->m_animSpriteName, record->m_text, record->m_shotEffect})
                    sum += text != nullptr ? static_cast<uint32_t>(text[0]) : 0;
                (void)sum;
            }
            // Two Register calls are matched by two releases, one by name and one by index, so
            // both ways of finding the record are used.
            items.UnregisterByName("ITEM_FUZZ");
            items.UnregisterByIndex(index);
        }
        catch (const CException&)
        {
        }
    }
    g_pFileSystem = nullptr;
    return 0;
}
