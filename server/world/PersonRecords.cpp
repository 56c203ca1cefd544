// A person's saved records: the full record of a person left in a level (the level
// cache) and of the hero's followers, the hero's travelling state of a savegame,
// and the times-and-effects block both end with. Little-endian, field by field; a
// text is a u32 length and its characters, an inventory i32 0 for none or i32 1
// and the inventory's own record. Times (8 i32) and effects (5 i32) go word by
// word.
//
// Times and effects:  4 x 32 the life and energy regeneration, effect clock and
//                     turn-effect times | i32 effect count n | n x 20 effects
// Person record:      text technical name | i32 name id, name kind | i32 cell x, y |
//                     i32 home x, y | i32 expiry flag | 32 expiry time |
//                     i32 facing (coarse, 0 to 7) | i32 route type | text route |
//                     i32 route radius, delay min, delay max, tribe |
//                     text dialog, inventory script | i32 ally command |
//                     284 role data (71 i32) | i32 reputation delta | i32 life,
//                     energy, action points, route index | 3 inventories (trade,
//                     main, equipment) | times and effects
// Hero record:        i32 cell x, y, facing | 284 role data | i32 life, energy,
//                     action points | 1536 monster statistics | 3 inventories |
//                     i32 current weapon, impact choice | times and effects
// Followers:          i32 count, then each follower's person record
//
// Every read is bounded by the stream: an i32 past its end reads -1 and a text
// reads empty, and the person is still made from what there is. The saved bytes
// come from outside (savegames), so every value that indexes a table of ours is
// checked: a technical name must be one plain file name (it names the person
// script), a facing, a route index or a tribe outside its table takes its default
// (UP, 0, 0), an effect count never reads more records than the bytes left hold,
// and a cell off the level's grid refuses the record.
#include "runtime/Allocation.h"
#include "runtime/MemStream.h"
#include "runtime/api/IWearManager.h"
#include "server/core/GameServer.h"
#include "server/core/InventoryStream.h"
#include "server/core/LevelFile.h"
#include "server/core/ServerGlobals.h"
#include "server/world/PathFinder.h"
#include "server/world/Person.h"
#include "server/world/PersonLinks.h"
#include "server/world/PersonScript.h"
#include "server/rules/Tribes.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t MISSING = -1;
constexpr uint32_t EFFECT_WORDS = sizeof(SRoleState) / 4;
constexpr uint32_t ROLE_WORDS = sizeof(SRoleData) / 4;
// Bytes 512 to 1023 of the statistics say what the player's client was sent.
constexpr uint32_t SENT_STATS_FIRST = 512;
constexpr uint32_t SENT_STATS_BYTES = 512;
// Without a level's grid a cell is still bounded, so that its pixel position fits
// the body's words.
constexpr int32_t CELL_LIMIT = 32767;
constexpr int32_t FACING_UP = 0;

// Reads of one record from the stream. Each remembers whether it found its bytes:
// a record cut short reads -1s and empty texts, and the caller decides what a
// short record is worth.
class CRecordReader
{
  public:
    explicit CRecordReader(CMemStream* stream) : m_pStream(stream) {}

