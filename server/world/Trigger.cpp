// Trigger zones and containers: their level definition and stored record, their
// binding to the map's description and mask, the container's fill and refill, the
// frame that notices the player's persons, and the approach cells.
#include "server/world/Trigger.h"

#include "runtime/Allocation.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/MemStream.h"
#include "runtime/PathComponent.h"
#include "runtime/Script.h"
#include "runtime/Sprite.h"
#include "runtime/api/LocationMap.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameServer.h"
#include "server/core/InventoryStream.h"
#include "server/core/LevelFile.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerSettings.h"
#include "server/items/ItemManager.h"
#include "server/world/Person.h"

#include <cstring>
#include <string>

namespace
{
SText260 ReadText(CMemStream* stream)
{
    char text[260];
    stream->ReadString(text, sizeof(text));
    return SText260(text);
}

// Null stands for "no group" here, and the callers store or test it as such. It comes back at once
// when the server does not exist yet or the name is empty.
SCellGroup* FindLevelGroup(const char* name)
{
    if (g_pGameServer == nullptr || name[0] == '\0')
        return nullptr;
    return g_pGameServer->Level().FindCellGroup(name);
}

// The name goes into the path unchecked, so callers test it with IsPlainPathComponent first. A
// name "chest" gives "scripts\inventory\chest.inv".
std::string InventoryScriptPath(const char* name)
{
    return std::string("scripts\\inventory\\") + name + ".inv";
}

bool IsAddon()
{
    return gv_addon != nullptr && gv_addon->m_nValue != 0;
}
} // namespace

CTrigger::~CTrigger()
{
    // Only the event texts are owned memory here. The inventory is given back by Release, not by
    // the destructor.
    FreeEvents();
}

CTrigger* CTrigger::FromObject(CServerObject* object)
{
    // The mask 0x3e cuts the kind out of the type word, so flags such as TRIGGER_ACTIVE (0x100) do
    // not disturb the comparison.
    if (object == nullptr || (object->m_state.m_type & 0x3e) != OBJECT_TRIGGER)
        return nullptr;
    return dynamic_cast<CTrigger*>(object);
}

void CTrigger::FreeEvents()
{
    // Each pointer is cleared after its release because the texts are freed repeatedly:
    // LoadTriggerScript frees them, LoadTriggerText does so again, and the destructor once more.
    for (char*& text : m_pEvents)
    {
        SysFree(text);
        text = nullptr;
    }
}

int32_t CTrigger::FillContainer() const
{
    // -1 is the id of "no inventory". An empty name gives it silently, since a plain zone is no
    // container; a refused name also prints a message.
    if (m_inventoryName.m_length == 0 || g_pItemManager == nullptr)
        return -1;
    // The name comes from the level or a savegame: it stays a file of the
    // inventory folder, anything else is taken as a script that is not there.
    if (!IsPlainPathComponent(m_inventoryName.c_str(), 259))
    {
        ClientPrint("Trigger \"%s\": inventory name \"%s\" is not a file name", m_techName.c_str(),
                    m_inventoryName.c_str());
        return -1;
    }
    return g_pItemManager->CreateInventoryFromScript(InventoryScriptPath(m_inventoryName.c_str()).c_str());
}

void CTrigger::ReadFromLevel(CScript* script, int32_t id)
{
    m_state.m_id = id;
    // Each branch takes the value that follows its key, so the script stands at the next key
    // afterwards. The flags are only ever added: "is_active 0" leaves the type word as it was.
    const auto readKey = [&](const char* key)
    {
        if (std::strcmp(key, "literary_name") == 0)
            m_state.m_values[0] = script->GetInt();
        else if (std::strcmp(key, "script_name") == 0)
            m_scriptName = script->GetQuotedString('"');
        else if (std::strcmp(key, "inv_name") == 0)
            m_inventoryName = script->GetQuotedString('"');
        else if (std::strcmp(key, "cells_name") == 0)
            m_cellsName = script->GetQuotedString('"');
        else if (std::strcmp(key, "is_active") == 0)
        {
            if (script->GetInt() != 0)
                m_state.m_type |= TRIGGER_ACTIVE;
        }
        else if (std::strcmp(key, "is_visible") == 0)
        {
            if (script->GetInt() != 0)
                m_state.m_type |= TRIGGER_VISIBLE;
        }
        else if (std::strcmp(key, "is_transition") == 0)
        {
            if (script->GetInt() != 0)
                m_state.m_type |= TRIGGER_TRANSITION;
        }
    };
    ReadLevelEntry(script, readKey);
    // Filling waits until the whole entry is read, because inv_name may stand anywhere in it.
    if (m_inventoryName.m_length != 0)
        m_state.m_inventoryId = FillContainer();
    Bind();
}

