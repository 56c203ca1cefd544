// Delta coding of object and item states: only the fields that differ from a base
// state travel, behind a bit mask.
//
// A delta:
//   u8   mask bits 0-7; bit 0x80 set when a second mask byte follows
//   u8   mask bits 8-15, only with 0x80
//   s16  word 0 of the state (object id or item number)
//   ...  the fields of the set bits, in the order of the tables below
// A delta list ends with mask byte 0 and number 0xffff (read back as -1).
//
// Object fields, in wire order:          Item fields, in wire order:
//   0x001 animation        u8              0x002 quantity            s32
//   0x002 direction        u8              0x004 value 0 (word 5)    u8
//   0x004 frame            u8              0x008 value 1 (word 6)    u16
//   0x008 x, y             s16, s16        0x010 inventory id        s32
//   0x010 values[0]        s16             0x020 flags               s32
//   0x020 values[1]        s16             0x100 value 2 (word 7)    s16
//   0x040 values[2]        s16             0x040 tech-name index     u16
//   0x100 type             s16             0x001 special list        u8 count, records
//   0x200 sprite, extra inventory, inventory   s32, s16, s16
//   0x400 values[3], values[4]             s16, s16
// A special record: u8 id; s16 value; u16 flags; s32 window when flags & 0x38;
// u16 extra when flags & 0x200. The list goes only when the base has none, the new
// state has some and its flags allow it (0x200); a changed list is never sent.
#include "net/MsgBuffer.h"

#include "runtime/Allocation.h"
#include "runtime/api/Records.h"

#include <cstring>

namespace
{
constexpr int SPECIAL_WINDOW_FLAGS = 0x38;
constexpr int SPECIAL_EXTRA_FLAG = 0x200;
constexpr uint32_t ITEM_SPECIALS_ALLOWED = 0x200;
constexpr int MAX_WIRE_SPECIALS = 255; // the count travels as one byte

// The masks are built without branches: most states of a frame change nothing,
// and which ones do is hard to foresee.
int ObjectMask(const SObjectState& from, const SObjectState& to)
{
    return (from.m_animation != to.m_animation) * 0x001 | (from.m_direction != to.m_direction) * 0x002 |
           (from.m_frame != to.m_frame) * 0x004 | ((from.m_x != to.m_x) | (from.m_y != to.m_y)) * 0x008 |
           (from.m_values[0] != to.m_values[0]) * 0x010 | (from.m_values[1] != to.m_values[1]) * 0x020 |
           (from.m_values[2] != to.m_values[2]) * 0x040 | (from.m_type != to.m_type) * 0x100 |
           ((from.m_hSprite != to.m_hSprite) | (from.m_extraInventoryId != to.m_extraInventoryId) |
            (from.m_inventoryId != to.m_inventoryId)) *
               0x200 |
           ((from.m_values[3] != to.m_values[3]) | (from.m_values[4] != to.m_values[4])) * 0x400;
}

int ItemMask(const SItemInfo& from, const SItemInfo& to)
{
    int bits = (from.m_quantity != to.m_quantity) * 0x002 | (from.m_values[0] != to.m_values[0]) * 0x004 |
               (from.m_values[1] != to.m_values[1]) * 0x008 |
               (from.m_inventoryId != to.m_inventoryId) * 0x010 | (from.m_flags != to.m_flags) * 0x020 |
               (from.m_techIndex != to.m_techIndex) * 0x040 | (from.m_values[2] != to.m_values[2]) * 0x100;
    if (from.m_specialCount == 0 && to.m_specialCount > 0 && to.m_pSpecials != nullptr &&
        (to.m_flags & ITEM_SPECIALS_ALLOWED) != 0)
        bits |= 0x001;
    return bits;
}

// The common start of both writers: the changed fields join the caller's mask
// (without the 0x80 flag, and even when nothing goes). Returns the mask with 0x80
// as it is written, or -1 when nothing is to be written; a forced delta of an
// unchanged state is the mask 0 and the number.
int DeltaHeaderMask(int bits, int force, int* changed)
{
    if (changed != nullptr)
        *changed |= bits;
    if (bits & 0xff00)
        bits |= 0x80;
    if ((bits & 0xff) == 0)
        return force ? 0 : -1;
    return bits;
}

int HeaderBytes(int mask)
{
    return (mask & 0x80) ? 4 : 3;
}

// The bytes of the fields a mask names, in the sizes of the tables above.
int ObjectFieldBytes(int mask)
{
    return ((mask & 0x001) ? 1 : 0) + ((mask & 0x002) ? 1 : 0) + ((mask & 0x004) ? 1 : 0) +
           ((mask & 0x008) ? 4 : 0) + ((mask & 0x010) ? 2 : 0) + ((mask & 0x020) ? 2 : 0) +
           ((mask & 0x040) ? 2 : 0) + ((mask & 0x100) ? 2 : 0) + ((mask & 0x200) ? 8 : 0) +
           ((mask & 0x400) ? 4 : 0);
}

// Without the special list (0x001), whose size its records give.
int ItemFieldBytes(int mask)
{
    return ((mask & 0x002) ? 4 : 0) + ((mask & 0x004) ? 1 : 0) + ((mask & 0x008) ? 2 : 0) +
           ((mask & 0x010) ? 4 : 0) + ((mask & 0x020) ? 4 : 0) + ((mask & 0x100) ? 2 : 0) +
           ((mask & 0x040) ? 2 : 0);
}

// A delta is written into space taken once for all of it.
uint8_t* Put8(uint8_t* p, int value)
{
    p[0] = static_cast<uint8_t>(value);
    return p + 1;
}

uint8_t* Put16(uint8_t* p, int value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    return p + 2;
}

uint8_t* Put32(uint8_t* p, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
    return p + 4;
}

uint8_t* PutHeader(uint8_t* p, int mask, int number)
{
    p = Put8(p, mask & 0xff);
    if (mask & 0x80)
        p = Put8(p, (mask >> 8) & 0xff);
    return Put16(p, number);
}

// And read from a delta whose whole size is known to be there.
int Get8(const uint8_t*& p)
{
    return *p++;
}

int GetShort(const uint8_t*& p)
{
    const int value = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    p += 2;
    return value;
}

int GetUShort(const uint8_t*& p)
{
    const int value = p[0] | (p[1] << 8);
    p += 2;
    return value;
}

int32_t GetLong(const uint8_t*& p)
{
    const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    p += 4;
    return static_cast<int32_t>(v);
}
} // namespace

