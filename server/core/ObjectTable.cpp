// The object table of the level: registration, removal, the removal ring and the
// announcements to the parts that keep object ids.
#include "server/core/ObjectTable.h"

CObjectTable::CObjectTable()
{
    // A table that cannot be had stays empty: every lookup then finds nothing, and
    // registration grows it on first use.
    m_objects.Create(CIdAllocator::ID_COUNT);
}

bool CObjectTable::Register(int32_t id, CServerObject* object)
{
    if (object == nullptr || id < 0 || id >= CIdAllocator::ID_COUNT || m_objects.IsUsed(id))
        return false;
    if (!m_objects.Put(id, object))
        return false;
    for (IObjectRemovalListener* listener : m_listeners)
        if (listener != nullptr)
            listener->OnObjectAdded(id, object);
    return true;
}

void CObjectTable::QueueRemoval(int32_t id)
{
    m_removalRing[m_removalTail & (REMOVAL_RING - 1)] = id;
    ++m_removalTail;
}

void CObjectTable::FlushRemovals()
{
    while (m_removalHead != m_removalTail)
    {
        const int32_t id = m_removalRing[m_removalHead & (REMOVAL_RING - 1)];
        ++m_removalHead;
        // A free id (queued twice, or removed at once before) is only returned to
        // the allocator again.
        Remove(id);
    }
}

void CObjectTable::Remove(int32_t id)
{
    CServerObject* object = m_objects.Get(id);
    m_ids.Free(id);
    if (object == nullptr)
        return;
    // The pointer goes with the bit, so that nothing that tests the table reaches
    // the freed object; the listeners hear of it before the id can come back.
    m_objects.Remove(id);
    Announce(id);
    object->Release();
    delete object;
}

void CObjectTable::RemoveKeepingId(int32_t id)
{
    CServerObject* object = m_objects.Get(id);
    if (object == nullptr)
        return;
    m_objects.Remove(id);
    Announce(id);
    object->Release();
    delete object;
}

void CObjectTable::Detach(int32_t id)
{
    if (m_objects.Get(id) == nullptr)
        return;
    m_objects.Remove(id);
    m_ids.Free(id);
    Announce(id);
}

void CObjectTable::Discard(CServerObject* object, int32_t id, bool keepId)
{
    object->Release();
    delete object;
    if (!keepId)
        m_ids.Free(id);
}

void CObjectTable::ReleaseAll()
{
    // Each entry goes before its object is released, as in a single removal: an
    // object released after it (a person in turn-based mode ending its turn, whose
    // turn manager asks the table about spells in flight) reaches no freed object.
    for (int32_t id = First(); id >= 0; id = m_objects.NextUsed(id + 1))
        RemoveKeepingId(id);
    m_objects.ClearAll();
}

int32_t CObjectTable::ListZombies(int32_t* ids) const
{
    int32_t count = 0;
    for (int32_t id = m_objects.NextUsed(0); id >= 0; id = m_objects.NextUsed(id + 1))
        if (m_objects.Get(id)->m_isZombie)
            ids[count++] = id;
    return count;
}

int32_t CObjectTable::CopyStates(SObjectState* out) const
{
    int32_t count = 0;
    for (int32_t id = m_objects.NextUsed(0); id >= 0; id = m_objects.NextUsed(id + 1))
        out[count++] = m_objects.Get(id)->m_state;
    return count;
}

bool CObjectTable::AddListener(IObjectRemovalListener* listener)
{
    IObjectRemovalListener** free = nullptr;
    for (IObjectRemovalListener*& entry : m_listeners)
    {
        if (entry == listener)
            return true;
        if (entry == nullptr && free == nullptr)
            free = &entry;
    }
    if (free == nullptr)
        return false;
    *free = listener;
    return true;
}

void CObjectTable::RemoveListener(IObjectRemovalListener* listener)
{
    for (IObjectRemovalListener*& entry : m_listeners)
        if (entry == listener)
            entry = nullptr;
}

void CObjectTable::Announce(int32_t id)
{
    for (IObjectRemovalListener* listener : m_listeners)
        if (listener != nullptr)
            listener->OnObjectRemoved(id);
}
