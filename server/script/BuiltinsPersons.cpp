// Family 04, persons: their role values by name, persons added by two calls, the
// hero's party and its orders, deletion, messages and skills.
#include "runtime/NameTable.h"
#include "runtime/PathComponent.h"
#include "runtime/api/RoleWords.h"
#include "runtime/api/VarTable.h"
#include "server/core/GameServer.h"
#include "server/core/LevelFile.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/RoleRules.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/script/BuiltinSupport.h"
#include "server/script/ScriptBuiltins.h"
#include "server/world/Person.h"
#include "server/world/PersonScript.h"

#include <cstdio>
#include <cstring>
#include <iterator>

// Lets scripts read and change persons by name, add new ones, and manage the hero's party. Adding
// a person takes two calls that share this record: RS_AddPerson_1 stores the route, radius and
// delays, then RS_AddPerson_2 fills in the name, cell and scripts and queues the whole record, so
// the first must run before the second. The parameter calls turn a word into a table row and
// switch on its kind, going to the role system or to the person itself. The party calls start from
// the hero and answer with places or store an order on a member. Every function checks its
// arguments first and answers 0.0 when they do not fit.
SPendingPerson g_scriptPerson;

// The index of the matching name is itself the command, so the order of the names has to follow
// the CMD_ALLY_ values: CMD_ALLY_WEAK_TARGET is found at index 2 and 2 is returned. The comparison
// is exact, and a null or unknown text gives CMD_ALLY_DO_NOT_FIGHT.
int32_t ParseAllyCommand(const char* text)
{
    static const char* const NAMES[] = {"CMD_ALLY_DO_NOT_FIGHT", "CMD_ALLY_ALL_TARGET",
                                        "CMD_ALLY_WEAK_TARGET",  "CMD_ALLY_HERO_DANGER",
                                        "CMD_ALLY_HERO_TARGET",  "CMD_ALLY_NOT_HERO_TARGET"};
    if (text == nullptr)
        return CMD_ALLY_DO_NOT_FIGHT;
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(NAMES) / sizeof(NAMES[0])); ++i)
        if (std::strcmp(text, NAMES[i]) == 0)
            return i;
    return CMD_ALLY_DO_NOT_FIGHT;
}

namespace
{
using namespace builtins;

// The parameters by name, in the order they are compared; an attribute's word in
// the role data, or -1 for the values that are not one.
enum EParameter
{
    PARAM_EXPERIENCE,
    PARAM_REPUTATION,
    PARAM_ATTRIBUTE,
    PARAM_MAXIMUM_LIFE,
    PARAM_LIFE,
    PARAM_ENERGY,
    // No row of the table uses this kind; it lets the switch in RS_GetPersonParameterI name every
    // enumerator.
    PARAM_NONE,
};
struct SParameter
{
    const char* m_name;
    EParameter m_kind;
    // Used in two ways: as an EAttribute when the value is read and as an index into the person's
    // m_words when it is set. Both numberings must therefore agree, and -1 must never reach either
    // use, which the PARAM_ATTRIBUTE case ensures.
    int32_t m_word;
};
// Names must match to the letter, capitals and the blank in MAXIMUM LIFE included. A new attribute
// needs only a row here; a new kind also needs its cases in the get and set functions.
constexpr SParameter PARAMETERS[] = {
    {"EXPERIENCE", PARAM_EXPERIENCE, -1},
    {"REPUTATION", PARAM_REPUTATION, -1},
    {"INTELLIGENCE", PARAM_ATTRIBUTE, ROLE_INTELLIGENCE},
    {"WISDOM", PARAM_ATTRIBUTE, ROLE_WISDOM},
    {"STRENGTH", PARAM_ATTRIBUTE, ROLE_STRENGTH},
    {"CONSTITUTION", PARAM_ATTRIBUTE, ROLE_CONSTITUTION},
    {"DEXTERITY", PARAM_ATTRIBUTE, ROLE_DEXTERITY},
    {"LUCK", PARAM_ATTRIBUTE, ROLE_LUCK},
    {"PERCEPTION", PARAM_ATTRIBUTE, ROLE_PERCEPTION},
    {"MAXIMUM LIFE", PARAM_MAXIMUM_LIFE, -1},
    {"LIFE", PARAM_LIFE, -1},
    {"ENERGY", PARAM_ENERGY, -1},
};

// The pointer leads into the constant table, so it stays valid and is not to be freed. Null means
// that no row has the name.
const SParameter* FindParameter(const char* name)
{
    for (const SParameter& parameter : PARAMETERS)
        if (std::strcmp(parameter.m_name, name) == 0)
            return &parameter;
    return nullptr;
}

// An unknown parameter name answers 0.0, the same as a value that is really zero, and is not
// reported here.
double Builtin_RS_GetPersonParameterI()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, -1))
        return 0.0;
    CPerson* person = RequirePerson("RS_GetPersonParameterI", TextArg(0));
    const SParameter* parameter = FindParameter(TextArg(1));
    if (person == nullptr || parameter == nullptr || g_pRoleSystem == nullptr)
        return 0.0;
    const int32_t id = person->m_state.m_id;
    int32_t current = 0;
    int32_t maximum = 0;
    switch (parameter->m_kind)
    {
    case PARAM_EXPERIENCE:
        return g_pRoleSystem->GetExperience(id);
    case PARAM_REPUTATION:
        return g_pRoleSystem->GetReputation(id);
    case PARAM_ATTRIBUTE:
        return g_pRoleSystem->GetAttribute(id, static_cast<EAttribute>(parameter->m_word));
    case PARAM_MAXIMUM_LIFE:
        // The role system fills current and maximum together; this case and the next each return
        // one of the pair.
        g_pRoleSystem->GetLifePoints(id, &current, &maximum);
        return maximum;
    case PARAM_LIFE:
        g_pRoleSystem->GetLifePoints(id, &current, &maximum);
        return current;
    case PARAM_ENERGY:
        g_pRoleSystem->GetEnergyPoints(id, &current, &maximum);
        return current;
    case PARAM_NONE:
        break;
    }
    return 0.0;
}

