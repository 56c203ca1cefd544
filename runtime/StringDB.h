// CStringDB: id -> text, read from a .sdb file. Lookups are a binary search over
// the ids in file order, so a file's ids ascend.
#pragma once

#include "runtime/PairArray.h"
#include "runtime/api/StringTables.h"

#include <cstdint>

class CStringDB final : public IStringDB
{
  public:
    CStringDB() = default;
    ~CStringDB();
    CStringDB(const CStringDB&) = delete;
    CStringDB& operator=(const CStringDB&) = delete;

    // Replaces the content with the file's records: 1, or 0 when the file does not
    // load (the table is then unchanged) or a text copy is refused.
    int Load(const char* fileName);
    void Clear();
    const char* GetString(uint32_t id) override;

    uint32_t GetNextId() const { return m_nextId; }
    uint32_t GetCount() const { return m_strings.GetCount(); }

  private:
    CPairArray m_strings;
    uint32_t m_nextId = 0;
};
