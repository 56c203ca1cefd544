// The hero's travelling state in a savegame ("BT_HERO "), little-endian:
//   i32 cell x, i32 cell y, i32 facing (coarse, 0 to 7)
//   284  role data (71 i32)
//   i32 life, i32 energy, i32 action points
//   1536 monster statistics
//   3 inventories (trade, main, equipment): i32 0 for none, else i32 1 and its record
//   i32 current weapon, i32 current impact choice
//   4 x 32 the regeneration, effect clock and turn-effect times (SGameTime, 8 i32)
//   i32 effect count n, n x 20 effect records (5 i32)
// The statistics, inventories, times and effects are written empty: the hero
// takes only its body, rules data and vital values from one level to the next
// save. Reading checks every length against what the stream holds.
#include "runtime/Allocation.h"
#include "runtime/ByteReader.h"
#include "runtime/MemStream.h"
#include "runtime/api/IWearManager.h"
#include "server/core/GameServer.h"
#include "server/core/InventoryStream.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/Tribes.h"
#include "server/world/Person.h"
#include "server/world/PersonLinks.h"

#include <cstring>

namespace
{
constexpr uint32_t ROLE_BYTES = sizeof(SRoleData);
constexpr uint32_t TIME_BYTES = sizeof(SGameTime);
constexpr uint32_t EFFECT_BYTES = sizeof(SRoleState);
// Bytes 512 to 1023 of the statistics say what the player's client was sent.
constexpr uint32_t SENT_STATS_FIRST = 512;
constexpr uint32_t SENT_STATS_BYTES = 512;

void WriteZeros(CMemStream* stream, uint32_t count)
{
    static const uint8_t zeros[CPerson::MONSTER_STATS_SIZE] = {};
    while (count > 0)
    {
        const uint32_t piece = count < sizeof(zeros) ? count : static_cast<uint32_t>(sizeof(zeros));
        stream->Write(zeros, piece);
        count -= piece;
    }
}

// A bounded view of what is left of the stream; the stream's position follows
// each read.
class CStreamCursor
{
  public:
    explicit CStreamCursor(CMemStream* stream) : m_pStream(stream) {}

    uint32_t Left() const
    {
        const uint32_t size = m_pStream->GetSize();
        const uint32_t position = m_pStream->GetPosition();
        return m_pStream->GetData() != nullptr && position < size ? size - position : 0;
    }
    bool Int(int32_t* out)
    {
        uint8_t bytes[4];
        if (!Bytes(bytes, 4))
            return false;
        *out = static_cast<int32_t>(LoadU32(bytes));
        return true;
    }
    bool Ints(int32_t* out, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (!Int(out + i))
                return false;
        }
        return true;
    }
    bool Bytes(void* out, uint32_t count)
    {
        if (count > Left())
            return false;
        return m_pStream->Read(out, count) == count;
    }
    bool Time(SGameTime* t)
    {
        int32_t f[8];
        if (!Ints(f, 8))
            return false;
        *t = SGameTime{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
        return true;
    }
    // An inventory field: -1 for none, else the new inventory's id.
    bool Inventory(int32_t* id)
    {
        if (Left() < 4)
            return false;
        *id = LoadInventory(m_pStream);
        return true;
    }

  private:
    CMemStream* m_pStream;
};
} // namespace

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
    WriteZeros(stream, MONSTER_STATS_SIZE);
    for (int i = 0; i < 3; ++i)
        stream->WriteLong(0);
    stream->WriteLong(m_currentWeapon);
    stream->WriteLong(m_currentImpactChoice);
    WriteZeros(stream, 4 * TIME_BYTES);
    stream->WriteLong(0);
}

bool CPerson::ReadHeroState(CMemStream* stream)
{
    CStreamCursor in(stream);
    int32_t cell[3] = {};
    if (!in.Ints(cell, 3) || !in.Ints(m_role.m_words, ROLE_BYTES / 4) || !in.Int(&m_hp) || !in.Int(&m_mana) ||
        !in.Int(&m_ap))
        return false;
    // The body takes its cell and facing when the hero is placed.
    m_cellX = cell[0];
    m_cellY = cell[1];
    m_state.m_direction = cell[2] >= 0 && cell[2] <= 7 ? cell[2] : 0;
    if (m_pMonsterStats == nullptr)
        m_pMonsterStats = static_cast<uint8_t*>(SysAlloc(MONSTER_STATS_SIZE));
    if (m_pMonsterStats == nullptr || !in.Bytes(m_pMonsterStats, MONSTER_STATS_SIZE))
        return false;
    std::memset(m_pMonsterStats + SENT_STATS_FIRST, 0, SENT_STATS_BYTES);
    int32_t equipment = -1;
    if (!in.Inventory(&m_state.m_extraInventoryId) || !in.Inventory(&m_state.m_inventoryId) ||
        !in.Inventory(&equipment))
        return false;
    m_role.m_words[ROLE_EQUIPMENT_INVENTORY] = equipment;
    int32_t effects = 0;
    if (!in.Int(&m_currentWeapon) || !in.Int(&m_currentImpactChoice) || !in.Time(&m_lifeRegenTime) ||
        !in.Time(&m_energyRegenTime) || !in.Time(&m_effectClockTime) || !in.Time(&m_turnEffectTime) ||
        !in.Int(&effects) || effects < 0 || static_cast<uint32_t>(effects) > in.Left() / EFFECT_BYTES)
        return false;
    // Records past the list's room are read and dropped, so what follows stays
    // in step.
    m_effectCount = 0;
    for (int32_t i = 0; i < effects; ++i)
    {
        int32_t f[5];
        in.Ints(f, 5);
        if (m_effectCount < m_effectCapacity)
            m_effects[m_effectCount++] = SRoleState{f[0], f[1], static_cast<uint32_t>(f[2]), f[3], f[4]};
    }
    return true;
}

void CPerson::PlaceAsHero(int32_t id)
{
    const int32_t x = m_cellX;
    const int32_t y = m_cellY;
    const int32_t facing = m_state.m_direction;
    m_techName.Assign("Hero");
    // The outfit of the worn items, bare when nothing is worn: a hero always has
    // a body to stand in.
    SWearDesc wear[2];
    for (SWearDesc& desc : wear)
        desc = SWearDesc{0, -1, -1, -1, -1, -1};
    InventoryWornItems(m_role.m_words[ROLE_EQUIPMENT_INVENTORY], &wear[0], &wear[1]);
    if (IPersonData* data = g_pEngine != nullptr ? g_pEngine->m_pPersonData : nullptr)
    {
        uint32_t key = 0;
        m_pResource = data->AcquireHero(&wear[0], &key);
        m_state.m_hSprite = m_pResource != nullptr ? static_cast<int32_t>(key) : -1;
    }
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
