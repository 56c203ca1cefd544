/*
 * Pins the byte layout of the messages between server and client, then reads written or hand-made
 * bytes back. The golden tests pass each writer through CheckGoldens, which compares the whole
 * buffer with hex text. The other tests cover the readers: role data in three forms, several
 * records in one buffer, bad counts, overlong names and payloads, and lists cut off by the end of
 * the packet. A message starts with an id byte, which the caller takes with ReadByte before it
 * calls the matching reader, so the hand-made inputs leave that byte out.
 */
#include "NetFixture.h"

#include "net/ClcMessages.h"
#include "net/MsgBuffer.h"
#include "net/PackedRecords.h"
#include "net/SvcMessages.h"
#include "runtime/api/Records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using nettest::FromHex;
using nettest::Hex;
using nettest::NewBuffer;

namespace
{
// One row of a golden table: the writer to run and the exact bytes it must leave, as hex text with
// the message id first.
struct SGolden
{
    // Used only in the failure text, to tell which row went wrong.
    const char* name;
    std::function<void(CMsgBuffer&)> write;
    std::string bytes;
};

// Gives each row a fresh buffer, so the expected bytes start at the message id and one wrong row
// cannot shift the next. The overflow check makes sure that the writer stayed within the buffer.
void CheckGoldens(const std::vector<SGolden>& cases)
{
    for (const SGolden& c : cases)
    {
        auto msg = NewBuffer();
        c.write(*msg);
        EXPECT_EQ(Hex(*msg), c.bytes) << c.name;
        EXPECT_EQ(msg->m_overflowed, 0) << c.name;
    }
}

// Each word holds its own index, so a byte in the golden strings tells which word was written
// there. For example, 2F in the hex is word 47.
SRoleData CountingRoleData()
{
    SRoleData data{};
    for (int i = 0; i < 71; ++i)
        data.m_words[i] = i;
    return data;
}

// A dialog with two answers. The slots not used stay zero from the braces, which matters because
// the round-trip test compares the whole structure with memcmp.
SDialogState SampleDialog()
{
    SDialogState state{};
    state.m_changed = 1;
    state.m_phraseId = 0x1234;
    state.m_answerCount = 2;
    state.m_answerIds[0] = 0x10;
    state.m_answerIds[1] = 0x20;
    state.m_listenerId = 0x55;
    state.m_tradeServices = 3;
    // The first byte is the number of placeholder bytes after it. They contain zeros, so they are
    // copied with memcpy; a string copy would stop after the "a". On the wire they become 04 61 00
    // 62 00.
    state.m_placeholders[0] = 4;
    std::memcpy(state.m_placeholders + 1, "a\0b\0", 4);
    std::strcpy(state.m_soundName, "hi");
    return state;
}

// An open quest with no stage. In its golden bytes the fields after the id are packed: the stage
// -1 appears as eleven one bits across F8 BF, and the order 2 sets the top bit of BF.
SDiaryQuest SampleQuest()
{
    SDiaryQuest quest{};
    quest.m_questId = 5;
    quest.m_stageId = -1;
    quest.m_order = 2;
    quest.m_cityId = 9;
    quest.m_opened.m_year = 1200;
    quest.m_opened.m_month = 3;
    quest.m_opened.m_day = 4;
    quest.m_opened.m_hour = 5;
    quest.m_opened.m_minute = 6;
    return quest;
}

// The 61 bytes of the short form for CountingRoleData. Widths differ by word: 07 takes one byte,
// 08 four, 09 and 0A two each. The jump from 2A to 2F means that words 43 to 46 do not travel, and
// nothing follows word 55.
const char* const kShortRoleBytes =
    "00 01 02 03 04 05 06 07 08 00 00 00 09 00 0A 00 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 "
    "19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 00 27 28 29 2A 00 00 00 2F 30 31 32 33 34 35 "
    "36 37";
// The 47 bytes of the changes form. Compared with the short form, words 7, 8 and 38 to 42 are left
// out as well.
const char* const kRoleChangeBytes =
    "00 01 02 03 04 05 06 09 00 0A 00 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C "
    "1D 1E 1F 20 21 22 23 24 25 2F 30 31 32 33 34 35 36 37";
} // namespace

