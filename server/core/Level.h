// The level the server is in: its name, its entrance points and cell groups read
// from the location's settings script, its two core scripts, the regeneration
// time and flag, and how it was entered (a random area; a state not to cache).
#pragma once

#include "runtime/StrHash.h"
#include "runtime/Text260.h"
#include "runtime/api/Records.h"
#include "server/core/LevelFile.h"
#include "server/script/DialogScript.h"

#include <cstdint>

class CObjectTable;
class CScript;

class CLevel
{
  public:
    explicit CLevel(CObjectTable& objects) : m_objects(objects) {}
    ~CLevel();
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    // A fresh level from the location's settings script: the location is loaded,
    // then every object section, the entrances and the cell groups are read.
    void Load(const char* name);
    void ReadObjectList(CScript* script, int32_t type);
    void ReadEntrances(CScript* script);
    void ReadCellGroups(CScript* script);
    // The entrances and cell groups of a level whose objects come from the cache.
    void ReadSectionsForRestore(const char* name);
    void LoadCoreScripts();
    // Entrances, cell groups and core scripts go; the name stays.
    void Clear();
    void FreeCellGroups();
    void ClearEntrances();
    void FreeCoreScripts();

    // The entrance point of a name, null when the level has none of that name.
    const SEntrancePoint* FindEntrance(const char* name) const;
    int32_t GetEntranceCount() const { return m_entranceCount; }
    // The first entrance, all zero when the level has none.
    SEntrancePoint GetFirstEntrance() const
    {
        return m_entranceCount > 0 ? m_entrances[0] : SEntrancePoint{};
    }
    SCellGroup* FindCellGroup(const char* name) const;
    int32_t GetCellGroupCount() const { return static_cast<int32_t>(m_cellGroups.Count()); }
    const char* GetCoreScriptText(int index) const { return m_pCoreTexts[index]; }
    bool IsCoreScriptOpen(int index) const { return m_coreScripts[index].IsOpen(); }
    // One frame's turn of the core scripts: with the periodic scripts on, every
    // 20th frame runs the location's and then the global one while the hero lives.
    // The hero is looked for only on those frames.
    template <typename F> void RunPeriodicScripts(F heroAlive)
    {
        if (CountPeriodicFrame() && heroAlive())
            RunCoreScripts();
    }

    const char* GetName() const { return m_name.c_str(); }
    void SetName(const char* name) { m_name.Assign(name); }
    int32_t IsRandomLocation() const { return m_randomLocation; }
    void SetRandomLocation(int32_t random) { m_randomLocation = random; }
    int32_t IsStateDiscarded() const { return m_discardState; }
    void SetDiscardState(int32_t discard) { m_discardState = discard; }
    int32_t ArePeriodicScriptsEnabled() const { return m_periodicScripts; }
    void SetPeriodicScripts(int32_t enabled) { m_periodicScripts = enabled; }
    int32_t GetRegenerationFlag() const { return m_regenerationFlag; }
    void SetRegenerationFlag(int32_t flag) { m_regenerationFlag = flag; }
    const SGameTime& GetRegenerationTime() const { return m_regenerationTime; }
    void SetRegenerationTime(const SGameTime& time) { m_regenerationTime = time; }

  private:
    // True on every 20th frame while the periodic scripts are on.
    bool CountPeriodicFrame();
    void RunCoreScripts();

    CObjectTable& m_objects;
    SText260 m_name;
    // The current level was entered as a random area.
    int32_t m_randomLocation = 0;
    // The level being left is not cached (a reset game).
    int32_t m_discardState = 1;
    // The texts of the location's and the global core script (0 while none is
    // loaded) and the periodic-scripts flag.
    char* m_pCoreTexts[2] = {nullptr, nullptr};
    uint32_t m_coreSizes[2] = {0, 0};
    int32_t m_periodicScripts = 0;
    // The runners opened on the two texts, and the frames counted toward a run.
    CDialogScript m_coreScripts[2];
    int32_t m_frameCounter = 0;
    // Entrance points by name.
    CStrHash m_entranceNames{8};
    SEntrancePoint m_entrances[MAX_ENTRANCES];
    int32_t m_entranceCount = 0;
    int32_t m_entranceCapacity = MAX_ENTRANCES;
    // Cell groups by name; the level owns them.
    CStrHash m_cellGroups{8};
    SGameTime m_regenerationTime{};
    int32_t m_regenerationFlag = 0;
};
