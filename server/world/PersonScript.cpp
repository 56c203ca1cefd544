// Where a person's data comes from: its person script, its placement record in a
// level's settings script, and a pending-person record; the person's log, and the
// word tables of route types and relations.
//
// "scripts\persons\<tech name>.scr", read with the tokenizer:
//   res_name: "R"                    searched from the start
//   radius_see: N  radius_hear: N  level: N  strength: N  constitution: N
//   dexterity: N  perception: N  intelligence: N  wisdom: N  luck: N
//   reputation: N  experience_value: N      each required, in this order
//   then, each searched from where the last search ended (so one that stands
//   before an earlier one is not seen), all optional:
//   reputation_delta: N | regeneration: { ... } | weapon: { [level_offset N] NAME LO HI ... }
//   skills: { SKILL N ... } | magic: { SPELL A B ... }
//   ai: { battle_magic_use: N life_escape: N life_healing: N }
//   trade_panel: { change: N repair: N charging: N identification: N take_off_curse: N }
// Placement record, behind "name:" in "persons:": "TECH NAME" { WORD VALUE ... }
// with position X Y, literary_name N, direction "D", route_type "T", route "R",
// radius N, delay_min N, delay_max N, tribe "T", scr_dialog "D", scr_inv "I";
// other words are skipped.
#include "server/world/PersonScript.h"

#include "runtime/Allocation.h"
#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/NameTable.h"
#include "runtime/PathComponent.h"
#include "runtime/Script.h"
#include "runtime/api/IWearManager.h"
#include "runtime/api/MagicDataContainer.h"
#include "server/core/GameServer.h"
#include "server/core/LevelFile.h"
#include "server/core/LogFile.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/rules/Tribes.h"
#include "server/world/Person.h"
#include "server/world/PersonLinks.h"

#include <cstring>
#include <string>

namespace
{
constexpr int32_t MAX_WEAPON_CANDIDATES = 32;
constexpr int32_t LOG_EVERY_PERSON = 256;

// The person script's fixed keys, in their order, with the role-data word each
// fills (-1: read and not used).
struct SFixedKey
{
    const char* key;
    int32_t word;
};
const SFixedKey FIXED_KEYS[] = {
    {"radius_see:", ROLE_SIGHT_RADIUS},
    {"radius_hear:", ROLE_HEARING_RADIUS},
    // Kept: the level is read and never used; a person's level follows from its
    // experience.
    {"level:", -1},
    {"strength:", ROLE_STRENGTH},
    {"constitution:", ROLE_CONSTITUTION},
    {"dexterity:", ROLE_DEXTERITY},
    {"perception:", ROLE_PERCEPTION},
    {"intelligence:", ROLE_INTELLIGENCE},
    {"wisdom:", ROLE_WISDOM},
    {"luck:", ROLE_LUCK},
    {"reputation:", ROLE_REPUTATION},
    {"experience_value:", ROLE_EXPERIENCE_VALUE},
};

// The script's text is freed on every way out.
class CScriptText
{
  public:
    explicit CScriptText(CScript& script) : m_script(script) {}
    ~CScriptText() { m_script.Free(); }
    CScriptText(const CScriptText&) = delete;
    CScriptText& operator=(const CScriptText&) = delete;

  private:
    CScript& m_script;
};

bool EndsBlock(const CScript& script, const char* token)
{
    return std::strcmp(token, "}") == 0 || (script.AtEnd() && token[0] == '\0');
}

int32_t ReadInt(const CCVar* var, int32_t otherwise)
{
    return var != nullptr ? var->m_nValue : otherwise;
}

SText260 Bounded(const SText260& text)
{
    char copy[SText260::MAX_LENGTH + 1];
    const size_t length = strnlen(text.m_text, SText260::MAX_LENGTH);
    std::memcpy(copy, text.m_text, length);
    copy[length] = '\0';
    return SText260(copy);
}

// Far beyond any level: the body's pixel position of such a cell still fits its
// words, whatever number the file gives.
int32_t ClampCell(int32_t cell)
{
    constexpr int32_t LIMIT = 32767;
    return cell < -LIMIT ? -LIMIT : (cell > LIMIT ? LIMIT : cell);
}

bool LogsPerson(int32_t id)
{
    const int32_t which = ReadInt(d_log_person, -1);
    return which == LOG_EVERY_PERSON || which == id;
}
} // namespace

int32_t RouteTypeFromName(const char* name)
{
    static const char* const NAMES[] = {"STAY",       "STAY_ROTATE",   "MOVED",
                                        "MOVED_FLIP", "RANDOM_RADIUS", "RANDOM"};
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(NAMES) / sizeof(NAMES[0])); ++i)
        if (name != nullptr && std::strcmp(name, NAMES[i]) == 0)
            return i;
    return STAY;
}

