// The console's commands for the hero: items, money, experience, immortality and
// skills (the cheats, "ch_*", which the host runs only while sv_cheats allows
// them), and every spell for the players' persons.
#include "runtime/ArgList.h"
#include "runtime/Text260.h"
#include "runtime/api/EngineApi.h"
#include "runtime/api/MagicDataContainer.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ClientCalls.h"
#include "server/core/ClientSlots.h"
#include "server/core/CommandHandlers.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/world/Person.h"
#include "server/world/PersonLinks.h"

#include <cstring>

namespace
{
// The 27 skills are role-data words 11 to 37.
constexpr int32_t FIRST_SKILL_WORD = 11;
constexpr int32_t LAST_SKILL_WORD = 37;
constexpr int32_t ALL_SKILLS_VALUE = 999;
// The most stacks one ch_give makes.
constexpr int32_t MAX_GIVEN_STACKS = 1000;

// The hero: the person of the first client that has one; null when that is no
// person.
CPerson* Hero()
{
    return g_pGameServer != nullptr ? CPerson::FindById(g_pGameServer->Clients().GetHeroId()) : nullptr;
}

CPerson* LivingHero()
{
    CPerson* hero = Hero();
    return hero != nullptr && hero->m_isZombie == 0 ? hero : nullptr;
}

CInventory* MainInventory(const CPerson* person)
{
    return person != nullptr && g_pItemManager != nullptr
               ? g_pItemManager->GetInventory(person->m_state.m_inventoryId)
               : nullptr;
}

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
// "ch_give <tech_name> [count]": the items into the hero's main inventory, a
// body's too. A negative count would spell some four billion pieces, an item
// table's worth of stacks made one by one: it is refused with the usage text. A
// large one is held to as many stacks as an inventory script's line makes at
// most, so that two billion torches do not become two billion items.
void Give(CArgList* args)
{
    int32_t count = args->m_count == 2 ? args->GetInt(1) : 1;
    if (args->m_count < 1 || args->m_count > 2 || count < 0)
    {
        ClientPrint("usage: ch_give <tech_name> <count(default: 1)>");
        return;
    }
    CInventory* inventory = MainInventory(Hero());
    if (inventory == nullptr || count == 0)
        return;
    const char* name = args->GetString(0);
    int64_t limit = 1;
    if (LookUpStackLimit(name, &limit) && count > limit * MAX_GIVEN_STACKS)
    {
        count = static_cast<int32_t>(limit * MAX_GIVEN_STACKS);
        ClientPrint("ch_give: at most %d stacks at once, %d of %s", MAX_GIVEN_STACKS, count, name);
    }
    inventory->AddItemsByName(name, static_cast<uint32_t>(count), nullptr);
    // The clients learn of the change once more, as a change of its own.
    inventory->m_changed = inventory->m_changed == 0 ? 1 : 2;
}

// "ch_money [amount]": the hero's money shown, or the first money stack set.
void Money(CArgList* args)
{
    CInventory* inventory = MainInventory(LivingHero());
    if (inventory == nullptr)
        return;
    if (args->m_count == 0)
        ClientPrint("money: %d", static_cast<int32_t>(inventory->GetMoney()));
    else
        inventory->SetMoney(static_cast<uint32_t>(args->GetInt(0)));
}

// "ch_add_exp <value>": experience for the hero and its party.
void AddExp(CArgList* args)
{
    if (args->m_count != 1)
    {
        ClientPrint("usage: ch_add_exp <value>");
        return;
    }
    if (g_pGameServer != nullptr)
        ShareExperience(g_pGameServer->Clients().GetHeroId(), args->GetInt(0));
}

// "ch_god 0/1": the living hero's immortality.
void God(CArgList* args)
{
    if (args->m_count != 1)
    {
        ClientPrint("usage: god 0/1 - set god mode for first hero");
        return;
    }
    if (CPerson* hero = LivingHero())
        hero->m_immortal = args->GetInt(0);
}

// "ch_all_skill": every skill of the living hero at 999.
void AllSkill(CArgList*)
{
    CPerson* hero = LivingHero();
    if (hero == nullptr)
        return;
    for (int32_t word = FIRST_SKILL_WORD; word <= LAST_SKILL_WORD; ++word)
        hero->m_role.m_words[word] = ALL_SKILLS_VALUE;
}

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