// Takes fewer parameters than the get function: EXPERIENCE and MAXIMUM LIFE end in the default
// case and change nothing. The result is 0.0 in every case.
double Builtin_RS_SetPersonParameterI()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, VAR_INT, -1))
        return 0.0;
    CPerson* person = RequirePerson("RS_SetPersonParameterI", TextArg(0));
    const SParameter* parameter = FindParameter(TextArg(1));
    if (person == nullptr || parameter == nullptr)
        return 0.0;
    const int32_t id = person->m_state.m_id;
    const int32_t value = g_scriptArgs[2].m_int;
    switch (parameter->m_kind)
    {
    case PARAM_REPUTATION:
        if (g_pRoleSystem != nullptr)
            g_pRoleSystem->SetReputation(id, value);
        break;
    case PARAM_ATTRIBUTE:
        // The rules object's setters keep a change pending for a player's own
        // choice of points; a script's change is the person's at once, within
        // the limits every attribute keeps.
        if (value >= 1 && value <= rules::MaxPrimaryValue())
        {
            // The word is written before Refresh, so that the role system works from the new
            // value. An attribute outside 1 to MaxPrimaryValue is dropped rather than clamped, and
            // the old one stays.
            person->m_role.m_words[parameter->m_word] = value;
            if (g_pRoleSystem != nullptr)
                g_pRoleSystem->Refresh(id);
        }
        break;
    case PARAM_LIFE:
        person->SetHP(value);
        break;
    case PARAM_ENERGY:
        person->m_mana = value;
        break;
    default:
        break;
    }
    return 0.0;
}

// Fills only the first half of the shared record; no person is queued until RS_AddPerson_2 runs.
double Builtin_RS_AddPerson_1()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, VAR_INT, VAR_INT, VAR_INT, -1))
        return 0.0;
    g_scriptPerson.m_routeType = RouteTypeFromName(TextArg(0));
    g_scriptPerson.m_routeName.Assign(TextArg(1));
    g_scriptPerson.m_radius = g_scriptArgs[2].m_int;
    g_scriptPerson.m_delayMin = g_scriptArgs[3].m_int;
    g_scriptPerson.m_delayMax = g_scriptArgs[4].m_int;
    g_scriptPerson.m_objectId = -1;
    g_scriptPerson.m_client = -1;
    g_scriptPerson.m_nameKind = 2;
    return 0.0;
}

// An empty dialog or inventory script is none; any other name becomes a file's.
bool IsNoneOrPlain(const char* name)
{
    return name[0] == '\0' || IsPlainPathComponent(name, MAX_NAME);
}

