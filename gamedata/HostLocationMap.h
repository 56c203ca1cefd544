// CHostLocationMap: the host's one location, loaded from the location's settings
// script, text table, block file and trigger masks, and answered to Server and the
// client library through the operations of CLocationMap. Server and the client read
// the fields in this order directly, so their order and widths are fixed.
#pragma once

#include <string>

#include "runtime/StrHash.h"
#include "runtime/StringDB.h"
#include "runtime/api/LocationMap.h"

#include <cstdint>

class CBlockStream;

class CHostLocationMap final : public CLocationMap
{
  public:
    static constexpr int TRIGGER_CAPACITY = 128;
    static constexpr int MDSC_CAPACITY = 256;
    static constexpr int SDSC_CAPACITY = 256;
    static constexpr int ADSC_CAPACITY = 128;
    static constexpr int DOOR_CAPACITY = 64;
    static constexpr int GROUP_CAPACITY = 256;
    // "levels\multiplayer\%s\%s.sef" has 24 characters besides the two names, and
    // every path holds at most 259.
    static constexpr int MAX_NAME_LENGTH = 117;
    // The longest path formed from the pack is a trigger mask's,
    // "levels\pack\%s\bitmaps\triggers\trigger_%d" with 4 digits and an extension:
    // 46 characters besides the pack.
    static constexpr int MAX_PACK_LENGTH = 259 - 46;
    // Mask numbers at or above this are dropped with their trigger, so no count of
    // sprites can grow without bound.
    static constexpr int32_t MAX_TRIGGER_BITMAP = 1024;
    // Far above any real map; a larger side is damage.
    static constexpr int32_t MAX_GRID_SIDE = 8192;
    // The visibility bit of an animated object's flags.
    static constexpr uint32_t ADSC_VISIBLE = 2;

    CHostLocationMap();
    ~CHostLocationMap() override;
    CHostLocationMap(const CHostLocationMap&) = delete;
    CHostLocationMap& operator=(const CHostLocationMap&) = delete;

    uint32_t GetWeather() override { return m_weather; }
    void SetMapSize(int32_t width, int32_t height) override;
    const char* GetString(uint32_t id) override { return m_texts.GetString(id); }
    int32_t FindTdsc(const char* name) override { return Find(m_triggerNames, name); }
    int32_t FindSdsc(const char* name) override { return Find(m_sdscNames, name); }
    int32_t FindDoor(const char* name) override { return Find(m_doorNames, name); }
    int32_t FindCellGroup(const char* name) override { return Find(m_groupNames, name); }
    STriggerDesc* GetTdsc(int32_t i) override { return &m_triggers[i]; }
    SMdscRecord* GetMdsc(int32_t i) override { return &m_mdsc[i]; }
    SObjectDesc* GetSdsc(int32_t i) override { return &m_sdsc[i]; }
    SObjectDesc* GetAdsc(int32_t i) override { return &m_adsc[i]; }
    SDoorRecord* GetDoor(int32_t i) override { return &m_doors[i]; }
    SCellGroupDesc* GetCellGroup(int32_t i) override { return &m_groups[i]; }
    CSprite* GetTriggerBitmaps() override { return m_pTriggerBitmaps; }
    int32_t GetMdscCount() override { return m_mdscCount; }
    int32_t GetAdscCount() override { return m_adscCount; }
    int32_t GetSdscCount() override { return m_sdscCount; }
    SPoint GetGridSize() override { return {m_columns, m_rows}; }
    SPoint GetSubGridSize() override { return {m_subColumns, m_subRows}; }
    SPoint GetMapSize() override { return {m_mapWidth, m_mapHeight}; }
    const char* GetPackName() override { return m_pack; }
    const char* GetName() override { return m_name; }
    const char* GetFolder() override { return m_folder; }
    SMapCell** GetCellColumns() override { return m_ppColumns; }
    uint32_t GetFlags() override { return m_flags; }
    uint32_t TestCellFlags(int32_t x, int32_t y, uint32_t kinds) override;
    void SetCellFlags(int32_t x, int32_t y, uint32_t kinds) override;
    void ClearCellFlags(int32_t x, int32_t y, uint32_t kinds) override;
    int32_t IsInside(int32_t x, int32_t y) override;
    void ClearGroupFlags(int32_t group, uint32_t kinds) override;
    void SetGroupFlags(int32_t group, uint32_t kinds) override;
    void Load(const char* name) override;
    // Where a level's files are, by the kind of game: its folder (the settings
    // script is "<folder>\\<name>.sef") and its pack's block file. Both take a name
    // already found to be one plain path component.
    static std::string LevelFolder(const char* name);
    static std::string BlockFile(const char* pack);

    void Clear();
    void LoadTriggerBitmaps();
    void SetAnimObjectVisibility(const char* name, int on);

    int32_t GetTriggerCount() const { return m_triggerCount; }
    int32_t GetDoorCount() const { return m_doorCount; }
    int32_t GetGroupCount() const { return m_groupCount; }
    int32_t GetTriggerBitmapCount() const { return m_triggerBitmapCount; }
    uint32_t GetVersion() const { return m_version; }
    uint32_t GetTextCount() const { return m_texts.GetCount(); }

  private:
    static int32_t Find(const CStrHash& names, const char* name);
    void LoadSettings(const char* path);
    void LoadGrid(CBlockStream& stream);
    void LoadMdsc(CBlockStream& stream);
    void LoadObjectDescs(CBlockStream& stream, const char* tag, bool animated);
    void LoadTdsc(CBlockStream& stream);
    void LoadGroups(CBlockStream& stream);
    void LoadDoors(CBlockStream& stream);
    void ApplyToGroup(int32_t group, uint32_t kinds, bool set);

  public:
    char m_name[260];
    char m_pack[260];
    char m_folder[260];
    uint32_t m_flags = 0;
    uint32_t m_version = 0;
    int32_t m_mapWidth = 0;
    int32_t m_mapHeight = 0;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    int32_t m_subColumns = 0;
    int32_t m_subRows = 0;
    SMapCell** m_ppColumns = nullptr;
    STriggerDesc m_triggers[TRIGGER_CAPACITY];
    int32_t m_triggerCount = 0;
    int32_t m_triggerCapacity = TRIGGER_CAPACITY;
    SMdscRecord m_mdsc[MDSC_CAPACITY];
    int32_t m_mdscCount = 0;
    int32_t m_mdscCapacity = MDSC_CAPACITY;
    SObjectDesc m_sdsc[SDSC_CAPACITY];
    int32_t m_sdscCount = 0;
    int32_t m_sdscCapacity = SDSC_CAPACITY;
    SObjectDesc m_adsc[ADSC_CAPACITY];
    int32_t m_adscCount = 0;
    int32_t m_adscCapacity = ADSC_CAPACITY;
    SDoorRecord m_doors[DOOR_CAPACITY];
    int32_t m_doorCount = 0;
    int32_t m_doorCapacity = DOOR_CAPACITY;
    SCellGroupDesc m_groups[GROUP_CAPACITY];
    int32_t m_groupCount = 0;
    int32_t m_groupCapacity = GROUP_CAPACITY;
    CSprite* m_pTriggerBitmaps = nullptr;
    int32_t m_triggerBitmapCount = 0;
    CStringDB m_texts;
    CStrHash m_triggerNames;
    CStrHash m_doorNames;
    CStrHash m_sdscNames;
    CStrHash m_adscNames;
    CStrHash m_groupNames;
    uint32_t m_weather = 0;
};

// The host's location, made at start-up and deleted at shut-down.
extern CHostLocationMap* g_pLocation;