    uint32_t Left() const
    {
        const uint32_t size = m_pStream->GetSize();
        const uint32_t position = m_pStream->GetPosition();
        return m_pStream->GetData() != nullptr && position < size ? size - position : 0;
    }
    int32_t Int()
    {
        if (Left() < 4)
        {
            m_short = true;
            return MISSING;
        }
        return m_pStream->ReadLong(MISSING);
    }
    void Ints(int32_t* out, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            out[i] = Int();
    }
    SText260 Text()
    {
        char text[CMemStream::STATIC_STRING_SIZE];
        if (Left() < 4)
        {
            m_short = true;
            return SText260("");
        }
        if (m_pStream->ReadString(text, sizeof(text)) == 0)
            m_short = true;
        return SText260(text);
    }
    SGameTime Time()
    {
        int32_t f[8];
        Ints(f, 8);
        return SGameTime{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
    }
    void Bytes(uint8_t* out, uint32_t count)
    {
        const uint32_t left = Left();
        const uint32_t got = count <= left ? count : left;
        if (got != 0)
            m_pStream->Read(out, got);
        if (got < count)
        {
            std::memset(out + got, 0, count - got);
            m_short = true;
        }
    }
    // -1 for none or at the end, else the new inventory's id.
    int32_t Inventory()
    {
        if (Left() < 4)
        {
            m_short = true;
            return MISSING;
        }
        return LoadInventory(m_pStream);
    }
    bool IsShort() const { return m_short; }

  private:
    CMemStream* m_pStream;
    bool m_short = false;
};

void WriteTime(CMemStream* stream, const SGameTime& t)
{
    for (int32_t field :
         {t.m_year, t.m_month, t.m_day, t.m_weekday, t.m_hour, t.m_minute, t.m_second, t.m_millisecond})
        stream->WriteLong(field);
}

bool IsCellOnGrid(int32_t x, int32_t y)
{
    if (g_pPathFinder != nullptr && g_pPathFinder->HasLevel())
        return x >= 0 && y >= 0 && x < g_pPathFinder->GetWidth() && y < g_pPathFinder->GetHeight();
    return x >= 0 && y >= 0 && x <= CELL_LIMIT && y <= CELL_LIMIT;
}

int32_t CheckedFacing(int32_t facing)
{
    return facing >= 0 && facing <= 7 ? facing : FACING_UP;
}

int32_t CheckedTribe(int32_t tribe)
{
    const int32_t count = g_pTribes != nullptr ? g_pTribes->GetCount() : 0;
    return tribe >= 0 && tribe < count ? tribe : 0;
}

// An index into the named cell group of the level, 0 when it lies outside the
// group. Without the group (a follower read from a savegame before its level is
// there) a non-negative index stays: the route step checks it again once the
// route is found.
int32_t CheckedRouteIndex(int32_t index, const char* routeName)
{
    const SCellGroup* route =
        g_pGameServer != nullptr ? g_pGameServer->Level().FindCellGroup(routeName) : nullptr;
    if (route == nullptr)
        return index >= 0 ? index : 0;
    return index >= 0 && index < std::min(route->count, SCellGroup::CAPACITY) ? index : 0;
}

void DeleteIfOwned(int32_t inventory)
{
    if (inventory != MISSING)
        InventoryDelete(inventory);
}
} // namespace

// --- times and effects ---

void CPerson::SaveTimesAndEffects(CMemStream* stream)
{
    for (const SGameTime* t : {&m_lifeRegenTime, &m_energyRegenTime, &m_effectClockTime, &m_turnEffectTime})
        WriteTime(stream, *t);
    const int32_t count = std::clamp(m_effectCount, 0, MAX_EFFECTS);
    stream->WriteLong(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const SRoleState& e = m_effects[i];
        for (int32_t word : {e.m_specialId, e.m_value, static_cast<int32_t>(e.m_flags), e.m_window, e.m_extra})
            stream->WriteLong(word);
    }
}

bool CPerson::LoadTimesAndEffects(CMemStream* stream)
{
    CRecordReader in(stream);
    m_lifeRegenTime = in.Time();
    m_energyRegenTime = in.Time();
    m_effectClockTime = in.Time();
    m_turnEffectTime = in.Time();
    const int32_t stated = in.Int();
    // A count is believed no further than the records the bytes left can hold;
    // records past the list's room are read and dropped, so that what follows
    // stays in step.
    const uint32_t room = in.Left() / sizeof(SRoleState);
    const uint32_t count = stated > 0 ? std::min(static_cast<uint32_t>(stated), room) : 0;
    m_effectCount = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t f[EFFECT_WORDS];
        in.Ints(f, EFFECT_WORDS);
        if (m_effectCount < m_effectCapacity && m_effectCount < MAX_EFFECTS)
            m_effects[m_effectCount++] = SRoleState{f[0], f[1], static_cast<uint32_t>(f[2]), f[3], f[4]};
    }
    return !in.IsShort() && stated >= 0 && static_cast<uint32_t>(stated) == count;
}

// --- the person record ---