int32_t ParseRelation(const char* name)
{
    static const char* const NAMES[] = {"VERY_EVIL", "EVIL", "NEUTRAL", "GOOD", "VERY_GOOD"};
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(NAMES) / sizeof(NAMES[0])); ++i)
        if (name != nullptr && std::strcmp(name, NAMES[i]) == 0)
            return i;
    return NEUTRAL;
}

void RequirePersonName(const char* techName)
{
    if (!IsPlainPathComponent(techName, MAX_PERSON_NAME))
        throw CException(FormatTemp("Can't open script \"%s\"", techName != nullptr ? techName : ""));
}

bool IsWeaponCandidate(int32_t lo, int32_t hi, int32_t offset, int32_t partyLevel)
{
    // Wide sums: no bound of a data file can overflow them.
    const int64_t level = int64_t{partyLevel} + 1;
    return int64_t{lo} + offset <= level && level <= int64_t{hi} + offset;
}

int32_t PickWeaponCandidate(int32_t count)
{
    if (count <= 0)
        return -1;
    // The generator's period holds every draw, so a success always comes.
    for (int32_t visit = 0;; visit = (visit + 1) % count)
        if (RandomChance(0.5f))
            return visit;
}

void CPerson::OpenLog(const char* techName, int32_t id)
{
    if (!LogsPerson(id))
        return;
    delete m_pLog;
    m_pLog = SYS_NEW CLogFile(FormatTemp("Person - '%s' (%03d).log", techName, id), 1);
}

void CPerson::AcquireResource(const char* resourceName)
{
    IPersonData* data = g_pEngine != nullptr ? g_pEngine->m_pPersonData : nullptr;
    if (data == nullptr)
        return;
    int32_t id = -1;
    m_pResource = data->AcquirePerson(resourceName, &id);
    m_state.m_hSprite = m_pResource != nullptr ? id : -1;
    // A resource whose name the tech names lack has no id to be released by.
    if (m_pResource != nullptr && id == -1)
        m_resourceByName.Assign(resourceName);
}

void CPerson::AcquireHeroOutfit()
{
    SWearDesc wear[2];
    for (SWearDesc& desc : wear)
        desc = SWearDesc{0, -1, -1, -1, -1, -1};
    InventoryWornItems(m_role.m_words[ROLE_EQUIPMENT_INVENTORY], &wear[0], &wear[1]);
    if (IPersonData* data = g_pEngine != nullptr ? g_pEngine->m_pPersonData : nullptr)
    {
        uint32_t key = 0;
        m_pResource = data->AcquireHero(&wear[0], &key);
        m_state.m_hSprite = m_pResource != nullptr ? static_cast<int32_t>(key) : -1;
        key = 0;
        m_hSprite2 = data->AcquireHero(&wear[1], &key) != nullptr ? static_cast<int32_t>(key) : -1;
    }
}