SRoleState* AllocSpecialList(int count)
{
    if (count <= 0)
        return nullptr;
    auto* list =
        static_cast<SRoleState*>(SysAlloc(static_cast<std::size_t>(count) * sizeof(SRoleState), nullptr, 0));
    if (list != nullptr)
        std::memset(list, 0, static_cast<std::size_t>(count) * sizeof(SRoleState));
    return list;
}

void FreeSpecialList(SRoleState* list)
{
    if (list != nullptr)
        SysFree(list);
}

void ReleaseItemSpecials(SItemInfo* item)
{
    FreeSpecialList(item->m_pSpecials);
    item->m_pSpecials = nullptr;
}

int CMsgBuffer::WriteObjectDelta(const SObjectState* from, const SObjectState* to, int force, int* bits)
{
    const int written = DeltaHeaderMask(ObjectMask(*from, *to), force, bits);
    if (written < 0)
        return 0;
    // Space that does not fit marks the buffer overflowed, as every write does.
    uint8_t* p = GetSpace(HeaderBytes(written) + ObjectFieldBytes(written));
    if (p == nullptr)
        return 1;
    p = PutHeader(p, written, to->m_id);
    if (written & 0x001)
        p = Put8(p, to->m_animation);
    if (written & 0x002)
        p = Put8(p, to->m_direction);
    if (written & 0x004)
        p = Put8(p, to->m_frame);
    if (written & 0x008)
    {
        p = Put16(p, to->m_x);
        p = Put16(p, to->m_y);
    }
    if (written & 0x010)
        p = Put16(p, to->m_values[0]);
    if (written & 0x020)
        p = Put16(p, to->m_values[1]);
    if (written & 0x040)
        p = Put16(p, to->m_values[2]);
    if (written & 0x100)
        p = Put16(p, to->m_type);
    if (written & 0x200)
    {
        p = Put32(p, to->m_hSprite);
        p = Put16(p, to->m_extraInventoryId);
        p = Put16(p, to->m_inventoryId);
    }
    if (written & 0x400)
    {
        p = Put16(p, to->m_values[3]);
        Put16(p, to->m_values[4]);
    }
    return 1;
}

