// The location tests' setting: a counting memory manager, an in-memory file system
// that the writers fill, a client with a game and an environment object behind the
// host hand-over, and gv_is_multiplayer at its default.
#pragma once

#include "CountingManager.h"
#include "FakeClient.h"
#include "MemoryFileSystem.h"
#include "gamedata/HostLocationMap.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/HostLink.h"
#include "runtime/api/EngineApi.h"
#include "tools/datatool/LocationWriter.h"
#include "tools/datatool/SdbWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace gamedatatest
{
// A grid of the given size with nothing set, current layout.
inline SLvlFile Grid(int32_t columns, int32_t rows)
{
    SLvlFile lvl;
    lvl.columns = columns;
    lvl.rows = rows;
    lvl.cells.assign(std::size_t(columns) * std::size_t(rows), SLvlCell{});
    return lvl;
}

inline SSefFile Settings(const std::string& pack)
{
    SSefFile sef;
    sef.pack = pack;
    return sef;
}

class LocationTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_previousManager = g_pMemoryManager;
        g_pMemoryManager = &m_manager;
        m_previousFs = g_pFileSystem;
        g_pFileSystem = &m_fs;
        m_previousMultiplayer = gv_is_multiplayer;
        gv_is_multiplayer = &m_multiplayer;
        m_client.m_pGame = &m_game;
        m_client.m_pEnvironment = &m_environment;
        SetHostLink(SHostLink{nullptr, &m_client, &m_format});
        m_map = std::make_unique<CHostLocationMap>();
    }
    void TearDown() override
    {
        m_map.reset();
        SetHostLink(SHostLink{});
        gv_is_multiplayer = m_previousMultiplayer;
        g_pFileSystem = m_previousFs;
        g_pMemoryManager = m_previousManager;
    }

    // The location's files in the multiplayer folder and the pack's block file.
    void AddLocation(const std::string& name, const SSefFile& sef, const SLvlFile& lvl)
    {
        AddSettings(name, BuildSef(sef));
        AddBlockFile(sef.pack, BuildLvl(lvl));
    }
    void AddSettings(const std::string& name, const std::string& text, const char* folder = "multiplayer")
    {
        m_fs.Add(std::string("levels\\") + folder + "\\" + name + "\\" + name + ".sef", text);
    }
    void AddBlockFile(const std::string& pack, const std::string& bytes)
    {
        m_fs.Add("levels\\lvl\\" + pack + ".lvl", bytes);
    }
    void AddTexts(const std::string& name, const std::vector<SSdbRecord>& records)
    {
        m_fs.Add("levels\\multiplayer\\" + name + "\\" + name + ".sdb", BuildSdb(records, true));
    }

    // The text of the load's exception, or "" when it loaded.
    std::string LoadError(const char* name)
    {
        try
        {
            m_map->Load(name);
        }
        catch (const CException& e)
        {
            return e.GetMessage();
        }
        return "";
    }

    CCountingManager m_manager;
    testing_support::CMemoryFileSystem m_fs;
    CFakeClientGame m_game;
    CFakeEnvironment m_environment;
    SClientApi m_client{};
    SPixelFormat m_format{11, 0x1f, 5, 0x3f, 0, 0x1f};
    CCVar m_multiplayer{"gv_is_multiplayer", 1, 0u};
    std::unique_ptr<CHostLocationMap> m_map;

  private:
    IMemoryManager* m_previousManager = nullptr;
    IFileSystem* m_previousFs = nullptr;
    CCVar* m_previousMultiplayer = nullptr;
};
} // namespace gamedatatest
