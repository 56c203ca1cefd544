// A packet from a peer parsed as a run of messages: the first byte chooses server
// messages (even) or client messages (odd); every reader of the catalogue meets
// whatever the bytes say, the way the client and the server parse them.
#include "host/DefaultAllocator.h"
#include "net/ClcMessages.h"
#include "net/MsgBuffer.h"
#include "net/OutOfBand.h"
#include "net/PackedRecords.h"
#include "net/SvcMessages.h"
#include "runtime/api/Records.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
// Runs a packet's bytes through the message readers in the order the bytes dictate. Both parse
// functions loop in the same way: read an id, let the matching case consume that message's
// payload, and go on with the next id. Nothing marks where a message ends, so each case must
// consume exactly its own payload or the following bytes are taken for ids. The entry point fills
// one reused buffer, picks the parser by the first byte, then rewinds the buffer for the
// out-of-band reader.
void ParseServerMessages(CMsgBuffer& msg)
{
    static SRoleState s_states[SVC_MAX_LIST];
    static uint16_t s_first[MONSTER_STATISTICS_ENTRIES], s_second[MONSTER_STATISTICS_ENTRIES];
    for (;;)
    {
        int id = msg.ReadByte();
        switch (id)
        {
        // These ids carry no payload here, so the next byte is already the next id.
        case SVC_Nop:
        case SVC_PersonStatus:
        case SVC_Disconnect:
        case SVC_Reconnect:
            break;
        case SVC_Print:
        case SVC_StuffText:
        case SVC_StatusString:
        case SVC_SoundString:
            msg.ReadString();
            break;
        case SVC_ClientInfo:
        {
            SClientInfo info{};
            ReadSvcClientInfo(msg, &info);
            break;
        }
        case SVC_GameStatus:
        {
            SSvcGameStatus status;
            ReadSvcGameStatus(msg, &status);
            break;
        }
        case SVC_Frame:
        {
            SSvcFrameHeader header;
            ReadSvcFrameHeader(msg, &header);
            SObjectState base{}, object{};
            int bits = 0;
            // A frame holds two lists in a fixed order, objects and then items, each closed by a
            // header that gives -1. The base stays zeroed, so every delta is applied to an empty
            // state.
            while (msg.ReadDeltaHeader(&bits) != -1)
                msg.ReadObjectDelta(&object, &base, &bits);
            SItemInfo zero{}, item{};
            while (msg.ReadDeltaHeader(&bits) != -1)
            {
                // After a failed delta the read position can no longer be relied on to stand at a
                // message boundary, so the rest of the packet is dropped.
                if (!msg.ReadItemDelta(&item, &zero, &bits))
                    return;
                // The same item is decoded into on the next pass, so its specials are released
                // first.
                ReleaseItemSpecials(&item);
            }
            break;
        }
        case SVC_WeatherImmediate:
            ReadSvcWeatherImmediate(msg);
            break;
        case SVC_GameTimeSync:
        {
            SGameTimeSync time;
            ReadSvcGameTimeSync(msg, &time);
            break;
        }
        case SVC_DlgData:
        {
            SDialogState state;
            // A dialog that cannot be read ends the packet, for the same reason as a failed item
            // delta.
            if (!ReadSvcDlgData(msg, &state))
                return;
            break;
        }
        case SVC_SpawnBaseline:
        {
            SObjectState state;
            int32_t x, y;
            ReadSvcSpawnBaseline(msg, &state, &x, &y);
            break;
        }
        case SVC_SpawnItemBaseline:
        {
            SItemInfo item{};
            // The release below is reached only after a successful read.
            if (!ReadSvcSpawnItemBaseline(msg, &item))
                return;
            ReleaseItemSpecials(&item);
            break;
        }
        case SVC_SpawnQuestBaseline:
        {
            SDiaryQuest quest{};
            ReadSvcSpawnQuestBaseline(msg, &quest);
            break;
        }
        case SVC_Zombies:
        {
            // The reader itself reports the end of the list, so the loop body has nothing to do.
            int32_t objectId, flags;
            while (ReadSvcZombie(msg, &objectId, &flags))
            {
            }
            break;
        }
        case SVC_ItemZombies:
            // The count is read once, when the loop starts, and a count of zero or less reads no
            // ids.
            for (int n = ReadSvcItemZombieCount(msg); n > 0; --n)
                msg.ReadShort();
            break;
        case SVC_RoleDataUpdate:
        {
            SRoleData data;
            int32_t containers[3];
            ReadSvcRoleDataUpdate(msg, &data, containers);
            break;
        }
        case SVC_RoleStatesUpdate:
            ReadSvcRoleStatesUpdate(msg, s_states);
            break;
        case SVC_QuestUpdate:
            for (int n = ReadSvcQuestUpdateCount(msg); n > 0; --n)
            {
                // Each quest starts zeroed, so no field is carried over from the quest before it.
                SDiaryQuest quest{};
                ReadDiaryQuest(msg, &quest);
            }
            break;
        case SVC_MonsterStatistics:
        {
            int n;
            // The two static arrays receive the entries and n their number; a false result ends
            // the packet.
            if (!ReadSvcMonsterStatistics(msg, &n, s_first, s_second))
                return;
            break;
        }
        case SVC_ActivizationMessage:
        {
            int32_t type, argument;
            ReadSvcActivizationMessage(msg, &type, &argument);
            break;
        }
        case SVC_AvailableDamage:
            ReadSvcAvailableDamage(msg);
            break;
        case SVC_BlowCounter:
        case SVC_SFX:
            msg.ReadByte();
            break;
        case SVC_CameraPosition:
        {
            int32_t x, y;
            ReadSvcCameraPosition(msg, &x, &y);
            break;
        }
        case SVC_ClientFX:
        {
            SClientFX fx;
            while (ReadSvcClientFXRecord(msg, &fx))
            {
            }
            break;
        }
        case SVC_SyncCVar:
        {
            // Two strings follow each other, name first, and both must be consumed to reach the
            // next id.
            SText260 name(msg.ReadString());
            msg.ReadString();
            break;
        }
        default:
            return; // the end of the packet, or an id no handler takes
        }
    }
}