void CPerson::Save(CMemStream* stream)
{
    stream->WriteString(m_techName.c_str());
    stream->WriteLong(m_nameId);
    stream->WriteLong(m_nameKind);
    stream->WriteLong(m_cellX);
    stream->WriteLong(m_cellY);
    stream->WriteLong(m_homeX);
    stream->WriteLong(m_homeY);
    stream->WriteLong(m_hasExpiry);
    WriteTime(stream, m_expiryTime);
    // A walking body faces one of the fine directions: the record keeps its coarse
    // one.
    stream->WriteLong(GetCoarseDirection());
    stream->WriteLong(m_routeType);
    stream->WriteString(m_routeName.c_str());
    stream->WriteLong(m_routeRadius);
    stream->WriteLong(m_delayMin);
    stream->WriteLong(m_delayMax);
    stream->WriteLong(m_tribe);
    stream->WriteString(m_dialogName.c_str());
    stream->WriteString(m_inventoryScript.c_str());
    stream->WriteLong(m_allyCommand);
    for (int32_t word : m_role.m_words)
        stream->WriteLong(word);
    stream->WriteLong(m_reputationDelta);
    stream->WriteLong(m_hp);
    stream->WriteLong(m_mana);
    stream->WriteLong(m_ap);
    stream->WriteLong(m_routeIndex);
    SaveInventory(stream, m_state.m_extraInventoryId);
    SaveInventory(stream, m_state.m_inventoryId);
    SaveInventory(stream, m_role.m_words[ROLE_EQUIPMENT_INVENTORY]);
    SaveTimesAndEffects(stream);
}

void CPerson::Load(CMemStream* stream, int32_t id)
{
    m_state.m_id = id;
    m_refused = false;
    CRecordReader in(stream);
    // The name becomes the script's and the log's path: it is checked before either.
    m_techName = in.Text();
    RequirePersonName(m_techName.c_str());
    OpenLog(m_techName.c_str(), id);
    // The script gives the spell lists, the behaviour and the trade services as it
    // says today; the saved values below replace its fixed ones.
    SText260 resource;
    ReadScript(m_techName.c_str(), &resource);
    AcquireResource(resource.c_str());

    m_nameId = in.Int();
    m_nameKind = in.Int();
    const int32_t x = in.Int();
    const int32_t y = in.Int();
    const int32_t homeX = in.Int();
    const int32_t homeY = in.Int();
    m_hasExpiry = in.Int();
    m_expiryTime = in.Time();
    const int32_t facing = CheckedFacing(in.Int());
    m_routeType = in.Int();
    m_routeName = in.Text();
    m_routeRadius = in.Int();
    m_delayMin = in.Int();
    m_delayMax = in.Int();
    m_tribe = CheckedTribe(in.Int());
    m_dialogName = in.Text();
    m_inventoryScript = in.Text();
    m_allyCommand = in.Int();
    // The script's "weapon:" block made an equipment inventory of its own; the
    // saved one replaces it, and the replaced one goes with its items.
    const int32_t scriptEquipment = m_role.m_words[ROLE_EQUIPMENT_INVENTORY];
    in.Ints(m_role.m_words, ROLE_WORDS);
    m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = MISSING;
    // The follower list is not saved: the party words start as empty as it.
    for (int32_t i = 0; i < ROLE_PARTY_COUNT; ++i)
        m_role.m_words[ROLE_PARTY + i] = MISSING;
    m_reputationDelta = in.Int();
    m_hp = in.Int();
    m_mana = in.Int();
    m_ap = in.Int();
    m_routeIndex = CheckedRouteIndex(in.Int(), m_routeName.c_str());
    m_state.m_extraInventoryId = in.Inventory();
    m_state.m_inventoryId = in.Inventory();
    DeleteIfOwned(scriptEquipment);
    m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = in.Inventory();
    LoadTimesAndEffects(stream);

    // A level entered with regeneration refills the goods by chance.
    const int32_t regenerate = g_pGameServer != nullptr ? g_pGameServer->Level().GetRegenerationFlag() : 0;
    if (regenerate != 0 && m_state.m_extraInventoryId != MISSING && m_state.m_inventoryId != MISSING)
        InventoriesFill(m_state.m_extraInventoryId, m_state.m_inventoryId, m_inventoryScript.c_str(), 0);

    m_radiusSee = m_role.m_words[ROLE_SIGHT_RADIUS];
    m_radiusHear = m_role.m_words[ROLE_HEARING_RADIUS];
    m_controlMode = 2;
    BindResource(id, 2);
    // The record is read to its end first, so that the records behind it stay in
    // step; a body off the grid then never stands.
    if (!IsCellOnGrid(x, y))
    {
        m_refused = true;
        return;
    }
    const bool homeOnGrid = IsCellOnGrid(homeX, homeY);
    m_homeX = homeOnGrid ? homeX : x;
    m_homeY = homeOnGrid ? homeY : y;
    SetCell(x, y, facing);
    m_fleeing = PersonType() != PERSON_TYPE_NORMAL ? 1 : 0;
}

// --- the hero and its followers ---

