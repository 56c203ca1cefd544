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

int ObjectMask(const SObjectState& from, const SObjectState& to)
{
    int bits = 0;
    if (from.m_animation != to.m_animation)
        bits |= 0x001;
    if (from.m_direction != to.m_direction)
        bits |= 0x002;
    if (from.m_frame != to.m_frame)
        bits |= 0x004;
    if (from.m_x != to.m_x || from.m_y != to.m_y)
        bits |= 0x008;
    if (from.m_values[0] != to.m_values[0])
        bits |= 0x010;
    if (from.m_values[1] != to.m_values[1])
        bits |= 0x020;
    if (from.m_values[2] != to.m_values[2])
        bits |= 0x040;
    if (from.m_type != to.m_type)
        bits |= 0x100;
    if (from.m_hSprite != to.m_hSprite || from.m_extraInventoryId != to.m_extraInventoryId ||
        from.m_inventoryId != to.m_inventoryId)
        bits |= 0x200;
    if (from.m_values[3] != to.m_values[3] || from.m_values[4] != to.m_values[4])
        bits |= 0x400;
    return bits;
}

int ItemMask(const SItemInfo& from, const SItemInfo& to)
{
    int bits = 0;
    if (from.m_specialCount == 0 && to.m_specialCount > 0 && to.m_pSpecials != nullptr &&
        (to.m_flags & ITEM_SPECIALS_ALLOWED) != 0)
        bits |= 0x001;
    if (from.m_quantity != to.m_quantity)
        bits |= 0x002;
    if (from.m_values[0] != to.m_values[0])
        bits |= 0x004;
    if (from.m_values[1] != to.m_values[1])
        bits |= 0x008;
    if (from.m_inventoryId != to.m_inventoryId)
        bits |= 0x010;
    if (from.m_flags != to.m_flags)
        bits |= 0x020;
    if (from.m_techIndex != to.m_techIndex)
        bits |= 0x040;
    if (from.m_values[2] != to.m_values[2])
        bits |= 0x100;
    return bits;
}

// The common start of both writers: the changed fields join the caller's mask
// (without the 0x80 flag, and even when nothing goes), then the mask bytes and
// the number. Returns the mask with 0x80 as written, or -1 when nothing is to be
// written.
int WriteDeltaHeader(CMsgBuffer& msg, int bits, int number, int force, int* changed)
{
    if (changed != nullptr)
        *changed |= bits;
    if (bits & 0xff00)
        bits |= 0x80;
    if ((bits & 0xff) == 0)
    {
        if (!force)
            return -1;
        msg.WriteByte(0);
        msg.WriteShort(number);
        return 0;
    }
    msg.WriteByte(bits & 0xff);
    if (bits & 0x80)
        msg.WriteByte((bits >> 8) & 0xff);
    msg.WriteShort(number);
    return bits;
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
    int written = WriteDeltaHeader(*this, ObjectMask(*from, *to), to->m_id, force, bits);
    if (written < 0)
        return 0;
    if (written & 0x001)
        WriteByte(to->m_animation);
    if (written & 0x002)
        WriteByte(to->m_direction);
    if (written & 0x004)
        WriteByte(to->m_frame);
    if (written & 0x008)
    {
        WriteShort(to->m_x);
        WriteShort(to->m_y);
    }
    if (written & 0x010)
        WriteShort(to->m_values[0]);
    if (written & 0x020)
        WriteShort(to->m_values[1]);
    if (written & 0x040)
        WriteShort(to->m_values[2]);
    if (written & 0x100)
        WriteShort(to->m_type);
    if (written & 0x200)
    {
        WriteLong(to->m_hSprite);
        WriteShort(to->m_extraInventoryId);
        WriteShort(to->m_inventoryId);
    }
    if (written & 0x400)
    {
        WriteShort(to->m_values[3]);
        WriteShort(to->m_values[4]);
    }
    return 1;
}

int CMsgBuffer::WriteItemDelta(const SItemInfo* from, const SItemInfo* to, int force, int* bits)
{
    int written = WriteDeltaHeader(*this, ItemMask(*from, *to), to->m_number, force, bits);
    if (written < 0)
        return 0;
    if (written & 0x002)
        WriteLong(to->m_quantity);
    if (written & 0x004)
        WriteByte(to->m_values[0]);
    if (written & 0x008)
        WriteShort(to->m_values[1]);
    if (written & 0x010)
        WriteLong(to->m_inventoryId);
    if (written & 0x020)
        WriteLong(static_cast<int32_t>(to->m_flags));
    if (written & 0x100)
        WriteShort(to->m_values[2]);
    if (written & 0x040)
        WriteShort(to->m_techIndex);
    if (written & 0x001)
    {
        // The count is one byte, so a longer list is cut to what the byte can say
        // rather than leaving records the reader would take for the next delta.
        int count = to->m_specialCount < MAX_WIRE_SPECIALS ? to->m_specialCount : MAX_WIRE_SPECIALS;
        WriteByte(count);
        for (int i = 0; i < count; ++i)
        {
            const SRoleState& s = to->m_pSpecials[i];
            WriteByte(s.m_specialId);
            WriteShort(s.m_value);
            WriteShort(static_cast<int>(s.m_flags));
            if (s.m_flags & SPECIAL_WINDOW_FLAGS)
                WriteLong(s.m_window);
            if (s.m_flags & SPECIAL_EXTRA_FLAG)
                WriteShort(s.m_extra);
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
