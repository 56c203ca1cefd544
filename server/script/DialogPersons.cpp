// What the dialog server asks of the persons of the level: whether a speaker can
// talk, a listener's dialog and name, and the speaker's orders and talk partner.
#include "server/script/DialogServer.h"
#include "server/world/Person.h"

bool CBDialogServer::CanSpeak(int32_t speakerId)
{
    const CPerson* speaker = CPerson::FindById(speakerId);
    return speaker != nullptr && !speaker->m_isZombie && speaker->m_hp > 0;
}

const char* CBDialogServer::DialogNameOf(int32_t objectId)
{
    // Any person is a listener; one without a dialog finds no compiled file.
    const CPerson* person = CPerson::FindById(objectId);
    return person != nullptr ? person->m_dialogName.c_str() : nullptr;
}

const char* CBDialogServer::TechNameOfPerson(int32_t objectId)
{
    const CPerson* person = CPerson::FindById(objectId);
    return person != nullptr ? person->m_techName.c_str() : nullptr;
}

void CBDialogServer::StopSpeaker(int32_t speakerId)
{
    // The speaker stands still for the talk but keeps the partner it talks to.
    if (CPerson* speaker = CPerson::FindById(speakerId))
        speaker->StopActions(true);
}

void CBDialogServer::ReleaseTalkPartner(int32_t speakerId)
{
    if (CPerson* speaker = CPerson::FindById(speakerId))
        speaker->ReleaseTalkPartner();
}

int32_t CBDialogServer::TradeServicesOf(int32_t listenerId)
{
    const CPerson* person = CPerson::FindById(listenerId);
    return person != nullptr ? person->GetTradeServices() : 0;
}
