// Restoring a level from a fuzzed cache entry, and asking it for a person: the
// input is the raw block stream the entry packs (a savegame brings such entries
// from outside).
#include "ServerLevelFuzz.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    serverfuzz::SBoundServer& bound = serverfuzz::Bound();
    CGameServer& server = *bound.server;
    bound.files.Add("levels\\multiplayer\\fz\\fz.sef", "pack: \"fz\"\n");
    CMemStream raw;
    raw.Write(data, static_cast<uint32_t>(size));
    auto* packed = SYS_NEW CMemStream;
    packed->WriteCompressed(raw, 3);
    packed->Seek(0, 0);
    server.LevelCache().Put("fz", packed);
    // The person list of the state, read for a fixed name and for one the input
    // itself may hold.
    (void)server.IsPersonInSavedLevels("FZ", "guard");
    const std::string tail(reinterpret_cast<const char*>(data) + (size > 8 ? size - 8 : 0),
                           size > 8 ? 8 : size);
    (void)server.IsPersonInSavedLevels("fz", tail.c_str());
    try
    {
        server.LevelCache().Restore("fz", size % 2);
    }
    catch (const CException&)
    {
    }
    for (int32_t id = server.GetFirstObjectId(); id >= 0; id = server.GetNextObjectId(id))
        (void)server.Objects().Get(id)->m_techName.c_str();
    server.Level().SetDiscardState(1);
    server.UnloadLevel();
    server.LevelCache().Clear();
    return 0;
}
