// What the dialog server asks of the persons of the level: whether a speaker can
// talk, a listener's dialog and name, and the speaker's orders and talk partner.
// The server object knows a person by its type bit and its life by its first
// state value; the person's own orders, partner, dialog name and trade services
// are not kept by the server object, so those answers are "none" here.
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/script/DialogServer.h"

namespace
{
CServerObject* PersonOf(int32_t id)
{
    CServerObject* object = g_pGameServer != nullptr ? g_pGameServer->Objects().Get(id) : nullptr;
    return object != nullptr && object->IsPerson() ? object : nullptr;
}
} // namespace

bool CBDialogServer::CanSpeak(int32_t speakerId)
{
    const CServerObject* speaker = PersonOf(speakerId);
    return speaker != nullptr && !speaker->m_isZombie && speaker->m_state.m_values[0] > 0;
}

const char* CBDialogServer::DialogNameOf(int32_t)
{
    return nullptr;
}

const char* CBDialogServer::TechNameOfPerson(int32_t objectId)
{
    const CServerObject* person = PersonOf(objectId);
    return person != nullptr ? person->m_techName.c_str() : nullptr;
}

void CBDialogServer::StopSpeaker(int32_t) {}

void CBDialogServer::ReleaseTalkPartner(int32_t) {}

int32_t CBDialogServer::TradeServicesOf(int32_t)
{
    return 0;
}
