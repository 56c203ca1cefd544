// The network client's handlers of server messages: each accepted packet's run of
// messages goes to the client library, the console and the name registry; the
// frames are rebuilt from deltas against the ring of received frames. What a
// client must not take from its server ends the connection.
#include "net/ClcMessages.h"
#include "net/NameRegistry.h"
#include "net/NetClient.h"
#include "net/PackedRecords.h"
#include "net/SvcMessages.h"
#include "runtime/Allocation.h"
#include "runtime/ArgList.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/HostLink.h"
#include "runtime/Services.h"
#include "runtime/TextCopy.h"
#include "runtime/api/CVarManager.h"
#include "runtime/api/ClientApi.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/LocationMap.h"

#include <cstring>

namespace
{
// Carries the traffic between the connection and the game library in both directions.
// ParseServerMessage reads one id after another from m_incoming and passes the longer jobs to the
// Handle functions and to ParseFrame. Entity records live in two rings, m_objectStates and
// m_itemStates; a frame in m_frames notes where its run starts and how long it is, and a later
// frame can name it as its base. A value that fails a check throws CException and leaves the
// packet partly read. WriteClientCommands and WriteInputCommand ask the game what is pending and
// write it as client messages.
constexpr int MAX_CLIENTS = 8;
// Sizes of the two static buffers in WriteClientCommands, and also the most bytes sent from each.
constexpr int ITEM_TRANSACTION_ROOM = 8448;
constexpr int ITEM_USING_ROOM = 8444;

// All-zero bases for entities of which nothing is known: a delta against them stands for the full
// record.
const SObjectState s_nullObject{};
const SItemInfo s_nullItem{};

// Overwritten by each SVC_MonsterStatistics message; the game is given pointers to these arrays,
// not to arrays of its own.
uint16_t s_monsterFirst[MONSTER_STATISTICS_ENTRIES];
uint16_t s_monsterSecond[MONSTER_STATISTICS_ENTRIES];

// Compares the whole first word, case included, so a longer word that merely begins with a or b
// does not match. A line without words gives false.
bool FirstWordIs(const char* line, const char* a, const char* b)
{
    CArgList args;
    args.Parse(line);
    return args.m_count >= 1 &&
           (std::strcmp(args.GetString(0), a) == 0 || std::strcmp(args.GetString(0), b) == 0);
}

// Folders inside the name are allowed, unlike in IsPlainLocationName: "steps\stone.wav" passes. A
// leading separator, a colon anywhere or two dots in a row anywhere fail, so "a..b" is refused
// too.
bool IsRelativeSoundName(const char* name)
{
    if (name[0] == '\0' || name[0] == '\\' || name[0] == '/' || std::strchr(name, ':') != nullptr)
        return false;
    return std::strstr(name, "..") == nullptr;
}
} // namespace

// Accepts a single path component of 1 to MAX_LOCATION_NAME characters. Separators are refused at
// any place, because HandleGameStatus passes the name on to the location map.
bool IsPlainLocationName(const char* name)
{
    const std::size_t length = std::strlen(name);
    if (length == 0 || length > CNetClient::MAX_LOCATION_NAME)
        return false;
    if (std::strpbrk(name, "\\/:") != nullptr)
        return false;
    return std::strstr(name, "..") == nullptr;
}

void CNetClient::HandleStuffText(const char* line)
{
    // Only the lines of the join download run; anything else a server might
    // send as a console line is ignored.
    if (!FirstWordIs(line, "cmd", "load_all") || g_pCmdSystem == nullptr)
        return;
    // The command runs from its own copy, so nothing that happens to the message's string storage
    // while it runs can change the text.
    char copy[CMsgBuffer::MAX_STRING + 1];
    CopyCut(copy, sizeof(copy), line);
    g_pCmdSystem->ExecuteCmd(copy, 0);
}

