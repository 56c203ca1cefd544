// The hero's sprites composed from the wear set of his outfit's stance: the body
// animations and, for each worn look, its layout, sprites and layer order.
//
// "wear\<stance>\<stance>.had", words, little-endian (size >= 20, a multiple of 4):
//   0 unused | 1 footprint offset | 2 animation mask | 3... entries
//   entry: key, size (bytes from the size word to the next key), frame time, frame
//   count, body origin x, y, frame width, height, extra A, B, speed x, y, k, k bytes,
//   shadow origin x, y, shadow width, height, shadow extra A, B, m, m bytes
//   footprint: n, n x {i32 x, i32 y}
// "wear\<stance>\<part>\<look>\<look>.iad": "IAD ", then entries until the end:
//   animation key: size, a, cell w, h, origin x, y, k, k/8 x {u16 l, t, r, b},
//                  shadow cell w, h, origin x, y, k2, k2/8 rectangles
//   other key: size, size bytes
// "wear\<stance>\seq\<action>_<part>.seq": u8 n, then rows of n layer bytes, one
//   row per direction (at most 9 rows and 64 columns are taken).
// Layers 0 and 1 lie under the body, 2 to 4 over it; any other byte hides the part.
#include "gamedata/PersonDataContainer.h"
#include "gamedata/WearManager.h"

#include "runtime/Allocation.h"
#include "runtime/ByteReader.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/HostLink.h"
#include "runtime/NameTable.h"
#include "runtime/PairArray.h"
#include "runtime/Script.h"
#include "runtime/Services.h"
#include "runtime/Sprite.h"
#include "runtime/api/IFileSystem.h"

#include <bit>
#include <cstring>
#include <initializer_list>

namespace
{
// Five words. This minimum also lets LoadWearSet read the footprint offset and the mask, at bytes
// 4 and 8, without a further check.
constexpr uint32_t HAD_MIN_SIZE = 20;

// The whole file in a block; null when it does not open or reads short.
uint8_t* ReadWhole(const char* path, uint32_t* size)
{
    // The caller owns the block and releases it with SysFree.
    char* text = LoadFileToMemory(path, size);
    return reinterpret_cast<uint8_t*>(text);
}

// A temporary sprite of the wear set: loaded raw, since nothing but the painting
// sees it and painting from coded rows walks each row from its start.
CSprite* LoadPartSprite(const char* path)
{
    // Null stands for a sprite that could not be made or loaded. The caller owns the result; for
    // the body LoadWearSet carries on without it, for a part it drops the part.
    CSprite* sprite = SYS_NEW CSprite;
    if (sprite == nullptr)
        return nullptr;
    if (sprite->Load(path, GetHostLink().pPixelFormat, CWearManager::TRANSPARENT_COLOUR, 0) != 0)
    {
        delete sprite;
        return nullptr;
    }
    return sprite;
}

void DeleteSprite(CSprite*& sprite)
{
    // Taking the pointer by reference lets it be nulled here, so the same member can be passed
    // again later.
    delete sprite;
    sprite = nullptr;
}

// An empty sprite of width x height, both counted in 64 bits; null when refused.
CSprite* CreateComposite(uint64_t width, uint64_t height)
{
    // The range tests come before the product: two factors of at most 32 bits cannot overflow 64
    // bits, and the casts below then lose nothing.
    if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX ||
        width * height > CSprite::MAX_PIXELS)
        return nullptr;
    CSprite* sprite = SYS_NEW CSprite;
    if (sprite == nullptr)
        return nullptr;
    if (!sprite->Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), CSprite::MAX_PALETTE,
                        nullptr, 0, CWearManager::TRANSPARENT_COLOUR))
    {
        delete sprite;
        return nullptr;
    }
    return sprite;
}

void Finish(CSprite* sprite, bool painted)
{
    // An unpainted composite is left as created. Compressing waits until the last copy is done,
    // because painting works on the raw pixels.
    if (sprite == nullptr || !painted)
        return;
    sprite->SetColorMasks(GetHostLink().pPixelFormat);
    sprite->Compress();
}

