// A block file from outside (a savegame, a level file): the block search, the
// compressed substream and the typed reads over whatever the bytes say.
#include "host/DefaultAllocator.h"
#include "runtime/MemStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_ready = []
    {
        CreateDefaultAllocator();
        return true;
    }();
    (void)s_ready;
    CBlockStream stream;
    if (size != 0 && stream.Write(data, static_cast<uint32_t>(size)) != size)
        return 0;
    static const char* const kTags[] = {"BT_HERO ", "BT_ENTS ", "BLK_LVER", "BT_INFO "};
    for (const char* tag : kTags)
    {
        if (!stream.FindBlock(tag))
            continue;
        CMemStream unpacked;
        if (stream.ReadCompressed(unpacked))
        {
            char text[260];
            while (unpacked.ReadString(text, sizeof(text)))
            {
            }
        }
        stream.FindBlock(tag);
        stream.ReadLong(0);
        stream.ReadShort(0);
        stream.ReadPoint();
        stream.ReadStringStatic();
    }
    // A substream at the very start, as the level states are stored.
    stream.Seek(0, 0);
    CMemStream state;
    stream.ReadCompressed(state);
    return 0;
}
