// A location map for the server tests: it records each Load and answers the name,
// the folder and a real grid of cells (10 x 8 open cells until a test draws one),
// with the host's flag and group operations over it; the records Server does not
// read stay empty.
#pragma once

#include "runtime/api/LocationMap.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

class CFakeLocation final : public CLocationMap
{
  public:
    CFakeLocation() { Resize(10, 8); }

    // columns x rows cells, every flag 0.
    void Resize(int32_t columns, int32_t rows)
    {
        m_columns = columns;
        m_rows = rows;
        m_cells.assign(static_cast<std::size_t>(columns) * rows, SMapCell{});
        m_columnPointers.resize(static_cast<std::size_t>(columns));
        for (int32_t c = 0; c < columns; ++c)
            m_columnPointers[c] = &m_cells[static_cast<std::size_t>(c) * rows];
    }
    // The sub-cell grid drawn as text, one string per sub-row from the top:
    // '#' blocks walking and sight, 'w' walking only, 's' sight only, anything
    // else is open. An odd width or height is rounded up to whole cells.
    void Draw(const std::vector<std::string>& subRows)
    {
        std::size_t width = 0;
        for (const std::string& row : subRows)
            width = std::max(width, row.size());
        Resize(static_cast<int32_t>((width + 1) / 2), static_cast<int32_t>((subRows.size() + 1) / 2));
        for (std::size_t y = 0; y < subRows.size(); ++y)
            for (std::size_t x = 0; x < subRows[y].size(); ++x)
            {
                const char c = subRows[y][x];
                const uint32_t kinds = c == '#'   ? CELL_BLOCKS_WALKING | CELL_BLOCKS_SIGHT
                                       : c == 'w' ? CELL_BLOCKS_WALKING
                                       : c == 's' ? CELL_BLOCKS_SIGHT
                                                  : 0;
                if (kinds != 0)
                    SetCellFlags(static_cast<int32_t>(x), static_cast<int32_t>(y), kinds);
            }
    }
    // The step surface (bits 16 to 19) of a whole cell.
    void SetFloor(int32_t column, int32_t row, uint32_t material)
    {
        SMapCell& cell = m_columnPointers[column][row];
        cell.m_flags = (cell.m_flags & ~0xF0000u) | (material & 15) << 16;
    }
    // A trigger description: the mask's top-left corner and its sprite number in
    // m_pTriggerMasks, which the test owns.
    int32_t AddTrigger(const std::string& name, int32_t x, int32_t y, int32_t bitmap)
    {
        STriggerDesc desc;
        desc.m_name.Assign(name.c_str());
        desc.m_x = x;
        desc.m_y = y;
        desc.m_bitmap = bitmap;
        m_triggers.push_back(desc);
        return static_cast<int32_t>(m_triggers.size()) - 1;
    }
    int32_t AddGroup(const std::string& name, std::vector<SCellPoint> cells)
    {
        m_groupNames.push_back(name);
        m_groupCells.push_back(std::move(cells));
        m_groups.clear();
        for (std::vector<SCellPoint>& group : m_groupCells)
            m_groups.push_back(SCellGroupDesc{static_cast<int32_t>(group.size()), group.data()});
        return static_cast<int32_t>(m_groups.size()) - 1;
    }

    // A door description of the door block: its name and the map group it blocks.
    int32_t AddDoor(const std::string& name, const std::string& group)
    {
        SDoorRecord record;
        record.m_texts[0].Assign(name.c_str());
        record.m_texts[3].Assign(group.c_str());
        m_doors.push_back(record);
        return static_cast<int32_t>(m_doors.size()) - 1;
    }