TEST(CatalogueTest, ServerMessageGoldenBytes)
{
    SClientInfo info{};
    info.m_name.Assign("Bo");
    info.m_personId = 7;
    // The year 1234 is 0x04D2 and goes out low byte first as D2 04; the 1.0f at the end becomes 00
    // 00 80 3F.
    SGameTimeSync time{1234, 5, 6, 2, 13, 14, 15, 1, 1.0f};
    SObjectState object{};
    object.m_id = 4;
    object.m_x = 1;
    SItemInfo item{};
    item.m_number = 6;
    item.m_quantity = 1;
    SDiaryQuest child = SampleQuest();
    child.m_stageId = 3;
    // With this set the city byte is left out, so the stage ends after its four packed bytes,
    // while SampleQuest goes on with 09 and its opening date.
    child.m_noCity = 1;
    child.m_state = 1; // a stage carries no dates even when closed
    // The two lists are framed differently: zombies are pairs closed by FF FF, item zombies carry
    // a 16-bit count in front and have no end mark.
    int32_t zombieIds[] = {1, 2}, zombieFlags[] = {0x10, 0x20}, itemZombies[] = {7, 8};
    // Negative and high values show the widths: -2 travels as FE FF and 0x8001 as 01 80, while the
    // 5 between them and the last field takes four bytes.
    SRoleState state{4, -2, 0x8001, 5, 0xfffe};
    uint16_t first[6] = {1, 2, 3, 4, 5, 6}, second[3] = {7, 8, 9};
    // The flags choose which fields travel: 10 is 2 + 8, the value and the text, and 4 is the
    // second value. Written for client 3, the record aimed at client 5 is dropped, the one aimed
    // at 3 is kept, and so is the first, which names no target. An FF byte closes the list.
    SClientFX fx[3];
    fx[0].m_kind = 2, fx[0].m_flags = 10, fx[0].m_value = 0xec, fx[0].m_text.Assign("Bo");
    fx[1].m_kind = 0, fx[1].m_flags = 1, fx[1].m_x = 1, fx[1].m_y = 2, fx[1].m_targetClient = 5;
    fx[2].m_kind = 1, fx[2].m_flags = 4, fx[2].m_secondValue = 3, fx[2].m_targetClient = 3;

    // A client that leaves is sent as its negated number in one byte, so client 3 gives FD.
    CheckGoldens({
        {"Disconnect", [](CMsgBuffer& m) { WriteSvcDisconnect(m); }, "02"},
        {"Reconnect", [](CMsgBuffer& m) { WriteSvcReconnect(m); }, "03"},
        {"Print", [](CMsgBuffer& m) { WriteSvcPrint(m, "hi"); }, "04 68 69 00"},
        {"ClientInfo", [&](CMsgBuffer& m) { WriteSvcClientInfo(m, 3, info); }, "05 03 42 6F 00 07"},
        {"ClientInfo left", [](CMsgBuffer& m) { WriteSvcClientLeft(m, 3); }, "05 FD"},
        {"GameStatus", [](CMsgBuffer& m) { WriteSvcGameStatus(m, 5, 2, "loc"); },
         "07 02 00 00 00 05 00 00 00 02 00 6C 6F 63 00"},
        {"Frame", [](CMsgBuffer& m) { WriteSvcFrameHeader(m, 10, -1, 1); }, "08 0A 00 00 00 FF FF FF FF 01"},
        {"WeatherImmediate", [](CMsgBuffer& m) { WriteSvcWeatherImmediate(m, 3); }, "0A 03"},
        {"GameTimeSync", [&](CMsgBuffer& m) { WriteSvcGameTimeSync(m, time); },
         "0B D2 04 05 06 02 0D 0E 0F 01 00 00 80 3F"},
        {"DlgData", [](CMsgBuffer& m) { WriteSvcDlgData(m, SampleDialog()); },
         "0C 01 00 00 00 34 12 02 10 00 20 00 55 00 00 00 03 04 61 00 62 00 02 68 69"},
        {"StuffText", [](CMsgBuffer& m) { WriteSvcStuffText(m, "cmd"); }, "0D 63 6D 64 00"},
        {"SpawnBaseline", [&](CMsgBuffer& m) { WriteSvcSpawnBaseline(m, object, 2, 3); },
         "0F 08 04 00 01 00 00 00 02 00 00 00 03 00 00 00"},
        {"SpawnItemBaseline", [&](CMsgBuffer& m) { WriteSvcSpawnItemBaseline(m, item); },
         "10 02 06 00 01 00 00 00"},
        {"SpawnQuestBaseline", [](CMsgBuffer& m) { WriteSvcSpawnQuestBaseline(m, SampleQuest()); },
         "11 05 F8 BF 00 09 B0 04 03 04 05 06"},
        {"Zombies", [&](CMsgBuffer& m) { WriteSvcZombies(m, zombieIds, zombieFlags, 2); },
         "12 01 00 10 00 00 00 02 00 20 00 00 00 FF FF"},
        {"ItemZombies", [&](CMsgBuffer& m) { WriteSvcItemZombies(m, itemZombies, 2); },
         "13 02 00 07 00 08 00"},
        {"RoleStatesUpdate", [&](CMsgBuffer& m) { WriteSvcRoleStatesUpdate(m, &state, 1); },
         "15 01 04 FE FF 01 80 05 00 00 00 FE FF"},
        {"QuestUpdate", [&](CMsgBuffer& m) { WriteSvcQuestUpdate(m, &child, 1); }, "16 01 05 18 80 C0"},
        {"MonsterStatistics", [&](CMsgBuffer& m) { WriteSvcMonsterStatistics(m, 6, first, second); },
         "17 06 00 01 00 02 00 07 03 00 04 00 08 05 00 06 00 09"},
        {"ActivizationMessage", [](CMsgBuffer& m) { WriteSvcActivizationMessage(m, 2, 0x100); },
         "18 02 00 01 00 00"},
        {"AvailableDamage", [](CMsgBuffer& m) { WriteSvcAvailableDamage(m, 3, 9); }, "19 03 00 09 00"},
        {"BlowCounter", [](CMsgBuffer& m) { WriteSvcBlowCounter(m, 4); }, "1A 04"},
        {"SFX", [](CMsgBuffer& m) { WriteSvcSFX(m, 5); }, "1B 05"},
        {"StatusString", [](CMsgBuffer& m) { WriteSvcStatusString(m, "ok"); }, "1C 6F 6B 00"},
        {"CameraPosition", [](CMsgBuffer& m) { WriteSvcCameraPosition(m, -1, 300); }, "1D FF FF 2C 01"},
        {"ClientFX for client 3", [&](CMsgBuffer& m) { WriteSvcClientFX(m, fx, 3, 3); },
         "1E 02 0A EC 00 42 6F 00 01 04 03 00 FF"},
        {"SyncCVar", [](CMsgBuffer& m) { WriteSvcSyncCVar(m, "a", "1"); }, "1F 61 00 31 00"},
        {"SoundString", [](CMsgBuffer& m) { WriteSvcSoundString(m, "3 (a)"); }, "20 33 20 28 61 29 00"},
    });
}

