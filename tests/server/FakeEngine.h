// The engine table the server tests bind Server's code to, filled by one
// function: a counting memory manager, a create-once console-variable manager, a
// command system that records its lines, an in-memory file system (with a tribes
// file of one tribe), a location map, counting person data and attack sounds,
// recorders of the baseline, item-baseline, client-effect and sound-reset words, a
// scripted start information and a client table whose words a test may leave
// null. The tests never link the host.
#pragma once

#include "ClientStandIns.h"
#include "CountingManager.h"
#include "FakeLocation.h"
#include "MemoryFileSystem.h"
#include "runtime/api/CVarManager.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/GameStartInfo.h"
#include "runtime/api/IAttackSounds.h"
#include "runtime/api/IPersonData.h"
#include "runtime/api/Records.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CFakeCVarManager final : public CCVarManager
{
  public:
    int32_t SetInt(const char* name, int32_t value, uint32_t flags) override;
    int32_t SetFloat(const char* name, float value, uint32_t flags) override;
    int32_t SetString(const char* name, const char* text, uint32_t flags) override;
    CCVar* CreateFloat(const char* name, float value, uint32_t flags) override;
    CCVar* CreateInt(const char* name, int32_t value, uint32_t flags) override;
    CCVar* CreateString(const char* name, const char* text, uint32_t flags) override;
    int32_t Remove(const char* name) override;
    const char* GetString(const char* name) override;
    float GetFloat(const char* name) override;
    int32_t GetInt(const char* name) override;

    CCVar* Find(const char* name) const;

  private:
    std::map<std::string, std::unique_ptr<CCVar>> m_vars;
};

// Records every line with its priority; priority 2 throws as the host's does.
// Registered commands keep their order, flags and handlers, for a test to run.
class CRecordingCmdSystem final : public CCmdSystem
{
  public:
    int32_t RegisterVariable(const char*, CCVar*) override { return 0; }
    int32_t RegisterCommand(const char* name, PFN_CmdHandler handler, uint32_t flags) override;
    const char* Complete(const char*, int32_t) override { return nullptr; }
    void ExecFile(const char*) override {}
    int32_t ExecuteCmd(const char* line, int32_t priority) override;

    std::vector<std::pair<std::string, int32_t>> m_lines;
    std::vector<std::string> m_commands;
    std::vector<uint32_t> m_commandFlags;
    std::map<std::string, PFN_CmdHandler> m_handlers;
};

// A start information a test fills directly.
class CScriptedStartInfo final : public CGameStartInfo
{
  public:
    int32_t GetTime(SGameTime* out) override;
    void ClearValid() override { m_valid = 0; }
    void GetTransitionTarget(int32_t out[2]) override;
    void SetTransitionTarget(const int32_t target[2]) override;
    void SetHostile(int32_t hostile) override { m_hostile = hostile; }
    void SetRandomArea(int32_t random) override { m_random = random; }
    void SetAreaName(const char* name) override { m_area = name; }
    void AddNamedCount(const char* name, int32_t count) override { m_counts.emplace_back(name, count); }
    void SetTime(const SGameTime* time) override;
    const char* GetAreaName() override { return m_area.c_str(); }
    int32_t GetNamedCountCount() override { return static_cast<int32_t>(m_counts.size()); }
    int32_t GetNamedCountValue(int32_t index) override
    {
        return index >= 0 && index < GetNamedCountCount() ? m_counts[static_cast<std::size_t>(index)].second
                                                          : 0;
    }
    int32_t IsHostile() override { return m_hostile; }
    int32_t IsRandomArea() override { return m_random; }
    const char* GetNamedCountName(int32_t index) override
    {
        return index >= 0 && index < GetNamedCountCount()
                   ? m_counts[static_cast<std::size_t>(index)].first.c_str()
                   : nullptr;
    }
    void Reset() override {}

    int32_t m_valid = 0;
    SGameTime m_time{};
    int32_t m_target[2] = {0, 0};
    int32_t m_hostile = 0;
    int32_t m_random = 0;
    std::string m_area;
    // The named counts as filed, names kept whole.
    std::vector<std::pair<std::string, int32_t>> m_counts;
};

