// The client slots of the server: one record per connected client by the host's
// client number, and the entrance the next spawned client arrives at.
#pragma once

#include "runtime/Text260.h"
#include "server/core/ClientSlot.h"
#include "server/core/SlotTable.h"

#include <cstdint>

class CClientSlots
{
  public:
    static constexpr int32_t MAX_CLIENTS = 256;

    CClientSlots();
    ~CClientSlots() { DeleteAll(); }
    CClientSlots(const CClientSlots&) = delete;
    CClientSlots& operator=(const CClientSlots&) = delete;

    SClientSlot* Get(int32_t client) const { return m_slots.Get(client); }
    // Takes over the record, deleting one the client had; false outside 0 to 255.
    bool Put(int32_t client, SClientSlot* slot);
    // Every record goes; the table is left empty.
    void DeleteAll();
    int32_t First() const { return m_slots.NextUsed(0); }
    int32_t Next(int32_t client) const { return m_slots.NextUsed(client + 1); }

    const char* GetNextSpawnEntrance() const { return m_nextSpawnEntrance.c_str(); }
    void SetNextSpawnEntrance(const char* name) { m_nextSpawnEntrance.Assign(name); }

  private:
    CSlotTable<SClientSlot> m_slots;
    SText260 m_nextSpawnEntrance;
};