void CPerson::ReadScript(const char* techName, SText260* resourceName)
{
    RequirePersonName(techName);
    const std::string path = FormatTemp("scripts\\persons\\%s.scr", techName);
    CScript script;
    if (!script.LoadFile(path.c_str()))
        throw CException(FormatTemp("Can't open script \"%s\"", path.c_str()));
    CScriptText text(script);

    if (!script.FindToken("res_name:", 1, 1))
        script.ErrorAt("Expecting token", "res_name:");
    const SText260 resource = script.GetQuotedString('"');
    if (resourceName != nullptr)
        *resourceName = resource;
    for (const SFixedKey& key : FIXED_KEYS)
    {
        const int32_t value = script.GetIntAfter(key.key);
        if (key.word >= 0)
            m_role.m_words[key.word] = value;
    }

    char token[CScript::BUFFER_SIZE];
    if (script.FindToken("reputation_delta:", 0, 1))
        m_reputationDelta = script.GetInt();
    if (script.FindToken("regeneration:", 0, 1))
    {
        script.ExpectToken("{");
        do
            script.GetToken(token, 0);
        while (!EndsBlock(script, token));
    }
    if (script.FindToken("weapon:", 0, 1))
    {
        script.ExpectToken("{");
        const int32_t partyLevel = g_pGameServer != nullptr ? g_pGameServer->GetPartyLevel() : 0;
        std::string candidates[MAX_WEAPON_CANDIDATES];
        int32_t count = 0;
        int32_t offset = 0;
        for (;;)
        {
            script.GetToken(token, 0);
            if (EndsBlock(script, token))
                break;
            if (std::strcmp(token, "level_offset") == 0)
            {
                offset = script.GetInt();
                continue;
            }
            const int32_t lo = script.GetInt();
            const int32_t hi = script.GetInt();
            if (IsWeaponCandidate(lo, hi, offset, partyLevel) && count < MAX_WEAPON_CANDIDATES)
                candidates[count++] = token;
        }
        m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = InventoryCreate();
        const int32_t pick = PickWeaponCandidate(count);
        if (pick >= 0)
            InventoryAddItem(m_role.m_words[ROLE_EQUIPMENT_INVENTORY], candidates[pick].c_str());
    }
    if (script.FindToken("skills:", 0, 1))
    {
        script.ExpectToken("{");
        CNameTable* skills = g_pEngine != nullptr ? g_pEngine->m_pSkillNames : nullptr;
        for (;;)
        {
            script.GetToken(token, 0);
            if (EndsBlock(script, token))
                break;
            int32_t skill = -1;
            // Kept: the text has always read "Unknow".
            if (skills == nullptr || !skills->GetId(token, &skill) || skill < 0 || skill >= ROLE_SKILL_COUNT)
                throw CException(FormatTemp("Unknow skill \"%s\" in %s", token, techName));
            m_role.m_words[ROLE_SKILLS + skill] = script.GetInt();
        }
    }
    if (script.FindToken("magic:", 0, 1))
    {
        script.ExpectToken("{");
        CMagicDataContainer* magicData = g_pEngine != nullptr ? g_pEngine->m_pMagicData : nullptr;
        for (;;)
        {
            script.GetToken(token, 0);
            if (EndsBlock(script, token))
                break;
            const int32_t a = script.GetInt();
            const int32_t b = script.GetInt();
            // A spell the magic data lacks cannot be listed and is passed over.
            const SMagicRecord* magic = magicData != nullptr ? magicData->FindMagic(token) : nullptr;
            if (magic == nullptr || !CanKnowSpell(m_state.m_id, a, b))
                continue;
            if ((magic->m_typeFlags & FMT_TARGET_ENEMY) != 0)
            {
                if (m_battleSpellCount < m_battleSpellCapacity)
                    m_battleSpells[m_battleSpellCount++] = SBattleSpell{magic, 0};
            }
            else if (m_otherSpellCount < m_otherSpellCapacity)
                m_otherSpells[m_otherSpellCount++] = magic;
        }
    }
    if (script.FindToken("ai:", 0, 1))
    {
        script.ExpectToken("{");
        for (;;)
        {
            script.GetToken(token, 0);
            if (EndsBlock(script, token))
                break;
            if (std::strcmp(token, "battle_magic_use:") == 0)
                m_battleMagicUse = static_cast<float>(script.GetInt() * 0.01);
            else if (std::strcmp(token, "life_escape:") == 0)
                m_lifeEscape = script.GetInt();
            else if (std::strcmp(token, "life_healing:") == 0)
                m_lifeHealing = script.GetInt();
        }
    }
    if (script.FindToken("trade_panel:", 0, 1))
    {
        script.ExpectToken("{");
        static const char* const SERVICES[5] = {
            "change:", "repair:", "charging:", "identification:", "take_off_curse:"};
        for (;;)
        {
            script.GetToken(token, 0);
            if (EndsBlock(script, token))
                break;
            for (int32_t i = 0; i < 5; ++i)
                if (std::strcmp(token, SERVICES[i]) == 0)
                    m_tradePanel[i] = script.GetInt();
        }
    }
}