    uint32_t GetWeather() override { return m_weather; }
    void SetMapSize(int32_t, int32_t) override {}
    const char* GetString(uint32_t) override { return nullptr; }
    int32_t FindTdsc(const char* name) override
    {
        for (std::size_t i = 0; i < m_triggers.size(); ++i)
            if (std::string(m_triggers[i].m_name.c_str()) == name)
                return static_cast<int32_t>(i);
        return -1;
    }
    int32_t FindSdsc(const char*) override { return -1; }
    int32_t FindDoor(const char* name) override
    {
        for (std::size_t i = 0; i < m_doors.size(); ++i)
            if (std::string(m_doors[i].m_texts[0].c_str()) == name)
                return static_cast<int32_t>(i);
        return -1;
    }
    int32_t FindCellGroup(const char* name) override
    {
        for (std::size_t i = 0; i < m_groupNames.size(); ++i)
            if (m_groupNames[i] == name)
                return static_cast<int32_t>(i);
        return -1;
    }
    STriggerDesc* GetTdsc(int32_t i) override { return &m_triggers[static_cast<std::size_t>(i)]; }
    SMdscRecord* GetMdsc(int32_t) override { return nullptr; }
    SObjectDesc* GetSdsc(int32_t) override { return nullptr; }
    SObjectDesc* GetAdsc(int32_t) override { return nullptr; }
    SDoorRecord* GetDoor(int32_t i) override { return &m_doors[static_cast<std::size_t>(i)]; }
    SCellGroupDesc* GetCellGroup(int32_t i) override { return &m_groups[static_cast<std::size_t>(i)]; }
    CSprite* GetTriggerBitmaps() override { return m_pTriggerMasks; }
    int32_t GetMdscCount() override { return 0; }
    int32_t GetAdscCount() override { return 0; }
    int32_t GetSdscCount() override { return 0; }
    SPoint GetGridSize() override { return SPoint{m_columns, m_rows}; }
    SPoint GetSubGridSize() override { return SPoint{2 * m_columns, 2 * m_rows}; }
    SPoint GetMapSize() override { return SPoint{24 * m_columns, 18 * m_rows}; }
    const char* GetPackName() override { return m_name.c_str(); }
    const char* GetName() override { return m_name.c_str(); }
    const char* GetFolder() override { return m_folder.c_str(); }
    SMapCell** GetCellColumns() override { return m_columnPointers.data(); }
    uint32_t GetFlags() override { return m_flags; }
    // Cells outside the grid read 0 and take nothing, so that a stray test fails
    // by its result rather than by a crash.
    uint32_t TestCellFlags(int32_t x, int32_t y, uint32_t kinds) override
    {
        return Within(x, y) ? TestSubCellFlags(m_columnPointers.data(), GetSubGridSize(), x, y, kinds) : 0;
    }
    void SetCellFlags(int32_t x, int32_t y, uint32_t kinds) override
    {
        if (Within(x, y))
            SetSubCellFlags(m_columnPointers.data(), GetSubGridSize(), x, y, kinds);
    }
    void ClearCellFlags(int32_t x, int32_t y, uint32_t kinds) override
    {
        if (Within(x, y))
            ClearSubCellFlags(m_columnPointers.data(), GetSubGridSize(), x, y, kinds);
    }
    int32_t IsInside(int32_t x, int32_t y) override
    {
        return x >= 1 && y >= 1 && x < 2 * m_columns && y < 2 * m_rows ? 1 : 0;
    }
    void ClearGroupFlags(int32_t group, uint32_t kinds) override
    {
        for (const SCellPoint& p : m_groupCells[static_cast<std::size_t>(group)])
            ClearCellFlags(p.x, p.y, kinds);
    }
    void SetGroupFlags(int32_t group, uint32_t kinds) override
    {
        for (const SCellPoint& p : m_groupCells[static_cast<std::size_t>(group)])
            SetCellFlags(p.x, p.y, kinds);
    }
    // The multiplayer folder, as the default game kind has it. The grid stays.
    void Load(const char* name) override
    {
        m_loads.emplace_back(name);
        m_name = name;
        m_folder = "levels\\multiplayer\\" + m_name;
    }

    std::vector<STriggerDesc> m_triggers;
    CSprite* m_pTriggerMasks = nullptr; // none: the map has no trigger masks
    std::vector<std::string> m_loads;
    std::string m_name;
    std::string m_folder;
    uint32_t m_weather = 0;
    uint32_t m_flags = 0; // bit 0: an indoor location

  private:
    bool Within(int32_t x, int32_t y) const
    {
        return x >= 0 && y >= 0 && x < 2 * m_columns && y < 2 * m_rows;
    }

    int32_t m_columns = 0;
    int32_t m_rows = 0;
    std::vector<SMapCell> m_cells;
    std::vector<SMapCell*> m_columnPointers;
    std::vector<SDoorRecord> m_doors;
    std::vector<std::string> m_groupNames;
    std::vector<std::vector<SCellPoint>> m_groupCells;
    std::vector<SCellGroupDesc> m_groups;
};