// Reads a byte count and then rectangles of four 16-bit words, widened to 32 bits. With 83 bytes
// it stores 10 rectangles and skips the last 3 bytes, so the reader ends exactly behind the block.
bool ReadRects(CByteReader& reader, SWearRect*& rects, uint32_t& count)
{
    uint32_t bytes = 0;
    // Bounding the count by what remains limits the allocation and is why the results of the
    // ReadU16 calls below need no test.
    if (!reader.ReadU32(bytes) || bytes > reader.Remaining())
        return false;
    // A file may hold the same animation key twice; the earlier rectangles are released before the
    // pointer is replaced.
    SysFree(rects);
    rects = nullptr;
    count = bytes / 8;
    if (count == 0)
        return reader.Skip(bytes);
    rects = static_cast<SWearRect*>(SysAlloc(std::size_t(count) * sizeof(SWearRect)));
    if (rects == nullptr)
    {
        // The count must match the array, since LoadWearSet relies on it before any rectangle is
        // indexed.
        count = 0;
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        uint16_t l = 0, t = 0, r = 0, b = 0;
        reader.ReadU16(l);
        reader.ReadU16(t);
        reader.ReadU16(r);
        reader.ReadU16(b);
        rects[i] = SWearRect{l, t, r, b};
    }
    return reader.Skip(bytes - count * 8);
}

bool ReadI32(CByteReader& reader, int32_t& out)
{
    uint32_t value = 0;
    if (!reader.ReadU32(value))
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

// A data block of the .had entry copied for the animation; false when it does not fit.
bool ReadDataBlock(CByteReader& reader, void*& block)
{
    // A size of 0 leaves block as the caller set it. If the allocation fails the block is null,
    // but the bytes are still skipped and the fields after it stay in step.
    uint32_t size = 0;
    if (!reader.ReadU32(size) || size > reader.Remaining())
        return false;
    if (size != 0)
    {
        block = SysAlloc(size);
        if (block != nullptr)
            std::memcpy(block, reader.Current(), size);
    }
    return reader.Skip(size);
}

// A copy whose positions, counted in 64 bits, must also fit the painter's words;
// false when refused.
bool Paint(const CSprite* source, CSprite* destination, int64_t srcX, int64_t srcY, int64_t dstX,
           int64_t dstY, int64_t width, int64_t height)
{
    // A copy with a negative position or size is refused whole, not clipped. That covers a part
    // reaching left of or above the composite, and a rectangle whose right edge lies before its
    // left.
    for (int64_t value : {srcX, srcY, dstX, dstY, width, height})
    {
        if (value < 0 || value > INT32_MAX)
            return false;
    }
    return source->Blit(destination, int32_t(srcX), int32_t(srcY), int32_t(dstX), int32_t(dstY),
                        int32_t(width), int32_t(height)) != 0;
}
} // namespace

void CWearManager::DeleteCompositionSprites()
{
    DeleteSprite(m_pBody);
    DeleteSprite(m_pBodyShadow);
    for (int part = 0; part < WEAR_PART_COUNT; ++part)
    {
        DeleteSprite(m_pPart[part]);
        DeleteSprite(m_pPartShadow[part]);
    }
}

// Resetting the record also sets m_key to 0, which marks the animation as having no layout and
// makes LoadWearSet skip the part there.
void CWearManager::FreePartLayouts(int part)
{
    for (SWearPartAnim& anim : m_partAnims[part])
    {
        SysFree(anim.m_pRects);
        SysFree(anim.m_pShadowRects);
        anim = SWearPartAnim{};
    }
}