TEST(CatalogueTest, ClientMessageGoldenBytes)
{
    SRoleData role = CountingRoleData();
    SAdvancedCommand command{1, 2, 3, 4, 5};
    SClcRFrame rframe{3, {1, 2}, {3, 4}};
    // The writer sends these bytes as they are, behind a 16-bit length: 11 00 for the 17 of a
    // transaction. ItemUsing takes just the first 13, so its length is 0D 00.
    const uint8_t transaction[17] = {1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 2, 3, 0, 0, 0, 4, 0, 0, 0};
    CheckGoldens({
        {"StringCmd", [](CMsgBuffer& m) { WriteClcStringCmd(m, "new"); }, "02 6E 65 77 00"},
        {"InputCmd type 3 carries no long", [](CMsgBuffer& m) { WriteClcInputCmd(m, 3, 1, 2, 5); },
         "03 03 01 00 02 00"},
        {"InputCmd type 2", [](CMsgBuffer& m) { WriteClcInputCmd(m, 2, 1, 2, 5); },
         "03 02 01 00 02 00 05 00 00 00"},
        {"RFrame", [&](CMsgBuffer& m) { WriteClcRFrame(m, rframe); }, "04 03 01 00 02 00 03 00 04 00"},
        {"AckFrame", [](CMsgBuffer& m) { WriteClcAckFrame(m, 7); }, "05 07 00 00 00"},
        {"DlgClick", [](CMsgBuffer& m) { WriteClcDlgClick(m, 8); }, "06 08 00 00 00"},
        {"DlgAck", [](CMsgBuffer& m) { WriteClcDlgAck(m, 9); }, "07 09 00 00 00"},
        {"ItemTransaction",
         [&](CMsgBuffer& m) { WriteClcItemPayload(m, CLC_ItemTransaction, transaction, 17); },
         "08 11 00 01 00 00 00 FF FF FF FF 02 03 00 00 00 04 00 00 00"},
        {"ItemUsing", [&](CMsgBuffer& m) { WriteClcItemPayload(m, CLC_ItemUsing, transaction, 13); },
         "09 0D 00 01 00 00 00 FF FF FF FF 02 03 00 00 00"},
        {"WearQuery", [](CMsgBuffer& m) { WriteClcWearQuery(m); }, "0A"},
        {"GameState", [](CMsgBuffer& m) { WriteClcByte(m, CLC_GameState, 1); }, "0B 01"},
        {"CurrentWeapon", [](CMsgBuffer& m) { WriteClcByte(m, CLC_CurrentWeapon, 2); }, "0C 02"},
        {"CurrentImpact", [](CMsgBuffer& m) { WriteClcByte(m, CLC_CurrentImpact, 3); }, "0D 03"},
        {"RoleDataUpdate", [&](CMsgBuffer& m) { WriteClcRoleDataUpdate(m, role); },
         std::string("0E ") + kShortRoleBytes},
        {"RoleChanges", [&](CMsgBuffer& m) { WriteClcRoleChanges(m, role); },
         std::string("0F ") + kRoleChangeBytes},
        {"ClientMode", [](CMsgBuffer& m) { WriteClcClientMode(m, 1, 2); }, "10 01 02 00 00 00"},
        {"TransferAll", [](CMsgBuffer& m) { WriteClcTransferAll(m, 1, 2, 3); },
         "11 01 02 00 00 00 03 00 00 00"},
        {"AdvancedCommand", [&](CMsgBuffer& m) { WriteClcAdvancedCommand(m, command); },
         "12 01 02 00 00 00 03 00 00 00 04 00 05 00"},
        {"SpawnClient", [&](CMsgBuffer& m) { WriteClcSpawnClient(m, 5, role); },
         std::string("13 05 00 00 00 ") + kShortRoleBytes},
    });
}

