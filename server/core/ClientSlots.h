// The client slots of the server: one record per connected client by the host's
// client number, the entrance the next spawned client arrives at, and what the
// rest of the game asks of the clients (their persons, their messages, whether
// they are idle).
#pragma once

#include "runtime/Text260.h"
#include "runtime/api/Records.h"
#include "server/core/ClientSlot.h"
#include "server/core/LevelFile.h"
#include "server/core/SlotTable.h"

#include <cstdint>

class CLevel;
class CObjectTable;

class CClientSlots
{
  public:
    static constexpr int32_t MAX_CLIENTS = 256;
    // The client's user interface shows the main view.
    static constexpr int32_t GAME_STATE_MAIN_VIEW = 13;

    CClientSlots(const CObjectTable& objects, const CLevel& level);
    ~CClientSlots() { DeleteAll(); }
    CClientSlots(const CClientSlots&) = delete;
    CClientSlots& operator=(const CClientSlots&) = delete;

    SClientSlot* Get(int32_t client) const { return m_slots.Get(client); }
    // Takes over the record, deleting one the client had; false outside 0 to 255.
    bool Put(int32_t client, SClientSlot* slot);
    // Every record goes; the table is left empty.
    void DeleteAll();
    // The working inventories of every client go back to the item manager.
    void DeleteWorkInventories();
    int32_t First() const { return m_slots.NextUsed(0); }
    int32_t Next(int32_t client) const { return m_slots.NextUsed(client + 1); }
    int32_t Capacity() const { return m_slots.Capacity(); }

    // A new record for the client with the name and address (each cut to 259
    // characters); 0 when it cannot be made or the number is outside the table.
    int32_t Connect(int32_t client, const char* name, const char* address);
    // 0 for a free or out-of-range number.
    int32_t GetInfo(int32_t client, SClientInfo* out) const;
    // The role data the spawning client sends; null for a free number.
    SRoleData* GetRoleDataIn(int32_t client) const;
    // The queued camera position, x -1 when none; taken once.
    void PollCamera(int32_t* xy, int32_t client) const;
    // 1 and the blow counter when it changed since it was last sent.
    int32_t PollBlowCounter(int32_t client, int32_t* out) const;
    void SetMode(int32_t client, int32_t mode, int32_t value) const;
    // Only -1 or a person's id, for a used slot.
    bool SetPersonId(int32_t client, int32_t personId) const;

    // The entrance point the next spawned client arrives at: entry 0 when the
    // level has none of that name.
    SEntrancePoint GetSpawnEntrancePoint() const;
    // The person of the first client that has one, -1 when none: in single
    // player the hero.
    int32_t GetHeroId() const;
    // The number of used slots, each one's person id (-1 too) written when out
    // is given.
    int32_t ListPersonIds(int32_t* out) const;
    int32_t FindByPersonId(int32_t personId) const;
    void QueueActivizationForPerson(int32_t personId, int32_t type, int32_t argument) const;
    // A user-interface text for client 0, when it has a person.
    void ShowMessage(int32_t textId) const;
    // 0 while any client with a person looks at anything but the main view or
    // has an object open; the computer's persons wait for the players then.
    int32_t AreIdle() const;

    const char* GetNextSpawnEntrance() const { return m_nextSpawnEntrance.c_str(); }
    void SetNextSpawnEntrance(const char* name) { m_nextSpawnEntrance.Assign(name); }

  private:
    static void DeleteWorkInventories(SClientSlot& slot);

    const CObjectTable& m_objects;
    const CLevel& m_level;
    CSlotTable<SClientSlot> m_slots;
    SText260 m_nextSpawnEntrance;
};