void CTrigger::Save(CMemStream* stream)
{
    // The order and width of these writes are the record's format. Load reads them back in the
    // same order, so a change here needs the same change there.
    stream->WriteString(m_techName.c_str());
    stream->WriteLong(m_state.m_values[0]);
    stream->WriteLong(0);
    stream->WriteString(m_scriptName.c_str());
    stream->WriteString(m_cellsName.c_str());
    stream->WriteLong(m_state.m_type);
    stream->WriteString(m_inventoryName.c_str());
    stream->WriteLong(m_opened);
    SaveInventory(stream, m_state.m_inventoryId);
}

void CTrigger::Load(CMemStream* stream, int32_t id)
{
    m_state.m_id = id;
    m_techName = ReadText(stream);
    m_state.m_values[0] = stream->ReadLong(-1);
    // The unused slot that Save writes as 0 is read and dropped; without this read every later
    // field would be taken from the wrong place.
    stream->ReadLong(-1);
    m_scriptName = ReadText(stream);
    m_cellsName = ReadText(stream);
    // The kind is the factory's; a stored word adds only the trigger's own flags.
    m_state.m_type |= stream->ReadLong(-1) & (TRIGGER_ACTIVE | TRIGGER_VISIBLE | TRIGGER_TRANSITION);
    m_inventoryName = ReadText(stream);
    m_opened = stream->ReadLong(-1);
    // The stored inventory is read even when it is about to be replaced, since that moves the
    // stream past it.
    m_state.m_inventoryId = LoadInventory(stream);

    const int32_t regenerate = g_pGameServer != nullptr ? g_pGameServer->Level().GetRegenerationFlag() : 0;
    if (regenerate != 0 && g_pItemManager != nullptr && m_inventoryName.m_length != 0)
    {
        // A container never opened loses its stored inventory and is filled anew from its script.
        // One that was opened keeps what it holds, and only with the addon does
        // ApplyRegenerateChance work on it.
        if (m_opened == 0)
        {
            if (g_pItemManager->GetInventory(m_state.m_inventoryId) != nullptr)
                g_pItemManager->DeleteInventory(&m_state.m_inventoryId);
            m_state.m_inventoryId = FillContainer();
        }
        else if (IsAddon() && IsPlainPathComponent(m_inventoryName.c_str(), 259))
            g_pItemManager->ApplyRegenerateChance(m_state.m_inventoryId,
                                                  InventoryScriptPath(m_inventoryName.c_str()).c_str());
    }
    Bind();
}

void CTrigger::Bind()
{
    m_pDesc = nullptr;
    m_pMask = nullptr;
    // A missing map gives -1 as well, so it ends in the same exception, and g_pLocation can be
    // used without a test below it.
    m_state.m_hSprite = g_pLocation != nullptr ? g_pLocation->FindTdsc(m_techName.c_str()) : -1;
    // Kept: a level naming a zone its map lacks cannot be entered.
    if (m_state.m_hSprite == -1)
        throw CException(FormatTemp("Can't find trigger \"%s\"", m_techName.c_str()));
    m_pDesc = g_pLocation->GetTdsc(m_state.m_hSprite);
    CSprite* masks = g_pLocation->GetTriggerBitmaps();
    // A negative bitmap index means the description has no mask; m_pMask then stays null and
    // IsInBox refuses every point.
    if (m_pDesc != nullptr && masks != nullptr && m_pDesc->m_bitmap >= 0)
        m_pMask = &masks[m_pDesc->m_bitmap];
    LoadTriggerScript(m_scriptName.c_str());
    m_pApproachCells = FindLevelGroup(m_cellsName.c_str());
}

void CTrigger::Release()
{
    if (g_pItemManager != nullptr && g_pItemManager->GetInventory(m_state.m_inventoryId) != nullptr)
        g_pItemManager->DeleteInventory(&m_state.m_inventoryId);
    m_state.m_inventoryId = -1;
}

bool CTrigger::IsInBox(int32_t x, int32_t y) const
{
    // Without masks, or with an empty one, the zone holds nobody.
    if (m_pDesc == nullptr || m_pMask == nullptr)
        return false;
    // The sums are made in 64 bits so that position plus size cannot overflow. Both edges are
    // excluded: with m_x 100 and a width of 50, x passes from 101 to 149.
    const int64_t left = m_pDesc->m_x;
    const int64_t top = m_pDesc->m_y;
    return left < x && x < left + m_pMask->m_width && top < y && y < top + m_pMask->m_height;
}

