// Inventory scripts: reading "scripts\inventory\%s.inv", filling the inventories of
// persons and containers from it, continuing large fills in later frames, and the
// random quality upgrades of single items.
//
// A script is a list of keys with their arguments, read with the text parser; each
// key is looked for from the start of the text, so order does not matter:
//   level_offset <number>        added to both level bounds of every line (0)
//   regenerate_chance <percent>  chance that an owner's inventories refill (100)
//   chance_decrease <number>     divisor of the chances of the reduced pass (1)
//   quantity_decrease <number>   divisor of the quantity bounds of that pass (1)
//   special <IDSPEC_ name>       read and not used: upgrades choose among ids 0-57
//   item <tech name> <min level> <max level> <chance %> <min qty> <max qty>
// The first four take their first occurrence; a divisor that is not a positive
// number keeps 1. Every "item" adds a line in file order; a line that cannot be
// read whole is skipped and the reading goes on at the token that broke it.
#include "runtime/Allocation.h"
#include "runtime/PathComponent.h"
#include "runtime/Script.h"
#include "runtime/TextParser.h"
#include "runtime/api/ItemSpecials.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/rules/ServerRoleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t TOKEN_SIZE = 260;
// A person's fill stops at this many stacks and goes on in later frames; a
// container's at four, and a continued fill adds four per frame.
constexpr int32_t PERSON_FILL_STOP = 100000;
constexpr int32_t CONTAINER_FILL_STOP = 4;
constexpr int32_t CLIENT_SLOTS = 8;
// A line makes at most this many stacks, whatever quantity a script asks for: no
// inventory of the game comes near it, and each stack costs a search of its
// inventory.
constexpr int32_t MAX_LINE_STACKS = 1000;
// Quantities and values of upgrades stay far from the ends of 32 bits.
constexpr double MAX_MAGNITUDE = 1e9;

bool SeekKey(CTextParser& parser, const char* key)
{
    parser.Rewind();
    char token[TOKEN_SIZE];
    while (parser.GetToken(token, sizeof(token)) == 0)
    {
        if (std::strcmp(token, key) == 0)
            return true;
    }
    return false;
}

// The number after the key's first occurrence, when there is one.
bool ReadSetting(CTextParser& parser, const char* key, double* value)
{
    double read = 0;
    if (!SeekKey(parser, key) || parser.GetDouble(&read) != 0 || !std::isfinite(read))
        return false;
    *value = read;
    return true;
}

int32_t ToQuantity(double value)
{
    return static_cast<int32_t>(std::clamp(value, -MAX_MAGNITUDE, MAX_MAGNITUDE));
}

// A bound of the reduced pass: divided by the factor and rounded up.
int32_t Reduce(int32_t bound, float factor)
{
    return ToQuantity(std::ceil(static_cast<double>(bound) / factor));
}
} // namespace

void CInventoryScript::Clear()
{
    m_levelOffset = 0;
    m_regenerateChance = 1.0f;
    m_chanceDecrease = 1.0f;
    m_quantityDecrease = 1.0f;
    m_lines.clear();
    m_cached = false;
    m_key.clear();
}

bool CInventoryScript::Parse(const char* text)
{
    CTextParser parser;
    if (text == nullptr || parser.OpenMemory(text) != 0)
        return false;
    double value = 0;
    if (ReadSetting(parser, "level_offset", &value))
        m_levelOffset = std::trunc(std::clamp(value, -MAX_MAGNITUDE, MAX_MAGNITUDE));
    if (ReadSetting(parser, "regenerate_chance", &value))
        m_regenerateChance = static_cast<float>(std::clamp(value, -1e6, 1e6) * 0.01);
    if (ReadSetting(parser, "chance_decrease", &value) && value > 0)
        m_chanceDecrease = static_cast<float>(std::min(value, 1e6));
    if (ReadSetting(parser, "quantity_decrease", &value) && value > 0)
        m_quantityDecrease = static_cast<float>(std::min(value, 1e6));

    parser.Rewind();
    char token[TOKEN_SIZE];
    while (parser.GetToken(token, sizeof(token)) == 0)
    {
        if (std::strcmp(token, "item") != 0)
            continue;
        SInventoryLine line;
        double minLevel = 0;
        double maxLevel = 0;
        double chance = 0;
        if (parser.GetToken(token, sizeof(token)) != 0)
            break;
        if (parser.GetDouble(&minLevel) != 0 || parser.GetDouble(&maxLevel) != 0 ||
            parser.GetDouble(&chance) != 0 || parser.GetInt(&line.m_minQuantity) != 0 ||
            parser.GetInt(&line.m_maxQuantity) != 0)
            continue;
        if (!std::isfinite(minLevel) || !std::isfinite(maxLevel) || !std::isfinite(chance))
            continue;
        line.m_techName.Assign(token);
        line.m_minLevel = std::trunc(std::clamp(minLevel, -MAX_MAGNITUDE, MAX_MAGNITUDE));
        line.m_maxLevel = std::trunc(std::clamp(maxLevel, -MAX_MAGNITUDE, MAX_MAGNITUDE));
        line.m_chance = std::clamp(chance, -1e6, 1e6);
        line.m_minQuantity = std::clamp(line.m_minQuantity, -1000000000, 1000000000);
        line.m_maxQuantity = std::clamp(line.m_maxQuantity, -1000000000, 1000000000);
        m_lines.push_back(line);
    }
    parser.Close();
    return true;
}