void CPerson::SaveHeroState(CMemStream* stream)
{
    stream->WriteLong(m_cellX);
    stream->WriteLong(m_cellY);
    stream->WriteLong(GetCoarseDirection());
    for (int32_t word : m_role.m_words)
        stream->WriteLong(word);
    stream->WriteLong(m_hp);
    stream->WriteLong(m_mana);
    stream->WriteLong(m_ap);
    static const uint8_t NO_STATS[MONSTER_STATS_SIZE] = {};
    stream->Write(m_pMonsterStats != nullptr ? m_pMonsterStats : NO_STATS, MONSTER_STATS_SIZE);
    SaveInventory(stream, m_state.m_extraInventoryId);
    SaveInventory(stream, m_state.m_inventoryId);
    SaveInventory(stream, m_role.m_words[ROLE_EQUIPMENT_INVENTORY]);
    stream->WriteLong(m_currentWeapon);
    stream->WriteLong(m_currentImpactChoice);
    SaveTimesAndEffects(stream);
}

void CPerson::SaveFollowers(CMemStream* stream)
{
    CPerson* followers[ROLE_PARTY_COUNT] = {};
    int32_t count = 0;
    for (int32_t i = 0; i < std::clamp(m_followerCount, 0, ROLE_PARTY_COUNT); ++i)
        if (CPerson* follower = FindById(m_followers[i]); follower != nullptr && follower != this)
            followers[count++] = follower;
    stream->WriteLong(count);
    for (int32_t i = 0; i < count; ++i)
        followers[i]->Save(stream);
}

bool CPerson::ReadHeroState(CMemStream* stream)
{
    // Inventories of an earlier read of the same person go first.
    for (int32_t* inventory :
         {&m_state.m_extraInventoryId, &m_state.m_inventoryId, &m_role.m_words[ROLE_EQUIPMENT_INVENTORY]})
    {
        DeleteIfOwned(*inventory);
        *inventory = MISSING;
    }
    CRecordReader in(stream);
    const int32_t x = in.Int();
    const int32_t y = in.Int();
    const int32_t facing = CheckedFacing(in.Int());
    in.Ints(m_role.m_words, ROLE_WORDS);
    m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = MISSING;
    // The followers join again one by one: the party words start empty.
    for (int32_t i = 0; i < ROLE_PARTY_COUNT; ++i)
        m_role.m_words[ROLE_PARTY + i] = MISSING;
    m_hp = in.Int();
    m_mana = in.Int();
    m_ap = in.Int();
    if (m_pMonsterStats == nullptr)
        m_pMonsterStats = static_cast<uint8_t*>(SysAlloc(MONSTER_STATS_SIZE));
    if (m_pMonsterStats != nullptr)
    {
        in.Bytes(m_pMonsterStats, MONSTER_STATS_SIZE);
        // The client of the next spawn is sent every statistic again.
        std::memset(m_pMonsterStats + SENT_STATS_FIRST, 0, SENT_STATS_BYTES);
    }
    m_state.m_extraInventoryId = in.Inventory();
    m_state.m_inventoryId = in.Inventory();
    m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = in.Inventory();
    m_currentWeapon = in.Int();
    m_currentImpactChoice = in.Int();
    const bool effectsWhole = LoadTimesAndEffects(stream);
    // The body takes its cell and facing when the hero is placed; one off the grid
    // is never taken.
    const bool onGrid = IsCellOnGrid(x, y);
    m_cellX = onGrid ? x : 0;
    m_cellY = onGrid ? y : 0;
    m_state.m_direction = facing;
    return !in.IsShort() && effectsWhole && onGrid && m_pMonsterStats != nullptr;
}

void CPerson::PlaceAsHero(int32_t id)
{
    const int32_t x = m_cellX;
    const int32_t y = m_cellY;
    const int32_t facing = m_state.m_direction;
    m_techName.Assign("Hero");
    AcquireHeroOutfit();
    m_controlMode = 0;
    BindResource(id, 0);
    m_tribe = g_pTribes != nullptr ? g_pTribes->GetTribeId("hero") : 0;
    SetCell(x, y, facing);
    // The next client that spawns takes this person over.
    m_awaitingPlayer = 1;
    if (g_pGameServer != nullptr)
        g_pGameServer->AddPartyMember(this);
}

void CPerson::LoadHeroState(CMemStream* stream, int32_t id)
{
    ReadHeroState(stream);
    PlaceAsHero(id);
}
