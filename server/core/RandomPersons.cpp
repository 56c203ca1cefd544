// The random persons of a random area and their three tables.
#include "server/core/RandomPersons.h"

#include "runtime/CVar.h"
#include "runtime/CVarList.h"
#include "runtime/Exception.h"
#include "runtime/Random.h"
#include "runtime/api/GameStartInfo.h"
#include "runtime/api/LocationMap.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/rules/Tribes.h"
#include "server/world/PathFinder.h"
#include "server/world/PersonScript.h"

#include <cstring>

CRandomPersons* g_pRandomPersons = nullptr;

namespace
{
constexpr uint32_t BLOCKS_WALKING = 0x100;

// The random persons keep at least this far from the party, and their farthest
// place at least this much farther.
constexpr int32_t MIN_MONSTER_DIST = 10;
constexpr int32_t MONSTER_DIST_SPAN = 5;

void HoldMonsterDistances()
{
    if (gv_monster_min_dist != nullptr && gv_monster_min_dist->m_nValue < MIN_MONSTER_DIST)
        gv_monster_min_dist->SetInt(MIN_MONSTER_DIST);
    const int32_t least =
        (gv_monster_min_dist != nullptr ? gv_monster_min_dist->m_nValue : MIN_MONSTER_DIST) +
        MONSTER_DIST_SPAN;
    if (gv_monster_max_dist != nullptr && gv_monster_max_dist->m_nValue < least)
        gv_monster_max_dist->SetInt(least);
}

// The tribes of random areas and the few others no random person may start a
// fight with.
constexpr const char* kPeacefulTribes[] = {"L2_zemfira", "aub",    "nazgul",    "L2_Ghost",
                                           "fatima",     "archit", "mad_miner", "soni"};

// A name the table lacks would answer the first tribe's id: that row stays.
void SetTribeRow(const char* name, ERelation relation)
{
    const int32_t id = g_pTribes->GetTribeId(name);
    char found[SText260::MAX_LENGTH + 1];
    g_pTribes->GetTribeName(id, found, sizeof(found));
    if (std::strcmp(found, name) == 0)
        g_pTribes->SetRelationRow(id, relation);
}

void SetRandomTribeRelations()
{
    if (g_pTribes == nullptr)
        return;
    SetTribeRow("random_good", NEUTRAL);
    SetTribeRow("random_evil", EVIL);
    for (const char* tribe : kPeacefulTribes)
        SetTribeRow(tribe, NEUTRAL);
}

// Walkable, and no body stands on it: two persons placed on one cell would stand
// inside each other.
bool IsFreeCell(CLocationMap& map, int32_t x, int32_t y)
{
    return map.IsInside(x, y) != 0 && map.TestCellFlags(x, y, BLOCKS_WALKING) == 0 &&
           (g_pPathFinder == nullptr || !g_pPathFinder->HasLevel() || g_pPathFinder->GetCellOwner(x, y) == -1);
}
} // namespace

CRandomPersons::CRandomPersons() : m_draw(&Random) {}

CRandomPersons::~CRandomPersons() = default;

void CRandomPersons::OpenNameBases()
{
    m_techNames.LoadSDB(TECH_NAMES);
    m_inventoryNames.Load(INVENTORY_NAMES);
    m_dialogNames.Load(DIALOG_NAMES);
}

void CRandomPersons::Spawn(CGameServer& server, CGameStartInfo* start)
{
    HoldMonsterDistances();
    if (start == nullptr)
        return;
    const char* tribe = start->IsHostile() != 0 ? "random_evil" : "random_good";
    const int32_t entries = start->GetNamedCountCount();
    for (int32_t entry = 0; entry < entries; ++entry)
    {
        const char* name = start->GetNamedCountName(entry);
        const int32_t count = start->GetNamedCountValue(entry);
        for (int32_t n = 0; n < count; ++n)
        {
            int32_t nameId = -1;
            if (name == nullptr || m_techNames.GetId(name, &nameId) == 0)
            {
                SText260 message;
                FormatText260(&message, "Персонаж \"%s\" отсутствует в SDB \"%s\"",
                              name != nullptr ? name : "", TECH_NAMES);
                throw CException(message.c_str());
            }
            SPendingPerson record;
            record.m_techName.Assign(name);
            record.m_tribeName.Assign(tribe);
            record.m_nameKind = 1;
            record.m_nameId = nameId;
            record.m_client = -1;
            record.m_controlMode = 2;
            record.m_direction = Range(0, 7);
            record.m_routeType = RANDOM_RADIUS;
            record.m_delayMin = 0;
            record.m_delayMax = 10000;
            record.m_inventoryScript.Assign(m_inventoryNames.GetString(static_cast<uint32_t>(nameId)));
            record.m_dialogName.Assign(m_dialogNames.GetString(static_cast<uint32_t>(nameId)));
            record.m_radius = 17 + Range(-4, 4);
            // A level without a free cell, or without an id left, takes no more.
            if (!FindFreeCell(&record.m_cellX, &record.m_cellY) || server.CreatePersonFromRecord(&record) < 0)
            {
                SetRandomTribeRelations();
                return;
            }
        }
    }
    SetRandomTribeRelations();
}

int32_t CRandomPersons::Range(int32_t lo, int32_t hi) const
{
    return RandomRangeDraws(lo, hi) ? RandomRangeOf(lo, hi, m_draw()) : lo;
}

// Random cells until one is free; past MAX_CELL_DRAWS the first free cell of the
// same range in row order, so that a crowded level cannot hold the game up.
bool CRandomPersons::FindFreeCell(int32_t* x, int32_t* y) const
{
    if (g_pLocation == nullptr)
        return false;
    const SPoint size = g_pLocation->GetSubGridSize();
    for (int32_t draw = 0; draw < MAX_CELL_DRAWS; ++draw)
    {
        const int32_t cx = Range(4, size.m_x - 4);
        const int32_t cy = Range(6, size.m_y - 4);
        if (IsFreeCell(*g_pLocation, cx, cy))
        {
            *x = cx;
            *y = cy;
            return true;
        }
    }
    for (int32_t cy = 6; cy <= size.m_y - 4; ++cy)
        for (int32_t cx = 4; cx <= size.m_x - 4; ++cx)
            if (IsFreeCell(*g_pLocation, cx, cy))
            {
                *x = cx;
                *y = cy;
                return true;
            }
    return false;
}
