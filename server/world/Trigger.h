// A trigger zone of a level (CTrigger): a mask of the level map that notices the
// player's persons walking in and out and runs the event blocks of its script file,
// and, with an inventory, a container that a client opens. Its shape and mask are
// the map's; its blocks are raw script text, compiled each time one runs.
#pragma once

#include "runtime/Text260.h"
#include "runtime/api/CellPoint.h"
#include "server/core/ServerObject.h"

#include <cstdint>

class CSprite;
struct SCellGroup;
struct STriggerDesc;

// The event blocks of a trigger's script file, by their index.
enum ETriggerEvent : int32_t
{
    TRIGGER_ON_LEAVE = 0,
    TRIGGER_ON_HOVER = 1,
    TRIGGER_ON_CLICK = 2,
    TRIGGER_ON_ENTER = 3,
    TRIGGER_EVENT_COUNT = 4,
};

// Type flags of a trigger.
constexpr int32_t TRIGGER_ACTIVE = 0x100;
constexpr int32_t TRIGGER_VISIBLE = 0x200;
constexpr int32_t TRIGGER_TRANSITION = 0x400;

class CTrigger final : public CServerObject
{
  public:
    CTrigger() = default;
    ~CTrigger() override;
    CTrigger(const CTrigger&) = delete;
    CTrigger& operator=(const CTrigger&) = delete;

    // Record: string technical name, i32 name id, i32 0, string script name, string
    // cells name, i32 type word, string inventory name, i32 opened flag, the
    // inventory.
    void Save(CMemStream* stream) override;
    // Strings cut to 259 characters, integers -1 where the stream ends; of the
    // stored type word only the flags 0x700 are taken. A container that regenerates
    // is filled again; then the trigger is bound. Throws CException when the map
    // has no description of its name.
    void Load(CMemStream* stream, int32_t id) override;
    void Update() override;
    // The container's inventory goes back to the item manager.
    void Release() override;
    // `"NAME" { literary_name N script_name "S" inv_name "I" cells_name "C"
    // is_active N is_visible N is_transition N }`; other tokens are skipped. A
    // container is filled from its inventory script; then the trigger is bound.
    void ReadFromLevel(CScript* script, int32_t id) override;

    // The map's description and mask of the name, the event blocks of the script
    // file and the approach cells. Throws CException 'Can't find trigger "%s"'.
    void Bind();
    // The approach cell nearest to (x, y), the first of equal ones; out->x = -1
    // when the trigger has none.
    void GetNearestApproachCell(SCellPoint* out, int32_t x, int32_t y);
    // The "OnEnter" block, which a client's opening runs.
    void RunClickScript();
    // Whether the pixel point lies in the zone: strictly inside the mask's box and
    // on a pixel that is not transparent.
    bool IsInside(int32_t x, int32_t y) const;
    // The first half of that test: strictly inside the mask's box.
    bool IsInBox(int32_t x, int32_t y) const;
    // The pixel point in the middle of the mask's box, where a container stands;
    // the object's own point while the trigger has no mask.
    void GetCentre(int32_t* x, int32_t* y) const;

    // The event blocks of the script file of that name in the level's scripts
    // folder; none for an empty name, a name that is not one plain file name or a
    // file that cannot be read. Throws CException for a block name without "{".
    void LoadTriggerScript(const char* scriptName);
    // The same over a text in memory (the file's contents), with the file's name for
    // the messages.
    void LoadTriggerText(const char* text, uint32_t size, const char* name);
    const char* GetEventText(int32_t index) const { return m_pEvents[index]; }

    static CTrigger* FromObject(CServerObject* object);
    static const CTrigger* FromObject(const CServerObject* object)
    {
        return FromObject(const_cast<CServerObject*>(object));
    }

    int32_t m_inside = 0;
    STriggerDesc* m_pDesc = nullptr; // the map's, not owned
    CSprite* m_pMask = nullptr;      // the map's, not owned
    SText260 m_scriptName;
    SText260 m_cellsName;
    SText260 m_inventoryName;
    SCellGroup* m_pApproachCells = nullptr; // the level's, not owned
    int32_t m_opened = 0;

  private:
    void FreeEvents();
    // A new inventory filled from "scripts\inventory\<name>.inv"; -1 for none.
    int32_t FillContainer() const;

    char* m_pEvents[TRIGGER_EVENT_COUNT] = {nullptr, nullptr, nullptr, nullptr};
};

// Compiles a block of a trigger's script and runs it once against the world's
// variables; nothing for a null text.
void RunScriptText(const char* text);
