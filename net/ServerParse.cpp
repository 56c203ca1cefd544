// The network server's parse of client messages: each sequenced packet's run of
// messages becomes calls of the server object, protocol console lines or changes
// of the connection.
#include "net/ClcMessages.h"
#include "net/NetServer.h"
#include "net/PackedRecords.h"
#include "runtime/FormatTemp.h"
#include "runtime/HostLink.h"
#include "runtime/Services.h"
#include "runtime/api/CmdSystem.h"
#include "runtime/api/IGameServer.h"

#include <cstring>

namespace
{
constexpr int ITEM_PAYLOAD_ROOM = 1440;

// The lines a client sends in the protocol; nothing else of a client's console
// line may run on the server.
const char* const kClientCommands[] = {
    "new",
    "fetch_sync_svars",
    "fetch_sounds",
    "fetch_baselines",
    "fetch_itembaselines",
    "fetch_questbaselines",
    "disconnect",
    "broadcast_print",
};

// Only the first word decides, and it must match exactly, including case; the arguments are left
// to the command itself. The whole line is parsed here, so index 0 is the command's name, while in
// the fetch steps index 0 is already the spawn count. A line without words is refused.
bool IsClientCommand(const char* line)
{
    CArgList args;
    args.Parse(line);
    if (args.m_count < 1)
        return false;
    for (const char* name : kClientCommands)
    {
        if (std::strcmp(args.GetString(0), name) == 0)
            return true;
    }
    return false;
}
} // namespace

// Works through m_netMessage until ReadByte returns -1. The loop finds the next message only by
// where the last one stopped reading, so a case must consume its whole payload even when there is
// no server object; otherwise leftover bytes would be taken for message ids.
void CNetServer::ParseClientMessage(SClientConnection* connection)
{
    CMsgBuffer& msg = m_netMessage;
    IGameServer* game = Game();
    const int client = ClientNumber(connection);
    for (;;)
    {
        const int id = msg.ReadByte();
        if (id == -1)
            return;
        // The length of an unknown message is unknown too, so the rest of the packet cannot be
        // interpreted and the connection is dropped.
        if (id == CLC_Bad || id > CLC_SpawnClient)
        {
            DropClient(connection);
            return;
        }
        switch (id)
        {
        case CLC_Nop:
            break;
        case CLC_StringCmd:
        {
            const char* text = msg.ReadString();
            // A line that is not on the list is passed over without a reply, and parsing goes on
            // behind it.
            if (IsClientCommand(text) && g_pCmdSystem != nullptr)
            {
                // The text lives in the reader's static buffer, which the line may
                // reuse while it runs.
                char line[CMsgBuffer::MAX_STRING + 1];
                std::strcpy(line, text);
                g_pCmdSystem->ExecuteCmd(line, 0);
            }
            // "disconnect" dropped the sender: nothing behind it is read.
            if (connection->m_connState == CONN_FREE)
                return;
            break;
        }
        case CLC_InputCmd:
        {
            SClcInputCmd cmd;
            ReadClcInputCmd(msg, &cmd);
            if (game != nullptr)
                game->OnClientEvent(client, cmd.type, cmd.first, cmd.second, cmd.third);
            break;
        }
        case CLC_RFrame:
            ParseRFrame(connection);
            break;
        case CLC_AckFrame:
            connection->m_lastAckFrame = ReadClcLong(msg);
            break;
        case CLC_DlgClick:
        {
            const int32_t answer = ReadClcLong(msg);
            if (game == nullptr)
                break;
            SDialogState state;
            std::memset(&state, 0, sizeof(state));
            game->GetDialogData(client, &state);
            // A click counts only while no dialog change is waiting for the client's
            // acknowledgement. Otherwise the answer could belong to a dialog the client saw before
            // the change.
            if (state.m_changed == 0)
                game->OnDialogClick(client, answer);
            break;
        }
        case CLC_DlgAck:
        {
            SDialogState state;
            std::memset(&state, 0, sizeof(state));
            if (game != nullptr)
                game->GetDialogData(client, &state);
            const int32_t marker = ReadClcLong(msg);
            // The client sends back the m_changed value it received. If the state is at 4 and a
            // late acknowledgement carries 3, it is ignored, and WriteClientStatus goes on sending
            // the newer dialog.
            if (game != nullptr && marker == state.m_changed)
                game->AckDialogData(client);
            break;
        }
        case CLC_ItemTransaction:
        case CLC_ItemUsing:
        {
            uint8_t payload[ITEM_PAYLOAD_ROOM];
            const int length = ReadClcItemPayload(msg, payload, ITEM_PAYLOAD_ROOM);
            // The payload has been read by now, so leaving here keeps the packet in step. An empty
            // or failed read reaches neither call.
            if (length <= 0 || game == nullptr)
                break;
            if (id == CLC_ItemTransaction)
                game->ExecuteItemTransaction(client, length, payload);
            else
                game->ExecuteItemUsing(client, length, payload);
            break;
        }
        case CLC_WearQuery:
            if (game != nullptr)
                game->OnWearQuery(client);
            break;
        case CLC_GameState:
        case CLC_CurrentWeapon:
        case CLC_CurrentImpact:
        {
            // The three messages have the same one-byte payload, so it is read once and the id
            // picks the call afterwards.
            const int value = msg.ReadByte();
            if (game == nullptr)
                break;
            if (id == CLC_GameState)
                game->SetClientGameState(client, value);
            else if (id == CLC_CurrentWeapon)
                game->SetCurrentWeapon(client, value);
            else
                game->SetCurrentImpact(client, value);
            break;
        }
        case CLC_RoleDataUpdate:
        {
            // A client may not rewrite its own person's values: the message is
            // read, so that the rest of the packet stays in step, and dropped.
            SRoleData ignored;
            ReadClcRoleDataUpdate(msg, &ignored);
            break;
        }
        case CLC_RoleChanges:
        {
            SRoleData changes;
            ReadClcRoleChanges(msg, &changes);
            if (game != nullptr)
                game->ApplyRoleChanges(client, &changes);
            break;
        }
        case CLC_ClientMode:
        {
            int32_t mode = 0;
            int32_t value = 0;
            ReadClcClientMode(msg, &mode, &value);
            if (game != nullptr)
                game->SetClientMode(client, mode, value);
            break;
        }
        case CLC_TransferAll:
        {
            SClcTransferAll transfer;
            ReadClcTransferAll(msg, &transfer);
            // The sender goes with it: whether it may reach both inventories is
            // the server object's to decide.
            if (game != nullptr)
                game->TransferAll(client, transfer.first, transfer.second, transfer.flag);
            break;
        }
        case CLC_AdvancedCommand:
        {
            SAdvancedCommand command;
            ReadClcAdvancedCommand(msg, &command);
            if (game != nullptr)
                game->ExecuteAdvancedCommand(client, &command);
            break;
        }
        case CLC_SpawnClient:
            ParseSpawnClient();
            break;
        default:
            break;
        }
    }
}