class CFakeClientGame final : public CNullClientGame
{
  public:
    void ShowPersonText(int32_t objectId, const char* text) override
    {
        m_personTexts.emplace_back(objectId, text);
    }
    void PrepareGameLoad(int32_t flag) override { m_prepareFlags.push_back(flag); }
    int32_t GetFocusedEntity() override
    {
        ++m_focusQueries;
        return m_focused;
    }

    std::vector<std::pair<int32_t, std::string>> m_personTexts;
    std::vector<int32_t> m_prepareFlags;
    int32_t m_focused = -1;
    int m_focusQueries = 0;
};

class CFakeClientHistory final : public IClientHistory
{
  public:
    void Load(CBlockStream* stream) override { m_loads.push_back(stream); }
    void Save(CBlockStream* stream) override { m_saves.push_back(stream); }
    void AddMessage(const char* text, int32_t kind) override { m_messages.emplace_back(text, kind); }

    std::vector<CBlockStream*> m_loads;
    std::vector<CBlockStream*> m_saves;
    std::vector<std::pair<std::string, int32_t>> m_messages;
};

// Counts the reloads the server asks for at each level entry.
class CCountingAttackSounds final : public IAttackSounds
{
  public:
    int32_t GetHeroAttackSound(int32_t, int32_t) override { return -1; }
    int32_t GetAttackApplySound(int32_t, int32_t) override { return -1; }
    void Load() override { ++m_loads; }
    int m_loads = 0;
};

// Person data that holds no person and counts the marks for reload.
class CCountingPersonData final : public IPersonData
{
  public:
    void LoadSoundShader(SPersonData*) override {}
    void MarkAllForReload() override { ++m_marks; }
    const char* GetTechName(int32_t) override { return nullptr; }
    SPersonData* AcquireHero(SWearDesc*, uint32_t*) override { return nullptr; }
    SPersonData* AcquirePerson(const char*, int32_t*) override { return nullptr; }
    SPersonData* AcquirePersonById(int32_t) override { return nullptr; }
    void ReleasePersonById(int32_t) override {}
    void ReleasePerson(const char*) override {}
    void ReleaseAll() override {}
    int m_marks = 0;
};

// The words the server's code reaches filled with their fakes: 1, 4, 35, 37, 38,
// 41, 42, 43, 46, 47, 49, 50 and 51, and the client table's console and debug
// overlay words (13, 17, 18). A test may clear words (43, 49, 51 and the
// client table's among them) to check that each use tests them. The text tables
// (5 to 32), the item specials, wear, input, magic and item data (33, 34, 36, 39,
// 40) and words 48 and 52 stay null: nothing tested here reads them, and a test
// that does sets its own fake.
class CFakeEngine
{
  public:
    CFakeEngine();
    ~CFakeEngine();
    CFakeEngine(const CFakeEngine&) = delete;
    CFakeEngine& operator=(const CFakeEngine&) = delete;

    // The one being used: the engine functions reach it through this.
    static CFakeEngine* Current();

    SEngineApi m_engine{};
    SClientApi m_client{};
    CCountingManager m_memory;
    CFakeCVarManager m_cvars;
    CRecordingCmdSystem m_commands;
    testing_support::CMemoryFileSystem m_files;
    CScriptedStartInfo m_startInfo;
    CFakeClientGame m_game;
    CFakeClientHistory m_history;
    CFakeLocation m_location;
    CCountingPersonData m_personData;
    CCountingAttackSounds m_attackSounds;
    std::vector<SObjectState> m_baselines;
    std::vector<SItemInfo> m_itemBaselines;
    int m_soundResets = 0;
    std::vector<SClientFX> m_effects;
    std::vector<std::string> m_printed;
    // The debug overlay's lines (words 17 and 18): "caption <title> <x> <y> <show>"
    // for a caption, the printed text for a line.
    std::vector<std::string> m_debugLines;
    bool m_clientTableGone = false; // word 51 answers null
};

struct SServerApi;

// Shuts the server bound to a fake engine down and clears the globals its start
// pointed at the engine's parts, so that the next test or bench that binds one
// starts from nothing.
void ShutdownServer(SServerApi& table);
