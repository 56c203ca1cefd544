// A client's rest and waking: while the party rests the game clock runs at the
// resting speed until the rest's alarm, which the per-frame bookkeeping watches.
#include "runtime/CVarList.h"
#include "server/core/ClientEvents.h"
#include "server/core/GameClock.h"
#include "server/core/GameServer.h"

namespace
{
constexpr float DEFAULT_RELAX_FACTOR = 60.0f;
}

void CGameServer::OnRestEvent(int32_t client, int32_t type, int32_t minutes)
{
    if (g_pGameClock == nullptr)
        return;
    if (type == CEVENT_WAKE)
    {
        // The rest's alarm stays: the bookkeeping drops it when it falls due, and
        // the next rest replaces it.
        g_pGameClock->SetSpeed(1.0f);
        return;
    }
    SClientSlot* slot = m_clients.Get(client);
    if (slot == nullptr)
        return;
    if (slot->m_restAlarm != -1)
    {
        g_pGameClock->RemoveAlarm(slot->m_restAlarm);
        slot->m_restAlarm = -1;
    }
    SGameTime span{};
    span.m_day = minutes / 1440;
    span.m_hour = minutes % 1440 / 60;
    span.m_minute = minutes % 60;
    SGameTime end{};
    g_pGameClock->GetTime(&end);
    g_pGameClock->Add(&end, &span);
    slot->m_restAlarm = g_pGameClock->AddAlarm(&end);
    g_pGameClock->SetSpeed(gv_relax_time_factor != nullptr ? gv_relax_time_factor->m_fValue
                                                           : DEFAULT_RELAX_FACTOR);
}
