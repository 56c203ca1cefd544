/*
 * Checks the delta encoding of object and item states byte by byte, then decodes the same bytes
 * against the same base. A delta starts with a change mask and a 16-bit number, and the changed
 * fields follow in a fixed order. The mask's low byte keeps 0x80 as the sign that a second mask
 * byte follows, so mask 0x17E travels as FE 01. The header has to be read before the body, because
 * its mask tells the body reader which fields are present. A decoded item may own a list of
 * specials, which ReleaseItemSpecials gives back.
 */
#include "NetFixture.h"

#include "net/MsgBuffer.h"
#include "runtime/api/Records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using nettest::FromHex;
using nettest::Hex;
using nettest::NewBuffer;

namespace
{
SObjectState Object(int id)
{
    SObjectState s{};
    s.m_id = id;
    return s;
}

// Reads one delta back against the base the writer used.
SObjectState ReadBack(CMsgBuffer& msg, const SObjectState& base)
{
    int bits = 0;
    int number = msg.ReadDeltaHeader(&bits);
    SObjectState out{};
    msg.ReadObjectDelta(&out, &base, &bits);
    // The number travels in the header, not among the fields, so the caller has to put it into the
    // state.
    out.m_id = number;
    return out;
}
} // namespace

TEST(ObjectDeltaTest, GoldenBytesOfSingleChanges)
{
    struct Case
    {
        const char* what;
        // Applied to a copy of the base, so the expected bytes show what this one change costs.
        void (*change)(SObjectState&);
        // Mask, number 5 as 05 00, then the fields. Some bits cover a group: in the first row 0x08
        // stands for x and y together, so x = 100 sends 64 00 and the unchanged y still follows as
        // 00 00.
        const char* bytes;
    } cases[] = {
        {"x only", [](SObjectState& s) { s.m_x = 100; }, "08 05 00 64 00 00 00"},
        {"type only", [](SObjectState& s) { s.m_type = 2; }, "80 01 05 00 02 00"},
        {"extra inventory also sends sprite and inventory", [](SObjectState& s) { s.m_extraInventoryId = 7; },
         "80 02 05 00 00 00 00 00 07 00 00 00"},
        {"values 3 and 4", [](SObjectState& s) { s.m_values[4] = -2; }, "80 04 05 00 00 00 FE FF"},
        {"animation, direction, frame",
         [](SObjectState& s) { s.m_animation = 1, s.m_direction = 2, s.m_frame = 3; }, "07 05 00 01 02 03"},
        {"values 0 to 2", [](SObjectState& s) { s.m_values[0] = 1, s.m_values[1] = 2, s.m_values[2] = 3; },
         "70 05 00 01 00 02 00 03 00"},
    };
    for (const Case& c : cases)
    {
        SObjectState base = Object(5), next = Object(5);
        c.change(next);
        auto msg = NewBuffer();
        int bits = 0;
        EXPECT_EQ(msg->WriteObjectDelta(&base, &next, 0, &bits), 1) << c.what;
        EXPECT_EQ(Hex(*msg), c.bytes) << c.what;
        SObjectState back = ReadBack(*msg, base);
        // Compares the whole struct, so a field that changed by mistake shows up as well as one
        // that was lost.
        EXPECT_EQ(0, std::memcmp(&back, &next, sizeof(back))) << c.what;
    }
}

TEST(ObjectDeltaTest, EveryFieldGoesInTableOrderAndNarrowFieldsAreCut)
{
    SObjectState base = Object(9);
    SObjectState next = base;
    next.m_hSprite = 0x01020304;
    next.m_extraInventoryId = 5;
    next.m_inventoryId = 6;
    next.m_type = 7;
    next.m_x = 70000; // beyond 16 bits
    next.m_y = -3;
    next.m_frame = 8;
    next.m_animation = 300; // beyond 8 bits
    next.m_direction = 10;
    for (int i = 0; i < 5; ++i)
        next.m_values[i] = 11 + i;
    auto msg = NewBuffer();
    msg->WriteObjectDelta(&base, &next, 0, nullptr);
    // FF 07 is mask 0x77F plus the 0x80 marker. The fields follow in wire order, not in the order
    // set above: animation 300 = 0x12C keeps 2C, direction and frame take one byte each, x 70000 =
    // 0x11170 keeps 70 11, and the sprite goes as four bytes after values 0 to 2 and the type.
    EXPECT_EQ(Hex(*msg),
              "FF 07 09 00 2C 0A 08 70 11 FD FF 0B 00 0C 00 0D 00 07 00 04 03 02 01 05 00 06 00 0E 00 0F 00");
    SObjectState back = ReadBack(*msg, base);
    EXPECT_EQ(back.m_animation, 44);
    EXPECT_EQ(back.m_x, 70000 - 65536);
    // FD FF comes back as -3, so the 16-bit coordinates are sign-extended on reading.
    EXPECT_EQ(back.m_y, -3);
    EXPECT_EQ(back.m_hSprite, 0x01020304);
    EXPECT_EQ(back.m_values[4], 15);
}