// Fills the record of each known animation key in the file and leaves the others as they were. On
// 0 some records may already be partly filled, so the caller has to free them; LoadWearSet does so
// with FreePartLayouts.
int CWearManager::ReadIad(const char* path, SWearPartAnim* records)
{
    if (path == nullptr || records == nullptr)
        return 0;
    uint32_t size = 0;
    uint8_t* file = ReadWhole(path, &size);
    if (file == nullptr)
        return 0;
    CByteReader reader(file, size);
    uint8_t magic[4];
    int result = 0;
    if (reader.ReadBytes(magic, 4) && std::memcmp(magic, "IAD ", 4) == 0)
    {
        for (;;)
        {
            uint32_t key = 0;
            // Running out of data where a key would start is the normal end; running out after a
            // key is a failure.
            if (!reader.ReadU32(key))
            {
                result = 1;
                break;
            }
            uint32_t entrySize = 0;
            if (!reader.ReadU32(entrySize))
                break;
            // For a known key the entry size is not used: the next entry begins where the fields
            // read below stop. Only unknown keys are stepped over by their size.
            int slot = SlotOfBit(key);
            if (slot < 0)
            {
                // A size past the end ends the file like its last entry.
                if (!reader.Skip(entrySize))
                {
                    result = 1;
                    break;
                }
                continue;
            }
            SWearPartAnim& anim = records[slot];
            anim.m_key = key;
            // The order of reading is that of the file, with the cell size before the origin,
            // unlike the order of the members. The chain stops at the first field that fails.
            if (!reader.ReadU32(anim.m_unused) || !ReadI32(reader, anim.m_cellWidth) ||
                !ReadI32(reader, anim.m_cellHeight) || !ReadI32(reader, anim.m_originX) ||
                !ReadI32(reader, anim.m_originY) || !ReadRects(reader, anim.m_pRects, anim.m_rectCount) ||
                !ReadI32(reader, anim.m_shadowCellWidth) || !ReadI32(reader, anim.m_shadowCellHeight) ||
                !ReadI32(reader, anim.m_shadowOriginX) || !ReadI32(reader, anim.m_shadowOriginY) ||
                !ReadRects(reader, anim.m_pShadowRects, anim.m_shadowRectCount))
                break;
        }
    }
    SysFree(file);
    return result;
}

// The slot must have an action name, since it goes into the path. LoadWearSet makes sure of that
// by skipping null names.
bool CWearManager::ReadSeq(const char* stance, int slot, int part)
{
    auto& order = m_layerOrder[slot][part];
    // Done before the file is opened, so a failed read hides the part instead of leaving the order
    // of an earlier wear set.
    std::memset(order, LAYER_NONE, sizeof(order));
    uint32_t size = 0;
    uint8_t* file =
        ReadWhole(FormatTemp("wear\\%s\\seq\\%s_%s.seq", stance, ActionName(slot), PartName(part)), &size);
    if (file == nullptr)
        return false;
    bool ok = size >= 1 && file[0] != 0;
    if (ok)
    {
        const uint32_t n = file[0];
        // An unfinished last row is dropped: a file of 44 bytes with n = 8 has 43 / 8 = 5 rows.
        const uint32_t rows = (size - 1) / n;
        // Rows are n bytes apart in the file even when n is over 64; just the first 64 columns of
        // each are copied.
        for (uint32_t r = 0; r < rows && r < MAX_DIRECTIONS; ++r)
            std::memcpy(order[r], file + 1 + r * n, n < MAX_FRAMES ? n : MAX_FRAMES);
    }
    SysFree(file);
    return ok;
}

