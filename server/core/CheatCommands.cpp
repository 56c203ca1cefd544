// The console's commands for the hero and the players' persons: every spell for
// the players' persons.
#include "runtime/ArgList.h"
#include "runtime/Text260.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/MagicDataContainer.h"
#include "server/core/ClientSlots.h"
#include "server/core/CommandHandlers.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/world/Person.h"

#include <cstring>

namespace
{
// Sight effects, weapon shots and effect records live among the spells of the
// magic data but are nothing a person learns.
bool IsLearnableSpell(const char* techName)
{
    return std::strncmp(techName, "vis_", 4) != 0 && std::strncmp(techName, "wpn_", 4) != 0 &&
           std::strncmp(techName, "ef", 2) != 0;
}
} // namespace

namespace servercmd
{
// "use_all_magic": every living person of a client learns every spell.
void UseAllMagic(CArgList*)
{
    if (g_pGameServer == nullptr)
        return;
    CMagicDataContainer* magicData = g_pEngine != nullptr ? g_pEngine->m_pMagicData : nullptr;
    int32_t ids[CClientSlots::MAX_CLIENTS];
    const int32_t count = g_pGameServer->Clients().ListPersonIds(ids);
    for (int32_t i = 0; i < count; ++i)
    {
        CPerson* person = CPerson::FindById(ids[i]);
        if (person == nullptr || person->m_isZombie != 0 || magicData == nullptr)
            continue;
        for (int32_t magicId = 0;; ++magicId)
        {
            const char* techName = magicData->GetTechName(magicId);
            if (techName == nullptr)
                break;
            if (!IsLearnableSpell(techName))
                continue;
            SText260 name;
            name.Assign(techName);
            person->LearnSpell(name.c_str());
        }
    }
}
} // namespace servercmd