// The client's side of the same loop. No reader's result is checked here, so a damaged payload
// ends the parse only once a later byte is not a listed id.
void ParseClientMessages(CMsgBuffer& msg)
{
    // The size is passed along with the buffer, which gives the item payload reader its limit of
    // 1440 bytes whatever length the packet claims.
    static uint8_t s_payload[1440];
    for (;;)
    {
        int id = msg.ReadByte();
        switch (id)
        {
        case CLC_Nop:
        case CLC_WearQuery:
            break;
        case CLC_StringCmd:
            msg.ReadString();
            break;
        case CLC_InputCmd:
        {
            SClcInputCmd cmd;
            ReadClcInputCmd(msg, &cmd);
            break;
        }
        case CLC_RFrame:
        {
            SClcRFrame frame;
            ReadClcRFrame(msg, &frame);
            break;
        }
        // These three messages have the same shape, a single long, and so share one reader.
        case CLC_AckFrame:
        case CLC_DlgClick:
        case CLC_DlgAck:
            ReadClcLong(msg);
            break;
        case CLC_ItemTransaction:
        case CLC_ItemUsing:
            ReadClcItemPayload(msg, s_payload, sizeof(s_payload));
            break;
        case CLC_GameState:
        case CLC_CurrentWeapon:
        case CLC_CurrentImpact:
            msg.ReadByte();
            break;
        case CLC_RoleDataUpdate:
        {
            SRoleData data;
            ReadClcRoleDataUpdate(msg, &data);
            break;
        }
        case CLC_RoleChanges:
        {
            SRoleData data;
            ReadClcRoleChanges(msg, &data);
            break;
        }
        case CLC_ClientMode:
        {
            int32_t mode, value;
            ReadClcClientMode(msg, &mode, &value);
            break;
        }
        case CLC_TransferAll:
        {
            SClcTransferAll transfer;
            ReadClcTransferAll(msg, &transfer);
            break;
        }
        case CLC_AdvancedCommand:
        {
            SAdvancedCommand command;
            ReadClcAdvancedCommand(msg, &command);
            break;
        }
        case CLC_SpawnClient:
        {
            int32_t spawnCount;
            SRoleData data;
            ReadClcSpawnClient(msg, &spawnCount, &data);
            break;
        }
        default:
            return;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static's initialiser runs on the first call only, so the allocator is created once, ahead
    // of the message buffer below.
    static bool s_ready = []
    {
        CreateDefaultAllocator();
        return true;
    }();
    (void)s_ready;
    // The extra 1 is the choosing byte: an input of MAX_SIZE + 1 bytes leaves a payload that just
    // fills the buffer.
    if (size == 0 || size > CMsgBuffer::MAX_SIZE + 1)
        return 0;
    static auto s_msg = std::make_unique<CMsgBuffer>();
    // The buffer is kept between inputs, so it is set up again before each payload is copied in.
    s_msg->Init(CMsgBuffer::MAX_SIZE);
    s_msg->SetData(data + 1, static_cast<int>(size - 1));
    if (data[0] & 1)
        ParseClientMessages(*s_msg);
    else
        ParseServerMessages(*s_msg);
    // The same bytes as an out-of-band packet's command line.
    s_msg->m_readCount = 0;
    // With the read position back at 0 this starts at the payload's first byte, wherever the
    // parser above stopped.
    ReadOutOfBandLine(*s_msg);
    return 0;
}
