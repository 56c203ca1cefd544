// The table of client slots.
#include "server/core/ClientSlots.h"

CClientSlots::CClientSlots()
{
    // A table that cannot be had stays empty and grows on first use.
    m_slots.Create(8);
}

bool CClientSlots::Put(int32_t client, SClientSlot* slot)
{
    if (client < 0 || client >= MAX_CLIENTS)
        return false;
    if (SClientSlot* old = m_slots.Get(client))
        delete old;
    return m_slots.Put(client, slot);
}

void CClientSlots::DeleteAll()
{
    for (int32_t client = First(); client >= 0; client = Next(client))
        delete m_slots.Get(client);
    m_slots.ClearAll();
}
