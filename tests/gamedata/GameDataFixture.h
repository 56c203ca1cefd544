// The game-data tests' surroundings: a memory manager, an in-memory game folder, the
// host hand-over with a recording sound device and a real name registry.
#pragma once

#include "MemoryFileSystem.h"
#include "net/NameRegistry.h"
#include "runtime/Sprite.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/EngineApi.h"
#include "tools/datatool/PersonSamples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gdtest
{
// Hands out handles in order and remembers every name it was given.
class CRecordingSound final : public IClientSound
{
  public:
    int32_t LoadSound(const char* name, int32_t forced) override
    {
        m_names.emplace_back(name != nullptr ? name : "");
        return forced >= 0 ? forced : static_cast<int32_t>(m_names.size()) - 1;
    }
    void ReleaseAll() override { m_names.clear(); }
    int32_t LoadSoundEx(const char* name, int32_t, int32_t, int32_t, int32_t) override
    {
        return LoadSound(name, -1);
    }
    void Release(int32_t*) override {}

    std::vector<std::string> m_names;
};

// A 5-6-5 display.
constexpr SPixelFormat kFormat = {11, 0x1f, 5, 0x3f, 0, 0x1f};
// What PixelAt gives for a transparent pixel.
constexpr uint32_t NONE = 0xFFFFFFFF;

class CGameDataTest : public ::testing::Test
{
  public:
    // The sound name of a registry handle, "" for none.
    std::string SoundName(int32_t handle) const;

  protected:
    CGameDataTest();
    ~CGameDataTest() override;

    void AddFiles(const FileMap& files);
    // The bytes of a file of the game folder, "" when it is missing.
    std::string FileBytes(const std::string& name);
    void AddTechNames(const std::string& path, const std::vector<std::pair<uint32_t, std::string>>& names);
    testing_support::CMemoryFileSystem m_fs;
    CRecordingSound m_sound;
    SClientApi m_client{};
    CNameRegistry* m_pRegistry = nullptr;
    char m_nameBuffer[260] = {};

  private:
    IFileSystem* m_previousFs;
};

// The colour (0x00RRGGBB) of a pixel of a raw or coded sprite, NONE when transparent.
uint32_t PixelAt(const CSprite* sprite, uint32_t x, uint32_t y);
} // namespace gdtest
