// Requests of the clients and helpers of the world whose work belongs to the
// trade and item-use parts: today they change nothing.
#include "server/core/GameServer.h"

void CGameServer::RunTradeService(int32_t, int32_t, int32_t) {}

void CGameServer::TakeOffAndPay(int32_t, int32_t, int32_t) {}
