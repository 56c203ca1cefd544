// A location map for the server tests: it records each Load and answers the name,
// the folder and the grid; the records Server does not read stay empty.
#pragma once

#include "runtime/api/LocationMap.h"

#include <string>
#include <vector>

class CFakeLocation final : public CLocationMap
{
  public:
    uint32_t GetWeather() override { return m_weather; }
    void SetMapSize(int32_t, int32_t) override {}
    const char* GetString(uint32_t) override { return nullptr; }
    int32_t FindTdsc(const char*) override { return -1; }
    int32_t FindSdsc(const char*) override { return -1; }
    int32_t FindDoor(const char*) override { return -1; }
    int32_t FindCellGroup(const char*) override { return -1; }
    STriggerDesc* GetTdsc(int32_t) override { return nullptr; }
    SMdscRecord* GetMdsc(int32_t) override { return nullptr; }
    SObjectDesc* GetSdsc(int32_t) override { return nullptr; }
    SObjectDesc* GetAdsc(int32_t) override { return nullptr; }
    SDoorRecord* GetDoor(int32_t) override { return nullptr; }
    SCellGroupDesc* GetCellGroup(int32_t) override { return nullptr; }
    CSprite* GetTriggerBitmaps() override { return nullptr; }
    int32_t GetMdscCount() override { return 0; }
    int32_t GetAdscCount() override { return 0; }
    int32_t GetSdscCount() override { return 0; }
    SPoint GetGridSize() override { return SPoint{10, 8}; }
    SPoint GetSubGridSize() override { return SPoint{20, 16}; }
    SPoint GetMapSize() override { return SPoint{240, 144}; }
    const char* GetPackName() override { return m_name.c_str(); }
    const char* GetName() override { return m_name.c_str(); }
    const char* GetFolder() override { return m_folder.c_str(); }
    SMapCell** GetCellColumns() override { return nullptr; }
    uint32_t GetFlags() override { return 0; }
    uint32_t TestCellFlags(int32_t, int32_t, uint32_t) override { return 0; }
    void SetCellFlags(int32_t, int32_t, uint32_t) override {}
    void ClearCellFlags(int32_t, int32_t, uint32_t) override {}
    int32_t IsInside(int32_t, int32_t) override { return 1; }
    void ClearGroupFlags(int32_t, uint32_t) override {}
    void SetGroupFlags(int32_t, uint32_t) override {}
    // The multiplayer folder, as the default game kind has it.
    void Load(const char* name) override
    {
        m_loads.emplace_back(name);
        m_name = name;
        m_folder = "levels\\multiplayer\\" + m_name;
    }

    std::vector<std::string> m_loads;
    std::string m_name;
    std::string m_folder;
    uint32_t m_weather = 0;
};