// Sends one set of role data through each form. The caller must run PrepareRoleData before
// ReadRoleData, because a short form leaves the words it lacks untouched.
TEST(CatalogueTest, RoleDataFormsCarryTheirWordsAndPrefillTheRest)
{
    SRoleData role = CountingRoleData();
    // Negative and wide values replace some of the counting ones, to show where a form keeps the
    // sign or the full 32 bits.
    role.m_words[7] = -3;
    role.m_words[50] = -4;
    role.m_words[44] = 0x0a0b0c0d;
    role.m_words[61] = 0x11223344;
    role.m_words[70] = 0x44332211; // bytes 282 and 283 do not travel

    struct Form
    {
        ERoleDataForm form;
        int size;
    } forms[] = {{ROLEDATA_FULL, ROLEDATA_FULL_SIZE},
                 {ROLEDATA_SHORT, ROLEDATA_SHORT_SIZE},
                 {ROLEDATA_CHANGES, ROLEDATA_CHANGES_SIZE}};
    for (const Form& f : forms)
    {
        auto msg = NewBuffer();
        WriteRoleData(*msg, role, f.form);
        EXPECT_EQ(msg->m_curSize, f.size);
        // Not initialised, so the words that are not in the message depend on PrepareRoleData
        // alone: it leaves 43 and 56 at -1 and the others checked below at 0.
        SRoleData back;
        PrepareRoleData(&back);
        ReadRoleData(*msg, &back, f.form);
        // Reader and writer must agree on the size, or a following message would start at the
        // wrong byte.
        EXPECT_EQ(msg->BytesLeft(), 0);
        EXPECT_EQ(back.m_words[9], 9);
        EXPECT_EQ(back.m_words[50], -4); // read signed
        if (f.form == ROLEDATA_FULL)
        {
            EXPECT_EQ(back.m_words[7], -3);
            EXPECT_EQ(back.m_words[44], 0x0a0b0c0d);
            EXPECT_EQ(back.m_words[61], 0x11223344);
            // The low half of 0x44332211; the upper half is zero because those two bytes never
            // arrive.
            EXPECT_EQ(back.m_words[70], 0x2211);
            EXPECT_EQ(back.m_words[59], 59);
        }
        else
        {
            // Both smaller forms lack these four words, so what is read here is the prefill and
            // not the values set above.
            EXPECT_EQ(back.m_words[43], -1);
            EXPECT_EQ(back.m_words[56], -1);
            EXPECT_EQ(back.m_words[44], 0);
            EXPECT_EQ(back.m_words[61], 0);
        }
        // The changes form also drops these words, and they come back as 0, even word 7, which was
        // sent as -3 in the full form.
        if (f.form == ROLEDATA_CHANGES)
        {
            EXPECT_EQ(back.m_words[7], 0);
            EXPECT_EQ(back.m_words[8], 0);
            EXPECT_EQ(back.m_words[38], 0);
            EXPECT_EQ(back.m_words[42], 0);
        }
    }
    // The message forms with their ids: 66 and 48 bytes.
    auto spawn = NewBuffer();
    // The 66 bytes are the id, a four-byte number and the 61 bytes of the short form; the 48 below
    // are the id and the 47 of the changes form.
    WriteClcSpawnClient(*spawn, 1, role);
    EXPECT_EQ(spawn->m_curSize, 66);
    auto changes = NewBuffer();
    WriteClcRoleChanges(*changes, role);
    EXPECT_EQ(changes->m_curSize, 48);
    auto update = NewBuffer();
    WriteSvcRoleDataUpdate(*update, role, 1, 2, 3);
    // Takes the message id, since the reader starts at the first byte after it.
    update->ReadByte();
    SRoleData back;
    int32_t containers[3];
    ReadSvcRoleDataUpdate(*update, &back, containers);
    EXPECT_EQ(containers[2], 3);
    // Word 43 arrives here, though the two smaller forms would have left it at -1.
    EXPECT_EQ(back.m_words[43], 43);
}

