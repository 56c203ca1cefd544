// Requests of the clients and helpers of the world whose work belongs to the
// magic launch, trade, item-use and placement parts: today they change nothing.
#include "server/core/GameServer.h"

SCellPoint CGameServer::FindSpawnCell(int32_t x, int32_t y)
{
    // Every player arrives on the entrance cell itself until free cells are sought.
    return SCellPoint{x, y};
}

void CGameServer::PlaceFollowers(CPerson*, int32_t, int32_t, int32_t, int32_t) {}

CMagicObject* CGameServer::CastMagic(const char*, CPerson*, CServerObject*, int32_t, int32_t, int32_t,
                                     int32_t, int32_t)
{
    return nullptr;
}

void CGameServer::RunTradeService(int32_t, int32_t, int32_t) {}

void CGameServer::TakeOffAndPay(int32_t, int32_t, int32_t) {}

void CGameServer::PrepareItemUse(int32_t, int32_t) {}
