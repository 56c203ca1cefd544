// The server's reading of a settings script, fresh and for a restore, on fuzzed
// text; every getter of what it read afterwards.
#include "ServerLevelFuzz.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    serverfuzz::SBoundServer& bound = serverfuzz::Bound();
    CGameServer& server = *bound.server;
    bound.files.Add("levels\\multiplayer\\fz\\fz.sef",
                    std::string(reinterpret_cast<const char*>(data), size));
    for (int restore = 0; restore < 2; ++restore)
    {
        try
        {
            if (restore)
                server.Level().ReadSectionsForRestore("fz");
            else
                server.EnterLevel("fz", 0);
        }
        catch (const CException&)
        {
        }
        for (int32_t id = server.GetFirstObjectId(); id >= 0; id = server.GetNextObjectId(id))
            (void)server.GetObjectState(id)->m_values[0];
        if (const SCellGroup* group = server.Level().FindCellGroup("g"))
            for (int32_t i = 0; i < group->count; ++i)
                (void)group->cells[i].x;
        (void)server.Level().FindEntrance("e");
        server.Level().SetDiscardState(1);
        server.UnloadLevel();
    }
    return 0;
}
