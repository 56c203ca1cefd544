// The console's commands for the persons of the level: routes, a client's person,
// the ranged-attack switch, allies for the hero's party, the queued persons, and
// deleting or killing a person by its technical name.
#include "runtime/ArgList.h"
#include "server/core/ClientCalls.h"
#include "server/core/CommandHandlers.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/world/Person.h"
#include "server/world/PersonScript.h"

#include <cstdio>
#include <cstring>

namespace
{
// The type flag of a person deleted while it dies.
constexpr int32_t DELETED_PERSON_FLAG = 0x1000;

// The allies "add_ally" makes: kind 1, 2, anything else.
constexpr const char* ALLY_WARRIOR = "L0.M2_Grom";
constexpr const char* ALLY_MAGE = "L0.M7_Umran";
constexpr const char* ALLY_SHEEP = "L0.A40_Sheep1";
constexpr int32_t ALLY_RADIUS = 9;
constexpr int32_t ALLY_DELAY_MIN = 8000;
constexpr int32_t ALLY_DELAY_MAX = 12000;
constexpr int32_t CONTROL_COMPUTER = 2;

// The host's execution contexts "set_context" switches between.
constexpr int32_t EXEC_CLIENT = 0;
constexpr int32_t EXEC_SERVER = 1;

// The first person of the technical name, byte for byte, in ascending id order;
// bodies count too.
CPerson* FindAnyPersonByName(const char* techName)
{
    if (g_pGameServer == nullptr)
        return nullptr;
    for (int32_t id = g_pGameServer->GetFirstObjectId(); id >= 0; id = g_pGameServer->GetNextObjectId(id))
    {
        CPerson* person = CPerson::FindById(id);
        if (person != nullptr && std::strcmp(person->m_techName.c_str(), techName) == 0)
            return person;
    }
    return nullptr;
}

void PrintNotFound(const char* techName)
{
    ClientPrint("Персонаж \"%s\" не найден", techName);
}

void SetContext(int32_t context, int32_t priority)
{
    char line[32];
    std::snprintf(line, sizeof(line), "set_context %d", context);
    ExecuteServerLine(line, priority);
}
} // namespace

namespace servercmd
{
// "ap_set_route <id> <route type>".
void SetRoute(CArgList* args)
{
    if (CPerson* person = CPerson::FindById(args->GetInt(0)))
        person->SetRouteType(RouteTypeFromName(args->GetString(1)));
}

// "attach_to_person <client> <person id>": the client plays that person; a used
// slot takes only a person's id or -1.
void AttachToPerson(CArgList* args)
{
    if (g_pGameServer != nullptr)
        g_pGameServer->Clients().SetPersonId(args->GetInt(0), args->GetInt(1));
}

// "distance_attack <id> <value>".
void DistanceAttack(CArgList* args)
{
    if (CPerson* person = CPerson::FindById(args->GetInt(0)))
        person->m_distanceAttack = args->GetInt(1);
}

// "add_ally <kind> <x> <y>": a computer-controlled person of the hero's tribe on
// the cell, made at once in the server's context, who joins the hero's party.
void AddAlly(CArgList* args)
{
    if (args->m_count < 3 || g_pGameServer == nullptr)
        return;
    SetContext(EXEC_SERVER, 0);
    SPendingPerson record;
    const int32_t kind = args->GetInt(0);
    record.m_techName.Assign(kind == 1 ? ALLY_WARRIOR : kind == 2 ? ALLY_MAGE : ALLY_SHEEP);
    record.m_tribeName.Assign("hero");
    record.m_client = -1;
    record.m_controlMode = CONTROL_COMPUTER;
    record.m_cellX = args->GetInt(1);
    record.m_cellY = args->GetInt(2);
    record.m_radius = ALLY_RADIUS;
    record.m_routeType = RANDOM_RADIUS;
    record.m_delayMin = ALLY_DELAY_MIN;
    record.m_delayMax = ALLY_DELAY_MAX;
    int32_t id = -1;
    try
    {
        id = g_pGameServer->CreatePersonFromRecord(&record);
    }
    catch (...)
    {
        // The client's context comes back whatever became of the person.
        SetContext(EXEC_CLIENT, 1);
        throw;
    }
    CPerson* hero = CPerson::FindById(g_pGameServer->Clients().GetHeroId());
    if (id != -1 && hero != nullptr)
        hero->AddToParty(id);
    SetContext(EXEC_CLIENT, 1);
}

// "add_person": the persons scripts and summons asked for, in the order asked.
void AddPerson(CArgList*)
{
    if (g_pGameServer != nullptr)
        g_pGameServer->CreatePendingPersons();
}

// "del_person <tech_name>": the first person of the name dies as one deleted.
void DelPerson(CArgList* args)
{
    if (args->m_count != 1)
    {
        ClientPrint("usage: del_person tech_name");
        return;
    }
    CPerson* person = FindAnyPersonByName(args->GetString(0));
    if (person == nullptr)
    {
        PrintNotFound(args->GetString(0));
        return;
    }
    person->m_state.m_type |= DELETED_PERSON_FLAG;
    person->OnDied();
}

// "kill_person <tech_name>": the first person of the name loses its life, unless
// it is immortal.
void KillPerson(CArgList* args)
{
    if (args->m_count != 1)
        return;
    CPerson* person = FindAnyPersonByName(args->GetString(0));
    if (person == nullptr)
    {
        PrintNotFound(args->GetString(0));
        return;
    }
    person->SetHP(0);
}
} // namespace servercmd
