// Building one person's record: the animations and footprint of its .pad file, the
// sprites of each animation and the properties of its .prs script.
//
// "persons\<name>\<name>.pad", little-endian:
//   0 unused | 4 E: footprint offset | 8 animation mask | 12..E entries |
//   E: n | E+4: n x {i32 x, i32 y}
//   entry: key, size (bytes from the size word to the next key), frame time, frame
//   count, frame width, height, extra 0, 1, speed x, y, k, k bytes, shadow width,
//   height, shadow extra 0, 1, m, m bytes
// A mask bit whose entry is missing or broken leaves its slot empty.
#include "gamedata/PersonDataContainer.h"

#include "gamedata/WearManager.h"
#include "runtime/Allocation.h"
#include "runtime/ByteReader.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/HostLink.h"
#include "runtime/PathComponent.h"
#include "runtime/Services.h"
#include "runtime/Sprite.h"
#include "runtime/TextCopy.h"
#include "runtime/api/IFileSystem.h"

#include <cstring>

namespace
{
// Covers the three words at offsets 0, 4 and 8. Shorter files are refused before these are read.
constexpr uint32_t PAD_HEADER = 12;

// Ties together the picture's file name, the bit that is both mask flag and entry key, and the
// slot to fill. In the table below TB_STAY and TB_GO must come before RT_STAY and RT_GO, which
// borrow from them when they have no entry of their own.
struct SStateAnimation
{
    const char* state;
    uint32_t bit;
    int slot;
};

// The order in which a person's animations are read.
const SStateAnimation kStates[] = {
    {"tb_stay", 0x4, PERSON_ANIMATION_TB_STAY},    {"rt_stay", 0x1, PERSON_ANIMATION_RT_STAY},
    {"tb_fun", 0x8, PERSON_ANIMATION_TB_FUN},      {"rt_fun", 0x2, PERSON_ANIMATION_RT_FUN},
    {"tb_go", 0x10, PERSON_ANIMATION_TB_GO},       {"rt_go", 0x20, PERSON_ANIMATION_RT_GO},
    {"cast", 0x40, PERSON_ANIMATION_CAST},         {"suffer", 0x80, PERSON_ANIMATION_SUFFER},
    {"die", 0x100, PERSON_ANIMATION_DIE},          {"hits0", 0x10000, PERSON_ANIMATION_ATTACK_0},
    {"hits1", 0x20000, PERSON_ANIMATION_ATTACK_1}, {"hits2", 0x40000, PERSON_ANIMATION_ATTACK_2},
    {"hits3", 0x80000, PERSON_ANIMATION_ATTACK_3},
};

[[noreturn]] void CantOpen(const char* path)
{
    throw CException(FormatTemp("CPersonDataContainer::InitContainer() : Can't open file %s", path));
}

CSprite* LoadAnimationSprite(const char* path)
{
    CSprite* sprite = SYS_NEW CSprite;
    // A picture that does not load leaves the sprite empty.
    if (sprite != nullptr)
        sprite->Load(path, GetHostLink().pPixelFormat, CWearManager::TRANSPARENT_COLOUR, 1);
    return sprite;
}

// Shares the pointer without copying. The flag is set only when there is something to share, and
// tells FreeContainer to leave the slot to its owner.
void Borrow(SPersonData* record, int slot, int from)
{
    record->m_anims[slot] = record->m_anims[from];
    record->m_borrowed[slot] = record->m_anims[from] != nullptr ? 1 : 0;
}

// Reads a length word and then that many bytes into a new block. The length is checked before
// allocating, so a length of 10 with 6 bytes left fails. A zero length succeeds and leaves the
// block null. The block belongs to the caller even if a later read fails.
bool ReadBlock(CByteReader& reader, void*& block)
{
    uint32_t size = 0;
    if (!reader.ReadU32(size) || size > reader.Remaining())
        return false;
    if (size != 0)
    {
        block = SysAlloc(size);
        if (block == nullptr)
            return false;
        std::memcpy(block, reader.Current(), size);
    }
    return reader.Skip(size);
}
} // namespace