bool CTrigger::IsInside(int32_t x, int32_t y) const
{
    // This test must come first: it also proves that m_pDesc and m_pMask are not null before they
    // are used below.
    if (!IsInBox(x, y))
        return false;
    // Kept: the column is handed over as it is, though the sprite counts its
    // columns from 1, so a zone reads its mask one pixel to the left of the point.
    return m_pMask->IsTransparentAt(x - m_pDesc->m_x, y - m_pDesc->m_y) == 0;
}

void CTrigger::GetCentre(int32_t* x, int32_t* y) const
{
    *x = m_state.m_x;
    *y = m_state.m_y;
    // With a mask, the middle is the corner plus half the size, rounded down: m_x 100 and a width
    // of 51 give 125.
    if (m_pDesc == nullptr || m_pMask == nullptr)
        return;
    *x = m_pDesc->m_x + static_cast<int32_t>(m_pMask->m_width / 2);
    *y = m_pDesc->m_y + static_cast<int32_t>(m_pMask->m_height / 2);
}

void CTrigger::Update()
{
    if ((m_state.m_type & TRIGGER_ACTIVE) == 0 || g_pGameServer == nullptr)
        return;
    CGameServer& server = *g_pGameServer;
    CObjectTable& objects = server.Objects();
    const bool multiplayer = IsMultiplayerGame();
    // Transition zones act only in multiplayer; there each person found inside is queued again on
    // every frame it stays.
    const bool transition = multiplayer && (m_state.m_type & TRIGGER_TRANSITION) != 0;
    int32_t inside = 0;
    for (int32_t id = objects.First(); id >= 0; id = objects.Next(id))
    {
        CServerObject* object = objects.Get(id);
        // The cheap tests first: most persons stand outside the zone's box.
        const int32_t x = object->m_state.m_x;
        const int32_t y = object->m_state.m_y;
        if ((object->m_state.m_type & 0x3e) != OBJECT_PERSON || !IsInBox(x, y))
            continue;
        const CPerson* person = CPerson::FromObject(object);
        if (person == nullptr || person->m_controlMode != 0 || !IsInside(x, y))
            continue;
        ++inside;
        if (transition)
            server.Clients().QueueActivizationForPerson(id, ACT_TRANSITION_ZONE, 0);
    }
    const bool clicked = server.GetClickFlag() != 0;
    if (inside > 0)
    {
        // A single player's block runs only on the frame that finds m_inside still 0. In
        // multiplayer it can run on every frame with the click flag set, but only while the number
        // inside equals the count from ListPersonIds: two of three run nothing, though m_inside
        // still becomes 1.
        if (!multiplayer)
        {
            if (m_inside == 0 && clicked)
                RunScriptText(m_pEvents[TRIGGER_ON_HOVER]);
        }
        else if (inside == server.Clients().ListPersonIds(nullptr) && clicked)
            RunScriptText(m_pEvents[TRIGGER_ON_HOVER]);
        m_inside = 1;
        return;
    }
    if (m_inside != 0 && m_pEvents[TRIGGER_ON_LEAVE] != nullptr)
    {
        if (clicked)
            RunScriptText(m_pEvents[TRIGGER_ON_LEAVE]);
        m_inside = 0;
    }
}

void CTrigger::RunClickScript()
{
    RunScriptText(m_pEvents[TRIGGER_ON_ENTER]);
}

void CTrigger::GetNearestApproachCell(SCellPoint* out, int32_t x, int32_t y)
{
    // Set before anything else, so every path that finds no cell returns (-1, -1).
    out->x = -1;
    out->y = -1;
    // The settings script may list the groups after the triggers: a fresh level
    // finds them only once it is read whole.
    if (m_pApproachCells == nullptr)
        m_pApproachCells = FindLevelGroup(m_cellsName.c_str());
    if (m_pApproachCells == nullptr)
        return;
    // The count is capped at the array's capacity, which keeps the loop inside cells.
    const int32_t count =
        m_pApproachCells->count < SCellGroup::CAPACITY ? m_pApproachCells->count : SCellGroup::CAPACITY;
    // Squared distances are compared, so no root is needed. The start value is 4096 * 4096 - 1: a
    // cell 4095 away in a straight line is still taken, one 4096 away is not.
    int64_t best = 16777215;
    for (int32_t i = 0; i < count; ++i)
    {
        const SCellPoint& cell = m_pApproachCells->cells[i];
        const int64_t dx = cell.x - x;
        const int64_t dy = cell.y - y;
        const int64_t distance = dx * dx + dy * dy;
        // From (10, 10), the cells (13, 14) and (10, 15) both give 25; the strict comparison keeps
        // whichever is listed first.
        if (distance < best)
        {
            best = distance;
            *out = cell;
        }
    }
}
