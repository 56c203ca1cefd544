// The queue of persons asked for during a frame.
#include "server/core/PendingPersons.h"

bool CPendingPersons::Add(const SPendingPerson& record)
{
    if (m_count >= CAPACITY)
        return false;
    m_records[m_count++] = record;
    return true;
}

SPendingPerson* CPendingPersons::Get(int32_t index)
{
    // The pointer leads into the queue itself, not to a copy: Clear overwrites the record behind
    // it.
    return index >= 0 && index < m_count ? &m_records[index] : nullptr;
}

void CPendingPersons::Clear()
{
    // All ten slots are reset, queued or not.
    for (SPendingPerson& record : m_records)
        record = SPendingPerson{};
    m_count = 0;
}