void CNetClient::HandleSyncCVar(const char* name, const char* value)
{
    // Replicated variables are known to the registry the moment they are
    // declared: a server may set those and nothing else.
    SText260 syncedName;
    SText260 syncedValue;
    // Walks the registry by index until GetSyncedVar reports the end. Without a registry the loop
    // does not run at all, and every variable is refused by the throw below.
    for (int i = 0; g_pNameRegistry != nullptr && g_pNameRegistry->GetSyncedVar(i, &syncedName, &syncedValue);
         ++i)
    {
        if (std::strcmp(syncedName.c_str(), name) == 0)
        {
            // The value set is the server's; syncedValue only receives what the registry call
            // returns. A replicated name without a variable manager is accepted and has no effect.
            if (g_pCVarManager != nullptr)
                g_pCVarManager->SetString(name, value, 0);
            return;
        }
    }
    throw CException("Client : the server set a variable that is not replicated");
}

// The text is an index and a name: "12 steps\stone.wav" registers that file under 12. The number
// is the server's choice and is passed along, so that later messages can refer to the sound by it.
void CNetClient::HandleSoundString(const char* text)
{
    CArgList args;
    args.Parse(text);
    if (args.m_count < 2)
        throw CException("Client : bad sound registration");
    const int index = args.GetInt(0);
    const char* name = args.GetString(1);
    if (index < 0 || !IsRelativeSoundName(name))
        throw CException("Client : bad sound registration");
    if (g_pNameRegistry != nullptr)
        g_pNameRegistry->RegisterSound(SText260(name), &index);
}

void CNetClient::HandleGameStatus()
{
    SSvcGameStatus status;
    ReadSvcGameStatus(m_incoming, &status);
    char location[260];
    // A null location becomes an empty one, which further down means that there is no location to
    // prepare.
    CopyCut(location, sizeof(location), status.location != nullptr ? status.location : "");
    // Both checks come before the first change of state, so a refused status leaves the client
    // number and the timeout count as they were.
    if (status.clientNumber < 0 || status.clientNumber >= MAX_CLIENTS)
        throw CException("Client : bad client number");
    if (location[0] != '\0' && !IsPlainLocationName(location))
        throw CException("Client : bad location name");
    m_timeoutCount = 0;
    m_clientNumber = status.clientNumber;
    const SClientApi& client = HostLinkClient();
    IClientGame* game = client.m_pGame;
    if (game != nullptr)
    {
        game->OnGameStatus();
        game->SetClientNumber(m_clientNumber);
    }
    // The game has its client number by now; a status without a location ends here.
    if (location[0] == '\0')
        return;
    // A client of a remote server loads the location itself.
    const SEngineApi* engine = GetHostLink().pEngineApi;
    if (sv_localhost != nullptr && sv_localhost->m_nValue == 0 && engine != nullptr &&
        engine->m_pLocation != nullptr)
        engine->m_pLocation->Load(location);
    if (game != nullptr)
        game->ShowText(HostLinkUiText(295));
    // Runs after the load above, so on a remote client the location map already holds the new
    // location.
    if (client.m_pfnPrepareLocation != nullptr)
        client.m_pfnPrepareLocation();
    if (game != nullptr)
        game->ShowText(HostLinkUiText(297));
}

