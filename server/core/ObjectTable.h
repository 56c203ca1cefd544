// The objects of the current level by id: the id allocator, the table with its
// used bits, the walk, registration, and the removal ring that finished objects
// leave through once a frame. Parts that keep object ids hear of every removal.
#pragma once

#include "runtime/api/Records.h"
#include "server/core/IdAllocator.h"
#include "server/core/ServerObject.h"
#include "server/core/SlotTable.h"

#include <cstdint>

// Told of each object that leaves the table, before its id can be handed out
// again, so that nothing answers for a new object from an old one's record; and,
// for the parts that index the objects, of each object that enters it.
class IObjectRemovalListener
{
  public:
    virtual void OnObjectRemoved(int32_t id) = 0;
    virtual void OnObjectAdded(int32_t id, CServerObject* object)
    {
        (void)id;
        (void)object;
    }

  protected:
    ~IObjectRemovalListener() = default;
};

class CObjectTable
{
  public:
    static constexpr int32_t REMOVAL_RING = 256;
    static constexpr int32_t MAX_LISTENERS = 8;

    CObjectTable();
    CObjectTable(const CObjectTable&) = delete;
    CObjectTable& operator=(const CObjectTable&) = delete;

    // Refuses ids outside 0 to 255 and ids in use (false); the creator then
    // releases its object.
    bool Register(int32_t id, CServerObject* object);
    CServerObject* Get(int32_t id) const { return m_objects.Get(id); }
    bool IsUsed(int32_t id) const { return m_objects.IsUsed(id); }

    // The next free id, -1 when all 256 are taken; Reset starts a level's ids afresh.
    int32_t AllocId() { return m_ids.Alloc(); }
    void ResetIds() { m_ids.Reset(); }

    // The id goes into the removal ring, flushed once per frame; past 256 queued
    // ids the oldest are overwritten, as the ring has always done.
    void QueueRemoval(int32_t id);
    void FlushRemovals();
    // Releases and destroys the object at once and frees its id; a walk over the
    // table that is under way skips it. A free id is only given back again.
    void Remove(int32_t id);
    // The same, but the id stays taken until the ids are reset at the next level.
    void RemoveKeepingId(int32_t id);
    // The object leaves the table alive (announced, neither released nor deleted)
    // and its id is given back: its owner keeps it outside the table.
    void Detach(int32_t id);
    // An object that was read but does not enter the table: released and freed,
    // and its id given back unless the id is to stay taken until the next level.
    void Discard(CServerObject* object, int32_t id, bool keepId);
    // Releases and deletes every object; the table is left empty.
    void ReleaseAll();

    int32_t First() const { return m_objects.NextUsed(0); }
    // The lowest used id above id (the lowest of all for a negative id), -1 when none.
    int32_t Next(int32_t id) const
    {
        if (id < 0)
            return m_objects.NextUsed(0);
        return id < m_objects.Capacity() ? m_objects.NextUsed(id + 1) : -1;
    }
    int32_t Count() const { return m_objects.UsedCount(); }
    int32_t Capacity() const { return m_objects.Capacity(); }
    // Ids of used objects whose zombie flag is set, ascending.
    int32_t ListZombies(int32_t* ids) const;
    // The states of all used objects in id order.
    int32_t CopyStates(SObjectState* out) const;

    // Every object in ascending id order, taking after each the next used id above
    // it: objects added with a higher id are visited, removed ones skipped.
    template <typename F> void ForEach(F visit)
    {
        for (int32_t id = m_objects.NextUsed(0); id >= 0; id = m_objects.NextUsed(id + 1))
            visit(*m_objects.Get(id));
    }

    // False when the list is full; a listener is added once.
    bool AddListener(IObjectRemovalListener* listener);
    void RemoveListener(IObjectRemovalListener* listener);

  private:
    void Announce(int32_t id);

    CIdAllocator m_ids;
    CSlotTable<CServerObject> m_objects;
    // Running counts; the entry is the low eight bits.
    int32_t m_removalRing[REMOVAL_RING] = {};
    uint32_t m_removalHead = 0;
    uint32_t m_removalTail = 0;
    IObjectRemovalListener* m_listeners[MAX_LISTENERS] = {};
};
