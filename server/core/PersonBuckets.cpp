// The persons' buckets by cell area: filing on the object table's entries and
// removals and on every cell change, and the look around a cell.
#include "server/core/PersonBuckets.h"

#include "server/world/Person.h"

#include <algorithm>

CPersonBuckets::CPersonBuckets(CObjectTable& objects) : m_objects(objects)
{
    m_objects.AddListener(this);
}

CPersonBuckets::~CPersonBuckets()
{
    m_objects.RemoveListener(this);
}

int32_t CPersonBuckets::Side(int64_t cell)
{
    // Cells left of or above the map share the first bucket, cells past the
    // widest level the last: a look around clamps its range the same way.
    const int64_t side = cell >> BUCKET_SHIFT;
    // The shift rounds down, so cell 35 gives bucket 2, cell -1 gives -1, raised to 0, and cell
    // 5000 gives 312, cut to 255.
    return static_cast<int32_t>(std::clamp<int64_t>(side, 0, MAX_SIDE - 1));
}

void CPersonBuckets::OnObjectAdded(int32_t id, CServerObject* object)
{
    CPerson* person = CPerson::FromObject(object);
    if (person != nullptr)
        File(id, person);
}

void CPersonBuckets::OnObjectRemoved(int32_t id)
{
    // Needs no object, whose table entry is already gone: the stored bucket tells where the bit
    // is.
    Unfile(id);
}

void CPersonBuckets::OnCellChanged(CAnimObject* object)
{
    const int32_t id = object->m_state.m_id;
    // The unsigned comparison turns away negative ids as well, before the id indexes m_persons.
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(ID_COUNT) || m_objects.Get(id) != object)
        return;
    CPerson* person = m_persons[id];
    if (person == nullptr)
        person = CPerson::FromObject(object);
    if (person != nullptr)
        File(id, person);
}

void CPersonBuckets::File(int32_t id, CPerson* person)
{
    const int32_t bx = Side(person->m_cellX);
    const int32_t by = Side(person->m_cellY);
    // Most steps may end here: from cell 17 to cell 30 the column stays 1.
    if (m_persons[id] == person && m_bucketX[id] == bx && m_bucketY[id] == by)
        return;
    // The old bit goes while m_bucketX and m_bucketY still name its bucket, and before Grow, which
    // sets a bit for each id still filed.
    Unfile(id);
    if (bx >= m_columns || by >= m_rows)
        Grow(std::max(m_columns, bx + 1), std::max(m_rows, by + 1));
    // Id 70 is bit 6 of word 1.
    Bucket(bx, by)[id >> 6] |= uint64_t(1) << (id & 63);
    m_persons[id] = person;
    m_bucketX[id] = bx;
    m_bucketY[id] = by;
    ++m_count;
}

void CPersonBuckets::Unfile(int32_t id)
{
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(ID_COUNT) || m_persons[id] == nullptr)
        return;
    Bucket(m_bucketX[id], m_bucketY[id])[id >> 6] &= ~(uint64_t(1) << (id & 63));
    m_persons[id] = nullptr;
    --m_count;
}

void CPersonBuckets::Grow(int32_t columns, int32_t rows)
{
    // A bucket's offset depends on m_columns, so a new width moves the rows: the bits are built
    // again from the stored buckets instead of being copied.
    m_columns = columns;
    m_rows = rows;
    m_bits.assign(size_t(columns) * rows * WORDS, 0);
    for (int32_t id = 0; id < ID_COUNT; ++id)
        if (m_persons[id] != nullptr)
            Bucket(m_bucketX[id], m_bucketY[id])[id >> 6] |= uint64_t(1) << (id & 63);
}

void CPersonBuckets::Collect(int32_t x, int32_t y, int32_t radius, SIdSet* out) const
{
    std::fill(std::begin(out->m_words), std::end(out->m_words), 0);
    if (radius < 0 || m_count == 0)
        return;
    // The sums are 64-bit so that a large radius cannot overflow them. Cell 20 with radius 9 spans
    // cells 11 to 29, columns 0 and 1. Only the upper ends are cut to the grid's present size: a
    // range that starts past the last column leaves x1 below x0, and the loop runs over nothing.
    const int32_t x0 = Side(int64_t(x) - radius);
    const int32_t y0 = Side(int64_t(y) - radius);
    const int32_t x1 = std::min(Side(int64_t(x) + radius), m_columns - 1);
    const int32_t y1 = std::min(Side(int64_t(y) + radius), m_rows - 1);
    for (int32_t by = y0; by <= y1; ++by)
    {
        const uint64_t* row = &m_bits[(size_t(by) * m_columns) * WORDS];
        for (int32_t bx = x0; bx <= x1; ++bx)
            for (int32_t w = 0; w < WORDS; ++w)
                out->m_words[w] |= row[bx * WORDS + w];
    }
}
