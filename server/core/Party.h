// The party list: the persons that travel with the hero. A hero restored from a
// savegame waits here, outside the object table, until a spawning client takes it
// over on its saved cell and facing. A member removed from the object table leaves
// the list with it; when a level is left the members leave the table alive and
// stay listed, outside any table until the next level takes them in.
#pragma once

#include "server/core/ObjectTable.h"

#include <cstdint>

class CPerson;
struct SClientSlot;

class CParty final : public IObjectRemovalListener
{
  public:
    static constexpr int32_t CAPACITY = 32;

    explicit CParty(CObjectTable& objects);
    ~CParty();
    CParty(const CParty&) = delete;
    CParty& operator=(const CParty&) = delete;

    // Nothing for a member already listed or a full list.
    void Add(CPerson* person);
    void Remove(CPerson* person);
    int32_t IsMember(const CPerson* person) const;
    int32_t Count() const { return m_count; }
    CPerson* Get(int32_t index) const;
    // The first member restored from a savegame and not yet taken, or the one of
    // the client's address; -1 when none.
    int32_t FindMemberOfClient(const SClientSlot* slot) const;
    // The member takes a new id, its orders cleared, and enters the table: on its
    // own saved cell and facing when it waited for a player, else on the cell given.
    // Its id, -1 when no id is free.
    int32_t Place(CPerson* member, int32_t x, int32_t y, int32_t direction);
    // Members outside the table are released and destroyed; the list is emptied.
    void ReleaseAll();
    // Every member in the table leaves it alive and stays listed: the level is
    // left, and the next one takes the members in.
    void DetachMembers();

    void OnObjectRemoved(int32_t id) override;

  private:
    CObjectTable& m_objects;
    CPerson* m_members[CAPACITY] = {};
    int32_t m_count = 0;
    // The members are leaving the table of their own party's accord.
    bool m_detaching = false;
};