int CMsgBuffer::WriteItemDelta(const SItemInfo* from, const SItemInfo* to, int force, int* bits)
{
    const int written = DeltaHeaderMask(ItemMask(*from, *to), force, bits);
    if (written < 0)
        return 0;
    // The count is one byte, so a longer list is cut to what the byte can say
    // rather than leaving records the reader would take for the next delta.
    const int count = (written & 0x001)
                          ? (to->m_specialCount < MAX_WIRE_SPECIALS ? to->m_specialCount : MAX_WIRE_SPECIALS)
                          : 0;
    int size = HeaderBytes(written) + ItemFieldBytes(written) + ((written & 0x001) ? 1 : 0);
    for (int i = 0; i < count; ++i)
    {
        const SRoleState& s = to->m_pSpecials[i];
        size += 5 + ((s.m_flags & SPECIAL_WINDOW_FLAGS) ? 4 : 0) + ((s.m_flags & SPECIAL_EXTRA_FLAG) ? 2 : 0);
    }
    uint8_t* p = GetSpace(size);
    if (p == nullptr)
        return 1;
    p = PutHeader(p, written, to->m_number);
    if (written & 0x002)
        p = Put32(p, to->m_quantity);
    if (written & 0x004)
        p = Put8(p, to->m_values[0]);
    if (written & 0x008)
        p = Put16(p, to->m_values[1]);
    if (written & 0x010)
        p = Put32(p, to->m_inventoryId);
    if (written & 0x020)
        p = Put32(p, static_cast<int32_t>(to->m_flags));
    if (written & 0x100)
        p = Put16(p, to->m_values[2]);
    if (written & 0x040)
        p = Put16(p, to->m_techIndex);
    if (written & 0x001)
    {
        p = Put8(p, count);
        for (int i = 0; i < count; ++i)
        {
            const SRoleState& s = to->m_pSpecials[i];
            p = Put8(p, s.m_specialId);
            p = Put16(p, s.m_value);
            p = Put16(p, static_cast<int>(s.m_flags));
            if (s.m_flags & SPECIAL_WINDOW_FLAGS)
                p = Put32(p, s.m_window);
            if (s.m_flags & SPECIAL_EXTRA_FLAG)
                p = Put16(p, s.m_extra);
        }
    }
    return 1;
}

void CMsgBuffer::WriteDeltaListEnd()
{
    WriteByte(0);
    WriteShort(0xffff);
}

int CMsgBuffer::ReadDeltaHeader(int* bits)
{
    // A whole header of either length in the buffer: read in place.
    if (m_readCount >= 0 && m_readCount + 4 <= m_curSize)
    {
        const uint8_t* p = m_data + m_readCount;
        int mask = Get8(p);
        if (mask & 0x80)
            mask |= Get8(p) << 8;
        if (bits != nullptr)
            *bits = mask;
        const int number = GetShort(p);
        m_readCount = static_cast<int32_t>(p - m_data);
        return number;
    }
    int mask = ReadByte();
    if (mask == -1)
    {
        if (bits != nullptr)
            *bits = 0;
        return -1;
    }
    if (mask & 0x80)
    {
        int high = ReadByte();
        if (high != -1)
            mask |= high << 8;
    }
    if (bits != nullptr)
        *bits = mask;
    return ReadShort();
}

void CMsgBuffer::ReadObjectDelta(SObjectState* to, const SObjectState* from, const int* bits)
{
    *to = *from;
    int mask = bits != nullptr ? *bits : 0;
    const int size = ObjectFieldBytes(mask);
    if (m_readCount >= 0 && m_readCount + size <= m_curSize)
    {
        // Every field is there: read in place. Else each field reads -1 past the end.
        const uint8_t* p = m_data + m_readCount;
        m_readCount += size;
        if (mask & 0x001)
            to->m_animation = Get8(p);
        if (mask & 0x002)
            to->m_direction = Get8(p);
        if (mask & 0x004)
            to->m_frame = Get8(p);
        if (mask & 0x008)
        {
            to->m_x = GetShort(p);
            to->m_y = GetShort(p);
        }
        if (mask & 0x010)
            to->m_values[0] = GetShort(p);
        if (mask & 0x020)
            to->m_values[1] = GetShort(p);
        if (mask & 0x040)
            to->m_values[2] = GetShort(p);
        if (mask & 0x100)
            to->m_type = GetShort(p);
        if (mask & 0x200)
        {
            to->m_hSprite = GetLong(p);
            to->m_extraInventoryId = GetShort(p);
            to->m_inventoryId = GetShort(p);
        }
        if (mask & 0x400)
        {
            to->m_values[3] = GetShort(p);
            to->m_values[4] = GetShort(p);
        }
        return;
    }
    if (mask & 0x001)
        to->m_animation = ReadByte();
    if (mask & 0x002)
        to->m_direction = ReadByte();
    if (mask & 0x004)
        to->m_frame = ReadByte();
    if (mask & 0x008)
    {
        to->m_x = ReadShort();
        to->m_y = ReadShort();
    }
    if (mask & 0x010)
        to->m_values[0] = ReadShort();
    if (mask & 0x020)
        to->m_values[1] = ReadShort();
    if (mask & 0x040)
        to->m_values[2] = ReadShort();
    if (mask & 0x100)
        to->m_type = ReadShort();
    if (mask & 0x200)
    {
        to->m_hSprite = ReadLong();
        to->m_extraInventoryId = ReadShort();
        to->m_inventoryId = ReadShort();
    }
    if (mask & 0x400)
    {
        to->m_values[3] = ReadShort();
        to->m_values[4] = ReadShort();
    }
}

