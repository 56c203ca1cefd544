// CNameTable: names <-> ids in both directions. Buckets and hash are those of
// CStrHash; beside them an array of {id, bucket} records sorted by id finds an
// entry by id with a binary search. Ids are unique; a name may occur more than
// once, and then its newest entry is the one found by name.
#pragma once

#include "runtime/StrHash.h"
#include "runtime/api/StringTables.h"

#include <cstdint>

struct SIdBucket
{
    uint32_t m_id;
    uint32_t m_bucket;
};
static_assert(sizeof(SIdBucket) == 8);

class CNameTable final : public INameTable
{
  public:
    // A text of a .sdb file this long or longer is refused.
    static constexpr uint32_t MAX_SDB_TEXT = 8192;

    explicit CNameTable(uint32_t bits);
    ~CNameTable();
    CNameTable(const CNameTable&) = delete;
    CNameTable& operator=(const CNameTable&) = delete;

    // Adds every record of a .sdb file to what is there: 1, or 0 when the file does
    // not load. Throws CException "String too big." at a text of MAX_SDB_TEXT bytes
    // or more; the records before it stay.
    int LoadSDB(const char* fileName);

    void Clear() override;
    void FreeArrays(const char*** names, uint32_t** ids, uint32_t count) override;
    uint32_t GetAll(const char*** names, uint32_t** ids) override;
    uint32_t GetNameSize(uint32_t id) override;
    uint32_t Count() override;
    void First() override;
    int Next(uint32_t* id, char* buffer, uint32_t size) override;
    int Add(const char* name, uint32_t id) override;
    int Remove(const char* name) override;
    int RemoveById(uint32_t id) override;
    int GetName(uint32_t id, char* buffer, uint32_t size) override;
    int GetId(const char* name, int32_t* id) override;
    const char* GetNamePtr(uint32_t id) override;

  private:
    // The index of the id record, or -1.
    int64_t FindIdRecord(uint32_t id) const;
    SStrHashEntry* EntryOfId(uint32_t id) const;
    void Unlink(SStrHashEntry** link, SStrHashEntry* entry);
    void RemoveIdRecord(uint32_t id);

    uint32_t m_size;
    uint32_t m_bits;
    SStrHashEntry** m_ppBuckets;
    uint32_t m_iterBucket;
    SStrHashEntry* m_pIterEntry = nullptr;
    uint32_t m_idCount = 0;
    SIdBucket* m_pIds = nullptr;
};