// Works in stages: check the header, replace the footprint and animations, read the layouts of the
// worn looks, compose each slot's sprites, then set the hero's fixed values and let his script
// override them. A broken entry merely ends the animation list, and the result is still 1. The
// script is parsed last and can throw when the record has already changed.
int CWearManager::LoadWearSet(SWearDesc* desc, SPersonData* record)
{
    if (desc == nullptr || record == nullptr || g_pFileSystem == nullptr)
        return 0;
    // Worked out from the weapon, so a stale m_stance in desc does no harm.
    const int32_t stanceId = GetStance(desc);
    // An unknown stance has no wear-set folder.
    const char* stance = StanceName(stanceId);
    if (stance == nullptr)
        return 0;
    DeleteCompositionSprites();

    const char* hadPath = FormatTemp("wear\\%s\\%s.had", stance, stance);
    int handle = g_pFileSystem->Open(hadPath, 0);
    if (handle == 0)
        throw CException(FormatTemp("Can't open file \"%s\"", hadPath));
    const uint32_t size = g_pFileSystem->GetSize(handle);
    uint8_t* had = nullptr;
    bool whole = false;
    // Whole words are required because all positions in the entries are counted in words;
    // 0xFFFFFFFF is taken as a failed size query.
    if (size != 0xFFFFFFFFu && size >= HAD_MIN_SIZE && size % 4 == 0)
    {
        had = static_cast<uint8_t*>(SysAlloc(size));
        whole = had != nullptr && g_pFileSystem->Read(had, size, handle) == size;
    }
    // Closed before the result is tested, so no return below leaves the file open.
    g_pFileSystem->Close(&handle);
    if (!whole)
    {
        SysFree(had);
        return 0;
    }

    // Header and footprint are checked before anything of the record changes.
    const uint32_t words = size / 4;
    const uint32_t mask = LoadU32(had + 8);
    const uint32_t footprintOffset = LoadU32(had + 4) & ~3u;
    // The sum is made in 64 bits, as an offset near the 32-bit limit would wrap around and pass.
    if (uint64_t(footprintOffset) + 4 > size)
    {
        SysFree(had);
        return 0;
    }
    const uint32_t cells = LoadU32(had + footprintOffset);
    // Dividing the space instead of multiplying the count avoids overflow. With 100 bytes and an
    // offset of 60, 36 bytes follow the count, room for 4 cells of 8 bytes.
    if (cells > (size - footprintOffset - 4) / sizeof(SCellPoint))
    {
        SysFree(had);
        return 0;
    }
    SysFree(record->m_pFootprint);
    record->m_pFootprint = nullptr;
    record->m_footprintCount = static_cast<int32_t>(cells);
    if (cells != 0)
    {
        record->m_pFootprint = static_cast<SCellPoint*>(SysAlloc(std::size_t(cells) * sizeof(SCellPoint)));
        // Without memory the count goes back to 0, so nobody walks a null footprint.
        if (record->m_pFootprint == nullptr)
            record->m_footprintCount = 0;
        else
        {
            CByteReader cellReader(had + footprintOffset + 4, std::size_t(cells) * sizeof(SCellPoint));
            for (uint32_t i = 0; i < cells; ++i)
            {
                ReadI32(cellReader, record->m_pFootprint[i].x);
                ReadI32(cellReader, record->m_pFootprint[i].y);
            }
        }
    }

    // Slots without an entry in this file must not keep the origins of the previous wear set.
    std::memset(m_bodyOrigin, 0, sizeof(m_bodyOrigin));
    std::memset(m_shadowOrigin, 0, sizeof(m_shadowOrigin));
    // Each mask bit stands for one entry: a mask of 0x13 has three bits set, so at most three
    // entries are read.
    const int entries = std::popcount(mask);
    uint32_t at = 3;
    for (int e = 0; e < entries; ++e)
    {
        if (uint64_t(at) + 2 > words)
            break;
        const uint32_t key = LoadU32(had + at * 4);
        const uint32_t entrySize = LoadU32(had + at * 4 + 4);
        // The entry must lie inside the block and cover its own size word.
        if (entrySize < 4 || entrySize % 4 != 0 || uint64_t(at) + 1 + entrySize / 4 > words)
            break;
        // The size counts from its own word. An entry at word 3 with 80 bytes ends at 3 + 1 + 20 =
        // 24; its data begins at word 5 and has 76 bytes.
        const uint32_t next = at + 1 + entrySize / 4;
        const int slot = SlotOfBit(key);
        // An entry not in the mask or without a slot is passed over, but still counts as one of
        // the entries.
        if ((mask & key) != 0 && slot >= 0)
        {
            CByteReader reader(had + (at + 2) * 4, std::size_t(entrySize) - 4);
            uint32_t v[10];
            bool ok = true;
            for (uint32_t& value : v)
                ok = ok && reader.ReadU32(value);
            // Value-initialised, so its block pointers start as null and a half-read animation can
            // be freed like a complete one.
            SPersonAnim* anim = SYS_NEW SPersonAnim{};
            if (ok && anim != nullptr)
            {
                anim->m_frameTime = static_cast<uint16_t>(v[0]);
                anim->m_frameCount = static_cast<uint16_t>(v[1]);
                SCellPoint bodyOrigin{static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3])};
                anim->m_frameWidth = static_cast<uint16_t>(v[4]);
                anim->m_frameHeight = static_cast<uint16_t>(v[5]);
                anim->m_extra[0] = static_cast<uint16_t>(v[6]);
                anim->m_extra[1] = static_cast<uint16_t>(v[7]);
                // The speeds are taken over bit for bit, not converted from the integer words.
                std::memcpy(&anim->m_speedX, &v[8], 4);
                std::memcpy(&anim->m_speedY, &v[9], 4);
                uint32_t s[6];
                ok = ReadDataBlock(reader, anim->m_pFrameData);
                for (uint32_t& value : s)
                    ok = ok && reader.ReadU32(value);
                ok = ok && ReadDataBlock(reader, anim->m_pShadowData);
                // The record and the origins change together, and only after the entry has been
                // read completely; a broken entry keeps the slot's former animation.
                if (ok)
                {
                    m_bodyOrigin[slot] = bodyOrigin;
                    m_shadowOrigin[slot] = SCellPoint{static_cast<int32_t>(s[0]), static_cast<int32_t>(s[1])};
                    anim->m_shadowWidth = static_cast<uint16_t>(s[2]);
                    anim->m_shadowHeight = static_cast<uint16_t>(s[3]);
                    anim->m_shadowExtra[0] = static_cast<uint16_t>(s[4]);
                    anim->m_shadowExtra[1] = static_cast<uint16_t>(s[5]);
                    // A borrowed animation belongs to another slot and must not be freed through
                    // this one.
                    if (!record->m_borrowed[slot])
                        CPersonDataContainer::FreeAnimation(record->m_anims[slot]);
                    record->m_anims[slot] = anim;
                    record->m_borrowed[slot] = 0;
                    // The record owns the animation now; clearing the pointer keeps the
                    // FreeAnimation below from releasing it.
                    anim = nullptr;
                }
            }
            CPersonDataContainer::FreeAnimation(anim);
        }
        at = next;
    }
    SysFree(had);

    for (int part = 0; part < WEAR_PART_COUNT; ++part)
    {
        // One .iad file serves all slots of a look, so the layouts are read once here, ahead of
        // the loop over the slots.
        FreePartLayouts(part);
        const char* group = GroupName(part, Variant(part, ItemOf(desc, part)));
        if (group == nullptr)
            continue;
        // A file that fails halfway gives up all its layouts, so the look is left out in every
        // slot.
        if (!ReadIad(FormatTemp("wear\\%s\\%s\\%s\\%s.iad", stance, PartName(part), group, group),
                     m_partAnims[part]))
            FreePartLayouts(part);
    }

    for (int slot = 0; slot < ANIMATIONS; ++slot)
    {
        const char* action = ActionName(slot);
        if (action == nullptr)
            continue;
        DeleteCompositionSprites();
        SPersonAnim* anim = record->m_anims[slot];
        if (anim == nullptr)
            continue;
        // The sprites go into members, which is how ComposeAnimation receives them. A missing body
        // or body shadow does not stop the slot.
        m_pBody = LoadPartSprite(FormatTemp("wear\\%s\\animation\\%s", stance, action));
        m_pBodyShadow = LoadPartSprite(FormatTemp("wear\\%s\\shadows\\%s", stance, action));
        // With 8 frames, 5 directions need 40 rectangles and 8 * 8 = 64 for the shadow; 9
        // directions need 72 and 128.
        const uint64_t cellCount = uint64_t(Directions(slot)) * anim->m_frameCount;
        const uint64_t shadowCellCount = uint64_t(2 * Directions(slot) - 2) * anim->m_frameCount;
        for (int part = 0; part < WEAR_PART_COUNT; ++part)
        {
            const char* group = GroupName(part, Variant(part, ItemOf(desc, part)));
            // ComposeAnimation indexes the rectangles without checking, so this test is what keeps
            // it inside both arrays.
            const SWearPartAnim& layout = m_partAnims[part][slot];
            // A layout without a rectangle for every cell is left out.
            if (group == nullptr || layout.m_key == 0 || layout.m_rectCount < cellCount ||
                layout.m_shadowRectCount < shadowCellCount)
                continue;
            m_pPart[part] = LoadPartSprite(
                FormatTemp("wear\\%s\\%s\\%s\\animation\\%s", stance, PartName(part), group, action));
            m_pPartShadow[part] = LoadPartSprite(
                FormatTemp("wear\\%s\\%s\\%s\\shadows\\%s", stance, PartName(part), group, action));
            // A part is shown with sprite, shadow and layer order or not at all. Deleting both
            // sprites is enough to hide it, as ComposeAnimation tests the pointers.
            if (m_pPart[part] == nullptr || m_pPartShadow[part] == nullptr || !ReadSeq(stance, slot, part))
            {
                DeleteSprite(m_pPart[part]);
                DeleteSprite(m_pPartShadow[part]);
            }
        }
        ComposeAnimation(record, slot);
        // Frees the sources at once, so the raw sprites of one slot at a time are held in memory.
        DeleteCompositionSprites();
    }

    for (int part = 0; part < WEAR_PART_COUNT; ++part)
        FreePartLayouts(part);

    // These values, the hit frames and the height must be set before ParsePersonRes, which
    // overwrites those the script names.
    record->m_containerAfterDie = 1;
    record->m_animMask = mask;
    record->m_playToTheEnd = 0;
    record->m_distanceAttack = 5;
    for (int i = 0; i < 4; ++i)
    {
        const SPersonAnim* attack = record->m_anims[PERSON_ANIMATION_ATTACK_0 + i];
        // Needs the composed sprite, so it has to follow the loop above. An attack of 8 frames or
        // more hits at frame 6; one with 7, or without a sprite, gets 0.
        record->m_attackHitFrame[i] =
            attack != nullptr && attack->m_pSprite != nullptr && attack->m_frameCount >= 8 ? 6 : 0;
    }
    // The slot's own animation is freed before the pointer is replaced. The borrowed mark set
    // below keeps the shared animation from being freed twice.
    if (!record->m_borrowed[PERSON_ANIMATION_STOP_ATTACK])
        CPersonDataContainer::FreeAnimation(record->m_anims[PERSON_ANIMATION_STOP_ATTACK]);
    record->m_anims[PERSON_ANIMATION_STOP_ATTACK] = record->m_anims[PERSON_ANIMATION_START_ATTACK];
    record->m_borrowed[PERSON_ANIMATION_STOP_ATTACK] = 1;
    record->m_height = 77;
    CPersonDataContainer::ParsePersonRes(FormatTemp("scripts\\persons_res\\%s.prs", "hero"), record);
    return 1;
}