int CMsgBuffer::ReadItemDelta(SItemInfo* to, const SItemInfo* from, const int* bits)
{
    // The base may be the result itself, so it is taken aside first.
    const SItemInfo base = *from;
    *to = base;
    to->m_pSpecials = nullptr;
    int mask = bits != nullptr ? *bits : 0;
    const int size = ItemFieldBytes(mask);
    if (m_readCount >= 0 && m_readCount + size <= m_curSize)
    {
        // Every fixed field is there: read in place. Else each reads -1 past the end.
        const uint8_t* p = m_data + m_readCount;
        m_readCount += size;
        if (mask & 0x002)
            to->m_quantity = GetLong(p);
        if (mask & 0x004)
            to->m_values[0] = Get8(p);
        if (mask & 0x008)
            to->m_values[1] = GetUShort(p);
        if (mask & 0x010)
            to->m_inventoryId = GetLong(p);
        if (mask & 0x020)
            to->m_flags = static_cast<uint32_t>(GetLong(p));
        if (mask & 0x100)
            to->m_values[2] = GetShort(p);
        if (mask & 0x040)
            to->m_techIndex = GetUShort(p);
    }
    else
    {
        if (mask & 0x002)
            to->m_quantity = ReadLong();
        if (mask & 0x004)
            to->m_values[0] = ReadByte();
        if (mask & 0x008)
            to->m_values[1] = ReadUShort();
        if (mask & 0x010)
            to->m_inventoryId = ReadLong();
        if (mask & 0x020)
            to->m_flags = static_cast<uint32_t>(ReadLong());
        if (mask & 0x100)
            to->m_values[2] = ReadShort();
        if (mask & 0x040)
            to->m_techIndex = ReadUShort();
    }

    bool listRead = false;
    if (mask & 0x001)
    {
        int count = ReadByte();
        if (count < 0)
        {
            // The packet ended before the count: no length can be trusted.
            to->m_specialCount = 0;
            return 0;
        }
        if (count > 0)
        {
            SRoleState* list = AllocSpecialList(count);
            if (list == nullptr)
            {
                to->m_specialCount = 0;
                return 0;
            }
            for (int i = 0; i < count; ++i)
            {
                SRoleState& s = list[i];
                s.m_specialId = ReadByte();
                s.m_value = ReadShort();
                s.m_flags = static_cast<uint32_t>(ReadUShort());
                s.m_window = (s.m_flags & SPECIAL_WINDOW_FLAGS) ? ReadLong() : 0;
                s.m_extra = (s.m_flags & SPECIAL_EXTRA_FLAG) ? ReadUShort() : -1;
            }
            to->m_specialCount = count;
            to->m_pSpecials = list;
            listRead = true;
        }
    }
    if (!listRead && base.m_specialCount > 0 && base.m_pSpecials != nullptr)
    {
        // Every kept state owns its list, so the base's list is copied, never shared.
        SRoleState* copy = AllocSpecialList(base.m_specialCount);
        if (copy == nullptr)
        {
            to->m_specialCount = 0;
            return 0;
        }
        std::memcpy(copy, base.m_pSpecials,
                    static_cast<std::size_t>(base.m_specialCount) * sizeof(SRoleState));
        to->m_pSpecials = copy;
    }
    return 1;
}
