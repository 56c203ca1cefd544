// The server table's operations on the open dialog. The record and the answers
// belong to the client whose person speaks; another client sees 700 zero bytes
// while the dialog is open, and its answer ends the conversation. Before Init and
// after Shutdown there is no dialog server, and nothing to see or answer.
#include "server/core/GameServer.h"
#include "server/script/DialogServer.h"

namespace
{
// Whether the client's person is that person (-1 is nobody's).
bool IsClientPerson(const CClientSlots& clients, int32_t client, int32_t personId)
{
    const SClientSlot* slot = clients.Get(client);
    return personId >= 0 && slot != nullptr && slot->m_personId == personId;
}
} // namespace

void CGameServer::GetDialogData(int32_t client, SDialogState* out)
{
    if (out == nullptr)
        return;
    if (g_pDialogServer == nullptr)
        *out = SDialogState{};
    else if (g_pDialogServer->IsOpen() && !IsClientPerson(m_clients, client, g_pDialogServer->GetSpeakerId()))
        *out = SDialogState{};
    else
        g_pDialogServer->GetState(out);
}

int32_t CGameServer::OnDialogClick(int32_t client, int32_t answer)
{
    if (g_pDialogServer == nullptr)
        return 0;
    if (IsClientPerson(m_clients, client, g_pDialogServer->GetSpeakerId()))
        return g_pDialogServer->Answer(static_cast<uint32_t>(answer));
    g_pDialogServer->CloseDialog();
    return 0;
}

void CGameServer::CloseDialog()
{
    if (g_pDialogServer != nullptr)
        g_pDialogServer->CloseDialog();
}

int32_t CGameServer::IsDialogOpen()
{
    return g_pDialogServer != nullptr ? g_pDialogServer->m_open : 0;
}

void CGameServer::AckDialogData(int32_t client)
{
    // Only the client that was shown the record as the speaker's takes it back;
    // after the dialog ended that is the client of its last speaker.
    if (g_pDialogServer != nullptr &&
        IsClientPerson(m_clients, client, g_pDialogServer->GetRecordSpeakerId()))
        g_pDialogServer->Acknowledge();
}

void CGameServer::DialogSay(int32_t phraseId)
{
    if (g_pDialogServer != nullptr)
        g_pDialogServer->Say(static_cast<uint32_t>(phraseId));
}

void CGameServer::DialogAddAnswer(int32_t answerId)
{
    if (g_pDialogServer != nullptr)
        g_pDialogServer->AddAnswer(static_cast<uint32_t>(answerId));
}

// The console's debug talk: client 0's person talks to object 0.
void CGameServer::TestDialog()
{
    const SClientSlot* slot = m_clients.Get(0);
    if (slot != nullptr && g_pDialogServer != nullptr)
        g_pDialogServer->StartDialog(slot->m_personId, 0);
}

void CGameServer::RequestDialogExit()
{
    if (g_pDialogServer != nullptr)
        g_pDialogServer->RequestClose();
}