bool CInventoryScript::InRange(const SInventoryLine& line, int32_t level) const
{
    return line.m_minLevel + m_levelOffset <= level && level <= line.m_maxLevel + m_levelOffset;
}

bool CItemManager::LoadInventoryScript(const char* key, const char* path)
{
    if (key == nullptr || path == nullptr)
        return false;
    if (m_script.IsCached(key))
        return true;
    m_script.Clear();
    char* text = LoadFileToMemory(path, nullptr);
    if (text == nullptr)
        return false;
    const bool parsed = m_script.Parse(text);
    SysFree(text);
    if (parsed)
        m_script.SetKey(key);
    return parsed;
}

int32_t CItemManager::Chance(float p)
{
    return RandomChanceDraws(p) ? RandomChanceOf(p, m_pfnDraw()) : RandomChanceOf(p, 0);
}

int32_t CItemManager::Range(int32_t lo, int32_t hi)
{
    return RandomRangeDraws(lo, hi) ? RandomRangeOf(lo, hi, m_pfnDraw()) : lo;
}

int32_t CItemManager::PartyLevel() const
{
    return (g_pGameServer != nullptr ? g_pGameServer->GetPartyLevel() : 0) + 1;
}

uint32_t CItemManager::RollUpgradeCount(bool cursed)
{
    uint32_t count = 0;
    if (cursed)
    {
        // 0.09 for the first, then 0.08, 0.07 ... 0.01.
        float chance = 0.09f;
        while (count < 9 && Chance(chance))
        {
            ++count;
            chance = static_cast<float>(9 - count) * 0.01f;
        }
        return count;
    }
    const float chances[3] = {0.45f, 0.30f, 0.15f};
    while (count < 3 && Chance(chances[count]))
        ++count;
    return count;
}

void CItemManager::AddLineItems(CInventory& inventory, const SInventoryLine& line, int32_t quantity,
                                bool generating)
{
    const char* name = line.m_techName.c_str();
    int64_t limit = 1;
    if (!LookUpStackLimit(name, &limit))
        return;
    int64_t rest = quantity;
    const int32_t start = inventory.GetItemCount();
    while (rest > 0 && inventory.GetItemCount() - start < MAX_LINE_STACKS)
    {
        uint32_t added = 0;
        const int32_t saved = m_bGenerating;
        m_bGenerating = generating ? 1 : 0;
        const int32_t id =
            inventory.AddItem(name, nullptr, static_cast<uint32_t>(std::min(rest, limit)), &added);
        m_bGenerating = saved;
        CItem* item = GetItem(id);
        if (item == nullptr || added == 0)
            return;
        if (item->m_quantity == 1 && (item->m_flags & IF_UPGRADABLE) && item->m_specialCount == 0)
        {
            const uint32_t upgrades = RollUpgradeCount((item->m_flags & IF_CURSED) != 0);
            if (upgrades > 0)
                ApplyQualityUpgrades(item, upgrades);
        }
        rest -= added;
    }
}

int32_t CItemManager::FillLines(CInventory& inventory, int32_t firstLine, const SFillRule& rule)
{
    const int32_t level = PartyLevel();
    const int32_t startCount = inventory.GetItemCount();
    const int32_t lines = static_cast<int32_t>(m_script.m_lines.size());
    for (int32_t i = std::max(firstLine, 0); i < lines; ++i)
    {
        const SInventoryLine& line = m_script.m_lines[static_cast<std::size_t>(i)];
        if (!m_script.InRange(line, level))
            continue;
        const float chance = static_cast<float>(line.m_chance * 0.01);
        bool hit = false;
        if (!rule.m_reduced)
            hit = Chance(chance) != 0;
        else if (rule.m_zeroAlwaysHit && line.m_chance == 0)
            hit = true;
        else
            hit = Chance(chance / m_script.m_chanceDecrease) != 0;
        if (!hit)
            continue;
        int32_t lo = line.m_minQuantity;
        int32_t hi = line.m_maxQuantity;
        if (rule.m_reduced)
        {
            lo = Reduce(lo, m_script.m_quantityDecrease);
            hi = Reduce(hi, m_script.m_quantityDecrease);
        }
        const int32_t quantity = Range(lo, hi);
        if (quantity >= 1)
            AddLineItems(inventory, line, quantity, rule.m_generating);
        const int32_t held = inventory.GetItemCount() - (rule.m_countGained ? startCount : 0);
        if (held >= rule.m_stopItems)
            return i + 1;
    }
    return lines;
}