// Writes four records one after another into one buffer and reads them in the same order. A reader
// that took a byte too many or too few would spoil the ones after it.
TEST(CatalogueTest, ReadersGiveBackWhatWasWritten)
{
    auto msg = NewBuffer();
    SDiaryQuest quest = SampleQuest();
    // A closed quest carries a second date. The two differ only in the minute, 6 and 59, so mixing
    // them up would show.
    quest.m_state = 1;
    quest.m_closed = quest.m_opened;
    quest.m_closed.m_minute = 59;
    WriteDiaryQuest(*msg, quest);
    SDialogState dialog = SampleDialog();
    WriteDialogState(*msg, dialog);
    WriteSvcGameStatus(*msg, 5, 2, "loc");
    WriteClcInputCmd(*msg, 3, -1, 2, 0);

    SDiaryQuest q{};
    // No ReadByte comes first: WriteDiaryQuest and WriteDialogState write a bare record, while the
    // WriteSvc and WriteClc functions put an id in front.
    ReadDiaryQuest(*msg, &q);
    EXPECT_EQ(q.m_stageId, -1);
    EXPECT_EQ(q.m_cityId, 9);
    EXPECT_EQ(q.m_closed.m_minute, 59);
    EXPECT_EQ(q.m_opened.m_year, 1200);
    // Left uninitialised although the whole structure is compared below, so the reader has to fill
    // the unused slots too.
    SDialogState d;
    ASSERT_TRUE(ReadDialogState(*msg, &d));
    EXPECT_EQ(0, std::memcmp(&d, &dialog, sizeof(d)));
    EXPECT_EQ(msg->ReadByte(), SVC_GameStatus);
    SSvcGameStatus status;
    ReadSvcGameStatus(*msg, &status);
    EXPECT_EQ(status.protocol, 2);
    EXPECT_STREQ(status.location, "loc");
    EXPECT_EQ(msg->ReadByte(), CLC_InputCmd);
    SClcInputCmd input;
    ReadClcInputCmd(*msg, &input);
    EXPECT_EQ(input.first, -1);
    // Type 3 has no third number on the wire, and the reader reports -1 for it, not the 0 given to
    // the writer.
    EXPECT_EQ(input.third, -1);
    // Reading past the last byte gives -1, which shows that the four records used up the buffer
    // exactly.
    EXPECT_EQ(msg->ReadByte(), -1);
}

