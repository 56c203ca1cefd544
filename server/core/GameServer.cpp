#include "server/core/GameServer.h"

#include "runtime/api/Records.h"
#include "server/core/ClientCalls.h"

#include <cstring>

CGameServer::CGameServer() = default;
CGameServer::~CGameServer() = default;

void CGameServer::Init()
{
    if (m_initialised)
        return;
    m_turnBased = 0;
    m_initialised = 1;
}

void CGameServer::Shutdown()
{
    if (!m_initialised)
        return;
    m_initialised = 0;
}

void CGameServer::Frame()
{
}

int32_t CGameServer::GetObjectFlags(int32_t)
{
    return 0;
}

void CGameServer::ResetGame()
{
}

void CGameServer::SpawnClient(int32_t)
{
}

int32_t* CGameServer::GetClientFrameRecord(int32_t)
{
    return nullptr;
}

void CGameServer::PollCameraPosition(int32_t* xy, int32_t)
{
    xy[0] = -1;
    xy[1] = -1;
}

int32_t CGameServer::IsTurnBased()
{
    return m_turnBased;
}

int32_t CGameServer::ListZombieObjects(int32_t*)
{
    return 0;
}

void CGameServer::ClientDisconnect(int32_t)
{
}

void CGameServer::EnterLevel(const char*, int32_t)
{
}

void CGameServer::UnloadLevel()
{
}

int32_t CGameServer::GetObjectNameId(int32_t)
{
    return -1;
}

int32_t CGameServer::GetObjectNameKind(int32_t)
{
    return -1;
}

int32_t CGameServer::GetObjectCount()
{
    return 0;
}

void CGameServer::OnClientEvent(int32_t, int32_t, int32_t, int32_t, int32_t)
{
}

int32_t CGameServer::GetObjectStates(int32_t, SObjectState*)
{
    return 0;
}

SObjectState* CGameServer::GetObjectState(int32_t)
{
    return nullptr;
}

int32_t CGameServer::ClientConnect(int32_t, const char* name, const char* address)
{
    ClientPrint("%s connected %s", name ? name : "", address ? address : "");
    return 1;
}

int32_t CGameServer::GetClientInfo(int32_t, SClientInfo*)
{
    return 0;
}

SRoleData* CGameServer::GetClientRoleData(int32_t)
{
    return nullptr;
}

int32_t CGameServer::PollSfx(int32_t)
{
    return -1;
}

int32_t CGameServer::PollBlowCounter(int32_t, int32_t*)
{
    return 0;
}

void CGameServer::SetClientMode(int32_t, int32_t, int32_t)
{
}

void CGameServer::GetClientInventories(int32_t, int32_t* first, int32_t* second, int32_t* third)
{
    *first = *second = *third = -1;
}

void CGameServer::ExecuteAdvancedCommand(int32_t, SAdvancedCommand*)
{
}

int32_t CGameServer::TransferAll(int32_t, int32_t, int32_t)
{
    return 0;
}

CVarTable* CGameServer::GetVariables()
{
    return nullptr;
}

void CGameServer::TestWeather()
{
}

int32_t CGameServer::PollActivizationMessages(int32_t, int32_t*, int32_t*)
{
    return 0;
}

int32_t CGameServer::PollAvailableDamage(int32_t, int32_t*)
{
    return 0;
}

int32_t CGameServer::PollMonsterStatistics(int32_t, uint16_t*, uint16_t*)
{
    return 0;
}

int32_t CGameServer::GetQuestBaselines(SDiaryQuest*)
{
    return 0;
}

int32_t CGameServer::GetQuestUpdates(SDiaryQuest*)
{
    return 0;
}

int32_t CGameServer::PollRoleStates(int32_t, const SRoleState**, int32_t*)
{
    return 0;
}

void CGameServer::UpdateRoleData(int32_t, const SRoleData*)
{
}

void CGameServer::ApplyRoleChanges(int32_t, const SRoleData*)
{
}

int32_t CGameServer::PollRoleData(int32_t, SRoleData*)
{
    return 0;
}

void CGameServer::SetCurrentWeapon(int32_t, int32_t)
{
}

void CGameServer::SetCurrentImpact(int32_t, int32_t)
{
}

void CGameServer::SetClientGameState(int32_t, int32_t)
{
}

void CGameServer::OnWearQuery(int32_t)
{
}

int32_t CGameServer::UpdateWeather(const SGameTime*, int32_t* changed)
{
    if (changed)
        *changed = 0;
    return 0;
}

int32_t CGameServer::GetWeather()
{
    return 0;
}

void CGameServer::ForceGameTimeSync()
{
}

int32_t CGameServer::GetGameTimeSync(SGameTimeSync*)
{
    return 0;
}

void CGameServer::GetDialogData(int32_t, SDialogState* out)
{
    std::memset(out, 0, sizeof(*out));
}

int32_t CGameServer::OnDialogClick(int32_t, int32_t)
{
    return 0;
}

void CGameServer::CloseDialog()
{
}

int32_t CGameServer::IsDialogOpen()
{
    return 0;
}

void CGameServer::AckDialogData(int32_t)
{
}

void CGameServer::DialogSay(int32_t)
{
}

void CGameServer::DialogAddAnswer(int32_t)
{
}

void CGameServer::RequestDialogExit()
{
}

int32_t CGameServer::BuildItemList(int32_t, CObjectArray<SItemInfo>*)
{
    return 0;
}

int32_t CGameServer::GetItemBaseline(int32_t, int32_t, SItemInfo*)
{
    return 0;
}

int32_t CGameServer::GetItemCount()
{
    return 0;
}

int32_t CGameServer::GetItemCapacity()
{
    return 0;
}

void CGameServer::ExecuteItemTransaction(int32_t, int32_t, const uint8_t*)
{
}

void CGameServer::ExecuteItemUsing(int32_t, int32_t, const uint8_t*)
{
}

int32_t CGameServer::GetItemZombies(int32_t*)
{
    return 0;
}

void CGameServer::TestDialog()
{
}

int32_t CGameServer::GetFirstObjectId()
{
    return -1;
}

int32_t CGameServer::GetNextObjectId(int32_t)
{
    return -1;
}
