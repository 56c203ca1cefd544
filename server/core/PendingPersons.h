// The persons that scripts and summons ask for during a frame: up to ten records,
// created in order by the console's "add_person" at the end of the main-loop pass.
#pragma once

#include "server/world/PersonScript.h"

#include <cstdint>

class CPendingPersons
{
  public:
    static constexpr int32_t CAPACITY = 10;

    // A copy of the record joins the queue; false, and nothing kept, when ten wait.
    bool Add(const SPendingPerson& record);
    int32_t Count() const { return m_count; }
    // Null outside the queued records.
    SPendingPerson* Get(int32_t index);
    // The records go; each slot is empty again.
    void Clear();

  private:
    SPendingPerson m_records[CAPACITY];
    int32_t m_count = 0;
};