// Completes the shared record and queues it. The record is not cleared here, so the route, radius
// and delays in use are those the latest RS_AddPerson_1 left.
double Builtin_RS_AddPerson_2()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_INT, VAR_INT, VAR_STRING, VAR_STRING, VAR_STRING, VAR_STRING,
                         VAR_STRING, -1) ||
        g_pGameServer == nullptr)
        return 0.0;
    const char* techName = TextArg(0);
    const char* dialog = TextArg(6);
    const char* inventory = TextArg(7);
    // The technical name names the person's script and log, the others their
    // own files: each must stay one name in its folder.
    if (!IsPlainPathComponent(techName, MAX_PERSON_NAME))
    {
        ReportRefused("RS_AddPerson_2", techName, "a plain file name");
        return 0.0;
    }
    // Unlike the technical name, these two may be empty, which means that the person has none.
    for (const char* name : {dialog, inventory})
    {
        if (!IsNoneOrPlain(name))
        {
            ReportRefused("RS_AddPerson_2", name, "a plain file name");
            return 0.0;
        }
    }
    // Every name has been checked by now, so a refused call leaves the shared record untouched
    // instead of half rewritten.
    g_scriptPerson.m_techName.Assign(techName);
    g_scriptPerson.m_cellX = g_scriptArgs[1].m_int;
    g_scriptPerson.m_cellY = g_scriptArgs[2].m_int;
    g_scriptPerson.m_direction = ParseDirection(TextArg(3));
    g_scriptPerson.m_tribeName.Assign(TextArg(5));
    g_scriptPerson.m_dialogName.Assign(dialog);
    g_scriptPerson.m_inventoryScript.Assign(inventory);
    g_scriptPerson.m_controlMode = 2;
    g_scriptPerson.m_expiry = SGameTime{};
    g_pGameServer->QueuePendingPerson(g_scriptPerson);
    return 0.0;
}

double Builtin_RS_IsPersonExistsI()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, -1) || g_pGameServer == nullptr)
        return 0.0;
    return g_pGameServer->IsPersonInSavedLevels(TextArg(0), TextArg(1));
}

double Builtin_RS_AddExp()
{
    // The hero's deed: its group shares the experience.
    if (ScriptCheckArgs(VAR_INT, -1) && g_pRoleSystem != nullptr && g_pGameServer != nullptr)
        g_pRoleSystem->ShareExperience(g_pGameServer->Clients().GetHeroId(), g_scriptArgs[0].m_int);
    return 0.0;
}

double Builtin_RS_DelPerson()
{
    // The lookup comes first, so DeletePerson is called only for a name that RequirePerson has
    // found.
    if (ScriptCheckArgs(VAR_STRING, -1) && RequirePerson("RS_DelPerson", TextArg(0)) != nullptr)
        g_pGameServer->DeletePerson(TextArg(0));
    return 0.0;
}

// The person joins or leaves the hero's party: the hero's free places, -1 when
// the person or the hero is not there or the party is full.
double PartyChange(const char* builtin, bool join)
{
    // Wrong arguments answer 0.0, while a missing person or hero answers -1.0.
    if (!ScriptCheckArgs(VAR_STRING, -1))
        return 0.0;
    CPerson* person = RequirePerson(builtin, TextArg(0));
    CPerson* hero = Hero();
    if (person == nullptr || hero == nullptr)
        return -1.0;
    // Leaving is handed over at once; the tests that follow concern joining only.
    if (!join)
        return hero->RemoveFromParty(person->m_state.m_id);
    // The hero never follows itself, and a follower already listed would be
    // listed twice: neither changes the party.
    if (person == hero)
        return -1.0;
    // The number of places comes from the array itself, so the loop and the answer follow if its
    // size changes. The loop is bounded by this number as well as by the follower count and so
    // cannot read past the array.
    const int32_t places = static_cast<int32_t>(std::size(hero->m_followers));
    for (int32_t i = 0; i < hero->m_followerCount && i < places; ++i)
        if (hero->m_followers[i] == person->m_state.m_id)
            return places - hero->m_followerCount;
    return hero->AddToParty(person->m_state.m_id);
}

// Shares PartyChange with the removal call; the name passed along is the one under which a missing
// person is looked up and reported.
double Builtin_RS_AddToHeroPartyName()
{
    return PartyChange("RS_AddToHeroPartyName", true);
}

double Builtin_RS_RemoveFromHeroPartyName()
{
    return PartyChange("RS_RemoveFromHeroPartyName", false);
}