void CNetClient::ParseServerMessage()
{
    CMsgBuffer& msg = m_incoming;
    // May be null. The cases read their payload before they test it, since skipping the read would
    // make the next id start in the middle of a message.
    IClientGame* game = HostLinkClient().m_pGame;
    for (;;)
    {
        // Tested again before each message, because the previous one may have changed the state or
        // refused the connection; what is left of the packet then goes unread.
        if (m_refused ||
            (m_state != NETCL_CONNECTED && m_state != NETCL_ACTIVE && m_state != NETCL_CONNECTING))
            return;
        const int id = msg.ReadByte();
        if (id == -1)
            return;
        // Ids that this client does not accept. They must end the parse: the length of their
        // payload is not known here, so the next message could not be found.
        if (id == SVC_Bad || id == SVC_TurnBaseMode || id == SVC_PersonString || id >= SVC_RemoveSound)
            throw CException("Client : ParseServerMessage : Illegible server message");
        switch (id)
        {
        case SVC_Nop:
        case SVC_PersonStatus:
            break;
        case SVC_Disconnect:
            // The connection is closed before the console hears of it, and the return drops the
            // rest of the packet.
            Disconnect();
            if (g_pCmdSystem != nullptr)
                g_pCmdSystem->ExecuteCmd("connection_error (Server quit.)", 1);
            return;
        case SVC_Reconnect:
            ClearGameState();
            // Connecting is one of the states the loop accepts, so the messages after this one in
            // the same packet are still handled.
            m_state = NETCL_CONNECTING;
            m_lastRetry = RETRY_AT_ONCE;
            break;
        case SVC_Print:
            // The text goes in as an argument, not as the format, so a percent sign in it prints
            // as itself.
            HostPrint("%s", msg.ReadString());
            break;
        case SVC_ClientInfo:
        {
            if (msg.BytesLeft() < 1)
                return;
            SClientInfo info{};
            // The sign carries a meaning: 3 brings the record of client 3, and -3 reports client 3
            // with a null record. The accepted range is -7 to 7.
            const int n = ReadSvcClientInfo(msg, &info);
            if (n < -(MAX_CLIENTS - 1) || n >= MAX_CLIENTS)
                throw CException("Client : bad client number");
            if (game != nullptr)
                game->SetClientInfo(n < 0 ? -n : n, n < 0 ? nullptr : &info);
            break;
        }
        case SVC_GameStatus:
            HandleGameStatus();
            break;
        case SVC_Frame:
            ParseFrame();
            break;
        case SVC_WeatherImmediate:
        {
            const int weather = ReadSvcWeatherImmediate(msg);
            if (game != nullptr)
                game->SetWeather(weather);
            break;
        }
        case SVC_GameTimeSync:
        {
            SGameTimeSync time{};
            ReadSvcGameTimeSync(msg, &time);
            if (game != nullptr)
                game->SyncGameTime(&time);
            break;
        }
        case SVC_DlgData:
        {
            SDialogState state;
            std::memset(&state, 0, sizeof(state));
            // False means more answers than the state has room for; the game then never sees the
            // partly filled record.
            if (!ReadSvcDlgData(msg, &state))
                throw CException("Client : too many dialog answers");
            if (game != nullptr)
                game->SetDialogData(&state);
            break;
        }
        case SVC_StuffText:
            HandleStuffText(msg.ReadString());
            break;
        case SVC_SpawnBaseline:
        {
            SObjectState state;
            int32_t nameId = 0;
            int32_t nameKind = 0;
            ReadSvcSpawnBaseline(msg, &state, &nameId, &nameKind);
            if (game != nullptr)
            {
                // The baseline is handed over before the object is placed. ParsePacketEntities
                // later asks the game for it when a frame has no nearer base.
                game->SetObjectBaseline(&state);
                game->PlaceObject(state.m_id, nameId, nameKind);
            }
            break;
        }
        case SVC_SpawnItemBaseline:
        {
            SItemInfo item{};
            if (!ReadSvcSpawnItemBaseline(msg, &item))
                throw CException("Client : bad item baseline");
            if (game != nullptr)
                game->SetItem(&item);
            // The record is local and what it owns is released here, so the game must have its own
            // copy of anything it keeps from SetItem.
            ReleaseItemSpecials(&item);
            break;
        }
        case SVC_SpawnQuestBaseline:
        {
            SDiaryQuest quest{};
            ReadSvcSpawnQuestBaseline(msg, &quest);
            if (game != nullptr)
                game->AddQuestBaseline(&quest);
            break;
        }
        case SVC_Zombies:
        {
            int32_t objectId = 0;
            int32_t flags = 0;
            // The list has no count in front: the reader returns false at its end.
            while (ReadSvcZombie(msg, &objectId, &flags))
            {
                if (game != nullptr)
                    game->RemoveObject(objectId, flags);
            }
            break;
        }
        case SVC_ItemZombies:
        {
            // With a count of 500 and 7 bytes left, the loop reads three numbers and stops at the
            // single byte that remains.
            const int count = ReadSvcItemZombieCount(msg);
            // The count comes from the server: no more numbers than the message holds.
            for (int i = 0; i < count && msg.BytesLeft() >= 2; ++i)
            {
                const int number = msg.ReadShort();
                if (game != nullptr)
                    game->RemoveItem(number);
            }
            break;
        }
        case SVC_RoleDataUpdate:
        {
            SRoleData data;
            int32_t containers[3] = {-1, -1, -1};
            ReadSvcRoleDataUpdate(msg, &data, containers);
            if (game != nullptr)
            {
                // The container numbers are set before the role data, and they are -1 unless the
                // message fills them in.
                game->SetContainers(containers[0], containers[1], containers[2]);
                game->SetRoleData(&data);
            }
            break;
        }
        case SVC_RoleStatesUpdate:
        {
            SRoleState states[SVC_MAX_LIST];
            const int count = ReadSvcRoleStatesUpdate(msg, states);
            // An empty list still reaches the game, as a count of 0 with a null pointer, so that
            // it can drop the states it had.
            if (game != nullptr)
                game->SetRoleStates(count, count > 0 ? states : nullptr);
            break;
        }
        case SVC_QuestUpdate:
        {
            const int count = ReadSvcQuestUpdateCount(msg);
            if (count <= 0)
                break;
            auto* block =
                static_cast<SDiaryQuest*>(SysAlloc(sizeof(SDiaryQuest) * static_cast<std::size_t>(count)));
            if (block == nullptr)
                throw CException("Client : out of memory for the diary");
            // Cleared first, so a field that ReadDiaryQuest does not fill is zero and not heap
            // contents.
            std::memset(block, 0, sizeof(SDiaryQuest) * static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                ReadDiaryQuest(msg, &block[i]);
            if (game != nullptr)
                game->UpdateQuests(count, block);
            // The block lives only for the call to UpdateQuests; the game may not keep the
            // pointer.
            SysFree(block);
            break;
        }
        case SVC_MonsterStatistics:
        {
            int n = 0;
            if (!ReadSvcMonsterStatistics(msg, &n, s_monsterFirst, s_monsterSecond))
                throw CException("Client : bad monster statistics");
            // Zero entries are not reported, so the game keeps the statistics it had.
            if (n != 0 && game != nullptr)
                game->SetMonsterStatistics(n, s_monsterFirst, s_monsterSecond);
            break;
        }
        case SVC_ActivizationMessage:
        {
            int32_t type = 0;
            int32_t argument = 0;
            ReadSvcActivizationMessage(msg, &type, &argument);
            if (game != nullptr)
                game->OnActivization(type, argument);
            break;
        }
        case SVC_AvailableDamage:
        {
            const int32_t value = ReadSvcAvailableDamage(msg);
            if (game != nullptr)
                game->SetAvailableDamage(value);
            break;
        }
        case SVC_BlowCounter:
        {
            const int value = msg.ReadByte();
            if (game != nullptr)
                game->SetBlowCounter(value);
            break;
        }
        case SVC_SFX:
        {
            const int code = msg.ReadByte();
            if (game != nullptr)
                game->PlaySfx(code);
            break;
        }
        case SVC_StatusString:
        {
            const char* text = msg.ReadString();
            if (game != nullptr)
                game->SetStatusText(text);
            break;
        }
        case SVC_CameraPosition:
        {
            int32_t x = 0;
            int32_t y = 0;
            ReadSvcCameraPosition(msg, &x, &y);
            if (game != nullptr)
                game->SetCameraPosition(x, y, 0);
            break;
        }
        case SVC_ClientFX:
        {
            SClientFX fx;
            while (ReadSvcClientFXRecord(msg, &fx))
            {
                if (game != nullptr)
                    game->AddClientFX(&fx);
            }
            break;
        }
        case SVC_SyncCVar:
        {
            char name[260];
            // Copied before the value is read, because the second ReadString may reuse the storage
            // of the first.
            CopyCut(name, sizeof(name), msg.ReadString());
            char value[CMsgBuffer::MAX_STRING + 1];
            CopyCut(value, sizeof(value), msg.ReadString());
            HandleSyncCVar(name, value);
            break;
        }
        case SVC_SoundString:
        {
            char text[CMsgBuffer::MAX_STRING + 1];
            CopyCut(text, sizeof(text), msg.ReadString());
            HandleSoundString(text);
            break;
        }
        default:
            break;
        }
    }
}

// Handles one frame message. A frame number of -1 as base means a full frame. Otherwise the base
// is looked up in the ring of 16 received frames, and the new frame is valid only if that slot
// still holds the named frame.
void CNetClient::ParseFrame()
{
    std::memset(&m_currentFrame, 0, sizeof(m_currentFrame));
    SSvcFrameHeader header;
    ReadSvcFrameHeader(m_incoming, &header);
    m_currentFrame.m_serverFrame = header.frame;
    m_currentFrame.m_deltaFrame = header.deltaFrame;
    IClientGame* game = HostLinkClient().m_pGame;
    if (game != nullptr)
        game->SetTurnBased(header.turnBased);
    const SReceivedFrame* old = nullptr;
    if (header.deltaFrame == -1)
        m_currentFrame.m_valid = 1;
    else
    {
        // Base 37 lies in slot 37 & 15 = 5. If frame 53 has come since, it has taken slot 5; the
        // numbers then differ and the new frame is marked invalid. Its entities are still read, so
        // that the next message starts in the right place.
        old = &m_frames[header.deltaFrame & 15];
        m_currentFrame.m_valid = old->m_serverFrame == header.deltaFrame ? 1 : 0;
    }
    ParsePacketEntities(old, &m_currentFrame);
    // Stored only after the entities are read: old points into this ring and can be the same slot,
    // for example for frame 53 against base 37. The run starts and counts are complete by now as
    // well.
    m_frames[header.frame & 15] = m_currentFrame;
    // The first valid frame completes the join; from then on WriteInputCommand acknowledges
    // frames.
    if (m_currentFrame.m_valid && m_state != NETCL_ACTIVE)
        m_state = NETCL_ACTIVE;
    if (game != nullptr)
        game->OnFrameReceived();
}

// Reads two lists, objects and then items, each in ascending number order and ended by -1. The old
// frame's run is walked alongside to find a base for each number. Entries the message does not
// name are passed over and not copied, so a frame's run holds just what was sent with it.
void CNetClient::ParsePacketEntities(const SReceivedFrame* old, SReceivedFrame* frame)
{
    IClientGame* game = HostLinkClient().m_pGame;
    // Objects.
    frame->m_objectCount = 0;
    frame->m_firstObject = m_objectStoreNext;
    {
        int oldIndex = 0;
        // With no old frame the count is 0, and the tests of oldIndex below keep oldEntry from
        // using the null pointer.
        const int oldCount = old != nullptr ? old->m_objectCount : 0;
        // Wraps round the ring by masking, which works only while STORE is a power of two.
        auto oldEntry = [&]() -> const SObjectState*
        { return &m_objectStates[(static_cast<uint32_t>(old->m_firstObject) + oldIndex) & (STORE - 1)]; };
        for (;;)
        {
            int bits = 0;
            const int number = m_incoming.ReadDeltaHeader(&bits);
            if (number == -1)
                break;
            // With old ids 3, 7, 9 and a message naming 7 and 8: 3 is passed over, 7 uses the old
            // entry, and 8 stops at 9 without a match and takes its base from the game.
            while (oldIndex < oldCount && oldEntry()->m_id < number)
                ++oldIndex;
            if (oldIndex < oldCount && oldEntry()->m_id == number)
            {
                DeltaObject(frame, number, oldEntry(), &bits);
                ++oldIndex;
                continue;
            }
            const SObjectState* base = nullptr;
            // In a delta frame the base is the object's present state, if the game has the object.
            // In a full frame, or for an object new to the game, it is the baseline. If there is
            // none, the all-zero record serves.
            if (game != nullptr)
                base = old != nullptr && game->HasObject(number) ? game->GetObjectState(number)
                                                                 : game->GetObjectBaseline(number);
            DeltaObject(frame, number, base != nullptr ? base : &s_nullObject, &bits);
        }
    }
    // Items.
    frame->m_itemCount = 0;
    frame->m_firstItem = m_itemStoreNext;
    {
        int oldIndex = 0;
        const int oldCount = old != nullptr ? old->m_itemCount : 0;
        auto oldEntry = [&]() -> const SItemInfo*
        { return &m_itemStates[(static_cast<uint32_t>(old->m_firstItem) + oldIndex) & (STORE - 1)]; };
        for (;;)
        {
            int bits = 0;
            const int number = m_incoming.ReadDeltaHeader(&bits);
            if (number == -1)
                break;
            while (oldIndex < oldCount && oldEntry()->m_number < number)
                ++oldIndex;
            if (oldIndex < oldCount && oldEntry()->m_number == number)
            {
                if (!DeltaItem(frame, number, oldEntry(), &bits))
                    throw CException("Client : bad item delta");
                ++oldIndex;
                continue;
            }
            // The item is not in the old run but the game knows it: a delta frame builds on its
            // present record, a full frame on its baseline.
            if (game != nullptr && game->HasItem(number))
            {
                const SItemInfo* base =
                    old != nullptr ? game->GetItem(number) : game->GetItemBaseline(number);
                if (!DeltaItem(frame, number, base != nullptr ? base : &s_nullItem, &bits))
                    throw CException("Client : bad item delta");
                continue;
            }
            // An item unknown to the game is read in full and given to SetItem instead of
            // UpdateItem. It takes no place in the ring and is not counted in the frame.
            SItemInfo item{};
            if (!m_incoming.ReadItemDelta(&item, &s_nullItem, &bits))
                throw CException("Client : bad item delta");
            item.m_number = number;
            if (game != nullptr)
                game->SetItem(&item);
            ReleaseItemSpecials(&item);
        }
    }
}

// Takes the next slot of the object ring, which overwrites the oldest entry, and counts it for the
// frame. ParsePacketEntities noted the start of the run beforehand, so start and count together
// describe it.
void CNetClient::DeltaObject(SReceivedFrame* frame, int number, const SObjectState* base, const int* bits)
{
    SObjectState* target = &m_objectStates[static_cast<uint32_t>(m_objectStoreNext) & (STORE - 1)];
    ++m_objectStoreNext;
    ++frame->m_objectCount;
    m_incoming.ReadObjectDelta(target, base, bits);
    // Set after the read, which fills the record from the base; the number in the delta header is
    // the one that counts.
    target->m_id = number;
    if (IClientGame* game = HostLinkClient().m_pGame)
        game->UpdateObject(target);
}

bool CNetClient::DeltaItem(SReceivedFrame* frame, int number, const SItemInfo* base, const int* bits)
{
    SItemInfo* target = &m_itemStates[static_cast<uint32_t>(m_itemStoreNext) & (STORE - 1)];
    // The base may be the entry about to be reused: read it aside first.
    SItemInfo result{};
    const int ok = m_incoming.ReadItemDelta(&result, base, bits);
    // The slot's former specials are released only now, after the base has been read. The
    // assignment then hands those of result to the slot, which owns them until it is used again;
    // that is why result is not released here, even when the read failed.
    ReleaseItemSpecials(target);
    *target = result;
    ++m_itemStoreNext;
    ++frame->m_itemCount;
    if (!ok)
        return false;
    target->m_number = number;
    if (IClientGame* game = HostLinkClient().m_pGame)
        game->UpdateItem(target);
    return true;
}

// Asks the game for each kind of pending request and writes those that exist. Some go into the
// channel's own message, m_channel.m_message, the others into the datagram of this call. The
// getters differ in how they say "nothing": -1, 0 or a zero length.
void CNetClient::WriteClientCommands(CMsgBuffer* datagram)
{
    IClientGame* game = HostLinkClient().m_pGame;
    if (game == nullptr)
        return;
    CMsgBuffer& reliable = m_channel.m_message;
    SAdvancedCommand command{};
    if (game->GetAdvancedCommand(&command) != 0)
        WriteClcAdvancedCommand(reliable, command);
    int32_t mode = 0;
    int32_t value = 0;
    // The client mode has no value for "nothing", so it goes out with each call.
    game->GetClientMode(&mode, &value);
    WriteClcClientMode(*datagram, mode, value);
    int v = game->GetGameState();
    // Here 0 is a real value and is sent; only -1 means that there is nothing to report.
    if (v != -1)
        WriteClcByte(reliable, CLC_GameState, v);
    v = game->GetCurrentWeapon();
    if (v != -1)
        WriteClcByte(reliable, CLC_CurrentWeapon, v);
    v = game->GetCurrentImpact();
    if (v != -1)
        WriteClcByte(reliable, CLC_CurrentImpact, v);
    if (game->IsWearQueryPending() != 0)
        WriteClcWearQuery(reliable);
    SRoleData changes;
    // Prepared before the game fills it in, so that words the game leaves alone have defined
    // contents.
    PrepareRoleData(&changes);
    if (game->GetRoleChanges(&changes) != 0)
        WriteRoleChanges(&reliable, &changes);
    v = game->GetDlgAck();
    // For the two dialog values, unlike the ones above, 0 means that nothing is pending.
    if (v != 0)
        WriteClcDlgAck(*datagram, v);
    v = game->GetDlgClick();
    if (v != 0)
        WriteClcDlgClick(*datagram, v);
    int32_t first = 0;
    int32_t second = 0;
    int32_t flag = 0;
    if (game->GetTransferAll(&first, &second, &flag) != 0)
        WriteClcTransferAll(*datagram, flag, first, second);
    // Static, as together they take 16892 bytes, which would otherwise lie on the stack. Each call
    // overwrites them.
    static uint8_t s_transaction[ITEM_TRANSACTION_ROOM];
    static uint8_t s_using[ITEM_USING_ROOM];
    // Reduced to the 16 bits the message can carry, then capped at the buffer size: a length of
    // 9000 is sent as 8448.
    int length = game->GetItemTransaction(s_transaction) & 0xffff;
    if (length != 0)
        WriteClcItemPayload(*datagram, CLC_ItemTransaction, s_transaction,
                            length < ITEM_TRANSACTION_ROOM ? length : ITEM_TRANSACTION_ROOM);
    length = game->GetItemUsing(s_using) & 0xffff;
    if (length != 0)
        WriteClcItemPayload(*datagram, CLC_ItemUsing, s_using,
                            length < ITEM_USING_ROOM ? length : ITEM_USING_ROOM);
}

// Writes at most one input event per call; type 0 means that the game has none. The third argument
// is always handed on, and WriteClcInputCmd drops it for types that do not carry it.
void CNetClient::WriteInputCommand(CMsgBuffer* datagram)
{
    IClientGame* game = HostLinkClient().m_pGame;
    if (game != nullptr)
    {
        SInputEvent event{};
        game->GetInputEvent(&event);
        if (event.m_type != 0)
            WriteClcInputCmd(*datagram, event.m_type, event.m_first, event.m_second, event.m_third);
    }
    // Does not depend on the game or on an event: an active client reports the number of its
    // latest frame with each call.
    if (m_state == NETCL_ACTIVE)
        WriteClcAckFrame(*datagram, m_currentFrame.m_serverFrame);
}
