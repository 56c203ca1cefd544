// The built-ins' shared lookups, refusals and notices.
#include "server/script/BuiltinSupport.h"

#include "runtime/PathComponent.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/ItemManager.h"
#include "server/world/Person.h"

#include <set>
#include <string>

namespace builtins
{
namespace
{
// A script run every frame that names a missing person would fill the console:
// each failure is said once in a level. Names made up at run time could grow the
// set without end: past its bound, new failures go unsaid.
constexpr std::size_t MAX_REPORTS = 4096;
std::set<std::string> s_reported;
std::string s_reportedLevel;
// Kept apart from s_reported because a change of level empties that set, while these notices last
// until ResetReports.
std::set<std::string> s_notBuilt;

const char* CurrentLevel()
{
    return g_pGameServer != nullptr ? g_pGameServer->Level().GetName() : "";
}

bool FirstTime(const std::string& key)
{
    // The level test comes before the size test, so a set filled to its bound in one level is
    // emptied on the first report in the next. Levels are told apart by name alone.
    if (s_reportedLevel != CurrentLevel())
    {
        s_reported.clear();
        s_reportedLevel = CurrentLevel();
    }
    if (s_reported.size() >= MAX_REPORTS)
        return false;
    // The second member of the result is true only when the key was not yet in the set, so one
    // call both tests and records.
    return s_reported.insert(key).second;
}
} // namespace

void ReportMissing(const char* builtin, const char* what, const char* name)
{
    const char* shown = name != nullptr ? name : "";
    // The line breaks keep the parts of the key apart: without them "ab" with "c" and "a" with
    // "bc" would make the same key, and the second failure would go unsaid.
    if (FirstTime(std::string(builtin) + '\n' + what + '\n' + shown))
        ClientPrint("Script: %s: no %s \"%s\"", builtin, what, shown);
}

void ReportRefused(const char* builtin, const char* name, const char* rule)
{
    const char* shown = name != nullptr ? name : "";
    // The rule is not part of the key: a name refused by the same built-in under a second rule
    // prints nothing more in that level.
    if (FirstTime(std::string(builtin) + "\nrefused\n" + shown))
        ClientPrint("Script: %s: \"%s\" is not %s", builtin, shown, rule);
}

void ReportNotBuilt(const char* builtin)
{
    if (s_notBuilt.insert(builtin).second)
        ClientPrint("Script: %s is not built yet", builtin);
}

void ResetReports()
{
    s_reported.clear();
    s_reportedLevel.clear();
    s_notBuilt.clear();
}

CPerson* RequirePerson(const char* builtin, const char* name)
{
    CPerson* person = g_pGameServer != nullptr ? g_pGameServer->FindPersonByName(name) : nullptr;
    if (person == nullptr)
        ReportMissing(builtin, "person", name);
    return person;
}

CServerObject* RequireOwner(const char* builtin, const char* name)
{
    CServerObject* owner = nullptr;
    if (g_pGameServer != nullptr)
    {
        // A person hides a trigger of the same name, since triggers are searched only when no
        // person is found.
        owner = g_pGameServer->FindPersonByName(name);
        if (owner == nullptr)
            owner = g_pGameServer->FindTriggerByName(name);
    }
    if (owner == nullptr)
        ReportMissing(builtin, "owner", name);
    return owner;
}

CInventory* MainInventory(const CServerObject* owner)
{
    // A null owner gives null without a report, so the result of RequireOwner can be passed
    // straight in.
    return owner != nullptr && g_pItemManager != nullptr
               ? g_pItemManager->GetInventory(owner->m_state.m_inventoryId)
               : nullptr;
}

CInventory* TradeInventory(const CServerObject* owner)
{
    return owner != nullptr && g_pItemManager != nullptr
               ? g_pItemManager->GetInventory(owner->m_state.m_extraInventoryId)
               : nullptr;
}

CPerson* Hero()
{
    return g_pGameServer != nullptr ? CPerson::FindById(g_pGameServer->Clients().GetHeroId()) : nullptr;
}

bool RequirePlainName(const char* builtin, const char* name)
{
    if (name != nullptr && IsPlainPathComponent(name, MAX_NAME))
        return true;
    ReportRefused(builtin, name, "a plain file name");
    return false;
}

bool IsSingleWord(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    // The cast matters where char is signed: byte 0xE0 would read as -32, count as a control
    // character and refuse a name with non-ASCII letters. As unsigned it is 224 and passes.
    for (const char* c = name; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) <= ' ' || *c == 0x7f)
            return false;
    return true;
}

void QueueLine(const char* line)
{
    ExecuteServerLine(line, 1);
}
} // namespace builtins