TEST(ObjectDeltaTest, EqualStatesForcedAndUnforcedAndTheListEnd)
{
    SObjectState a = Object(5);
    auto msg = NewBuffer();
    // Without force, equal states write nothing at all, not even a header, and the result is 0.
    EXPECT_EQ(msg->WriteObjectDelta(&a, &a, 0, nullptr), 0);
    EXPECT_EQ(msg->m_curSize, 0);
    // With force the header goes out alone: an empty mask and the number, 00 05 00.
    EXPECT_EQ(msg->WriteObjectDelta(&a, &a, 1, nullptr), 1);
    msg->WriteDeltaListEnd();
    EXPECT_EQ(Hex(*msg), "00 05 00 00 FF FF");

    // Starts at a value other than 0, so the check below proves that the header read overwrites
    // it.
    int bits = 123;
    EXPECT_EQ(msg->ReadDeltaHeader(&bits), 5);
    EXPECT_EQ(bits, 0);
    // The marker is an empty mask with number FF FF, which reads as -1. A read past the end gives
    // -1 too, so a reader's loop stops the same way on a packet that lacks its marker.
    EXPECT_EQ(msg->ReadDeltaHeader(&bits), -1); // the end marker
    EXPECT_EQ(msg->ReadDeltaHeader(&bits), -1); // the end of the packet
    // No mask at all reads as no change.
    SObjectState out{};
    a.m_x = 4;
    msg->ReadObjectDelta(&out, &a, nullptr);
    EXPECT_EQ(out.m_x, 4);
}

TEST(ItemDeltaTest, FieldsGoInTheirOwnOrder)
{
    SItemInfo base{};
    base.m_number = 3;
    SItemInfo next = base;
    next.m_quantity = 0x11223344;
    next.m_values[0] = 0x1ff;  // u8
    next.m_values[1] = 0xfffe; // u16
    next.m_inventoryId = 6;
    next.m_flags = 0x40;
    next.m_values[2] = -2;     // s16
    next.m_techIndex = 0xabcd; // u16
    auto msg = NewBuffer();
    int bits = 0;
    EXPECT_EQ(msg->WriteItemDelta(&base, &next, 0, &bits), 1);
    // Seven changed fields give seven bits: 0x02 to 0x40 and 0x100. Bit 0x80 is left out because
    // the wire uses it as the marker, and 0x01 stays clear because no specials were gained.
    EXPECT_EQ(bits, 0x17e);
    EXPECT_EQ(Hex(*msg), "FE 01 03 00 44 33 22 11 FF FE FF 06 00 00 00 40 00 00 00 FE FF CD AB");

    int readBits = 0;
    EXPECT_EQ(msg->ReadDeltaHeader(&readBits), 3);
    SItemInfo out{};
    ASSERT_EQ(msg->ReadItemDelta(&out, &base, &readBits), 1);
    EXPECT_EQ(out.m_quantity, 0x11223344);
    // 0x1FF was cut to its low byte on the wire, so the receiver's value differs from the
    // sender's.
    EXPECT_EQ(out.m_values[0], 0xff);
    EXPECT_EQ(out.m_values[1], 0xfffe); // read unsigned
    EXPECT_EQ(out.m_values[2], -2);     // read signed
    EXPECT_EQ(out.m_techIndex, 0xabcd);
    EXPECT_EQ(out.m_pSpecials, nullptr);
}

