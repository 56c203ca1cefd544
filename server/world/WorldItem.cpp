// Item piles on the ground: their stored record, their frame (look the inventory
// up, become finished once empty and closed, leave after zombie_time), and the
// debug overlay of the focused object.
#include "server/world/WorldItem.h"

#include "runtime/CVarList.h"
#include "runtime/MemStream.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameServer.h"
#include "server/core/InventoryStream.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/ItemManager.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/Tribes.h"
#include "server/world/Person.h"

namespace
{
constexpr uint32_t RECORD_HEAD = 3 * sizeof(int32_t);

int32_t IntOf(const CCVar* var, int32_t fallback = 0)
{
    return var != nullptr ? var->m_nValue : fallback;
}
} // namespace

void CWorldItem::Save(CMemStream* stream)
{
    stream->WritePoint(m_state.m_x, m_state.m_y);
    SaveInventory(stream, m_state.m_inventoryId);
}

void CWorldItem::Load(CMemStream* stream, int32_t id)
{
    m_state.m_animation = 1;
    m_state.m_id = id;
    m_state.m_hSprite = -1;
    m_state.m_inventoryId = -1;
    m_pInventory = nullptr;
    // A record cut before its flag would read as a pile at (-1, -1) that fills an
    // inventory from whatever follows; a flag other than 0 or 1 is no record of
    // ours. Either gives no pile.
    if (stream->GetSize() - stream->GetPosition() < RECORD_HEAD)
    {
        m_refused = true;
        return;
    }
    const SPoint* cell = stream->ReadPoint();
    m_state.m_x = cell->m_x;
    m_state.m_y = cell->m_y;
    const uint32_t flagAt = stream->GetPosition();
    const int32_t flag = stream->ReadLong(-1);
    if (flag != 0 && flag != 1)
    {
        m_refused = true;
        return;
    }
    stream->Seek(static_cast<int32_t>(flagAt), 0);
    m_state.m_inventoryId = LoadInventory(stream);
}

void CWorldItem::Update()
{
    if (m_isZombie != 0)
    {
        if (m_removeTime != 0 && m_removeTime < g_frameTime && g_pGameServer != nullptr)
            g_pGameServer->Objects().QueueRemoval(m_state.m_id);
        return;
    }
    if (m_pInventory == nullptr)
    {
        // The emptiness test starts one frame after the pile appeared.
        m_pInventory =
            g_pItemManager != nullptr ? g_pItemManager->GetInventory(m_state.m_inventoryId) : nullptr;
        return;
    }
    const bool open = g_pGameServer != nullptr && g_pGameServer->IsClientTarget(m_state.m_inventoryId) != 0;
    if (open || m_pInventory->GetItemCount() != 0)
        return;
    m_isZombie = 1;
    m_removeTime = g_frameTime + static_cast<uint32_t>(IntOf(zombie_time, 3000));
}

void CWorldItem::Release()
{
    if (g_pItemManager != nullptr && g_pItemManager->GetInventory(m_state.m_inventoryId) != nullptr)
        g_pItemManager->DeleteInventory(&m_state.m_inventoryId);
    m_pInventory = nullptr;
}

namespace
{
void DrawRoleInfo(CPerson& person)
{
    CServerRoleSystem* rules = g_pRoleSystem;
    if (rules == nullptr)
        return;
    const int32_t id = person.m_state.m_id;
    const int32_t level = rules->GetLevel(id);
    ClientDebugPrint("Level: \t\t%d", level);
    ClientDebugPrint("Armor class: \t%d", rules->GetArmorClass(id));
    ClientDebugPrint("Chance to hit: \t%d", rules->GetCriticalHitChance(id));
    ClientDebugPrint("AP per hit: \t%d", rules->GetAttackApCost(id));
    ClientDebugPrint("Initiative: \t%d", rules->GetInitiativeOf(id));
    ClientDebugPrint("Exp delta: \t%d", CRoleSystem::GetExperienceForLevel(level) - rules->GetExperience(id));
    // Kept: the block has always shown the blow's cost twice, here a second time.
    ClientDebugPrint("AP per hit: \t%d", rules->GetAttackApCost(id));
    // A getter that fails (a weapon without item data) leaves its pair unwritten:
    // it shows 0-0 rather than whatever the stack held.
    int32_t damage[6] = {};
    rules->GetCrushingDamage(id, &damage[0], &damage[1]);
    rules->GetPrickingDamage(id, &damage[2], &damage[3]);
    rules->GetHackingDamage(id, &damage[4], &damage[5]);
    ClientDebugPrint("Damage: \tC:%d-%d, P:%d-%d, H:%d-%d", damage[0], damage[1], damage[2], damage[3],
                     damage[4], damage[5]);
    ClientDebugPrint("Damage resist: \tC:%d, P:%d, H:%d", rules->GetCrushingResist(id),
                     rules->GetPrickingResist(id), rules->GetHackingResist(id));
    ClientDebugPrint("HP \t\t%d/%d", person.m_hp, person.m_state.m_values[3]);
    ClientDebugPrint("EP \t\t%d/%d", person.m_mana, person.m_state.m_values[4]);
    ClientDebugPrint("AP \t\t%d/%d", person.m_ap, rules->GetMaxActionPoints(id, 0));
}

void DrawPersonInfo(CPerson& person)
{
    ClientDebugPrint("ResName: \t%s",
                     person.m_pResource != nullptr ? person.m_pResource->m_name.c_str() : "");
    const char* display = person.GetDisplayName();
    ClientDebugPrint("LitName: \t%s", display != nullptr ? display : "");
    ClientDebugPrint("InvName: \t%s", person.m_inventoryScript.c_str());
    ClientDebugPrint("DialogName: \t%s", person.m_dialogName.c_str());
    char tribe[260] = "";
    if (g_pTribes != nullptr)
        g_pTribes->GetTribeName(person.m_tribe, tribe, sizeof(tribe));
    ClientDebugPrint("Tribe: \t\t%s", tribe);
    const int32_t wait = static_cast<int32_t>(person.m_routeWaitUntil - g_frameTime);
    ClientDebugPrint("Delay \t\t%.2f", static_cast<double>(static_cast<float>(wait > 0 ? wait : 0) * 0.001f));
    if (IntOf(d_info_role) != 0)
        DrawRoleInfo(person);
}
} // namespace

void DrawFocusedInfo(CServerObject* object)
{
    if (object == nullptr)
        return;
    ClientDebugCaption("focused", 8, 380, IntOf(d_info_persons));
    if (IntOf(d_info_items) != 0)
    {
        ClientDebugPrint("Items in world: \t%d",
                         g_pItemManager != nullptr ? g_pItemManager->GetItemCount() : 0);
        ClientDebugPrint("%s", "");
    }
    ClientDebugPrint("TechName: \t%s (UID:%d)", object->m_techName.c_str(), object->m_state.m_id);
    if ((object->m_state.m_type & 0x3e) != OBJECT_PERSON)
        return;
    if (CPerson* person = CPerson::FromObject(object))
        DrawPersonInfo(*person);
}