TEST(CatalogueTest, CountsThatDoNotFitTheirRecordsAreRejected)
{
    // 41 answers would run past the 40 slots; a count cut off is no count.
    for (const char* dialog : {"01 00 00 00 34 12 29", "01 00 00 00 34 12"})
    {
        // The bytes start after the message id. The first row is complete up to its count, 0x29 =
        // 41; the second ends just before the count.
        auto msg = FromHex(dialog);
        SDialogState state;
        EXPECT_FALSE(ReadSvcDlgData(*msg, &state)) << dialog;
    }
    uint16_t first[128], second[128];
    // 81 00 is 129, one more than the arrays hold, and FF FF must not slip through as a negative
    // number. The empty text has no count to read.
    for (const char* stats : {"81 00", "FF FF", ""})
    {
        auto msg = FromHex(stats);
        int n = 0;
        EXPECT_FALSE(ReadSvcMonsterStatistics(*msg, &n, first, second)) << stats;
    }
    // The whole table: 128 records of 3 bytes.
    auto msg = NewBuffer();
    uint16_t values[128] = {}, seconds[128] = {};
    values[127] = 0x1234;
    seconds[127] = 9;
    WriteSvcMonsterStatistics(*msg, 128, values, seconds);
    EXPECT_EQ(msg->m_curSize, 1 + 2 + 128 * 3);
    msg->ReadByte();
    int n = 0;
    ASSERT_TRUE(ReadSvcMonsterStatistics(*msg, &n, first, second));
    EXPECT_EQ(n, 128);
    EXPECT_EQ(first[127], 0x1234);
    EXPECT_EQ(second[127], 9);
}