// Stores the parts of the client's frame message that its flags announce in the server object's
// record for that client. The message is read completely before the record is looked up, so a
// missing record costs only the data.
void CNetServer::ParseRFrame(SClientConnection* connection)
{
    SClcRFrame frame;
    ReadClcRFrame(m_netMessage, &frame);
    IGameServer* game = Game();
    int32_t* record = game != nullptr ? game->GetClientFrameRecord(ClientNumber(connection)) : nullptr;
    if (record == nullptr)
        return;
    if (frame.flags & 1)
    {
        record[0] = frame.first[0];
        record[1] = frame.first[1];
    }
    if (frame.flags & 2)
    {
        // This pair is stored in reverse: second[0] goes to index 3 and second[1] to index 2,
        // unlike the first pair, which keeps its order.
        record[3] = frame.second[0];
        record[2] = frame.second[1];
    }
}

// Ends the join: takes over the client's role data and marks the connection as spawned. It works
// on m_pCl, not on a connection passed in by ParseClientMessage.
void CNetServer::ParseSpawnClient()
{
    const int32_t spawnCount = m_netMessage.ReadLong();
    SClientConnection* connection = m_pCl;
    // A request that is repeated after spawning, or that names another spawn count, is not
    // accepted and changes nothing on the server.
    const bool accepted =
        connection != nullptr && connection->m_connState == CONN_CONNECTED && spawnCount == m_spawnCount;
    IGameServer* game = Game();
    SRoleData* block =
        accepted && game != nullptr ? game->GetClientRoleData(ClientNumber(connection)) : nullptr;
    if (block != nullptr)
        ReadRoleData(m_netMessage, block, ROLEDATA_SHORT);
    else
    {
        // The role data is still in the packet, so it is read into a throwaway record to bring the
        // reader to the next message.
        SRoleData ignored;
        PrepareRoleData(&ignored);
        ReadRoleData(m_netMessage, &ignored, ROLEDATA_SHORT);
    }
    if (!accepted)
        return;
    // The state changes before the command runs, so client_spawn already finds the connection
    // spawned. This also happens when the server object had no role data block to fill.
    connection->m_connState = CONN_SPAWNED;
    if (g_pCmdSystem != nullptr)
        g_pCmdSystem->ExecuteCmd(FormatTemp("client_spawn %d", ClientNumber(connection)), 1);
}