// Paints the slot's sprite and shadow from the members LoadWearSet has filled, which must belong
// to this slot. Both are sheets with a column for each frame and a row for each direction.
void CWearManager::ComposeAnimation(SPersonData* record, int slot)
{
    if (record == nullptr || slot < 0 || slot >= ANIMATIONS || record->m_anims[slot] == nullptr)
        return;
    SPersonAnim* anim = record->m_anims[slot];
    // The previous sprites go first; if the new size is refused, the pointer stays null and
    // nothing is painted.
    DeleteSprite(anim->m_pSprite);
    DeleteSprite(anim->m_pShadow);
    const int32_t D = Directions(slot);
    const int32_t F = anim->m_frameCount;
    const int32_t W = anim->m_frameWidth;
    const int32_t H = anim->m_frameHeight;
    const SCellPoint body = m_bodyOrigin[slot];

    anim->m_pSprite = CreateComposite(uint64_t(W) * F, uint64_t(D) * H);
    if (CSprite* sprite = anim->m_pSprite)
    {
        bool painted = false;
        for (int32_t d = 0; d < D; ++d)
        {
            for (int32_t f = 0; f < F; ++f)
            {
                // The rectangles run through the frames of one direction, then the next: with 8
                // frames, direction 2 and frame 3 use number 19.
                const int32_t i = d * F + f;
                // Layers form the outer loop, so depth follows the layer byte and not the part
                // number. Within one layer a later part is painted over an earlier one.
                for (int layer = 0; layer < 5; ++layer)
                {
                    for (int p = 0; p < WEAR_PART_COUNT; ++p)
                    {
                        // The frame is tested before it indexes the order table, which has 64
                        // columns; from frame 64 on the parts are left out and the body stands
                        // alone.
                        if (m_pPart[p] == nullptr || f >= MAX_FRAMES || m_layerOrder[slot][p][d][f] != layer)
                            continue;
                        const SWearPartAnim& layout = m_partAnims[p][slot];
                        const SWearRect& r = layout.m_pRects[i];
                        // The source is found in the part's own cell grid, the target by aligning
                        // both origins. With W = 100, f = 2, part origin 30, left 5 and body
                        // origin 20 the copy lands at x = 200 + 30 + 5 - 20 = 215.
                        painted |= Paint(m_pPart[p], sprite, int64_t(f) * layout.m_cellWidth + r.left,
                                         int64_t(d) * layout.m_cellHeight + r.top,
                                         int64_t(f) * W + layout.m_originX + r.left - body.x,
                                         int64_t(d) * H + layout.m_originY + r.top - body.y,
                                         int64_t(r.right) - r.left, int64_t(r.bottom) - r.top);
                    }
                    // Painted once layers 0 and 1 are done, so it covers them and lies beneath 2
                    // to 4. Its sheet has the same grid as the composite, hence equal source and
                    // target positions.
                    if (layer == 1 && m_pBody != nullptr)
                        painted |= Paint(m_pBody, sprite, int64_t(f) * W, int64_t(d) * H, int64_t(f) * W,
                                         int64_t(d) * H, W, H);
                }
            }
        }
        // Whatever was painted is drawn with the display's colours, the body or not.
        Finish(sprite, painted);
    }

    const int32_t SW = anim->m_shadowWidth;
    const int32_t SH = anim->m_shadowHeight;
    // Must agree with the shadow cell count LoadWearSet checked, or the index below would leave
    // the rectangle array.
    const int32_t rows = 2 * D - 2;
    const SCellPoint shadowOrigin = m_shadowOrigin[slot];
    anim->m_pShadow = CreateComposite(uint64_t(SW) * F, uint64_t(rows) * SH);
    if (CSprite* shadow = anim->m_pShadow)
    {
        bool painted = false;
        for (int32_t r = 0; r < rows; ++r)
        {
            for (int32_t f = 0; f < F; ++f)
            {
                const int32_t i = r * F + f;
                // Shadows have no depth: the layer order is not consulted, so a part hidden in a
                // frame still casts its shadow there.
                for (int p = 0; p < WEAR_PART_COUNT; ++p)
                {
                    if (m_pPartShadow[p] == nullptr || m_pPart[p] == nullptr)
                        continue;
                    const SWearPartAnim& layout = m_partAnims[p][slot];
                    const SWearRect& s = layout.m_pShadowRects[i];
                    // Same alignment as for the body sprite, but with the shadow's own cell size,
                    // origins and rectangles.
                    painted |= Paint(m_pPartShadow[p], shadow, int64_t(f) * layout.m_shadowCellWidth + s.left,
                                     int64_t(r) * layout.m_shadowCellHeight + s.top,
                                     int64_t(f) * SW + layout.m_shadowOriginX + s.left - shadowOrigin.x,
                                     int64_t(r) * SH + layout.m_shadowOriginY + s.top - shadowOrigin.y,
                                     int64_t(s.right) - s.left, int64_t(s.bottom) - s.top);
                }
                // The body's shadow comes after those of the parts, unlike the body itself, which
                // lies between layers.
                if (m_pBodyShadow != nullptr)
                    painted |= Paint(m_pBodyShadow, shadow, int64_t(f) * SW, int64_t(r) * SH, int64_t(f) * SW,
                                     int64_t(r) * SH, SW, SH);
            }
        }
        Finish(shadow, painted);
    }
}
