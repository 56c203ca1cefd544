// A door of a level (CDoor): a passage that is open or shut. Its picture and the
// cells it blocks belong to the level map (a description in the map's door block
// naming one of the map's cell groups); shutting it sets the walking and sight bits
// on that group's cells and opening clears them, so the path finder, the line
// tests and perception see the change at once. A person walks to one of the
// door's approach cells (a cell group of the level's settings script) to use it,
// and the door's script may refuse the change.
#pragma once

#include "runtime/Text260.h"
#include "runtime/api/CellPoint.h"
#include "server/core/ServerObject.h"

#include <cstdint>

struct SCellGroup;
struct SDoorRecord;

class CDoor final : public CServerObject
{
  public:
    CDoor() = default;
    ~CDoor() override = default;

    // Record: string technical name, i32 name id open, i32 name id shut, string
    // script name, string cells name, i32 open state, i32 is_inversed.
    void Save(CMemStream* stream) override;
    // Strings cut to 259 characters, integers -1 where the stream ends.
    void Load(CMemStream* stream, int32_t id) override;
    void Update() override {}
    void Release() override {}
    // `"NAME" { literary_name_open N literary_name_close N script_name "S"
    // cells_name "C" is_opened N is_inversed N }`; other tokens are skipped.
    void ReadFromLevel(CScript* script, int32_t id) override;

    // Binds the door to the map and applies its state. A door the map's door block
    // lacks, or whose description names a group the map lacks, stays unbound: it
    // blocks nothing, keeps its state for the stores and says so once.
    void Init();
    // 0 shuts (walking and sight blocked on the map group), anything else opens.
    void SetOpen(int32_t open);
    // Whether the door may change now: never in turn-based mode; otherwise its
    // script decides through "bOpenDoor" (truncated: 0.5 refuses).
    int32_t MayToggle();
    // The approach cell nearest to (x, y), the first of equal ones; out->x = -1
    // when the door has none.
    void GetNearestApproachCell(SCellPoint* out, int32_t x, int32_t y);

    bool IsOpen() const { return m_state.m_animation != 0; }
    bool IsBound() const { return m_cellGroup >= 0 && m_pDoorRecord != nullptr; }
    static CDoor* FromObject(CServerObject* object);

    SText260 m_scriptName;
    SText260 m_cellsName;
    int32_t m_cellGroup = -1;
    SCellGroup* m_pApproachCells = nullptr; // the level's, not owned
    SDoorRecord* m_pDoorRecord = nullptr;   // the map's, not owned

  private:
    bool m_scriptNameReported = false;
};
