// An item pile on the ground (CWorldItem): an object of the level that owns one
// inventory of the item manager at a cell, and removes itself once it is empty and
// no client has it open. DrawFocusedInfo is the debug overlay of the object under
// the player's focus.
#pragma once

#include "server/core/ServerObject.h"

#include <cstdint>

class CInventory;

class CWorldItem final : public CServerObject
{
  public:
    CWorldItem() = default;
    ~CWorldItem() override = default;

    // Record: i32 cell x, i32 cell y, i32 inventory flag (0 none, 1 the
    // inventory's own stream follows).
    void Save(CMemStream* stream) override;
    // A restored pile is a free pile. A record cut short or with a flag other than
    // 0 or 1 gives no pile: IsRefused() then holds and the reader drops the object.
    void Load(CMemStream* stream, int32_t id) override;
    void Update() override;
    // The pile's inventory goes with it.
    void Release() override;

    bool IsRefused() const { return m_refused; }

    // Not owned: the item manager owns the inventory. Looked up by the first update.
    CInventory* m_pInventory = nullptr;

  private:
    bool m_refused = false;
};

// The text block the client library shows for the focused object (null: nothing).
void DrawFocusedInfo(CServerObject* object);