TEST(CatalogueTest, ClientInfoNamesAreCutAndDeparturesCarryNoRecord)
{
    auto msg = NewBuffer();
    SClientInfo info{};
    std::string longName(300, 'n');
    // The record is put together by hand, without an id, so that the name can be longer than its
    // field.
    msg->WriteByte(3);
    msg->WriteString(longName.c_str());
    msg->WriteByte(-2);
    WriteSvcClientLeft(*msg, 3);
    SClientInfo out{};
    EXPECT_EQ(ReadSvcClientInfo(*msg, &out), 3);
    // The name is cut to 259 characters, but the reader must still pass over the rest of the 300.
    // Otherwise the person id after it would be read from the letters.
    EXPECT_EQ(out.m_name.m_length, 259u);
    EXPECT_EQ(out.m_personId, -2);
    EXPECT_EQ(msg->ReadByte(), SVC_ClientInfo);
    // The negative number marks a departure. The reader returns at once and does not look for a
    // name or a person id.
    EXPECT_EQ(ReadSvcClientInfo(*msg, &info), -3);
}

TEST(CatalogueTest, ListsEndAtTheirMarkOrAtTheEndOfThePacket)
{
    SClientFX fx[2];
    // The first record carries a value and no text, the second a text and no value, so each leaves
    // a field of the other alone.
    fx[0].m_kind = 1, fx[0].m_flags = 2, fx[0].m_value = 5;
    fx[1].m_kind = 3, fx[1].m_flags = 8, fx[1].m_text.Assign("t");
    auto msg = NewBuffer();
    WriteSvcClientFX(*msg, fx, 2, 0);
    msg->ReadByte();
    // Declared outside the loop, so one record serves each call and the caller sees fields left
    // from the one before. A caller should look at the flags before it uses a field.
    SClientFX record;
    int count = 0;
    while (ReadSvcClientFXRecord(*msg, &record))
        ++count;
    EXPECT_EQ(count, 2);
    // The record is reused: fields the second one does not name keep the first's.
    EXPECT_EQ(record.m_value, 5);
    EXPECT_STREQ(record.m_text.c_str(), "t");

    // This list has no FF FF at its end. It holds one whole pair and then an id without flags, so
    // the third call meets the end of the packet and must return false.
    auto zombies = FromHex("01 00 10 00 00 00 02 00");
    int32_t id, flags;
    EXPECT_TRUE(ReadSvcZombie(*zombies, &id, &flags));
    EXPECT_TRUE(ReadSvcZombie(*zombies, &id, &flags)); // cut: the flags read -1
    EXPECT_EQ(flags, -1);
    EXPECT_FALSE(ReadSvcZombie(*zombies, &id, &flags));
    // A count of FF FF must come out as 0 and not as 65535 items to read.
    auto items = FromHex("FF FF");
    EXPECT_EQ(ReadSvcItemZombieCount(*items), 0);
}

TEST(CatalogueTest, LongItemPayloadsAreCutAndTheNextMessageStillReads)
{
    auto msg = NewBuffer();
    // More than the 1440 bytes that the receiving buffer holds. The fill value 0xab makes it
    // visible if a later read lands inside the payload.
    std::vector<uint8_t> payload(2000, 0xab);
    WriteClcItemPayload(*msg, CLC_ItemTransaction, payload.data(), 2000);
    WriteClcAckFrame(*msg, 42);
    msg->ReadByte();
    uint8_t kept[1440];
    EXPECT_EQ(ReadClcItemPayload(*msg, kept, sizeof(kept)), 1440);
    EXPECT_EQ(kept[1439], 0xab);
    // Finding the next id here proves that no leftover payload byte stands between the two
    // messages.
    EXPECT_EQ(msg->ReadByte(), CLC_AckFrame);
    EXPECT_EQ(ReadClcLong(*msg), 42);

    // A length of 0 followed by one byte of whatever comes next. The reader must take the length
    // and leave the 05 unread.
    auto empty = FromHex("00 00 05");
    EXPECT_EQ(ReadClcItemPayload(*empty, kept, sizeof(kept)), 0);
    EXPECT_EQ(empty->ReadByte(), 5);
}