double Builtin_RS_TestHeroHasPartyName()
{
    // A question: a member not there is its answer, not a fault to report.
    if (!ScriptCheckArgs(VAR_STRING, -1))
        return 0.0;
    const CPerson* hero = Hero();
    return hero != nullptr && hero->FindPartyMember(TextArg(0)) != nullptr ? 1.0 : 0.0;
}

// A missing hero ends the call without a report, while a name that is not in the party is
// reported.
double Builtin_RS_AllyCmd()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, -1))
        return 0.0;
    const CPerson* hero = Hero();
    if (hero == nullptr)
        return 0.0;
    CPerson* member = hero->FindPartyMember(TextArg(0));
    if (member == nullptr)
        ReportMissing("RS_AllyCmd", "member", TextArg(0));
    else
        member->m_allyCommand = ParseAllyCommand(TextArg(1));
    return 0.0;
}

double Builtin_RS_ShowMessage()
{
    if (!ScriptCheckArgs(VAR_INT, -1) || g_pGameServer == nullptr)
        return 0.0;
    const int32_t textId = g_scriptArgs[0].m_int;
    CNameTable* texts = g_pEngine != nullptr ? g_pEngine->m_pUserInterfaceTexts : nullptr;
    // A client shown a text its table lacks would show nothing, or worse.
    if (texts == nullptr || textId < 0 || texts->GetNamePtr(static_cast<uint32_t>(textId)) == nullptr)
    {
        // The report takes text, so the id is printed first. Sixteen characters hold the longest
        // case, -2147483648, which needs 11 and a terminator.
        char number[16];
        std::snprintf(number, sizeof(number), "%d", textId);
        ReportMissing("RS_ShowMessage", "text id", number);
        return 0.0;
    }
    g_pGameServer->Clients().ShowMessage(textId);
    return 0.0;
}

double Builtin_RS_GetPersonSkillI()
{
    if (!ScriptCheckArgs(VAR_STRING, VAR_STRING, -1))
        return 0.0;
    CPerson* person = RequirePerson("RS_GetPersonSkillI", TextArg(0));
    CNameTable* skills = g_pEngine != nullptr ? g_pEngine->m_pSkillNames : nullptr;
    int32_t skill = -1;
    // The order of the tests matters: the skill number is meaningful only once GetId has
    // succeeded. The range test then keeps a name whose number is not below ROLE_SKILL_COUNT from
    // reaching GetSkill.
    if (person == nullptr || skills == nullptr || !skills->GetId(TextArg(1), &skill) || skill < 0 ||
        skill >= ROLE_SKILL_COUNT || g_pRoleSystem == nullptr)
        return 0.0;
    return g_pRoleSystem->GetSkill(person->m_state.m_id, skill);
}
} // namespace

// Family 04 in the top byte, then a running number in hexadecimal, so 0x0400000a follows
// 0x04000009.
void ScriptRegisterPersonBuiltins()
{
    ScriptRegisterBuiltin("RS_GetPersonParameterI", 0x04000000, Builtin_RS_GetPersonParameterI);
    ScriptRegisterBuiltin("RS_SetPersonParameterI", 0x04000001, Builtin_RS_SetPersonParameterI);
    ScriptRegisterBuiltin("RS_AddPerson_1", 0x04000002, Builtin_RS_AddPerson_1);
    ScriptRegisterBuiltin("RS_AddPerson_2", 0x04000003, Builtin_RS_AddPerson_2);
    ScriptRegisterBuiltin("RS_IsPersonExistsI", 0x04000004, Builtin_RS_IsPersonExistsI);
    ScriptRegisterBuiltin("RS_AddExp", 0x04000005, Builtin_RS_AddExp);
    ScriptRegisterBuiltin("RS_DelPerson", 0x04000006, Builtin_RS_DelPerson);
    ScriptRegisterBuiltin("RS_AddToHeroPartyName", 0x04000007, Builtin_RS_AddToHeroPartyName);
    ScriptRegisterBuiltin("RS_RemoveFromHeroPartyName", 0x04000008, Builtin_RS_RemoveFromHeroPartyName);
    ScriptRegisterBuiltin("RS_TestHeroHasPartyName", 0x04000009, Builtin_RS_TestHeroHasPartyName);
    ScriptRegisterBuiltin("RS_AllyCmd", 0x0400000a, Builtin_RS_AllyCmd);
    ScriptRegisterBuiltin("RS_ShowMessage", 0x0400000b, Builtin_RS_ShowMessage);
    ScriptRegisterBuiltin("RS_GetPersonSkillI", 0x0400000c, Builtin_RS_GetPersonSkillI);
}