void CPerson::ReadFromLevel(CScript* script, int32_t id)
{
    m_state.m_inventoryId = InventoryCreate();
    m_techName = script->GetQuotedString('"');
    script->ExpectToken("{");
    int32_t x = 0;
    int32_t y = 0;
    int32_t direction = 0;
    char token[CScript::BUFFER_SIZE];
    for (;;)
    {
        script->GetToken(token, 0);
        if (EndsBlock(*script, token))
            break;
        if (std::strcmp(token, "position") == 0)
        {
            x = ClampCell(script->GetInt());
            y = ClampCell(script->GetInt());
        }
        else if (std::strcmp(token, "literary_name") == 0)
        {
            m_nameId = script->GetInt();
            m_nameKind = 0;
        }
        else if (std::strcmp(token, "direction") == 0)
            direction = ParseDirection(script->GetQuotedString('"').c_str());
        else if (std::strcmp(token, "route_type") == 0)
            m_routeType = RouteTypeFromName(script->GetQuotedString('"').c_str());
        else if (std::strcmp(token, "route") == 0)
            m_routeName = script->GetQuotedString('"');
        else if (std::strcmp(token, "radius") == 0)
            m_routeRadius = script->GetInt();
        else if (std::strcmp(token, "delay_min") == 0)
            m_delayMin = script->GetInt();
        else if (std::strcmp(token, "delay_max") == 0)
            m_delayMax = script->GetInt();
        else if (std::strcmp(token, "tribe") == 0)
        {
            const SText260 tribe = script->GetQuotedString('"');
            m_tribe = g_pTribes != nullptr ? g_pTribes->GetTribeId(tribe.c_str()) : 0;
        }
        else if (std::strcmp(token, "scr_dialog") == 0)
            m_dialogName = script->GetQuotedString('"');
        else if (std::strcmp(token, "scr_inv") == 0)
        {
            m_inventoryScript = script->GetQuotedString('"');
            m_state.m_extraInventoryId = InventoryCreate();
            InventoriesFill(m_state.m_extraInventoryId, m_state.m_inventoryId, m_inventoryScript.c_str(), 1);
        }
    }
    // The name becomes the log's and the script's: it is checked before either.
    RequirePersonName(m_techName.c_str());
    OpenLog(m_techName.c_str(), id);
    SText260 resource;
    ReadScript(m_techName.c_str(), &resource);
    AcquireResource(resource.c_str());
    m_controlMode = 2;
    BindResource(id, 2);
    m_homeX = x;
    m_homeY = y;
    SetCell(x, y, direction);
    m_radiusSee = m_role.m_words[ROLE_SIGHT_RADIUS];
    m_radiusHear = m_role.m_words[ROLE_HEARING_RADIUS];
    // Children and animals start in the mood to flee.
    m_fleeing = PersonType() != PERSON_TYPE_NORMAL ? 1 : 0;
}

void CPerson::CreateFromRecord(const SPendingPerson* record)
{
    if (record == nullptr)
        return;
    const int32_t id = record->m_objectId;
    const int32_t controlMode = record->m_controlMode;
    // The record's texts are taken no further than their 259 characters.
    const SText260 techName = Bounded(record->m_techName);
    if (controlMode != 0)
        RequirePersonName(techName.c_str());
    OpenLog(techName.c_str(), id);
    m_state.m_extraInventoryId = InventoryCreate();
    if (controlMode == 0)
    {
        m_pMonsterStats = static_cast<uint8_t*>(SysAlloc(MONSTER_STATS_SIZE));
        if (m_pMonsterStats != nullptr)
            std::memset(m_pMonsterStats, 0, MONSTER_STATS_SIZE);
        PartyAddMember(this);
        m_techName.Assign("Hero");
        m_clientIndex = record->m_client;
        if (g_pGameServer != nullptr)
            if (const SRoleData* data = g_pGameServer->GetClientRoleData(record->m_client))
                m_role = *data;
        m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = InventoryCreate();
        AcquireHeroOutfit();
        m_controlMode = 0;
        m_tribe = g_pTribes != nullptr ? g_pTribes->GetTribeId("hero") : 0;
        m_state.m_inventoryId = InventoryFromScript("hero_items");
    }
    else
    {
        m_state.m_inventoryId = InventoryCreate();
        m_techName = techName;
        m_nameKind = record->m_nameKind;
        if (m_nameKind == 2)
            m_nameId = DynamicTechNameId(m_techName.c_str());
        else if (m_nameKind == 1)
            m_nameId = record->m_nameId;
        m_controlMode = controlMode;
        m_routeType = record->m_routeType;
        m_routeRadius = record->m_radius;
        m_delayMin = record->m_delayMin;
        m_delayMax = record->m_delayMax;
        m_routeName = Bounded(record->m_routeName);
        m_dialogName = Bounded(record->m_dialogName);
        m_inventoryScript = Bounded(record->m_inventoryScript);
        m_tribe = g_pTribes != nullptr ? g_pTribes->GetTribeId(Bounded(record->m_tribeName).c_str()) : 0;
        SText260 resource;
        ReadScript(m_techName.c_str(), &resource);
        AcquireResource(resource.c_str());
        m_radiusSee = m_role.m_words[ROLE_SIGHT_RADIUS];
        m_radiusHear = m_role.m_words[ROLE_HEARING_RADIUS];
        InventoriesFill(m_state.m_extraInventoryId, m_state.m_inventoryId, m_inventoryScript.c_str(), 1);
        m_fleeing = PersonType() != PERSON_TYPE_NORMAL ? 1 : 0;
        if (record->m_expiry.m_year != 0)
        {
            m_hasExpiry = 1;
            m_expiryTime = record->m_expiry;
        }
    }
    BindResource(id, controlMode);
    m_homeX = record->m_cellX;
    m_homeY = record->m_cellY;
    SetCell(record->m_cellX, record->m_cellY, record->m_direction);
}