int CItemManager::FillPersonInventories(int32_t tradeInventoryId, int32_t mainInventoryId,
                                        const char* scriptName, int force)
{
    // The name comes from level files, scripts and the random tables: it stays a
    // file of the inventory folder.
    if (scriptName == nullptr || !IsPlainPathComponent(scriptName, TOKEN_SIZE))
        return 0;
    char path[TOKEN_SIZE];
    const int length = std::snprintf(path, sizeof(path), "scripts\\inventory\\%s.inv", scriptName);
    if (length < 0 || length >= static_cast<int>(sizeof(path)) || !LoadInventoryScript(scriptName, path))
        return 0;
    if (!force && !Chance(m_script.m_regenerateChance))
        return 1;
    CInventory* trade = GetInventory(tradeInventoryId);
    CInventory* main = GetInventory(mainInventoryId);
    if (trade != nullptr)
        trade->DeleteAllItems();
    if (main != nullptr)
        main->DeleteAllItems();
    const int32_t lines = static_cast<int32_t>(m_script.m_lines.size());
    struct SPass
    {
        CInventory* inventory;
        SFillRule rule;
        int32_t fullChance;
    } passes[2] = {
        {trade, {false, true, PERSON_FILL_STOP, false, false}, 1},
        {main, {true, false, PERSON_FILL_STOP, false, true}, 0},
    };
    for (SPass& pass : passes)
    {
        if (pass.inventory == nullptr)
            continue;
        const int32_t next = FillLines(*pass.inventory, 0, pass.rule);
        if (next < lines)
        {
            pass.inventory->m_nextLine = next;
            pass.inventory->m_fullChance = pass.fullChance;
            pass.inventory->m_scriptPath.Assign(path);
            ListForRegeneration(pass.inventory->GetId());
            if (pass.fullChance == 0)
                break;
        }
    }
    return 1;
}

int32_t CItemManager::CreateInventoryFromScript(const char* scriptPath)
{
    if (scriptPath == nullptr || scriptPath[0] == '\0')
        return -1;
    int32_t id = CreateInventory();
    CInventory* inventory = GetInventory(id);
    if (inventory == nullptr || !LoadInventoryScript(scriptPath, scriptPath))
    {
        DeleteInventory(&id);
        return -1;
    }
    inventory->DeleteAllItems();
    const SFillRule rule{false, false, CONTAINER_FILL_STOP, false, false};
    const int32_t next = FillLines(*inventory, 0, rule);
    if (next < static_cast<int32_t>(m_script.m_lines.size()))
    {
        inventory->m_nextLine = next;
        inventory->m_fullChance = 1;
        inventory->m_scriptPath.Assign(scriptPath);
        ListForRegeneration(id);
    }
    return id;
}

void CItemManager::ApplyRegenerateChance(int32_t inventoryId, const char* scriptPath)
{
    CInventory* inventory = GetInventory(inventoryId);
    if (scriptPath == nullptr || inventory == nullptr || !LoadInventoryScript(scriptPath, scriptPath))
        return;
    if (Chance(m_script.m_regenerateChance))
        inventory->DeleteAllItems();
}

