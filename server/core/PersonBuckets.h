// The persons of the level filed by cell area: square buckets of cells, each a
// bit set of the ids filed there, so that a look around a cell visits the few
// buckets within reach instead of every object. A person is filed when it enters
// the object table, moves bucket when its cell changes (placed, or a walk's step)
// and leaves when it leaves the table; the buckets hold only ids, and the one who
// asks reads each person's current cell.
#pragma once

#include "server/core/ObjectTable.h"

#include <cstdint>
#include <vector>

class CAnimObject;
class CPerson;

class CPersonBuckets final : public IObjectRemovalListener
{
  public:
    // Buckets of 16 x 16 cells; a level wider than MAX_SIDE buckets files what
    // lies beyond in its edge buckets, which costs only longer lists.
    static constexpr int32_t BUCKET_SHIFT = 4;
    static constexpr int32_t MAX_SIDE = 256;
    static constexpr int32_t ID_COUNT = 256;
    static constexpr int32_t WORDS = ID_COUNT / 64;

    // The ids of a look around: bit n of word n / 64 for id n.
    struct SIdSet
    {
        uint64_t m_words[WORDS];
    };

    explicit CPersonBuckets(CObjectTable& objects);
    ~CPersonBuckets();
    CPersonBuckets(const CPersonBuckets&) = delete;
    CPersonBuckets& operator=(const CPersonBuckets&) = delete;

    void OnObjectAdded(int32_t id, CServerObject* object) override;
    void OnObjectRemoved(int32_t id) override;
    // The body's cell has changed. An object the table does not hold under its id
    // (not registered yet, or kept outside the table) is not filed.
    void OnCellChanged(CAnimObject* object);

    // The ids filed in the buckets that hold the cells within `radius` of (x, y)
    // along both axes: every person standing there, and a few beyond.
    void Collect(int32_t x, int32_t y, int32_t radius, SIdSet* out) const;
    // The person filed under the id, null when none.
    CPerson* Get(int32_t id) const
    {
        return static_cast<uint32_t>(id) < static_cast<uint32_t>(ID_COUNT) ? m_persons[id] : nullptr;
    }
    int32_t Count() const { return m_count; }

  private:
    static int32_t Side(int64_t cell);
    void File(int32_t id, CPerson* person);
    void Unfile(int32_t id);
    void Grow(int32_t columns, int32_t rows);
    uint64_t* Bucket(int32_t bx, int32_t by) { return &m_bits[(size_t(by) * m_columns + bx) * WORDS]; }

    CObjectTable& m_objects;
    CPerson* m_persons[ID_COUNT] = {};
    // Each filed id's bucket column and row.
    int32_t m_bucketX[ID_COUNT] = {};
    int32_t m_bucketY[ID_COUNT] = {};
    int32_t m_count = 0;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    std::vector<uint64_t> m_bits;
};