// Builds a record in one of two ways: from the outfit AcquireHero left in m_pWearDesc, or from the
// .pad file and then the .prs script of the name. It neither caches nor counts the record;
// AcquireByName does both.
int CPersonDataContainer::InitContainer(const char* name, SPersonData** out)
{
    if (out == nullptr)
        return 0;
    *out = nullptr;
    if (name == nullptr)
        return 0;
    // LoadPad and LoadStateAnimation build their paths from this buffer, so it must be filled
    // before they run. Names are cut to fit its 260 bytes.
    CopyCut(m_pName, NAME_SIZE, name);
    SPersonData* record = NewRecord(m_pName);
    if (record == nullptr)
        return 0;

    // The record is the caller's only once it is complete: every failure frees it.
    try
    {
        if (m_pWearDesc != nullptr)
        {
            SWearDesc* desc = m_pWearDesc;
            // Cleared before composing, so that any later load goes by name instead of taking this
            // outfit again.
            m_pWearDesc = nullptr;
            if (m_pWearManager == nullptr || !m_pWearManager->LoadWearSet(desc, record))
            {
                FreeContainer(&record);
                return 0;
            }
            *out = record;
            return 1;
        }
        record->m_playToTheEnd = 0;
        LoadPad(record);
        ParsePersonRes(FormatTemp("scripts\\persons_res\\%s.prs", m_pName), record);
    }
    catch (...)
    {
        m_pBody = nullptr;
        m_pAnim = nullptr;
        FreeContainer(&record);
        throw;
    }
    *out = record;
    return 1;
}

// Reads the whole file into memory, checks the header, fills the animation slots and then copies
// the footprint. A bad header throws, while a bad animation entry only leaves its slot unfilled.
void CPersonDataContainer::LoadPad(SPersonData* record)
{
    const char* formatted = FormatTemp("persons\\%s\\%s.pad", m_pName, m_pName);
    char path[1024];
    // The path gets its own copy because the error messages below go through FormatTemp again.
    CopyCut(path, sizeof(path), formatted);
    // The name becomes part of the path: one plain component or nothing.
    if (!IsPlainPathComponent(m_pName, NAME_SIZE - 1) || g_pFileSystem == nullptr)
        CantOpen(path);
    int handle = g_pFileSystem->Open(path, 0);
    if (handle == 0)
        CantOpen(path);
    const uint32_t size = g_pFileSystem->GetSize(handle);
    // A size of 0xFFFFFFFF counts as a failure. That, a file below 12 bytes and a refused
    // allocation all leave the pointer null and end in the same error as a short read.
    uint8_t* file =
        size != 0xFFFFFFFFu && size >= PAD_HEADER ? static_cast<uint8_t*>(SysAlloc(size)) : nullptr;
    const bool whole = file != nullptr && g_pFileSystem->Read(file, size, handle) == size;
    g_pFileSystem->Close(&handle);
    if (!whole)
    {
        SysFree(file);
        throw CException(FormatTemp("CPersonDataContainer::InitContainer() : Bad file %s", path));
    }

    const uint32_t end = LoadU32(file + 4);
    record->m_animMask = LoadU32(file + 8);
    uint32_t cells = 0;
    // The order of the tests matters: each one keeps the next subtraction from wrapping and the
    // count word inside the file. With size 100 and end 80, 20 bytes remain; less the count word
    // that is 16, room for two 8-byte points.
    const bool headerOk = end >= PAD_HEADER && end <= size && size - end >= 4 &&
                          (cells = LoadU32(file + end)) <= (size - end - 4) / sizeof(SCellPoint);
    if (!headerOk)
    {
        SysFree(file);
        throw CException(FormatTemp("CPersonDataContainer::InitContainer() : Bad file %s", path));
    }

    // The entries fill the space between the header and the footprint: with end at 80, the body is
    // 68 bytes long.
    m_pBody = file + PAD_HEADER;
    m_bodySize = end - PAD_HEADER;
    m_footprintOffset = end;
    bool haveRtStay = false;
    for (const SStateAnimation& state : kStates)
    {
        int loaded = LoadStateAnimation(record, state.bit, state.slot, state.state);
        if (state.slot == PERSON_ANIMATION_RT_STAY)
        {
            // True only for an animation of its own; a borrowed stand does not bring in the attack
            // stance.
            haveRtStay = loaded != 0;
            if (!loaded)
                Borrow(record, PERSON_ANIMATION_RT_STAY, PERSON_ANIMATION_TB_STAY);
        }
        else if (state.slot == PERSON_ANIMATION_RT_GO && !loaded)
            Borrow(record, PERSON_ANIMATION_RT_GO, PERSON_ANIMATION_TB_GO);
    }
    // The attack stance only comes with a real-time stand.
    if (haveRtStay && LoadStateAnimation(record, 0x400, PERSON_ANIMATION_START_ATTACK, "ss_attack"))
        Borrow(record, PERSON_ANIMATION_STOP_ATTACK, PERSON_ANIMATION_START_ATTACK);
    // The body points into the file buffer freed below, and a null body makes LoadStateAnimation
    // return 0.
    m_pBody = nullptr;
    m_bodySize = 0;

    record->m_footprintCount = static_cast<int32_t>(cells);
    if (cells != 0)
    {
        record->m_pFootprint = static_cast<SCellPoint*>(SysAlloc(std::size_t(cells) * sizeof(SCellPoint)));
        // A refused allocation is not an error here; the count drops to 0 so that it never
        // promises points that are not there.
        if (record->m_pFootprint == nullptr)
            record->m_footprintCount = 0;
        else
        {
            const uint8_t* p = file + end + 4;
            for (uint32_t i = 0; i < cells; ++i, p += 8)
                record->m_pFootprint[i] =
                    SCellPoint{static_cast<int32_t>(LoadU32(p)), static_cast<int32_t>(LoadU32(p + 4))};
        }
    }
    SysFree(file);
}