void CItemManager::RegenerateInventories()
{
    if (m_regeneration.empty())
        return;
    // The inventories the players look at go first.
    std::vector<int32_t> inUse;
    if (g_pGameServer != nullptr)
    {
        for (int32_t client = 0; client < CLIENT_SLOTS; ++client)
        {
            const SClientSlot* slot = g_pGameServer->Clients().Get(client);
            if (slot == nullptr)
                continue;
            if (slot->m_openContainer != -1)
                inUse.push_back(slot->m_openContainer);
            const CServerObject* person = g_pGameServer->Objects().Get(slot->m_personId);
            if (person == nullptr || !person->IsPerson())
                continue;
            inUse.push_back(person->m_state.m_inventoryId);
            inUse.push_back(person->m_state.m_extraInventoryId);
            if (const SRoleData* data =
                    g_pRoleSystem != nullptr ? g_pRoleSystem->GetRoleData(slot->m_personId) : nullptr)
                inUse.push_back(data->m_words[ROLE_EQUIPMENT_INVENTORY]);
        }
    }
    int32_t chosen = m_regeneration.front();
    for (int32_t id : m_regeneration)
    {
        if (std::find(inUse.begin(), inUse.end(), id) != inUse.end())
        {
            chosen = id;
            break;
        }
    }
    CInventory* inventory = GetInventory(chosen);
    if (inventory == nullptr)
    {
        UnlistForRegeneration(chosen);
        return;
    }
    // The script is keyed by the path the fill stored.
    const SText260 path = inventory->m_scriptPath;
    if (!LoadInventoryScript(path.c_str(), path.c_str()))
    {
        UnlistForRegeneration(chosen);
        return;
    }
    const bool full = inventory->m_fullChance != 0;
    const SFillRule rule{!full, false, CONTAINER_FILL_STOP, true, !full};
    const int32_t next = FillLines(*inventory, inventory->m_nextLine, rule);
    if (next < static_cast<int32_t>(m_script.m_lines.size()))
        inventory->m_nextLine = next;
    else
        UnlistForRegeneration(chosen);
}

SRoleState CItemManager::MakeUpgrade(uint32_t specialId)
{
    const SSpecialDesc* desc =
        g_pItemSpecials != nullptr ? g_pItemSpecials->FindSpecialDesc(specialId) : nullptr;
    uint32_t flags = 0;
    double factor = 0;
    if (desc != nullptr)
    {
        int32_t values[3];
        int32_t count = 0;
        for (int32_t i = 0; i < 3; ++i)
        {
            if (desc->m_valueSlots[i].m_plus != 0)
                values[count++] = i;
        }
        if (count > 0)
        {
            const SSpecialSlot& slot = desc->m_valueSlots[values[Range(0, count - 1)]];
            flags = slot.m_flag;
            factor = slot.m_min;
        }
        int32_t times[3];
        count = 0;
        for (int32_t i = 0; i < 3; ++i)
        {
            if (desc->m_timeSlots[i].m_plus != 0)
                times[count++] = i;
        }
        if (count > 0)
        {
            const SSpecialSlot& slot = desc->m_timeSlots[times[Range(0, count - 1)]];
            flags |= slot.m_flag;
            factor *= slot.m_min;
        }
    }
    if (!std::isfinite(factor))
        factor = 0;
    const int32_t most = ToQuantity(std::trunc(PartyLevel() * factor));
    int32_t lo = static_cast<int32_t>(std::floor(most / 2.0));
    int32_t hi = most;
    if (factor < 0)
    {
        lo = std::min(lo, -1);
        hi = std::min(hi, -1);
    }
    else
    {
        lo = std::max(lo, 1);
        hi = std::max(hi, 1);
    }
    int32_t value = Range(lo, hi);
    if (flags & SPECF_VALUE_CHANGE_RELATIVE)
    {
        if (factor < 0 && value > -3)
            value -= Range(0, 3);
        else if (factor >= 0 && value < 3)
            value += Range(0, 3);
    }
    else if (value == -1)
        value = -1 - Range(0, 1);
    else if (value == 1)
        value = 1 + Range(0, 1);
    return SRoleState{static_cast<int32_t>(specialId), value, flags, 0, 0};
}

uint32_t CItemManager::ApplyQualityUpgrades(CItem* item, uint32_t count)
{
    if (item == nullptr || count == 0)
        return 0;
    // The ids 0 to 57, in that order, that the item's kind allows.
    bool allowed[CInventoryScript::UPGRADE_SPECIALS] = {};
    const uint32_t classCount =
        g_pItemSpecials != nullptr ? g_pItemSpecials->GetClassSpecialCount(item->m_kind) : 0;
    for (uint32_t i = 0; i < classCount; ++i)
    {
        const int32_t id = g_pItemSpecials->GetClassSpecial(item->m_kind, i);
        if (id >= 0 && static_cast<uint32_t>(id) < CInventoryScript::UPGRADE_SPECIALS)
            allowed[id] = true;
    }
    std::vector<uint32_t> candidates;
    for (uint32_t id = 0; id < CInventoryScript::UPGRADE_SPECIALS; ++id)
    {
        if (allowed[id])
            candidates.push_back(id);
    }
    while (candidates.size() > count)
        candidates.erase(candidates.begin() + Range(0, static_cast<int32_t>(candidates.size()) - 1));
    std::vector<SRoleState> records;
    for (uint32_t id : candidates)
        records.push_back(MakeUpgrade(id));
    if (!item->SetSpecials(records.data(), static_cast<uint32_t>(records.size())))
        return 0;
    item->m_flags |= IF_UPGRADED;
    return static_cast<uint32_t>(records.size());
}
