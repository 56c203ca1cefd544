// A client library's game and environment objects for the game-data tests: the
// calls the location map makes are recorded, every other operation does nothing.
#pragma once

#include "ClientStandIns.h"
#include "runtime/ByteReader.h"
#include "runtime/MemStream.h"
#include "runtime/api/ClientApi.h"

#include <cstdint>
#include <vector>

class CFakeClientGame final : public CNullClientGame
{
  public:
    void SetMapHeight(int32_t height) override { m_mapHeights.push_back(height); }

    std::vector<int32_t> m_mapHeights;
};

class CFakeEnvironment final : public IClientEnvironment
{
  public:
    // The payload's first word where the stream stood, or -1 when none was left.
    void Load(CBlockStream* stream) override
    {
        uint32_t position = stream->GetPosition();
        int64_t first = -1;
        if (position <= stream->GetSize() && stream->GetSize() - position >= 4)
            first = LoadU32(stream->GetData() + position);
        m_loads.push_back(first);
    }
    void Clear() override { ++m_clears; }

    std::vector<int64_t> m_loads;
    int m_clears = 0;
};