TEST(ItemDeltaTest, GainedSpecialsTravelWithWindowAndExtraAsTheirFlagsSay)
{
    // Each record's flags choose its optional fields: 0x08 sends the window as four bytes, 0x200
    // the extra as two. The 77 in the first record and the 99 in the second are there to show that
    // they do not travel.
    SRoleState specials[2] = {{4, -5, 0x08, 0x01020304, 77}, {6, 7, 0x200, 99, 0x8001}};
    SItemInfo base{};
    base.m_number = 2;
    // The base has the flag already, so the flags field is unchanged and the mask holds the list
    // bit alone.
    base.m_flags = 0x200;
    SItemInfo next = base;
    next.m_specialCount = 2;
    next.m_pSpecials = specials;
    auto msg = NewBuffer();
    ASSERT_EQ(msg->WriteItemDelta(&base, &next, 0, nullptr), 1);
    // Mask 01, number 2, count 2. First record: id 04, value FB FF, flags 08 00, window 04 03 02
    // 01. Second record: id 06, value 07 00, flags 00 02, extra 01 80.
    EXPECT_EQ(Hex(*msg), "01 02 00 02 04 FB FF 08 00 04 03 02 01 06 07 00 00 02 01 80");

    int bits = 0;
    msg->ReadDeltaHeader(&bits);
    SItemInfo out{};
    ASSERT_EQ(msg->ReadItemDelta(&out, &base, &bits), 1);
    ASSERT_EQ(out.m_specialCount, 2);
    ASSERT_NE(out.m_pSpecials, nullptr);
    EXPECT_EQ(out.m_pSpecials[0].m_window, 0x01020304);
    // A field that was not sent gets a fixed default instead of the writer's value: -1 for the
    // extra, 0 for the window.
    EXPECT_EQ(out.m_pSpecials[0].m_extra, -1);
    EXPECT_EQ(out.m_pSpecials[1].m_window, 0);
    EXPECT_EQ(out.m_pSpecials[1].m_extra, 0x8001);
    EXPECT_EQ(out.m_pSpecials[0].m_value, -5);

    // A state decoded without a list gets its own copy of the base's list.
    SItemInfo again{};
    // An empty mask consumes no bytes, so this read works although the packet is already used up.
    int none = 0;
    ASSERT_EQ(msg->ReadItemDelta(&again, &out, &none), 1);
    ASSERT_NE(again.m_pSpecials, nullptr);
    EXPECT_NE(again.m_pSpecials, out.m_pSpecials);
    EXPECT_EQ(0, std::memcmp(again.m_pSpecials, out.m_pSpecials, 2 * sizeof(SRoleState)));
    // The two states own separate lists, so both have to be released; a shared pointer would be
    // freed twice here.
    ReleaseItemSpecials(&again);
    ReleaseItemSpecials(&out);
}

TEST(ItemDeltaTest, SpecialsAreSentOnlyWhenGainedAndAllowed)
{
    SRoleState specials[1] = {{1, 1, 0, 0, 0}};
    SItemInfo withList{};
    withList.m_number = 1;
    withList.m_flags = 0x200;
    withList.m_specialCount = 1;
    withList.m_pSpecials = specials;

    // The list changes while its count stays above 0: nothing is sent.
    SRoleState other[1] = {{2, 2, 0, 0, 0}};
    SItemInfo changed = withList;
    changed.m_pSpecials = other;
    auto msg = NewBuffer();
    // The list counts as gained when its count rises from 0. A count of 1 on both sides leaves the
    // mask empty even though the records differ.
    EXPECT_EQ(msg->WriteItemDelta(&withList, &changed, 0, nullptr), 0);

    // Gained, but the flags do not allow the list.
    SItemInfo base{};
    base.m_number = 1;
    SItemInfo notAllowed = withList;
    notAllowed.m_flags = 0;
    int bits = 0;
    msg->WriteItemDelta(&base, &notAllowed, 1, &bits);
    EXPECT_EQ(bits & 0x001, 0);
}

TEST(ItemDeltaTest, ACountCutOffByTheEndOfThePacketAbandonsTheDelta)
{
    SItemInfo base{};
    // Both packets have mask 01 and number 2. The first ends before the count; the second
    // announces 3 records but holds only the id and value of the first.
    for (const char* packet : {"01 02 00", "01 02 00 03 01 01 00"})
    {
        auto msg = FromHex(packet);
        int bits = 0;
        msg->ReadDeltaHeader(&bits);
        SItemInfo out{};
        int ok = msg->ReadItemDelta(&out, &base, &bits);
        if (std::string(packet) == "01 02 00")
        {
            // Without a count the reader reports failure and leaves no list behind, so there is
            // nothing to release on this path.
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(out.m_pSpecials, nullptr);
            EXPECT_EQ(out.m_specialCount, 0);
        }
        else
        {
            // A count that arrived is kept even when its records are cut short:
            // they read as -1 like every other value past the end.
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(out.m_specialCount, 3);
            EXPECT_EQ(out.m_pSpecials[2].m_specialId, -1);
            ReleaseItemSpecials(&out);
        }
    }
}