// Walks the entries from the start of the body until a key equals the bit, so their order in the
// file does not matter. Returns 0 when the mask lacks the bit, no entry matches, or an entry is
// cut short.
int CPersonDataContainer::LoadStateAnimation(SPersonData* record, uint32_t bit, int slot, const char* state)
{
    if ((record->m_animMask & bit) == 0 || m_pBody == nullptr)
        return 0;
    // Entries start at file offset 12; positions here count from the body's start.
    uint32_t at = 0;
    for (;;)
    {
        // The sum is made in 64 bits so that a large offset cannot wrap past the check.
        if (uint64_t(at) + 8 > m_bodySize)
            return 0;
        const uint32_t key = LoadU32(m_pBody + at);
        const uint32_t size = LoadU32(m_pBody + at + 4);
        // The size counts from its own word, so an entry ends at at + 4 + size. The minimum of 8
        // also guarantees that the walk moves forward.
        if (size < 8 || uint64_t(at) + 4 + size > m_bodySize)
            return 0;
        if (key == bit)
        {
            // Starts after the key and size words and is limited to this entry: a size of 40
            // leaves 36 bytes to read.
            CByteReader reader(m_pBody + at + 8, size - 4);
            uint32_t v[8];
            for (uint32_t& value : v)
            {
                if (!reader.ReadU32(value))
                    return 0;
            }
            m_pAnim = SYS_NEW SPersonAnim{};
            if (m_pAnim == nullptr)
                return 0;
            SPersonAnim* anim = m_pAnim;
            // The file holds 32-bit words but only the low 16 bits are kept, so 65537 would become
            // 1.
            anim->m_frameTime = static_cast<uint16_t>(v[0]);
            anim->m_frameCount = static_cast<uint16_t>(v[1]);
            anim->m_frameWidth = static_cast<uint16_t>(v[2]);
            anim->m_frameHeight = static_cast<uint16_t>(v[3]);
            anim->m_extra[0] = static_cast<uint16_t>(v[4]);
            anim->m_extra[1] = static_cast<uint16_t>(v[5]);
            // The four bytes are copied as they stand; an assignment would convert the integer's
            // value instead.
            std::memcpy(&anim->m_speedX, &v[6], 4);
            std::memcpy(&anim->m_speedY, &v[7], 4);
            uint32_t s[4];
            bool ok = ReadBlock(reader, anim->m_pFrameData);
            // After the first failure nothing more is read. The words in s may then be unset, but
            // they are used only when ok holds.
            for (uint32_t& value : s)
                ok = ok && reader.ReadU32(value);
            ok = ok && ReadBlock(reader, anim->m_pShadowData);
            if (!ok)
            {
                FreeAnimation(anim);
                m_pAnim = nullptr;
                return 0;
            }
            anim->m_shadowWidth = static_cast<uint16_t>(s[0]);
            anim->m_shadowHeight = static_cast<uint16_t>(s[1]);
            anim->m_shadowExtra[0] = static_cast<uint16_t>(s[2]);
            anim->m_shadowExtra[1] = static_cast<uint16_t>(s[3]);
            // From here the record owns the animation, so if loading a sprite throws,
            // InitContainer frees it along with the record.
            record->m_anims[slot] = anim;
            m_pAnim = nullptr;
            anim->m_pSprite = LoadAnimationSprite(FormatTemp("persons\\%s\\animation\\%s", m_pName, state));
            anim->m_pShadow = LoadAnimationSprite(FormatTemp("persons\\%s\\shadows\\%s", m_pName, state));
            return 1;
        }
        // Skips the key word and the sized part: from 0 with size 40 the next key is at 44.
        at += 4 + size;
    }
}
